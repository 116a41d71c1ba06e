#pragma once
// One serial port of the Zeltrin link and the thread that serves it: the constructor opens and sets up
// the line, the thread hands every chunk it reads to the endpoint with the port's own line buffer, and
// closing the port from another thread ends the loop at once.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "control/ZltCmdProcess.h"
#include "control/ZltSettings.h"
#include "platform/SerialPort.h"

namespace kesto {

class CZltThread {
public:
  // The recall keypad's loop (served by the keypad); without one a keypad port is read and ignored.
  using KeypadLoop = std::function<int(CZltThread& thread)>;
  static void SetKeypadLoop(KeypadLoop loop);

  CZltThread(int port, int recall, CZltCmdProcess& endpoint);
  ~CZltThread();
  CZltThread(const CZltThread&) = delete;
  CZltThread& operator=(const CZltThread&) = delete;

  bool IsOpen() const { return m_open.load(); }
  int GetPortNumber() const { return m_port; }
  bool IsRecall() const { return m_recall == 1; }
  const ZltPortSettings& GetPortSettings() const { return m_settings; }
  SerialPort& Port() { return m_serial; }
  std::string GetTraceText() const;

  // Starts the thread (InitInstance on it); false when the port is not open.
  bool Start();
  bool IsRunning() const { return m_running.load(); }
  // Closes the port, which ends the loop; then waits for the thread, handling the hub's messages
  // meanwhile when called on the hub's thread (the loop may be waiting for one of them).
  void Stop();

  int InitInstance();
  int Run();
  long ReadBytes(char* buffer, size_t maximum);
  int Write(const char* text, int length);
  // The bytes as they are (the keypad's display), under the same write lock; the bytes written.
  long WriteRaw(const std::string& bytes);
  CZltCmdProcess& Endpoint() { return m_endpoint; }

  // The serial thread the calling code runs on, or null.
  static CZltThread* Current();

private:
  bool ConfigurePort();
  void Trace(const std::string& text);

  CZltCmdProcess& m_endpoint;
  SerialPort m_serial;
  std::atomic<bool> m_open{false};
  mutable std::mutex m_traceLock;
  std::string m_trace;
  int m_recall = 0;
  ZltPortSettings m_settings;
  int m_port = 0;
  std::mutex m_writeLock;
  std::unique_ptr<ZltLineBuffer> m_line;
  std::thread m_thread;
  std::atomic<bool> m_running{false};
};

// Waits for a thread that reports its end through `running`; on the hub's thread it handles the hub's
// messages while waiting.
void JoinPumping(std::thread& thread, const std::atomic<bool>& running);

}  // namespace kesto
