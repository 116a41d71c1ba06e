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

struct LeitchFormat {
  int32_t standard;
  int32_t code;
};
constexpr LeitchFormat kLeitchFormats[] = {
    {150, 0x312}, {159, 0x212}, {160, 0x112}, {225, 0x632}, {224, 0x732}, {223, 0x832},
    {350, 0x323}, {359, 0x223}, {360, 0x123}, {525, 0x210}, {625, 0x311},
};

}  // namespace

int32_t LeitchStandardToFormatCode(int32_t standard) {
  for (const LeitchFormat& f : kLeitchFormats)
    if (f.standard == standard) return f.code;
  return -1;
}

int32_t LeitchFormatCodeToStandard(int32_t code) {
  switch (code) {
    case 0: return 525;
    case 1: return 625;
    case 2: return 159;
    case 3: return 359;
    default: break;
  }
  for (const LeitchFormat& f : kLeitchFormats)
    if (f.code == code) return f.standard;
  return -1;
}

double LeitchFrameRateOf(int32_t standard) {
  switch (standard) {
    case 150: case 225: case 325: case 625: case 626: return 25.0;
    case 159: case 229: case 329: case 525: case 529: return 30000.0 / 1001.0;
    case 160: case 230: case 330: return 30.0;
    case 223: case 323: case 523: return 24000.0 / 1001.0;
    case 224: case 324: case 524: case 624: return 24.0;
    case 350: return 50.0;
    case 359: return 60000.0 / 1001.0;
    case 360: return 60.0;
    default: return 0.0;
  }
}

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

void RemoveLeitchRenderer(int32_t board) {
  std::unique_ptr<CLeitchRenderer> gone;
  {
    LeitchRendererRegistry& r = LeitchRenderers();
    std::lock_guard guard(r.lock);
    auto it = r.renderers.find(board);
    if (it == r.renderers.end()) return;
    gone = std::move(it->second);
    r.renderers.erase(it);
  }
  gone.reset();  // outside the lock: closing stops the workers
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
