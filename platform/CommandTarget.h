#pragma once
// Command routing. Menu items, accelerators and toolbar buttons carry a command id. A command target
// keeps two tables: handlers that run a command, and update handlers that set a command's state
// (enabled, checked, text, removed from its menu) before a menu opens or a button is drawn. Each table
// takes single ids and id ranges; a single id wins over a range, and an earlier range over a later one.
//
// A command travels along a chain of targets (the active view, its document, its child frame, the main
// frame, the application): the first target whose table has the id takes it, and the rest never see it.
// A target may override OnCmdMsg to look at a command before its tables do (the canvas offers its
// commands to plug-ins that way). Commands arrive as WM_COMMAND messages through the message hub, so
// a handler can ask whether the message being handled is one (CurrentMessage).

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/MessageHub.h"
#include "platform/WinTypes.h"

namespace kesto {

constexpr UINT WM_COMMAND = 0x0111;
// The notification codes of OnCmdMsg: a command to run, or the question for its state.
constexpr int CN_COMMAND = 0;
constexpr int CN_UPDATE_COMMAND_UI = -1;

// The state an update handler sets for one command. `handled` tells the router that some handler
// answered; a command nobody answers for keeps the state its caller gave it.
struct CCmdUI {
  CCmdUI() = default;
  explicit CCmdUI(UINT commandId) : id(commandId) {}

  UINT id = 0;
  bool enabled = true;
  int32_t check = 0;  // 0 unchecked, 1 checked, 2 indeterminate
  std::optional<std::string> text;
  bool removed = false;
  bool handled = false;

  void Enable(bool on = true) { enabled = on; }
  void SetCheck(int32_t state = 1) { check = state; }
  void SetText(const std::string& value) { text = value; }
  // The item leaves its menu (a button is disabled instead).
  void Remove() {
    removed = true;
    enabled = false;
  }
};

class CCmdTarget {
public:
  using Handler = std::function<void(UINT id)>;
  using UpdateHandler = std::function<void(CCmdUI* cmd)>;

  virtual ~CCmdTarget() = default;

  void OnCommand(UINT id, Handler handler) { m_commands.single[id] = std::move(handler); }
  void OnCommandRange(UINT first, UINT last, Handler handler) {
    m_commands.ranges.push_back({first, last, std::move(handler)});
  }
  void OnUpdate(UINT id, UpdateHandler handler) { m_updates.single[id] = std::move(handler); }
  void OnUpdateRange(UINT first, UINT last, UpdateHandler handler) {
    m_updates.ranges.push_back({first, last, std::move(handler)});
  }

  // The routing entry. CN_COMMAND runs the command (`cmd` unused); CN_UPDATE_COMMAND_UI lets the update
  // handler fill `cmd`. True when this target took it. The default looks in this target's tables only.
  virtual bool OnCmdMsg(UINT id, int code, CCmdUI* cmd) { return DispatchOwn(id, code, cmd); }

  bool HasCommandHandler(UINT id) const { return m_commands.Find(id) != nullptr; }
  bool HasUpdateHandler(UINT id) const { return m_updates.Find(id) != nullptr; }

protected:
  bool DispatchOwn(UINT id, int code, CCmdUI* cmd);

private:
  template <class F>
  struct Table {
    struct Range {
      UINT first, last;
      F handler;
    };
    std::map<UINT, F> single;
    std::vector<Range> ranges;
    const F* Find(UINT id) const {
      if (auto it = single.find(id); it != single.end()) return &it->second;
      for (const Range& range : ranges) {
        if (id >= range.first && id <= range.last) return &range.handler;
      }
      return nullptr;
    }
  };
  Table<Handler> m_commands;
  Table<UpdateHandler> m_updates;
};

// The message a command handler runs under; null outside a routed message (a direct call).
const Message* CurrentMessage();

// Sets the current message for the life of the scope (nested scopes restore the outer one).
class CurrentMessageScope {
public:
  explicit CurrentMessageScope(const Message* message);
  ~CurrentMessageScope();
  CurrentMessageScope(const CurrentMessageScope&) = delete;
  CurrentMessageScope& operator=(const CurrentMessageScope&) = delete;

private:
  const Message* m_previous;
};

// The chain of a command: asked in order, front first. Each call asks the chain function afresh, so the
// chain follows the active window. Null entries are skipped.
class CommandRouter {
public:
  using Chain = std::function<std::vector<CCmdTarget*>()>;
  explicit CommandRouter(Chain chain = {}) : m_chain(std::move(chain)) {}
  ~CommandRouter();
  CommandRouter(const CommandRouter&) = delete;
  CommandRouter& operator=(const CommandRouter&) = delete;

  void SetChain(Chain chain) { m_chain = std::move(chain); }

  // Runs the command on the first target that takes it; false when none does.
  bool Execute(UINT id);
  // Asks the chain for the state of a command; cmd->handled tells whether a target answered.
  bool Update(CCmdUI* cmd);
  // Whether a target of the chain has a handler in its table for the command.
  bool HasHandler(UINT id) const;

  // A hub receiver whose WM_COMMAND runs Execute with the id in the low word of wParam, under that
  // message; 0 when there is no hub. Posting WM_COMMAND to it queues a command.
  ReceiverId Listen(MessageHub& hub, const std::string& name = "Commands");
  ReceiverId Receiver() const { return m_receiver; }
  // Queues the command as WM_COMMAND on the hub; false without a receiver.
  bool Post(UINT id, LPARAM lParam = 0);

private:
  Chain m_chain;
  MessageHub* m_hub = nullptr;
  ReceiverId m_receiver = 0;
};

}  // namespace kesto
