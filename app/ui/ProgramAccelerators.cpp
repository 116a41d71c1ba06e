/*
 * Carries keyboard shortcuts between a window's Qt actions and the accelerator manager's table of
 * command ids and virtual keys. Fill enters the actions' commands and built shortcuts into the
 * manager as defaults, then reads the stored keys; SetAcceleratorTable goes the other way and puts
 * a table's keys on the actions. Both rely on the shortcuts each action was built with, which are
 * kept on the action itself, and on the pair AccelFromKeys and KeysFromAccel to translate keys.
 * Edit changes a copy of the manager and takes it over only when the dialog is accepted.
 */
#include "app/ui/ProgramAccelerators.h"

#include <QAction>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <map>

#include "app/KestoApp.h"
#include "app/ui/AccelMapDlg.h"
#include "app/ui/KeyRouter.h"
#include "app/ui/QtInputState.h"
#include "platform/Profile.h"

namespace kesto {
namespace {

constexpr const char* kBuiltKeysProperty = "kestoBuiltShortcuts";

// The command id an action posts; 0 for none.
uint16_t ActionCommand(const QAction* action) {
  bool ok = false;
  const uint id = action->data().toUInt(&ok);
  // Ids outside 1 to 65535 count as no command instead of being cut to 16 bits: 70000 gives 0, not
  // 4464.
  return ok && id > 0 && id <= 0xFFFF ? uint16_t(id) : 0;
}

// The shortcuts an action was built with (kept on it the first time, so the table can always go back).
QList<QKeySequence> BuiltShortcuts(QAction* action) {
  QVariant kept = action->property(kBuiltKeysProperty);
  // The first call has to come before the action's shortcuts are replaced, or the table's keys
  // would be kept as the built ones. An empty list is stored as a valid value too, so an action
  // built without shortcuts is also remembered.
  if (!kept.isValid()) {
    action->setProperty(kBuiltKeysProperty, QVariant::fromValue(action->shortcuts()));
    return action->shortcuts();
  }
  return kept.value<QList<QKeySequence>>();
}

// The menu text without its mnemonic marks, so "&Open" becomes "Open"; extra commands and the
// manager's names are matched against this form.
QString CommandName(const QAction* action) {
  QString text = action->text();
  text.remove('&');
  return text.trimmed();
}

}  // namespace

// Turns one key press into accelerator flags and a virtual key, or nothing when the table cannot
// express it. Ctrl+Shift+S gives FVIRTKEY, FCONTROL and FSHIFT with the virtual key of S.
std::optional<std::pair<uint8_t, uint16_t>> AccelFromKeys(QKeyCombination keys) {
  const Qt::KeyboardModifiers mods = keys.keyboardModifiers();
  // The accelerator flags have no bit for the Meta key; dropping it silently would turn the
  // shortcut into a different one.
  if ((mods & Qt::MetaModifier) != 0) return std::nullopt;
  const QKeyEvent event(QEvent::KeyPress, keys.key(), mods);
  const int vk = KeyRouter::VirtualKey(event);
  if (vk <= 0 || vk > 0xFFFF || AcceleratorKeyName(uint16_t(vk)).empty()) return std::nullopt;
  // The keypad's keys are told apart by their virtual keys; keypad Enter is Return.
  const bool keypad = (mods & Qt::KeypadModifier) != 0;
  // With the keypad modifier only virtual keys 96 to 111 and 13 pass. Others, such as the keypad's
  // arrows, would lose their keypad mark in the table and come back as the ordinary keys.
  if (keypad && !((vk >= 96 && vk <= 111) || vk == 13)) return std::nullopt;
  uint8_t flags = FVIRTKEY;
  if (mods & Qt::ControlModifier) flags |= FCONTROL;
  if (mods & Qt::AltModifier) flags |= FALT;
  if (mods & Qt::ShiftModifier) flags |= FSHIFT;
  return std::make_pair(flags, uint16_t(vk));
}

// The way back from AccelFromKeys; an empty sequence means the key has no Qt counterpart here. Key
// 99 becomes Key_0 + 3, the 3 key, with the keypad modifier added.
QKeySequence KeysFromAccel(uint8_t flags, uint16_t key) {
  Qt::KeyboardModifiers mods;
  if (flags & FCONTROL) mods |= Qt::ControlModifier;
  if (flags & FALT) mods |= Qt::AltModifier;
  if (flags & FSHIFT) mods |= Qt::ShiftModifier;
  int qt = 0;
  if (key >= 96 && key <= 105) {
    qt = Qt::Key_0 + (key - 96);
    mods |= Qt::KeypadModifier;
  } else {
    static const std::pair<int, int> kPad[] = {{106, Qt::Key_Asterisk}, {107, Qt::Key_Plus}, {109, Qt::Key_Minus},
                                               {110, Qt::Key_Period},   {111, Qt::Key_Slash}};
    for (const auto& [vk, k] : kPad) {
      if (vk == key) {
        qt = k;
        mods |= Qt::KeypadModifier;
      }
    }
  }
  if (qt == 0) {
    // Built once by running VirtualKeyFromQt over the listed keys, which keeps both directions in
    // agreement. emplace keeps the first entry, so where two Qt keys share a virtual key the
    // earlier one in the list wins.
    static const std::map<int, int> reverse = [] {
      std::map<int, int> r;
      std::vector<int> keys = {Qt::Key_Backspace, Qt::Key_Tab,      Qt::Key_Return, Qt::Key_Pause,    Qt::Key_CapsLock,
                               Qt::Key_Escape,    Qt::Key_Space,    Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_End,
                               Qt::Key_Home,      Qt::Key_Left,     Qt::Key_Up,     Qt::Key_Right,    Qt::Key_Down,
                               Qt::Key_Insert,    Qt::Key_Delete,   Qt::Key_Menu,   Qt::Key_NumLock,  Qt::Key_ScrollLock,
                               Qt::Key_Super_L,   Qt::Key_Super_R};
      for (int k = Qt::Key_0; k <= Qt::Key_9; ++k) keys.push_back(k);
      for (int k = Qt::Key_A; k <= Qt::Key_Z; ++k) keys.push_back(k);
      for (int k = Qt::Key_F1; k <= Qt::Key_F24; ++k) keys.push_back(k);
      for (int k : keys) r.emplace(VirtualKeyFromQt(k), k);
      return r;
    }();
    auto it = reverse.find(key);
    if (it == reverse.end()) return {};
    qt = it->second;
  }
  return QKeySequence(QKeyCombination(mods, Qt::Key(qt)));
}

// The window is the QObject parent and so owns this object; InstallProgramAccelerators finds it
// again as a direct child.
CommandActionAccelerators::CommandActionAccelerators(QWidget* window, CAcceleratorManager& manager)
    : QObject(window), m_window(window), m_manager(manager) {
  setObjectName("CommandAccelerators");
}

CommandActionAccelerators::~CommandActionAccelerators() {
  // The program's manager forgets the window while the application stands (it may go first).
  CKestoApp* app = GetKestoApp();
  if (app != nullptr && &app->Accelerators() == &m_manager) m_manager.SetFrame(nullptr);
}

// Only stores the commands; their actions are made by the next Fill. Once they have been made, a
// later list adds none, but a new runner takes effect at once because the actions read m_run when
// triggered.
void CommandActionAccelerators::SetExtraCommands(std::vector<std::pair<std::string, uint16_t>> commands,
                                                 CommandRunner run) {
  m_extra = std::move(commands);
  m_run = std::move(run);
}

void CommandActionAccelerators::AddExtraActions() {
  // Without a runner the flag stays unset, so a later Fill can still add the actions.
  if (m_extraAdded || !m_run) return;
  m_extraAdded = true;
  std::map<uint16_t, bool> held;
  std::map<QString, bool> named;
  for (QAction* action : m_window->actions()) {
    held[ActionCommand(action)] = true;
    named[CommandName(action)] = true;
  }
  for (const auto& [name, id] : m_extra) {
    const QString text = QString::fromStdString(name);
    // A command is skipped when its id or its name is already on the window; both are marked after
    // each addition, so duplicates within the list are dropped too.
    if (id == 0 || held[id] || named[text]) continue;
    auto* action = new QAction(text, m_window);
    action->setData(uint(id));
    action->setProperty("extraCommand", true);
    connect(action, &QAction::triggered, this, [this, id] {
      if (m_run) m_run(id);
    });
    m_window->addAction(action);
    held[id] = named[text] = true;
  }
}

void CommandActionAccelerators::Fill() {
  // Comes before the loop over the window's actions so that the extra commands are entered like
  // the others.
  AddExtraActions();
  m_manager.Reset();
  for (QAction* action : m_window->actions()) {
    const uint16_t id = ActionCommand(action);
    const QString name = CommandName(action);
    if (id == 0 || name.isEmpty()) continue;
    if (m_manager.CommandNames().count(name.toStdString()) == 0) m_manager.AddCommandName(name.toStdString(), id);
    CCmdAccelOb& entry = m_manager.Command(id, name.toStdString());
    for (const QKeySequence& keys : BuiltShortcuts(action)) {
      // An accelerator entry holds a single key press, so a sequence such as Ctrl+K, Ctrl+C is
      // left out here and stays on its action in SetAcceleratorTable.
      if (keys.count() != 1) continue;
      const auto accel = AccelFromKeys(keys[0]);
      if (!accel) continue;
      bool present = false;
      // Several actions may post the same command with the same keys; the pair is entered once.
      for (const auto& have : entry.m_Accels) present = present || (have->m_cVirt == accel->first && have->m_wKey == accel->second);
      if (!present) entry.Add(accel->first, accel->second, true);
    }
  }
  // The defaults have to be taken before Read, while the manager holds just the built shortcuts.
  m_manager.MakeDefaultFromCurrent();
  m_manager.SetFrame(this);
  HKEY root = nullptr;
  // Makes sure the key exists before the manager uses it; the handle itself is not needed and is
  // closed straight away.
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kRegistryRoot, &root) == ERROR_SUCCESS) RegCloseKey(root);
  m_manager.SetRegistryKey(HKEY_CURRENT_USER, kRegistryRoot);
  m_manager.Read();
  m_manager.UpdateWndTable();
}

bool CommandActionAccelerators::SetAcceleratorTable(const std::vector<ACCEL>& table) {
  std::map<uint16_t, QList<QKeySequence>> keys;
  for (const ACCEL& accel : table) {
    const QKeySequence sequence = KeysFromAccel(accel.fVirt, accel.key);
    if (!sequence.isEmpty()) keys[accel.cmd].push_back(sequence);
  }
  std::map<uint16_t, bool> given;
  for (QAction* action : m_window->actions()) {
    const uint16_t id = ActionCommand(action);
    // Actions without a command, or whose command the manager does not know, keep their shortcuts
    // untouched.
    if (id == 0 || m_manager.Find(id) == nullptr) continue;
    // The keys the table cannot name stay on the action they were built with.
    QList<QKeySequence> shortcuts;
    for (const QKeySequence& built : BuiltShortcuts(action)) {
      if (built.count() != 1 || !AccelFromKeys(built[0])) shortcuts.push_back(built);
    }
    // One action per command holds its keys, so that no key is ambiguous.
    if (!given[id]) {
      shortcuts.append(keys[id]);
      given[id] = true;
    }
    // This replaces the whole list. An action built with Ctrl+S and Ctrl+K, Ctrl+S whose command
    // has F2 in the table ends up with Ctrl+K, Ctrl+S and F2; with no table entry it loses Ctrl+S
    // as well.
    action->setShortcuts(shortcuts);
  }
  return true;
}

bool CommandActionAccelerators::Edit() {
  CAcceleratorManager copy;
  // The dialog works on this copy, so cancelling leaves the live manager and the stored keys
  // unchanged.
  copy = m_manager;
  CAccelMapDlg dialog(&copy, m_window);
  if (dialog.exec() != QDialog::Accepted) return false;
  m_manager = copy;
  m_manager.UpdateWndTable();
  m_manager.Write();
  return true;
}

void InstallProgramAccelerators(QWidget* window, CKestoApp& app, std::vector<std::pair<std::string, uint16_t>> extra,
                                CommandActionAccelerators::CommandRunner run) {
  auto* accelerators = window->findChild<CommandActionAccelerators*>(QString(), Qt::FindDirectChildrenOnly);
  // An object already on the window is reused, so repeated calls refill it instead of adding a
  // second one.
  if (accelerators == nullptr) accelerators = new CommandActionAccelerators(window, app.Accelerators());
  if (run) accelerators->SetExtraCommands(std::move(extra), std::move(run));
  accelerators->Fill();
  // The service may outlive the window; the link is then null and editing returns false.
  QPointer<CommandActionAccelerators> link(accelerators);
  app.ToolServices().editShortcutKeys = [link] { return link != nullptr && link->Edit(); };
}

}  // namespace kesto
