#pragma once
// The record lists of a browser document, one per asset kind. Each list owns its records; views and
// dialogs keep pointers into them. The message and picture lists also watch the files their records
// name and tell their notify receiver when one changes.

#include <cctype>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets_db/AssetRecords.h"
#include "assets_db/FileWatch.h"
#include "outside/velmar2dcg/Dib.h"

class BitmapFontRecord;

namespace kesto {

class Paths;

// One entry of the Tavisk, Quantel and Morvent lists. The second text is the name; the sixth the source
// label ("Tavisk") or the Quantel file id; `state` is 1 for an entry a server list made.
struct TaviskRecord {
  int32_t number = 0;
  CDib largeThumbnail;
  CDib smallThumbnail;
  std::string texts[6];
  int32_t value = 0;
  int32_t state = 0;
};

class CFontStyleList {
public:
  void Add(std::unique_ptr<FontStyleRecord> record) { m_records.push_back(std::move(record)); }
  void RemoveAll() { m_records.clear(); }
  int GetSize() const { return int(m_records.size()); }
  FontStyleRecord* GetAt(int i) const { return i >= 0 && i < GetSize() ? m_records[size_t(i)].get() : nullptr; }
  // The first style whose 16-byte GUID is `guid`.
  FontStyleRecord* FindByGuid(const uint8_t* guid) const;
  // The first style of exactly that name (case counts).
  FontStyleRecord* FindByName(const std::string& name) const;

private:
  std::vector<std::unique_ptr<FontStyleRecord>> m_records;
};

// The message list (2037) and the picture list (2038) differ only in their record and notice.
template <class Record, UINT Notice>
class CWatchedAssetList {
public:
  static constexpr UINT kNotice = Notice;

  explicit CWatchedAssetList(const Paths* paths = nullptr) : m_watch(paths) {}

  // Watched (when the switch is on) and appended.
  void Add(std::unique_ptr<Record> record) {
    if (m_watchSwitch && record) m_watch.AddWatch(record->pathAndFile, m_notify, Notice);
    m_records.push_back(std::move(record));
  }
  // The end of a load: the registered files are followed from now on.
  void StartWatch() {
    if (m_watchSwitch) m_watch.Start();
  }
  void RemoveAll() {
    m_watch.StopAll();
    m_records.clear();
  }
  // The records' files are watched again for another notify window (a list loaded before its window).
  void Rewatch(ReceiverId window) {
    m_notify = window;
    m_watch.StopAll();
    if (!m_watchSwitch) return;
    for (const auto& record : m_records) m_watch.AddWatch(record->pathAndFile, m_notify, Notice);
    m_watch.Start();
  }
  // A watched file's notice: the record of that file takes its state (1 there, 2 gone after a removal or
  // as the old name of a rename). Its index, or -1 when no record has the file.
  int TakeFileNotice(WPARAM id, LPARAM action) {
    const char* path = m_watch.GetPath(int(id));
    const int index = path ? IndexOfPath(path) : -1;
    if (index < 0) return -1;
    const bool present = action != kFileRemoved && action != kFileRenamedFrom;
    m_records[size_t(index)]->fileState = present ? FileExists : FileMissing;
    return index;
  }
  int GetSize() const { return int(m_records.size()); }
  Record* GetAt(int i) const { return i >= 0 && i < GetSize() ? m_records[size_t(i)].get() : nullptr; }
  // The first record whose path and file is `path`, ignoring case; -1 for none.
  int IndexOfPath(const std::string& path) const;
  // The first record of exactly that title.
  Record* FindByTitle(const std::string& title) const;

  CPathAndFileWatch& Watch() { return m_watch; }
  void SetNotifyWindow(ReceiverId window) { m_notify = window; }
  ReceiverId NotifyWindow() const { return m_notify; }
  void SetWatchSwitch(bool on) { m_watchSwitch = on; }
  bool WatchSwitch() const { return m_watchSwitch; }
  int32_t kind = 0;  // set by the document and the views around drops; the list does not read it

private:
  std::vector<std::unique_ptr<Record>> m_records;
  CPathAndFileWatch m_watch;  // declared after the records: it stops before they go
  ReceiverId m_notify = 0;
  bool m_watchSwitch = true;
};

using CMessageList = CWatchedAssetList<MessageRecord, 2037>;
using CBitmapList = CWatchedAssetList<BitmapRecord, 2038>;

class CTaviskList {
public:
  void Append(std::unique_ptr<TaviskRecord> record) { m_records.push_back(std::move(record)); }
  void RemoveAll() { m_records.clear(); }
  int GetSize() const { return int(m_records.size()); }
  TaviskRecord* GetAt(int i) const { return i >= 0 && i < GetSize() ? m_records[size_t(i)].get() : nullptr; }

private:
  std::vector<std::unique_ptr<TaviskRecord>> m_records;
};
class CMorventList : public CTaviskList {};

// Loaded bitmap fonts, each held by one share that the list gives back.
class CBitmapFontList {
public:
  CBitmapFontList() = default;
  CBitmapFontList(const CBitmapFontList&) = delete;
  CBitmapFontList& operator=(const CBitmapFontList&) = delete;
  ~CBitmapFontList() { RemoveAll(); }
  void Add(BitmapFontRecord* font) { m_fonts.push_back(font); }
  void RemoveAll();
  int GetSize() const { return int(m_fonts.size()); }
  BitmapFontRecord* GetAt(int i) const { return i >= 0 && i < GetSize() ? m_fonts[size_t(i)] : nullptr; }

private:
  std::vector<BitmapFontRecord*> m_fonts;
};

// Asks whether `count` selected items are to be deleted ("Delete Selection"); with `paths`, then whether
// their files go from disk too. Only files inside `allowedFolders` (the messages and pictures folders)
// are deleted; any other is named and kept. A file that cannot be deleted is named with the reason, and
// the rest are still tried. True when the operator said OK to the first question.
bool ConfirmDeleteItems(ReceiverId parent, int count, const std::vector<std::string>* paths,
                        const std::vector<std::string>& allowedFolders, const Paths* storedPaths = nullptr);

// Removes a record's file when it lies inside one of `allowedFolders`; false with the reason otherwise.
bool DeleteAssetFile(const std::string& path, const std::vector<std::string>& allowedFolders,
                     const Paths* storedPaths, std::string* reason);

// ---- templates ----

template <class Record, UINT Notice>
int CWatchedAssetList<Record, Notice>::IndexOfPath(const std::string& path) const {
  for (size_t i = 0; i < m_records.size(); ++i) {
    const std::string& p = m_records[i]->pathAndFile;
    if (p.size() != path.size()) continue;
    bool same = true;
    for (size_t c = 0; c < p.size() && same; ++c)
      same = std::tolower(static_cast<unsigned char>(p[c])) == std::tolower(static_cast<unsigned char>(path[c]));
    if (same) return int(i);
  }
  return -1;
}

template <class Record, UINT Notice>
Record* CWatchedAssetList<Record, Notice>::FindByTitle(const std::string& title) const {
  for (const auto& record : m_records)
    if (record->title == title) return record.get();
  return nullptr;
}

}  // namespace kesto
