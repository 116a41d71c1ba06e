/*
 * Keeps one renderer per board number in a mutex-guarded map and answers the board-level questions
 * around it: format codes, frame geometry, genlock, device count and identity. A caller gets a
 * renderer through GetLeitchRenderer, which hands out a plain pointer while the map keeps
 * ownership. Opening a board loads the driver library first and then opens the renderer. Renderers
 * are destroyed only after the map's lock is let go. Clearing the boards also runs through the
 * clip plug-in, a separate pointer that may be null.
 */
#include "boards/leitch/LeitchBoards.h"

#include <map>
#include <memory>
#include <mutex>

#include "boards/leitch/LeitchLibrary.h"
#include "boards/leitch/LeitchRenderer.h"
#include "boards/leitch/RingBuffer.h"

namespace kesto {
namespace {

struct LeitchRendererRegistry {
  // Guards the map itself. EraseAllLeitchBoards also holds it while it calls into the renderers,
  // so a renderer's EraseFramestore must not come back to the registry.
  std::mutex lock;
  std::map<int32_t, std::unique_ptr<CLeitchRenderer>> renderers;
};

LeitchRendererRegistry& LeitchRenderers() {
  static LeitchRendererRegistry registry;
  return registry;
}

// Pairs a library standard with its format code. Both directions search the same table, so a new
// row serves both.
struct LeitchFormat {
  int32_t standard;
  int32_t code;
};
constexpr LeitchFormat kLeitchFormats[] = {
    {150, 0x312}, {159, 0x212}, {160, 0x112}, {225, 0x632}, {224, 0x732}, {223, 0x832},
    {350, 0x323}, {359, 0x223}, {360, 0x123}, {525, 0x210}, {625, 0x311},
};

IMakoClipPlugin* g_makoPlugin = nullptr;

// Library genlock source by channel index, and back.
constexpr int32_t kGenlockSources[][2] = {{0, 0}, {2, 1}, {3, 3}, {1, 4}};

}  // namespace

void SetMakoClipPlugin(IMakoClipPlugin* plugin) { g_makoPlugin = plugin; }
IMakoClipPlugin* MakoClipPlugin() { return g_makoPlugin; }

// A linear search of the table, so 159 gives 0x212. A standard that has a frame rate but no row,
// such as 229, gives -1.
int32_t LeitchStandardToFormatCode(int32_t standard) {
  for (const LeitchFormat& f : kLeitchFormats)
    if (f.standard == standard) return f.code;
  return -1;
}

// Codes 0 to 3 are answered before the table and do not survive a round trip: 2 gives 159, and 159
// gives back 0x212.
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

// The 1001 rates stay as exact quotients, so 30000/1001 is not rounded to 29.97. An unknown
// standard gives 0, which a caller must test before dividing by it.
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

// Totals include blanking, so they exceed the picture width. They fit the other two tables: for
// 525, 858 samples x 525 lines x 30000/1001 frames is 13.5 million samples a second.
int32_t LeitchSamplesPerLine(int32_t standard) {
  switch (standard) {
    case 150: case 225: return 2640;
    case 159: case 160: case 229: case 230: return 2200;
    case 223: case 224: return 2750;
    case 323: case 324: return 4125;
    case 350: return 1980;
    case 359: case 360: return 1650;
    case 525: return 858;
    case 625: return 864;
    default: return 0;
  }
}

int32_t LeitchLinesPerFrame(int32_t standard) {
  // The two SD standards are numbered by their own line count.
  if (standard == 525 || standard == 625) return standard;
  if (IsLeitch1080(standard)) return 1125;
  if (IsLeitch720(standard)) return 750;
  return 0;
}

// The pointer stays owned by the registry and dies with RemoveLeitchRenderer or
// ReleaseAllLeitchRenderers, so callers must not delete it.
CLeitchRenderer* GetLeitchRenderer(int32_t board, bool create) {
  LeitchRendererRegistry& r = LeitchRenderers();
  std::lock_guard guard(r.lock);
  // Indexing inserts an empty entry even when create is false. A null renderer in the map is
  // therefore normal, and loops over it must test for one.
  std::unique_ptr<CLeitchRenderer>& slot = r.renderers[board];
  if (!slot && create) slot = std::make_unique<CLeitchRenderer>();
  return slot.get();
}

// An existing renderer is reused. When Open fails, the renderer stays registered and a later call
// can try again.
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
    // Swapping empties the registry in one step under the lock, so other threads find no entries
    // while the old renderers are being closed.
    gone.swap(r.renderers);
  }
  gone.clear();  // outside the lock: closing stops the workers
}

void EraseAllLeitchBoards() {
  {
    LeitchRendererRegistry& r = LeitchRenderers();
    std::lock_guard guard(r.lock);
    // The plug-in's clips are cleared after this block, with the lock already released.
    for (auto& [board, renderer] : r.renderers)
      if (renderer) renderer->EraseFramestore(nullptr);
  }
  ClearLeitchClipDevices();
}

bool ClearLeitchClipDevices() {
  IMakoClipPlugin* plugin = MakoClipPlugin();
  if (!plugin || !plugin->IsLoaded() || !plugin->HasClipDevice()) return false;
  bool all = true;
  const int32_t boards = GetLeitchBoardCount();
  // Clear stands before && so that a board that refused does not keep the later ones from being
  // cleared. With no boards the result is true.
  for (int32_t board = 0; board < boards; ++board) all = plugin->Clear(board) && all;
  return all;
}

bool GetLeitchGenlockSource(int32_t board, int32_t* index) {
  CLeitchRenderer* renderer = GetLeitchRenderer(board, false);
  uint32_t record[6] = {};
  // On failure the caller's index is left as it was.
  if (!index || !renderer || renderer->GetGenlock(record) < 0) return false;
  *index = -1;
  // Word 0 of the genlock record holds the library source. Source 2 reads as index 1, and source 1
  // as index 4.
  for (const auto& [source, system] : kGenlockSources)
    if (uint32_t(source) == record[0]) *index = system;
  return true;
}

bool SetLeitchGenlockSource(int32_t board, int32_t index) {
  CLeitchRenderer* renderer = GetLeitchRenderer(board, false);
  uint32_t record[6] = {};
  // The current record is read first so that the words not changed below go back to the board as
  // they were.
  if (!renderer || renderer->GetGenlock(record) < 0) return false;
  record[0] = 0xFFFFFFFFu;
  for (const auto& [source, system] : kGenlockSources)
    if (system == index) record[0] = uint32_t(source);
  record[2] = index == 3 ? 0 : 1;  // Free Run: no genlock
  return renderer->SetGenlock(record) >= 0;
}

bool SetLeitchVideoFormat(int32_t board, int32_t code) {
  CLeitchRenderer* renderer = GetLeitchRenderer(board, false);
  const int32_t standard = LeitchFormatCodeToStandard(code);
  if (!renderer || standard < 0) return false;
  int32_t running = 0;
  // A board already running the standard is left alone. If the running standard cannot be read, it
  // is set anyway.
  if (renderer->GetVideoStandard(&running) >= 0 && running == standard) return true;
  return renderer->SetVideoStandard(standard) >= 0;
}

int32_t GetLeitchBoardCount() { return CountLeitchDevices(); }

bool GetLeitchLibraryVersionText(std::string* text) { return CLeitchRenderer::GetLibraryVersion(text) >= 0; }

bool GetLeitchBoardId(uint32_t* id) {
  if (!id) return false;
  *id = kMakoBoardIdentity;
  return true;
}

std::string GetSorrelMakoBoardName() { return "Sorrel Mako"; }
std::string GetMakoModelName() { return "Mako"; }

// The index plays no part: each board reports the same identity.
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
