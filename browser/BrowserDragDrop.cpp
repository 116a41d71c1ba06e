/*
 * Carries assets from a browser window to drop targets within the same process. The drag bytes
 * hold only a process id, a serial, the source frame and a record id, or a list of names for
 * Morvent fonts; a record itself is found through a look-up function kept in one mutex-guarded
 * current drag. Begin or BeginNames therefore has to run before a target can read anything, and
 * End makes the bytes stale. Targets take the first registered format on offer, check the header
 * and pass pointers to their callbacks, while dropped files go by path without that header. The
 * drop source separately decides when a mouse press becomes a drag.
 */
#include "browser/BrowserDragDrop.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

#include "assets_db/AssetRecords.h"
#include "browser/BrowserDoc.h"

namespace kesto {

namespace {

// The data of kinds 1 to 4: process id, serial, source frame, record id.
constexpr size_t kRecordWords = 4;

// Serial 0 means that no drag is running, which is why nextSerial starts at 1. The lock guards all
// the other members.
struct CurrentDrag {
  std::mutex lock;
  uint32_t serial = 0;
  uint32_t nextSerial = 1;
  std::function<void*(int32_t)> lookup;
};

CurrentDrag& Current() {
  static CurrentDrag drag;
  return drag;
}

int32_t ProcessId() { return int32_t(::getpid()); }

// Gives the last four characters in upper case, so "a.png" yields ".PNG"; a shorter path comes
// back whole. The cast to unsigned char is needed because toupper is undefined for negative char
// values.
std::string UpperTail(const std::string& path) {
  std::string tail = path.size() >= 4 ? path.substr(path.size() - 4) : path;
  for (char& c : tail) c = char(std::toupper(static_cast<unsigned char>(c)));
  return tail;
}

// The header of the data when it is this process's current drag: the source frame, the reader after it.
bool ReadHeader(CSharedStringFile& file, uint32_t& sourceFrame) {
  // The test for serial 0 refuses data carrying a zero serial while no drag runs, which would
  // otherwise match. CurrentSerial takes the drag lock, so a caller must not hold it already. The
  // frame is set only on success.
  int32_t pid = 0, serial = 0, frame = 0;
  if (!file.ReadInt(&pid) || !file.ReadInt(&serial) || !file.ReadInt(&frame)) return false;
  const uint32_t current = BrowserDrag::CurrentSerial();
  if (pid != ProcessId() || current == 0 || uint32_t(serial) != current) return false;
  sourceFrame = uint32_t(frame);
  return true;
}

}  // namespace

// MimeTypeOf cuts off the first five characters, so every name returned here has to begin with
// "Kesto".
const char* FormatNameOf(int kind) {
  switch (kind) {
    case kDragPicture: return "KestoBitmap";
    case kDragMessage: return "KestoMessage";
    case kDragFont: return "KestoFont";
    case kDragTavisk: return "KestoTavisk";
    case kDragMorvent: return "KestoMorvent";
    default: return "KestoUnknown";
  }
}

// For kDragFont, "KestoFont" loses its prefix and becomes "application/x-kesto-font".
std::string MimeTypeOf(int kind) {
  std::string name = FormatNameOf(kind) + 5;  // after "Kesto"
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  return "application/x-kesto-" + name;
}

// ---- the drag data ----

void CSharedStringFile::WriteInt(int32_t value) {
  // Lowest byte first: 258 is stored as 2, 1, 0, 0. The shift works on the unsigned value so that
  // negative numbers keep their bit pattern.
  for (int i = 0; i < 4; ++i) m_bytes.push_back(uint8_t(uint32_t(value) >> (8 * i)));
}

// The length word comes first and no terminator follows, so "abc" takes seven bytes and a text may
// contain zero bytes.
void CSharedStringFile::WriteString(const std::string& text) {
  WriteInt(int32_t(text.size()));
  m_bytes.insert(m_bytes.end(), text.begin(), text.end());
}

// With fewer than four bytes left the read position stays where it was. A null pointer skips the
// word.
bool CSharedStringFile::ReadInt(int32_t* value) {
  if (Left() < 4) return false;
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(m_bytes[m_read + size_t(i)]) << (8 * i);
  m_read += 4;
  if (value) *value = int32_t(v);
  return true;
}

bool CSharedStringFile::ReadString(std::string& text) {
  int32_t length = 0;
  // The sign is tested before the conversion to size_t, which would turn a negative length into a
  // huge one. On a bad length the text is unchanged, but the length word has already been
  // consumed.
  if (!ReadInt(&length) || length < 0 || size_t(length) > Left()) return false;
  text.assign(reinterpret_cast<const char*>(m_bytes.data() + m_read), size_t(length));
  m_read += size_t(length);
  return true;
}

// ---- the current drag ----

std::vector<uint8_t> BrowserDrag::Begin(int kind, uint32_t sourceFrame, int32_t recordId,
                                        std::function<void*(int32_t)> lookup) {
  CurrentDrag& drag = Current();
  uint32_t serial;
  {
    // Serial and look-up change under one lock. A new drag replaces the previous one, whose bytes
    // then fail the header check.
    std::lock_guard<std::mutex> guard(drag.lock);
    serial = drag.serial = drag.nextSerial++;
    drag.lookup = std::move(lookup);
  }
  return Forge(kind, ProcessId(), serial, sourceFrame, recordId);
}

std::vector<uint8_t> BrowserDrag::BeginNames(uint32_t sourceFrame, const std::vector<std::string>& names) {
  CurrentDrag& drag = Current();
  uint32_t serial;
  {
    std::lock_guard<std::mutex> guard(drag.lock);
    serial = drag.serial = drag.nextSerial++;
    // Names travel in the bytes themselves, so there is no record to look up.
    drag.lookup = nullptr;
  }
  CSharedStringFile file;
  file.WriteInt(ProcessId());
  file.WriteInt(int32_t(serial));
  file.WriteInt(int32_t(sourceFrame));
  // The count takes the place of the record id as the fourth word; the names follow it.
  file.WriteInt(int32_t(names.size()));
  for (const std::string& name : names) file.WriteString(name);
  return file.Bytes();
}

void BrowserDrag::End() {
  CurrentDrag& drag = Current();
  std::lock_guard<std::mutex> guard(drag.lock);
  // Clearing the serial invalidates bytes a target may still hold, and dropping the look-up
  // releases whatever it captured.
  drag.serial = 0;
  drag.lookup = nullptr;
}

uint32_t BrowserDrag::CurrentSerial() {
  CurrentDrag& drag = Current();
  std::lock_guard<std::mutex> guard(drag.lock);
  return drag.serial;
}

// The kind is not written into the bytes; a reader knows it only from the format under which they
// were offered.
std::vector<uint8_t> BrowserDrag::Forge(int, int32_t processId, uint32_t serial, uint32_t sourceFrame, int32_t recordId) {
  CSharedStringFile file;
  file.WriteInt(processId);
  file.WriteInt(int32_t(serial));
  file.WriteInt(int32_t(sourceFrame));
  file.WriteInt(recordId);
  return file.Bytes();
}

bool BrowserDrag::Read(const std::vector<uint8_t>& bytes, int kind, BrowserDropRecord& out) {
  CSharedStringFile file(bytes);
  uint32_t frame = 0;
  int32_t id = 0;
  // A record is exactly 16 bytes, so longer or shorter data is refused before its header is read.
  if (bytes.size() != kRecordWords * 4 || !ReadHeader(file, frame) || !file.ReadInt(&id)) return false;
  std::function<void*(int32_t)> lookup;
  {
    std::lock_guard<std::mutex> guard(Current().lock);
    // The look-up is copied here and called after the lock is released, so it may itself use
    // BrowserDrag without deadlocking on the mutex.
    lookup = Current().lookup;
  }
  // The output is filled even when the look-up finds nothing; callers must go by the return value
  // before using the record pointer.
  out = BrowserDropRecord{kind, id, frame, lookup ? lookup(id) : nullptr};
  return out.record != nullptr;
}

bool BrowserDrag::ReadNames(const std::vector<uint8_t>& bytes, uint32_t& sourceFrame, std::vector<std::string>& names) {
  CSharedStringFile file(bytes);
  int32_t count = 0;
  // A failure further down can leave the names read so far in the list, so its content counts only
  // when the result is true.
  names.clear();
  if (!ReadHeader(file, sourceFrame) || !file.ReadInt(&count) || count < 0) return false;
  // Every name needs at least its length word: a count beyond the bytes left is refused at once.
  if (size_t(count) > file.Left() / 4) return false;
  for (int32_t i = 0; i < count; ++i) {
    std::string name;
    if (!file.ReadString(name)) return false;
    names.push_back(std::move(name));
  }
  return true;
}

std::optional<uint32_t> BrowserDrag::SourceFrameOf(const std::vector<uint8_t>& bytes) {
  CSharedStringFile file(bytes);
  uint32_t frame = 0;
  if (!ReadHeader(file, frame)) return std::nullopt;
  return frame;
}

// ---- the generic target ----

void CBrowserAssetDropTarget::RemoveFormat(int kind) {
  const auto at = std::find(m_kinds.begin(), m_kinds.end(), kind);
  if (at != m_kinds.end()) m_kinds.erase(at);
}

// The order of m_kinds is the order of preference when a drag offers several formats. Data from
// another process gives 0, the value for no match, since record pointers mean nothing across
// processes.
int CBrowserAssetDropTarget::FirstOffered(const DropData& data, std::vector<uint8_t>* bytes) const {
  if (!data.fromThisProcess || !data.get) return 0;
  for (int kind : m_kinds)
    if (auto offered = data.get(MimeTypeOf(kind))) {
      if (bytes) *bytes = std::move(*offered);
      return kind;
    }
  return 0;
}

DropEffect CBrowserAssetDropTarget::OnDragOver(const DropData& data) const {
  std::vector<uint8_t> bytes;
  if (FirstOffered(data, &bytes) == 0) return kDropNone;
  // Name lists begin with the same three header words as records, so this check serves both.
  const std::optional<uint32_t> source = BrowserDrag::SourceFrameOf(bytes);
  if (!source) return kDropNone;
  // A drag back onto its own browser is refused.
  return *source != ownerFrame ? kDropCopy : kDropNone;
}

bool CBrowserAssetDropTarget::OnDrop(const DropData& data) {
  std::vector<uint8_t> bytes;
  const int kind = FirstOffered(data, &bytes);
  if (kind == 0) return false;
  if (kind == kDragMorvent) {
    uint32_t frame = 0;
    std::vector<std::string> names;
    if (!BrowserDrag::ReadNames(bytes, frame, names)) return false;
    // The owner gets a pointer into the local list, valid only during the call; it must copy a
    // name it wants to keep.
    for (const std::string& name : names)
      if (owner) owner(kMsgMorventFontDropped, 0, LPARAM(&name));
    return true;
  }
  BrowserDropRecord record;
  if (!BrowserDrag::Read(bytes, kind, record) || record.sourceFrame == ownerFrame) return false;
  // The record description lives on this stack frame, so the owner must finish with it before
  // returning.
  if (owner) owner(kMsgAssetDropped, ownerParam, LPARAM(&record));
  return true;
}

// ---- pictures ----

bool IsPictureFile(const std::string& path) {
  if (path.size() > 260 || path.size() < 4) return false;
  const std::string tail = UpperTail(path);
  // A path ending in four digits, such as "font.0065", passes as a picture without a known
  // extension.
  if (std::all_of(tail.begin(), tail.end(), [](char c) { return c >= '0' && c <= '9'; })) return true;
  const std::string list = kPictureExtensions;
  // The list is a run of four-character entries without separators. Stepping by four compares
  // whole entries only, so a tail cannot match across the border of two.
  for (size_t at = 0; at + 4 <= list.size(); at += 4)
    if (list.compare(at, 4, tail) == 0) return true;
  return false;
}

DropEffect CBrowserBitmapAssetDropTarget::OnDragOver(const DropData& data) const {
  if (shellFiles && !data.files.empty()) return kDropCopy;
  if (acceptFiles && std::any_of(data.files.begin(), data.files.end(), IsPictureFile)) return kDropCopy;
  return CBrowserAssetDropTarget::OnDragOver(data);
}

bool CBrowserBitmapAssetDropTarget::OnDrop(const DropData& data) {
  // When shellFiles is set it takes the whole file list unfiltered, ahead of the picture handling
  // below.
  if (shellFiles && !data.files.empty()) {
    shellFiles(data.files);
    return true;
  }
  if (data.files.empty() || !acceptFiles) return CBrowserAssetDropTarget::OnDrop(data);
  // Several files are bracketed by kMsgPictureDrop with 1 before and 0 after. A single file gets
  // only the closing message.
  if (data.files.size() > 1 && owner) owner(kMsgPictureDrop, 1, 0);
  for (const std::string& path : data.files)
    if (IsPictureFile(path) && owner) owner(kMsgPictureFileDropped, 0, LPARAM(&path));
  if (owner) owner(kMsgPictureDrop, 0, 0);
  return true;
}

// ---- playlists ----

bool CPlayListDropTarget::IsMessageFile(const std::string& path) {
  const std::string tail = UpperTail(path);
  return tail == ".KST" || tail == ".CCF";
}

DropEffect CPlayListDropTarget::OnDragOver(const DropData& data) const {
  if (!canDrop || !canDrop()) return kDropNone;
  if (FirstOffered(data, nullptr) == kDragMessage) return kDropCopy;
  return std::any_of(data.files.begin(), data.files.end(), IsMessageFile) ? kDropCopy : kDropNone;
}

bool CPlayListDropTarget::OnDrop(const DropData& data) {
  if (!insertFile) return false;
  // Files take precedence; the browser record is read only when the drop has none.
  if (data.files.empty()) {
    std::vector<uint8_t> bytes;
    BrowserDropRecord record;
    if (FirstOffered(data, &bytes) != kDragMessage || !BrowserDrag::Read(bytes, kDragMessage, record)) return false;
    insertFile(static_cast<const MessageRecord*>(record.record)->pathAndFile);
    return true;
  }
  // Only the first message file is inserted, and a drop without one still counts as handled.
  const auto file = std::find_if(data.files.begin(), data.files.end(), IsMessageFile);
  if (file != data.files.end()) insertFile(*file);
  return true;
}

// ---- the canvas ----

DropEffect CCanvasAssetDropTarget::OnDragOver(const DropData& data) const {
  std::vector<uint8_t> bytes;
  const int kind = FirstOffered(data, &bytes);
  if (kind == 0 || !BrowserDrag::SourceFrameOf(bytes)) return kDropNone;
  // A picture over an image element replaces that element's picture.
  if (kind == kDragPicture && HitTest(data.point) != nullptr) return kDropMove;
  return kDropCopy;
}

bool CCanvasAssetDropTarget::OnDrop(const DropData& data) {
  std::vector<uint8_t> bytes;
  const int kind = FirstOffered(data, &bytes);
  BrowserDropRecord record;
  if (kind == 0 || !BrowserDrag::Read(bytes, kind, record)) return false;
  // A message is opened through its own callback instead of being sent to the owner as an asset.
  if (kind == kDragMessage) {
    if (openMessage) openMessage(*static_cast<const MessageRecord*>(record.record));
    return true;
  }
  // The element under the pointer travels in the first parameter, 0 when there is none.
  if (owner) owner(kMsgAssetDropped, WPARAM(HitTest(data.point)), LPARAM(&record));
  return true;
}

// ---- the drag source ----

int AllowedDropEffects(int assetKind, int presentation) {
  // Fonts with presentation 0 allow copying only; with presentation 2, or for pictures, moving is
  // allowed too.
  const bool copyOnly = (assetKind == kAssetFonts || assetKind == kAssetMessages) && presentation != 2;
  return copyOnly ? kDropCopy : kDropCopy | kDropMove;
}

void CBrowserDropSource::OnBeginDrag(const RECT& start, int64_t pressMs) {
  m_start = start;
  m_pressMs = pressMs;
  m_state = kWaiting;
}

// Only a waiting press can change state, so the first outcome stands: Escape after the drag has
// started still returns kStarted.
CBrowserDropSource::State CBrowserDropSource::Finish(State state) {
  if (m_state == kWaiting) m_state = state;
  return m_state;
}

CBrowserDropSource::State CBrowserDropSource::OnMouseMove(POINT at) {
  // Right and bottom edges lie outside: with left 10 and right 14, x = 13 keeps waiting and x = 14
  // starts the drag.
  const bool inside = at.x >= m_start.left && at.x < m_start.right && at.y >= m_start.top && at.y < m_start.bottom;
  return inside ? m_state : Finish(kStarted);
}

CBrowserDropSource::State CBrowserDropSource::OnButton() { return Finish(kCancelled); }

CBrowserDropSource::State CBrowserDropSource::OnEscape() { return Finish(kCancelled); }

CBrowserDropSource::State CBrowserDropSource::OnTime(int64_t nowMs) {
  // Holding the button long enough starts the drag even without movement.
  return nowMs - m_pressMs >= kStartAfterMs ? Finish(kStarted) : m_state;
}

int64_t CBrowserDropSource::MsLeft(int64_t nowMs) const {
  if (m_state != kWaiting) return 0;
  // For a press at 1000 asked about at 1050, the result is kStartAfterMs less 50, never below 0.
  return std::max<int64_t>(0, kStartAfterMs - (nowMs - m_pressMs));
}

}  // namespace kesto
