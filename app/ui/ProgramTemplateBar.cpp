/*
 * Builds the template bar, the window with the settings of a text window's template field, and
 * ties it to one canvas and the main window. A single file-wide record holds the bar, its menu
 * action and its message receivers; InstallTemplateBar makes it and CloseTemplateBar takes it
 * apart. The bar's model acts on the program only through the services made here. Field settings
 * travel both ways: LoadCurrentField reads the canvas's active field into the bar, and
 * ApplyTemplateBarSettings writes the bar's settings into the field and then loads the bar again
 * from the result.
 */
#include "app/ui/ProgramTemplateBar.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QStatusBar>

#include <map>
#include <string>
#include <vector>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgramCanvasMenus.h"
#include "app/ui/ProgramHosts.h"
#include "app/ui/ShellDialogViews.h"
#include "assets_db/AssetLists.h"
#include "assets_db/AssetRecords.h"
#include "assets_db/ui/DBLinkWindow.h"
#include "browser/BrowserDragDrop.h"
#include "browser/RecordDialogs.h"
#include "browser/ui/BrowserDragQt.h"
#include "browser/ui/BrowserFrameWidget.h"
#include "canvas/CanvasElementHost.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "interchange/MorventFontSet.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "outside/velmar2dcg/TaviskFile.h"
#include "outside/velmar2dcg/Velmar2dCGDLObject.h"
#include "outside/velmar2dcg/Velmar2dCGWnd.h"
#include "platform/MessageHub.h"
#include "platform/TextCodec.h"
#include "properties/ui/FontSampleWidget.h"
#include "app/KeyRouting.h"
#include "app/ui/ProgramTextWindowHosts.h"
#include "text2d/FontStyleSource.h"
#include "text2d/Window2D.h"
#include "text2d/ui/TemplateBarWindow.h"

namespace kesto {

namespace {

// Holds what belongs to one installed bar and serves as event filter on the main window and its
// status bar. The QPointer members turn null by themselves when Qt deletes their objects; the
// canvas is a plain pointer that the bar does not own.
struct TemplateBar : QObject {
  // The main frame laid out its windows (it moved, or its status bar did): the bar keeps above the
  // bottom bar, as on message 1198.
  bool eventFilter(QObject* watched, QEvent* event) override {
    const bool moved = event->type() == QEvent::Resize || event->type() == QEvent::Move;
    // A hidden bar is not laid out here.
    if (moved && window && window->isVisible()) window->Model().OnRelayout();
    // The event is only watched: it goes on through the base class, so the main window still
    // handles its own move or resize.
    return QObject::eventFilter(watched, event);
  }
  QPointer<TemplateBarWindow> window;
  QPointer<MainWindow> main;
  QPointer<QAction> action;  // "&Template Properties" of the View menu
  // The one view the bar works for; ApplyTemplateBarSettings turns down any other.
  CMfcglView* canvas = nullptr;
  FontSampleWidget* sample = nullptr;
  // Stays 0 when there was no message hub at installation.
  ReceiverId receiver = 0;
  // The hub the handlers went to and the canvas's receiver there (the canvas may go before the bar).
  MessageHub* hub = nullptr;
  ReceiverId canvasReceiver = 0;
};

// Null while no bar is installed. Services and handlers that need the bar find it here and test it
// first, so one that is called after closing does nothing.
TemplateBar* g_bar = nullptr;

constexpr UINT kTemplatePropertiesCommand = 33232;

// A font style dropped on the bar, readied by the browser frame: its font, and its style record
// linked to the frame's bitmap font for it.
bool DroppedFontStyle(CMainFrame* frame, FontStyleRecord* style, LOGFONTA* font, EFFPAR* effects) {
  auto* browser = frame ? reinterpret_cast<BrowserFrameWidget*>(frame->GetBrowserFrame()) : nullptr;
  // The frame's pointer is used only once IsLive has accepted it as a browser window that still
  // exists.
  if (!style || !BrowserFrameWidget::IsLive(browser)) return false;
  BitmapFontRecord* bitmapFont = browser->ApplyFontStyle(*style, false);
  *font = style->font;
  *effects = style->effects;
  // Must follow the copy above, which replaces the whole effects record and with it this pointer.
  effects->SetBitmapFontPointer(bitmapFont);
  return true;
}

// The ISO 639 two-letter name of a keyboard layout's language (its primary language id); empty for
// none or a language without one here.
std::string LanguageName(unsigned layout) {
  struct Entry {
    unsigned primary;
    const char* name;
  };
  static constexpr Entry kNames[] = {{0x01, "ar"}, {0x04, "zh"}, {0x05, "cs"}, {0x06, "da"}, {0x07, "de"},
                                     {0x08, "el"}, {0x09, "en"}, {0x0A, "es"}, {0x0B, "fi"}, {0x0C, "fr"},
                                     {0x0D, "he"}, {0x0E, "hu"}, {0x10, "it"}, {0x11, "ja"}, {0x12, "ko"},
                                     {0x13, "nl"}, {0x14, "no"}, {0x15, "pl"}, {0x16, "pt"}, {0x19, "ru"},
                                     {0x1D, "sv"}, {0x1E, "th"}, {0x1F, "tr"}};
  // The low ten bits are the primary language and the rest tells the variant: 0x0409 and 0x0809
  // both leave 0x09, "en". Layout 0 matches no entry and gives an empty name.
  const unsigned primary = layout & 0x3FF;
  for (const Entry& e : kNames)
    if (e.primary == primary) return e.name;
  return {};
}

// Null without a current text window, and also when that window has no active template field;
// callers take both as nothing to edit.
CLegacyRowBased* CurrentField(CMfcglView& canvas) {
  CWindow2D* window = canvas.GetCurrentTextWindow();
  return window ? window->Engine().DLObject().ActiveTemplate() : nullptr;
}

// The current text window's font goes first and the document's style font stands in for it. With
// neither, the result is false and the caller's records are left as they were.
bool CurrentFont(CMfcglView& canvas, LOGFONTA* font, EFFPAR* effects) {
  if (CWindow2D* window = canvas.GetCurrentTextWindow()) {
    *font = window->WindowFont();
    *effects = window->WindowEffects();
    return true;
  }
  CTimelineDoc* document = canvas.GetDocument();
  if (!document) return false;
  *font = document->GetStyleFont();
  *effects = document->GetStyleEffects();
  return true;
}

void LoadCurrentField() {
  if (!g_bar || !g_bar->window || !g_bar->canvas) return;
  CLegacyRowBased* field = CurrentField(*g_bar->canvas);
  if (!field) return;
  // Starting from the bar's present controls keeps the value of any setting that
  // ReadRegionSettings does not fill.
  TemplateFieldSettings settings = g_bar->window->Model().Controls();
  ReadRegionSettings(*field, settings);
  g_bar->window->Model().LoadField(settings, field->m_DefaultContent);
}

// Builds the functions through which the bar's model reaches the program. They hold the canvas as
// a plain pointer, so they must not be called once the view is gone. The main window is held
// through a QPointer, which its users test before following it. The bar itself is looked up in
// g_bar because it does not exist yet when the services are made.
CTemplateBarDialog::Services MakeServices(CMfcglView& view, MainWindow& main) {
  CMfcglView* canvas = &view;
  QPointer<MainWindow> frame(&main);
  CTemplateBarDialog::Services s;
  s.boundView = [canvas] { return canvas->Receiver(); };
  // Receiver 0 stands for a main window that is gone or has no model yet.
  s.mainWindow = [frame] { return frame && frame->Model() ? frame->Model()->GetReceiver() : ReceiverId(0); };
  // The focus comes back to the bar only when the change took it elsewhere (the control keeps it).
  s.focusBar = [] {
    if (!g_bar || !g_bar->window || !g_bar->window->isVisible()) return;
    QWidget* focused = QApplication::focusWidget();
    if (focused == nullptr || !g_bar->window->isAncestorOf(focused)) g_bar->window->setFocus(Qt::OtherFocusReason);
  };
  s.runDBLink = [frame](CTemplateBarDialog& bar) {
    CDBLinkDialog::Services link;
    link.applyLink = [&bar] { return bar.OnApplyDBLink(); };
    link.stepTemplate = [&bar](int code, int position) { bar.OnStepTemplate(code, position); };
    link.templateNumber = [&bar] { return int(bar.TemplateNumber()); };
    // The dialog's pointers are aimed into the bar's own controls: the three link texts, the
    // option and the flags. What the dialog writes through them is in the bar at once, without a
    // copy back.
    link.rebind = [&bar](CDBLinkDialog& dialog) {
      TemplateFieldSettings& c = bar.Controls();
      dialog.m_pDataSource = &c.link[0];
      dialog.m_pTable = &c.link[1];
      dialog.m_pField = &c.link[2];
      dialog.m_pRecord = &c.linkOption;
      dialog.m_pSettings = &c.linkFlags;
    };
    return RunTemplateDBLinkWindow(std::move(link), frame);
  };
  s.styleDocFont = [](LOGFONTA* font, EFFPAR* effects) { return canvas::ElementHost().GetStyleDocFont(font, effects); };
  s.canvasFont = [canvas](LOGFONTA* font, EFFPAR* effects) { return CurrentFont(*canvas, font, effects); };
  s.resetWindowText = [canvas] {
    CWindow2D* window = canvas->GetCurrentTextWindow();
    if (!window || !g_bar || !g_bar->window) return;
    const TemplateFieldSettings& c = g_bar->window->Model().Controls();
    // Whether the GL context was current is noted first and handed to ReleaseCurrent, so a caller
    // already drawing with it can be left as it was. The font change and the node refresh run
    // between the two calls.
    const bool wasCurrent = canvas->IsContextCurrent();
    canvas->MakeCurrent();
    window->Engine().DLObject().SetFontEffectData(c.font, c.effects);
    canvas->BeginTextEditUndo(window);
    canvas->RefreshWindowElementNodes(window, nullptr);
    canvas->ReleaseCurrent(wasCurrent);
    canvas->Invalidate();
  };
  s.fieldLanguage = [canvas] {
    CLegacyRowBased* field = CurrentField(*canvas);
    return field ? LanguageName(field->m_nInputLanguage) : std::string();
  };
  s.switchFieldLanguage = [canvas] {
    CLegacyRowBased* field = CurrentField(*canvas);
    CWindow2D* window = canvas->GetCurrentTextWindow();
    if (!field || !window) return;
    KeyboardLayouts* layouts = ProgramKeyboardLayouts();
    // Without a keyboard layout source, US English (0x409) counts as the layout typed with. For
    // example, a field without a language becomes 0x409 on the first press and goes back to 0 on
    // the second.
    const unsigned typed = layouts ? layouts->Current() : 0x409u;
    // The field takes the layout typed with as its language; a second press on it gives the field none.
    field->m_nInputLanguage = field->m_nInputLanguage == typed ? 0u : typed;
    // The canvas gives the field its layout again when the caret enters it; the thread's own layout is
    // left as it is.
    if (field->m_nInputLanguage != 0) window->StoreKeyboardLayout(nullptr, field);
  };
  s.selectField = [canvas](bool backward) { (void)canvas->SelectTemplateField(nullptr, backward); };
  s.recordMacro = [canvas](int32_t code, int32_t value) { (void)canvas->RecordMacroCommand(code, 0, value); };
  s.selectedWindow = [canvas] { return canvas->GetCurrentTextWindow(); };
  s.redrawWindow = [canvas](CWindow2D& window) {
    window.Engine().m_bRedrawRequest = true;
    window.Engine().PostDrawData();
    canvas->Invalidate();
  };
  s.showMessage = [frame](const std::string& text) {
    QMessageBox::information(frame, CTemplateBarDialog::kTitle, QString::fromStdString(text));
  };
  s.serverMode = [] {
    CKestoApp* app = GetKestoApp();
    return app && app->IsAutomationUI();
  };
  s.mainWindowVisible = [frame] { return frame && frame->isVisible(); };
  s.showWindow = [](bool show, bool minimised) {
    if (!g_bar || !g_bar->window) return;
    if (!show) g_bar->window->hide();
    else if (minimised) g_bar->window->showMinimized();
    else g_bar->window->show();
  };
  s.windowRect = [] {
    if (!g_bar || !g_bar->window) return RECT{0, 0, 0, 0};
    const QRect r = g_bar->window->frameGeometry();
    // QRect's right and bottom are the last pixels inside, while a RECT ends one past them. A
    // frame at left 100 with width 300 has a right of 399 and is reported as 400.
    return RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
  };
  s.moveWindow = [](const RECT& rect) {
    // Only the position is taken; the rectangle's size is ignored and the window keeps its own.
    if (g_bar && g_bar->window) g_bar->window->move(int(rect.left), int(rect.top));
  };
  s.bottomBarTop = [frame](LONG* top) {
    // With the status bar missing or hidden the answer is false and the caller's value is not
    // written. Otherwise it is a screen coordinate, the kind that windowRect reports for a
    // top-level window.
    if (!frame || !frame->statusBar() || !frame->statusBar()->isVisible()) return false;
    *top = frame->statusBar()->mapToGlobal(QPoint(0, 0)).y();
    return true;
  };
  // Sets the main frame's flag and the menu mark together, since TemplateBarFollowStyle later
  // reads the flag to decide whether the bar should come up.
  s.setShowFlag = [frame](bool shown) {
    if (frame && frame->Model()) frame->Model()->SetShowTemplateDlg(shown ? 1 : 0);
    if (g_bar && g_bar->action) g_bar->action->setChecked(shown);
  };
  s.renderSample = [](const LOGFONTA& font, const EFFPAR& effects) {
    if (g_bar && g_bar->sample) g_bar->sample->RenderSample(font, effects, nullptr);
  };
  s.sampleFont = [](CMvtFont* font) {
    if (g_bar && g_bar->sample) g_bar->sample->Model().MorventFont = font;
  };
  s.viewCommand = [canvas](UINT command) { canvas->OnCmdMsg(command, CN_COMMAND, nullptr); };
  s.droppedFontStyle = [frame](void* style, LOGFONTA* font, EFFPAR* effects) {
    return DroppedFontStyle(frame ? frame->Model() : nullptr, static_cast<FontStyleRecord*>(style), font, effects);
  };
  s.hotKeyFont = [](int digit, bool shift, LOGFONTA* font, EFFPAR* effects) {
    IFontStyleSource* styles = GetFontStyleSource();
    FontStyleMatch match;
    if (!styles || !styles->FindByHotKey(HotKeyChoiceFor(digit, shift), match)) return false;
    *font = match.font;
    *effects = match.eff;
    // Set only when the match brings a bitmap font, so the pointer copied with the effects is
    // otherwise left alone.
    if (match.bitmapFont) effects->SetBitmapFontPointer(match.bitmapFont);
    return true;
  };
  // The store answers for a still it holds; one it cannot reach holds none.
  s.checkTaviskStill = [](const std::string& still) { return CTaviskFile(still, 0).GetFileInfo() != 0; };
  s.askStretchOrCentre = [](bool fromTavisk) {
    // Nothing is returned to the caller here. The popup gets the bar's receiver instead, on which
    // InstallMessages handles the stretch-or-centre message.
    if (g_bar && g_bar->window) ShowStretchCenterPopup(g_bar->window, g_bar->receiver, fromTavisk ? 1 : 0);
  };
  s.importBackground = [canvas](const std::string& path, int32_t mode, bool fromTavisk) {
    return canvas->ImportBackgroundImage(path, mode, fromTavisk);
  };
  return s;
}

// The sample control takes font styles, pictures and server stills dragged from the browser and hands
// them to the bar as message 2028.
void InstallSampleDropTarget(QWidget* sample) {
  auto target = std::make_shared<CBrowserAssetDropTarget>();
  target->AddFormat(kDragFont);
  target->AddFormat(kDragPicture);
  target->AddFormat(kDragTavisk);
  target->owner = [](UINT message, WPARAM, LPARAM lParam) -> LRESULT {
    const auto* dropped = reinterpret_cast<const BrowserDropRecord*>(lParam);
    MessageHub* hub = GetMessageHub();
    // Other messages, a drop without a record, or a hub or bar that is gone are answered with 0
    // and pass nothing on.
    if (message != kMsgAssetDropped || !dropped || !dropped->record || !hub || !g_bar) return 0;
    if (dropped->kind == kDragFont)
      return hub->Send(g_bar->receiver, CTemplateBarDialog::kMsgBrowserDrop, CTemplateBarDialog::kDropFontStyle,
                       LPARAM(dropped->record));
    CTemplateBarDialog::DroppedPicture picture;
    if (dropped->kind == kDragTavisk) {
      picture.path = static_cast<const TaviskRecord*>(dropped->record)->texts[1];
      picture.tavisk = true;
    } else {
      // Three formats were added to the target, so what is neither a font nor a Tavisk still is a
      // picture record. A further format would need a branch of its own before this cast.
      picture.path = static_cast<const BitmapRecord*>(dropped->record)->pathAndFile;
    }
    // The picture record is a local whose address goes into the message, so it has to be sent and
    // answered before this function returns, not posted.
    return hub->Send(g_bar->receiver, CTemplateBarDialog::kMsgBrowserDrop, CTemplateBarDialog::kDropPicture,
                     LPARAM(&picture));
  };
  InstallDropTarget(sample, std::move(target));
}

// Expects g_bar to be set already. Without a hub it leaves the receivers at 0, and
// CloseTemplateBar then has none to take away.
void InstallMessages(CMfcglView& view) {
  MessageHub* hub = GetMessageHub();
  if (!hub) return;
  g_bar->hub = hub;
  // The pickup handler below goes on the canvas's receiver and not on the bar's, so its id is kept
  // for CloseTemplateBar to remove the handler later.
  g_bar->canvasReceiver = view.Receiver();
  g_bar->receiver = hub->AddReceiver(CTemplateBarDialog::kTitle);
  for (UINT message : {CTemplateBarDialog::kMsgRelayout, CTemplateBarDialog::kMsgLinkFlagsChanged,
                       CTemplateBarDialog::kMsgPrevNextField, CTemplateBarDialog::kMsgStretchOrCentre}) {
    // The message number is captured by copy because the loop variable has moved on by the time
    // the handler runs. These four messages are passed to the window and answered with 0.
    hub->SetHandler(g_bar->receiver, message, [message](Message& m) {
      if (g_bar && g_bar->window) g_bar->window->HandleMessage(message, m.wParam, m.lParam);
      return LRESULT(0);
    });
  }
  // Handled apart from the four above because the sender wants the model's answer to the drop;
  // without a bar it is 0.
  hub->SetHandler(g_bar->receiver, CTemplateBarDialog::kMsgBrowserDrop, [](Message& m) {
    return g_bar && g_bar->window ? g_bar->window->Model().OnBrowserDrop(m.wParam, m.lParam) : LRESULT(0);
  });
  CMfcglView* canvas = &view;
  // "Pickup": the canvas's current font into the bar's records.
  hub->SetHandler(view.Receiver(), CTemplateBarDialog::kMsgPickupFont, [canvas](Message& m) {
    auto* font = reinterpret_cast<LOGFONTA*>(m.wParam);
    auto* effects = reinterpret_cast<EFFPAR*>(m.lParam);
    if (!font || !effects) return LRESULT(0);
    return LRESULT(CurrentFont(*canvas, font, effects) ? 1 : 0);
  });
}

}  // namespace

TemplateBarWindow* GetTemplateBarWindow() { return g_bar ? g_bar->window.data() : nullptr; }
uint32_t GetTemplateBarReceiver() { return g_bar ? g_bar->receiver : 0; }

void InstallTemplateBar(CMfcglView& view, MainWindow& window) {
  // A bar from an earlier call is taken down first, so that there is one bar, one menu action and
  // one set of handlers.
  CloseTemplateBar();
  // Set before the window is made, because the services, the sample's drop target and the message
  // handlers all find the bar through it.
  g_bar = new TemplateBar;
  g_bar->main = &window;
  g_bar->canvas = &view;
  g_bar->window = new TemplateBarWindow(MakeServices(view, window), &window);
  g_bar->sample = new FontSampleWidget;
  g_bar->sample->setMinimumSize(120, 48);
  g_bar->window->SetSampleWidget(g_bar->sample);
  InstallSampleDropTarget(g_bar->sample);
  // The Morvent translation gives the bar's sample the font set it draws with (none clears it).
  CMfcglView::s_setTemplateSampleFont = [](const CMorventFontSet* set) {
    if (g_bar && g_bar->window)
      g_bar->window->Model().SetSampleFont(set ? const_cast<CMvtFont*>(&set->Fonts()) : nullptr);
  };
  g_bar->window->hide();
  InstallMessages(view);
  LOGFONTA font{};
  EFFPAR effects;
  // The bar starts with the font the canvas would use now; without a text window or a document it
  // keeps its own.
  if (CurrentFont(view, &font, &effects)) g_bar->window->Model().SetStyle(font, &effects);
  g_bar->window->Model().OnRelayout();
  // The View menu's toggle runs the canvas's "Template Properties" command.
  for (QMenu* menu : window.menuBar()->findChildren<QMenu*>()) {
    // The menu is found by its title. If there is none, the action stays null, which is why its
    // other users test it.
    if (menu->title() != "&View") continue;
    g_bar->action = menu->addAction("&Template Properties");
    g_bar->action->setData(kTemplatePropertiesCommand);
    g_bar->action->setCheckable(true);
    QObject::connect(g_bar->action, &QAction::triggered, &window, [canvas = &view] {
      canvas->OnCmdMsg(kTemplatePropertiesCommand, CN_COMMAND, nullptr);
      // Qt flips a checkable action's mark on the click itself, whatever the command then does.
      // The mark is therefore set again from the bar's real state.
      if (g_bar && g_bar->action) g_bar->action->setChecked(IsTemplateBarShown());
    });
    break;
  }
  window.installEventFilter(g_bar);
  // The status bar is watched as well because the bar is placed above it, and it can move while
  // the main window keeps its size.
  if (window.statusBar()) window.statusBar()->installEventFilter(g_bar);
  // The graphic import options are kept apart for the time the bar is shown.
  if (CMainFrame* frame = window.Model()) frame->Services().templateBarVisible = [] { return IsTemplateBarShown(); };
}

// Takes the bar down in an order that leaves nothing pointing at it: first the global, then the
// sample font hook and the message handlers, and the objects last. Without a bar it does nothing,
// so it can be called again.
void CloseTemplateBar() {
  if (!g_bar) return;
  TemplateBar* bar = g_bar;
  // Cleared before anything is deleted, so that a service or handler called during the teardown
  // finds no bar instead of one half gone.
  g_bar = nullptr;
  CMfcglView::s_setTemplateSampleFont = nullptr;
  // Receiver ids mean something only in the hub that gave them out. If the hub is gone or has been
  // replaced, the ids are not used on it.
  if (MessageHub* hub = GetMessageHub(); hub && hub == bar->hub) {
    if (bar->receiver) hub->RemoveReceiver(bar->receiver);
    if (bar->canvasReceiver) hub->SetHandler(bar->canvasReceiver, CTemplateBarDialog::kMsgPickupFont, nullptr);
  }
  // The action and the window may already have been deleted by Qt; their QPointers are null then,
  // and deleting null does nothing.
  delete bar->action.data();
  delete bar->window.data();
  // As this object is destroyed, Qt also removes it as event filter from the main window and the
  // status bar.
  delete bar;
}

bool IsTemplateBarShown() { return g_bar && g_bar->window && g_bar->window->isVisible(); }

void ShowTemplateBar() {
  if (!g_bar || !g_bar->window) return;
  // The field is loaded before the bar appears, so the bar opens with the settings of the active
  // field.
  LoadCurrentField();
  g_bar->window->Model().ShowBar();
  // The model may decide to keep the bar hidden. The flag and the menu mark are then left
  // unchanged, so they do not claim a bar that is not there.
  if (!g_bar->window->isVisible()) return;
  if (g_bar->main && g_bar->main->Model()) g_bar->main->Model()->SetShowTemplateDlg(1);
  if (g_bar->action) g_bar->action->setChecked(true);
}

void HideTemplateBar() {
  // Goes through the model's close handling instead of hiding the window directly. A bar that is
  // already hidden is left alone.
  if (g_bar && g_bar->window && g_bar->window->isVisible()) g_bar->window->Model().OnClose();
}

void RefreshTemplateBar() { LoadCurrentField(); }

void TemplateBarFollowStyle(const LOGFONTA& font, const EFFPAR* effects) {
  if (!g_bar || !g_bar->window) return;
  // The style goes in first and the active field's settings after it, so where both set a value
  // the field's own is what the bar shows.
  g_bar->window->Model().SetStyle(font, effects);
  LoadCurrentField();
  // With "Template Properties" on, entering a field brings the bar up.
  CMainFrame* frame = g_bar->main ? g_bar->main->Model() : nullptr;
  const bool wanted = frame && frame->GetShowTemplateDlg() != 0;
  // The bar is brought up only if the main frame's flag asks for it, it is not visible yet and the
  // canvas has an active field. Following the style of ordinary text therefore does not open it.
  if (wanted && !g_bar->window->isVisible() && g_bar->canvas && CurrentField(*g_bar->canvas))
    g_bar->window->Model().ShowBar();
}

// Writes the bar's settings into the canvas's active field, redraws its text window and loads the
// bar again from the field. False means that nothing was written: the bar belongs to another
// canvas, there is no active field, the bar is not sending, or it gave no settings.
bool ApplyTemplateBarSettings(CMfcglView& canvas) {
  if (!g_bar || !g_bar->window || g_bar->canvas != &canvas) return false;
  CLegacyRowBased* field = CurrentField(canvas);
  if (!field) return false;
  CTemplateBarDialog& bar = g_bar->window->Model();
  // Only the bar's own message carries its settings; another sender's must not overwrite the field.
  if (!bar.IsSendingSettings()) return false;
  TemplateFieldSettings settings;
  std::vector<std::string> lines;
  std::string defaultLine;
  bool picked = false;
  if (!bar.GetFieldSettings(&settings, &lines, nullptr, &defaultLine, &picked)) return false;
  const bool fontSet = bar.TakeFontSet();
  const bool wasCurrent = canvas.IsContextCurrent();
  // The GL context is current from the first write to the field until the draw data is posted, and
  // then goes back to the state noted above.
  canvas.MakeCurrent();
  WriteRegionSettings(settings, *field);
  // The field keeps its default content lines and, once the operator set one, its font.
  field->m_DefaultContent = lines;
  if (fontSet) WriteRegionFont(settings, *field);
  field->UpdateIfNeeded();
  if (CWindow2D* window = canvas.GetCurrentTextWindow()) {
    window->Engine().m_bRedrawRequest = true;
    window->Engine().PostDrawData();
  }
  canvas.ReleaseCurrent(wasCurrent);
  if (picked) {
    // A default line the operator picked becomes the field's text, converted from the bar's UTF-8
    // to the UTF-16 that SetText takes. Without a pick the text is not set here.
    field->SetText(Utf8ToUtf16(defaultLine));
    field->UpdateIfNeeded();
  }
  // The bar shows what the engine made of the settings.
  ReadRegionSettings(*field, settings);
  bar.LoadField(settings, lines);
  canvas.Invalidate();
  return true;
}

// ---- the canvas's hosts ----

void ProgramCanvasViewHost::UpdateTemplateBarStyle(const LOGFONTA& font, const EFFPAR* effects) {
  TemplateBarFollowStyle(font, effects);
}
bool ProgramCanvasViewHost::IsTemplateBarVisible() const { return IsTemplateBarShown(); }
// The namespace has to be written out: inside the member the plain name would find the member
// itself and call it without end. The same holds for ShowTemplateBar below.
void ProgramCanvasViewHost::HideTemplateBar() { kesto::HideTemplateBar(); }
void ProgramCanvasMenus::ShowTemplateBar() { kesto::ShowTemplateBar(); }
void ProgramCanvasMenus::ClearTemplateBarChecks(bool dbLink) {
  if (g_bar && g_bar->window) g_bar->window->Model().ClearRemoteChecks(dbLink);
}

}  // namespace kesto
