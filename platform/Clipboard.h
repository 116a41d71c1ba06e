#pragma once
// The clipboard the browser and the editors copy to and paste from. Formats are registered by name
// ("KestoMessage", "KestoBitmap", ...) and get numbers, the same number for the same name
// (compared without regard to case) for the life of the process, from 0xC000 on as on Windows; the
// standard text format is CF_TEXT. The program's clipboard is Qt's; tests use MemoryClipboard.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace kesto {

constexpr UINT CF_TEXT = 1;

// 0 for an empty name. Shared by every clipboard, so ids stay valid when the clipboard is swapped.
UINT RegisterClipboardFormat(const std::string& name);
std::string GetClipboardFormatName(UINT format);  // empty for an unknown or standard format

class Clipboard {
public:
  virtual ~Clipboard() = default;
  // One copy may put several formats; Empty starts a new copy.
  virtual void Empty() = 0;
  virtual bool SetData(UINT format, std::vector<uint8_t> bytes) = 0;  // false for format 0
  virtual std::optional<std::vector<uint8_t>> GetData(UINT format) const = 0;
  virtual bool IsFormatAvailable(UINT format) const = 0;

  // Text as CF_TEXT (UTF-8, without the terminating zero the Windows buffer carries).
  bool SetText(const std::string& text);
  std::optional<std::string> GetText() const;
};

// The process-wide clipboard. Without one installed, a process-wide MemoryClipboard serves.
Clipboard& GetClipboard();
void SetClipboard(Clipboard* clipboard);  // not owned; nullptr restores the built-in one

// A test double that keeps the data in memory.
class MemoryClipboard : public Clipboard {
public:
  void Empty() override;
  bool SetData(UINT format, std::vector<uint8_t> bytes) override;
  std::optional<std::vector<uint8_t>> GetData(UINT format) const override;
  bool IsFormatAvailable(UINT format) const override;

private:
  mutable std::mutex m_lock;
  std::map<UINT, std::vector<uint8_t>> m_data;
};

}  // namespace kesto
