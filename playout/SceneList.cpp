// The scene-list file of a side: the message paths of its scenes, lowest play-map key first.
//   int16 version 1, int16 magic 666, int32 count, count strings (archive string form).
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/Archive.h"
#include "platform/Prompt.h"
#include "playout/SceneChannel.h"
#include "playout/SceneManager.h"
#include "playout/SceneMarks.h"

namespace kesto {

namespace {
constexpr SHORT kSceneListVersion = 1;
constexpr SHORT kSceneListMagic = 666;

struct ListedScene {
  std::string path;          // empty: never saved
  std::string documentPath;  // for the question about an unsaved scene
};
}  // namespace

int32_t CSceneManager::SaveSceneList(const std::string& path) {
  std::vector<ListedScene> listed;
  {
    std::lock_guard lock(m_playMapLock);
    for (const auto& [key, scene] : m_playMap)
      listed.push_back({scene->GetFilePath(true), SceneMarks::GetDocumentPath(*scene)});
  }
  // The questions wait for the operator: the play map is not held meanwhile.
  std::vector<std::string> paths;
  for (const ListedScene& scene : listed) {
    if (!scene.path.empty()) {
      paths.push_back(scene.path);
      continue;
    }
    const std::string text = scene.documentPath + " is unsaved.\nContinue save of " + path + " without it?";
    if (AskUser(text, "Kesto", MB_OKCANCEL | MB_ICONINFORMATION) == IDCANCEL) return -2;
  }
  if (paths.empty()) {
    AskUser("Save at least 1 scene and try again.", "Kesto", MB_OK | MB_ICONINFORMATION);
    return -1;
  }
  try {
    MemoryStream bytes;
    {
      Archive ar(bytes, Archive::store);
      ar << kSceneListVersion << kSceneListMagic << LONG(paths.size());
      for (const std::string& p : paths) ar << p;
      ar.Flush();
    }
    FileStream file(path, FileStream::write);
    file.Write(bytes.Bytes().data(), bytes.Bytes().size());
    file.Flush();
  } catch (const std::exception&) {
    return -1;
  }
  return 0;
}

int32_t CSceneManager::ReadSceneList(const std::string& path) {
  std::vector<std::string> paths;
  try {
    FileStream file(path, FileStream::read);
    Archive ar(file, Archive::load);
    SHORT version = 0, magic = 0;
    ar >> version >> magic;
    if (magic != kSceneListMagic) return -1;
    LONG count = 0;
    ar >> count;
    // Every string takes at least its one-byte length.
    if (count < 0 || uint64_t(count) > ar.Remaining())
      throw ArchiveException(ArchiveException::badFormat, "scene list count");
    paths.resize(size_t(count));
    for (std::string& p : paths) ar >> p;
  } catch (const std::exception&) {
    return -1;  // a damaged list reads nothing at all
  }
  const ReceiverId mainFrame = m_channel ? m_channel->GetMainFrame() : 0;
  bool first = true;
  for (const std::string& p : paths) {
    if (p.empty()) continue;
    m_readingSceneList.store(!first);
    first = false;
    auto text = std::make_unique<std::string>(p);
    const LPARAM lParam = LPARAM(text.get());
    if (mainFrame) SendMessage(mainFrame, kMsgReadIntoCanvas, 0, lParam, ParamBlock(std::move(text)));
  }
  m_readingSceneList.store(false);
  return 0;
}

}  // namespace kesto
