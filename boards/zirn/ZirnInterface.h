#pragma once
// One Sabr or Tarq board, driven through the Zirn board library: firmware boot and shut-down, the
// board command channel, the board's replies, its serial number and firmware version, break, the
// board-ready wait and the numbered output options.
//
// A board command is 8-bit text: a backslash, the two-letter group, each field followed by a
// backslash, and one more backslash ("\FC\1\\"). Commands are refused while the board is not booted
// or plays a board animation. Any thread may call; the flags are atomics, every library call about a
// board takes the process-wide board lock (ZirnBoardLock), and no one sleeps or logs under it.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Sync.h"
#include "playout/FrameBuffer.h"

namespace kesto {

class CMemorySrc;
class CPrimitive;
class CSceneGraph;
class CWindow2D;
class Worker;

// Board type codes of DGetZIRNType.
enum ZirnBoardType : int {
  kZirnTypeF32 = 0x800,
  kZirnTypeF64 = 0x900,
  kZirnTypeF64A = 0x950,
  kZirnTypeFsq = 0xB00,
};

// Reads of the board-ready wait (one more read is made than the count says).
constexpr int kZirnBootReadyReads = 500;
constexpr int kZirnShutdownReadyReads = 10;
constexpr int kZirnTransferReadyReads = 50;
constexpr int kZirnAnimationReadyReads = 5;

// Field playback: two field buffers, 65 ms bounded waits for a field, the largest frame limit.
constexpr int kZirnFieldCount = 2;
constexpr DWORD kZirnFieldWaitMs = 65;
constexpr int kZirnNoFrameLimit = 0x7FFFFFFF;
constexpr int kZirnSoftTypeOnFrames = 4;

// Splits one frame (720 pixels a line, `lines` lines, line 0 first) into the two field buffers of a
// field playback: the first field (the "Even" one) takes lines 1, 3, 5, ... into buffer (pal ? 1 : 0),
// the second lines 0, 2, 4, ... (PAL) or 2, 4, 6, ... (NTSC) into buffer (pal ? 0 : 1). A buffer holds
// at most `fieldLines` lines. first / second: which of the two fields to copy.
void SplitZirnFrame(const uint32_t* frame, int lines, bool pal, uint32_t* const fields[2], int fieldLines, bool first,
                    bool second);

// The firmware image of a board type; empty for an unknown type.
std::string ZirnFirmwareName(int type);

class CZirnInterface {
public:
  // owner: the channel of the board (may be none); pal: the 625-line standard.
  CZirnInterface(CFrameBuffer* owner, int board, bool pal);
  ~CZirnInterface();
  CZirnInterface(const CZirnInterface&) = delete;
  CZirnInterface& operator=(const CZirnInterface&) = delete;

  bool Boot();
  bool Shutdown();
  bool SendCommand(const std::string& command);
  // Appends what the board answers, polling up to `polls` times; true when the text is not empty.
  bool ReadResponse(std::string& text, int polls);
  bool GetSerialNumber(std::string& text);
  bool Break();
  bool SetOption(int option, int value);
  std::string GetFirmwareVersion();
  bool IsBoardBusy(bool& busy);
  // One frame of 720 x 576 (or 486) 32-bit pixels; unless noDisplay the board shows it.
  bool BltFrame(const uint8_t* pixels, bool noDisplay);
  // Removes the transfer files this process made (never another user's or another run's).
  static bool DeleteTransferFiles();
  // Up to reads + 1 status reads 10 ms apart; true when the board reported ready.
  bool WaitReady(int reads);

  bool IsBooted() const { return m_booted.load(); }
  bool IsFsqBoard() const { return m_fsq.load(); }
  bool IsPal() const { return m_pal.load(); }
  int GetBoardNumber() const { return m_board; }
  // The channel the board now belongs to (a board swap moves it).
  void SetOwner(CFrameBuffer* owner) { m_owner = owner; }
  bool IsAnimationRunning() const { return m_animationRunning.load(); }
  void SetAnimationRunning(bool on) { m_animationRunning.store(on); }
  bool IsTransferActive() const { return m_transfer.load(); }
  void SetTransferActive(bool on) { m_transfer.store(on); }
  HANDLE GetPlayCompleteEvent() const { return m_playComplete; }
  HANDLE GetCueCompleteEvent() const { return m_cueComplete; }
  int GetFrameLimit() const { return m_frameLimit.load(); }
  void SetFrameLimit(int frames) { m_frameLimit.store(frames); }

  // The host folder of the transfer files (setting "QuonSabr Config\Transfer Folder", else a folder
  // of the user's own below the temporary folder).
  static std::filesystem::path TransferFolder();
  // Makes a transfer file in that folder (made 0700 when missing), refusing a name that exists or is a
  // link; the caller owns the descriptor. -1 on failure.
  static int CreateTransferFile(const std::string& name);
  // Removes a transfer file of that name before a new transfer writes it again (one an earlier run left
  // too), in the user's own closed transfer folder only.
  static void DropTransferFile(const std::string& name);
  // i / 255 for i = 0 to 255.
  static const double* UnitTable();

  // ---- field playback ----
  // Two field buffers of the board library, the field event registered with it and the field thread
  // (parked until a start).
  bool AllocateFields();
  // Locks the two fields for the board and loads them (true), or unlocks them (false).
  bool LockFields(bool lock);
  // Stops the board animation, stops the field thread (bounded join) and frees the fields. True.
  bool ReleaseFieldPlayback();
  // Starts a run of the frames (-1: no limit) from the current frame source; with waitForCue the
  // first frame is in the fields before the start command goes out. True when the board took it.
  bool StartPlay(int frames, bool waitForCue);
  // The field thread's run; true when a frame was played.
  bool PlayFields(CMemorySrc* source, int& count, bool mode);
  // Waits for the next field; false when it did not come within the time.
  bool WaitForSync(long label, bool odd, DWORD timeoutMs);
  // The source the field thread plays from and its mode (true: pause entries are not looked at).
  void SetFrameSource(CMemorySrc* source, bool playMode);
  CMemorySrc* GetFrameSource() const { return m_source.load(); }
  bool GetPlayMode() const { return m_playMode.load(); }
  void SetStopRequest(bool on) { m_stopRequest.store(on); }
  bool IsStopRequested() const { return m_stopRequest.load(); }
  int GetFieldCount() const { return m_fieldCount.load(); }
  bool AreFieldsLocked() const { return m_locked.load(); }
  // The host memory of a field buffer (none before allocation).
  uint32_t* FieldBuffer(int index) const { return index >= 0 && index < kZirnFieldCount ? m_fieldMemory[index] : nullptr; }
  int FieldLines() const { return m_fieldLines; }
  // The pause entries the field thread holds at (in frame order, as the channel adds them).
  void AddPause(const PAUSETABLE& entry);
  void ClearPauses();
  size_t PauseCount() const;
  // ---- the board's own player (ZirnTransfer.cpp) ----
  // One distinct character image of a roll or crawl, in order of first use. key: the glyph's code with
  // bit 31 for an edge to its left (an inline picture: its element number, both attributes -1).
  struct UNIQUECHARINFO {
    int index = 0;
    uint32_t key = 0;
    int16_t style = 0;
    int16_t font = 0;
    int width = 0;
  };
  // One placement of a distinct image: its index (bit 31 for a left edge), x and y, width.
  struct CHARINFO {
    uint32_t index = 0;
    int x = 0;
    int y = 0;
    int width = 0;
  };
  // Window kinds of a transfer.
  static constexpr int kTransferRoll = 1;
  static constexpr int kTransferCrawl = 2;
  static constexpr int kTransferFlipbooks = 3;
  // The transfer file n (1 to 4) of a board: "File<board><n>.tfr" in the transfer folder.
  static std::string TransferFileName(int board, int n);
  // Hands the scene's first active roll or crawl (else its flipbooks) to the board's own player; the
  // take's still or effect goes out on the host meanwhile. True when the board's player started.
  // Escape aborts it at its next step, and the pauses at the scene's first frame hold it before the
  // board's player starts.
  bool TransferAnimation(bool withEffect);
  // Whether the last transfer was aborted by the operator (Escape, or a pause cancelled).
  bool WasTransferAborted() const { return m_transferAborted.load(); }
  // Writes transfer files 1 to 4 for the first active window of the kind; the window, or none.
  CWindow2D* TransferRollCrawl(int kind, double& speed);
  bool WriteScrollEvents(CWindow2D* window, CSceneGraph* scene);
  bool StartRollCrawl(double speed, int kind);
  // Flipbooks: each distinct flipbook's frames into board memory, the commands that place and play every
  // flipbook of the scene, then the start. The set records the elements handed over.
  struct FlipbookSet {
    std::vector<std::string> names;
    std::vector<CPrimitive*> elements;
  };
  bool TransferFlipbooks(FlipbookSet& set, std::string& play, std::string& place);
  // The frames of one flipbook into the board memory the board gives for the slot; 0, or -1 when the
  // board gave none (within its time) or a frame could not be copied.
  int TransferFlipbookFrames(CPrimitive* flipbook, int slot);
  bool BuildFlipbookCommands(CPrimitive* flipbook, int playSlot, int flipbookSlot, std::string& play,
                             std::string& place, int frame);
  bool StartFlipbooks(FlipbookSet& set, const std::string& play, const std::string& place);
  // Board memory the flipbooks of one transfer may take.
  int64_t FlipbookBudget() const;
  // Ends what the board's own player holds: two breaks, the player's wind-down, its reset and the
  // dropping of its animations; true when the board reported ready at the end.
  bool ResetTransfer();

private:
  DWORD FieldThreadProc(HANDLE stopEvent);
  bool EnsureFieldThread();
  const PAUSETABLE* HeadPause();
  void DropPause(const PAUSETABLE* entry);
  void CopyFields(const uint32_t* frame, bool first, bool second);

  int ChannelNumber() const;
  bool SendOption(const std::string& command);
  bool AskToStart();
  int LoopRepeatCount(CSceneGraph* scene) const;
  // Between two steps of a transfer: the operator's keys handed on, then whether it may go on.
  bool TransferGoesOn();
  // The pauses keyed at the first frame of the scene's pauses, carried out in turn.
  bool WaitForStartPauses(CSceneGraph* scene);
  std::filesystem::path FindFirmware(const std::string& name) const;

  CFrameBuffer* m_owner = nullptr;
  const int m_board;
  std::atomic<bool> m_pal;
  std::atomic<bool> m_booted{false};
  std::atomic<bool> m_animationRunning{false};
  std::atomic<bool> m_transfer{false};
  std::atomic<bool> m_transferAborted{false};
  std::atomic<bool> m_fsq{false};
  std::atomic<int> m_frameLimit{0x7FFFFFFF};
  HANDLE m_playComplete = nullptr;
  HANDLE m_cueComplete = nullptr;
  // Field playback. The handles and memory are written only while the field thread is parked.
  std::atomic<int> m_fieldCount{0};
  uintptr_t m_fields[kZirnFieldCount] = {0, 0};
  uint32_t* m_fieldMemory[kZirnFieldCount] = {nullptr, nullptr};
  int m_fieldLines = 0;
  std::atomic<bool> m_locked{false};
  uint32_t* m_control = nullptr;
  uintptr_t m_lockHandle = 0;
  HANDLE m_fieldEvent = nullptr;
  uintptr_t m_registration = 0;
  HANDLE m_runEvent = nullptr;  // wakes the parked field thread for one run
  std::atomic<bool> m_stopRequest{false};
  std::atomic<CMemorySrc*> m_source{nullptr};
  std::atomic<bool> m_playMode{false};
  std::mutex m_startLock;  // held by StartPlay from the cue until the start command is marked
  mutable std::mutex m_pauseLock;
  std::list<PAUSETABLE> m_fieldPauses;  // guarded by the pause lock; entries keep their address
  // Last: it goes first, so the field thread never outlives what it uses.
  std::unique_ptr<Worker> m_fieldThread;
};

}  // namespace kesto
