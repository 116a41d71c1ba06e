#pragma once
// Thumbnails of the Tavisk stills and clips grids: a worker thread fetches the visible records'
// thumbnails from the server over a connection of its own and posts each one back; records that scroll
// out of view hand their bitmaps to a cache keyed by name, so that scrolling back needs no server.

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "assets_db/AssetLists.h"
#include "outside/velmar2dcg/Dib.h"
#include "platform/Sync.h"

namespace kesto {

// The message a thumbnail comes back with: wParam the picture (a CDib* in the job's slot), lParam
// (record index << 16) | (generation & 0xFFFF).
constexpr UINT kMsgThumbnailReady = 0x800A;

// Scaled records' bitmaps of the records out of view, newest first, at most kMaxEntries + 1.
class CTaviskThumbnailCache {
public:
  static constexpr size_t kMaxEntries = 512;
  // Moves the record's bitmap into the cache (nothing for a record without one).
  void CacheItemBitmap(TaviskRecord& record);
  // Moves the bitmap cached under the record's name back to the record; false when there is none.
  bool TakeCachedBitmap(TaviskRecord& record);
  size_t Size() const { return m_items.size(); }
  void Clear() { m_items.clear(); }

private:
  struct Item {
    std::string name;
    CDib bitmap;
  };
  std::list<Item> m_items;
};

// What one worker run fetches. The worker only reads it and fills the pictures of its slots; the list
// rewrites a job only after its worker stopped, and a worker that would not stop keeps its own job.
struct TaviskThumbnailJob {
  static constexpr int kMaxSlots = 1024;
  int count = 0;
  std::array<int, kMaxSlots> still{};  // the still or clip number of each slot
  std::array<int, kMaxSlots> index{};  // the record index of each slot
  std::array<std::unique_ptr<CDib>, kMaxSlots> image;
  int serverKind = 0;  // 0 stills (the still store), 1 clips (the recorder)
  int generation = 0;
  HANDLE stopEvent = nullptr;
  // Posts a finished thumbnail to the list's window (called on the worker thread); nothing once the
  // list let go of the job.
  std::function<void(UINT message, WPARAM wParam, LPARAM lParam)> post;
  void Post(UINT message, WPARAM wParam, LPARAM lParam);
  void Detach();
  // The server's own words when the last slot failed.
  std::string lastError;

private:
  std::mutex m_postLock;
};

// The thread procedure: fetches each slot's thumbnail until the job is done, the stop event is set, a
// picture cannot be made, or six slots in a row fail. Returns 0.
DWORD TaviskThumbnailWorker(TaviskThumbnailJob& job);

// The still number a record's name stands for (0 when the name is not a decimal number).
int TaviskStillNumber(const std::string& name);

}  // namespace kesto
