// M: the folder in which messages named by number are sought. Only folders inside the messages
// folder or one of the configured "Message Roots" (Zltemulation, separated by ';') are taken, so a
// peer cannot point the program at any folder of the machine.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "control/ZltCommands.h"
#include "platform/Registry.h"

namespace kesto {
namespace {

// Empty and already absolute paths come back unchanged; others are resolved against the endpoint's
// path root. An empty result stands for failure, which both SetMessageDirectoryCommand and Inside
// turn into a refusal.
std::string Native(const CZltCmdProcess& endpoint, const std::string& path) {
  if (path.empty() || Paths::IsNativeAbsolute(path)) return path;
  std::optional<Paths> paths = endpoint.GetPathRoot();
  if (!paths) return {};
  std::optional<std::filesystem::path> resolved = paths->Resolve(path);
  return resolved ? resolved->string() : std::string();
}

std::vector<std::string> AllowedRoots(const CZltCmdProcess& endpoint) {
  std::vector<std::string> roots;
  if (IZltHost* host = endpoint.GetHost()) roots.push_back(Native(endpoint, host->GetMessagesDirectory()));
  HKEY key = nullptr;
  std::string list;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Zltemulation", &key) == ERROR_SUCCESS) {
    RegGetString(key, "Message Roots", &list);
    RegCloseKey(key);
  }
  size_t start = 0;
  // Empty pieces are skipped: "a;;b" yields the pieces a and b, and an empty list adds no root.
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    if (end > start) roots.push_back(Native(endpoint, list.substr(start, end - start)));
    start = end + 1;
  }
  return roots;
}

// Compares whole path components, so the root /data/msg admits /data/msg/x but not /data/msg2. The
// folder must already be canonical, since only the root is made so here; an empty or unresolvable
// root admits nothing.
bool Inside(const std::filesystem::path& folder, const std::string& root) {
  if (root.empty()) return false;
  std::error_code error;
  std::filesystem::path outer = std::filesystem::weakly_canonical(root, error);
  if (error) return false;
  auto [end, rest] = std::mismatch(outer.begin(), outer.end(), folder.begin(), folder.end());
  (void)rest;
  // A root with a trailing slash can end in an empty component that the folder lacks; it still
  // counts as matched.
  return end == outer.end() || (std::next(end) == outer.end() && end->empty());
}

}  // namespace

// The byte 0xCE ends a path inside a Y text, and *end then tells RunKeys where to go on. Without
// it the path runs to the double backslash and *end stays as the caller set it.
int SetMessageDirectoryCommand(CZltCmdProcess& endpoint, const std::string& text, size_t* end) {
  std::string path;
  const size_t stop = text.find('\xCE');
  if (stop != std::string::npos) {
    path = text.substr(0, stop);
    if (end != nullptr) *end = stop;
  } else {
    path = text.substr(0, text.find("\\\\"));
  }
  // "C\MESSAGES" names C:\MESSAGES.
  if (!path.empty() && std::isalpha(static_cast<unsigned char>(path[0])) && (path.size() == 1 || path[1] != ':'))
    path = std::string(1, path[0]) + ":" + path.substr(1);
  const std::string native = Native(endpoint, path);
  std::error_code error;
  // Made canonical first, so that ".." parts and links are resolved before Inside compares
  // components.
  std::filesystem::path folder = native.empty() ? std::filesystem::path() : std::filesystem::weakly_canonical(native, error);
  if (native.empty() || error || !std::filesystem::is_directory(folder, error)) return zlt::kMessageDirectoryNotFound;
  bool allowed = false;
  for (const std::string& root : AllowedRoots(endpoint)) allowed = allowed || Inside(folder, root);
  if (!allowed) {
    if (IZltHost* host = endpoint.GetHost(); host != nullptr && host->IsLogging())
      host->WriteLog("M refused a folder outside the message roots: " + path, "ZltCommand", 1);
    // The caller gets the same code as for a missing folder; only the log line tells the two
    // apart.
    return zlt::kMessageDirectoryNotFound;
  }
  std::string directory = folder.string();
  if (directory.back() != '/') directory += '/';
  endpoint.SetMessageDirectory(directory);
  endpoint.SetTraceText("M: message directory set to <" + directory + ">\n");
  return 0;
}

}  // namespace kesto
