#include "boards/leitch/LeitchBoards.h"

#include <map>
#include <memory>
#include <mutex>

#include "boards/leitch/LeitchLibrary.h"
#include "boards/leitch/LeitchRenderer.h"

namespace kesto {
namespace {

struct LeitchRendererRegistry {
  std::mutex lock;
  std::map<int32_t, std::unique_ptr<CLeitchRenderer>> renderers;
};

LeitchRendererRegistry& LeitchRenderers() {
  static LeitchRendererRegistry registry;
  return registry;
}

}  // namespace

CLeitchRenderer* GetLeitchRenderer(int32_t board, bool create) {
  LeitchRendererRegistry& r = LeitchRenderers();
  std::lock_guard guard(r.lock);
  std::unique_ptr<CLeitchRenderer>& slot = r.renderers[board];
  if (!slot && create) slot = std::make_unique<CLeitchRenderer>();
  return slot.get();
}

bool OpenLeitchBoard(int32_t board) {
  if (LoadLeitchLibrary() < 0) return false;
  CLeitchRenderer* renderer = GetLeitchRenderer(board, true);
  return renderer && renderer->Open(board, 1) >= 0;
}

void ReleaseAllLeitchRenderers() {
  std::map<int32_t, std::unique_ptr<CLeitchRenderer>> gone;
  {
    LeitchRendererRegistry& r = LeitchRenderers();
    std::lock_guard guard(r.lock);
    gone.swap(r.renderers);
  }
  gone.clear();  // outside the lock: closing stops the workers
}

void EraseAllLeitchBoards() {
  LeitchRendererRegistry& r = LeitchRenderers();
  std::lock_guard guard(r.lock);
  for (auto& [board, renderer] : r.renderers)
    if (renderer) renderer->EraseFramestore(nullptr);
}

int32_t GetLeitchBoardCount() { return CountLeitchDevices(); }

bool GetLeitchLibraryVersionText(std::string* text) {
  if (!text || LoadLeitchLibrary() < 0 || !Leitch().GetFileVersion) return false;
  char buffer[256] = {};
  if (Leitch().GetFileVersion(buffer, sizeof buffer) < 0) return false;
  std::string version = buffer;
  if (const size_t at = version.find(" Build "); at != std::string::npos) version.replace(at, 7, ".");
  *text = version;
  return true;
}

bool GetLeitchBoardId(uint32_t* id) {
  if (!id) return false;
  *id = kMakoBoardIdentity;
  return true;
}

std::string GetSorrelMakoBoardName() { return "Sorrel Mako"; }
std::string GetMakoModelName() { return "Mako"; }

bool CLeitchBoardDiscovery::QueryMakoBoard(int32_t index, uint32_t* identity) {
  (void)index;
  return GetLeitchBoardId(identity);
}

std::string CLeitchBoardDiscovery::GetMakoVersionText() {
  std::string text;
  GetLeitchLibraryVersionText(&text);
  return text;
}

}  // namespace kesto
