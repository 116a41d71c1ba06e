#include "TaviskDDR.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::mutex g_settingsLock;
std::string g_host = "127.0.0.1";
std::atomic<bool> g_enableDDR{false}, g_playlistMode{false}, g_dualChannel{false};

// Waits until the socket is ready for `events` or the time-out passes.
bool WaitFor(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int n = ::poll(&p, 1, timeoutMs);
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return false;
  }
}

bool SendAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    if (!WaitFor(fd, POLLOUT, CTaviskDDR::kReplyTimeoutMs)) return false;
    const ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    data += n;
    length -= size_t(n);
  }
  return true;
}

bool ReceiveAll(int fd, char* data, size_t length) {
  while (length > 0) {
    if (!WaitFor(fd, POLLIN, CTaviskDDR::kReplyTimeoutMs)) return false;
    const ssize_t n = ::recv(fd, data, length, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    data += n;
    length -= size_t(n);
  }
  return true;
}

void SplitHost(const std::string& text, std::string& host, std::string& port) {
  host = text;
  port = std::to_string(CTaviskDDR::kDefaultPort);
  const size_t colon = text.rfind(':');
  // One colon only: "host:port" (a bare IPv6 address keeps the default port).
  if (colon != std::string::npos && text.find(':') == colon) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  if (host.empty()) host = "127.0.0.1";
}

int CopyText(const std::string& text, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  const size_t n = std::min(text.size(), size_t(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return text.empty() ? 0 : 1;
}

}  // namespace

void CTaviskDDR::SetHostname(const std::string& host) {
  std::lock_guard lock(g_settingsLock);
  g_host = host;
}

std::string CTaviskDDR::GetHostname() {
  std::lock_guard lock(g_settingsLock);
  return g_host;
}

void CTaviskDDR::EnableDDR(bool on) { g_enableDDR = on; }
bool CTaviskDDR::EnableDDR() { return g_enableDDR; }
void CTaviskDDR::EnablePlaylistMode(bool on) { g_playlistMode = on; }
bool CTaviskDDR::EnablePlaylistMode() { return g_playlistMode; }
void CTaviskDDR::EnableDualChannel(bool on) { g_dualChannel = on; }
bool CTaviskDDR::EnableDualChannel() { return g_dualChannel; }

CTaviskDDR::~CTaviskDDR() { Disconnect(); }

void CTaviskDDR::SetError(const std::string& text) {
  std::lock_guard lock(m_errorLock);
  m_lastError = text.substr(0, kMaxErrorText);
}

int CTaviskDDR::GetLastHWError(char* buffer, int size) const {
  std::lock_guard lock(m_errorLock);
  return CopyText(m_lastError, buffer, size);
}

int CTaviskDDR::Connect(int) {
  if (!EnableDDR()) {
    SetError("The Tavisk DDR is not enabled");
    return 0;
  }
  if (m_fd >= 0) return 1;
  std::string host, port;
  SplitHost(GetHostname(), host, port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr) {
    SetError("Cannot find the Tavisk server " + host);
    return 0;
  }
  int fd = -1;
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
    if (r != 0 && errno == EINPROGRESS && WaitFor(fd, POLLOUT, kReplyTimeoutMs)) {
      int error = 0;
      socklen_t length = sizeof error;
      ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
      r = error == 0 ? 0 : -1;
    }
    if (r != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  if (fd < 0) {
    SetError("Cannot connect to the Tavisk server " + host + ":" + port);
    return 0;
  }
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  m_fd = fd;
  return 1;
}

void CTaviskDDR::Disconnect() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

int CTaviskDDR::Call(const std::string& command, std::string* values) {
  if (m_fd < 0 && Connect(0) == 0) return 0;
  std::string text = command;
  if (PendingStop.exchange(false)) text = "STOPFIRST\t" + text;
  const uint32_t length = uint32_t(text.size());
  const unsigned char header[4] = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
  if (!SendAll(m_fd, reinterpret_cast<const char*>(header), 4) || !SendAll(m_fd, text.data(), text.size())) {
    Disconnect();
    SetError("The Tavisk server did not take the command");
    return 0;
  }
  unsigned char replyHeader[4];
  if (!ReceiveAll(m_fd, reinterpret_cast<char*>(replyHeader), 4)) {
    Disconnect();
    SetError("The Tavisk server did not answer");
    return 0;
  }
  const uint32_t replyLength = uint32_t(replyHeader[0]) | uint32_t(replyHeader[1]) << 8 |
                               uint32_t(replyHeader[2]) << 16 | uint32_t(replyHeader[3]) << 24;
  if (replyLength == 0 || replyLength > kMaxReply) {
    Disconnect();
    SetError("The Tavisk server sent a reply of a wrong size");
    return 0;
  }
  std::string reply(replyLength, '\0');
  if (!ReceiveAll(m_fd, reply.data(), reply.size())) {
    Disconnect();
    SetError("The Tavisk server's reply was cut short");
    return 0;
  }
  const size_t tab = reply.find('\t');
  const std::string result = reply.substr(0, tab);
  const std::string rest = tab == std::string::npos ? std::string() : reply.substr(tab + 1);
  if (result != "1") {
    SetError(rest.empty() ? "The Tavisk server refused the command" : rest);
    return 0;
  }
  if (values) *values = rest;
  return 1;
}

int CTaviskDDR::SetChannel() { return Call(std::string("CHANNEL\t") + (EnableDualChannel() ? "2" : "1")); }
int CTaviskDDR::PlaylistMode() { return Call("MODE\tPLAYLIST"); }
int CTaviskDDR::EventMode() { return Call("MODE\tEVENT"); }

int CTaviskDDR::ModeQuery() {
  std::string value;
  if (!Call("MODEQUERY", &value)) return -1;
  return std::atoi(value.c_str());
}

int CTaviskDDR::ChannelSetQuery() {
  std::string value;
  if (!Call("CHANNELS", &value)) return 0;
  return std::atoi(value.c_str());
}

int CTaviskDDR::LoadEvent(int event) { return Call("LOAD\t" + std::to_string(event)); }

int CTaviskDDR::Play(const std::string& in, const std::string& out, bool loop, int speed) {
  return Call("PLAY\t" + in + "\t" + out + "\t" + (loop ? "1" : "0") + "\t" + std::to_string(speed));
}

int CTaviskDDR::Stop() { return Call("STOP"); }
int CTaviskDDR::Jog(int speed) { return Call("JOG\t" + std::to_string(speed)); }
int CTaviskDDR::FastForward() { return Call("FASTFORWARD"); }
int CTaviskDDR::Rewind() { return Call("REWIND"); }
int CTaviskDDR::Goto(const std::string& timecode) { return Call("GOTO\t" + timecode); }
int CTaviskDDR::WaitForTimeCode(int frame) { return Call("WAITTIMECODE\t" + std::to_string(frame)); }

int CTaviskDDR::CurrentTimeCode(int& frame) {
  std::string value;
  if (!Call("TIMECODE", &value)) return 0;
  frame = std::atoi(value.c_str());
  return 1;
}

int CTaviskDDR::Duration(int& frames) {
  std::string value;
  if (!Call("DURATION", &value)) return 0;
  frames = std::atoi(value.c_str());
  return 1;
}

int CTaviskDDR::DeviceType(char* buffer, int size) {
  std::string value;
  if (!Call("DEVICETYPE", &value)) return 0;
  CopyText(value, buffer, size);
  return 1;
}

int CTaviskDDR::SoftwareVersion(char* buffer, int size) {
  std::string value;
  if (!Call("VERSION", &value)) return 0;
  CopyText(value, buffer, size);
  return 1;
}
