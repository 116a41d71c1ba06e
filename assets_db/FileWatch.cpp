/*
 * Follows name changes in folders through inotify and posts them to the receivers registered for
 * each file name. CPathAndFileWatch splits a path into folder and name and keeps one CFileWatch
 * per folder; each of those runs a worker thread in Watch. Watcher and worker meet in Shared,
 * where the lock guards the name table, while the descriptors are set before the thread starts. An
 * eventfd wakes the worker to stop it, and a promise tells the destructor that it has finished.
 */
#include "assets_db/FileWatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "platform/Paths.h"

namespace kesto {

// What the worker and the watcher share; the worker keeps it alive when a stop had to give up on it.
struct CFileWatch::Shared {
  std::mutex lock;
  std::map<std::string, std::vector<FileWatchSubscriber>> names;
  int inotifyFd = -1;
  int wakeFd = -1;
  std::thread worker;
  std::future<void> finished;

  // Runs when the last owner lets go, so a detached worker never polls descriptors that were
  // closed under it.
  ~Shared() {
    if (inotifyFd >= 0) close(inotifyFd);
    if (wakeFd >= 0) close(wakeFd);
  }

  void Notify(const std::string& name, LPARAM action) {
    // The list is copied so that messages are posted after the lock is released.
    std::vector<FileWatchSubscriber> to;
    {
      std::lock_guard guard(lock);
      auto it = names.find(name);
      if (it == names.end()) return;
      to = it->second;
    }
    for (const FileWatchSubscriber& s : to) PostMessage(s.window, s.message, s.parameter, action);
  }
};

namespace {

LPARAM ActionOf(uint32_t mask) {
  if (mask & IN_CREATE) return kFileAdded;
  if (mask & IN_MOVED_TO) return kFileRenamedTo;
  if (mask & IN_DELETE) return kFileRemoved;
  if (mask & IN_MOVED_FROM) return kFileRenamedFrom;
  return 0;
}

// The thread's whole life: one look for missing files, then events until the stop or a failed
// read. With no inotify descriptor the loop is skipped and the worker ends after the first look.
void Watch(const std::shared_ptr<CFileWatch::Shared>& shared, std::string folder, std::promise<void> done) {
  auto& s = *shared;
  // Files missing at the start are reported at once.
  std::vector<std::string> missing;
  {
    std::lock_guard guard(s.lock);
    for (const auto& [name, subscribers] : s.names) {
      std::error_code ec;
      if (!std::filesystem::exists(std::filesystem::path(folder) / name, ec)) missing.push_back(name);
    }
  }
  for (const std::string& name : missing) s.Notify(name, kFileRemoved);

  // The kernel writes inotify_event records straight into this buffer, so it needs their
  // alignment.
  alignas(inotify_event) char buffer[4096];
  while (s.inotifyFd >= 0) {
    pollfd fds[2] = {{s.inotifyFd, POLLIN, 0}, {s.wakeFd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents) break;  // the stop
    const ssize_t n = read(s.inotifyFd, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      const LPARAM action = ActionOf(event->mask);
      // An event with no name concerns the folder itself and matches no registered file.
      if (action && event->len > 0) s.Notify(std::string(event->name), action);
      // Records vary in size: the header is followed by len bytes of name, including its zero
      // padding.
      at += ssize_t(sizeof(inotify_event) + event->len);
    }
  }
  done.set_value();
}

}  // namespace

CFileWatch::CFileWatch(std::string folder) : m_folder(std::move(folder)), m_shared(std::make_shared<Shared>()) {}

CFileWatch::~CFileWatch() {
  if (!m_started) return;
  Shared& s = *m_shared;
  const uint64_t one = 1;
  if (write(s.wakeFd, &one, sizeof one) < 0) {
    // The worker cannot be woken: leave it the shared state and go.
    s.worker.detach();
    return;
  }
  if (s.finished.wait_for(std::chrono::seconds(3)) == std::future_status::ready) s.worker.join();
  else s.worker.detach();  // it ends on its own and frees what it shares
}

bool CFileWatch::AddSubscriber(const std::string& name, ReceiverId window, UINT message, WPARAM parameter) {
  std::lock_guard guard(m_shared->lock);
  auto [it, fresh] = m_shared->names.try_emplace(name);
  // A name may hold several subscribers, even equal ones, and each gets its own message.
  it->second.push_back({window, message, parameter});
  return fresh;
}

int CFileWatch::RemoveName(const std::string& name) {
  std::lock_guard guard(m_shared->lock);
  m_shared->names.erase(name);
  return int(m_shared->names.size());
}

void CFileWatch::Start() {
  if (m_started) return;
  m_started = true;
  Shared& s = *m_shared;
  s.wakeFd = eventfd(0, EFD_CLOEXEC);
  s.inotifyFd = inotify_init1(IN_CLOEXEC);
  // A folder that cannot be watched reports only what the first look finds.
  if (s.inotifyFd >= 0 &&
      inotify_add_watch(s.inotifyFd, m_folder.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR) < 0) {
    // Setting the descriptor to -1 is what makes the worker skip its event loop.
    close(s.inotifyFd);
    s.inotifyFd = -1;
  }
  std::promise<void> done;
  s.finished = done.get_future();
  s.worker = std::thread(Watch, m_shared, m_folder, std::move(done));
}

// Cuts the path at its last separator: "/art/a.png" gives "/art" and "a.png", and "/a.png" gives
// "/" and "a.png". A path that cannot be resolved is cut as it stands.
bool CPathAndFileWatch::Split(const std::string& path, std::string* folder, std::string* name) const {
  if (path.find_first_of("\\/") == std::string::npos) return false;
  std::string file = path;
  bool resolved = false;
  if (m_paths && !Paths::IsNativeAbsolute(path) && Paths::IsAbsolute(path)) {
    if (auto onDisk = m_paths->Resolve(path)) {
      file = onDisk->string();
      resolved = true;
    }
  }
  // On disk a backslash can be part of a file name, so a resolved path is cut only at "/".
  const size_t cut = file.find_last_of(resolved ? "/" : "\\/");
  if (cut == std::string::npos) return false;
  *folder = file.substr(0, cut);
  if (folder->empty()) *folder = "/";
  *name = file.substr(cut + 1);
  return true;
}

BOOL CPathAndFileWatch::AddWatch(const std::string& path, ReceiverId window, UINT message) {
  std::string folder, name;
  if (!Split(path, &folder, &name)) return FALSE;
  auto& watcher = m_folders[folder];
  if (!watcher) watcher = std::make_unique<CFileWatch>(folder);
  const int id = m_nextId++;
  m_ids[id] = path;
  // The name must be registered before Start, so that a new worker's first look includes it.
  watcher->AddSubscriber(name, window, message, WPARAM(id));
  if (m_started) watcher->Start();
  return TRUE;
}

BOOL CPathAndFileWatch::RemoveWatch(const std::string& path) {
  std::string folder, name;
  if (!Split(path, &folder, &name)) return FALSE;
  auto it = m_folders.find(folder);
  // Erasing the folder runs the watcher's destructor, which may wait for the worker. The
  // identifier stays in m_ids, so GetPath still answers for messages already posted.
  if (it != m_folders.end() && it->second->RemoveName(name) == 0) m_folders.erase(it);
  return TRUE;
}

void CPathAndFileWatch::Start() {
  if (m_started) return;
  for (auto& [folder, watcher] : m_folders) watcher->Start();
  m_started = true;
}

void CPathAndFileWatch::StopAll() {
  m_folders.clear();
  m_ids.clear();
  m_started = false;
}

// The pointer belongs to the table and holds until StopAll.
const char* CPathAndFileWatch::GetPath(int id) const {
  auto it = m_ids.find(id);
  return it == m_ids.end() ? nullptr : it->second.c_str();
}

}  // namespace kesto
