#pragma once
// The one logging front end: decides whether a line is written, builds it ("<pid>: <tid>: text", or a
// formatted text with " [%f secs]" while the thread has a log timer) and hands it with a category and a
// level to the library's channel "StdLog".

#include <atomic>
#include <mutex>
#include <string>

#include "app/LogTimer.h"

namespace kesto {

// The levels in use.
enum ITLogLevel { kLogRoutine = 1, kLogNotable = 3, kLogError = 7, kLogSceneException = 15 };

constexpr const char* kLogConfigName = "ClientConfig.icf";
constexpr const char* kLogChannel = "StdLog";

class CLogger {
public:
  CLogger();
  virtual ~CLogger();

  void SetOn(bool on) { m_on.store(on); }
  bool IsOn() const { return m_on.load(); }
  // The folder of the configuration file; the file is "<folder>/ClientConfig.icf".
  void SetConfigFolder(const std::string& folder);
  std::string GetConfigPath() const;

  bool WriteLog(std::string text, std::string category, int level = kLogRoutine);
  bool Write(const std::string& source, const std::string& category, const std::string& text, int level);
  std::string LinePrefix() const;
  const std::string& GetSource() const { return m_source; }

  // Copies the file name into buffer (at least 260 bytes) when given; opens it in the editor when
  // asked, answering whether that could be started.
  bool GetLogFile(char* buffer, bool openInEditor);
  std::string GetLogFileName() const;

private:
  std::atomic<bool> m_on{false};
  std::string m_source = "Kesto";
  std::string m_libraryName = "Kesto";
  std::string m_configFolder;
  int m_processId;
  mutable std::mutex m_lock;  // the cached file name and the library opening
  std::string m_logFile;
};

bool FormatLog(CLogger& logger, const char* category, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Shuts the library down on a worker thread and waits up to 8000 ms; after that, with terminateOnHang,
// the process ends with exit code 666. True when the shut-down finished in time.
bool ShutdownLogging(bool terminateOnHang);
bool ShutdownLoggingWithin(bool terminateOnHang, int timeoutMs);

constexpr int kLogShutdownTimeoutMs = 8000;
constexpr int kLogHangExitCode = 666;

}  // namespace kesto
