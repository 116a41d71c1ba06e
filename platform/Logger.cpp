/*
 * Writes log lines to named channels through spdlog, each with its own file or all through one
 * shared sink. Open closes what was open, stores the settings and makes the configured channels;
 * Write filters a line, fetches or makes its channel through FindOrMake and hands the finished
 * text to spdlog. One mutex guards the channel map, settings, switches and last error. It is not
 * recursive, so a method must release it before calling another one that locks, such as SetError
 * or LastError.
 */
#include "platform/Logger.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/basic_file_sink.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kesto {

namespace fs = std::filesystem;

struct Logger::Channel {
  std::string file;
  std::shared_ptr<spdlog::logger> log;
};

namespace {

std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

std::string DefaultFolder() {
  // A variable that is set but empty counts as unset here and below; without a usable HOME the
  // path starts at /tmp.
  if (const char* dir = std::getenv("KESTO_LOG_DIR"); dir && *dir) return dir;
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
    return (fs::path(state) / "Velmar" / "Kesto" / "Logs").string();
  const char* home = std::getenv("HOME");
  return (fs::path(home && *home ? home : "/tmp") / ".local" / "state" / "Velmar" / "Kesto" / "Logs").string();
}

// Channel names come from callers and configuration: only plain characters reach the file name, so a
// name can never point outside the log folder.
std::string FileNameFor(const std::string& channel) {
  // For example, "../net:1" becomes ".._net_1", loses its leading dots and ends as "_net_1.log"; a
  // name of dots alone becomes "Log.log".
  std::string name;
  for (char c : channel) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                 c == '_' || c == '-' || c == '.';
    name += plain ? c : '_';
  }
  while (!name.empty() && name.front() == '.') name.erase(0, 1);
  return (name.empty() ? std::string("Log") : name) + ".log";
}

// Levels 1 and 2 become info, 3 to 6 warn, 7 to 14 err, and 15 upwards critical. The result also
// decides flushing: MakeLog flushes from err on, so from level 7.
spdlog::level::level_enum SpdLevel(int level) {
  if (level <= 0) return spdlog::level::debug;
  if (level < LOG_LEVEL_NOTE) return spdlog::level::info;
  if (level < LOG_LEVEL_ERROR) return spdlog::level::warn;
  if (level < LOG_LEVEL_SEVERE) return spdlog::level::err;
  return spdlog::level::critical;
}

std::shared_ptr<spdlog::logger> MakeLog(const std::string& name, std::shared_ptr<spdlog::sinks::sink> sink) {
  auto log = std::make_shared<spdlog::logger>(name, std::move(sink));
  // The pattern adds only the time, because Write has already put the level, and for a shared file
  // the channel name, into the text.
  log->set_pattern("%Y-%m-%d %H:%M:%S.%e %v");
  // Lets everything through, since Write has already applied the configured minimum level.
  log->set_level(spdlog::level::trace);
  log->flush_on(spdlog::level::err);  // errors reach the disk even if the process dies next
  return log;
}

}  // namespace

Logger::Logger() = default;
Logger::~Logger() { Shutdown(); }

LoggerSettings Logger::ReadSettings(const std::string& configPath) {
  LoggerSettings settings;
  fs::path base = fs::path(configPath).parent_path();
  std::ifstream in(configPath);
  std::string line;
  while (in && std::getline(in, line)) {
    // A '#' anywhere in the line starts a comment, so a value cannot contain one.
    if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string key = Trim(line.substr(0, equals));
    std::string value = Trim(line.substr(equals + 1));
    if (key == "folder" && !value.empty()) {
      fs::path folder(value);
      settings.folder = (folder.is_relative() ? base / folder : folder).string();
    } else if (key == "file") {
      settings.sharedFile = value;
    } else if (key == "level") {
      // Text that is not a number gives 0, the same as the default.
      settings.minimumLevel = std::atoi(value.c_str());
    } else if (key == "channel" && !value.empty()) {
      settings.channels.push_back(value);
    }
  }
  return settings;
}

bool Logger::Open(const std::string& name, const std::string& configPath) {
  return Open(name, ReadSettings(configPath));
}

bool Logger::Open(const std::string& name, const LoggerSettings& settings) {
  // Runs before the lock is taken because it locks too. It also leaves the logger closed, so the
  // early failures below need no clean-up.
  Shutdown();
  std::vector<std::string> channels;
  {
    std::lock_guard lock(m_lock);
    m_settings = settings;
    if (m_settings.folder.empty()) m_settings.folder = DefaultFolder();
    m_name = name;
    std::error_code error;
    fs::create_directories(m_settings.folder, error);
    if (error) {
      m_lastError = "Cannot create the log folder " + m_settings.folder + ": " + error.message();
      return false;
    }
    if (!m_settings.sharedFile.empty()) {
      // Only the stem is used, so the file stays in the log folder and ends in .log:
      // "old/Kesto.txt" gives "Kesto.log".
      fs::path file = fs::path(m_settings.folder) / FileNameFor(fs::path(m_settings.sharedFile).stem().string());
      try {
        m_sharedSink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(file.string(), false);
      } catch (const std::exception& e) {
        m_lastError = std::string("Cannot open the log file: ") + e.what();
        return false;
      }
    }
    m_open = true;
    m_lastError.clear();
    channels = m_settings.channels;
  }
  // The lock is released by now, as FindOrMake takes it again for each channel.
  for (const auto& channel : channels) {
    if (!FindOrMake(channel)) {
      // Saved first because the flush inside Shutdown can replace the last error.
      std::string error = LastError();
      Shutdown();
      SetError(error);
      return false;
    }
  }
  return true;
}

bool Logger::IsOpen() const {
  std::lock_guard lock(m_lock);
  return m_open;
}

std::shared_ptr<Logger::Channel> Logger::FindOrMake(const std::string& name) {
  // Held from the lookup to the insertion, so two threads that first use a channel together get
  // the same one.
  std::lock_guard lock(m_lock);
  if (!m_open) {
    m_lastError = "The logging library is not open";
    return nullptr;
  }
  if (auto it = m_channels.find(name); it != m_channels.end()) return it->second;
  auto channel = std::make_shared<Channel>();
  try {
    if (m_sharedSink) {
      // The sink is stored as a void pointer, and this cast is valid only because Open stores
      // exactly this type.
      auto sink = std::static_pointer_cast<spdlog::sinks::basic_file_sink_mt>(m_sharedSink);
      channel->file = sink->filename();
      channel->log = MakeLog(name, sink);
    } else {
      channel->file = (fs::path(m_settings.folder) / FileNameFor(name)).string();
      channel->log = MakeLog(name, std::make_shared<spdlog::sinks::basic_file_sink_mt>(channel->file, false));
    }
  } catch (const std::exception& e) {
    m_lastError = "Cannot open the log file of channel " + name + ": " + e.what();
    return nullptr;
  }
  // Reached only on success, so a channel whose file could not be opened is tried again at its
  // next line.
  m_channels[name] = channel;
  return channel;
}

bool Logger::Write(const std::string& source, const std::string& category, const std::string& text, int level,
                   const std::string& channelName) {
  if (!m_enabled) return false;
  bool shared = false;
  {
    std::lock_guard lock(m_lock);
    if (!m_open) {
      m_lastError = "The logging library is not open";
      return false;
    }
    shared = m_sharedSink != nullptr;
    if (level < m_settings.minimumLevel) return false;
    // Checked before the channel is made, so one that is switched off opens no file. A channel
    // without an entry counts as on.
    if (auto it = m_channelSwitch.find(channelName); it != m_channelSwitch.end() && !it->second) return false;
  }
  // The lock was released in between, so FindOrMake checks again that the logger is open. The
  // returned pointer keeps the file open for this line even if Shutdown runs meanwhile.
  auto channel = FindOrMake(channelName);
  if (!channel) return false;
  std::string line = "[" + std::to_string(level) + "] ";
  if (shared) line = channelName + " " + line;
  line += source + "/" + category + ": " + text;
  try {
    // The line goes in as an argument, not as the format, so braces in a caller's text are written
    // as they stand.
    channel->log->log(SpdLevel(level), "{}", line);
  } catch (const std::exception& e) {
    SetError(std::string("Cannot write the log line: ") + e.what());
    return false;
  }
  return true;
}

std::string Logger::ChannelFile(const std::string& channel) const {
  std::lock_guard lock(m_lock);
  auto it = m_channels.find(channel);
  return it == m_channels.end() ? std::string() : it->second->file;
}

std::string Logger::LastError() const {
  std::lock_guard lock(m_lock);
  return m_lastError;
}

void Logger::SetError(const std::string& text) {
  std::lock_guard lock(m_lock);
  m_lastError = text;
}

void Logger::SetChannelEnabled(const std::string& channel, bool on) {
  std::lock_guard lock(m_lock);
  m_channelSwitch[channel] = on;
}

void Logger::Flush() {
  std::map<std::string, std::shared_ptr<Channel>> channels;
  {
    // Copies the map so that the disk work runs unlocked and SetError can take the lock in the
    // loop.
    std::lock_guard lock(m_lock);
    channels = m_channels;
  }
  for (auto& [name, channel] : channels) {
    try {
      channel->log->flush();
    } catch (const std::exception& e) {
      SetError(std::string("Cannot flush the log: ") + e.what());
    }
  }
}

void Logger::Shutdown() {
  Flush();
  std::map<std::string, std::shared_ptr<Channel>> channels;  // files close outside the lock
  std::shared_ptr<void> shared;
  // Declared after the two holders, so it is destroyed first and the lock is free when they
  // release the files. Settings and channel switches stay as they are.
  std::lock_guard lock(m_lock);
  channels.swap(m_channels);
  shared.swap(m_sharedSink);
  m_open = false;
}

Logger& GetLogger() {
  // The destructor's Shutdown therefore does not run for this instance; closing its files in order
  // takes an explicit call.
  static auto* logger = new Logger;  // never destroyed: threads may log while the process ends
  return *logger;
}

}  // namespace kesto
