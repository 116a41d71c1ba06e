#pragma once
// A file of the Tavisk still and clip server. Made with a port (5680, the still store's port unless the
// host setting names one) it is a connection to the still store for listing, thumbnails and transfers;
// made with a still name or a channel code and 0 it stands for that still or channel on the store; made
// with a path and 1 it reads a Tavisk clip file of our own layout (FORMATS.md, "Tavisk clip"): frames of
// 32-bit pixels behind a short header. The server calls and the framing are in FORMATS.md ("Tavisk
// server connection"); every call blocks for at most the time-out and answers true (1) on success.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "outside/velmar2dcg/VlmSocketFile.h"

// What the store keeps with a still (or a channel's picture): text 0 the still number, 1 the picture
// path (not empty when the still exists), 2 and 3 width and height, 15 the description, 16 to 23 the
// user fields 1 to 8, 28 and 29 two further texts. Every text is at most kMaxText characters.
struct TaviskFileInfo {
  static constexpr int kTexts = 32;
  static constexpr size_t kMaxText = 255;
  std::array<std::string, kTexts> text;
  int StillNumber() const;
  bool Exists() const { return !text[1].empty(); }
};

// The engine's ready event: every server call takes it first (waiting at most the time-out) and sets it
// after, so that users of the Tavisk interface on several threads take turns. Without a wait function
// nothing is waited for. The program binds it to its "TaviskReady" event.
struct TaviskReadyEvent {
  std::function<bool(int milliseconds)> wait;
  std::function<void()> set;
  bool Wait(int milliseconds) const { return !wait || wait(milliseconds); }
  void Set() const {
    if (set) set();
  }
};

class CTaviskFile : public CVlmSocketFile {
public:
  static constexpr int kStillPort = 5680;
  static constexpr uint32_t kVersion = 1;
  static constexpr uint32_t kMaxSide = 8192;
  // The store's thumbnails: 133 by 100 pixels of 32 bits.
  static constexpr int kThumbnailWidth = 133, kThumbnailHeight = 100;
  // Stills and channel pictures the store sends or takes are at most this many pixels a side.
  static constexpr int kMaxStillSide = 4096;
  // At most this many names in one list.
  static constexpr size_t kMaxListNames = 100000;

  // A connection to the store (kStillPort, or another default port).
  explicit CTaviskFile(int port);
  // `mode` 0: the still or channel `name` on the store; 1: the clip file at the path (IsValid tells
  // whether it could be read).
  CTaviskFile(const std::string& name, int mode);
  ~CTaviskFile() override;

  // ---- the engine's settings of the still store (process-wide) ----
  // Host of the store, a name or numeric address, optionally with ":port".
  std::string Hostname() const;
  void Hostname(const std::string& host);
  // Browsing the store is in use.
  static bool EnableBrowser();
  void EnableBrowser(bool on);
  // The clip player (the recorder of CTaviskDDR) is in use.
  static void EnableDDR(bool on);
  static bool EnableDDR();
  // Still numbers have 4 or 8 digits: the format is "%04d" or "%08d".
  void SetFormatLength(int digits);
  static std::string GetFormat();

  // ---- the store ----
  // Opens the connection; `retry` (1) drops an open one first.
  virtual int Connect(int retry);
  int GetLastHWError(char* buffer, int size) const { return CVlmSocketFile::GetLastHWError(buffer, size); }
  // The names of the stills that pass the filter (the Tavisk filter syntax), or of the numbers first to
  // last; the list is kept for FileListSize and FileListName.
  int GenerateFileList(const std::string& filter);
  int GenerateFileList(int first, int last);
  int FileListSize() const { return int(m_names.size()); }
  // The name of list entry i in the number format; 0 outside the list.
  int FileListName(int i, std::string& name) const;
  // What the store keeps of this object's still or channel; also becomes latestInfo. False when the
  // store has no such still.
  int GetFileInfo(TaviskFileInfo& info);
  int GetFileInfo();
  // The size of the still or channel picture; width -1 when the store cannot be reached.
  void GetSize(int& width, int& height);
  // The pixels of the still or channel (B, G, R, A bytes, rows from the top); false when there are none.
  int GetImageData(std::vector<uint8_t>& pixels, int& width, int& height);
  // 133 × 100 pixels of 32 bits (B, G, R, A, rows from the top) of a still or clip number; empty when
  // the server has none.
  std::vector<uint8_t> GetTaviskThumbnail(int number);
  // Sends a picture of the store's size (GetSize) to a still ("File": the still number of the
  // information) or a channel ("CA1" … "V5"). The texts come from `info`, or from latestInfo without one.
  int TransferToTavisk(const std::string& code, const uint8_t* pixels, const TaviskFileInfo* info);
  int SoftwareVersion(char* buffer, int size);
  int DeviceType(char* buffer, int size);

  // ---- the recorder's log ----
  // The folder the recorder's log ("TaviskDDR.log") goes to while CTaviskDDR::EnableLogging is on;
  // empty keeps no log.
  static void SetLogFolder(const std::string& folder);
  // Closes the log file (the next logged command opens it again).
  static void CloseLog();

  // Set to the program's "TaviskReady" event.
  static TaviskReadyEvent m_readyEvent;
  // The still number and texts of the last still read or to be sent next (user-interface thread).
  static TaviskFileInfo latestInfo;

  // ---- a clip file (mode 1) ----
  bool IsValid() const { return m_valid; }
  uint32_t Width() const { return m_width; }
  uint32_t Height() const { return m_height; }
  uint32_t FrameCount() const { return m_frames; }
  // The pixels of frame `frame` (from 1), R, G, B, A from the top row; null for no such frame.
  const uint32_t* GetImageData(int frame);
  // The same pixels with the bottom row first, as the GL takes a picture; empty for no such frame.
  std::vector<uint32_t> GetImageRowsFromBottom(int frame);
  // Writes a clip of frames (each width × height pixels); false when it cannot.
  static bool Write(const std::string& path, uint32_t width, uint32_t height, const std::vector<std::vector<uint32_t>>& frames);

protected:
  // 0 stills, 1 clips: the list and thumbnail commands and the number format follow it.
  CTaviskFile(int port, int kind);
  virtual std::string ServerHost() const;
  virtual std::string NumberFormat() const { return GetFormat(); }
  bool TakeInterface() override;
  void ReleaseInterface() override;
  bool EnsureOpen();
  // One line of the recorder's log (nothing while no log folder is set).
  static void WriteLog(const std::string& line);
  std::string FormatNumber(int number) const;
  int m_kind = 0;
  std::string m_name;  // the still name or channel code (mode 0)
  std::vector<std::string> m_names;
  int m_stillWidth = 0, m_stillHeight = 0;

private:
  // Clip file.
  std::string m_path;
  bool m_valid = false;
  uint32_t m_width = 0, m_height = 0, m_frames = 0;
  std::vector<uint32_t> m_pixels;
};
