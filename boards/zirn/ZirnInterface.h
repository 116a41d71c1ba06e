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
#include <string>
#include <vector>

#include "platform/Sync.h"
#include "playout/FrameBuffer.h"

namespace kesto {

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
  bool DeleteTransferFiles();
  // Up to reads + 1 status reads 10 ms apart; true when the board reported ready.
  bool WaitReady(int reads);

  bool IsBooted() const { return m_booted.load(); }
  bool IsFsqBoard() const { return m_fsq.load(); }
  bool IsPal() const { return m_pal.load(); }
  int GetBoardNumber() const { return m_board; }
  bool IsAnimationRunning() const { return m_animationRunning.load(); }
  void SetAnimationRunning(bool on) { m_animationRunning.store(on); }
  bool IsTransferActive() const { return m_transfer.load(); }
  void SetTransferActive(bool on) { m_transfer.store(on); }
  HANDLE GetPlayCompleteEvent() const { return m_playComplete; }
  HANDLE GetCueCompleteEvent() const { return m_cueComplete; }
  int GetFrameLimit() const { return m_frameLimit.load(); }
  void SetFrameLimit(int frames) { m_frameLimit.store(frames); }
  std::vector<PAUSETABLE>& PauseTable() { return m_pauses; }

  // The host folder of the transfer files (setting "QuonSabr Config\Transfer Folder", else a folder
  // of the user's own below the temporary folder).
  static std::filesystem::path TransferFolder();
  // i / 255 for i = 0 to 255.
  static const double* UnitTable();

private:
  int ChannelNumber() const;
  bool SendOption(const std::string& command);
  std::filesystem::path FindFirmware(const std::string& name) const;

  CFrameBuffer* m_owner = nullptr;
  const int m_board;
  std::atomic<bool> m_pal;
  std::atomic<bool> m_booted{false};
  std::atomic<bool> m_animationRunning{false};
  std::atomic<bool> m_transfer{false};
  std::atomic<bool> m_fsq{false};
  std::atomic<int> m_frameLimit{0x7FFFFFFF};
  HANDLE m_playComplete = nullptr;
  HANDLE m_cueComplete = nullptr;
  std::vector<PAUSETABLE> m_pauses;
};

}  // namespace kesto
