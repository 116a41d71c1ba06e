/*
 * Defines the contract between CMatroxInterface and the card-specific players, together with the
 * state those players share. The interface selects the board, calls Init() to build the graph,
 * then loads and plays clips, and calls Free() before it destroys a player. Most operations are
 * pure virtual; the few with a body give a neutral answer for a card that lacks the feature. The
 * track lists are read under the graph lock, while the error text has a separate lock, so reading
 * an error need not wait for graph work.
 */
#pragma once
// The clip player behind the Matrox interface: one board's filter graph, the clip queue as four parallel
// track lists, the indices the cue, switch and skip logic move, and the error text the caller reads.
// DigiSuite LE and DigiServer players implement the operations for their card.

#include <mutex>
#include <string>
#include <vector>

#include "clip_bridge/ClipInfo.h"
#include "clip_bridge/MQFilterGraph.h"
#include "platform/Guid.h"

namespace tolvex {

// Events arrive through virtual handlers, so the destructor of the most derived player must call
// DetachEvents() before its own members go.
class CMatroxKore : public CMQFilterGraph {
public:
  CMatroxKore();
  ~CMatroxKore() override;
  CMatroxKore(const CMatroxKore&) = delete;
  CMatroxKore& operator=(const CMatroxKore&) = delete;

  virtual bool KillOldClips() = 0;
  virtual bool RemoveLastClip() = 0;
  // The interface calls this only for the LE; a server's black goes through CSdtiOutputSwitch.
  virtual bool ShowBlack(bool) { return false; }
  // Paused, in transition and failed states all count as not playing. CMatroxInterface::Play()
  // uses the answer to choose between starting the queue and skipping within it.
  virtual bool IsPlaying() { return GetGraphState(0) == mtx::kStateRunning; }
  virtual bool ClearVideoSwitcher() = 0;
  virtual bool HardwareFound() = 0;
  virtual void Free() = 0;
  virtual bool Stop() = 0;
  // The interface calls this form, with in, out and duration already worked out; a filler clip has
  // an empty file name.
  virtual bool Load(const std::string& file, int loop, int audio, int video, uint32_t in, uint32_t out,
                    uint32_t duration, uint32_t leadIn, long keyDelay, long audioDelay) = 0;
  virtual bool Load(const std::string& file, int loop, int audio, int video, uint32_t in, uint32_t out,
                    uint32_t leadIn, long keyDelay, long audioDelay) = 0;
  virtual bool Play(int, int, int, int loopSequence) = 0;
  virtual void SetCodecType(int) {}
  virtual int GetCodecType() { return m_codecType; }
  virtual bool Init() = 0;
  // The index counts from 0, one less than the interface's board number.
  virtual bool SelectBoard(int index) = 0;
  // The probe player is asked this on a server and GetNumberOfCardset() on the LE. The default 0
  // means no boards, which makes CMatroxInterface::Init() fail.
  virtual unsigned long GetNumberOfServers() { return 0; }
  virtual unsigned long GetNumberOfCardset() { return 0; }
  virtual bool ResetVideoSwitcher() = 0;
  virtual bool SwitchNextClip() = 0;
  virtual bool SwitchSkip() = 0;
  virtual bool Seek(int frame) = 0;
  virtual bool EnableScrubbing() = 0;
  virtual bool DisableScrubbing() = 0;
  virtual void SeekScrub(double seconds) = 0;
  virtual void SeekScrubFrame(int frame) = 0;
  virtual int ClipDuration(int index);
  virtual int FileDuration(const std::string& file) = 0;
  virtual int GetScrubCutListDuration() = 0;
  virtual long GetScrubPosition() = 0;
  virtual bool PrevFrame() = 0;
  virtual bool NextFrame() = 0;
  virtual bool Rewind() = 0;
  virtual bool FastFwd() = 0;
  virtual bool StopScrub() = 0;
  virtual bool PauseScrub() = 0;
  virtual bool PlayScrub() = 0;
  virtual void GetAllCardsets() = 0;
  virtual long CleanUpVideo() = 0;
  virtual long ReconnectVideo() = 0;
  virtual long ReconnectAudio() = 0;
  virtual long LoadVideoCutList(CClipInfo* clip) = 0;
  virtual long LoadMatteCutList(CClipInfo* clip) = 0;
  virtual long LoadCutList(CClipInfo* clip, const std::string& track) = 0;
  virtual long LoadScrubVideoCutList() = 0;
  virtual long LoadScrubMatteCutList() = 0;
  virtual long ConnectVideoSource() = 0;
  virtual long ConnectMatteSource() = 0;
  virtual int _getVideoStandard() { return GraphVideoStandard(); }
  virtual void GetMediaTypeFromRegistry() = 0;
  virtual void GetMatteMediaTypeFromRegistry() = 0;
  virtual void GetMediaTypeFromRegistry2(mtx::REG_CUTLISTTYPE* block) = 0;
  virtual bool CueVideoFile() = 0;
  virtual bool PlayVideoFile() = 0;
  virtual long SetCueProperties(int properties) = 0;
  virtual int GetNextSwitchIndex() = 0;
  virtual long _syncVideoCutList() = 0;
  virtual long _syncMatteCutList() = 0;
  virtual long RemoveAllCutListElements() = 0;
  virtual void SafeDeleteCutList() = 0;
  virtual long _releaseScrubCutLists() = 0;
  virtual void TraceVector(const std::string&) {}
  virtual void RestoreTempTrimPoints(int index) = 0;
  virtual void SetTempTrimPoints(int index) = 0;
  virtual void SwitchComplete(bool complete) = 0;

  // Joins a new failure to one not yet read with "\r\n"; an empty text clears.
  void SetErrorText(const std::string& text, bool show);
  std::string GetErrorText() const;
  // Reads and clears the text in one step, so a failure written meanwhile is never lost.
  std::string TakeErrorText();

  // Raised by CMatroxInterface::Load() during normal playback and zeroed when the queue is skipped
  // or cleared. It has no lock, so no other thread may touch it.
  int m_queuedWhilePlaying = 0;  // kept by the facade's thread only

protected:
  // Room for two entries, so EnumerateCardSets() must not be given a larger capacity for this
  // table.
  mtx::CardSet m_cardSets[2];
  int m_boardIndex = -1;
  int m_codecType = -1;
  bool m_matteFound = false, m_audioFound = false;
  // ClipDuration() reads the video track under GraphLock(), so code that changes the list must
  // hold that lock too.
  std::vector<CClipInfo> m_videoTrack, m_matteTrack;
  // The defaulted destructor releases none of the raw pointers below, so whatever release they
  // need is up to the derived player.
  mtx::IMultiFileSourceFilter* m_videoSource = nullptr;
  mtx::IMultiFileCutlistFilter* m_videoCutList = nullptr;
  mtx::IMultiFileSwitch* m_videoSwitch = nullptr;
  mtx::IMultiFileSourceFilter* m_matteSource = nullptr;
  mtx::IMultiFileCutlistFilter* m_matteCutList = nullptr;
  mtx::IMultiFileSwitch* m_matteSwitch = nullptr;
  mtx::IFilter* m_videoSS = nullptr;
  mtx::IFilter* m_matteSS = nullptr;
  mtx::IFilter* m_scrubVideoSource = nullptr;
  mtx::IFilter* m_scrubMatteSource = nullptr;
  kesto::GUID m_videoFormat, m_audioFormat;
  mtx::CCutList* m_scrubVideoCutList = nullptr;
  mtx::CCutList* m_scrubMatteCutList = nullptr;
  mtx::REG_CUTLISTTYPE* m_videoMediaType = nullptr;
  mtx::REG_CUTLISTTYPE* m_matteMediaType = nullptr;
  int m_videoConnected = 0, m_matteConnected = 0;
  int m_loopSequence = 0;
  int m_started = 0;
  int m_initialised = 0;
  int m_nextCue = 0;
  int m_queueCount = 0;
  // The highest index ClipDuration() accepts; at -1 it refuses every index.
  int m_lastIndex = -1;
  int m_skipTarget = -1;
  int m_videoResetIndex = -1, m_matteResetIndex = -1, m_audioResetIndex = -1;
  int m_savedVideoResetIndex = 0, m_savedMatteResetIndex = 0, m_savedAudioResetIndex = 0;
  uint32_t m_savedVideoIn = 0, m_savedVideoOut = 0, m_savedMatteIn = 0, m_savedMatteOut = 0;
  int m_savedLoop = 0;
  bool m_seekHold = false;
  int m_looping = 0;
  int m_autoAdvance = 1;
  int m_scrubMode = 0;
  bool m_scrubPlaying = false;
  double m_scrubPosition = 0;
  bool m_removed = false;
  int m_firstNewIndex = -1;
  int m_seekIndex = 0;
  int m_startIndex = 0;
  int m_reusedCount = 0;

private:
  // The base class has private members with these same names for its own text. The two are
  // separate: BaseErrorText() does not see this one, and TakeErrorText() does not clear the
  // base's.
  mutable std::mutex m_errorLock;  // the caller's thread reads the text while the event thread writes it
  std::string m_errorText;
};

}  // namespace tolvex
