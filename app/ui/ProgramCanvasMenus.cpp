/*
 * Opens the canvas's menus as QMenus and gives the canvas the main window's dialogs, settings and
 * text tools. The canvas reaches this object through three interfaces that the constructor
 * registers and the destructor takes back. TrackMenu turns a CanvasMenu description into a QMenu
 * and runs it modally through Exec; while it is open, hooks answer item states and status bar
 * text, and a chosen command is queued rather than run at once. The main frame is looked up anew
 * for each question, so a missing frame gives a default answer instead of a failure.
 */
#include "app/ui/ProgramCanvasMenus.h"

#include <QMenuBar>
#include <QStatusBar>
#include <strings.h>
#include <QTimer>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/ShellDialogs.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgramAutomation.h"
#include "app/ui/ProgramCustomPropertyCommands.h"
#include "app/ui/ProgramHosts.h"
#include "app/ui/ProgramPluginMenus.h"
#include "app/ui/ProgramSpellCheck.h"
#include "app/ui/ShellDialogViews.h"
#include "canvas/CanvasInsertHost.h"
#include "canvas/ChildFrame.h"
#include "canvas/FBView.h"
#include "canvas/MfcglView.h"
#include "canvas/ui/CanvasMenuWidget.h"
#include "automation/AutomationHost.h"
#include "elements/CustomPrimitive.h"
#include "platform/Prompt.h"
#include "properties/StyleDoc.h"
#include "automation/RegisteredObjectManager.h"
#include "document/TimelineDoc.h"
#include "media/clip/ClipPrimitive.h"
#include "properties/ColorDlg.h"
#include "properties/ui/AdvncdTextFXDlgWidget.h"
#include "properties/ui/ColorDlgWidget.h"
#include "scene/Node.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

CMainFrame* Frame() {
  CKestoApp* app = GetKestoApp();
  return app ? app->GetMainFrame() : nullptr;
}

// Searches depth first through submenus. An action without numeric data converts to 0, so the
// conversion flag is tested too; otherwise such an action would match a search for id 0.
bool HoldsCommand(const QMenu& menu, UINT id) {
  for (QAction* action : menu.actions()) {
    bool known = false;
    if (action->data().toUInt(&known) == id && known) return true;
    if (QMenu* sub = action->menu(); sub && HoldsCommand(*sub, id)) return true;
  }
  return false;
}

bool EqualNoCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// The plug-ins' items of an object's menu, after a separator.
void AppendPluginItems(CanvasMenu& menu, const std::function<bool(const std::string&)>& matches) {
  // Another kind of automation host has no plug-in menus to offer, so the cast yields null and the
  // menu stays as it was.
  auto* automation = dynamic_cast<ProgramAutomation*>(&GetAutomationHost());
  if (!automation) return;
  const std::vector<PluginMenuItem> items = automation->PluginMenus().ItemsForObject(matches);
  // The separator needs items on both sides: with no plug-in items, or with an empty menu, none is
  // added.
  if (items.empty()) return;
  if (!menu.items.empty()) menu.Append(CanvasMenuItem::Separator());
  for (const PluginMenuItem& item : items) menu.Append(CanvasMenuItem::Command(item.command, item.text));
}

}  // namespace

void ProgramCanvasViewHost::OpenContextMenu(POINT point) {
  if (CMfcglView* view = GetActiveCanvasView()) view->OnRButtonDown(CMfcglView::kMouseRight, point);
}

ProgramCanvasMenus::ProgramCanvasMenus(MainWindow& main, QWidget* canvasWindow)
    : m_main(main), m_canvasWindow(canvasWindow) {
  // Each of the three slots holds one host, so installing this object replaces whatever was
  // registered before.
  canvas::SetMenuHost(this);
  canvas::SetTextTools(this);
  canvas::SetElementHost(this);
}

// Each slot is cleared only if it still points here, so destroying this object after a newer one
// has registered leaves the newer one in place.
ProgramCanvasMenus::~ProgramCanvasMenus() {
  if (&canvas::MenuHost() == this) canvas::SetMenuHost(nullptr);
  if (&canvas::TextTools() == this) canvas::SetTextTools(nullptr);
  if (&canvas::ElementHost() == this) canvas::SetElementHost(nullptr);
}

// The search goes into submenus, but the result is the top-level menu of the bar, even when a
// nested menu holds the command.
QMenu* ProgramCanvasMenus::FramePopupHolding(UINT id) const {
  for (QAction* action : m_main.menuBar()->actions()) {
    if (QMenu* menu = action->menu(); menu && HoldsCommand(*menu, id)) return menu;
  }
  return nullptr;
}

// QMenu::exec blocks in its own event loop until the menu closes, so m_open is set just for that
// time and never outlives the caller's menu. Without a canvas window the point is used as screen
// coordinates.
void ProgramCanvasMenus::Exec(QMenu& menu, POINT client) {
  const QPoint at = m_canvasWindow ? m_canvasWindow->mapToGlobal(QPoint(client.x, client.y)) : QPoint(client.x, client.y);
  m_open = &menu;
  menu.exec(at);
  m_open = nullptr;
}

void ProgramCanvasMenus::TrackMenu(CMfcglView& view, const CanvasMenu& menu, POINT client, bool mainWindowOwner) {
  CanvasQMenuHooks hooks;
  MainWindow* main = &m_main;
  // A null owner makes both the command and its state skip the canvas and go straight to the main
  // window.
  CMfcglView* owner = mainWindowOwner ? nullptr : &view;
  // The chosen command arrives as the owner's WM_COMMAND once the menu has closed: the canvas (its
  // document after it), then the main window's routing.
  hooks.run = [main, owner](UINT id) {
    // Using main as the timer's context drops the call if the main window is destroyed first. The
    // view may also have closed in the meantime, so the stored pointer is compared with the active
    // view before it is used; on a mismatch the command goes to the main window.
    QTimer::singleShot(0, main, [main, owner, id] {
      Message message{WM_COMMAND, WPARAM(id), 0, {}};
      CurrentMessageScope scope(&message);
      if (owner && owner == GetActiveCanvasView() && owner->OnCmdMsg(id, CN_COMMAND, nullptr)) return;
      main->Commands().Execute(id);
    });
  };
  // The owner's WM_INITMENUPOPUP goes on to the frame: the canvas's update handlers, then the frame's.
  hooks.update = [main, owner](CCmdUI* cmd) {
    // The view's answer counts only if it routed the command and also marked it handled; otherwise
    // the main window decides the state.
    if (owner && owner->OnCmdMsg(cmd->id, CN_UPDATE_COMMAND_UI, cmd) && cmd->handled) return true;
    main->Commands().Update(cmd);
    return cmd->handled;
  };
  hooks.framePopup = [this](UINT id) { return FramePopupHolding(id); };
  // The prompt of the command under the pointer, as the canvas's frame words it; the bar is idle
  // again once the menu has closed.
  auto* frame = dynamic_cast<const CChildFrame*>(view.GetParentFrame());
  bool prompted = false;
  // Capturing prompted by reference is sound only because the popup runs and closes inside this
  // function; the hook must not be kept beyond it.
  hooks.hovered = [main, frame, &prompted](UINT id) {
    prompted = true;
    ICanvasMainFrame* mainFrame = canvas::MainFrame();
    const std::string text = frame ? frame->GetMessageString(id) : mainFrame ? mainFrame->GetMessageString(id) : "";
    main->statusBar()->showMessage(QString::fromStdString(text));
  };
  std::unique_ptr<QMenu> popup = BuildCanvasQMenu(menu, hooks, m_canvasWindow);
  Exec(*popup, client);
  // If no item was hovered, the status bar still shows its earlier text and is left alone.
  if (prompted) main->statusBar()->showMessage("Ready");
}

void ProgramCanvasMenus::TrackMainMenu(POINT client, int32_t pluginObjectType) {
  // The plug-ins' items come with each menu as it opens (the menu bar's own filter).
  (void)pluginObjectType;
  QMenu popup(m_canvasWindow);
  popup.setObjectName("CanvasMainMenu");
  // The popup shares the bar's own actions and their submenus. QWidget::addAction does not take
  // ownership, so destroying the popup leaves the menu bar intact. Bar entries without a menu are
  // skipped.
  for (QAction* action : m_main.menuBar()->actions()) {
    if (action->menu()) popup.addAction(action);
  }
  Exec(popup, client);
}

bool ProgramCanvasMenus::SwitchToEnglishKeyboard(bool on) { return m_main.SwitchToEnglishKeyboard(on); }

bool ProgramCanvasMenus::IsPlayoutMode() const {
  CMainFrame* frame = Frame();
  return frame && frame->IsPlayoutMode();
}

bool ProgramCanvasMenus::GetShowTemplateDlg() const {
  CMainFrame* frame = Frame();
  return frame && frame->GetShowTemplateDlg() != 0;
}

bool ProgramCanvasMenus::GetShow2DObjectDlg() const {
  CMainFrame* frame = Frame();
  return frame && frame->GetShow2DObjectDlg() != 0;
}

bool ProgramCanvasMenus::GetShow3DObjectDlg() const {
  CMainFrame* frame = Frame();
  return frame && frame->GetShow3DObjectDlg() != 0;
}

void ProgramCanvasMenus::SetShow2DObjectDlg(bool on) {
  if (CMainFrame* frame = Frame()) frame->SetShow2DObjectDlg(on ? 1 : 0);
}

void ProgramCanvasMenus::SetShowTemplateDlg(bool on) {
  if (CMainFrame* frame = Frame()) frame->SetShowTemplateDlg(on ? 1 : 0);
}

// Any result other than Yes, such as closing the box, counts as No.
bool ProgramCanvasMenus::AskYesNo(const std::string& text) {
  return AskUser(text, "Kesto", unsigned(MB_YESNO) | MB_ICONWARNING) == IDYES;
}

// On false neither output is written. On true both are, so neither pointer may be null.
bool ProgramCanvasMenus::GetStyleDocFont(LOGFONTA* font, EFFPAR* effects) const {
  CKestoApp* app = GetKestoApp();
  CStyleDoc* style = app ? app->GetStyleDoc() : nullptr;
  if (!style) return false;
  *font = style->StyleFont();
  *effects = style->StyleEffects();
  return true;
}

void ProgramCanvasMenus::AddPluginItems(CanvasMenu& menu, int32_t objectType) {
  // The property namespaces of the element's type come first, then the plug-ins' own items.
  AddNamespaceItems(menu, objectType);
  const CRegisteredObjectManager* types = GetAutomationHost().RegisteredObjects();
  // Without a type registry the namespace items added above remain and only the plug-ins' items
  // are left out.
  if (!types) return;
  AppendPluginItems(menu, [types, objectType](const std::string& name) {
    int32_t number = 0;
    // The lookup must succeed as well as match: number starts at 0, so a failed lookup could
    // otherwise pass for object type 0.
    return types->LookupType(name, &number) && number == objectType;
  });
}

// False means the current node holds no plug-in object. True is returned even when no items were
// registered for its type, so the menu may still be unchanged. Type names are compared without
// regard to case.
bool ProgramCanvasMenus::BuildPluginObjectMenu(CanvasMenu& menu, CMfcglView& view) {
  CNode* node = view.GetDocument() ? view.GetDocument()->GetCurrentNode() : nullptr;
  auto* object = node ? dynamic_cast<CCustomPrimitive*>(node->GetPrimitive()) : nullptr;
  if (!object) return false;
  const std::string type = object->GetObjectTypeName();
  AppendPluginItems(menu, [&type](const std::string& name) { return EqualNoCase(name, type); });
  return true;
}

bool ProgramCanvasMenus::RunStringEntry(const std::string& prompt, std::string& text, int32_t limit) {
  CStringEntryDlg dialog;
  dialog.caption = prompt;
  dialog.text = text;
  dialog.maxLength = limit;
  // The qualification is needed: inside the class the plain name finds this method, which hides
  // the free function. The caller's text changes only when the dialog is accepted.
  if (!kesto::RunStringEntry(&m_main, dialog)) return false;
  text = dialog.text;
  return true;
}

// A COLORREF keeps red in the low byte, then green, then blue: 0x0000FF80 splits into red 128,
// green 255, blue 0. The caller's colour is replaced only when the dialog is accepted.
bool ProgramCanvasMenus::ChooseColour(COLORREF& colour) {
  // A private instance of "Color Select", run modally: OK only closes it.
  CColorDlg state(m_main.Palettes(), int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF), 255);
  state.bModal = true;
  state.bSolidMode = true;
  ColorDlgWidget dialog(state, &m_main);
  dialog.setObjectName("ColourCodeDialog");
  dialog.setModal(true);
  dialog.Refresh();
  if (dialog.exec() != QDialog::Accepted) return false;
  colour = state.Color();
  return true;
}

// Returns false with the state untouched when the element is null or not a clip, or when there is
// no state to fill. A clip without a record is still reported, with hasVideo false.
bool ProgramCanvasMenus::GetClipLoadState(CPrimitive* element, ClipLoadState* state) {
  auto* clip = dynamic_cast<CClipPrimitive*>(element);
  if (!clip || !state) return false;
  state->alwaysLoad = clip->AlwaysLoad;
  state->firstFrameOnLoad = clip->FirstFrameOnLoad;
  state->blackOnLoad = clip->BlackOnLoad;
  const CClipData* data = clip->GetClipRecord();
  state->hasVideo = data && data->GetVideo();
  return true;
}

bool ProgramCanvasMenus::RunSpellCheck(CMfcglView& view) { return CheckCanvasSpelling(view, &m_main); }

bool ProgramCanvasMenus::RunAdvancedTextEffects(CMfcglView& view, CWindow2D& window, const TextEffectsRequest& request) {
  CNode* node = window.GetNode();
  if (!node || !kesto::RunAdvancedTextEffects(&view, *node, window, request.effectsFolder,
                                                 canvas::InsertHost().GetCanvasWidth(), &m_main)) return false;
  // The views are told about the changed node only after the effects dialog succeeded; a view
  // without a document skips this and still reports success.
  if (CTimelineDoc* document = view.GetDocument()) document->NotifyViews(nullptr, kHintNodeParam, node);
  return true;
}

std::string ProgramCanvasMenus::GetAssetDirectory(const std::string& kind) const {
  CMainFrame* frame = Frame();
  return frame ? frame->GetAssetDirectory(kind) : std::string();
}

double ProgramCanvasMenus::GetFrameRate() const {
  CMainFrame* frame = Frame();
  // Without a frame the interface's own default rate applies.
  return frame ? frame->GetFramesPerSecond() : ICanvasTextTools::GetFrameRate();
}

}  // namespace kesto
