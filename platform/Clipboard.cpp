/*
 * Numbers clipboard formats by name and hands out the process's clipboard, with an in-memory one
 * as the fallback. The format table and the installed clipboard are separate process-wide state,
 * so a format's number does not depend on where the data goes. SetText and GetText are built on
 * the virtual SetData and GetData, so they work on whichever clipboard is installed. The format
 * table and every MemoryClipboard lock their own mutex, while the installed pointer is atomic.
 */
#include "platform/Clipboard.h"

#include <algorithm>
#include <atomic>
#include <cctype>

namespace kesto {

namespace {

constexpr UINT kFirstRegistered = 0xC000;
constexpr UINT kLastRegistered = 0xFFFF;

std::string Folded(const std::string& name) {
  std::string folded = name;
  std::transform(folded.begin(), folded.end(), folded.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return folded;
}

struct FormatTable {
  std::mutex lock;
  std::map<std::string, UINT> ids;    // by folded name
  std::map<UINT, std::string> names;  // as first registered
};

FormatTable& Formats() {
  // Never deleted, so it can still be used while other static objects are destroyed at exit.
  static auto* table = new FormatTable;
  return *table;
}

std::atomic<Clipboard*> g_clipboard{nullptr};

}  // namespace

UINT RegisterClipboardFormat(const std::string& name) {
  if (name.empty()) return 0;
  auto& table = Formats();
  std::lock_guard lock(table.lock);
  auto key = Folded(name);
  auto it = table.ids.find(key);
  if (it != table.ids.end()) return it->second;
  // Nothing is erased from the table, so its size gives the next free number: 0xC000, then 0xC001
  // and so on.
  UINT id = kFirstRegistered + UINT(table.ids.size());
  // Returns before anything is stored, so a full table answers 0 for new names and still finds the
  // ones it has.
  if (id > kLastRegistered) return 0;
  table.ids[key] = id;
  table.names[id] = name;
  return id;
}

std::string GetClipboardFormatName(UINT format) {
  auto& table = Formats();
  std::lock_guard lock(table.lock);
  auto it = table.names.find(format);
  return it == table.names.end() ? std::string() : it->second;
}

bool Clipboard::SetText(const std::string& text) {
  return SetData(CF_TEXT, std::vector<uint8_t>(text.begin(), text.end()));
}

std::optional<std::string> Clipboard::GetText() const {
  auto bytes = GetData(CF_TEXT);
  if (!bytes) return std::nullopt;
  std::string text(bytes->begin(), bytes->end());
  // Text put there by a Windows-minded writer may carry its terminator.
  if (auto zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
  return text;
}

Clipboard& GetClipboard() {
  static auto* builtIn = new MemoryClipboard;
  Clipboard* installed = g_clipboard.load();
  return installed ? *installed : *builtIn;
}

// Only the pointer is atomic: the caller keeps the clipboard alive until nobody can still hold the
// reference GetClipboard gave out.
void SetClipboard(Clipboard* clipboard) { g_clipboard.store(clipboard); }

void MemoryClipboard::Empty() {
  std::lock_guard lock(m_lock);
  m_data.clear();
}

bool MemoryClipboard::SetData(UINT format, std::vector<uint8_t> bytes) {
  if (format == 0) return false;
  std::lock_guard lock(m_lock);
  m_data[format] = std::move(bytes);
  return true;
}

std::optional<std::vector<uint8_t>> MemoryClipboard::GetData(UINT format) const {
  std::lock_guard lock(m_lock);
  auto it = m_data.find(format);
  if (it == m_data.end()) return std::nullopt;
  return it->second;
}

bool MemoryClipboard::IsFormatAvailable(UINT format) const {
  std::lock_guard lock(m_lock);
  return m_data.count(format) != 0;
}

}  // namespace kesto
