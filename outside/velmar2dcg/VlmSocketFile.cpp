/*
 * Talks to a server over TCP, one request and one reply at a time. Each message is a 4-byte
 * little-endian length followed by tab-separated text and, optionally, a zero byte with binary
 * data behind it. Open connects and presents the access token if one is set; Call then claims the
 * interface and lets Exchange do the round trip. The socket is non-blocking, and waiting goes
 * through WaitFor, which applies the timeout and the cancel test. A failure in the middle of an
 * exchange closes the connection, while a refusal by the server leaves it open.
 */
#include "outside/velmar2dcg/VlmSocketFile.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// The token is shared by all connections and has its own lock, apart from the per-object error
// lock.
std::mutex g_serverTokenLock;
std::string g_serverToken;

void SplitServerHost(const std::string& text, int defaultPort, std::string& host, std::string& port) {
  host = text;
  port = std::to_string(defaultPort);
  const size_t colon = text.rfind(':');
  // One colon only: "host:port" (a bare IPv6 address keeps the default port).
  if (colon != std::string::npos && text.find(':') == colon) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  if (host.empty()) host = "127.0.0.1";
}

// Empty fields are kept, so "1", tab, "A", tab gives "1", "A" and "". Even an empty text gives one
// field, which lets Exchange read the first one without a test.
std::vector<std::string> SplitReplyFields(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t tab = text.find('\t', start);
    out.push_back(text.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return out;
}

}  // namespace

CVlmSocketFile::~CVlmSocketFile() { Close(); }

// Read at the moment a connection is opened, so a new token does not affect connections that are
// already up.
void CVlmSocketFile::SetAccessToken(const std::string& token) {
  std::lock_guard lock(g_serverTokenLock);
  g_serverToken = token;
}

// Without a text of its own the error gets the standard sentence for its code. Code and text
// change under one lock, and the text is cut to kMaxErrorText.
void CVlmSocketFile::SetError(int code, const std::string& text) {
  std::lock_guard lock(m_errorLock);
  m_errorCode = code;
  m_lastError = (text.empty() ? TranslateError(code) : text).substr(0, kMaxErrorText);
}

void CVlmSocketFile::ClearError() {
  std::lock_guard lock(m_errorLock);
  m_errorCode = kNoError;
  m_lastError.clear();
}

int CVlmSocketFile::LastErrorCode() const {
  std::lock_guard lock(m_errorLock);
  return m_errorCode;
}

std::string CVlmSocketFile::LastErrorText() const {
  std::lock_guard lock(m_errorLock);
  return m_lastError;
}

std::string CVlmSocketFile::TranslateError(int code) const {
  switch (code) {
    case kNoError: {
      std::lock_guard lock(m_errorLock);
      return m_lastError;
    }
    case kNotEnabled: return "The Tavisk interface is not enabled";
    case kCannotResolve: return "Cannot find the Tavisk server";
    case kCannotConnect: return "Cannot connect to the Tavisk server";
    case kSendFailed: return "The Tavisk server did not take the command";
    case kNoAnswer: return "The Tavisk server did not answer";
    case kBadReplySize: return "The Tavisk server sent a reply of a wrong size";
    case kReplyCut: return "The Tavisk server's reply was cut short";
    case kRefused: return "The Tavisk server refused the command";
    case kCancelled: return "The Tavisk request was cancelled";
    case kBadReply: return "The Tavisk server sent a reply that cannot be read";
    case kBusy: return "The Tavisk interface is busy";
    default: return "Unknown Tavisk error";
  }
}

// Returns 1 when there is an error text and 0 when there is none; a null buffer or a size below 1
// just asks that question. A longer text is cut to leave room for the terminator: size 4 holds
// three characters.
int CVlmSocketFile::GetLastHWError(char* buffer, int size) const {
  const std::string text = LastErrorText();
  if (buffer == nullptr || size <= 0) return text.empty() ? 0 : 1;
  const size_t n = std::min(text.size(), size_t(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return text.empty() ? 0 : 1;
}

// Waits in slices so that the cancel test is asked while the server keeps silent.
bool CVlmSocketFile::WaitFor(short events) {
  // The time limit covers one wait, not a whole message. SendAll and ReceiveAll wait anew for each
  // piece, so a slow transfer goes on as long as it keeps making progress.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timeoutMs);
  pollfd p{m_fd, events, 0};
  for (;;) {
    if (m_cancelled && m_cancelled()) {
      // False also stands for a timeout or a poll error; this flag is what lets the callers report
      // a cancel as such.
      m_wasCancelled = true;
      return false;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    const int slice = m_cancelled ? int(std::min<long long>(left, kCancelSliceMs)) : int(left);
    const int n = ::poll(&p, 1, slice);
    // A hang-up or socket error ends the wait as well, and the send or receive that follows then
    // reports it.
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

bool CVlmSocketFile::SendAll(const char* data, size_t length) {
  while (length > 0) {
    if (!WaitFor(POLLOUT)) return false;
    // MSG_NOSIGNAL turns a connection closed by the server into an error return; without it the
    // process would get SIGPIPE.
    const ssize_t n = ::send(m_fd, data, length, MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    data += n;
    length -= size_t(n);
  }
  return true;
}

bool CVlmSocketFile::ReceiveAll(char* data, size_t length) {
  while (length > 0) {
    if (!WaitFor(POLLIN)) return false;
    const ssize_t n = ::recv(m_fd, data, length, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // Zero bytes mean the server closed its side, so the rest of the message cannot arrive.
    if (n <= 0) return false;
    data += n;
    length -= size_t(n);
  }
  return true;
}

// An open connection is kept as it is, whatever host is passed; Close has to come first to change
// servers.
bool CVlmSocketFile::Open(const std::string& hostText) {
  if (m_fd >= 0) return true;
  std::string host, port;
  SplitServerHost(hostText, m_defaultPort, host, port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr) {
    SetError(kCannotResolve, "Cannot find the Tavisk server " + host);
    return false;
  }
  m_wasCancelled = false;
  int fd = -1;
  // Tries the resolved addresses in turn until one connects. Each attempt gets a full timeout of
  // its own.
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
    if (r != 0 && errno == EINPROGRESS) {
      // WaitFor polls m_fd, so the socket is lent to it for the wait and taken back at once; m_fd
      // is set for good only after a connection succeeds.
      m_fd = fd;
      const bool ready = WaitFor(POLLOUT);
      m_fd = -1;
      int error = ready ? 0 : ETIMEDOUT;
      socklen_t length = sizeof error;
      // A socket also turns writable when the connect failed, so SO_ERROR has to tell success from
      // refusal.
      if (ready) ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
      r = error == 0 ? 0 : -1;
    }
    if (r != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  if (fd < 0) {
    if (m_wasCancelled) SetError(kCancelled);
    else SetError(kCannotConnect, "Cannot connect to the Tavisk server " + host + ":" + port);
    return false;
  }
  // Exchange sends the length and the message separately; without this option the second part
  // could be held back until the first is acknowledged.
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  m_fd = fd;
  std::string token;
  {
    std::lock_guard lock(g_serverTokenLock);
    // Copied so that the lock is not held during the network exchange.
    token = g_serverToken;
  }
  // Exchange leaves the connection open after a refusal, so a rejected token is closed here. The
  // error it set stays readable, since Close does not touch it.
  if (!token.empty() && !Exchange("TOKEN\t" + token, nullptr, nullptr, nullptr, kMaxText)) {
    Close();
    return false;
  }
  return true;
}

void CVlmSocketFile::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

// The interface is held for exactly one exchange and released whether or not it succeeded. When it
// is taken, the call fails with kBusy and the connection is left alone.
bool CVlmSocketFile::Call(const std::string& command, std::vector<std::string>* values,
                          const std::vector<uint8_t>* sendData, std::vector<uint8_t>* data, uint32_t maxReply) {
  if (m_fd < 0) {
    SetError(kCannotConnect, "The Tavisk server is not connected");
    return false;
  }
  if (!TakeInterface()) {
    SetError(kBusy);
    return false;
  }
  const bool ok = Exchange(command, values, sendData, data, maxReply);
  ReleaseInterface();
  return ok;
}

// The outputs are written only on success, so after a failure the caller's values and data are
// unchanged.
bool CVlmSocketFile::Exchange(const std::string& command, std::vector<std::string>* values,
                              const std::vector<uint8_t>* sendData, std::vector<uint8_t>* data, uint32_t maxReply) {
  m_wasCancelled = false;
  auto fail = [this](int code, const std::string& text = {}) {
    // After a broken exchange the stream may stand in the middle of a message, and its remains
    // would be read as the next reply, so the connection is dropped.
    Close();
    SetError(m_wasCancelled ? int(kCancelled) : code, m_wasCancelled ? std::string() : text);
    return false;
  };
  // Nothing has been sent yet, so the connection stays usable. A zero byte is refused because it
  // marks where the binary part begins.
  if (command.empty() || command.size() > kMaxText || command.find('\0') != std::string::npos) {
    SetError(kSendFailed, "The command cannot be sent to the Tavisk server");
    return false;
  }
  std::string message = command;
  if (sendData != nullptr) {
    message.push_back('\0');
    message.append(reinterpret_cast<const char*>(sendData->data()), sendData->size());
  }
  const uint32_t length = uint32_t(message.size());
  // Lowest byte first on any machine: a length of 300 goes out as 2C 01 00 00.
  const unsigned char header[4] = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
  if (!SendAll(reinterpret_cast<const char*>(header), 4) || !SendAll(message.data(), message.size()))
    return fail(kSendFailed);
  unsigned char replyHeader[4];
  if (!ReceiveAll(reinterpret_cast<char*>(replyHeader), 4)) return fail(kNoAnswer);
  const uint32_t replyLength = uint32_t(replyHeader[0]) | uint32_t(replyHeader[1]) << 8 |
                               uint32_t(replyHeader[2]) << 16 | uint32_t(replyHeader[3]) << 24;
  // Checked before the buffer is allocated, so the length sent by the server cannot ask for more
  // than maxReply.
  if (replyLength == 0 || replyLength > maxReply) return fail(kBadReplySize);
  std::string reply(replyLength, '\0');
  if (!ReceiveAll(reply.data(), reply.size())) return fail(kReplyCut);
  const size_t nul = reply.find('\0');
  const std::string text = reply.substr(0, nul);
  if (text.size() > kMaxText) return fail(kBadReplySize);
  std::vector<std::string> fields = SplitReplyFields(text);
  // The first field is the status: "1" is success, "0" a refusal with its reason after the first
  // tab, and anything else is unreadable.
  if (fields[0] != "1") {
    if (fields[0] != "0") return fail(kBadReply);
    const size_t tab = text.find('\t');
    SetError(kRefused, tab == std::string::npos ? std::string() : text.substr(tab + 1));
    // The refusal was read to its end, so the next command can use the same connection.
    return false;
  }
  if (nul != std::string::npos) {
    // Binary data that the caller did not ask for counts as a bad reply; the opposite case, data
    // asked for but absent, gives an empty vector.
    if (data == nullptr) return fail(kBadReply);
    data->assign(reply.begin() + long(nul) + 1, reply.end());
  } else if (data != nullptr) {
    data->clear();
  }
  // The status is dropped, so the caller's values begin with the first real field.
  fields.erase(fields.begin());
  if (values) *values = std::move(fields);
  ClearError();
  return true;
}
