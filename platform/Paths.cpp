/*
 * Translates between stored Windows paths and files under one root, and offers text helpers for
 * such paths. Resolve lets Parse split the text and fold its dots, then walks down from the root,
 * matching each name on disk through FindEntry until one is missing. ToWindows goes the other way
 * by comparing normalised absolute paths. The static helpers and the two free functions at the end
 * work on the text alone.
 */
#include "platform/Paths.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace fs = std::filesystem;

namespace kesto {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Changes ASCII letters only, whatever the locale, so the bytes of other characters in a name stay
// as they are.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// The name and extension after the last separator (or the drive).
std::string NameAndExtension(const std::string& path) {
  size_t cut = path.find_last_of("\\/");
  const bool drive = path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
  // Without a separator the cut falls on the drive's colon, index 1: "C:7.kst" gives "7.kst".
  if (cut == std::string::npos) cut = drive ? 1 : std::string::npos;
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string Fold(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), Lower);
  return out;
}

std::string Backslashes(std::string_view s) {
  std::string out(s);
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

// Runs of separators and those at either end give no empty names: "\a//b" becomes "a" and "b".
std::vector<std::string> SplitNames(std::string_view s) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = start;
    while (end < s.size() && !IsSeparator(s[end])) ++end;
    if (end > start) out.emplace_back(s.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// A stored path taken apart: the folders under the root it starts from, then its own names.
struct Parsed {
  std::vector<std::string> top;  // "c", or "unc", server, share; empty for a relative path
  std::vector<std::string> names;
};

// Tests the most specific prefix first and returns nullopt for a path it refuses. For example
// "\\srv\share\a\..\b.kst" gives the top "unc", "srv", "share" and the single name "b.kst".
std::optional<Parsed> Parse(std::string_view path, char defaultDrive) {
  // System calls end a path at the first NUL, so the file opened would not be the one checked
  // here.
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  Parsed out;
  auto drive = [&](char letter, std::string_view rest) {
    out.top = {std::string(1, Lower(letter))};
    out.names = SplitNames(rest);
  };
  auto unc = [&](std::string_view rest) -> bool {
    std::vector<std::string> names = SplitNames(rest);
    if (names.size() < 2) return false;
    out.top = {"unc", names[0], names[1]};
    out.names.assign(names.begin() + 2, names.end());
    return true;
  };
  bool twoSeparators = path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
  // Must come before the plain UNC case, which would take the "?" or "." for a server name.
  if (twoSeparators && path.size() >= 4 && (path[2] == '?' || path[2] == '.') && IsSeparator(path[3])) {
    std::string_view rest = path.substr(4);
    if (rest.size() >= 2 && IsLetter(rest[0]) && rest[1] == ':') {
      drive(rest[0], rest.substr(2));
    } else if (rest.size() >= 4 && Fold(rest.substr(0, 3)) == "unc" && IsSeparator(rest[3])) {
      if (!unc(rest.substr(4))) return std::nullopt;
    } else {
      return std::nullopt;  // devices and other namespaces are not files
    }
  } else if (twoSeparators) {
    if (!unc(path.substr(2))) return std::nullopt;
  } else if (path.size() >= 2 && IsLetter(path[0]) && path[1] == ':') {
    drive(path[0], path.substr(2));  // "C:x" has no current folder per drive here: it is C:\x
  } else if (!path.empty() && IsSeparator(path[0])) {
    // The whole path is passed on; SplitNames ignores its leading separator.
    drive(defaultDrive, path);
  } else {
    out.names = SplitNames(path);
  }
  // Fold "." and ".."; a ".." above the path's top would leave it.
  std::vector<std::string> names;
  for (std::string& name : out.names) {
    if (name == ".") continue;
    if (name == "..") {
      // Only the path's own names can be removed, never its drive or share. In "C:\a\..\..\x" the
      // first ".." removes "a" and the second finds nothing left, so the path is refused.
      if (names.empty()) return std::nullopt;
      names.pop_back();
      continue;
    }
    if (name.find(':') != std::string::npos) return std::nullopt;
    names.push_back(std::move(name));
  }
  // The top is not folded by the loop above. A server and share both called ".." would otherwise
  // climb out of the unc folder and the root.
  for (const std::string& name : out.top) {
    if (name == "." || name == ".." || name.find(':') != std::string::npos) return std::nullopt;
  }
  out.names = std::move(names);
  return out;
}

// The entry of `folder` called `name`: exact first, else the first in name order that differs only in case.
std::optional<fs::path> FindEntry(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  fs::path exact = folder / name;
  // symlink_status looks at the entry itself, so a link whose target is missing still counts as
  // found.
  if (fs::symlink_status(exact, ec).type() != fs::file_type::not_found && !ec) return exact;
  std::string folded = Fold(name);
  std::optional<std::string> best;
  // The error_code forms do not throw for a folder that is missing or cannot be listed; the loop
  // then just ends.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string candidate = it->path().filename().string();
    // Directory order is unspecified, so the smallest name is kept to make the choice repeatable.
    // Asked for "kesto" with "Kesto" and "KESTO" present, it picks "KESTO", as 'E' sorts before
    // 'e'.
    if (Fold(candidate) == folded && (!best || candidate < *best)) best = candidate;
  }
  if (!best) return std::nullopt;
  return folder / *best;
}

}  // namespace

Paths::Paths(fs::path root, char defaultDrive) : m_root(std::move(root)), m_defaultDrive(defaultDrive) {}

std::optional<fs::path> Paths::Resolve(std::string_view windowsPath) const {
  auto parsed = Parse(windowsPath, m_defaultDrive);
  if (!parsed) return std::nullopt;
  // The top folders go through the same matching as the names, so a drive folder "C" is found when
  // there is no "c". An empty path has no names and resolves to the root itself.
  std::vector<std::string> names = parsed->top;
  names.insert(names.end(), parsed->names.begin(), parsed->names.end());
  fs::path result = m_root;
  bool searching = true;
  for (const std::string& name : names) {
    if (searching) {
      if (auto found = FindEntry(result, name)) {
        result = *found;
        continue;
      }
      // Nothing can exist below a missing folder, so the disk is not searched again. With only
      // c/Kesto present, "C:\KESTO\New\x.kst" becomes c/Kesto/New/x.kst under the root.
      searching = false;
    }
    result /= name;
  }
  return result;
}

// Works on the path text: the file need not exist and links are not followed. The root itself
// gives an empty string.
std::optional<std::string> Paths::ToWindows(const fs::path& file) const {
  fs::path root = fs::absolute(m_root).lexically_normal();
  fs::path relative = fs::absolute(file).lexically_normal().lexically_relative(root);
  std::vector<std::string> names;
  for (const fs::path& part : relative) {
    std::string name = part.string();
    if (name == "..") return std::nullopt;
    if (!name.empty() && name != ".") names.push_back(name);
  }
  if (relative.empty()) return std::nullopt;
  auto joinFrom = [&](size_t first) {
    std::string out;
    for (size_t i = first; i < names.size(); ++i) out += (out.empty() ? "" : "\\") + names[i];
    return out;
  };
  // A one-letter first folder counts as a drive: c/Kesto/x.kst becomes "C:\Kesto\x.kst". The drive
  // folder alone keeps its backslash, since joinFrom(1) is then empty.
  if (!names.empty() && names[0].size() == 1 && IsLetter(names[0][0])) {
    return std::string(1, Upper(names[0][0])) + ":\\" + joinFrom(1);
  }
  // Needs server and share; with fewer names, unc/server falls through to the relative form
  // "unc\server".
  if (names.size() >= 3 && Fold(names[0]) == "unc") {
    std::string rest = joinFrom(3);
    return "\\\\" + names[1] + "\\" + names[2] + (rest.empty() ? "" : "\\" + rest);
  }
  return joinFrom(0);
}

bool Paths::IsAbsolute(std::string_view path) {
  // "C:x" counts as absolute too, in line with Parse, which reads it as C:\x.
  return (!path.empty() && IsSeparator(path[0])) || (path.size() >= 2 && IsLetter(path[0]) && path[1] == ':');
}

bool Paths::IsNativeAbsolute(std::string_view path) {
  return !path.empty() && path[0] == '/' && path.substr(0, 2) != "//";
}

std::string Paths::Join(std::string_view base, std::string_view name) {
  if (base.empty() || IsAbsolute(name)) return Backslashes(name);
  std::string out = Backslashes(base);
  // A bare drive gets no backslash: "C:" and "x.kst" join to "C:x.kst", which Parse still puts at
  // the top of the drive. The base is not empty here, so back() is valid.
  bool endsOpen = out.back() == '\\' || (out.size() == 2 && out[1] == ':');
  if (!endsOpen) out += '\\';
  size_t skip = 0;
  while (skip < name.size() && IsSeparator(name[skip])) ++skip;
  return out + Backslashes(name.substr(skip));
}

// Where the last name of a path starts: after the last separator or a drive's colon.
static size_t NameStart(std::string_view path) {
  size_t pos = path.find_last_of("\\/");
  size_t start = pos == std::string_view::npos ? 0 : pos + 1;
  if (start == 0 && path.size() >= 2 && IsLetter(path[0]) && path[1] == ':') start = 2;
  return start;
}

std::pair<std::string, std::string> Paths::SplitExtension(std::string_view path) {
  size_t start = NameStart(path);
  size_t dot = path.rfind('.');
  // A dot before the last name belongs to a folder: "C:\a.b\c" has its dot at 4 and its name at 7,
  // so there is no extension. A name such as ".kst" is all extension.
  if (dot == std::string_view::npos || dot < start) return {Backslashes(path), ""};
  return {Backslashes(path.substr(0, dot)), std::string(path.substr(dot))};
}

std::string Paths::FileName(std::string_view path) { return std::string(path.substr(NameStart(path))); }

std::string Paths::FileTitle(std::string_view path) { return SplitExtension(FileName(path)).first; }

std::string Paths::Directory(std::string_view path) {
  size_t start = NameStart(path);
  std::string out = Backslashes(path.substr(0, start));
  // A top folder keeps its backslash, as "C:\" would otherwise shrink to a bare drive.
  bool isTop = out == "\\" || (out.size() == 3 && out[1] == ':') || (out.size() == 2 && out[1] == ':');
  if (!isTop && !out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

std::string ShortenPath(const std::string& path, size_t length) {
  if (path.size() <= length) return path;
  // There is no room for the dots and any text, so the bare end is returned. With length 10,
  // "C:\Kesto\a.kst" becomes "...o\a.kst": three dots and the last seven characters.
  if (length <= 3) return path.substr(path.size() - length);
  return "..." + path.substr(path.size() - (length - 3));
}

int GetFileNameNumber(const std::string& path) {
  if (path.empty()) return -1;
  std::string name = NameAndExtension(path);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  if (name.empty()) return 0;
  long long value = 0;
  for (char c : name) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
    value = value * 10 + (c - '0');
    // Tested after each digit, so value is at most 21474836479 here and long long cannot overflow,
    // however many digits follow.
    if (value > 0x7FFFFFFF) return -1;  // no message number is that large
  }
  return int(value);
}

}  // namespace kesto
