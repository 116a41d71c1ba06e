/*
 * Finds font styles, gives back bitmap fonts, and deletes the files behind asset records after
 * asking the operator. Both deletion functions turn a stored path into a disk path with OnDisk and
 * then test it with IsInside, so a file is judged by where it really lies.
 */
#include "assets_db/AssetLists.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "outside/velmar2dcg/BitmapFontRecord.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

constexpr const char* kOutsideFolders = "Not deleted: outside the messages and pictures folders";

std::string FormatCount(const char* format, int count) {
  char text[128];
  std::snprintf(text, sizeof text, format, count);
  return text;
}

// Only a path that is absolute by the stored rules but not on this system is resolved; others, and
// those that do not resolve, are used as written.
fs::path OnDisk(const std::string& path, const Paths* storedPaths) {
  if (storedPaths && !Paths::IsNativeAbsolute(path) && Paths::IsAbsolute(path))
    if (auto file = storedPaths->Resolve(path)) return *file;
  return fs::path(path);
}

// Inside one of the folders once both are made absolute and free of "..".
bool IsInside(const fs::path& file, const std::vector<std::string>& folders) {
  std::error_code ec;
  // Links are followed too, so one that leads out of a folder counts as outside.
  const fs::path target = fs::weakly_canonical(fs::absolute(file, ec), ec);
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    const fs::path base = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    const fs::path relative = target.lexically_relative(base);
    // For folder /a/pics, /a/pics/x.png gives "x.png" and is inside; /a/picsold/x.png gives
    // "../picsold/x.png" and is not, nor is the folder itself (".").
    if (!relative.empty() && *relative.begin() != ".." && relative != ".") return true;
  }
  return false;
}

}  // namespace

FontStyleRecord* CFontStyleList::FindByGuid(const uint8_t* guid) const {
  for (const auto& record : m_records)
    if (std::memcmp(record->effects.m_StyleGuid, guid, 16) == 0) return record.get();
  return nullptr;
}

FontStyleRecord* CFontStyleList::FindByName(const std::string& name) const {
  for (const auto& record : m_records)
    if (record->styleName == name) return record.get();
  return nullptr;
}

void CBitmapFontList::RemoveAll() {
  for (BitmapFontRecord* font : m_fonts)
    if (font) font->Release();
  // Emptying the list keeps the destructor from releasing the same shares again.
  m_fonts.clear();
}

bool ConfirmDeleteItems(ReceiverId parent, int count, const std::vector<std::string>* paths,
                        const std::vector<std::string>& allowedFolders, const Paths* storedPaths) {
  if (parent == 0 || count <= 0) return false;
  const bool ok = AskUser(FormatCount("Do you want to delete these %d items?", count), "Delete Selection",
                          MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
  if (!ok || !paths) return ok;
  // Keeps the index in range when fewer paths than items are given.
  const int n = std::min(count, int(paths->size()));
  std::string question = FormatCount("Delete %d items from disk?", count) + "\n";
  for (int i = 0; i < n; ++i) question += "\n" + (*paths)[size_t(i)];
  // Refusing here still returns true: the items may go while their files stay.
  if (AskUser(question, "Delete Selection", MB_YESNO | MB_ICONQUESTION) != IDYES) return ok;
  for (int i = 0; i < n; ++i) {
    const std::string& path = (*paths)[size_t(i)];
    if (!IsInside(OnDisk(path, storedPaths), allowedFolders)) {
      AskUser(path, kOutsideFolders, MB_OK | MB_ICONWARNING);
      continue;
    }
    std::string reason;
    if (!DeleteAssetFile(path, allowedFolders, storedPaths, &reason)) AskUser(path, reason, MB_OK | MB_ICONWARNING);
  }
  return ok;
}

bool DeleteAssetFile(const std::string& path, const std::vector<std::string>& allowedFolders,
                     const Paths* storedPaths, std::string* reason) {
  const fs::path file = OnDisk(path, storedPaths);
  if (!IsInside(file, allowedFolders)) {
    if (reason) *reason = kOutsideFolders;
    return false;
  }
  if (std::remove(file.c_str()) == 0) return true;
  // errno is read at once, before another call can change it.
  if (reason) *reason = std::strerror(errno);
  return false;
}

}  // namespace kesto
