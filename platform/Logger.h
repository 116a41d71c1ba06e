#pragma once
// The logging library the application's logger writes through: named channels, each writing to its
// own file (or all to one shared file), lines with a source, a category, the caller's text and the
// system's level. The front end builds the text (its "%d: %d: " prefix with the process id and
// GetCurrentThreadId() from Worker.h, the kernel thread id) and decides when to write.
//
// The configuration file is plain "key = value" lines ('#' starts a comment), all optional:
//   folder = Logs          where the files go; relative to the configuration file's folder.
//                          Default: $KESTO_LOG_DIR, else $XDG_STATE_HOME/Velmar/Kesto/Logs, else
//                          ~/.local/state/Velmar/Kesto/Logs
//   file = Kesto.log       one shared file for every channel; without it each channel writes
//                          "<channel>.log"
//   level = 1              the lowest level written
//   channel = StdLog       a channel made at open, so its file is known before its first line
//                          (the key may repeat)
// A missing configuration file means all defaults. Files are appended to, never rotated.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kesto {

// The system's levels.
constexpr int LOG_LEVEL_ROUTINE = 1;  // routine lines
constexpr int LOG_LEVEL_NOTE = 3;     // notable conditions, start-up notes
constexpr int LOG_LEVEL_ERROR = 7;    // errors and caught exceptions
constexpr int LOG_LEVEL_SEVERE = 15;  // a failure that expels work (scene exceptions)

struct LoggerSettings {
  std::string folder;
  std::string sharedFile;  // empty: one file per channel
  int minimumLevel = 0;
  std::vector<std::string> channels;
};

class Logger {
public:
  Logger();
  ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  static LoggerSettings ReadSettings(const std::string& configPath);

  // Opens (again) under `name`; false with LastError() when the folder or a file cannot be made.
  bool Open(const std::string& name, const std::string& configPath);
  bool Open(const std::string& name, const LoggerSettings& settings);
  bool IsOpen() const;

  // One line on `channel` (made on first use). False when closed, switched off (all or this
  // channel), below the minimum level, or when the channel's file cannot be opened.
  bool Write(const std::string& source, const std::string& category, const std::string& text, int level,
             const std::string& channel);

  // The file a channel writes; empty for a channel the library does not have.
  std::string ChannelFile(const std::string& channel) const;
  std::string LastError() const;

  // Run-time switches; a closed logger keeps them for its next open.
  void SetEnabled(bool on) { m_enabled = on; }
  bool Enabled() const { return m_enabled; }
  void SetChannelEnabled(const std::string& channel, bool on);

  void Flush();
  // Flushes and closes every file. Later writes fail until the next Open.
  void Shutdown();

private:
  struct Channel;
  std::shared_ptr<Channel> FindOrMake(const std::string& channel);
  void SetError(const std::string& text);

  mutable std::mutex m_lock;
  bool m_open = false;
  std::string m_name;
  LoggerSettings m_settings;
  std::shared_ptr<void> m_sharedSink;  // the shared file's sink, when there is one
  std::map<std::string, std::shared_ptr<Channel>> m_channels;
  std::map<std::string, bool> m_channelSwitch;
  std::string m_lastError;
  std::atomic<bool> m_enabled{true};
};

// The process-wide logging library.
Logger& GetLogger();

}  // namespace kesto
