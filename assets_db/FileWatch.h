#pragma once
// Watching the files behind message and picture records: CPathAndFileWatch groups the registered files
// by folder and runs one CFileWatch per folder, whose worker thread follows the folder's name changes
// (inotify) and posts a message to every receiver that registered a changed file. The message carries
// the registration identifier and the change: 1 added, 2 removed, 4 old name of a rename, 5 new name of
// a rename. Writes into a file report nothing.
//
// Names match exactly, as the file system compares them; a stored Windows path is resolved to its file
// first (platform/Paths), so two spellings of one folder share a watcher.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/MessageHub.h"

namespace kesto {

class Paths;

enum FileWatchAction : LPARAM { kFileAdded = 1, kFileRemoved = 2, kFileRenamedFrom = 4, kFileRenamedTo = 5 };

struct FileWatchSubscriber {
  ReceiverId window = 0;
  UINT message = 0;
  WPARAM parameter = 0;
};

class CFileWatch {
public:
  explicit CFileWatch(std::string folder);
  // Stops the worker (waiting at most 3 s for it).
  ~CFileWatch();
  CFileWatch(const CFileWatch&) = delete;
  CFileWatch& operator=(const CFileWatch&) = delete;

  // True when the name was new.
  bool AddSubscriber(const std::string& name, ReceiverId window, UINT message, WPARAM parameter);
  // Forgets the name's subscribers; the number of names left.
  int RemoveName(const std::string& name);
  // Reports the registered files that are missing now, then follows the folder's changes. Once.
  void Start();
  bool Started() const { return m_started; }
  const std::string& Folder() const { return m_folder; }

  struct Shared;  // between the watcher and its worker

private:
  std::string m_folder;
  std::shared_ptr<Shared> m_shared;
  bool m_started = false;
};

class CPathAndFileWatch {
public:
  // `paths` resolves stored Windows paths (none: paths are taken as they are); not owned.
  explicit CPathAndFileWatch(const Paths* paths = nullptr) : m_paths(paths) {}
  ~CPathAndFileWatch() { StopAll(); }
  CPathAndFileWatch(const CPathAndFileWatch&) = delete;
  CPathAndFileWatch& operator=(const CPathAndFileWatch&) = delete;

  // FALSE for a path without a folder. Every call registers anew, under a new identifier.
  BOOL AddWatch(const std::string& path, ReceiverId window, UINT message);
  // FALSE for a path without a folder. A folder left without names loses its watcher.
  BOOL RemoveWatch(const std::string& path);
  // Starts every folder's watcher; a folder registered later starts at once.
  void Start();
  // Stops and forgets every watcher and every identifier (identifiers are not given out again).
  void StopAll();
  // The path registered under an identifier; null for one never given out (or forgotten by StopAll).
  const char* GetPath(int id) const;
  size_t FolderCount() const { return m_folders.size(); }

private:
  bool Split(const std::string& path, std::string* folder, std::string* name) const;

  const Paths* m_paths;
  std::map<std::string, std::unique_ptr<CFileWatch>> m_folders;
  std::map<int, std::string> m_ids;
  int m_nextId = 0;
  bool m_started = false;
};

}  // namespace kesto
