#pragma once
// The remote objects of the automation socket: what outside clients do with the objects they hold by
// handle. Member calls run on the user-interface thread through the message hub, as a script's call
// would, and are marked as outside calls (members that take or give memory addresses refuse them).
// Two kinds of request read nothing that thread writes and are answered on the socket's own thread,
// saving the hub's wake-up: a name lookup in one of the program's own objects (their member tables are
// fixed), and a get, without arguments, of a member marked AnyThread (a value the object holds and
// never changes). Neither overtakes a request of the same connection still waiting for the hub. Objects
// let go by a client, or left by a connection that ends, are released on the user-interface thread.
//
// The endpoint is also the program's automation clients (they carry the plug-in events too): every event or
// status text goes into the send queue of each connection that advised for it, on the raising thread,
// which never waits on a client; a connection whose queue overflows is cut off by the socket.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Variant.h"
#include "platform/WinTypes.h"

namespace kesto {

class AutomationSocket;
class MessageHub;

namespace remote {

class AutomationEndpoint {
public:
  struct Options {
    MessageHub* hub = nullptr;                    // whose thread runs the calls
    std::function<bool()> serving;                // events go out only while it answers true
    std::function<void(const std::string&)> log;  // refused requests
  };
  // Installs the frame handlers on the socket (before or while it serves).
  AutomationEndpoint(AutomationSocket& socket, Options options);
  // The socket has closed by now (no handler runs); calls still queued for the hub do nothing.
  ~AutomationEndpoint();
  AutomationEndpoint(const AutomationEndpoint&) = delete;
  AutomationEndpoint& operator=(const AutomationEndpoint&) = delete;

  // The event method ("Event", "EventEx", "Status") with its arguments to every connection advised
  // for it: S_OK when one took it, E_NOTIMPL when none did.
  HRESULT SendEvent(const std::string& method, const std::vector<Variant>& args);
  // Serving, with at least one connection advised.
  bool IsServing() const;
  size_t AdvisedCount() const;

  struct Core;

private:
  std::shared_ptr<Core> m_core;
};

// The program's endpoint on its socket: calls on the process's message hub, events while the program
// serves (server mode) to every advised connection, and the process's automation clients pointed at
// it until it goes.
std::shared_ptr<void> ServeRemoteObjects(AutomationSocket& socket, std::function<bool()> serving,
                                         std::function<void(const std::string&)> log);

}  // namespace remote
}  // namespace kesto
