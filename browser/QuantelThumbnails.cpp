/*
 * Fetches the thumbnails of a page of still-store pictures on a worker thread and copies them into
 * the page's records as they are posted back. SetRecordList stops the previous worker, then hands
 * a new job with the file ids, stop event and callbacks to the next one. The list and the thread
 * share ownership of the job, and a generation number in each message tells results of the current
 * page from late ones. BuildMenu reads a header over a separate client on the calling thread.
 */
#include "browser/QuantelThumbnails.h"

#include <cstdio>
#include <filesystem>

#include "assets_db/Thumbnails.h"
#include "browser/TaviskThumbnails.h"
#include "interchange/QuantelFTPFile.h"
#include "platform/Worker.h"

namespace kesto {
namespace {

// The store's thumbnail files are small pictures; a larger one is not read.
constexpr uintmax_t kMaxThumbnailFileBytes = 4u << 20;

// A silent store is waited for two seconds before the worker gives up on a thumbnail, so that a stop
// never waits long for it.
constexpr const char* kWorkerDefaults = "/timeout=2000000";

std::unique_ptr<CQuantelFTPFile> Connected(const QuantelClientFactory& make) {
  std::unique_ptr<CQuantelFTPFile> client = make ? make() : std::make_unique<CQuantelFTPFile>();
  if (!client || !client->Connect()) return nullptr;
  client->SetDefaults(kWorkerDefaults);
  return client;
}

}  // namespace

// The lock is held during the callback, so Detach waits for a post in progress and none can begin
// after it returns. The callback must therefore not call Detach itself, nor wait for a thread that
// is in Detach, or both would hang.
void QuantelThumbnailJob::Post(UINT message, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> lock(m_postLock);
  if (post) post(message, wParam, lParam);
}

void QuantelThumbnailJob::Detach() {
  std::lock_guard<std::mutex> lock(m_postLock);
  post = nullptr;
}

DWORD QuantelThumbnailWorker(QuantelThumbnailJob& job) {
  std::unique_ptr<CQuantelFTPFile> store = Connected(job.makeClient);
  if (!store) return 0;
  const HANDLE stop = job.stopEvent;
  // A zero timeout only polls. The event resets itself when a wait succeeds, so this test sees a
  // stop request once, and the loop has to end on that result. A null event means no stop.
  const auto stopped = [stop] { return stop != nullptr && WaitForSingleObject(stop, 0) == WAIT_OBJECT_0; };
  bool failed = false;
  for (size_t i = 0; i < job.fileIds.size() && !stopped(); ++i) {
    // A connection that failed a thumbnail is not trusted with the next one.
    if (failed && !(store = Connected(job.makeClient))) break;
    std::string path;
    failed = !store->GetThumbnail(job.fileIds[i], &path);
    // Only this picture is skipped; the next pass connects again first. A file that arrives but
    // cannot be read leaves the connection in use.
    if (failed) continue;
    std::error_code error;
    const uintmax_t bytes = std::filesystem::file_size(path, error);
    auto image = std::make_unique<CDib>();
    const bool read = !error && bytes > 0 && bytes <= kMaxThumbnailFileBytes &&
                      image->CreateDibFromFile(path, kThumbnailSide, kThumbnailSide, nullptr, 3, false) &&
                      image->Width() > 0 && image->Height() > 0 &&
                      image->Width() <= CBrowserQuantelIconList::kMaxThumbnailSide &&
                      image->Height() <= CBrowserQuantelIconList::kMaxThumbnailSide;
    std::filesystem::remove(path, error);
    if (!read) continue;
    CDib* posted = image.get();
    // The job keeps the image and the message carries just its address, so it must be stored
    // before posting. Slot i belongs to file id i, and the images vector must already have the
    // page's size.
    job.images[i] = std::move(image);
    job.Post(kMsgThumbnailReady, WPARAM(posted), (LPARAM(i) << 16) | LPARAM(job.generation & 0xFFFF));
  }
  store->Close();
  return 0;
}

CBrowserQuantelIconList::CBrowserQuantelIconList() {
  m_stopEvent = CreateEventA(nullptr, FALSE, FALSE, "StopQuantelThread");
}

CBrowserQuantelIconList::~CBrowserQuantelIconList() {
  // The worker polls the stop event, so it is stopped before the handle is closed.
  StopThumbnailWorker();
  if (m_stopEvent != nullptr) CloseHandle(m_stopEvent);
}

bool CBrowserQuantelIconList::WorkerRunning() const {
  return m_thread != nullptr && WaitForSingleObject(m_thread, 0) != WAIT_OBJECT_0;
}

void CBrowserQuantelIconList::SetRecordList(const CTaviskList* list) {
  StopThumbnailWorker();
  CBrowserServerIconList::SetRecordList(list);
  const int count = RecordCount();
  if (count == 0) return;
  auto job = std::make_shared<QuantelThumbnailJob>();
  for (int i = 0; i < count; ++i) job->fileIds.push_back(m_list->GetAt(i)->texts[5]);
  job->images.resize(size_t(count));
  job->generation = m_generation;
  job->stopEvent = m_stopEvent;
  job->makeClient = m_makeClient;
  job->post = m_post;
  m_job = job;
  m_thread = CreateWorkerThread([job] { return QuantelThumbnailWorker(*job); }, true, THREAD_PRIORITY_BELOW_NORMAL);
  if (m_thread != nullptr) ResumeThread(m_thread);
}

void CBrowserQuantelIconList::StopThumbnailWorker() {
  ++m_generation;
  if (m_thread == nullptr) return;
  StopWorkerThread(m_thread, m_stopEvent, 15000);
  m_job->Detach();
  // A worker that finished by itself never consumed the signal; left set, it would end the next
  // worker at its first test.
  ResetEvent(m_stopEvent);
  CloseHandle(m_thread);
  m_thread = nullptr;
}

LRESULT CBrowserQuantelIconList::OnThumbnailReady(WPARAM image, LPARAM param) {
  // Tested before the image address is used, because a late message may point into a job already
  // released. The low 16 bits hold the generation and the bits above them the index: 0x30002 is
  // picture 3 of generation 2.
  if ((param & 0xFFFF) != (m_generation & 0xFFFF)) return 0;
  const int index = int(param >> 16);
  TaviskRecord* record = m_list && index >= 0 && index < RecordCount() ? m_list->GetAt(index) : nullptr;
  if (!record || image == 0) return 0;
  ImageToBitmap(*reinterpret_cast<const CDib*>(image), &record->largeThumbnail);
  if (m_invalidate) m_invalidate(index);
  return 1;
}

bool CBrowserQuantelIconList::BuildMenu(int index, CBrowserPopupMenu& menu) {
  TaviskRecord* record = m_list && index >= 0 && index < RecordCount() ? m_list->GetAt(index) : nullptr;
  if (!record) return false;
  std::unique_ptr<CQuantelFTPFile> store = m_makeClient ? m_makeClient() : std::make_unique<CQuantelFTPFile>();
  QuantelHeaderInfo header;
  const bool read = store && store->GetHeader(record->texts[5], &header);
  if (store) store->Close();
  if (!read) return false;
  char size[64];
  std::snprintf(size, sizeof size, "%d x %d", int(header.width), int(header.height));
  // Header texts are the store's: each is cut to a menu line's length.
  const auto cut = [](const std::string& text) { return text.substr(0, 255); };
  header.owner = cut(header.owner);
  header.category = cut(header.category);
  header.description = cut(header.description);
  header.updated = cut(header.updated);
  menu.AddInfoItem("File ID ", cut(record->texts[5]));
  menu.AddInfoItem("Volume ", std::to_string(header.volume));
  menu.AddInfoItem("Size ", size);
  menu.AddInfoItem("Owner ", header.owner);
  menu.AddInfoItem("Category ", header.category);
  menu.AddInfoItem("Descrip ", header.description);
  menu.AddInfoItem("Updated ", header.updated);
  // Reached only after the header was read, so a failed request leaves the record's texts as they
  // were. Owner and category are stored in their cut form, at most 255 characters.
  record->texts[0] = header.owner;
  record->texts[2] = size;
  record->texts[4] = header.category;
  return true;
}

}  // namespace kesto
