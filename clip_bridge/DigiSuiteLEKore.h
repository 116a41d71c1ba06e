#pragma once
// The clip player of a Matrox DigiSuite LE board: its filter graph (two MJPEG decoders feeding the
// board's key combiner, an audio mixer on the analog or digital outputs), the four switching sources that
// play the clip queue without gaps, and the two scrub sources of scrub mode. The DigiServer player
// stands on it with a graph of its own and one audio track instead of two.

#include <initializer_list>
#include <string>
#include <vector>

#include "clip_bridge/MatroxKore.h"
#include "platform/Sync.h"

namespace tolvex {

// One audio track of the queue: its records, parallel to the video and matte tracks, and the switching
// source that plays them.
struct CAudioTrack {
  std::string source;          // the switching source's name, which its switch-complete events carry
  std::string companion;       // the suffix of its file beside the clip ("A1.wav")
  std::string loadFailure;     // what a failed cut-list load records
  std::string cueFailure;      // ... a failed cue
  std::string cuedFailure;     // ... a cue the source did not confirm in time
  std::string connectFailure;  // ... a failed first connection to its renderer
  std::vector<CClipInfo> clips;
  mtx::IFilter* ss = nullptr;
  mtx::IFilter* renderer = nullptr;
  mtx::IMultiFileSourceFilter* sourceFilter = nullptr;
  mtx::IMultiFileCutlistFilter* cutList = nullptr;
  mtx::IMultiFileSwitch* sw = nullptr;
  mtx::REG_CUTLISTTYPE* mediaType = nullptr;
  int connected = 0;
  uint32_t savedIn = 0, savedOut = 0;
  bool switched = false;
};

class CDigiSuiteLEKore : public CMatroxKore {
public:
  CDigiSuiteLEKore();
  ~CDigiSuiteLEKore() override;

  // The graph
  bool Init() override;
  bool SelectBoard(int index) override;
  void GetAllCardsets() override;
  unsigned long GetNumberOfCardset() override;
  bool HardwareFound() override;
  long BuildGraph() override;
  long DisassembleGraph() override;
  long CleanUpVideo() override;
  long ReconnectVideo() override;
  long ReconnectAudio() override;
  long ConnectVideoSource() override;
  long ConnectMatteSource() override;
  bool ShowBlack(bool black) override;
  void GetMediaTypeFromRegistry() override;
  void GetMatteMediaTypeFromRegistry() override;
  void GetMediaTypeFromRegistry2(mtx::REG_CUTLISTTYPE* block) override;
  int HandleFGEvent(long code, long param1, long param2) override;
  int HandleMQEvent(const CMQEventInfo* info) override;

  // The queue and transport
  bool KillOldClips() override;
  bool RemoveLastClip() override;
  bool ClearVideoSwitcher() override;
  void Free() override;
  bool Stop() override;
  bool Load(const std::string& file, int loop, int audio, int video, uint32_t in, uint32_t out, uint32_t duration,
            uint32_t leadIn, long keyDelay, long audioDelay) override;
  bool Load(const std::string& file, int loop, int audio, int video, uint32_t in, uint32_t out, uint32_t leadIn,
            long keyDelay, long audioDelay) override;
  bool Play(int, int, int, int loopSequence) override;
  bool ResetVideoSwitcher() override;
  bool SwitchNextClip() override;
  bool SwitchSkip() override;
  bool Seek(int frame) override;
  int FileDuration(const std::string& file) override;
  long LoadVideoCutList(CClipInfo* clip) override;
  long LoadMatteCutList(CClipInfo* clip) override;
  long LoadCutList(CClipInfo* clip, const std::string& track) override;
  bool CueVideoFile() override;
  bool PlayVideoFile() override;
  long SetCueProperties(int properties) override;
  int GetNextSwitchIndex() override;
  void RestoreTempTrimPoints(int index) override;
  void SetTempTrimPoints(int index) override;
  void SwitchComplete(bool complete) override;

  // Scrub mode
  bool EnableScrubbing() override;
  bool DisableScrubbing() override;
  void SeekScrub(double seconds) override;
  void SeekScrubFrame(int frame) override;
  int GetScrubCutListDuration() override;
  long GetScrubPosition() override;
  bool PrevFrame() override;
  bool NextFrame() override;
  bool Rewind() override;
  bool FastFwd() override;
  bool StopScrub() override;
  bool PauseScrub() override;
  bool PlayScrub() override;
  long LoadScrubVideoCutList() override;
  long LoadScrubMatteCutList() override;
  long _syncVideoCutList() override;
  long _syncMatteCutList() override;
  long RemoveAllCutListElements() override;
  void SafeDeleteCutList() override;
  long _releaseScrubCutLists() override;

  virtual long LoadLeftAudioCutList(CClipInfo* clip);
  virtual long LoadRightAudioCutList(CClipInfo* clip);
  virtual long ConnectLeftAudioSource();
  virtual long ConnectRightAudioSource();
  virtual void GetVideoMediaTypeFromRegistry(mtx::REG_CUTLISTTYPE* block);
  virtual void GetAudioMediaTypeFromRegistry(mtx::REG_CUTLISTTYPE* block);
  bool IsDigitalAudioEnabled();
  void GetLeftAudioMediaTypeFromRegistry();
  void GetRightAudioMediaTypeFromRegistry();

  // What tests and the facade read of the queue.
  const std::vector<CClipInfo>& VideoTrack() const { return m_videoTrack; }
  const std::vector<CClipInfo>& MatteTrack() const { return m_matteTrack; }
  const std::vector<CClipInfo>& LeftAudioTrack() const { return m_audio[0].clips; }
  const std::vector<CClipInfo>& RightAudioTrack() const { return m_audio[1].clips; }
  const std::vector<CAudioTrack>& AudioTracks() const { return m_audio; }
  int LastIndex() const { return m_lastIndex; }
  int NextCue() const { return m_nextCue; }
  int SkipTarget() const { return m_skipTarget; }
  int BoardIndex() const { return m_boardIndex; }
  bool Started() const { return m_started != 0; }

protected:
  long AddChecked(const char* classId, mtx::IFilter** out, const char* name, const char* message);
  long ConnectChecked(mtx::IFilter* out, const char* outPin, mtx::IFilter* in, const char* inPin,
                      const char* message);
  // A switching source to add: its name and where its filter and three interfaces go.
  struct SwitchingSource {
    const char* name;
    mtx::IFilter** filter;
    mtx::IMultiFileSourceFilter** source;
    mtx::IMultiFileCutlistFilter** cutList;
    mtx::IMultiFileSwitch** sw;
  };
  // Adds all the sources, then takes their interfaces; the first failure takes the graph apart.
  long AddSwitchingSources(std::initializer_list<SwitchingSource> sources);
  static SwitchingSource SourceOf(CAudioTrack& track) {
    return {track.source.c_str(), &track.ss, &track.sourceFilter, &track.cutList, &track.sw};
  }
  void RemoveAndClear(mtx::IFilter** filter);
  void LookupMediaType(mtx::REG_CUTLISTTYPE* block, const kesto::GUID& format);
  long LoadTrackCutList(CClipInfo* clip, CAudioTrack& track);
  void LookupAudioMediaType(CAudioTrack& track);
  long LoadScrubCutList(const std::vector<CClipInfo>& track, mtx::IFilter* source, mtx::CCutList** list,
                        int* connected, bool video);
  long SyncScrub(mtx::CCutList* list, mtx::IFilter* source);
  bool SwitchAll(int index, bool* matteOk);
  int64_t LatestSwitchTime();
  bool CueTrack(mtx::IMultiFileSwitch* sw, int id, const std::string& cueMessage);
  bool AllSwitchesReady() const;
  bool AllSwitched() const;
  template <typename F>
  void ForEachTrack(F f) {
    f(m_videoTrack), f(m_matteTrack);
    for (CAudioTrack& t : m_audio) f(t.clips);
  }

  kesto::HANDLE m_cueEvent = nullptr;
  std::vector<CAudioTrack> m_audio;
  std::string m_videoSourceName = "Video SS", m_matteSourceName = "Matte SS";
  int m_cueCheckMs = 1000;         // how long a cue may take to be confirmed
  bool m_cueWithoutAudio = false;  // a clip whose audio cut list does not load is still cued
  bool m_leadFromStart = true;     // a scrub stopped at frame 0 moves on too
  std::string m_matteConnectFailure = "Could not connect matte video switching source filter to codec";
  mtx::IFilter* m_audioMixer = nullptr;
  mtx::IFilter* m_analogOutput = nullptr;
  mtx::IFilter* m_digitalOutput = nullptr;
  mtx::IMediaPosition* m_mixerPosition = nullptr;
  mtx::IFilter* m_mjpeg0 = nullptr;
  mtx::IFilter* m_mjpeg1 = nullptr;
  mtx::IFilter* m_m2bInputControl = nullptr;
  mtx::IFilter* m_m2bOutputControl = nullptr;
  mtx::IFilter* m_leM2bInput = nullptr;
  mtx::IFilter* m_fiesta1 = nullptr;
  mtx::IFilter* m_fiesta2 = nullptr;
  mtx::IFilter* m_combiner = nullptr;
  mtx::IFilter* m_externalFx = nullptr;
  mtx::IFilter* m_alphaOut = nullptr;
  mtx::IFilter* m_mainOutput = nullptr;
  mtx::IFilter* m_previewOutput = nullptr;
  bool m_digitalAudio = false;
  bool m_black = false;
  mtx::MediaType m_audioMediaType;
  bool m_videoSwitched = false, m_matteSwitched = false;
};

}  // namespace tolvex
