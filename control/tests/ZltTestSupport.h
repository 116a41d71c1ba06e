#pragma once
// What the Zeltrin tests share: a host that records what the endpoint shows and logs, a link stand-in
// that collects the replies of the framing tests, a settings folder of the test's own, and a reader
// of a line's or socket's bytes with a bounded wait.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "control/ZltCmdProcess.h"
#include "platform/Registry.h"
#include "platform/testing/PtyPair.h"
#include "platform/testing/WaitUntil.h"

namespace kesto::testing {

class RecordingHost : public IZltHost {
public:
  void FireKestoStatus(int kind, const std::string& text) override {
    std::lock_guard guard(lock);
    statuses.push_back(std::to_string(kind) + ":" + text);
  }
  bool IsLogging() const override { return true; }
  void WriteLog(const std::string& text, const char* category, int level) override {
    std::lock_guard guard(lock);
    logs.push_back(std::string(category) + "/" + std::to_string(level) + ":" + text);
  }
  void ShowStatusText(const std::string& text) override {
    std::lock_guard guard(lock);
    shown.push_back(text);
  }
  std::string GetMessagesDirectory() override { return messages; }
  bool HasLog(const std::string& line) const {
    std::lock_guard guard(lock);
    for (const std::string& entry : logs) {
      if (entry == line) return true;
    }
    return false;
  }
  bool HasLogContaining(const std::string& part) const {
    std::lock_guard guard(lock);
    for (const std::string& entry : logs) {
      if (entry.find(part) != std::string::npos) return true;
    }
    return false;
  }
  std::string messages;
  mutable std::mutex lock;
  std::vector<std::string> statuses, logs, shown;
};

// Collects replies instead of sending them on a line (the framing tests feed the endpoint directly).
class CollectingSender : public IZltSender {
public:
  int Send(const char* text, int length, CZltThread*) override {
    std::lock_guard guard(lock);
    replies.emplace_back(text, size_t(length));
    return 1;
  }
  std::vector<std::string> Replies() const {
    std::lock_guard guard(lock);
    return replies;
  }
  mutable std::mutex lock;
  std::vector<std::string> replies;
};

// A settings store of the test's own.
class SettingsFolder {
public:
  SettingsFolder() { Registry::SetFolder(m_scratch.Path() / "config"); }
  ~SettingsFolder() { Registry::SetFolder({}); }
  const std::filesystem::path& Path() const { return m_scratch.Path(); }
  void SetZlt(const char* name, DWORD value) {
    HKEY key = nullptr;
    RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Zltemulation", &key);
    RegSetDword(key, name, value);
    RegCloseKey(key);
  }
  void SetPort(int port, const std::string& line, const std::string& device) {
    HKEY key = nullptr;
    RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Ports", &key);
    RegSetString(key, "COM" + std::to_string(port) + ":", line);
    RegSetString(key, "COM" + std::to_string(port) + " Device", device);
    RegCloseKey(key);
  }

private:
  ScratchFolder m_scratch;
};

// Reads from `receive` (answering bytes read, 0 at the end, -1 for nothing yet) until `text` has
// arrived or the bound runs out; answers everything read.
template <class Receive>
std::string ReadUntil(Receive receive, const std::string& text, std::chrono::milliseconds bound = std::chrono::seconds(20)) {
  std::string got;
  WaitUntil(
      [&] {
        char buffer[4096];
        long count = receive(buffer, sizeof buffer);
        if (count > 0) got.append(buffer, size_t(count));
        return got.find(text) != std::string::npos || count == 0;
      },
      bound);
  return got;
}

// UTF-16 little-endian bytes of ASCII text.
inline std::string Wide(const std::string& text) {
  std::string bytes;
  for (char c : text) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

}  // namespace kesto::testing
