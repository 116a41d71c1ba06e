/*
 * Hosts the properties document, its view and the MDI frame around them, and links them to the
 * rest of the program. The document lives as long as this object, while frame, view and widgets
 * come into being together in Create, on the first Open. Window commands bind the document to the
 * active scene and then go through Sync, which refreshes the tabs and the enabled state of the
 * edit commands. Hub messages are passed to the view, and the view calls back through the host
 * methods for placement, playout state and style changes. Those methods cope with a missing
 * application, hub or frame.
 */
#include "app/ui/PropertiesWindow.h"
#include "canvas/MfcglView.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMdiArea>
#include <QStyle>

#include <cstring>

#include "app/KestoApp.h"
#include "app/PanePlacement.h"
#include "document/TimelineDoc.h"
#include "properties/PropertyPageModels.h"
#include "app/ui/ProgramEventsPage.h"
#include "properties/ui/PropertyPageWidgets.h"
#include "properties/ui/StyleFrameWidget.h"
#include "properties/ui/StyleViewWidget.h"

namespace kesto {
namespace {

// QRect::right() is left + width - 1, while a RECT's right and bottom lie one past the last pixel,
// so both are computed from the size. A QRect at 10,20 sized 300 by 400 becomes {10, 20, 310,
// 420}.
RECT RectOf(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

}  // namespace

PropertiesWindow::PropertiesWindow(QMdiArea& area, std::function<CTimelineDoc*()> activeScene,
                                   std::function<QWidget*()> canvasFrame)
    : m_area(area), m_activeScene(std::move(activeScene)), m_canvasFrame(std::move(canvasFrame)), m_doc(this) {
  // The document is registered before any window exists, so the application can reach it even if
  // Open is never called.
  if (CKestoApp* app = GetKestoApp()) app->SetStyleDoc(&m_doc);
}

PropertiesWindow::~PropertiesWindow() {
  // Cleared only while it still points at this document, so another document registered since then
  // stays in place.
  if (CKestoApp* app = GetKestoApp(); app != nullptr && app->GetStyleDoc() == &m_doc) app->SetStyleDoc(nullptr);
  // The placement is read from the frame's geometry, so it has to be saved before the frame is
  // deleted.
  SavePlacement();
  // The handlers capture this and use m_view without a check, so the receiver goes before the view
  // does.
  if (MessageHub* hub = GetMessageHub(); hub != nullptr && m_receiver != 0) hub->RemoveReceiver(m_receiver);
  m_doc.OnCloseDocument();
  delete m_frame;  // the view widget and the pages' widgets go with it, before their pages
  m_frame = nullptr;
  m_viewWidget = nullptr;
  // The view widget holds a reference to the view, so the view is freed after the frame has taken
  // the widget down.
  m_view.reset();
  FreeSharedClockTimerDialog();
}

void PropertiesWindow::Open() {
  // m_view doubles as the mark that Create has run; from then on m_frame is set as well.
  if (!m_view) Create();
  m_frame->show();
  m_frame->raise();
  m_area.setActiveSubWindow(m_frame);
}

bool PropertiesWindow::IsShown() const { return m_frame != nullptr && m_frame->isVisible(); }

bool PropertiesWindow::OnWindowCommand(int command) {
  switch (command) {
    // The window is opened first, so the binding that follows also refreshes the widgets just
    // made. The other commands bind the scene without opening this window.
    case kPropertiesWindowCommand: Open(); [[fallthrough]];
    case kTimelineWindowCommand:
    case kSceneGraphWindowCommand:
    case kSceneTreeWindowCommand: BindActiveScene(); return true;
    default: return false;
  }
}

void PropertiesWindow::BindActiveScene() {
  // This works before the window is made too: the document takes its source, and Sync skips the
  // parts that do not exist yet.
  m_doc.SetStyleSource(GetActiveSceneDoc());
  Sync();
}

void PropertiesWindow::SetPlayoutMode(bool on) {
  // Without a view the mode is not stored here; Create asks the application for it when the view
  // is made.
  if (m_view) m_view->SetPlayoutMode(on);
  Sync();
}

void PropertiesWindow::Create() {
  m_frame = new StyleFrameWidget;
  m_area.addSubWindow(m_frame);
  InstallPropertyPageModels();
  InstallPropertyPageWidgets();
  InstallEventsPageWidget();
  m_view = std::make_unique<CStyleView>(m_doc, this);
  m_view->SetLoader(&m_loader);
  StyleViewMetrics metrics;
  metrics.scrollBarWidth = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  metrics.sizingFrameWidth = QApplication::style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
  m_view->SetMetrics(metrics);
  m_viewWidget = new StyleViewWidget(*m_view);
  m_frame->setWidget(m_viewWidget);
  // This comes after the view is made, because the handlers use it unchecked, and before the
  // initial update, because RegisterTimeWindow needs the receiver number assigned here.
  InstallHandlers();

  const RECT client = RectOf(m_area.viewport()->rect());
  // Both the callback and its answer may be null; the view then gets a null canvas rectangle
  // instead of an empty one.
  QWidget* canvas = m_canvasFrame ? m_canvasFrame() : nullptr;
  const RECT canvasRect = canvas != nullptr ? RectOf(canvas->geometry()) : RECT{};
  const RECT frame = m_view->OnInitialUpdate(client, canvas != nullptr ? &canvasRect : nullptr);
  // The rectangle the view answers is final: it is applied even when RestorePlacement has already
  // moved the frame.
  m_frame->setGeometry(frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top);
  m_viewWidget->BuildTabs();
  // Catches up with a playout mode switched on before the view existed, when SetPlayoutMode had
  // nothing to pass it to.
  if (IsPlayoutMode()) m_view->SetPlayoutMode(true);
  m_frame->SetShownHook([this](bool shown) {
    if (!shown) SavePlacement();
    if (m_view) m_view->OnActivateFrame(shown);
  });
  // The signal comes for whichever subwindow is activated, and with null when none is, hence the
  // comparison. With m_frame as context object the connection ends when the frame is deleted.
  QObject::connect(&m_area, &QMdiArea::subWindowActivated, m_frame, [this](QMdiSubWindow* active) {
    if (active == m_frame && m_view) m_view->OnActivateView();
  });
  AddCommands();
  Sync();
}

// Save and Save As run on the scene; Cut, Copy and Paste go to the effects-style page while it takes them.
void PropertiesWindow::AddCommands() {
  struct Command {
    uint32_t id;
    const char* text;
    QKeySequence keys;
  };
  const Command commands[] = {
      {CStyleDoc::kSaveCommand, "&Save", QKeySequence::Save},
      {CStyleDoc::kSaveAsCommand, "Save &As...", QKeySequence::SaveAs},
      {kCutCommand, "Cu&t", QKeySequence::Cut},
      {kCopyCommand, "&Copy", QKeySequence::Copy},
      {kPasteCommand, "&Paste", QKeySequence::Paste},
  };
  for (const Command& command : commands) {
    auto* action = new QAction(command.text, m_frame);
    action->setShortcut(command.keys);
    // The shortcuts act only while the focus is in this frame or its children, so Ctrl+C in
    // another window is not taken by this one.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    action->setData(command.id);
    // The id is copied because the lambda outlives the local command table.
    const uint32_t id = command.id;
    QObject::connect(action, &QAction::triggered, m_frame, [this, id] {
      // The document is asked first; an id it does not handle goes on to the view as an edit
      // command.
      if (!m_doc.OnCommand(id) && m_view) m_view->OnEditCommand(id);
    });
    m_frame->addAction(action);
  }
  // The edit commands are enabled only while the effects-style page takes them.
  QObject::connect(m_frame, &QMdiSubWindow::windowStateChanged, m_frame, [this] { UpdateCommands(); });
  // Sets the starting state, since no window state change has been signalled yet.
  UpdateCommands();
}

void PropertiesWindow::UpdateCommands() {
  // Sync also runs before Create and from scene binding, when there may be no actions to update.
  if (m_frame == nullptr || !m_view) return;
  for (QAction* action : m_frame->actions()) {
    const uint32_t id = action->data().toUInt();
    // Save and Save As are left alone here, so they stay enabled whatever page is showing.
    if (id == kCutCommand || id == kCopyCommand || id == kPasteCommand) action->setEnabled(m_view->IsEditCommandEnabled(id));
  }
}

// The view's window messages arrive on the hub, as other windows send them.
void PropertiesWindow::InstallHandlers() {
  MessageHub* hub = GetMessageHub();
  // Without a hub m_receiver stays 0, which the time display methods and the destructor take as
  // "not registered".
  if (hub == nullptr) return;
  m_receiver = hub->AddReceiver("Properties");
  hub->SetHandler(m_receiver, kStyleFrameChangeMessage, [this](Message& m) -> LRESULT {
    m_view->OnFrameChange(m.wParam, int32_t(m.lParam));
    Sync();
    return 0;
  });
  hub->SetHandler(m_receiver, kFaceNameMessage, [this](Message& m) -> LRESULT {
    // A message without a string block still reaches the view, with an empty face name.
    std::string face;
    if (const std::string* text = m.block.Get<std::string>()) face = *text;
    m_view->OnFaceNameMessage(face);
    return 0;
  });
  hub->SetHandler(m_receiver, kReloadEffectsStyleMessage, [this](Message&) -> LRESULT {
    m_view->OnReloadEffectsStyle();
    return 0;
  });
  hub->SetHandler(m_receiver, kPageEditMessage, [this](Message& m) -> LRESULT {
    // wParam is the page's index in the sheet and lParam is passed through; with no sheet or no
    // such page the answer is 0.
    CStylePropSheet* sheet = m_view->GetSheet();
    IStylePage* page = sheet != nullptr ? sheet->GetPage(int(m.wParam)) : nullptr;
    return page != nullptr ? m_view->OnPageEdit(page, m.lParam) : 0;
  });
  hub->SetHandler(m_receiver, kRestorePlacementMessage, [this](Message& m) -> LRESULT {
    return m_view->OnRestorePlacement(m.wParam, m.lParam);
  });
}

void PropertiesWindow::Sync() {
  if (m_viewWidget != nullptr) m_viewWidget->Refresh();
  UpdateCommands();
}

void PropertiesWindow::SavePlacement() {
  // Before Create there is nothing to save, and while RestorePlacement moves the frame a save
  // would only write back the placement being restored.
  if (m_frame == nullptr || m_restoring) return;
  PanePlacement placement;
  placement.rect = RectOf(m_frame->geometry());
  placement.shown = m_frame->isVisible();
  SavePanePlacement(kPropertySheetSection, placement);
}

int32_t PropertiesWindow::RegisterTimeWindow(CStyleView&) {
  // Frame 0 is the answer when there is no application or no receiver to register.
  int frame = 0;
  if (CKestoApp* app = GetKestoApp(); app != nullptr && m_receiver != 0) app->RegisterTimeWindow(m_receiver, &frame);
  return frame;
}

void PropertiesWindow::UnregisterTimeWindow(CStyleView&) {
  if (CKestoApp* app = GetKestoApp(); app != nullptr && m_receiver != 0) app->UnregisterTimeWindow(m_receiver);
}

bool PropertiesWindow::IsPlayoutMode() const {
  CKestoApp* app = GetKestoApp();
  return app != nullptr && app->IsPlayoutMode();
}

bool PropertiesWindow::IsServerMode() const {
  CKestoApp* app = GetKestoApp();
  return app != nullptr && app->IsServerMode();
}

bool PropertiesWindow::IsServerRestricted() const {
  CKestoApp* app = GetKestoApp();
  return app != nullptr && app->IsServerMode() && app->IsAutomatedClient();
}

bool PropertiesWindow::RestorePlacement(RECT& frame) {
  // On either failure the caller's rectangle is left untouched, so it can keep its own default.
  if (!RegistrySectionExists(kPropertySheetSection)) return false;
  PanePlacement placement;
  if (!RestorePanePlacement(kPropertySheetSection, placement)) return false;
  frame = placement.rect;
  if (m_frame != nullptr) {
    // The flag holds off SavePlacement in case moving the frame leads to a save.
    m_restoring = true;
    m_frame->setGeometry(frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top);
    m_restoring = false;
  }
  return true;
}

RECT PropertiesWindow::GetFrameRect() const {
  // Before the frame exists a fixed rectangle, 320 wide and 480 high at the origin, stands in for
  // it.
  return m_frame != nullptr ? RectOf(m_frame->geometry()) : RECT{0, 0, 320, 480};
}

void PropertiesWindow::ShowStyleFontInBrowser(const LOGFONTA& font, const EFFPAR& effects, bool byName) {
  CKestoApp* app = GetKestoApp();
  CMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr;
  if (frame == nullptr) return;
  // The font is looked up either by its face name or by the style's 16-byte identifier, which is
  // copied so the browser works on a local buffer.
  if (byName) {
    frame->BrowserShowFontByName(font.lfFaceName);
    return;
  }
  uint8_t guid[16];
  std::memcpy(guid, effects.m_StyleGuid, sizeof guid);
  frame->BrowserShowFontByGuid(guid);
}

// The main frame hands the style on to its windows (0x8064); the canvas applies it to the selection.
void PropertiesWindow::SendStyleToMainFrame(const LOGFONTA& font, const EFFPAR& effects) {
  CKestoApp* app = GetKestoApp();
  CMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr;
  MessageHub* hub = GetMessageHub();
  if (frame == nullptr || hub == nullptr || frame->GetReceiver() == 0) return;
  // The main frame's message owns copies of font and effects. The canvas message below carries the
  // addresses of the caller's own structures instead, so its handler must not keep them after it
  // returns.
  auto style = std::make_unique<StyleMessage>();
  style->font = font;
  style->effects = effects;
  hub->Send(frame->GetReceiver(), kApplyStyleMessage, 0, 0, ParamBlock(std::move(style)));
  // The canvas takes the style over its selected text windows and 3D characters.
  if (CMfcglView* canvas = GetActiveCanvasView(); canvas != nullptr && canvas->Receiver() != 0)
    hub->Send(canvas->Receiver(), CMfcglView::kMsgFontChange, WPARAM(&font), LPARAM(&effects));
}

void PropertiesWindow::RedrawSheet() {
  Sync();  // the tabs the pages' loading enabled or disabled show so at once
  if (m_viewWidget != nullptr) m_viewWidget->update();
}

bool PropertiesWindow::IsLeftButtonDown() const { return (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0; }

void PropertiesWindow::MoveTimeDisplay(int32_t frame) {
  if (CKestoApp* app = GetKestoApp(); app != nullptr && m_receiver != 0) app->UpdateTimeDisplay(m_receiver, frame, false, true);
}

void PropertiesWindow::SaveSceneDocument(CTimelineDoc& document, bool saveAs) {
  std::string path = document.GetPathName();
  // A scene without a path asks for one on a plain Save as well. Cancelling the dialog leaves the
  // scene unsaved and its path unchanged.
  if (saveAs || path.empty()) {
    const QString chosen = QFileDialog::getSaveFileName(m_area.window(), saveAs ? "Save As" : "Save",
                                                        QString::fromStdString(path), "Messages (*.kst)");
    if (chosen.isEmpty()) return;
    path = chosen.toStdString();
  }
  document.OnSaveDocument(path);
}

}  // namespace kesto
