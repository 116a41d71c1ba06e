// The main window's side of the properties window: the document template it opens on request, the
// start-up step that reopens it and the window commands that bind it to the scene.
#include "app/KestoApp.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgramCharacterPreview.h"
#include "app/ui/ProgramEdgeColour.h"
#include "app/ui/ProgramEventsPage.h"
#include "app/ui/ProgramCanvasInsertHost.h"
#include "app/ui/ProgramCanvasScene.h"
#include "app/ui/ProgramFontBar.h"
#include "app/ui/ProgramNodeTools.h"
#include "app/ui/ShellBars.h"
#include "platform/Profile.h"
#include "properties/FontDlgBar.h"
#include "properties/ui/FontStylePageWidget.h"
#include "properties/ui/EffectsPropPageWidget.h"
#include "properties/ui/MessagePropWidget.h"
#include "properties/ui/PlayoutPropWidget.h"
#include "app/ui/ProgramWindowKinds.h"
#include "app/ui/ProgramSceneWindows.h"
#include "app/ui/PropertiesWindow.h"
#include "properties/StylePropSheet.h"
#include "app/ui/SceneSession.h"
#include "canvas/ui/ChildFrameWidget.h"
#include "outside/velmar2dcg/CALColorGradient.h"
#include "app/MainFrame.h"
#include "app/Preferences.h"
#include "canvas/MfcglView.h"
#include "canvas/ui/CanvasWidget.h"
#include "document/TimelineDoc.h"
#include "app/ui/ProgramColourDialogReset.h"
#include "properties/ColorDlg.h"
#include "properties/ColorReturns.h"
#include "properties/PaletteStore.h"
#include "properties/PlayoutPropPg.h"
#include "properties/SurfacePropPage.h"
#include "properties/ui/ColorDlgWidget.h"
#include "properties/ui/StyleFrameWidget.h"
#include "properties/FontStylePage.h"
#include "scene/SceneGraph.h"

#include <QCursor>
#include <QPainter>
#include <QPointer>
#include <QPolygonF>
#include <QWindow>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <optional>

namespace kesto {

namespace {

// Where the colour dialog's returns go in the running program.
// What the font page reaches of the main window: the status text, the canvas view's text entry mode
// ("&2D" selects the scene's first text window) and the canvas brought forward for "&APPLY".
class ProgramFontPageHost : public IFontStylePageHost {
public:
  MainWindow* window = nullptr;
  void SetStatusText(const std::string& text) override {
    if (window) window->SetStatusText(QString::fromStdString(text));
  }
  bool SelectTextEntryMode(bool twoD) override {
    SceneSession* session = window ? window->Session() : nullptr;
    if (!session || !session->Canvas()) return false;
    CTimelineDoc& document = session->Document();
    CSceneGraph* graph = document.GetSceneGraph();
    if (CNode* node = twoD && graph ? graph->GetFirstTextWindowNode() : nullptr) {
      document.AddToSelection(node, nullptr);
      document.NotifyViews(nullptr, 1, node);
    }
    return true;
  }
  void SendApplyToMainWindow() override {
    if (CanvasWidget* canvas = window ? window->CanvasWindow() : nullptr) canvas->setFocus();
  }
  bool TypePreviewCharacter(int code, bool wide) override { return TypeCharacterPreview(window, code, wide); }
  int32_t GetCurrentCharacter() override {
    SceneSession* session = window ? window->Session() : nullptr;
    return session && session->Canvas() ? session->Canvas()->GetCurrentCharacterCode() : -1;
  }
  bool ApplyPreviewFaceToScene(const std::string& face) override { return ApplyCharacterPreviewFace(window, face); }
};

ProgramFontPageHost& FontPageHost() {
  static ProgramFontPageHost host;
  return host;
}

class MainWindowColorReturnHost : public IColorReturnHost {
public:
  MainWindowColorReturnHost(MainWindow& window, CColorDlg& dialog) : m_window(window), m_dialog(dialog) {
    m_repaint.setSingleShot(true);
    m_repaint.setInterval(16);
    QObject::connect(&m_repaint, &QTimer::timeout, [this] {
      if (CanvasWidget* canvas = m_window.CanvasWindow()) canvas->update();
    });
  }

  // The face, or the style's selected edge (1 to 6) for an edge edit; none in a checker edit.
  int ColourTarget() const override {
    if (!m_window.Session() || m_dialog.bCheckerMode) return -1;
    if (m_dialog.bFaceTarget) return 0;
    const int32_t selected = m_window.Session()->Document().GetStyleComponent();
    return selected >= 1 && selected <= 6 ? selected : 1;
  }
  void NotifyStyleViews(uint32_t hint, const void* value) override {
    if (SceneSession* session = m_window.Session())
      session->Document().UpdateAllViews(nullptr, hint, const_cast<void*>(value));
    RepaintCanvas();
  }
  // The surface page that opened the dialog for one of its colours previews it on its element.
  int SurfacePageColour() const override { return SurfaceColourPreviewKind(m_dialog.pPreviewTarget, m_dialog.bSolidMode); }
  void SetSurfaceColour(int, COLORREF colour, bool force) override {
    PreviewSurfaceColour(m_dialog.pPreviewTarget, colour, force);
  }
  // Pointer moves preview many colours a frame; the canvas repaints once a frame.
  void RepaintCanvas() override {
    if (!m_repaint.isActive()) m_repaint.start();
  }
  // The canvas shows the colour and checker at once; the preferences keep them.
  void SetCanvasBackground(COLORREF colour) override {
    StorePreference("BGCOLOR_COLOR", int(colour));
    if (CMfcglView* view = CanvasView()) view->SetCanvasColour(colour, view->IsCheckerBackground());
    RepaintCanvas();
  }
  bool CanvasChecker() const override { return GetProfileInt("Preference", "BGCOLOR_CHECKER", 0) != 0; }
  void SetCanvasChecker(bool on) override {
    StorePreference("BGCOLOR_CHECKER", on ? 1 : 0);
    if (CMfcglView* view = CanvasView()) view->SetCanvasColour(view->GetBackgroundColor(), on);
    RepaintCanvas();
  }
  bool ApplyToSelectedBackground() override {
    SceneSession* session = m_window.Session();
    if (!session || !m_window.CanvasWindow()) return false;
    // The canvas puts it on its selected text window, else on the scene.
    if (CMfcglView* view = GetActiveCanvasView()) {
      if (!session->Document().GetSceneGraph()) return false;
      view->ApplyBackgroundDialog();
    } else if (!ApplyPaletteToBackground(session->Document(), m_dialog)) {
      return false;
    }
    RepaintCanvas();
    return true;
  }
  void HidePaletteDialog() override {
    m_dialog.bStandalone = false;
    m_dialog.pPreviewTarget = nullptr;
    m_dialog.bCheckerMode = false;
    if (ColorDlgWidget* widget = m_window.ColorDialog()) widget->hide();
  }

private:
  CMfcglView* CanvasView() const { return m_window.Session() ? m_window.Session()->Canvas() : nullptr; }
  static void StorePreference(const char* name, int value) {
    WriteProfileInt("Preference", name, value);
    CKestoApp* app = GetKestoApp();
    CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
    if (CPreferences* preferences = frame ? frame->GetPreferences() : nullptr) preferences->SetInt(name, value);
  }

  MainWindow& m_window;
  CColorDlg& m_dialog;
  QTimer m_repaint;
};

// The colour the canvas shows at a client point: the presented frame off-screen, the screen's pixel
// over a native window.
std::optional<QColor> CanvasColourAt(CanvasWidget& canvas, QPoint at) {
  if (!canvas.rect().contains(at)) return std::nullopt;
  if (!canvas.UsesWindowSurface()) {
    const QImage image = canvas.PresentedImage();
    if (!image.rect().contains(at)) return std::nullopt;
    return image.pixelColor(at);
  }
  QScreen* screen = canvas.screen();
  if (!screen) return std::nullopt;
  const QImage pixel = screen->grabWindow(canvas.winId(), at.x(), at.y(), 1, 1).toImage();
  if (pixel.isNull()) return std::nullopt;
  return pixel.pixelColor(0, 0);
}

// The picking cursor: a dropper whose tip, at the lower left, is the hot spot.
QCursor ColourPickCursor() {
  QPixmap picture(32, 32);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  QPen outline(Qt::black, 1.5);
  painter.setPen(outline);
  painter.setBrush(Qt::white);
  painter.drawPolygon(QPolygonF({QPointF(1, 30), QPointF(4, 22), QPointF(18, 8), QPointF(23, 13), QPointF(9, 27)}));
  painter.setBrush(Qt::black);
  painter.drawEllipse(QPointF(24, 7), 5.5, 5.5);
  painter.drawLine(QPointF(15, 6), QPointF(25, 16));
  painter.end();
  return QCursor(picture, 1, 30);
}

class CanvasColourPicker : public QObject {
public:
  CanvasColourPicker(CColorDlg& state, ColorReturns& returns) : m_state(state), m_returns(returns) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* canvas = qobject_cast<CanvasWidget*>(watched);
    if (!canvas) return false;
    if (!m_state.bPickUp) {
      RestoreCursor();
      return false;
    }
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick)
      return false;
    ShowPickCursor(canvas);
    // While picking, the mouse over the canvas picks: the canvas's own hover and handles wait.
    if (type == QEvent::MouseMove && !(static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton)) return true;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const bool leftPress = type != QEvent::MouseMove && mouse->button() == Qt::LeftButton;
    const bool leftDrag = type == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton);
    if (!leftPress && !leftDrag) return false;
    if (type == QEvent::MouseButtonRelease) return true;
    if (std::optional<QColor> picked = CanvasColourAt(*canvas, mouse->position().toPoint())) {
      m_state.SetColorOrRamp(RGB(BYTE(picked->red()), BYTE(picked->green()), BYTE(picked->blue())), 255, nullptr);
      m_returns.PreviewColor(false);
    }
    return true;
  }

private:
  // The canvas's own cursor is kept and comes back when picking ends.
  void ShowPickCursor(CanvasWidget* canvas) {
    if (m_cursorShownOn == canvas) return;
    RestoreCursor();
    m_hadOwnCursor = canvas->testAttribute(Qt::WA_SetCursor);
    m_keptCursor = canvas->cursor();
    m_cursorShownOn = canvas;
    canvas->setCursor(ColourPickCursor());
  }
  void RestoreCursor() {
    // Forgotten first: the change of cursor comes back through this filter.
    QPointer<CanvasWidget> canvas = m_cursorShownOn;
    m_cursorShownOn = nullptr;
    if (canvas == nullptr) return;
    if (m_hadOwnCursor) canvas->setCursor(m_keptCursor);
    else canvas->unsetCursor();
  }

  CColorDlg& m_state;
  ColorReturns& m_returns;
  QPointer<CanvasWidget> m_cursorShownOn;
  QCursor m_keptCursor;
  bool m_hadOwnCursor = false;
};

}  // namespace

void MainWindow::WatchCanvasForColourPick(CanvasWidget* canvas) {
  if (canvas && m_colourPicker) canvas->installEventFilter(m_colourPicker.get());
}

void MainWindow::InstallPropertiesWindow() {
  FontPageHost().window = this;
  RegisterFontStylePage(true, &FontPageHost());  // the "Font" page of the properties sheet
  InstallEffectsPages(true, [] { FontPageHost().SendApplyToMainWindow(); });  // "Effects" and "2D Kelpa"
  InstallMessagePage(true);  // "Transition"
  // "&Add >>" offers the node's transitions with the canvas previewing the one under the pointer.
  SetSourceTransitionChooser([](CNode* node, QWidget* page) { return ChooseNodeTransition(node, page); });
  InstallPlayoutPage(true, [](bool hide) {
    if (CKestoApp* app = GetKestoApp()) app->HideSceneWindows(hide);
  });
  if (m_model) {
    m_model->Messages().clearPlayoutPage = [] {
      if (CPlayoutPropPg* page = CPlayoutPropPg::Live()) page->ClearAll();
    };
  }
  m_properties = std::make_unique<PropertiesWindow>(
      *m_mdi, [this]() -> CTimelineDoc* { return m_session ? &m_session->Document() : nullptr; },
      [this]() -> QWidget* { return m_canvasFrame; });
  // A deleted node may be the element the palette dialog previews: the dialog lets go of it and hides.
  m_properties->SetPalettePreviewCloser([this] {
    ColorDlgWidget* dialog = ColorDialog();
    if (!dialog || !dialog->isVisible() || !dialog->State().pPreviewTarget) return;
    dialog->State().pPreviewTarget = nullptr;
    dialog->hide();
  });
  if (CKestoApp* app = GetKestoApp()) app->Services().openProperties = [this] { OpenProperties(); };
  // The clock/timer page comes to the front when the canvas inserts a clock or a style reaches one.
  SetClockPageActivator([this](IStylePage& page) {
    CStylePropSheet* sheet = m_properties && m_properties->View() ? m_properties->View()->GetSheet() : nullptr;
    if (sheet == nullptr || !sheet->SetActivePage(&page)) return false;
    m_properties->RedrawSheet();
    return true;
  });
  // The application's window toggles work on this window's frames.
  m_windowKinds = std::make_unique<ProgramWindowKinds>(*this);
  if (CKestoApp* app = GetKestoApp()) app->SetWindowKinds(m_windowKinds.get());
  // Play, transfer and named-channel reads hide the scene-graph and time-line windows meanwhile.
  m_sceneWindows = std::make_unique<ProgramSceneWindows>(*this, *m_windowKinds);
  InstallSceneWindows(m_sceneWindows.get());
  // The palette pages live in the engine palette and are kept in the settings between runs.
  m_palettes = std::make_unique<PaletteStore>(CCALColorGradient::Palette());
  m_palettes->Load();
  m_colorState = std::make_unique<CColorDlg>(m_palettes.get(), 125, 125, 125, 255);
  // No parent widget: the dialog's GL ramp preview would otherwise make Qt compose the whole main
  // window through its own OpenGL, which cannot present beside the canvas's native EGL window (the
  // main window stays black under X). It stays over the main window as its transient window.
  m_colorDialog = std::make_unique<ColorDlgWidget>(*m_colorState, nullptr);
  m_colorDialog->setModal(false);
  m_colorHost = std::make_unique<MainWindowColorReturnHost>(*this, *m_colorState);
  m_colorReturns = std::make_unique<ColorReturns>(*m_colorState, *m_colorHost);
  m_colourPicker = std::make_unique<CanvasColourPicker>(*m_colorState, *m_colorReturns);
  WatchCanvasForColourPick(m_canvasWindow);
  m_colorState->onPreview = [this] { m_colorReturns->PreviewColor(false); };
  m_colorDialog->onApply = [this] { m_colorReturns->OnApply(); };
  m_colorDialog->onOk = [this] { return m_colorReturns->OnOK(); };
  m_colorDialog->onCancel = [this] { m_colorReturns->OnCancel(); };
  m_colorDialog->onCheckerChanged = [this](bool on) { m_colorHost->SetCanvasChecker(on); };
  // Entries of the face and edge pages return to the font bar's lists.
  m_colorDialog->onPaletteEntryChanged = [this](int page, int entry, bool notify) {
    ColorPaletteEntry value;
    if (!m_fontBar || !m_palettes || !m_palettes->GetEntry(page, entry, value)) return;
    m_fontBar->Model().UpdatePaletteCombos(page, entry + 1, value.bSolidColor != 0, notify);
  };
  m_colorDialog->recallPalette = [this](const std::string& path) {
    return m_fontBar ? m_fontBar->Model().RecallPalette(path) : m_palettes->LoadPaletteFile(path).Ok();
  };
  if (CKestoApp* app = GetKestoApp()) app->Services().showColorDialog = [this] { ShowColorDialog(); };
  InstallEdgeColourDialog(m_palettes.get());  // the edge-border panel's four-corner "Edge Color"
  // An erase of a board channel took the scene the dialog may be editing: it lets go and hides.
  InstallColourDialogReset([this] {
    ColorDlgWidget* dialog = ColorDialog();
    if (dialog == nullptr) return;
    QMetaObject::invokeMethod(dialog, [dialog] {
      if (!dialog->isVisible()) return;
      dialog->State().pPreviewTarget = nullptr;
      dialog->State().bFillButtonEdit = false;
      dialog->hide();
    });
  });
  // The canvas's background button: the dialog edits the background (checker mode) from its colour.
  SetCanvasSceneColourDialog(m_colorState.get(), [this] { ShowColorDialog(); });
  SetCanvasBackgroundColourDialog([this](COLORREF colour, bool checker) {
    if (!m_colorState) return;
    m_colorState->SetColor(colour, false);
    m_colorState->savedColor = colour;
    m_colorState->bSavedChecker = checker;
    m_colorState->bCheckerMode = true;
    m_colorState->pPreviewTarget = nullptr;
    m_colorState->bStandalone = false;
    m_colorState->bSolidMode = !checker;
    m_colorState->bFaceTarget = true;
    ShowColorDialog();
  });
}

void MainWindow::RemovePropertiesWindow() {
  InstallEdgeColourDialog(nullptr);
  InstallColourDialogReset({});
  SetClockPageActivator({});
  if (CKestoApp* app = GetKestoApp()) {
    app->Services().openProperties = nullptr;
    app->Services().showColorDialog = nullptr;
    app->SetWindowKinds(nullptr);
  }
  InstallSceneWindows(nullptr);
  m_sceneWindows.reset();
  SetCanvasBackgroundColourDialog({});
  SetCanvasSceneColourDialog(nullptr, {});
  m_windowKinds.reset();
  if (m_toolbars) m_toolbars->bars.erase(kFontDlgBarId);  // the bar's window goes with it
  m_fontBar.reset();  // writes the palettes while the store is there
  RegisterFontStylePage(false);
  InstallEffectsPages(false);
  InstallMessagePage(false);
  SetSourceTransitionChooser({});
  InstallPlayoutPage(false);
  if (m_model) m_model->Messages().clearPlayoutPage = nullptr;
  FontPageHost().window = nullptr;
  m_colorDialog.reset();
  m_colourPicker.reset();
  m_colorReturns.reset();
  m_colorHost.reset();
  if (m_palettes) m_palettes->Save();
  m_colorState.reset();
  m_palettes.reset();
  m_properties.reset();
}

void MainWindow::ShowColorDialog() {
  if (!m_colorDialog) return;
  m_colorState->bApplied = false;
  if (m_colorDialog->isVisible()) m_colorDialog->ApplyShowRules();  // a new edit in the open dialog
  m_colorDialog->Refresh();
  m_colorDialog->winId();  // its window exists from here on
  if (QWindow* dialog = m_colorDialog->windowHandle(); dialog != nullptr && window()->windowHandle() != nullptr)
    dialog->setTransientParent(window()->windowHandle());
  m_colorDialog->show();
  m_colorDialog->raise();
}

bool MainWindow::IsPropertiesFrame(const QMdiSubWindow* window) const {
  return window != nullptr && m_properties && window == m_properties->Frame();
}

void MainWindow::OpenProperties() { OnWindowCommand(kPropertiesWindowCommand); }

bool MainWindow::OnWindowCommand(int command) { return m_properties && m_properties->OnWindowCommand(command); }

}  // namespace kesto
