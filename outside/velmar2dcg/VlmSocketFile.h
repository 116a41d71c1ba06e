#pragma once
// The connection every server class of the engine talks through: one TCP connection to a host and
// port, framed messages both ways (FORMATS.md, "Tavisk server connection"), bounded replies, time-outs
// on every wait and a cancel test that a worker's stop event answers. A message is a text of tab
// separated fields, optionally followed by a NUL byte and binary data (pixels).
//
// One object is one connection; a caller that shares one object between threads serialises its calls.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class CVlmSocketFile {
public:
  // Error codes of the last failure (TranslateError gives their texts).
  enum Error {
    kNoError = 0,
    kNotEnabled,
    kCannotResolve,
    kCannotConnect,
    kSendFailed,
    kNoAnswer,
    kBadReplySize,
    kReplyCut,
    kRefused,
    kCancelled,
    kBadReply,
    kBusy,
  };
  static constexpr int kDefaultTimeoutMs = 5000;
  // The longest text part of a message either way, and the longest error text kept.
  static constexpr uint32_t kMaxText = 64 * 1024;
  static constexpr size_t kMaxErrorText = 260;
  // How often a wait looks at the cancel test.
  static constexpr int kCancelSliceMs = 50;

  explicit CVlmSocketFile(int defaultPort) : m_defaultPort(defaultPort) {}
  virtual ~CVlmSocketFile();
  CVlmSocketFile(const CVlmSocketFile&) = delete;
  CVlmSocketFile& operator=(const CVlmSocketFile&) = delete;

  // Opens the connection to `host` (a name or numeric address, optionally ":port"; the default port
  // without one); kept open when it already is. False with the error kept.
  bool Open(const std::string& host);
  void Close();
  bool IsOpen() const { return m_fd >= 0; }

  // The fixed text of an error code; of the last failure when the code is 0 and one was kept.
  std::string TranslateError(int code = 0) const;
  int LastErrorCode() const;
  // The text of the last failure, cut to the buffer (always terminated); nonzero when there is one.
  int GetLastHWError(char* buffer, int size) const;
  std::string LastErrorText() const;

  // Waits and answers take at most this long each.
  void SetTimeout(int milliseconds) { m_timeoutMs = milliseconds > 0 ? milliseconds : kDefaultTimeoutMs; }
  int Timeout() const { return m_timeoutMs; }
  // A test asked while waiting; true ends the call (kCancelled) and closes the connection.
  void SetCancel(std::function<bool()> cancelled) { m_cancelled = std::move(cancelled); }

  // A shared token that a server configured to need one expects first on every connection (sent as
  // "TOKEN"); empty for none.
  static void SetAccessToken(const std::string& token);

  // One command and its reply. The reply's fields after the result go to `values`, its binary part to
  // `data` (refused when the caller gave no room for one). `maxReply` bounds the whole reply.
  bool Call(const std::string& command, std::vector<std::string>* values = nullptr,
            const std::vector<uint8_t>* sendData = nullptr, std::vector<uint8_t>* data = nullptr,
            uint32_t maxReply = kMaxText);

protected:
  void SetError(int code, const std::string& text = {});
  void ClearError();
  // Waits before each call and is told after it (the engine's ready event); true to go on.
  virtual bool TakeInterface() { return true; }
  virtual void ReleaseInterface() {}

private:
  bool WaitFor(short events);
  bool SendAll(const char* data, size_t length);
  bool ReceiveAll(char* data, size_t length);
  bool Exchange(const std::string& command, std::vector<std::string>* values, const std::vector<uint8_t>* sendData,
                std::vector<uint8_t>* data, uint32_t maxReply);

  int m_defaultPort;
  int m_fd = -1;
  int m_timeoutMs = kDefaultTimeoutMs;
  std::function<bool()> m_cancelled;
  bool m_wasCancelled = false;
  mutable std::mutex m_errorLock;
  int m_errorCode = kNoError;
  std::string m_lastError;
};
