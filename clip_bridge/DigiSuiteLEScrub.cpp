// DigiSuite LE scrub mode: two scrub sources (video and matte) each play one cut list holding the whole
// queue, so the operator can step, jump, play and pause anywhere in it.

#include "clip_bridge/DigiSuiteLEKore.h"

namespace tolvex {
namespace {
constexpr const char* kScrubSource = "{74A541E1-34B0-11CF-82DA-0020AF11C010}";
constexpr int kStopLead = 8;  // frames a stopped scrub moves on, when the list has them
}  // namespace

// Swaps the graph from normal playback to scrubbing. The old sources are unhooked, both scrub
// sources added, and only then are the old ones removed, so a failed add ends in a full teardown
// and a false return before m_scrubMode is set.
bool CDigiSuiteLEKore::EnableScrubbing() {
  std::lock_guard lock(GraphLock());
  if (IsPlaying()) Stop();
  if (m_videoSS) DisconnectPin(m_videoSS, "Out", 1);
  if (m_matteSS) DisconnectPin(m_matteSS, "Out", 1);
  for (CAudioTrack& track : m_audio) {
    if (track.ss) DisconnectPin(track.ss, "Out", 1);
  }
  long hr = AddFilter(kScrubSource, &m_scrubVideoSource, "Video Source");
  if (hr >= 0) hr = AddFilter(kScrubSource, &m_scrubMatteSource, "Matte Source");
  if (hr < 0) {
    DisassembleGraph();
    RecordError("Could not instantiate video switching source filter", hr);
    return false;
  }
  RemoveAndClear(&m_videoSS);
  RemoveAndClear(&m_matteSS);
  for (CAudioTrack& track : m_audio) RemoveAndClear(&track.ss);
  CleanUpVideo();
  m_scrubMode = 1;
  m_autoAdvance = 0;
  // Cleared before the two loads, because LoadScrubCutList connects a source only while its flag
  // is zero.
  m_matteConnected = m_videoConnected = 0;
  LoadScrubVideoCutList();
  LoadScrubMatteCutList();
  // Qualified on purpose: this class's own Rewind would see m_scrubMode set and issue a scrub seek
  // before BeginScrub has run.
  CMQFilterGraph::Rewind();
  BeginScrub();
  m_scrubPosition = 0;
  m_started = 1;
  return true;
}

// Rebuilds the list from scratch out of the queue's clips and hands it to the source. The caller's
// pointer is replaced and the old list freed, so no copy of that pointer may be kept across a
// call.
long CDigiSuiteLEKore::LoadScrubCutList(const std::vector<CClipInfo>& track, mtx::IFilter* source,
                                        mtx::CCutList** list, int* connected, bool video) {
  std::lock_guard lock(GraphLock());
  delete *list;
  *list = new mtx::CCutList(_getVideoStandard());
  // m_lastIndex is inclusive, so 2 loads clips 0, 1 and 2; the size check covers a track shorter
  // than that.
  for (int i = 0; i <= m_lastIndex && size_t(i) < track.size(); ++i) {
    const CClipInfo& clip = track[size_t(i)];
    (*list)->AddElement(mtx::CVideoCutListElement(clip.duration, clip.file, clip.in, clip.out, 0, 0, 0, 0, 0, clip.filler));
  }
  mtx::REG_CUTLISTTYPE block;
  GetVideoMediaTypeFromRegistry(&block);
  long hr = SetSourceCutList(source, **list, *block.Media());
  // The pin is connected on the first load only. A later load just replaces the list on the
  // connected source, and a failed connection leaves the flag at zero so that the next load tries
  // again.
  if (!*connected) {
    hr = video ? ConnectVideoSource() : ConnectMatteSource();
    if (hr < 0) {
      RecordError("Could not connect video switching source filter to codec", hr);
    } else {
      *connected = 1;
    }
  }
  return hr;
}

long CDigiSuiteLEKore::LoadScrubVideoCutList() {
  return LoadScrubCutList(m_videoTrack, m_scrubVideoSource, &m_scrubVideoCutList, &m_videoConnected, true);
}

long CDigiSuiteLEKore::LoadScrubMatteCutList() {
  return LoadScrubCutList(m_matteTrack, m_scrubMatteSource, &m_scrubMatteCutList, &m_matteConnected, false);
}

// Callers such as PrevFrame already hold GraphLock here, and StopScrub takes it once more, so the
// lock has to be recursive. A playing scrub is stopped first, which also puts the graph back into
// scrubbing through BeginScrub.
void CDigiSuiteLEKore::SeekScrub(double seconds) {
  std::lock_guard lock(GraphLock());
  if (m_scrubPlaying) StopScrub();
  if (m_scrubMode) ScrubSeek(seconds);
}

void CDigiSuiteLEKore::SeekScrubFrame(int frame) {
  if (m_scrubMode) SeekScrub(FramesToSeconds(frame));
}

int CDigiSuiteLEKore::GetScrubCutListDuration() {
  std::lock_guard lock(GraphLock());
  return m_scrubMode ? SecondsToFrames(GetDuration()) : 0;
}

// Reads the graph's live position, not m_scrubPosition, so after StopScrub the two can differ by
// the stop lead. The state is polled with a zero timeout, and a state other than running, stopped
// or paused gives 0.
long CDigiSuiteLEKore::GetScrubPosition() {
  std::lock_guard lock(GraphLock());
  const int state = GetGraphState(0);
  if (!m_scrubMode || (state != mtx::kStateRunning && state != mtx::kStateStopped && state != mtx::kStatePaused)) {
    return 0;
  }
  return SecondsToFrames(GetPosition());
}

bool CDigiSuiteLEKore::PrevFrame() {
  std::lock_guard lock(GraphLock());
  if (!m_scrubMode) return false;
  // Stop before reading the position: StopScrub rewrites m_scrubPosition, and the step has to
  // count from that new value.
  if (m_scrubPlaying) StopScrub();
  // A remembered position of 0 counts as not set, and the graph is asked instead. Stopped at frame
  // 100 of a long list, the remembered frame is 108, so one step back lands on 107.
  const int f = m_scrubPosition > 0 ? SecondsToFrames(m_scrubPosition) : SecondsToFrames(GetPosition());
  m_scrubPosition = FramesToSeconds(f > 0 ? f - 1 : 0);
  SeekScrub(m_scrubPosition);
  return true;
}

bool CDigiSuiteLEKore::NextFrame() {
  std::lock_guard lock(GraphLock());
  if (!m_scrubMode) return false;
  if (m_scrubPlaying) StopScrub();
  const int f = m_scrubPosition > 0 ? SecondsToFrames(m_scrubPosition) : SecondsToFrames(GetPosition());
  const int duration = GetScrubCutListDuration();
  // The last frame is duration - 1. With 100 frames, 98 moves to 99 and 99 stays; with an empty
  // list the frame is unchanged.
  m_scrubPosition = FramesToSeconds(f < duration - 1 ? f + 1 : f);
  SeekScrub(m_scrubPosition);
  return true;
}

bool CDigiSuiteLEKore::Rewind() {
  std::lock_guard lock(GraphLock());
  if (!m_scrubMode) return false;
  m_scrubPosition = 0;
  SeekScrub(0);
  return true;
}

bool CDigiSuiteLEKore::FastFwd() {
  std::lock_guard lock(GraphLock());
  if (!m_scrubMode) return false;
  // This is the end of the list, one past the last frame: 100 for a list of 100 frames. A
  // PrevFrame from there gives 99, the last real frame.
  m_scrubPosition = FramesToSeconds(GetScrubCutListDuration());
  SeekScrub(m_scrubPosition);
  return true;
}

bool CDigiSuiteLEKore::PlayScrub() {
  std::lock_guard lock(GraphLock());
  if (!m_scrubMode) return false;
  IsPlaying();
  // From a remembered position, playback is bounded by the end of the list; with 0 the graph
  // simply runs.
  const long hr = m_scrubPosition > 0 ? PlayFromTo(m_scrubPosition, FramesToSeconds(GetScrubCutListDuration()))
                                      : RunGraph();
  m_scrubPlaying = true;
  return hr >= 0;
}

bool CDigiSuiteLEKore::PauseScrub() {
  std::lock_guard lock(GraphLock());
  if (!m_scrubMode) return false;
  // The graph writes the paused position straight into m_scrubPosition, from which PlayScrub
  // resumes. m_scrubPlaying stays set, so a seek or step after a pause still goes through
  // StopScrub.
  return PauseGraph(&m_scrubPosition) >= 0;
}

bool CDigiSuiteLEKore::StopScrub() {
  std::lock_guard lock(GraphLock());
  if (!m_scrubMode) return false;
  double stopped = 0;
  StopGraph(&stopped);
  m_scrubPosition = stopped;
  // Scrubbing is begun again after each stop, so that later seeks find the graph ready for them.
  const bool ok = BeginScrub() >= 0;
  m_scrubPlaying = false;
  const int at = SecondsToFrames(stopped);
  // Only the remembered position moves on; no seek is made here. The comparison is strict: stopped
  // at 100, a list of 109 frames gives 108, while one of 108 frames leaves the position at 100. A
  // stop at frame 0 gets the lead only with m_leadFromStart.
  if ((at > 0 || m_leadFromStart) && GetScrubCutListDuration() > at + kStopLead) m_scrubPosition = FramesToSeconds(at + kStopLead);
  return ok;
}

// Returns to normal playback, and succeeds at once when scrubbing is already off. Black is shown
// while the sources are exchanged and lifted only after video and audio are reconnected.
bool CDigiSuiteLEKore::DisableScrubbing() {
  std::lock_guard lock(GraphLock());
  if (!m_scrubMode) return true;
  EndScrub(5000);
  Stop();
  ShowBlack(true);
  m_scrubMode = 0;
  m_autoAdvance = 1;
  for (mtx::IFilter** source : {&m_scrubVideoSource, &m_scrubMatteSource}) {
    if (!*source) continue;
    DisconnectPin(*source, "Video Out", 1);
    // A source that could not be removed keeps its pointer, so _releaseScrubCutLists, reached
    // through SafeDeleteCutList, tries it again.
    if (RemoveFilter(*source) >= 0) *source = nullptr;
  }
  m_matteConnected = m_videoConnected = 0;
  SafeDeleteCutList();
  ReconnectVideo();
  ReconnectAudio();
  ShowBlack(false);
  return true;
}

// A missing list or source counts as success, which lets RemoveAllCutListElements empty a list
// whose source is already gone.
long CDigiSuiteLEKore::SyncScrub(mtx::CCutList* list, mtx::IFilter* source) {
  if (!list || !source) return 0;
  void* sync = nullptr;
  long hr = source->QueryInterface(mtx::IID_ICutListSourceFilter, &sync);
  if (hr < 0) {
    RecordError("Could not QueryInterface for ICutListSourceFilter", hr);
    return hr;
  }
  hr = static_cast<mtx::ICutListSourceFilter*>(sync)->Sync();
  if (hr < 0) RecordError("Could not sync on source filter", hr);
  return hr;
}

long CDigiSuiteLEKore::_syncVideoCutList() { return SyncScrub(m_scrubVideoCutList, m_scrubVideoSource); }
long CDigiSuiteLEKore::_syncMatteCutList() { return SyncScrub(m_scrubMatteCutList, m_scrubMatteSource); }

// Each list is synced with its source before it is emptied. A failed sync returns at once, leaving
// that list and those after it untouched.
long CDigiSuiteLEKore::RemoveAllCutListElements() {
  if (m_scrubVideoCutList) {
    if (const long hr = _syncVideoCutList(); hr < 0) return hr;
    while (m_scrubVideoCutList->Count() > 0) m_scrubVideoCutList->RemoveAt(0);
  }
  if (m_scrubMatteCutList) {
    if (const long hr = _syncMatteCutList(); hr < 0) return hr;
    while (m_scrubMatteCutList->Count() > 0) m_scrubMatteCutList->RemoveAt(0);
  }
  return 0;
}

// The video list stands for the pair, since EnableScrubbing loads both. The sources are released
// before the lists they were given are deleted, and the pointers are nulled so that a second call
// does nothing.
void CDigiSuiteLEKore::SafeDeleteCutList() {
  if (!m_scrubVideoCutList) return;
  RemoveAllCutListElements();
  _releaseScrubCutLists();
  delete m_scrubVideoCutList;
  delete m_scrubMatteCutList;
  m_scrubVideoCutList = m_scrubMatteCutList = nullptr;
  delete m_videoMediaType;
  delete m_matteMediaType;
  m_videoMediaType = m_matteMediaType = nullptr;
}

long CDigiSuiteLEKore::_releaseScrubCutLists() {
  long hr = 0;
  for (mtx::IFilter** source : {&m_scrubVideoSource, &m_scrubMatteSource}) {
    if (!*source) continue;
    DisconnectPin(*source, "Video Out", 1);
    hr = RemoveFilter(*source);
    if (hr >= 0) *source = nullptr;
  }
  return hr;
}

}  // namespace tolvex
