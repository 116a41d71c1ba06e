// The DigiSuite LE clip queue: each clip is four track records (video, matte, left and right audio); a
// clip is cued by handing each track's switching source a cut list for it, and goes to air when the
// sources switch to it, by themselves at the end of the previous clip or on demand.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>
#include <system_error>
#include <thread>

#include "clip_bridge/DigiSuiteLEKore.h"

namespace tolvex {
namespace {

// Keeps the queue as parallel tracks in which one index means the same clip everywhere, and moves
// clips from there to the switching sources. Load writes a record to each track, CueVideoFile
// turns the records at m_nextCue into cut lists and advances m_nextCue, and Play cues the first
// clip and runs the graph. From then on HandleMQEvent cues the next clip once every track has
// reported its switch, while SwitchNextClip and SwitchSkip force a change with m_autoAdvance off
// so that the handler does not cue as well. The reset indexes remember which records were last
// cued, so that ResetVideoSwitcher can withdraw them. The queue state is shared with the event
// handler under GraphLock.
constexpr int kPlayStartBoundMs = 5000;  // how long PlayVideoFile waits for the graph to run
// The longest SwitchSkip waits for the event handler to finish cueing.
constexpr int kCueWaitMs = 50000;

bool SameNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The casts matter: std::tolower is undefined for a negative char, which an accented
           // letter in a file name can produce.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The companion file as it is spelled on disk: names match without regard to case, as on the file
// system the clips come from. Empty when there is none.
std::string FindCompanion(const std::string& path) {
  if (path.empty()) return {};
  std::error_code error;
  // The exact spelling is tried first, so the folder is scanned only when that fails. If several
  // names differ just by case, the scan returns the first one it meets.
  if (std::filesystem::is_regular_file(path, error)) return path;
  const std::filesystem::path wanted(path);
  // A bare file name has no parent path, so the current folder is searched.
  const auto folder = wanted.has_parent_path() ? wanted.parent_path() : std::filesystem::path(".");
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (SameNoCase(entry.path().filename().string(), wanted.filename().string()) && entry.is_regular_file(error)) {
      return entry.path().string();
    }
  }
  return {};
}

// Replaces the extension: "v/intro.avi" with "A1.wav" gives "v/intro.A1.wav". A dot that belongs
// to a folder is not an extension, so "v1.2/intro" becomes "v1.2/intro.A1.wav".
std::string Companion(const std::string& file, const char* suffix) {
  if (file.empty()) return {};
  const auto dot = file.rfind('.');
  const auto slash = file.find_last_of("/\\");
  const std::string base = (dot == std::string::npos || (slash != std::string::npos && dot < slash)) ? file : file.substr(0, dot);
  return base + "." + suffix;
}

CClipInfo Record(const std::string& file, uint32_t in, uint32_t out, uint32_t duration, uint32_t leadIn, int loop) {
  CClipInfo clip;
  clip.file = file;
  // An empty file name makes the record a filler. It still carries a range, so the track can be
  // given an empty stretch as long as the clip in the other tracks.
  clip.filler = file.empty() ? 1 : 0;
  clip.in = in;
  clip.out = out;
  clip.duration = duration;
  clip.leadIn = leadIn;
  clip.loop = loop;
  clip.cutListId = -1;
  return clip;
}

}  // namespace

// Gives the length in frames, 0 for an empty or missing name, and the negative SDK code for a file
// that cannot be read. Callers treat anything not above 0 as unusable.
int CDigiSuiteLEKore::FileDuration(const std::string& file) {
  std::error_code error;
  if (file.empty() || !std::filesystem::exists(file, error)) return 0;
  const mtx::SdkEntry* sdk = Sdk();
  mtx::MediaFileInfo info;
  const long hr = sdk ? sdk->GetMediaFileInfo(file.c_str(), &info) : mtx::E_FAIL;
  if (hr < 0) {
    SetErrorText("Not a valid DV/MPEG2 Program file", false);
    return int(hr);
  }
  const int board = _getVideoStandard();
  // A mismatch records an error text but the length is still returned, so the clip can be loaded.
  // A PAL file on a SECAM board is not counted as a mismatch.
  if ((info.standard == mtx::kNtsc && (board == mtx::kPal || board == mtx::kSecam)) ||
      (info.standard == mtx::kPal && board == mtx::kNtsc)) {
    SetErrorText("Incorrect Video Standard", false);
  }
  return LengthToFrames(info.length);
}

bool CDigiSuiteLEKore::Load(const std::string& file, int loop, int audio, int video, uint32_t in, uint32_t out,
                            uint32_t leadIn, long keyDelay, long audioDelay) {
  // Passing out - in as the duration satisfies the test in the longer Load that would otherwise
  // leave the clip silent.
  return Load(file, loop, audio, video, in, out, out - in, leadIn, keyDelay, audioDelay);
}

// Works out one range per track, then stores the records at the same index in each. Until the
// records are stored nothing in the queue has changed, so the refusal for a short matte leaves it
// as it was.
bool CDigiSuiteLEKore::Load(const std::string& file, int loop, int audio, int video, uint32_t in, uint32_t out,
                            uint32_t duration, uint32_t leadIn, long keyDelay, long audioDelay) {
  std::lock_guard lock(GraphLock());
  const uint32_t L = uint32_t(std::max(0, FileDuration(file)));
  std::string matte = FindCompanion(Companion(file, "matte.avi"));
  m_audioFound = m_matteFound = false;
  std::vector<std::string> sounds;
  for (const CAudioTrack& track : m_audio) sounds.push_back(FindCompanion(Companion(file, track.companion.c_str())));
  uint32_t A = 0;
  if (audio) {
    // A companion that is missing or unreadable leaves the clip silent.
    int shortest = std::numeric_limits<int>::max();
    // The shortest companion decides for all of them: with 500 frames on the left and no file on
    // the right, the shortest is 0 and both sides become silent.
    for (const std::string& sound : sounds) shortest = std::min(shortest, FileDuration(sound));
    if (sounds.empty() || shortest <= 0) {
      for (std::string& sound : sounds) sound.clear();
      audio = 0;
    } else {
      A = uint32_t(shortest);
      m_audioFound = true;
    }
  }
  const int M = FileDuration(matte);
  if (M <= 0) {
    matte.clear();
  } else {
    m_matteFound = true;
  }

  uint32_t vin = in, vout = out, vdur = duration;
  // An in and out of 0 mean the whole file, and an out of -1 means up to its end.
  if (video && in == 0 && out == 0) vin = 0, vout = L, vdur = L;
  if (video && out == uint32_t(-1)) vout = L;
  uint32_t min = vin, mout = vout, mdur = vdur, ain = vin, aout = vout, adur = vdur;
  if (video || audio) {
    // Turns the two delays into start offsets of which none is negative, keeping the distances
    // between the tracks. With audioDelay -5 and keyDelay 2, video starts 5 in, the matte 7 and
    // the audio 0. With keyDelay -3 and no audio delay, video and audio move to 3 and the matte to
    // 0.
    long vs = 0, ms = keyDelay, as = audioDelay;
    if (audioDelay < 0) vs = -audioDelay, ms = keyDelay - audioDelay, as = 0;
    if (ms < 0) as -= ms, vs -= ms, ms = 0;
    const uint32_t rangeIn = vin, rangeOut = vout;
    vin = rangeIn + uint32_t(vs), vout = rangeOut + uint32_t(vs);
    // The out point is held to the last frame: for 300 frames and a range of 0 to 300 it becomes
    // 299, and the duration 299. A start beyond that point falls back to 0.
    vout = std::min(vout, L - 1);
    if (vin > vout) vin = 0;
    vdur = vout - vin;

    // With no matte M is 0, and the unsigned M - 1 wraps to the largest value, so the range is not
    // cut and the filler keeps the clip's length. The audio limit below works the same way when A
    // is 0.
    min = rangeIn + uint32_t(ms), mout = std::min(rangeOut + uint32_t(ms), uint32_t(M) - 1);
    if (min > mout) min = 0;
    mdur = mout - min;
    // A longer matte is trimmed to the video, but a shorter one is refused. For a video duration
    // of 299, a matte file of 200 frames ends at 199 and fails the test.
    if (mdur > vdur) mout = min + vdur, mdur = vdur;
    if (mdur < vdur) {
      SetErrorText(" Clip Player: Cannot load matte clip with duration shorter than video.", false);
      return false;
    }

    ain = rangeIn + uint32_t(as), aout = std::min(rangeOut + uint32_t(as), A - 1);
    if (ain > aout) ain = 0;
    adur = aout - ain;
    // Audio that runs longer than the video is trimmed to it. Unlike the matte, shorter audio is
    // accepted.
    if (adur > vdur) aout = ain + vdur, adur = vdur;
  }

  // Compares the caller's own arguments, not the adjusted range. With in 0 and out 100, a duration
  // of 100 keeps the sound and a duration of 50 makes the audio records fillers.
  const bool withAudio = m_audioFound && duration == out - in;
  std::vector<std::pair<std::vector<CClipInfo>*, CClipInfo>> records = {
      {&m_videoTrack, Record(video ? file : std::string(), vin, vout, vdur, leadIn, loop)},
      {&m_matteTrack, Record(matte, min, mout, mdur, leadIn, loop)},
  };
  for (size_t t = 0; t < m_audio.size(); ++t) {
    records.push_back({&m_audio[t].clips, Record(withAudio ? sounds[t] : std::string(), ain, aout, adur, leadIn, loop)});
  }
  // The slot comes from the queue count and not from the size of the vectors, because
  // RemoveLastClip lowers the count and leaves the record in place. With five records and one
  // removed, the new clip overwrites slot 4.
  const auto index = size_t(m_queueCount);
  try {
    for (auto& [track, record] : records) {
      if (track->size() > index) {
        (*track)[index] = record;
      } else {
        track->resize(index);
        track->push_back(record);
      }
    }
  } catch (const std::bad_alloc&) {
    // The counters have not moved yet, so a track that already took the new record does no harm:
    // the next Load writes to the same slot.
    SetErrorText("Cannot load new element - out of memory.  Clear clips to fix.", false);
    return false;
  }
  m_reusedCount = std::max(m_reusedCount, int(m_videoTrack.size()));
  // Play restores the saved trim points of m_seekIndex before an ordinary start. Saving them for
  // the first clip gives that restore the right values when no Seek has taken place.
  if (m_queueCount == 0) SetTempTrimPoints(0);
  ++m_lastIndex;
  ++m_queueCount;
  m_removed = false;
  const int added = int(index);
  // When every earlier clip has already been cued, this one is next in line and becomes the start
  // of the new material. With clips 0 to 2 and m_nextCue at 3, adding clip 3 sets the index to 3.
  if (m_started && m_nextCue == m_lastIndex) m_firstNewIndex = added;
  if (m_firstNewIndex == -1) m_firstNewIndex = added;
  // A skip aims at the first clip added while no target was set, provided the cue position has not
  // passed it.
  if (m_skipTarget == -1 && m_lastIndex >= m_nextCue) m_skipTarget = added;
  return true;
}

long CDigiSuiteLEKore::LoadCutList(CClipInfo* clip, const std::string& track) {
  mtx::IMultiFileCutlistFilter* target = track == "video" ? m_videoCutList : m_matteCutList;
  if (!target) return mtx::E_FAIL;
  mtx::CCutList list(_getVideoStandard());
  // The lead-in is an element without a file in front of the clip. A filler is one such element
  // covering both parts, so with a lead-in of 10 and a duration of 100 either form lasts 110
  // frames and the tracks end together.
  if (!clip->filler) {
    if (clip->leadIn > 0) list.AddElement(mtx::CVideoCutListElement(clip->leadIn, "", 0, clip->leadIn, 0, 0, 0, 0, 0, 1));
    list.AddElement(mtx::CVideoCutListElement(clip->duration, clip->file, clip->in, clip->out, 0, 0, 0, 0, 0, 0));
  } else {
    list.AddElement(mtx::CVideoCutListElement(clip->duration + clip->leadIn, "", clip->in, clip->out + clip->leadIn, 0, 0, 0, 0, 0, 1));
  }
  mtx::REG_CUTLISTTYPE block;
  GetMediaTypeFromRegistry2(&block);
  // The source writes its id for the list into the record. Cue, SwitchAt and Reset all name the
  // list by that id, so the load has to come before them.
  return target->AddCutList(list, *block.Media(), &clip->cutListId);
}

long CDigiSuiteLEKore::LoadVideoCutList(CClipInfo* clip) {
  long hr = LoadCutList(clip, "video");
  // The pins are joined after the first cut list has been accepted, and the flag keeps later clips
  // from joining them again. A failed connection leaves the flag at 0, so the next load tries once
  // more.
  if (hr >= 0 && !m_videoConnected) {
    hr = ConnectVideoSource();
    if (hr < 0) {
      SetErrorText("Could not connect video switching source filter to codec", false);
    } else {
      m_videoConnected = 1;
    }
  }
  return hr;
}

long CDigiSuiteLEKore::LoadMatteCutList(CClipInfo* clip) {
  long hr = LoadCutList(clip, "matte");
  if (hr >= 0 && !m_matteConnected) {
    hr = ConnectMatteSource();
    if (hr < 0) {
      SetErrorText(m_matteConnectFailure, false);
    } else {
      m_matteConnected = 1;
    }
  }
  return hr;
}

long CDigiSuiteLEKore::LoadTrackCutList(CClipInfo* clip, CAudioTrack& track) {
  if (!track.cutList) return mtx::E_FAIL;
  mtx::CCutList list(_getVideoStandard());
  if (!clip->filler) {
    if (clip->leadIn > 0) list.AddElement(mtx::CAudioCutListElement(clip->leadIn, "", 0, clip->leadIn, 0, 0, 0, 0, 0, 0, 1));
    list.AddElement(mtx::CAudioCutListElement(clip->duration, clip->file, clip->in, clip->out, 0, 0, 0, 0, 0, 0, 0));
  } else {
    list.AddElement(mtx::CAudioCutListElement(clip->duration + clip->leadIn, "", clip->in, clip->out + clip->leadIn, 0, 0, 0, 0, 0, 0, 1));
  }
  mtx::REG_CUTLISTTYPE block;
  // Goes through the virtual lookup, so a derived player can supply another audio type.
  GetAudioMediaTypeFromRegistry(&block);
  m_audioMediaType = *block.Media();
  long hr = track.cutList->AddCutList(list, m_audioMediaType, &clip->cutListId);
  if (hr >= 0 && !track.connected) {
    hr = ConnectPins(track.ss, "Output", track.renderer, "Audio In");
    if (hr < 0) {
      RecordError(track.connectFailure, hr);
    } else {
      track.connected = 1;
    }
  }
  return hr;
}

long CDigiSuiteLEKore::LoadLeftAudioCutList(CClipInfo* clip) { return LoadTrackCutList(clip, m_audio[0]); }
long CDigiSuiteLEKore::LoadRightAudioCutList(CClipInfo* clip) { return LoadTrackCutList(clip, m_audio[1]); }

bool CDigiSuiteLEKore::AllSwitchesReady() const {
  if (!m_videoSwitch || !m_matteSwitch) return false;
  return std::all_of(m_audio.begin(), m_audio.end(), [](const CAudioTrack& t) { return t.sw != nullptr; });
}

bool CDigiSuiteLEKore::AllSwitched() const {
  if (!m_videoSwitched || !m_matteSwitched) return false;
  return std::all_of(m_audio.begin(), m_audio.end(), [](const CAudioTrack& t) { return t.switched; });
}

// False when the switch stays busy; records `cueMessage` when the cue fails.
bool CDigiSuiteLEKore::CueTrack(mtx::IMultiFileSwitch* sw, int id, const std::string& cueMessage) {
  int state = 0;
  sw->GetState(&state);
  // State 1 is taken as busy. The switch gets a single 20 ms grace period, and if it is still busy
  // the cue is given up without an error text.
  if (state == 1) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sw->GetState(&state);
    if (state == 1) return false;
  }
  if (sw->Cue(id) < 0) {
    SetErrorText(cueMessage, false);
    return false;
  }
  return true;
}

// Hands the clip at m_nextCue to every track in the order video, matte, audio, then asks each
// source to confirm, and moves m_nextCue on as the last step. A failed cue thus leaves m_nextCue
// on the same clip, and the caller can try again.
bool CDigiSuiteLEKore::CueVideoFile() {
  std::lock_guard lock(GraphLock());
  // Switch reports from the previous clip must not count towards the one being cued now.
  SwitchComplete(false);
  const auto i = size_t(m_nextCue);
  // The size check alone would let a removed clip through, since its record stays in the tracks.
  // While m_removed is set, the last valid index limits the cue as well.
  if ((m_nextCue > m_lastIndex && m_removed) || m_nextCue < 0 || i >= m_videoTrack.size()) {
    SetErrorText("CueVideoFile: Error, cue is beyond range.", false);
    return false;
  }
  if (!AllSwitchesReady()) {
    SetErrorText("Cannot instantiate video source filter.  Restart Driver.", false);
    return false;
  }
  if (LoadVideoCutList(&m_videoTrack[i]) < 0) {
    SetErrorText("Could not load video cutlist element", false);
    return false;
  }
  if (!CueTrack(m_videoSwitch, m_videoTrack[i].cutListId, "Could not cue video file")) return false;
  // Set as soon as this track is cued, so a reset after a later failure still withdraws the video.
  // The saved copy survives when the handler clears the working index, and SwitchSkip falls back
  // on it.
  m_videoResetIndex = m_savedVideoResetIndex = m_nextCue;

  if (LoadMatteCutList(&m_matteTrack[i]) < 0) {
    SetErrorText("Could not load matte cutlist element", false);
    return false;
  }
  if (!CueTrack(m_matteSwitch, m_matteTrack[i].cutListId, "Could not cue matte file")) return false;
  m_matteResetIndex = m_savedMatteResetIndex = m_nextCue;

  // A clip whose audio cannot be cued is not cued: the caller hears of it. The DigiServer player goes
  // on without its audio.
  for (CAudioTrack& track : m_audio) {
    if (LoadTrackCutList(&track.clips[i], track) < 0) {
      SetErrorText(track.loadFailure, false);
      return m_cueWithoutAudio;
    }
    if (!CueTrack(track.sw, track.clips[i].cutListId, track.cueFailure)) return false;
  }

  struct Check {
    mtx::IMultiFileSwitch* sw;
    int id;
    std::string message;
  };
  std::vector<Check> checks = {
      {m_videoSwitch, m_videoTrack[i].cutListId, "Could not cue video file (IsCued failed)"},
      {m_matteSwitch, m_matteTrack[i].cutListId, "Could not cue matte file (IsCued failed)"},
  };
  for (const CAudioTrack& track : m_audio) checks.push_back({track.sw, track.clips[i].cutListId, track.cuedFailure});
  // Confirmation starts after every track has been given its cue. Each wait may last m_cueCheckMs,
  // so with four tracks at 1000 ms the graph lock can be held for up to 4 seconds here.
  for (const auto& c : checks) {
    if (c.sw->IsCued(c.id, m_cueCheckMs) < 0) {
      SetErrorText(c.message, false);
      return false;
    }
  }
  m_audioResetIndex = m_savedAudioResetIndex = m_nextCue;
  // A looping clip leaves m_nextCue where it is, so the next switch cues the same clip again.
  // Otherwise, with m_lastIndex 2, cueing clip 2 leads back to 0 when the sequence loops and to 3
  // when it does not. A position of 3 is past the end and stops further cueing.
  if (m_videoTrack[i].loop == 1) {
    m_looping = 1;
  } else {
    m_looping = 0;
    m_nextCue = (m_nextCue == m_lastIndex && m_loopSequence) ? 0 : m_nextCue + 1;
  }
  // Once the target is the next clip anyway, a skip is the same as an ordinary switch to the next
  // clip.
  if (m_nextCue == m_skipTarget) m_skipTarget = -1;
  return true;
}

bool CDigiSuiteLEKore::PlayVideoFile() {
  std::lock_guard lock(GraphLock());
  SetCueProperties(0);
  if (GetGraphState(0) != mtx::kStateStopped) return true;
  // Must come before the run, because ShowBlack changes nothing once the graph is playing.
  if (m_black) ShowBlack(false);
  if (RunGraph() < 0) {
    SetErrorText("Clip Player: Run reports an error", false);
    return false;
  }
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPlayStartBoundMs);
  // Running the graph may return before it plays, so the state is polled every 10 ms up to the
  // bound. m_started is set after that, and the event handler ignores switch reports until then.
  while (!IsPlaying()) {
    if (std::chrono::steady_clock::now() > limit) {
      SetErrorText("Clip Player: the graph did not start", false);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  m_started = 1;
  return true;
}

long CDigiSuiteLEKore::SetCueProperties(int properties) {
  // The value 1 sets the first flag, 2 the second and 3 neither. Any other value, including the 0
  // that PlayVideoFile passes, sets both.
  const bool a = properties == 1 || (properties != 2 && properties != 3);
  const bool b = properties == 2 || (properties != 1 && properties != 3);
  for (mtx::IMultiFileSwitch* sw : {m_videoSwitch, m_matteSwitch}) {
    if (sw) sw->SetCueProperties(a, b, 0);
  }
  for (CAudioTrack& track : m_audio) {
    if (track.sw) track.sw->SetCueProperties(a, b, 0);
  }
  return 0;
}

bool CDigiSuiteLEKore::Play(int, int, int, int loopSequence) {
  std::lock_guard lock(GraphLock());
  if (m_started) Stop();
  if (m_lastIndex == -1) return false;
  // During a Seek the still must be cued with its one-frame range, so the trim points are not
  // restored yet. An ordinary start puts them back first, in case they are still altered.
  if (m_seekHold) {
    m_nextCue = m_seekIndex;
  } else {
    RestoreTempTrimPoints(m_seekIndex);
    m_startIndex = std::max(m_startIndex, 0);
    // Starts at the first new clip if there is one, and otherwise replays from m_startIndex. After
    // clips 0 to 2 have played, adding clip 3 makes Play begin at 3, and a further Play with
    // nothing added begins at 3 again.
    if (m_firstNewIndex < m_startIndex) {
      m_nextCue = m_startIndex;
    } else {
      m_startIndex = m_nextCue = m_firstNewIndex;
      m_firstNewIndex = -1;
    }
  }
  m_skipTarget = -1;
  if (!CueVideoFile()) return false;
  m_loopSequence = loopSequence;
  if (!PlayVideoFile()) return false;
  // The cut list already holds the one-frame range, so the record can return to its real trim
  // points while the still is showing.
  if (m_seekHold) {
    RestoreTempTrimPoints(m_seekIndex);
    m_seekHold = false;
  }
  return true;
}

bool CDigiSuiteLEKore::Stop() {
  std::lock_guard lock(GraphLock());
  if (m_started) {
    if (StopGraph() < 0) return false;
    GetGraphState(100);
    // Scrub mode plays from its own sources, so the queue's switches are left alone there.
    if (!m_scrubMode) ResetVideoSwitcher();
    m_started = 0;
    // Names the base class because Rewind is overridden in this player for scrub mode.
    CMQFilterGraph::Rewind();
  }
  m_skipTarget = -1;
  SwitchComplete(false);
  return true;
}

int CDigiSuiteLEKore::HandleMQEvent(const CMQEventInfo* info) {
  CMQFilterGraph::HandleMQEvent(info);
  if (!info || info->Category() != mtx::kMQCategorySwitch || info->Code() != mtx::kMQCodeSwitchComplete) return 0;
  std::lock_guard lock(GraphLock());
  // While a forced switch is under way m_autoAdvance is 0 and that method does its own cueing.
  // Acting on the reports here as well would cue a second clip.
  if (!m_started || m_autoAdvance != 1) return 0;
  if (m_nextCue <= m_lastIndex) {
    const std::string sender = info->Text(0);
    if (sender == m_videoSourceName) m_videoSwitched = true;
    if (sender == m_matteSourceName) m_matteSwitched = true;
    for (CAudioTrack& track : m_audio) {
      if (sender == track.source) track.switched = true;
    }
    // The sources report one by one, and the next clip may be cued only when the last of them has
    // left the old one. CueVideoFile clears the flags again for the following round, and the event
    // then releases a waiting SwitchSkip.
    if (AllSwitched()) {
      CueVideoFile();
      kesto::SetEvent(m_cueEvent);
    }
  } else if (m_startIndex <= 0) {
    // Nothing is left to cue. An index of -1 makes ResetVideoSwitcher return at once and lets
    // SwitchSkip pass over its wait.
    m_videoResetIndex = m_matteResetIndex = m_audioResetIndex = -1;
  }
  return 1;
}

int CDigiSuiteLEKore::GetNextSwitchIndex() {
  // For a looping clip m_nextCue still points at the clip itself, so its repeat is withdrawn and
  // the position moves on by one. Looping on clip 1 of 0 to 2 gives 2, and looping on clip 2 gives
  // 3, which is past the end and returned as -1.
  if (m_looping) {
    ResetVideoSwitcher();
    m_nextCue = m_nextCue > m_lastIndex ? -1 : m_nextCue + 1;
  }
  return m_nextCue > m_lastIndex ? -1 : m_nextCue;
}

// Supplies one common time for SwitchAll, so the tracks are switched against the same moment and
// not each against its own. A source that gives no answer is passed over, and 0 is the result when
// none does.
int64_t CDigiSuiteLEKore::LatestSwitchTime() {
  int64_t latest = 0;
  std::vector<mtx::IMultiFileSwitch*> switches;
  for (CAudioTrack& track : m_audio) switches.push_back(track.sw);
  switches.push_back(m_videoSwitch), switches.push_back(m_matteSwitch);
  for (mtx::IMultiFileSwitch* sw : switches) {
    int64_t t = 0;
    if (sw && sw->GetLastSwitchTime(&t) >= 0) latest = std::max(latest, t);
  }
  return latest;
}

// Switches every track to its record at `index`; the matte switch's answer is the result.
bool CDigiSuiteLEKore::SwitchAll(int index, bool* matteOk) {
  const auto i = size_t(index);
  if (index < 0 || i >= m_videoTrack.size() || !m_videoSwitch) return false;
  const int64_t at = LatestSwitchTime();
  bool ok = true;
  // The call stands before "&& ok" so that a failure on one track does not keep the others from
  // being switched.
  for (CAudioTrack& track : m_audio) ok = track.sw->SwitchAt(track.clips[i].cutListId, at) >= 0 && ok;
  ok = m_videoSwitch->SwitchAt(m_videoTrack[i].cutListId, at) >= 0 && ok;
  *matteOk = m_matteSwitch->SwitchAt(m_matteTrack[i].cutListId, at) >= 0;
  return ok && *matteOk;
}

bool CDigiSuiteLEKore::SwitchNextClip() {
  std::lock_guard lock(GraphLock());
  // Turned off before the position is read, so a switch report cannot move m_nextCue in between,
  // and turned on again on every way out.
  m_autoAdvance = 0;
  const int p = GetNextSwitchIndex();
  if (p == -1) {
    m_autoAdvance = 1;
    SetErrorText("Clip player has reached the end of sequence.", false);
    return false;
  }
  // CueVideoFile advances m_nextCue, which is why the index to switch to was taken into p
  // beforehand.
  if (m_nextCue <= m_lastIndex && !CueVideoFile()) {
    m_autoAdvance = 1;
    SetErrorText("Clip player: cannot switch to next clip", false);
    return false;
  }
  m_autoAdvance = 1;
  bool matteOk = false;
  SwitchAll(p, &matteOk);
  if (p >= m_firstNewIndex) m_firstNewIndex = -1;
  if (p >= m_skipTarget) m_skipTarget = -1;
  if (!matteOk) {
    SetErrorText("Clip player: switch-next error", false);
    return false;
  }
  return true;
}

bool CDigiSuiteLEKore::SwitchSkip() {
  std::unique_lock lock(GraphLock());
  if (m_videoResetIndex >= 0) {
    // Drops an old signal, so that the wait below answers to a cue made from now on.
    kesto::ResetEvent(m_cueEvent);
    int furthest = -1;
    uint32_t duration = 0;
    struct Track {
      mtx::IMultiFileSwitch* sw;
      const std::vector<CClipInfo>* clips;
      int index;
    };
    std::vector<Track> tracks = {{m_videoSwitch, &m_videoTrack, m_videoResetIndex},
                                 {m_matteSwitch, &m_matteTrack, m_matteResetIndex}};
    for (const CAudioTrack& track : m_audio) tracks.push_back({track.sw, &track.clips, m_audioResetIndex});
    // The track that has played furthest decides how much time is left, measured against the
    // duration of its own record.
    for (const auto& t : tracks) {
      int progress = 0;
      if (!t.sw || t.sw->GetProgress(&progress) < 0 || progress <= furthest) continue;
      furthest = progress;
      duration = (t.index >= 0 && size_t(t.index) < t.clips->size()) ? (*t.clips)[size_t(t.index)].duration : 0;
    }
    const bool allEqual = std::all_of(m_audio.begin(), m_audio.end(), [&](const CAudioTrack& t) {
      return t.switched == m_videoSwitched;
    }) && m_matteSwitched == m_videoSwitched;
    // Close to the end of a clip, or when some tracks have switched and others have not, the
    // handler is about to cue. At frame 290 of 300 the 10 remaining frames are under 15 and the
    // skip waits, while at frame 200 it goes ahead.
    if (int64_t(duration) - furthest < 15 || !allEqual) {
      // The handler needs this lock before it can cue and signal. Waiting with the lock held would
      // run into the timeout, so callers must not hold it either.
      lock.unlock();
      if (kesto::WaitForSingleObject(m_cueEvent, kCueWaitMs) != WAIT_OBJECT_0) return false;
      lock.lock();
    }
  }
  if (m_skipTarget == -1) return SwitchNextClip();
  m_autoAdvance = 0;
  if (!ResetVideoSwitcher()) {
    m_autoAdvance = 1;
    SetErrorText("Switch Skip: error in reset (Cue:" + std::to_string(m_nextCue) + ")", false);
    return false;
  }
  m_nextCue = m_skipTarget;
  if (!CueVideoFile()) {
    bool again = false;
    // An index of -1 means that the earlier reset had nothing to withdraw. The saved indexes name
    // the last cued records, so the switches are reset with those and the cue is tried once more.
    if (m_videoResetIndex == -1) {
      m_videoResetIndex = m_savedVideoResetIndex;
      m_matteResetIndex = m_savedMatteResetIndex;
      m_audioResetIndex = m_savedAudioResetIndex;
      ResetVideoSwitcher();
      again = CueVideoFile();
    }
    if (!again) {
      m_autoAdvance = 1;
      SetErrorText("Switch Skip: error in CueVideo (Cue:" + std::to_string(m_nextCue) + ")", false);
      return false;
    }
  }
  const int t = m_looping ? m_skipTarget : (m_skipTarget + 1 < m_lastIndex ? m_skipTarget + 1 : m_skipTarget);
  m_autoAdvance = 1;
  bool matteOk = false;
  const bool ok = SwitchAll(t, &matteOk);
  m_skipTarget = -1;
  if (t >= m_firstNewIndex) m_firstNewIndex = -1;
  if (!ok) {
    SetErrorText("SwitchSkip: Error in SwitchAt", false);
    return false;
  }
  return true;
}

bool CDigiSuiteLEKore::Seek(int frame) {
  std::unique_lock lock(GraphLock());
  if (m_lastIndex < 0) return false;
  m_seekHold = true;
  int index = 0;
  uint32_t remaining = uint32_t(std::max(frame, 0));
  // Counts the frame through the clips by their trimmed lengths. With clips of 100 and 50 frames,
  // frame 120 leaves 20 and lands 20 frames into the second clip. A frame past the end goes to the
  // start of the first clip, and a negative one counts as 0.
  while (index <= m_lastIndex && remaining > m_videoTrack[size_t(index)].out - m_videoTrack[size_t(index)].in) {
    remaining -= m_videoTrack[size_t(index)].out - m_videoTrack[size_t(index)].in;
    ++index;
  }
  uint32_t at = 0;
  if (index > m_lastIndex) {
    index = 0;
    at = m_videoTrack[0].in;
  } else {
    at = m_videoTrack[size_t(index)].in + remaining;
  }
  m_seekIndex = index;
  m_nextCue = index;
  // Must come before the records are narrowed below, or the real trim points would be lost.
  SetTempTrimPoints(index);
  // Each track gets a one-frame range at the same position, and loop 1 keeps that clip cued so the
  // queue does not move on.
  ForEachTrack([&](std::vector<CClipInfo>& track) {
    CClipInfo& clip = track[size_t(index)];
    clip.in = at;
    clip.out = at + 1;
    clip.loop = 1;
  });
  const bool played = Play(0, 0, 0, 0);
  if (!played) {  // the still was never shown: its record gets its trim points back
    RestoreTempTrimPoints(index);
    m_seekHold = false;
  }
  // The lock is released for the 100 ms in which the still is shown, so that events can be handled
  // meanwhile.
  lock.unlock();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  lock.lock();
  Stop();
  return played;
}

bool CDigiSuiteLEKore::KillOldClips() {
  std::lock_guard lock(GraphLock());
  const int n = std::min<int>(m_startIndex, int(m_videoTrack.size()));
  ForEachTrack([n](std::vector<CClipInfo>& track) {
    track.erase(track.begin(), track.begin() + std::min<long>(n, long(track.size())));
  });
  // Indexes at or above n move down with the records, and smaller ones such as -1 keep their
  // value. Removing 3 of 5 clips takes m_lastIndex from 4 to 1 and m_queueCount from 5 to 2.
  for (int* index : {&m_lastIndex, &m_nextCue, &m_queueCount, &m_skipTarget}) {
    if (*index >= n) *index -= n;
  }
  m_startIndex = 0;
  m_firstNewIndex = -1;
  m_reusedCount = int(m_videoTrack.size());
  return true;
}

bool CDigiSuiteLEKore::RemoveLastClip() {
  std::lock_guard lock(GraphLock());
  // The clip about to go may already be cued. Stepping back and resetting the switches withdraws
  // it before it can reach the air.
  if (m_started && m_nextCue >= m_lastIndex) {
    --m_nextCue;
    ResetVideoSwitcher();
  }
  bool result = false;
  if (m_queueCount > 0) {
    m_removed = true;
    --m_queueCount;
    result = true;
  }
  if (m_skipTarget >= m_queueCount) m_skipTarget = -1;
  if (m_lastIndex >= 0) --m_lastIndex;
  return result;
}

bool CDigiSuiteLEKore::ClearVideoSwitcher() {
  std::lock_guard lock(GraphLock());
  bool ok = true;
  if (m_started) {
    ok = StopGraph() >= 0;
    CMQFilterGraph::Rewind();
    // Has to run before the indexes and tracks are cleared below, because the reset looks up the
    // cut list ids through them.
    ResetVideoSwitcher();
    m_started = 0;
  }
  m_lastIndex = m_skipTarget = m_firstNewIndex = -1;
  m_videoResetIndex = m_matteResetIndex = m_audioResetIndex = -1;
  m_nextCue = m_queueCount = m_startIndex = m_seekIndex = 0;
  m_looping = 0;
  m_autoAdvance = 1;
  ForEachTrack([](std::vector<CClipInfo>& track) { track.clear(); });
  m_reusedCount = 0;
  return ok;
}

bool CDigiSuiteLEKore::ResetVideoSwitcher() {
  std::lock_guard lock(GraphLock());
  SwitchComplete(false);
  // A negative video index means that nothing is cued, which counts as success even when the
  // switches do not exist.
  if (m_videoResetIndex < 0) return true;
  if (!AllSwitchesReady()) return false;
  // A record that is no longer in the track gives -1, so the lookup cannot read past its end.
  auto id = [](const std::vector<CClipInfo>& track, int index) {
    return (index >= 0 && size_t(index) < track.size()) ? track[size_t(index)].cutListId : -1;
  };
  m_videoSwitch->Reset(id(m_videoTrack, m_videoResetIndex));
  m_matteSwitch->Reset(id(m_matteTrack, m_matteResetIndex));
  bool ok = true;
  for (CAudioTrack& track : m_audio) ok = track.sw->Reset(id(track.clips, m_audioResetIndex)) >= 0;
  return ok;
}

// There is one set of saved values for the whole player, so saving for another clip replaces them.
// The check on the video track stands for the others, as Load keeps the tracks parallel.
void CDigiSuiteLEKore::SetTempTrimPoints(int index) {
  const auto i = size_t(index);
  if (index < 0 || i >= m_videoTrack.size()) return;
  m_savedVideoIn = m_videoTrack[i].in, m_savedVideoOut = m_videoTrack[i].out;
  m_savedMatteIn = m_matteTrack[i].in, m_savedMatteOut = m_matteTrack[i].out;
  for (CAudioTrack& track : m_audio) track.savedIn = track.clips[i].in, track.savedOut = track.clips[i].out;
  m_savedLoop = m_videoTrack[i].loop;
}

void CDigiSuiteLEKore::RestoreTempTrimPoints(int index) {
  const auto i = size_t(index);
  if (index < 0 || i >= m_videoTrack.size()) return;
  m_videoTrack[i].in = m_savedVideoIn, m_videoTrack[i].out = m_savedVideoOut;
  m_matteTrack[i].in = m_savedMatteIn, m_matteTrack[i].out = m_savedMatteOut;
  for (CAudioTrack& track : m_audio) track.clips[i].in = track.savedIn, track.clips[i].out = track.savedOut;
  // The loop flag is saved from the video record alone and written to every track, which fits
  // because Load gives all the records of a clip the same one.
  ForEachTrack([&](std::vector<CClipInfo>& track) { track[i].loop = m_savedLoop; });
}

void CDigiSuiteLEKore::SwitchComplete(bool complete) {
  m_videoSwitched = m_matteSwitched = complete;
  for (CAudioTrack& track : m_audio) track.switched = complete;
}

void CDigiSuiteLEKore::Free() {
  std::lock_guard lock(GraphLock());
  if (m_initialised) {
    // The graph is stopped before its filters are removed.
    if (GetGraphState(0) != mtx::kStateStopped) Stop();
    DisassembleGraph();
  }
  ForEachTrack([](std::vector<CClipInfo>& track) { track.clear(); });
}

}  // namespace tolvex
