#pragma once
// The video-capture object: the still-capture functions of the Sabr and Tarq boards for scripts.
// Every member turns its arguments into board command strings sent through the main frame's board
// table, or reads a board's frame: to save it as an image file or to bring it into the canvas scene
// as a 2D image element (node "Video Capture").
//
// The board table answers for boards 0 to 5: whether a board is ready (booted) and busy, its capture
// line count, a frame read and a command. CZirnBoardTable is the table over the program's Zirn boards
// (the board interfaces of the Tarq channels); the program installs it, and without one the root
// object's VideoCapture member gives Nothing.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Dispatch.h"

namespace kesto {

class CFrameBufferMgr;
class CZirnInterface;

// Bytes of one board frame line as a frame read gives it, and of its picture part (710 RGBA pixels).
constexpr int32_t kCaptureLineBytes = 2884;
constexpr int32_t kCapturePictureWidth = 710;
// The picture starts at this line of the board's output.
constexpr int32_t kCaptureFirstLine = 7;

class IZirnBoardTable {
public:
  virtual ~IZirnBoardTable() = default;
  virtual bool IsBoardReady(int32_t board) = 0;
  virtual bool IsBoardBusy(int32_t board) = 0;
  // The board's line count L (576 or 486); 0 for a board that is not ready.
  virtual int32_t GetLineCount(int32_t board) = 0;
  // L x 2884 bytes; the first (L - 5) x 2840 are a 710 x (L - 5) picture in RGBA order. False when
  // the board cannot be read.
  virtual bool ReadFrame(int32_t board, std::vector<uint8_t>& frame) = 0;
  // Dropped (false) for a board outside 0 to 5 or one that is not booted.
  virtual bool SendCommand(int32_t board, const std::string& command) = 0;
};

// The table over the Zirn boards a resolver hands out (by board number; null: no such board).
class CZirnBoardTable : public IZirnBoardTable {
public:
  using Resolver = std::function<CZirnInterface*(int32_t board)>;
  explicit CZirnBoardTable(Resolver resolver) : m_resolver(std::move(resolver)) {}
  // The boards of the Tarq channels of a channel manager (looked up afresh on every call).
  static Resolver TarqChannelsOf(std::function<CFrameBufferMgr*()> manager);

  bool IsBoardReady(int32_t board) override;
  bool IsBoardBusy(int32_t board) override;
  int32_t GetLineCount(int32_t board) override;
  bool ReadFrame(int32_t board, std::vector<uint8_t>& frame) override;
  bool SendCommand(int32_t board, const std::string& command) override;

private:
  CZirnInterface* Board(int32_t board);
  Resolver m_resolver;
};

// The main frame's board table (not owned; null: none).
void SetZirnBoardTable(IZirnBoardTable* table);
IZirnBoardTable* GetZirnBoardTable();
// Whether the application's main window is the main frame (default: the application has one).
void SetMainFrameCheck(std::function<bool()> check);
bool MainWindowIsMainFrame();

class CVideoCaptureProxy : public DispatchObject {
public:
  explicit CVideoCaptureProxy(IZirnBoardTable* table) : m_table(table) {}

  // Result codes of Transfer, SaveFrame and TransferToCanvas.
  enum Result : int32_t {
    kOk = 0, kSourceNotReady = 1, kTargetNotReady = 2, kStillBusy = 3, kTransferTimeout = 4, kSameBoard = 5,
    kNoBoardTable = 6, kBadExtension = 7, kImageError = 9, kNoMainFrame = 10, kNoCanvas = 11, kNoScene = 12,
    kNoCaptureElement = 13, kBuildFailed = 14,
  };

  Variant CaptureAllSamples(const DispatchArgs& args);
  Variant DisplayAllSamples(const DispatchArgs& args);
  Variant DisplaySample(const DispatchArgs& args);
  Variant CaptureSample(const DispatchArgs& args);
  Variant Transfer(const DispatchArgs& args);
  Variant Display(const DispatchArgs& args);
  Variant SaveFrame(const DispatchArgs& args);
  Variant Blank(const DispatchArgs& args);
  Variant TransferToCanvas(const DispatchArgs& args);
  Variant PreviewOn(const DispatchArgs& args);
  Variant PreviewOff(const DispatchArgs& args);
  Variant CleanMotionArtifacts(const DispatchArgs& args);

protected:
  const DispatchTable& Table() const override;

private:
  void Send(int32_t board, const std::string& command);
  void SendDisplay(int32_t sample, bool flag, int32_t board);
  void SendCapture(int32_t a, int32_t board, int32_t c);
  // The picture of a board frame (710 x (L - 5), RGBA); false when none could be read.
  bool ReadPicture(int32_t board, std::vector<uint8_t>& rgba, int32_t& height);

  IZirnBoardTable* m_table;  // not owned
};

}  // namespace kesto
