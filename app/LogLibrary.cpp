/*
 * Puts a replaceable interface in front of the platform logger. GetLogLibrary reads an atomic
 * pointer on each call, so a library set later serves the next call, while a reference already
 * handed out still names the former one.
 */
#include "app/LogLibrary.h"

#include <atomic>

#include "platform/Logger.h"

namespace kesto {
namespace {

// The program's library: the platform logger.
class PlatformLogLibrary : public LogLibrary {
public:
  bool IsOpen() const override { return GetLogger().IsOpen(); }
  bool Open(const std::string& name, const std::string& configPath) override {
    return GetLogger().Open(name, configPath);
  }
  void QuickLog(const std::string& source, const std::string& category, const std::string& text, int level,
                const std::string& channel) override {
    GetLogger().Write(source, category, text, level, channel);
  }
  bool GetChannelFile(const std::string& channel, std::string* file) override {
    std::string path = GetLogger().ChannelFile(channel);
    // The logger's empty path becomes false here, and the caller's string stays untouched.
    if (path.empty()) return false;
    *file = path;
    return true;
  }
  std::string GetLastError() const override { return GetLogger().LastError(); }
  bool Shutdown() override {
    GetLogger().Shutdown();
    return true;
  }
};

std::atomic<LogLibrary*> g_library{nullptr};

}  // namespace

LogLibrary& GetLogLibrary() {
  // Built on the first call, which C++ makes safe between threads, and kept as the fallback while
  // no library is installed.
  static PlatformLogLibrary platform;
  LogLibrary* library = g_library.load();
  return library != nullptr ? *library : platform;
}

void SetLogLibrary(LogLibrary* library) { g_library.store(library); }

}  // namespace kesto
