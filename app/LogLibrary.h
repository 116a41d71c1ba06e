#pragma once
// What the logging front end needs of the logging library: open with a name and a configuration file,
// write a line to a channel, the file of a channel, the last error text, and shut down.

#include <string>

namespace kesto {

class LogLibrary {
public:
  virtual ~LogLibrary() = default;
  virtual bool IsOpen() const = 0;
  virtual bool Open(const std::string& name, const std::string& configPath) = 0;
  virtual void QuickLog(const std::string& source, const std::string& category, const std::string& text, int level,
                        const std::string& channel) = 0;
  // The file the channel writes; false when the library has no such channel.
  virtual bool GetChannelFile(const std::string& channel, std::string* file) = 0;
  virtual std::string GetLastError() const = 0;
  virtual bool Shutdown() = 0;
};

// The process-wide library: the one installed, else the program's own over the platform logger.
LogLibrary& GetLogLibrary();
void SetLogLibrary(LogLibrary* library);  // not owned; nullptr restores the program's own

}  // namespace kesto
