#pragma once
// The Quantel grid: one page of a Quantel still store's pictures, whose thumbnails a worker thread
// fetches for the whole page over a connection of its own (reconnecting after a failed one) and posts
// back; and the information menu, which reads a picture's header from the store.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "assets_db/AssetLists.h"
#include "browser/BrowserIconList.h"
#include "browser/BrowserIconTextList.h"
#include "outside/velmar2dcg/Dib.h"
#include "platform/Sync.h"

namespace kesto {

class CQuantelFTPFile;

using QuantelClientFactory = std::function<std::unique_ptr<CQuantelFTPFile>()>;

// What one worker run fetches: the file id of every record of the page, in list order.
struct QuantelThumbnailJob {
  std::vector<std::string> fileIds;
  std::vector<std::unique_ptr<CDib>> images;
  int generation = 0;
  HANDLE stopEvent = nullptr;
  QuantelClientFactory makeClient;
  // Posts a finished thumbnail (called on the worker thread); nothing once the list let go of the job.
  std::function<void(UINT message, WPARAM wParam, LPARAM lParam)> post;
  void Post(UINT message, WPARAM wParam, LPARAM lParam);
  void Detach();

private:
  std::mutex m_postLock;
};

// The thread procedure: every record's thumbnail in turn until the page is done, the stop event is set
// or a reconnection fails. Returns 0.
DWORD QuantelThumbnailWorker(QuantelThumbnailJob& job);

class CBrowserQuantelIconList : public CBrowserServerIconList {
public:
  // The largest side of a thumbnail file the store may send.
  static constexpr int kMaxThumbnailSide = 1024;
  CBrowserQuantelIconList();
  ~CBrowserQuantelIconList() override;
  CBrowserQuantelIconList(const CBrowserQuantelIconList&) = delete;
  CBrowserQuantelIconList& operator=(const CBrowserQuantelIconList&) = delete;

  // Binds the page and starts the worker for all of it (none for an empty page).
  void SetRecordList(const CTaviskList* list);
  bool IsItemAvailable(int index) const override {
    const TaviskRecord* r = m_list ? m_list->GetAt(index) : nullptr;
    return !r || r->state != 2;
  }
  void StopThumbnailWorker();
  // A thumbnail posted by the worker: the record takes it; 0 when it is stale.
  LRESULT OnThumbnailReady(WPARAM image, LPARAM param);
  void SetPoster(std::function<void(UINT, WPARAM, LPARAM)> post) { m_post = std::move(post); }
  void SetInvalidate(std::function<void(int index)> invalidate) { m_invalidate = std::move(invalidate); }
  // Where the worker's connections come from (the document's Quantel source).
  void SetClientFactory(QuantelClientFactory make) { m_makeClient = std::move(make); }
  bool WorkerRunning() const;
  int Generation() const { return m_generation; }

  // The information menu of record `index`: its header's lines, each disabled, and the record's owner,
  // size and category texts filled from it; false (no menu) when the store gives no header.
  bool BuildMenu(int index, CBrowserPopupMenu& menu);

private:
  HANDLE m_stopEvent = nullptr;
  HANDLE m_thread = nullptr;
  std::shared_ptr<QuantelThumbnailJob> m_job;
  int m_generation = 0;
  std::function<void(UINT, WPARAM, LPARAM)> m_post;
  std::function<void(int)> m_invalidate;
  QuantelClientFactory m_makeClient;
};

}  // namespace kesto
