// The main window's keys and menus: the application's key filter with what the window knows (the
// canvas, the accelerators, the channels), the keypad shortcuts from anywhere in the frame, the
// "Toolbar" menu of the control bars, the Window menu's entries and the US-English layout for menu keys.

#include <QAction>
#include <QApplication>
#include <QComboBox>

#include <cstdio>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include "app/CanvasLink.h"
#include "app/KestoApp.h"
#include "app/KeyboardReset.h"
#include "app/KeyRouting.h"
#include "app/MainFrame.h"
#include "app/ui/KeyRouter.h"
#include "playout/FrameBufferMgr.h"
#include "app/ui/ProgramTemplateBar.h"
#include "text2d/ui/TemplateBarWindow.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgramTextWindowHosts.h"
#include "app/ui/SceneSession.h"
#include "canvas/ui/CanvasWidget.h"
#include "canvas/ui/ChildFrameWidget.h"

namespace kesto {

namespace {

// X11 has no per-thread keyboard layout: the current one is what the input method's locale says, and
// a switch is kept as the window's own answer (menu keys are matched on the US-English key of their
// scan code); nothing display-wide changes.
class InputMethodLayouts : public KeyboardLayouts {
public:
  // A layout once activated wins over the input method: after Activate(0x409) this answers 0x409
  // until another Activate, whatever the input method's locale says. Without an input method the
  // application's default locale decides.
  unsigned Current() override {
    if (m_active) return *m_active;
    return LanguageId(QGuiApplication::inputMethod() ? QGuiApplication::inputMethod()->locale() : QLocale());
  }
  // The id is read as hexadecimal text, so "00000409" gives 0x409. It must start with hex digits,
  // since std::stoul throws otherwise. Nothing is loaded, so the optional always holds a value.
  std::optional<unsigned> Load(const std::string& id) override { return unsigned(std::stoul(id, nullptr, 16)); }
  // Only records the layout for Current(), which is why it cannot fail.
  bool Activate(unsigned layout) override {
    m_active = layout;
    return true;
  }

  // Gives the Windows language id, whose low ten bits are the primary language: 0x409 and 0x809
  // both give 9, English. The territory is looked at for English alone, so a Swiss German locale
  // also gives 0x407. It is static and public because OnInputLanguageChange logs the same number.
  static unsigned LanguageId(const QLocale& locale) {
    switch (locale.language()) {
      case QLocale::English: return locale.territory() == QLocale::UnitedKingdom ? 0x809 : 0x409;
      case QLocale::French: return 0x40C;
      case QLocale::German: return 0x407;
      case QLocale::Spanish: return 0xC0A;
      case QLocale::Italian: return 0x410;
      case QLocale::Japanese: return 0x411;
      case QLocale::Korean: return 0x412;
      case QLocale::Chinese: return 0x804;
      case QLocale::Russian: return 0x419;
      case QLocale::Arabic: return 0x401;
      case QLocale::Hebrew: return 0x40D;
      case QLocale::Portuguese: return 0x416;
      case QLocale::Dutch: return 0x413;
      // The C locale names no real language and counts as US English.
      case QLocale::C: return 0x409;
      default: return 0x400;  // a language without a primary id of its own here: not English
    }
  }

private:
  std::optional<unsigned> m_active;
};

// The control bars' context menu: its commands and texts.
struct BarMenuItem {
  // The command posted when the entry is triggered. It is not read where the text is null.
  UINT id;
  // Null marks a separator.
  const char* text;
};
// The entries appear in the menu in this order.
constexpr BarMenuItem kBarMenu[] = {
    {59392, "Standard Tools"}, {33074, "Velmar Tools"}, {33076, "Alignment Tools"}, {33079, "Transform Tools"},
    {33073, "Font Tools"}, {33111, "Frame Buffer Tools"}, {694, "Playout Mode"}, {0, nullptr},
    {33080, "Transport Control"}, {33081, "Message Number"}, {41112, "Message Status"},
    {33082, "Reset Scroll\\View Position"}, {33075, "Read Effects"}, {0, nullptr}, {59396, "Browser Commands"},
    {59397, "Browser Assets"}, {0, nullptr}, {33438, "HTML Tools"}};

// The keys Qt reports held (the modifiers) are released by key-up events to the focused widget; NUM LOCK
// is the key filter's own state.
class QtKeyboardAccess : public KeyboardStateAccess {
public:
  // The router is not owned and may be null; the methods below check for that.
  explicit QtKeyboardAccess(KeyRouter* router) : m_router(router) {}
  // Fills in only Shift, Control and Alt; the other entries stay false even if such a key is down.
  // The modifiers are queried from the window system, because the state kept from the last event
  // can be stale after a key-up was missed.
  bool ReadKeys(std::array<bool, 256>& down) override {
    const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    down.fill(false);
    down[kVkShift] = (held & Qt::ShiftModifier) != 0;
    down[kVkControl] = (held & Qt::ControlModifier) != 0;
    down[kVkMenu] = (held & Qt::AltModifier) != 0;
    return true;
  }
  // Without a router NUM LOCK is reported as on, in step with SendKey, which then has no state to
  // change.
  bool NumLockOn() override { return m_router == nullptr || m_router->NumLock(); }
  void SendKey(int virtualKey, bool down) override {
    // The release sets NUM LOCK on and the press is ignored, so a press and release pair ends in
    // "on" whatever the state was before; nothing is toggled.
    if (virtualKey == kVkNumLock) {
      if (!down && m_router != nullptr) m_router->SetNumLock(true);
      return;
    }
    // Virtual keys other than these three give 0 and are dropped below.
    const int key = virtualKey == kVkShift ? Qt::Key_Shift : virtualKey == kVkControl ? Qt::Key_Control
                  : virtualKey == kVkMenu ? Qt::Key_Alt : 0;
    QWidget* focus = QApplication::focusWidget();
    if (key == 0 || focus == nullptr) return;
    // The event queue takes ownership of the event and delivers it from the event loop, so the
    // widget sees it only after the caller has returned.
    QCoreApplication::postEvent(focus, new QKeyEvent(down ? QEvent::KeyPress : QEvent::KeyRelease, key, Qt::NoModifier));
  }

private:
  KeyRouter* m_router;
};

}  // namespace

// Returns the count of the free function it wraps. A negative result goes straight back, with
// neither a status text nor a log entry.
int MainWindow::ResetKeyboard() {
  QtKeyboardAccess keys(m_keyRouter.get());
  CKestoApp* app = GetKestoApp();
  const std::string log = app != nullptr ? app->GetProgramFolder() + "QuonKBLog.txt" : std::string();
  std::string message;
  // The namespace is needed: inside the class the plain name finds this method and not the free
  // function.
  const int released = kesto::ResetKeyboard(keys, log, &message);
  if (released < 0) return released;
  SetStatusText(QString::fromStdString(message));
  // A reset that released something is logged with 3, one that found nothing with 1.
  if (app != nullptr && app->IsLogging()) app->GetLogger().WriteLog(message, "Main", released > 0 ? 3 : 1);
  return released;
}

// Resets the held keys, then gives the keyboard focus to the canvas if there is one. Returns
// whether that re-routing took place.
bool MainWindow::OnInputLanguageChange() {
  ResetKeyboard();
  CKestoApp* app = GetKestoApp();
  const QLocale locale = QGuiApplication::inputMethod() ? QGuiApplication::inputMethod()->locale() : QLocale();
  // Read before the canvas takes the focus, so that the log names the window that had it.
  QWidget* focus = QApplication::focusWidget();
  char line[512];
  // For German in Germany the line starts "WM_INPUTLANGCHANGE (0, 407)" and ends "=> Germany
  // (de)". A long window title is cut to fit the buffer. The temporary byte arrays live until the
  // call ends, so their pointers stay valid for it.
  std::snprintf(line, sizeof line, "%s (%d, %X) sent to %s => %s (%s)", "WM_INPUTLANGCHANGE", 0,
                InputMethodLayouts::LanguageId(locale),
                focus != nullptr ? focus->window()->windowTitle().toUtf8().constData() : "",
                QLocale::territoryToString(locale.territory()).toUtf8().constData(),
                QLocale::languageToCode(locale.language()).toUtf8().constData());
  std::string text = line;
  bool rerouted = false;
  if (m_session && m_session->Canvas() != nullptr && m_canvasWindow != nullptr) {
    // The frame is activated first, since that may already move the focus; the canvas is then
    // focused only if it still lacks it.
    if (m_canvasFrame != nullptr) m_mdi->setActiveSubWindow(m_canvasFrame);
    if (!m_canvasWindow->hasFocus()) m_canvasWindow->setFocus(Qt::OtherFocusReason);
    text += " RE-ROUTED";
    rerouted = true;
  }
  if (app != nullptr && app->IsLogging()) app->GetLogger().WriteLog(text, "Main", 1);
  return rerouted;
}

// Needs the menu bar to be filled already, because the loops below connect only the menus they
// find. It is meant to run once per window: a second run would double the connections and the
// added menu entry. The hooks look up session, model and channels at each call, so they follow
// later changes and cope with null.
void MainWindow::InstallKeyRouter() {
  m_layouts = std::make_unique<InputMethodLayouts>();
  m_english = std::make_unique<EnglishKeyboardSwitch>(*m_layouts);
  SetProgramKeyboardLayouts(m_layouts.get());
  KeyRouter::Hooks hooks;
  hooks.canvas = [this]() -> QWidget* {
    return m_session && m_session->Canvas() != nullptr ? static_cast<QWidget*>(m_canvasWindow) : nullptr;
  };
  hooks.activateCanvasFrame = [this] {
    if (m_canvasFrame != nullptr) m_mdi->setActiveSubWindow(m_canvasFrame);
  };
  hooks.accelerator = [this](const QKeyEvent& key) { return AcceleratorCommand(key); };
  hooks.numberpadEntry = [this] { return m_model != nullptr && m_model->GetNumberpadEntry() != 0; };
  // Shared by the two channel hooks, which each keep a copy. Null without a session or a link.
  auto document = [this]() -> IReadDocument* {
    ICanvasLink* link = m_session ? m_session->Link() : nullptr;
    return link != nullptr ? link->GetDocument() : nullptr;
  };
  hooks.hasChannelManager = [document] {
    IReadDocument* doc = document();
    return doc != nullptr && doc->HasChannelManager();
  };
  // Looks at channel 0 only. It must be cueing or held by the view, and have no output manager.
  hooks.channelBusyWithoutOutput = [document] {
    IReadDocument* doc = document();
    IReadChannel* channel = doc != nullptr && doc->HasChannelManager() ? doc->GetChannel(0) : nullptr;
    return channel != nullptr && (channel->IsCueing() || channel->IsHeldByView()) && !channel->HasOutputManager();
  };
  // A playlist frame is known by its object name, in any letter case, so renaming that object
  // changes how its keys are routed.
  hooks.inPlaylistFrame = [this](QWidget* target) {
    QMdiSubWindow* active = m_mdi->activeSubWindow();
    return active != nullptr && active->isAncestorOf(target) && active->objectName().contains("Playlist", Qt::CaseInsensitive);
  };
  // Font and colour keys typed in the "2D Text Template" bar stay with the bar's fields.
  hooks.inTemplateBar = [](QWidget* target) {
    QWidget* bar = GetTemplateBarWindow();
    return bar != nullptr && target != nullptr && (bar == target || bar->isAncestorOf(target));
  };
  hooks.closeWarningWindow = [this] {
    if (m_model != nullptr && m_model->Warnings().IsOpen()) m_model->Warnings().CloseMessageWarning();
  };
  hooks.frameKeyDown = [this](QWidget* target, int virtualKey, bool extended) { OnFrameKeyDown(target, virtualKey, extended); };
  hooks.barContextMenu = [this](QWidget* bar, const QPoint& global) {
    if (bar->window() != this) return;
    // exec() returns when the menu closes, and the menu is destroyed right after. In playout mode
    // there is no menu and nothing pops up.
    if (std::unique_ptr<QMenu> menu = MakeBarContextMenu()) menu->exec(global);
  };
  // Switches on the first menu key; the aboutToHide connections below switch back.
  hooks.menuKey = [this] { SwitchToEnglishKeyboard(true); };
  hooks.menuKeysOnEnglish = [this] { return m_english && m_english->IsSwitched(); };
  hooks.runMenuKey = [this](int usKey, Qt::KeyboardModifiers modifiers) { return RunMenuKey(usKey, modifiers); };
  hooks.keypadCommand = [this](QWidget* target, const QKeyEvent& key) { return RunKeypadCommand(target, key); };
  hooks.releaseKeyPause = [this] {
    // channelManager is a callable that may be empty, so it is tested before it is called.
    CFrameBufferMgr* channels = m_model != nullptr && m_model->Messages().channelManager ? m_model->Messages().channelManager() : nullptr;
    return channels != nullptr && channels->ReleaseKeyPause();
  };
  // The hooks are moved away here, so each must be set before this line.
  m_keyRouter = std::make_unique<KeyRouter>(std::move(hooks));
  // The menu loop's end restores the layout a menu key switched from.
  for (QAction* action : menuBar()->actions()) {
    if (QMenu* menu = action->menu()) connect(menu, &QMenu::aboutToHide, this, [this] { SwitchToEnglishKeyboard(false); });
  }
  if (m_windowMenu != nullptr) connect(m_windowMenu, &QMenu::aboutToShow, this, [this] { NumberWindowMenu(); });
  for (QAction* action : menuBar()->actions()) {
    // The title is compared with its ampersand, so a menu with another text gets no reset entry.
    if (action->menu() != nullptr && action->text() == "&Config") {
      action->menu()->addAction("&Reset Keyboard", this, [this] { ResetKeyboard(); })->setData(33510);
    }
  }
  // The "NUM" pane's icon follows NUM LOCK at idle time.
  connect(&m_commandUpdateTimer, &QTimer::timeout, this, [this] {
    if (m_model != nullptr && m_keyRouter) m_model->StatusPanes().ShowNumLockIcon(m_keyRouter->NumLock());
  });
  if (QInputMethod* input = QGuiApplication::inputMethod())
    connect(input, &QInputMethod::localeChanged, this, [this] { OnInputLanguageChange(); });
}

// Whether one of the action's shortcuts (the keyboard shortcuts give a command several) is the keys.
static bool AnyShortcutMatches(const QAction& action, const QKeySequence& pressed) {
  // Only a complete match counts; the first key of a several-key shortcut does not.
  for (const QKeySequence& keys : action.shortcuts()) {
    if (keys.matches(pressed) == QKeySequence::ExactMatch) return true;
  }
  return false;
}

// Tries the command shortcuts first and the menu titles second, so a command on the same keys wins
// over opening a menu. A disabled command does not end the search.
bool MainWindow::RunMenuKey(int usKey, Qt::KeyboardModifiers modifiers) {
  const QKeySequence pressed(QKeyCombination(modifiers, Qt::Key(usKey)));
  for (QAction* action : m_commandActions) {
    if (action->isEnabled() && AnyShortcutMatches(*action, pressed)) {
      action->trigger();
      return true;
    }
  }
  // Alt must be the only modifier. Alt+C then equals the mnemonic of "&Config" and opens that
  // menu, while Alt+Shift+C does not.
  if (modifiers != Qt::AltModifier) return false;
  for (QAction* action : menuBar()->actions()) {
    if (action->menu() == nullptr || !action->isVisible()) continue;
    if (QKeySequence::mnemonic(action->text()) == pressed) {
      menuBar()->setActiveAction(action);
      return true;
    }
  }
  return false;
}

// Runs the command bound to a keypad operator or Enter and returns whether one ran. Fields that
// take text keep these keys, so typing a minus there triggers nothing.
bool MainWindow::RunKeypadCommand(QWidget* target, const QKeyEvent& key) {
  switch (key.key()) {
    case Qt::Key_Slash: case Qt::Key_Asterisk: case Qt::Key_Minus: case Qt::Key_Plus: case Qt::Key_Enter: break;
    default: return false;  // the digits and the point build the message number on the canvas
  }
  if (target == nullptr || target->window() != this) return false;
  const KeyTargetKind kind = KeyRouter::TargetKind(target);
  // The cast is reached only after the kind has been found to be a combo box; one that is not
  // editable takes no text and lets the command run.
  const bool takesText = kind == KeyTargetKind::Edit || kind == KeyTargetKind::RichEdit ||
                         (kind == KeyTargetKind::ComboBox && static_cast<QComboBox*>(target)->isEditable());
  if (takesText) return false;
  // The combination keeps Qt's keypad modifier, so a shortcut without it is not an exact match for
  // a keypad key.
  const QKeySequence pressed(key.keyCombination());
  for (QAction* action : findChildren<QAction*>()) {
    // Shortcuts of widget context belong to their own widget and are not run from elsewhere in the
    // frame.
    if (action->shortcutContext() == Qt::WidgetShortcut || !AnyShortcutMatches(*action, pressed)) continue;
    // The command's state as its menu shows it when it opens.
    UpdateCommandActions({action});
    // Another action may have the same keys and be enabled, so the search goes on.
    if (!action->isEnabled()) continue;
    action->trigger();
    return true;
  }
  return false;
}

// Finds the command's id without triggering it. Unlike RunKeypadCommand it does not refresh the
// actions, so the enabled state is the one they had last.
std::optional<int> MainWindow::AcceleratorCommand(const QKeyEvent& key) const {
  const QKeySequence pressed(key.keyCombination());
  for (QAction* action : findChildren<QAction*>()) {
    if (!action->isEnabled() || action->shortcut().isEmpty()) continue;
    if (AnyShortcutMatches(*action, pressed)) {
      bool ok = false;
      // An action without a numeric, non-zero id is passed over, and a later one with the same
      // keys can still answer.
      const int id = action->data().toInt(&ok);
      if (ok && id != 0) return id;
    }
  }
  return std::nullopt;
}

// Gathers the window's state and leaves the choice to FrameKeyShortcut; only the chosen action is
// carried out here. Keys whose target lies in another top-level window are ignored.
void MainWindow::OnFrameKeyDown(QWidget* target, int virtualKey, bool extended) {
  if (target == nullptr || target->window() != this) return;
  const bool canvasExists = m_session && m_session->Canvas() != nullptr && m_canvasWindow != nullptr;
  const bool canvasFocus = canvasExists && m_canvasWindow->hasFocus();
  const bool numberpad = m_model != nullptr && m_model->GetNumberpadEntry() != 0;
  switch (FrameKeyShortcut(virtualKey, extended, canvasExists, canvasFocus, numberpad)) {
    case FrameKeyAction::ReadCurrentMessage:
      if (m_model != nullptr) m_model->OnReadMessage(0, nullptr);
      break;
    case FrameKeyAction::ActivateCanvas:
      if (m_canvasFrame != nullptr) m_mdi->setActiveSubWindow(m_canvasFrame);
      break;
    case FrameKeyAction::None: break;
  }
}

// Builds a new menu at each call and hands it to the caller. Null in playout mode, so callers must
// test the result.
std::unique_ptr<QMenu> MainWindow::MakeBarContextMenu() {
  if (m_model != nullptr && m_model->IsPlayoutMode()) return nullptr;
  auto menu = std::make_unique<QMenu>("Toolbar");
  QList<QAction*> actions;
  for (const BarMenuItem& item : kBarMenu) {
    if (item.text == nullptr) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(QString::fromLatin1(item.text));
    action->setData(uint(item.id));
    action->setCheckable(true);
    const UINT id = item.id;
    connect(action, &QAction::triggered, this, [this, id] { m_commands.Post(id); });
    actions.push_back(action);
  }
  // The actions are new and carry no state yet, so they are brought up to date before the menu is
  // shown.
  UpdateCommandActions(actions);
  return menu;
}

// Rebuilds the window list each time the menu is about to open, replacing only the entries it
// added itself the time before.
void MainWindow::NumberWindowMenu() {
  if (m_windowMenu == nullptr) return;
  // Must come before the items are gathered, or the old window entries would count among the fixed
  // ones. deleteLater leaves the actions alive until control is back in the event loop.
  for (QAction* entry : m_windowEntries) {
    m_windowMenu->removeAction(entry);
    entry->deleteLater();
  }
  m_windowEntries.clear();
  std::vector<WindowMenuItem> items;
  // Separators are passed along too, as items with empty text and id 0.
  for (QAction* action : m_windowMenu->actions()) items.push_back({action->text().toStdString(), action->data().toUInt()});
  // From the active window on, in window order.
  const QList<QMdiSubWindow*> windows = m_mdi->subWindowList(QMdiArea::StackingOrder);
  QMdiSubWindow* active = m_mdi->activeSubWindow();
  std::vector<WindowMenuWindow> listed;
  std::vector<QMdiSubWindow*> order;
  // With windows A, B, C and B active, start is 1 and the loop below gives B, C, A. An active
  // window missing from the list gives -1, which is raised to 0.
  const qsizetype start = active != nullptr ? windows.indexOf(active) : 0;
  for (qsizetype i = 0; i < windows.size(); ++i) {
    QMdiSubWindow* window = windows[(std::max<qsizetype>(start, 0) + i) % windows.size()];
    // The id is the first child command plus the position in order, so the third window gets the
    // base plus 2. Hidden windows take a number as well.
    listed.push_back({window->windowTitle().toStdString(), window->isVisible(), window == active,
                      unsigned(kFirstMdiChildCommand + order.size())});
    order.push_back(window);
  }
  bool separated = false;
  for (const WindowMenuAddition& addition : WindowMenuAdditions(items, listed)) {
    // The separator is added with the first entry, so an empty list leaves none behind.
    if (!separated) {
      m_windowEntries.push_back(m_windowMenu->addSeparator());
      separated = true;
    }
    QAction* entry = m_windowMenu->addAction(QString::fromStdString(addition.text));
    entry->setData(addition.id);
    entry->setCheckable(true);
    entry->setChecked(addition.checked);
    // Undoes the numbering above, so the additions may carry only ids given out in listed, and
    // order must not be rearranged in between.
    QMdiSubWindow* window = order[addition.id - kFirstMdiChildCommand];
    // The window may be closed while its entry still exists; the guard then turns null and the
    // entry does nothing.
    QPointer<QMdiSubWindow> guard(window);
    connect(entry, &QAction::triggered, this, [this, guard] {
      if (guard) m_mdi->setActiveSubWindow(guard);
    });
    m_windowEntries.push_back(entry);
  }
}

// Returns false until InstallKeyRouter has made the switch. Without a model, English is forced as
// if the setting were on.
bool MainWindow::SwitchToEnglishKeyboard(bool on) {
  if (!m_english) return false;
  return m_english->Switch(on, m_model == nullptr || m_model->GetForceEnglishInUI() != 0);
}

}  // namespace kesto
