/*
 * Keeps the one media host that text windows ask about the program around them, and turns media
 * names into files. Until SetTextMediaHost installs another, TextMediaHost answers with a built-in
 * host that knows no folders. ResolveMediaName passes absolute and relative names alike through
 * LiesInside and IsFile, so a name that leaves its asset folder or names no regular file gives
 * nullopt.
 */
#include "text2d/EmbeddedMedia.h"

#include <atomic>
#include <system_error>

#include "platform/Paths.h"
#include "scene/SceneServices.h"

namespace fs = std::filesystem;

namespace kesto {

namespace {
ITextMediaHost g_defaultHost;
std::atomic<ITextMediaHost*> g_host{&g_defaultHost};

ICanvasView* ActiveCanvas() {
  IApplicationHooks* hooks = GetApplicationHooks();
  return hooks ? hooks->ActiveDocumentCanvasView() : nullptr;
}

// Whether `file` lies below `folder` once both are written without "." and "..".
bool LiesInside(const fs::path& folder, const fs::path& file) {
  std::error_code error;
  const fs::path base = fs::absolute(folder, error).lexically_normal();
  if (error) return false;
  const fs::path target = fs::absolute(file, error).lexically_normal();
  if (error) return false;
  // From /a/img the file /a/img/x.png gives "x.png", but /a/mov/x.png gives "../mov/x.png", whose
  // first part shows the climb. An empty result means there is no relative path, and "." is the
  // folder itself.
  const fs::path rel = target.lexically_relative(base);
  if (rel.empty() || rel == ".") return false;
  return *rel.begin() != "..";
}

bool IsFile(const fs::path& file) {
  std::error_code error;
  return fs::is_regular_file(file, error);
}
}  // namespace

bool ITextMediaHost::HasCanvasView() const { return ActiveCanvas() != nullptr; }

bool ITextMediaHost::MakeCanvasContextCurrent(bool current) {
  ICanvasView* view = ActiveCanvas();
  return view && view->MakeContextCurrent(current);
}

// Null selects the default host, so the pointer TextMediaHost dereferences is not null. Only the
// address is kept; an installed host has to outlive its use here.
void SetTextMediaHost(ITextMediaHost* host) { g_host.store(host ? host : &g_defaultHost); }
ITextMediaHost& TextMediaHost() { return *g_host.load(); }

std::optional<fs::path> ResolveMediaName(const fs::path& folder, const std::string& name, const ITextMediaHost& host) {
  // A NUL inside the name is refused because system calls would read the name only up to it.
  if (folder.empty() || name.empty() || name.find('\0') != std::string::npos) return std::nullopt;
  // Absolute names: a stored path the program maps, or a path of this machine; either only inside.
  if (Paths::IsAbsolute(name)) {
    std::optional<fs::path> candidates[2] = {host.ResolveStoredPath(name), std::nullopt};
    if (name[0] == '/') candidates[1] = fs::path(name);
    for (const auto& file : candidates)
      if (file && LiesInside(folder, *file) && IsFile(*file)) return file;
    return std::nullopt;
  }
  // Relative names are taken under the folder; the mapping refuses any climb above it.
  std::optional<fs::path> file = Paths(folder).Resolve(name);
  if (!file || !LiesInside(folder, *file) || !IsFile(*file)) return std::nullopt;
  return file;
}

std::string MediaItemName(const fs::path& file) {
  // The dot is dropped and the rest joined: "logo.png" becomes "logopng".
  std::string extension = file.extension().string();
  if (!extension.empty() && extension[0] == '.') extension.erase(0, 1);
  return file.stem().string() + extension;
}

}  // namespace kesto
