/*
 * Routes command ids to handlers. CommandRouter walks its chain and calls OnCmdMsg on the targets
 * until one returns true; the default OnCmdMsg goes to DispatchOwn, which looks in the target's
 * own tables. A command queued with Post comes back through the hub to the handler set in Listen,
 * which makes the message current and calls Execute, so Listen must come before Post. A direct
 * Execute sets no current message.
 */
#include "platform/CommandTarget.h"

namespace kesto {

namespace {
// Command handlers run on the user-interface thread; a nested route keeps its own message.
thread_local const Message* t_currentCommandMessage = nullptr;
}  // namespace

bool CCmdTarget::DispatchOwn(UINT id, int code, CCmdUI* cmd) {
  if (code == CN_UPDATE_COMMAND_UI) {
    const UpdateHandler* update = m_updates.Find(id);
    if (update == nullptr || cmd == nullptr) return false;
    cmd->handled = true;
    (*update)(cmd);
    return true;
  }
  if (code != CN_COMMAND) return false;
  const Handler* handler = m_commands.Find(id);
  if (handler == nullptr) return false;
  // A copy: the handler may change the table it came from.
  Handler run = *handler;
  run(id);
  return true;
}

const Message* CurrentMessage() { return t_currentCommandMessage; }

CurrentMessageScope::CurrentMessageScope(const Message* message) : m_previous(t_currentCommandMessage) {
  t_currentCommandMessage = message;
}

CurrentMessageScope::~CurrentMessageScope() { t_currentCommandMessage = m_previous; }

CommandRouter::~CommandRouter() {
  // Only while that hub is still the program's: a hub that went first took its receivers with it.
  if (m_hub != nullptr && m_receiver != 0 && GetMessageHub() == m_hub) m_hub->RemoveReceiver(m_receiver);
}

bool CommandRouter::Execute(UINT id) {
  if (!m_chain) return false;
  for (CCmdTarget* target : m_chain()) {
    if (target != nullptr && target->OnCmdMsg(id, CN_COMMAND, nullptr)) return true;
  }
  return false;
}

bool CommandRouter::Update(CCmdUI* cmd) {
  if (!m_chain || cmd == nullptr) return false;
  for (CCmdTarget* target : m_chain()) {
    if (target != nullptr && target->OnCmdMsg(cmd->id, CN_UPDATE_COMMAND_UI, cmd)) {
      // Set here too, for an override of OnCmdMsg that takes the command without marking it.
      cmd->handled = true;
      return true;
    }
  }
  return false;
}

bool CommandRouter::HasHandler(UINT id) const {
  if (!m_chain) return false;
  for (CCmdTarget* target : m_chain()) {
    if (target != nullptr && target->HasCommandHandler(id)) return true;
  }
  return false;
}

ReceiverId CommandRouter::Listen(MessageHub& hub, const std::string& name) {
  // A second Listen replaces the first receiver, so the hub given earlier must still exist.
  if (m_hub != nullptr && m_receiver != 0) m_hub->RemoveReceiver(m_receiver);
  m_hub = &hub;
  m_receiver = hub.AddReceiver(name);
  // The handler holds a bare pointer to the router, so it must not be called once the router is
  // gone.
  hub.SetHandler(m_receiver, WM_COMMAND, [this](Message& message) {
    CurrentMessageScope scope(&message);
    // Only the low 16 bits carry the id, so a posted id must not exceed 0xFFFF.
    return LRESULT(Execute(UINT(message.wParam & 0xFFFF)) ? 1 : 0);
  });
  return m_receiver;
}

bool CommandRouter::Post(UINT id, LPARAM lParam) {
  if (m_hub == nullptr || m_receiver == 0) return false;
  return m_hub->Post(m_receiver, WM_COMMAND, WPARAM(id), lParam) != FALSE;
}

}  // namespace kesto
