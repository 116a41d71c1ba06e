/*
 * Provides registry-style calls over two in-memory key trees, one per root key, each backed by a
 * REGEDIT4 text file. A call locks the single Store, turns its handle into a hive and a path,
 * loads the hive if needed, works on the tree and, after a change, writes that whole hive back
 * before returning. Handles hold paths instead of node pointers, so the key is looked up again on
 * each use. Loading and importing share one parser, which turns text into a list of operations
 * that is applied after the whole text has parsed. Helpers that take a Store expect its lock to be
 * held already, and that mutex is not recursive.
 */
#include "platform/Registry.h"
#include "platform/SafeSave.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace fs = std::filesystem;

namespace kesto {
namespace {

constexpr size_t kMaxKeyNameLength = 255;
// Keys nest at most this deep, as on Windows: a deeper path from a file or a caller is refused.
constexpr size_t kMaxKeyDepth = 512;
constexpr size_t kMaxValueNameLength = 16383;

// Lowercases ASCII letters and leaves other bytes alone, whatever the locale. Names that differ in
// the case of an accented letter therefore count as different names.
std::string Fold(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && Fold(a) == Fold(b);
}

// The carriage return is stripped at the end as well, which lets ParseRegText split CRLF text on
// the line feed alone.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The data is kept as raw bytes: strings include their terminating NUL and dwords are
// little-endian. An empty name is the key's default value, written as "@".
struct Value {
  std::string name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

// The map key is the folded name used for lookup, while name keeps the case the key was created
// with, for enumeration and export.
struct Key {
  std::string name;
  std::map<std::string, std::unique_ptr<Key>> subkeys;  // by folded name, so enumeration is sorted
  std::vector<Value> values;                            // in the order first set

  // The pointer refers into the vector, so adding or deleting a value in this key can invalidate
  // it.
  Value* FindValue(std::string_view valueName) {
    for (Value& v : values) {
      if (SameText(v.name, valueName)) return &v;
    }
    return nullptr;
  }
};

using KeyPath = std::vector<std::string>;

constexpr int kHiveCount = 2;
// The position in these two arrays is the hive number used everywhere below. LookupHandle returns
// 0 for the current user and 1 for the local machine, so the order must stay as it is.
constexpr const char* kHiveNames[kHiveCount] = {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};
constexpr const char* kHiveFiles[kHiveCount] = {"HKCU.reg", "HKLM.reg"};

int HiveFromName(std::string_view name) {
  for (int i = 0; i < kHiveCount; ++i) {
    if (SameText(name, kHiveNames[i])) return i;
  }
  return -1;
}

std::string FullPath(int hive, const KeyPath& path) {
  std::string out = kHiveNames[hive];
  for (const std::string& part : path) out += "\\" + part;
  return out;
}

// ---- REGEDIT4 text ----

std::string Escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    // ReadQuoted undoes this: C:\tmp is written as C:\\tmp and read back as C:\tmp.
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// A string REGEDIT4 can carry as "text": one terminating NUL, none inside, no line breaks.
bool IsPlainString(const Value& v) {
  // A REG_SZ that fails this test is not lost: WriteValue puts it out as a hex list with its type
  // number, which keeps embedded NULs and line breaks byte for byte.
  if (v.type != REG_SZ || v.data.empty() || v.data.back() != 0) return false;
  return std::none_of(v.data.begin(), v.data.end() - 1, [](BYTE b) { return b == 0 || b == '\n' || b == '\r'; });
}

// Picks the text form from the type and the bytes: quoted text, dword, plain hex for REG_BINARY,
// and hex(type) for the rest. A REG_DWORD that does not hold exactly four bytes also takes the
// hex(type) form, since "dword:" could not show its length.
void WriteValue(const Value& v, std::string& out) {
  std::string line = v.name.empty() ? "@=" : "\"" + Escape(v.name) + "\"=";
  if (IsPlainString(v)) {
    out += line + "\"" + Escape(std::string_view(reinterpret_cast<const char*>(v.data.data()), v.data.size() - 1)) + "\"\r\n";
    return;
  }
  char buffer[32];
  if (v.type == REG_DWORD && v.data.size() == 4) {
    // Built with shifts, so the result does not depend on the byte order of the machine: bytes 10
    // 01 00 00 give 0x110, written as dword:00000110.
    DWORD d = DWORD(v.data[0]) | DWORD(v.data[1]) << 8 | DWORD(v.data[2]) << 16 | DWORD(v.data[3]) << 24;
    std::snprintf(buffer, sizeof buffer, "dword:%08x\r\n", unsigned(d));
    out += line + buffer;
    return;
  }
  if (v.type == REG_BINARY) {
    line += "hex:";
  } else {
    std::snprintf(buffer, sizeof buffer, "hex(%x):", unsigned(v.type));
    line += buffer;
  }
  // Long byte lists wrap the way regedit wraps them: a trailing ",\" and two spaces on the next line.
  for (size_t i = 0; i < v.data.size(); ++i) {
    std::snprintf(buffer, sizeof buffer, i + 1 < v.data.size() ? "%02x," : "%02x", unsigned(v.data[i]));
    // A byte that would take the line past 78 characters, the closing backslash not counted,
    // starts a new line. ParseRegText joins such lines again before the list is read.
    if (line.size() + std::strlen(buffer) > 78 && line != "  ") {
      out += line + "\\\r\n";
      line = "  ";
    }
    line += buffer;
  }
  out += line + "\r\n";
}

// Writes a key before its subkeys, and writes the section line even for a key without values, so
// empty keys survive a reload. The recursion goes as deep as the keys nest, which kMaxKeyDepth
// bounds.
void WriteKey(const Key& key, const std::string& path, std::string& out) {
  out += "[" + path + "]\r\n";
  for (const Value& v : key.values) WriteValue(v, out);
  out += "\r\n";
  for (const auto& [folded, child] : key.subkeys) WriteKey(*child, path + "\\" + child->name, out);
}

// One key line or value line of the text, ready for ApplyOp. The path leaves out the root key,
// which is in hive; keyText includes it and serves to report skipped keys.
struct Op {
  enum Kind { CreateKey, DeleteKey, SetValue, DeleteValue } kind = CreateKey;
  int hive = 0;
  KeyPath path;
  std::string keyText;  // as written in the section line
  Value value;
};

struct ParseError {
  int line = 0;
  std::string text;
};

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Reads a quoted text starting at s[0] == '"'; leaves s after the closing quote.
std::optional<std::string> ReadQuoted(std::string_view& s) {
  std::string out;
  size_t i = 1;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') break;
    // A backslash makes the next character literal, so an escaped quote does not end the text:
    // a\"b gives a"b.
    if (c == '\\' && i + 1 < s.size()) c = s[++i];
    out += c;
  }
  // Here i is at the closing quote, or at the end of the text if there was none.
  if (i >= s.size()) return std::nullopt;
  s.remove_prefix(i + 1);
  return out;
}

// Turns "[root\a\b]" into a CreateKey operation and "[-root\a\b]" into a DeleteKey one, with the
// path {a, b}. Expects a trimmed line that starts with '['.
std::optional<ParseError> ParseSection(std::string_view line, int lineNo, std::vector<Op>& ops) {
  // A lone "[" is refused here too, so the line has at least two characters when the brackets are
  // cut off.
  if (line.back() != ']') return ParseError{lineNo, "a key line must end with ']'"};
  std::string_view inner = line.substr(1, line.size() - 2);
  Op op;
  if (!inner.empty() && inner.front() == '-') {
    op.kind = Op::DeleteKey;
    inner.remove_prefix(1);
  }
  op.keyText = std::string(inner);
  size_t start = 0;
  bool first = true;
  while (true) {
    size_t end = inner.find('\\', start);
    std::string_view part = inner.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // A doubled or trailing backslash gives an empty part and is an error in a file, whereas
    // SplitSubKey skips such parts in a caller's subkey.
    if (part.empty()) return ParseError{lineNo, "empty key name in \"" + op.keyText + "\""};
    if (first) {
      op.hive = HiveFromName(part);
      if (op.hive < 0) return ParseError{lineNo, "unknown root key \"" + std::string(part) + "\""};
      first = false;
    } else {
      if (part.size() > kMaxKeyNameLength) return ParseError{lineNo, "key name longer than 255 characters"};
      if (op.path.size() == kMaxKeyDepth) return ParseError{lineNo, "key nested deeper than 512 levels"};
      op.path.emplace_back(part);
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (op.kind == Op::DeleteKey && op.path.empty()) return ParseError{lineNo, "a root key cannot be deleted"};
  ops.push_back(std::move(op));
  return std::nullopt;
}

// Reads comma-separated hex bytes of one or two digits: "0a, ff" gives 10 and 255. An empty list
// is a value without data, and one trailing comma is accepted, but "01,,02" fails on its empty
// middle token.
std::optional<ParseError> ParseBytes(std::string_view list, int lineNo, std::vector<BYTE>& out) {
  list = Trim(list);
  if (list.empty()) return std::nullopt;
  if (list.back() == ',') list.remove_suffix(1);
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    std::string_view token = Trim(list.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (token.empty() || token.size() > 2 || !std::all_of(token.begin(), token.end(), IsHex)) {
      return ParseError{lineNo, "bad byte \"" + std::string(token) + "\" in a hex list"};
    }
    out.push_back(BYTE(std::strtoul(std::string(token).c_str(), nullptr, 16)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<ParseError> ParseValue(std::string_view line, int lineNo, std::vector<Op>& ops) {
  if (ops.empty()) return ParseError{lineNo, "a value before the first key line"};
  // Value operations carry the hive and path of their section, so the last operation names the
  // current key whether it came from a key line or from an earlier value. The reference points
  // into ops and must not be used after the push_back below.
  const Op& section = ops.back();
  if (section.kind == Op::DeleteKey) return ParseError{lineNo, "a value under a deleted key"};
  Op op;
  op.kind = Op::SetValue;
  op.hive = section.hive;
  op.path = section.path;
  op.keyText = section.keyText;
  if (line.front() == '@') {
    line.remove_prefix(1);
  } else {
    auto name = ReadQuoted(line);
    if (!name) return ParseError{lineNo, "unterminated value name"};
    if (name->size() > kMaxValueNameLength) return ParseError{lineNo, "value name too long"};
    op.value.name = *name;
  }
  line = Trim(line);
  if (line.empty() || line.front() != '=') return ParseError{lineNo, "expected '=' after the value name"};
  line = Trim(line.substr(1));
  // "name"=- removes the value instead of setting it.
  if (line == "-") {
    op.kind = Op::DeleteValue;
  } else if (!line.empty() && line.front() == '"') {
    auto text = ReadQuoted(line);
    if (!text) return ParseError{lineNo, "unterminated string"};
    if (!Trim(line).empty()) return ParseError{lineNo, "text after the closing quote"};
    op.value.type = REG_SZ;
    op.value.data.assign(text->begin(), text->end());
    // The stored string carries its NUL, as RegSetString stores it and IsPlainString expects it.
    op.value.data.push_back(0);
  } else if (Fold(line.substr(0, 6)) == "dword:") {
    std::string_view digits = Trim(line.substr(6));
    // Eight hex digits are the most that fit in 32 bits. Shorter numbers are fine: dword:1f is
    // stored as the bytes 1f 00 00 00.
    if (digits.empty() || digits.size() > 8 || !std::all_of(digits.begin(), digits.end(), IsHex)) {
      return ParseError{lineNo, "a dword needs 1 to 8 hex digits"};
    }
    DWORD d = DWORD(std::strtoul(std::string(digits).c_str(), nullptr, 16));
    op.value.type = REG_DWORD;
    op.value.data = {BYTE(d), BYTE(d >> 8), BYTE(d >> 16), BYTE(d >> 24)};
  } else if (Fold(line.substr(0, 3)) == "hex") {
    std::string_view rest = line.substr(3);
    op.value.type = REG_BINARY;
    if (!rest.empty() && rest.front() == '(') {
      size_t close = rest.find(')');
      // A missing ')' leaves the digits empty and so fails the next test, which means close is a
      // real position when the prefix is removed below. The type number itself is hexadecimal.
      std::string_view digits = close == std::string_view::npos ? std::string_view() : rest.substr(1, close - 1);
      if (digits.empty() || digits.size() > 8 || !std::all_of(digits.begin(), digits.end(), IsHex)) {
        return ParseError{lineNo, "bad type in hex(...)"};
      }
      op.value.type = DWORD(std::strtoul(std::string(digits).c_str(), nullptr, 16));
      rest.remove_prefix(close + 1);
    }
    if (rest.empty() || rest.front() != ':') return ParseError{lineNo, "expected ':' after hex"};
    if (auto error = ParseBytes(rest.substr(1), lineNo, op.value.data)) return error;
  } else {
    return ParseError{lineNo, "unrecognised value \"" + std::string(line) + "\""};
  }
  ops.push_back(std::move(op));
  return std::nullopt;
}

// Stops at the first error and leaves the operations read so far in ops, so callers must discard
// them when an error is returned.
std::optional<ParseError> ParseRegText(std::string_view text, std::vector<Op>& ops) {
  // Drops a UTF-8 byte order mark, which would otherwise make the header line fail to match.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::string_view> lines;
  // Text that ends in a line feed yields one more, empty line, which is skipped as blank below.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  bool sawHeader = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Taken before continuation lines are joined, so an error in a wrapped value is reported at
    // the line where the value starts.
    int lineNo = int(i + 1);
    std::string logical(Trim(lines[i]));
    if (logical.empty() || logical.front() == ';') continue;
    if (!sawHeader) {
      if (logical != "REGEDIT4") return ParseError{lineNo, "expected \"REGEDIT4\" as the first line"};
      sawHeader = true;
      continue;
    }
    if (logical.front() == '[') {
      if (auto error = ParseSection(logical, lineNo, ops)) return error;
      continue;
    }
    if (logical.front() != '"' && logical.front() != '@') {
      return ParseError{lineNo, "expected a key line or a value line"};
    }
    // A value line ending in a backslash goes on in the next line.
    while (logical.back() == '\\' && i + 1 < lines.size()) {
      // The line began with a quote or '@', so removing the backslash cannot leave it empty for
      // the next back() call.
      logical.pop_back();
      logical += Trim(lines[++i]);
    }
    if (auto error = ParseValue(logical, lineNo, ops)) return error;
  }
  // Reached by empty text or text with nothing but blank lines and comments. An empty hive file
  // therefore counts as unreadable, not as an empty hive.
  if (!sawHeader) return ParseError{1, "expected \"REGEDIT4\" as the first line"};
  return std::nullopt;
}

// ---- the store ----

struct Hive {
  // The folder is the one the tree was loaded from. UseHive compares it with the current folder,
  // and SaveHive writes back to it.
  Key root;
  bool loaded = false;
  fs::path folder;
};

// Because this is a path, a handle outlives the deletion or reload of its key. It then gives
// ERROR_KEY_DELETED in OpenNode until a key exists at that path again.
struct HandleEntry {
  int hive = 0;
  KeyPath path;
};

// The lock guards every member, including both trees. A Key pointer obtained under it must not be
// used after it is released.
struct Store {
  std::mutex lock;
  Hive hives[kHiveCount];
  std::unordered_map<uintptr_t, HandleEntry> handles;
  // Ids only go up, so a closed handle does not come to name a key opened later.
  uintptr_t nextHandle = 0x1000;
  fs::path folderOverride;
  std::string lastFileError;
  uint64_t writeFailures = 0;
};

Store& TheStore() {
  static Store store;
  return store;
}

// The first setting that is not empty wins: the override, KESTO_CONFIG_DIR, XDG_CONFIG_HOME, then
// HOME, with the working directory as the last resort. The environment is read on each call, so a
// change takes effect at the next access to a hive.
fs::path CurrentFolder(const Store& s) {
  if (!s.folderOverride.empty()) return s.folderOverride;
  if (const char* dir = std::getenv("KESTO_CONFIG_DIR"); dir && *dir) return dir;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return fs::path(xdg) / "Velmar" / "Kesto";
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : ".") / ".config" / "Velmar" / "Kesto";
}

// An empty path gives the root itself. Nothing is created on the way, unlike in CreateKey.
Key* FindKey(Key& root, const KeyPath& path) {
  Key* key = &root;
  for (const std::string& part : path) {
    auto it = key->subkeys.find(Fold(part));
    if (it == key->subkeys.end()) return nullptr;
    key = it->second.get();
  }
  return key;
}

// Walks the path and adds the levels that are missing. A key that exists keeps its original case,
// and created becomes true if at least one level was new: creating a\b\c when only a exists adds
// two keys.
Key& CreateKey(Key& root, const KeyPath& path, bool* created) {
  Key* key = &root;
  if (created) *created = false;
  for (const std::string& part : path) {
    auto& slot = key->subkeys[Fold(part)];
    if (!slot) {
      slot = std::make_unique<Key>();
      slot->name = part;
      if (created) *created = true;
    }
    key = slot.get();
  }
  return *key;
}

// Erasing the map entry frees the whole subtree with it, so a caller that must refuse a key with
// subkeys has to check first, as RegDeleteKey does.
bool RemoveKey(Key& root, const KeyPath& path) {
  if (path.empty()) return false;
  Key* parent = FindKey(root, KeyPath(path.begin(), path.end() - 1));
  return parent && parent->subkeys.erase(Fold(path.back())) > 0;
}

// Replacing a value keeps its place in the enumeration order and the case of its first name.
void SetValue(Key& key, const Value& value) {
  if (Value* existing = key.FindValue(value.name)) {
    existing->type = value.type;
    existing->data = value.data;
    return;
  }
  key.values.push_back(value);
}

bool DeleteValue(Key& key, std::string_view name) {
  auto it = std::find_if(key.values.begin(), key.values.end(), [&](const Value& v) { return SameText(v.name, name); });
  if (it == key.values.end()) return false;
  key.values.erase(it);
  return true;
}

// Deleting what is not there is not an error, and setting a value creates its key if needed.
// Operations must run in text order: "[-root\a]" followed by "[root\a]" and values replaces the
// key's contents, while the reverse order would end with no key.
void ApplyOp(Key& root, const Op& op) {
  switch (op.kind) {
    case Op::CreateKey: CreateKey(root, op.path, nullptr); break;
    case Op::DeleteKey: RemoveKey(root, op.path); break;
    case Op::SetValue: SetValue(CreateKey(root, op.path, nullptr), op.value); break;
    case Op::DeleteValue:
      if (Key* key = FindKey(root, op.path)) DeleteValue(*key, op.value.name);
      break;
  }
}

std::string HiveText(int hive, const Key& root) {
  std::string out = "REGEDIT4\r\n\r\n";
  out += std::string("; Kesto settings (") + kHiveNames[hive] + "), rewritten whole on every change.\r\n\r\n";
  WriteKey(root, kHiveNames[hive], out);
  return out;
}

// Temporary file beside the target, flushed, then renamed over it: readers see the old or the new file.
bool WriteFileAtomically(const fs::path& file, const std::string& text, std::string& error,
                         std::optional<fs::perms> mode = std::nullopt) {
  if (!CreatePrivateFolders(file.parent_path(), error)) return false;
  return WriteFileSafely(file, text, error, mode);
}

void LoadHive(Store& s, int index, const fs::path& folder) {
  Hive& hive = s.hives[index];
  hive.root = Key{};
  // Marked as loaded before the file is opened, so a missing or unreadable file gives an empty
  // hive and is not tried again on each access.
  hive.loaded = true;
  hive.folder = folder;
  fs::path file = folder / kHiveFiles[index];
  std::ifstream in(file, std::ios::binary);
  // No file yet, as on a first start: the hive is empty and the first change writes it.
  if (!in) return;
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::vector<Op> ops;
  if (auto error = ParseRegText(buffer.str(), ops)) {
    // Keep the unreadable file for the operator rather than overwrite it with the next change.
    std::error_code ec;
    fs::path bad = file;
    bad += ".bad";
    fs::copy_file(file, bad, fs::copy_options::overwrite_existing, ec);
    s.lastFileError = file.string() + ": line " + std::to_string(error->line) + ": " + error->text;
    return;
  }
  for (const Op& op : ops) {
    // Sections of the other root key in this file are ignored, since each hive is stored in its
    // own file.
    if (op.hive == index) ApplyOp(hive.root, op);
  }
}

// The way to reach a hive's tree: loads it on first use and again when the folder has changed. A
// reload replaces the tree, so Key pointers taken earlier from this hive become invalid.
Hive& UseHive(Store& s, int index) {
  fs::path folder = CurrentFolder(s);
  Hive& hive = s.hives[index];
  if (!hive.loaded || hive.folder != folder) LoadHive(s, index, folder);
  return hive;
}

// Expects a hive that UseHive has loaded, since the folder comes from there. A failed write does
// not undo the change in memory: reads still see it, and the next successful save of the hive
// includes it.
LONG SaveHive(Store& s, int index) {
  Hive& hive = s.hives[index];
  std::string error;
  // Both hives hold password hashes (the telnet login, the machine's passwords): readable by their
  // owner only, in a folder only its owner may enter.
  const std::optional<fs::perms> mode = fs::perms::owner_read | fs::perms::owner_write;
  if (!WriteFileAtomically(hive.folder / kHiveFiles[index], HiveText(index, hive.root), error, mode)) {
    s.lastFileError = error;
    ++s.writeFailures;
    return ERROR_CANTWRITE;
  }
  return ERROR_SUCCESS;
}

std::optional<HandleEntry> LookupHandle(Store& s, HKEY key) {
  // The two root keys are fixed values without an entry in the handle table, and their path is
  // empty.
  if (key == HKEY_CURRENT_USER) return HandleEntry{0, {}};
  if (key == HKEY_LOCAL_MACHINE) return HandleEntry{1, {}};
  auto it = s.handles.find(reinterpret_cast<uintptr_t>(key));
  if (it == s.handles.end()) return std::nullopt;
  return it->second;
}

// Appends to out instead of clearing it, so Resolve can start from the parent's path. Empty parts
// are skipped: "a\\b\" with a doubled and a trailing backslash gives {a, b}, and an empty subkey
// adds nothing.
LONG SplitSubKey(std::string_view subKey, KeyPath& out) {
  size_t start = 0;
  while (start <= subKey.size()) {
    size_t end = subKey.find('\\', start);
    if (end == std::string_view::npos) end = subKey.size();
    std::string_view part = subKey.substr(start, end - start);
    if (part.size() > kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
    if (!part.empty()) out.emplace_back(part);
    start = end + 1;
  }
  return ERROR_SUCCESS;
}

// The hive and full path a (handle, subkey) pair names.
LONG Resolve(Store& s, HKEY parent, std::string_view subKey, HandleEntry& out) {
  // Works on names alone: a handle on {Software} and the subkey "a\b" give {Software, a, b}.
  // Whether that key exists is left to the caller, and the depth limit applies to the joined path.
  auto entry = LookupHandle(s, parent);
  if (!entry) return ERROR_INVALID_HANDLE;
  out = *entry;
  if (LONG rc = SplitSubKey(subKey, out.path); rc != ERROR_SUCCESS) return rc;
  return out.path.size() > kMaxKeyDepth ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
}

// The existing key behind a handle.
LONG OpenNode(Store& s, HKEY key, Key*& node, int* hiveIndex = nullptr) {
  // For calls that act on the handle's own key. The node points into the live tree, so it holds
  // only while the caller keeps the lock and does not reload the hive.
  auto entry = LookupHandle(s, key);
  if (!entry) return ERROR_INVALID_HANDLE;
  node = FindKey(UseHive(s, entry->hive).root, entry->path);
  if (hiveIndex) *hiveIndex = entry->hive;
  return node ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// Opening the same key twice gives two handles, each with its own entry that stays until
// RegCloseKey.
HKEY NewHandle(Store& s, HandleEntry entry) {
  uintptr_t id = s.nextHandle;
  s.nextHandle += 4;
  s.handles.emplace(id, std::move(entry));
  return reinterpret_cast<HKEY>(id);
}

// Copies the value out under the lock, so the typed getters can work on it after the lock is gone.
// A value of another type gives ERROR_UNSUPPORTED_TYPE, which callers can tell from a missing one.
LONG QueryTyped(HKEY key, std::string_view name, std::initializer_list<DWORD> types, Value& out) {
  Store& s = TheStore();
  std::lock_guard guard(s.lock);
  Key* node = nullptr;
  if (LONG rc = OpenNode(s, key, node); rc != ERROR_SUCCESS) return rc;
  const Value* v = node->FindValue(name);
  if (!v) return ERROR_FILE_NOT_FOUND;
  if (std::find(types.begin(), types.end(), v->type) == types.end()) return ERROR_UNSUPPORTED_TYPE;
  out = *v;
  return ERROR_SUCCESS;
}

}  // namespace

LONG RegCreateKeyEx(HKEY parent, std::string_view subKey, HKEY* result, DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  Store& s = TheStore();
  std::lock_guard guard(s.lock);
  HandleEntry entry;
  if (LONG rc = Resolve(s, parent, subKey, entry); rc != ERROR_SUCCESS) return rc;
  Hive& hive = UseHive(s, entry.hive);
  // A handle whose key was deleted does not bring the key back.
  if (!FindKey(hive.root, LookupHandle(s, parent)->path)) return ERROR_KEY_DELETED;
  bool created = false;
  CreateKey(hive.root, entry.path, &created);
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  // Opening an existing key changes nothing and costs no file write. If saving a new key fails,
  // the caller gets the error and no handle.
  if (created) {
    if (LONG rc = SaveHive(s, entry.hive); rc != ERROR_SUCCESS) return rc;
  }
  *result = NewHandle(s, std::move(entry));
  return ERROR_SUCCESS;
}

LONG RegOpenKeyEx(HKEY parent, std::string_view subKey, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  Store& s = TheStore();
  std::lock_guard guard(s.lock);
  HandleEntry entry;
  if (LONG rc = Resolve(s, parent, subKey, entry); rc != ERROR_SUCCESS) return rc;
  // An empty subkey opens another handle on the parent's own key. If that key has been deleted,
  // the answer here is ERROR_FILE_NOT_FOUND.
  if (!FindKey(UseHive(s, entry.hive).root, entry.path)) return ERROR_FILE_NOT_FOUND;
  *result = NewHandle(s, std::move(entry));
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  // The root keys have no table entry to erase, so closing them succeeds and they stay usable.
  if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
  Store& s = TheStore();
  std::lock_guard guard(s.lock);
  return s.handles.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegDeleteKey(HKEY parent, std::string_view subKey) {
  Store& s = TheStore();
  std::lock_guard guard(s.lock);
  HandleEntry entry;
  if (LONG rc = Resolve(s, parent, subKey, entry); rc != ERROR_SUCCESS) return rc;
  // The path is empty when a root key itself is named. With another handle, an empty subkey names
  // the key behind that handle, which is then the one deleted.
  if (entry.path.empty()) return ERROR_ACCESS_DENIED;
  Hive& hive = UseHive(s, entry.hive);
  Key* node = FindKey(hive.root, entry.path);
  if (!node) return ERROR_FILE_NOT_FOUND;
  // A key that still has subkeys is refused; RegDeleteTree removes it with everything below.
  if (!node->subkeys.empty()) return ERROR_ACCESS_DENIED;
  RemoveKey(hive.root, entry.path);
  return SaveHive(s, entry.hive);
}

LONG RegDeleteTree(HKEY parent, std::string_view subKey) {
  Store& s = TheStore();
  std::lock_guard guard(s.lock);
  HandleEntry entry;
  if (LONG rc = Resolve(s, parent, subKey, entry); rc != ERROR_SUCCESS) return rc;
  Hive& hive = UseHive(s, entry.hive);
  Key* node = FindKey(hive.root, entry.path);
  if (!node) return ERROR_FILE_NOT_FOUND;
  // Equal lengths mean SplitSubKey added no part. For a root key this empties the whole hive while
  // the root stays.
  if (entry.path.size() == LookupHandle(s, parent)->path.size()) {
    // No subkey named: empty the key but keep it.
    node->subkeys.clear();
    node->values.clear();
  } else {
    RemoveKey(hive.root, entry.path);
  }
  return SaveHive(s, entry.hive);
}

LONG RegEnumKeyEx(HKEY key, DWORD index, std::string* name) {
  Store& s = TheStore();
  std::lock_guard guard(s.lock);
  Key* node = nullptr;
  if (LONG rc = OpenNode(s, key, node); rc != ERROR_SUCCESS) return rc;
  // Indexes follow the sorted, folded names. Adding or deleting a subkey between calls shifts
  // them, so a caller that deletes while enumerating should keep asking for index 0 or collect the
  // names first.
  if (index >= node->subkeys.size()) return ERROR_NO_MORE_ITEMS;
  auto it = node->subkeys.begin();
  std::advance(it, index);
  if (name) *name = it->second->name;
  return ERROR_SUCCESS;
}

LONG RegQueryInfoKey(HKEY key, DWORD* subKeyCount, DWORD* valueCount) {
  Store& s = TheStore();
  std::lock_guard guard(s.lock);
  Key* node = nullptr;
  if (LONG rc = OpenNode(s, key, node); rc != ERROR_SUCCESS) return rc;
  if (subKeyCount) *subKeyCount = DWORD(node->subkeys.size());
  if (valueCount) *valueCount = DWORD(node->values.size());
  return ERROR_SUCCESS;
}

LONG RegSetValueEx(HKEY key, std::string_view name, DWORD type, const BYTE* data, DWORD size) {
  // A null pointer is accepted with size 0, which stores a value without data.
  if (name.size() > kMaxValueNameLength || (size && !data)) return ERROR_INVALID_PARAMETER;
  // A dword of another length is refused here, but an imported hex(...) list can still create one;
  // RegGetDword checks for that.
  if (type == REG_DWORD && size != 4) return ERROR_INVALID_PARAMETER;
  Store& s = TheStore();
  std::lock_guard guard(s.lock);
  Key* node = nullptr;
  int hive = 0;
  if (LONG rc = OpenNode(s, key, node, &hive); rc != ERROR_SUCCESS) return rc;
  Value value{std::string(name), type, std::vector<BYTE>(data, data + size)};
  SetValue(*node, value);
  return SaveHive(s, hive);
}

// With size but no data it reports the length needed and succeeds. With a buffer that is too small
// it copies nothing, reports the length and returns ERROR_MORE_DATA: a 6-byte value and *size of 4
// leave the buffer alone and set *size to 6.
LONG RegQueryValueEx(HKEY key, std::string_view name, DWORD* type, BYTE* data, DWORD* size) {
  if (data && !size) return ERROR_INVALID_PARAMETER;
  Store& s = TheStore();
  std::lock_guard guard(s.lock);
  Key* node = nullptr;
  if (LONG rc = OpenNode(s, key, node); rc != ERROR_SUCCESS) return rc;
  const Value* v = node->FindValue(name);
  if (!v) return ERROR_FILE_NOT_FOUND;
  if (type) *type = v->type;
  if (!size) return ERROR_SUCCESS;
  DWORD needed = DWORD(v->data.size());
  // Compared before *size is overwritten with the needed length, as it holds the caller's buffer
  // size until then.
  bool fits = *size >= needed;
  if (data && fits) std::copy(v->data.begin(), v->data.end(), data);
  *size = needed;
  return data && !fits ? ERROR_MORE_DATA : ERROR_SUCCESS;
}

LONG RegDeleteValue(HKEY key, std::string_view name) {
  Store& s = TheStore();
  std::lock_guard guard(s.lock);
  Key* node = nullptr;
  int hive = 0;
  if (LONG rc = OpenNode(s, key, node, &hive); rc != ERROR_SUCCESS) return rc;
  // A missing value returns before the save, so the file is left untouched.
  if (!DeleteValue(*node, name)) return ERROR_FILE_NOT_FOUND;
  return SaveHive(s, hive);
}

LONG RegEnumValue(HKEY key, DWORD index, std::string* name, DWORD* type, std::vector<BYTE>* data) {
  Store& s = TheStore();
  std::lock_guard guard(s.lock);
  Key* node = nullptr;
  if (LONG rc = OpenNode(s, key, node); rc != ERROR_SUCCESS) return rc;
  // Values come in the order first set: a new one goes to the end, and deleting one moves those
  // after it down by one index.
  if (index >= node->values.size()) return ERROR_NO_MORE_ITEMS;
  const Value& v = node->values[index];
  if (name) *name = v.name;
  if (type) *type = v.type;
  if (data) *data = v.data;
  return ERROR_SUCCESS;
}

LONG RegSetDword(HKEY key, std::string_view name, DWORD value) {
  // Little-endian by shifts, matching how RegGetDword and WriteValue put the number together
  // again.
  BYTE bytes[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
  return RegSetValueEx(key, name, REG_DWORD, bytes, 4);
}

LONG RegGetDword(HKEY key, std::string_view name, DWORD* value) {
  Value v;
  if (LONG rc = QueryTyped(key, name, {REG_DWORD}, v); rc != ERROR_SUCCESS) return rc;
  if (v.data.size() != 4) return ERROR_UNSUPPORTED_TYPE;
  if (value) *value = DWORD(v.data[0]) | DWORD(v.data[1]) << 8 | DWORD(v.data[2]) << 16 | DWORD(v.data[3]) << 24;
  return ERROR_SUCCESS;
}

LONG RegSetString(HKEY key, std::string_view name, std::string_view value) {
  std::vector<BYTE> bytes(value.begin(), value.end());
  // The NUL is counted in the stored size, so even an empty string takes one byte.
  bytes.push_back(0);
  return RegSetValueEx(key, name, REG_SZ, bytes.data(), DWORD(bytes.size()));
}

LONG RegGetString(HKEY key, std::string_view name, std::string* value) {
  Value v;
  // REG_EXPAND_SZ text is returned as stored, with its environment references not expanded.
  // Trailing NULs are then removed, however many there are.
  if (LONG rc = QueryTyped(key, name, {REG_SZ, REG_EXPAND_SZ}, v); rc != ERROR_SUCCESS) return rc;
  while (!v.data.empty() && v.data.back() == 0) v.data.pop_back();
  if (value) value->assign(v.data.begin(), v.data.end());
  return ERROR_SUCCESS;
}

// A missing key, a missing value and a value that is not a string all give an empty string, so the
// caller cannot tell them from a stored empty one.
std::string RegReadString(HKEY parent, std::string_view subKey, std::string_view name) {
  HKEY key = nullptr;
  std::string value;
  if (RegOpenKeyEx(parent, subKey, &key) != ERROR_SUCCESS) return value;
  RegGetString(key, name, &value);
  RegCloseKey(key);
  return value;
}

LONG RegSetBinary(HKEY key, std::string_view name, std::span<const BYTE> value) {
  return RegSetValueEx(key, name, REG_BINARY, value.data(), DWORD(value.size()));
}

LONG RegGetBinary(HKEY key, std::string_view name, std::vector<BYTE>* value) {
  Value v;
  if (LONG rc = QueryTyped(key, name, {REG_BINARY}, v); rc != ERROR_SUCCESS) return rc;
  if (value) *value = std::move(v.data);
  return ERROR_SUCCESS;
}

// The callback and the prefix list must both agree, and an empty list does not restrict. Case is
// ignored, and a prefix matches whole key names: "HKEY_CURRENT_USER\a" lets through itself and
// "HKEY_CURRENT_USER\a\b", but not "HKEY_CURRENT_USER\ab".
bool RegImportFilter::Allows(std::string_view keyPath) const {
  if (allow && !allow(keyPath)) return false;
  if (allowedPrefixes.empty()) return true;
  std::string key = Fold(keyPath);
  for (const std::string& prefix : allowedPrefixes) {
    std::string p = Fold(prefix);
    while (!p.empty() && p.back() == '\\') p.pop_back();
    if (key == p || (key.size() > p.size() && key.compare(0, p.size(), p) == 0 && key[p.size()] == '\\')) return true;
  }
  return false;
}

void Registry::SetFolder(const fs::path& folder) {
  Store& s = TheStore();
  std::lock_guard guard(s.lock);
  // Nothing is loaded here: UseHive sees the different folder at the next access and reads the
  // hives from there. An empty path returns the choice to the environment.
  s.folderOverride = folder;
}

fs::path Registry::Folder() {
  Store& s = TheStore();
  std::lock_guard guard(s.lock);
  return CurrentFolder(s);
}

uint64_t Registry::WriteFailures() {
  Store& s = TheStore();
  std::lock_guard guard(s.lock);
  return s.writeFailures;
}

std::string Registry::LastFileError() {
  Store& s = TheStore();
  std::lock_guard guard(s.lock);
  // The text of the latest failure stays after later successes, so it does not show that the last
  // operation failed.
  return s.lastFileError;
}

LONG Registry::Export(HKEY parent, std::string_view subKey, std::string* text) {
  if (!text) return ERROR_INVALID_PARAMETER;
  Store& s = TheStore();
  std::lock_guard guard(s.lock);
  HandleEntry entry;
  if (LONG rc = Resolve(s, parent, subKey, entry); rc != ERROR_SUCCESS) return rc;
  const Key* node = FindKey(UseHive(s, entry.hive).root, entry.path);
  if (!node) return ERROR_FILE_NOT_FOUND;
  std::string out = "REGEDIT4\r\n\r\n";
  // The section names use the case the keys were created with.
  std::string path = kHiveNames[entry.hive];
  const Key* walk = &s.hives[entry.hive].root;
  for (const std::string& part : entry.path) {
    // FindKey has just found this path under the same lock, so at() finds each part.
    walk = walk->subkeys.at(Fold(part)).get();
    path += "\\" + walk->name;
  }
  WriteKey(*node, path, out);
  *text = std::move(out);
  return ERROR_SUCCESS;
}

LONG Registry::ExportToFile(HKEY parent, std::string_view subKey, const fs::path& file) {
  // Export takes and releases the lock itself, and the file is written without it. The lock is
  // taken again just to record an error, which is not counted in WriteFailures.
  std::string text;
  if (LONG rc = Export(parent, subKey, &text); rc != ERROR_SUCCESS) return rc;
  std::string error;
  if (WriteFileAtomically(file, text, error)) return ERROR_SUCCESS;
  Store& s = TheStore();
  std::lock_guard guard(s.lock);
  s.lastFileError = error;
  return ERROR_CANTWRITE;
}

RegImportResult Registry::Import(std::string_view text, const RegImportFilter& filter) {
  RegImportResult result;
  std::vector<Op> ops;
  // A parse error returns before an operation is applied, so faulty text changes nothing.
  if (auto error = ParseRegText(text, ops)) {
    result.status = ERROR_INVALID_DATA;
    result.errorLine = error->line;
    result.error = "line " + std::to_string(error->line) + ": " + error->text;
    return result;
  }
  std::unordered_set<std::string> skippedFolded;
  // A skipped section and its values are separate operations with the same key text. The folded
  // set makes the key appear once in the result, in the case it was first seen with.
  auto noteSkipped = [&](const std::string& keyText) {
    if (skippedFolded.insert(Fold(keyText)).second) result.skipped.push_back(keyText);
  };
  Store& s = TheStore();
  std::lock_guard guard(s.lock);
  bool touched[kHiveCount] = {};
  for (const Op& op : ops) {
    // The filter runs while the store is locked, so its callback must not call registry functions
    // that take the lock. Operations it refuses are left out and the others still apply.
    if (!filter.Allows(FullPath(op.hive, op.path))) {
      noteSkipped(op.keyText);
      continue;
    }
    ApplyOp(UseHive(s, op.hive).root, op);
    touched[op.hive] = true;
  }
  // Each changed hive is saved once, after all operations. A failure does not stop the other hive
  // from being saved, and if both fail the result holds the second error.
  for (int i = 0; i < kHiveCount; ++i) {
    if (!touched[i]) continue;
    if (LONG rc = SaveHive(s, i); rc != ERROR_SUCCESS) {
      result.status = rc;
      result.error = s.lastFileError;
    }
  }
  return result;
}

RegImportResult Registry::ImportFile(const fs::path& file, const RegImportFilter& filter) {
  // Opened as binary so the text reaches the parser unchanged, which handles CRLF itself.
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    RegImportResult result;
    result.status = ERROR_FILE_NOT_FOUND;
    result.error = "cannot open " + file.string();
    return result;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  return Import(buffer.str(), filter);
}

}  // namespace kesto
