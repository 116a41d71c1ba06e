#pragma once
// Assets dragged out of the browser and dropped on other windows of the program. A drag offers its
// data under a MIME type named after the asset's drag kind; the data names the record, never its
// address: this process's id, the serial of the drag and the record's row id (Morvent drags: the font
// names). A drop is taken only from this process and only for the drag now running, and the record is
// looked up by id in the list the drag came from. Files dragged from the desktop arrive as a list of
// paths. The drop targets here are plain models; the widgets in browser/ui/ hand them Qt's drag data.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace kesto {

// Drag kinds (apart from the browser's asset kinds).
enum BrowserDragKind : int { kDragPicture = 1, kDragMessage = 2, kDragFont = 3, kDragTavisk = 4, kDragMorvent = 5 };

// The notices a drop target sends its owner.
constexpr UINT kMsgAssetDropped = 0x7EC;        // lParam: const BrowserDropRecord*
constexpr UINT kMsgPictureFileDropped = 0x7EE;  // lParam: const std::string* path
constexpr UINT kMsgMorventFontDropped = 0x7F1;  // lParam: const std::string* name
constexpr UINT kMsgPictureDrop = 0x7F3;         // wParam 1 before a drop of several files, 0 after every file drop

// "KestoBitmap", "KestoMessage", "KestoFont", "KestoTavisk", "KestoMorvent", else "KestoUnknown".
const char* FormatNameOf(int kind);
// The MIME type of a kind: "application/x-kesto-bitmap", ...
std::string MimeTypeOf(int kind);

// The bytes of drag data: 32-bit little-endian integers and length-prefixed strings, read with every
// length checked against the bytes left.
class CSharedStringFile {
public:
  CSharedStringFile() = default;
  explicit CSharedStringFile(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
  void WriteInt(int32_t value);
  void WriteString(const std::string& text);
  bool ReadInt(int32_t* value);
  bool ReadString(std::string& text);
  const std::vector<uint8_t>& Bytes() const { return m_bytes; }
  size_t Left() const { return m_bytes.size() - m_read; }

private:
  std::vector<uint8_t> m_bytes;
  size_t m_read = 0;
};

// What a drop hands its owner for kinds 1 to 4.
struct BrowserDropRecord {
  int kind = 0;
  int32_t recordId = 0;
  uint32_t sourceFrame = 0;  // the browser frame the drag came from
  // The record in the source list (a FontStyleRecord, MessageRecord, BitmapRecord or TaviskRecord by
  // kind), looked up by id at the drop; none when the source list no longer holds it.
  void* record = nullptr;
};

// The drag now running in this process (one at a time).
class BrowserDrag {
public:
  // Begins a drag of a record: the data to offer under MimeTypeOf(kind). `lookup` finds the record by
  // id in the source list while the drag runs.
  static std::vector<uint8_t> Begin(int kind, uint32_t sourceFrame, int32_t recordId, std::function<void*(int32_t)> lookup);
  // A Morvent drag of font names.
  static std::vector<uint8_t> BeginNames(uint32_t sourceFrame, const std::vector<std::string>& names);
  // After the drag ended (dropped or not): its data is refused from now on.
  static void End();
  static uint32_t CurrentSerial();
  // The data written for another process id or serial (what a forged or stale payload holds).
  static std::vector<uint8_t> Forge(int kind, int32_t processId, uint32_t serial, uint32_t sourceFrame, int32_t recordId);

  // Reads the data of a drop: false unless it is this process's current drag and well formed.
  static bool Read(const std::vector<uint8_t>& bytes, int kind, BrowserDropRecord& out);
  static bool ReadNames(const std::vector<uint8_t>& bytes, uint32_t& sourceFrame, std::vector<std::string>& names);
  // The source frame of the data, when it is this process's current drag.
  static std::optional<uint32_t> SourceFrameOf(const std::vector<uint8_t>& bytes);
};

// The data of one drag as a drop target sees it.
struct DropData {
  // The bytes offered under a MIME type, none when not offered.
  std::function<std::optional<std::vector<uint8_t>>(const std::string& mime)> get;
  // Local files dragged from the desktop.
  std::vector<std::string> files;
  // Whether the drag started in this process (QDropEvent::source()).
  bool fromThisProcess = false;
  // Where the drag is, in the target window's coordinates.
  POINT point{};
};

enum DropEffect : int { kDropNone = 0, kDropCopy = 1, kDropMove = 2 };

// The effects a drag of a kind's record allows from a presentation (0 report, 1 icons, 2 icons and
// text): pictures and Tavisk stills copy and move; font styles and messages copy only from the icon
// grid and the report, copy and move from the icon-and-text rows.
int AllowedDropEffects(int assetKind, int presentation);

// Waits for a pressed record to become a drag: the drag starts once the mouse leaves the start
// rectangle or 10 seconds after the press; a press or release of either button, or Escape, cancel it.
class CBrowserDropSource {
public:
  static constexpr int64_t kStartAfterMs = 10000;
  enum State { kIdle, kWaiting, kStarted, kCancelled };

  void OnBeginDrag(const RECT& start, int64_t pressMs);
  State OnMouseMove(POINT at);
  State OnButton();
  State OnEscape();
  State OnTime(int64_t nowMs);
  State GetState() const { return m_state; }
  // Milliseconds until the time rule starts the drag (0 when it is due or nothing waits).
  int64_t MsLeft(int64_t nowMs) const;

private:
  State Finish(State state);

  RECT m_start{};
  int64_t m_pressMs = 0;
  State m_state = kIdle;
};

class CBrowserAssetDropTarget {
public:
  virtual ~CBrowserAssetDropTarget() = default;
  void AddFormat(int kind) { m_kinds.push_back(kind); }
  // Removes the first format of the kind.
  void RemoveFormat(int kind);
  const std::vector<int>& Formats() const { return m_kinds; }

  // The owner's notices (message, wParam, lParam); the owner parameter goes as wParam of 0x7EC.
  std::function<LRESULT(UINT message, WPARAM wParam, LPARAM lParam)> owner;
  WPARAM ownerParam = 0;
  // The browser frame the owner belongs to (a drag back onto it is refused); 0 for none.
  uint32_t ownerFrame = 0;

  virtual DropEffect OnDragOver(const DropData& data) const;
  virtual bool OnDrop(const DropData& data);

protected:
  // The first of the target's kinds the data offers, with its bytes; 0 when none.
  int FirstOffered(const DropData& data, std::vector<uint8_t>* bytes) const;

private:
  std::vector<int> m_kinds;
};

// The browser's picture extensions.
constexpr const char* kPictureExtensions =
    ".BMP.301.CAL.CLP.DCX.EPS.GIF.ICA.ICO.IFF.IMT.JPG.MOD.PCT.PCX.PNG.PSD.NCR.RAS.SGI.TGA.TIF.XBM.XPM.XWD.RGB.VPB";
// A picture file: the last four characters upper-cased are a listed extension or four digits; paths
// longer than 260 characters never are.
bool IsPictureFile(const std::string& path);

// The picture lists' target: desktop picture files too.
class CBrowserBitmapAssetDropTarget : public CBrowserAssetDropTarget {
public:
  // Off while a browser shows another kind than pictures.
  bool acceptFiles = true;
  // While set, a shell file list goes here whole (the message views hand it to their frame) in place
  // of the picture files one by one.
  std::function<void(const std::vector<std::string>& files)> shellFiles;
  DropEffect OnDragOver(const DropData& data) const override;
  bool OnDrop(const DropData& data) override;
};

// A playlist's target: messages of the browser and message files of the desktop, at a point the
// playlist accepts.
class CPlayListDropTarget : public CBrowserAssetDropTarget {
public:
  CPlayListDropTarget() { AddFormat(kDragMessage); }
  std::function<bool()> canDrop;                            // the playlist's test of the drop point
  std::function<void(const std::string& path)> insertFile;  // inserts a message file there
  DropEffect OnDragOver(const DropData& data) const override;
  bool OnDrop(const DropData& data) override;
  // Whether a file is a message file a playlist takes (".KST" or ".ccf", any case).
  static bool IsMessageFile(const std::string& path);
};

struct BitmapRecord;
struct MessageRecord;

// The canvas's target: pictures (the move cursor over an image element, whose picture they replace)
// and Tavisk stills go to the owner as 0x7EC with the image element's node under the drop point, or 0,
// as wParam; a message is opened through the main frame.
class CCanvasAssetDropTarget : public CBrowserAssetDropTarget {
public:
  CCanvasAssetDropTarget() {
    AddFormat(kDragPicture);
    AddFormat(kDragMessage);
    AddFormat(kDragTavisk);
  }
  // The node of the 2D image element under a point of the canvas, none elsewhere.
  std::function<void*(POINT point)> hitTest;
  std::function<void(const MessageRecord& message)> openMessage;
  DropEffect OnDragOver(const DropData& data) const override;
  bool OnDrop(const DropData& data) override;

private:
  void* HitTest(POINT point) const { return hitTest ? hitTest(point) : nullptr; }
};

}  // namespace kesto
