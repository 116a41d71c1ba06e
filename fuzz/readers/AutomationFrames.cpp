#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "automation/remote/AutomationEndpoint.h"
#include "automation/remote/AutomationSocket.h"
#include "automation/remote/RemoteProtocol.h"
#include "fuzz/FuzzInputs.h"
#include "fuzz/Readers.h"
#include "platform/Dispatch.h"

namespace kesto::fuzz {
namespace {

// The root object a client reaches: a member that takes text and one that takes any value.
class FrameRoot : public DispatchObject {
public:
  Variant Status(const DispatchArgs& args) {
    (void)args.Str(0);
    return Variant();
  }
  Variant Keep(const DispatchArgs& args) { return args[0]; }

protected:
  const DispatchTable& Table() const override {
    static const DispatchTable table = MemberList<FrameRoot>()
                                           .Method("Status", {VT_BSTR}, VT_EMPTY, &FrameRoot::Status)
                                           .Method("Keep", {VT_VARIANT}, VT_VARIANT, &FrameRoot::Keep)
                                           .Build();
    return table;
  }
};

AutomationFrame Answered(uint16_t type, uint32_t value) {
  AutomationFrame answer{uint16_t(type | frame::kAnswer), {}};
  PutI32(answer.payload, S_OK);
  PutU32(answer.payload, value);
  return answer;
}

}  // namespace

bool ReadAutomationFrames(const uint8_t* data, size_t size) {
  const std::filesystem::path folder = ScratchFolder() / "automation";
  ::mkdir(folder.c_str(), 0700);
  ::chmod(folder.c_str(), 0700);
  const std::string path = (folder / "automation.sock").string();

  AutomationSocket socket;
  socket.SetHandler(frame::kHello, [](AutomationConnection&, const AutomationFrame& request) {
    return std::optional(Answered(request.type, kAutomationProtocolVersion));
  });
  socket.SetHandler(frame::kCreateRoot, [](AutomationConnection& connection, const AutomationFrame& request) {
    return std::optional(Answered(request.type, connection.AddHandle(new FrameRoot)));
  });
  // The remote objects as the program serves them, with no user-interface thread: a call that reaches
  // it is refused once its frame has been read.
  remote::AutomationEndpoint endpoint(socket, {});
  if (!socket.Open(path)) return false;

  const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  if (client < 0 || ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (client >= 0) ::close(client);
    return false;
  }
  // The bytes as a client sends them, while the answers are taken as they come.
  std::vector<uint8_t> answers;
  size_t sent = 0;
  bool ended = false;
  if (size == 0) ::shutdown(client, SHUT_WR);
  while (!ended) {
    pollfd fd{client, short(POLLIN | (sent < size ? POLLOUT : 0)), 0};
    if (::poll(&fd, 1, 10000) <= 0) break;
    if ((fd.revents & POLLOUT) && sent < size) {
      const ssize_t n = ::send(client, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) sent += size_t(n);
      if (n < 0 && errno != EAGAIN) sent = size;
      if (sent == size) ::shutdown(client, SHUT_WR);
    }
    if (fd.revents & (POLLIN | POLLHUP | POLLERR)) {
      uint8_t buffer[65536];
      const ssize_t got = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got > 0) answers.insert(answers.end(), buffer, buffer + got);
      else if (got == 0 || errno != EAGAIN) ended = true;
    }
  }
  ::close(client);
  socket.Close();
  // Read whole: the connection ended with the input, every answer whole and none a refused frame.
  size_t at = 0;
  bool whole = ended;
  while (at + 6 <= answers.size()) {
    uint32_t length = 0;
    GetU32(answers, at, length);
    const uint16_t type = uint16_t(answers[at + 4] | answers[at + 5] << 8);
    if (type == frame::kError) whole = false;
    at += 4 + length;
  }
  return whole && at == answers.size();
}

}  // namespace kesto::fuzz
