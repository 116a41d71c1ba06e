#pragma once
// The one face of Tolvex the program uses: it finds which Matrox card set is installed, owns one clip
// player per board and forwards every transport, queue, scrub and query call to the player of the
// active board. Without a player on that board each call answers a fixed result. The caller serialises
// the calls (the program's Matrox worker thread); VerifyFileInfo, SetLastError and GetLastError may also
// come from other threads.

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "clip_bridge/MatroxKore.h"

// The length in frames of the shortest clip the program hands to the players, and of Init's filler clip.
extern const int MIN_CUTLIST_SIZE;

namespace tolvex {

class CMatroxInterface {
public:
  static constexpr int kMaxBoards = 14;

  CMatroxInterface();
  ~CMatroxInterface();  // the players go with it (ReleaseFG first stops and frees them in order)
  CMatroxInterface(const CMatroxInterface&) = delete;
  CMatroxInterface& operator=(const CMatroxInterface&) = delete;

  // Set-up and release
  void Initialize();
  bool Init(int count);
  bool Init();
  int GetNumberOfBoards();
  int GetNumberOfServersInCardset();
  int GetNumberOfLEsInCardset();
  bool BuildFG();
  bool BuildFGActive();
  void RebuildFG();
  void OnReset();
  void ReleaseFG();
  void Free();
  bool HardwareFound() const;
  static bool HardwareIsServer();
  static bool HardwareIsDigiSuiteLE();
  bool ServerPresent() const { return m_serverPresent; }
  bool DigiSuiteLEPresent() const { return m_digiSuiteLE; }

  // Boards and codecs
  bool SetActiveBoard(int board);
  int GetActiveBoard() const { return m_activeBoard.load(); }
  bool SelectBoard(int board);
  bool SetCodecType(int codec);
  int GetCodecType();
  static int GetAVIFormat();

  // Loading and the switching queue
  bool Load(const std::string& file, int loop, int audio, int video, uint32_t in, uint32_t out, uint32_t leadIn,
            long keyDelay, long audioDelay);
  bool Load(const std::string& file, int loop, int audio, int video, uint32_t in, uint32_t out, uint32_t duration,
            uint32_t leadIn, long keyDelay, long audioDelay);
  bool AddFiller(uint32_t frames);
  bool SwitchNextClip();
  bool SwitchSkip();
  bool KillOldClips();
  bool RemoveLastClip();
  bool ClearPrevClips();
  bool ClearVideoSwitcher();
  bool ResetVideoSwitcher(bool full);
  int ClipDuration(int index);
  int FileDuration(const std::string& file);
  bool VerifyFileInfo(const std::string& file);

  // Transport
  bool Play(int, int, int, int loop);
  bool Stop();
  bool Seek(int frame);
  bool GotoTimeCode(int frame) { return Seek(frame); }
  bool NextFrame();
  bool PrevFrame();
  bool Rewind();
  bool FastFwd();
  bool Jog(int) { return false; }
  void Loop(int) {}
  void LoopFrame(long) {}
  bool IsPlaying();
  long GetTimeCode() { return GetScrubPosition(); }
  long GetPosition() { return GetScrubPosition(); }
  long GetScrubPosition();
  bool ShowBlack(bool black);

  // Scrub mode
  bool EnableScrubbing(bool enable);
  bool EnableScrubbing();
  bool DisableScrubbing();
  bool IsScrubbing() const;
  bool PlayScrub();
  bool PauseScrub() { return false; }
  bool StopScrub();
  bool SeekScrub(int frame);
  int GetScrubCutListDuration();
  int GetCutlistDuration() { return GetScrubCutListDuration(); }

  // Errors
  std::string GetLastError();
  void SetLastError(const std::string& text);

  // The player of a board (1-based), or null; for tests and the output switch.
  CMatroxKore* Player(int board) const;

private:
  CMatroxKore* Active() const { return Player(m_activeBoard); }
  bool Scrubbing() const {
    const int board = m_activeBoard.load();
    return board >= 1 && m_scrubbing[size_t(board)];
  }
  std::unique_ptr<CMatroxKore> MakePlayer() const;

  std::array<std::unique_ptr<CMatroxKore>, kMaxBoards + 1> m_players;  // 0: the probe player
  std::array<bool, kMaxBoards + 1> m_scrubbing{};
  std::array<bool, kMaxBoards + 1> m_graphBuilt{};
  bool m_serverPresent = false;
  bool m_digiSuiteLE = false;
  int m_boardCount = 0;
  std::atomic<int> m_activeBoard{0};  // also read by the error calls of other threads
  int m_cachedPosition = 0;
  // Guards the player table against the error calls of other threads; the error text is read and
  // cleared in one step, while the worker may be writing it.
  mutable std::mutex m_errorLock;
};

}  // namespace tolvex
