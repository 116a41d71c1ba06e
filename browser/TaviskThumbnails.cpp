/*
 * Fetches thumbnails on a worker thread and keeps those of records out of view in a cache. The
 * worker stores each picture in its job's slot and then posts a pointer to it.
 */
#include "browser/TaviskThumbnails.h"

#include <cctype>
#include <memory>

#include "assets_db/Thumbnails.h"
#include "outside/velmar2dcg/TaviskDDR.h"
#include "outside/velmar2dcg/TaviskFile.h"

namespace kesto {

void CTaviskThumbnailCache::CacheItemBitmap(TaviskRecord& record) {
  if (!record.largeThumbnail.IsValid()) return;
  Item item;
  // Tested before the insertion, so the list can reach 513 entries.
  if (m_items.size() > kMaxEntries) {
    // The oldest entry is reused.
    m_items.pop_back();
  }
  item.name = record.texts[1];
  item.bitmap = std::move(record.largeThumbnail);
  record.largeThumbnail = CDib();
  m_items.push_front(std::move(item));
}

// A hit leaves the cache, so a bitmap has one owner at a time.
bool CTaviskThumbnailCache::TakeCachedBitmap(TaviskRecord& record) {
  for (auto it = m_items.begin(); it != m_items.end(); ++it) {
    if (it->name != record.texts[1]) continue;
    record.largeThumbnail = std::move(it->bitmap);
    m_items.erase(it);
    return true;
  }
  return false;
}

void TaviskThumbnailJob::Post(UINT message, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> lock(m_postLock);
  if (post) post(message, wParam, lParam);
}

// Shares the lock with Post, so once this returns no callback is running or will start. The
// callback itself must not call it, as the mutex is not recursive.
void TaviskThumbnailJob::Detach() {
  std::lock_guard<std::mutex> lock(m_postLock);
  post = nullptr;
}

int TaviskStillNumber(const std::string& name) {
  // Nine digits at most, 999999999, still fit an int.
  if (name.empty() || name.size() > 9) return 0;
  int number = 0;
  for (char c : name) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
    number = number * 10 + (c - '0');
  }
  return number;
}

DWORD TaviskThumbnailWorker(TaviskThumbnailJob& job) {
  std::unique_ptr<CTaviskFile> server;
  if (job.serverKind == 0)
    server = std::make_unique<CTaviskFile>(CTaviskFile::kStillPort);
  else if (job.serverKind == 1)
    server = std::make_unique<CTaviskDDR>();
  else
    return 0;
  const HANDLE stop = job.stopEvent;
  const auto stopped = [stop] { return stop != nullptr && WaitForSingleObject(stop, 0) == WAIT_OBJECT_0; };
  // A stop ends a server call that is still waiting.
  server->SetCancel(stopped);
  int failures = 0;
  for (int i = 0; i < job.count && !stopped(); ++i) {
    const std::vector<uint8_t> pixels = server->GetTaviskThumbnail(job.still[size_t(i)]);
    if (pixels.empty()) {
      job.lastError = server->TranslateError();
      // Counts failures in a row: the sixth ends the run, and any fetched thumbnail resets the
      // count.
      if (failures++ > 4) break;
      continue;
    }
    failures = 0;
    auto image = std::make_unique<CDib>();
    if (!image->CreateDibFromPixels(CTaviskFile::kThumbnailWidth, CTaviskFile::kThumbnailHeight, pixels.data(), 32,
                                    nullptr, 0))
      break;
    if (!image->StretchDib(kThumbnailSide, kThumbnailSide)) continue;
    CDib* posted = image.get();
    // The slot takes ownership before the message goes out, so the posted pointer outlives this
    // loop pass. Index 3 with generation 2 is sent as 0x30002.
    job.image[size_t(i)] = std::move(image);
    job.Post(kMsgThumbnailReady, WPARAM(posted), (LPARAM(job.index[size_t(i)]) << 16) | LPARAM(job.generation & 0xFFFF));
  }
  return 0;
}

}  // namespace kesto
