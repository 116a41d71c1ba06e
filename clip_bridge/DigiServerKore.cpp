// The DigiServer filter graph and where it differs from the DigiSuite LE player in cueing, resetting,
// event handling and scrubbing.

#include "clip_bridge/DigiServerKore.h"

#include <cstdio>

#include "platform/Prompt.h"

namespace tolvex {
namespace {

constexpr const char* kSdiOutputA = "{F7212112-C68D-11D2-9604-00A024D24ADF}";
constexpr const char* kSdiOutputB = "{F7212113-C68D-11D2-9604-00A024D24ADF}";
constexpr const char* kSdiAnalogOutput = "{6B27DFB0-C68E-11D2-9604-00A024D24ADF}";
constexpr const char* kHwTee = "{02CFF160-8465-11D0-BD38-00A024D24ACE}";
// BuildGraph picks one pair: MPEG2 for codec type 0, DV for any other value, including the initial
// -1.
constexpr const char* kMpeg2Renderer0 = "{89467333-8326-11D2-AF08-00104B9392E8}";
constexpr const char* kMpeg2Renderer1 = "{89467334-8326-11D2-AF08-00104B9392E8}";
constexpr const char* kDvRenderer0 = "{87DF80A0-6CEA-11D2-A775-00104B9392E8}";
constexpr const char* kDvRenderer1 = "{945F4B40-6CEA-11D2-A775-00104B9392E8}";
constexpr const char* kSdtiAudioRenderer = "{3FEB6194-A713-11D2-A17D-00104B9464BB}";
constexpr const char* kAesEbuOutput = "{3FEB61A6-A713-11D2-A17D-00104B9464BB}";

// HandleMQEvent drops a switch event with this code, unless its severity is 3 to 7.
constexpr uint32_t kMQCodeIgnored = 0x4106F;
constexpr const char* kCaption = "Internal Clip Player";

// Pads to eight upper-case digits, so 0x4106F becomes "0004106F"; the buffer has room for them and
// the ending null.
std::string Hex8(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

void ResetFailed(const char* text) { kesto::AskUser(text, kCaption, kesto::MB_OK | kesto::MB_ICONERROR); }

}  // namespace

// Runs after the base constructor and replaces its settings with this player's own. There is
// exactly one audio track, and the rest of the class relies on it by using `m_audio[0]` without a
// check, so the resize must stay. Assigning an empty track first clears whatever the base class
// had put there.
CDigiServerKore::CDigiServerKore() {
  m_codecType = -1;
  // The base formats until SetCodecType names the card's codec.
  kesto::GuidFromString("{9BFB8730-3268-11D4-B1C3-00A0CC60EBB2}", &m_videoFormat);
  kesto::GuidFromString("{F023F780-C2BF-11D2-A7FE-00104B2CB0BF}", &m_audioFormat);
  m_videoSourceName = "Video 1", m_matteSourceName = "Matte 1";
  m_matteConnectFailure = "Could not connect matte switching source filter to codec";
  m_cueCheckMs = 2000;
  m_cueWithoutAudio = true;
  m_leadFromStart = false;
  m_audio.resize(1);
  CAudioTrack& audio = m_audio[0];
  audio = CAudioTrack{};
  audio.source = "Audio 1";
  audio.companion = "wav";
  audio.loadFailure = "Could not load audio cutlist element";
  audio.cueFailure = "Could not cue audio file";
  audio.cuedFailure = "Could not cue audio file  (IsCued failed)";
  audio.connectFailure = "Could not connect audio switching source filter to codec";
}

CDigiServerKore::~CDigiServerKore() {
  DetachEvents();  // the events must not reach the DigiSuite LE handlers while this part is gone
  delete m_audioCutListType;
}

// Codec 1 takes the first video format and any other value the second; the audio format is the
// same for both. BuildGraph reads the stored type to choose its renderers, so set it before
// building: a graph that already stands is not changed here.
void CDigiServerKore::SetCodecType(int codec) {
  m_codecType = codec;
  kesto::GuidFromString(codec == 1 ? "{BD05FC40-AFDB-11D2-A7E6-00104B2CB0BF}" : "{29771D04-2D84-11D3-A658-006097D86F99}",
                        &m_videoFormat);
  kesto::GuidFromString("{F023F780-C2BF-11D2-A7FE-00104B2CB0BF}", &m_audioFormat);
}

unsigned long CDigiServerKore::GetNumberOfServers() { return CDigiSuiteLEKore::GetNumberOfCardset(); }

bool CDigiServerKore::SelectBoard(int index) {
  GetAllCardsets();
  // The count is made signed before 1 is taken off. With no cards the limit is then -1 and index 0
  // is refused, where an unsigned 0 - 1 would wrap to a huge number and let it through. A refused
  // index leaves the earlier choice in place.
  const auto count = long(GetNumberOfServers());
  if (index < 0 || index > count - 1) return false;
  m_boardIndex = index;
  return true;
}

bool CDigiServerKore::HardwareFound() { return GetNumberOfServers() != 0; }

// Builds from the card outwards: card set, base graph, output filters, their links, the audio pair
// and last the switching sources. Video renderer 0 feeds the tee, which splits it to the analog
// output and SDI output A; renderer 1, which carries the matte, goes to SDI output B. Only board 0
// or 1 is accepted. A failing step returns its code at once, and the filters made so far stay in
// their members, which DisassembleGraph goes through.
long CDigiServerKore::BuildGraph() {
  std::lock_guard lock(GraphLock());
  if (m_boardIndex < 0 || m_boardIndex > 1) return mtx::E_INVALIDARG;
  long hr = SelectCardSet(m_cardSets[m_boardIndex]);
  if (hr < 0) return hr;
  if ((hr = CMQFilterGraph::BuildGraph()) < 0) return hr;

  const bool mpeg2 = m_codecType == 0;
  // Holds the addresses of the members, so that AddChecked can fill them in.
  const struct {
    const char* classId;
    mtx::IFilter** filter;
    const char* message;
  } outputs[] = {
      {kSdiOutputA, &m_sdiOutputA, "Could not instantiate m_pISDIOutputA"},
      {kSdiOutputB, &m_sdiOutputB, "Could not instantiate m_pISDIOutputB"},
      {kSdiAnalogOutput, &m_sdiAnalogOutput, "Could not instantiate m_pISDIAnalogOutput"},
      {kHwTee, &m_hwTee, "Could not instantiate m_pIHWTeeFilter"},
      {mpeg2 ? kMpeg2Renderer0 : kDvRenderer0, &m_sdtiVideoRenderer0, "Could not instantiate m_pISDTIVideoRenderer0"},
      {mpeg2 ? kMpeg2Renderer1 : kDvRenderer1, &m_sdtiVideoRenderer1, "Could not instantiate m_pISDTIVideoRenderer1"},
  };
  for (const auto& o : outputs) {
    if ((hr = AddChecked(o.classId, o.filter, "", o.message)) < 0) return hr;
  }
  // This table copies the filter pointers themselves, so it must come after the loop that creates
  // the filters; set up earlier, it would hold the old values.
  const struct {
    mtx::IFilter* out;
    const char* outPin;
    mtx::IFilter* in;
    const char* inPin;
    const char* message;
  } links[] = {
      {m_sdtiVideoRenderer0, "Video Out", m_hwTee, "Input", "Could not connect filters: Video Renderer 0 -> HW Tee"},
      {m_hwTee, "Output1", m_sdiAnalogOutput, "Video In", "Could not connect filters: HW Tee -> Analog out"},
      {m_hwTee, "Output2", m_sdiOutputA, "Video In", "Could not connect filters: HW Tee -> SDI Output A"},
      {m_sdtiVideoRenderer1, "Video Out", m_sdiOutputB, "Video In", "Could not connect filters"},
  };
  for (const auto& l : links) {
    if ((hr = ConnectChecked(l.out, l.outPin, l.in, l.inPin, l.message)) < 0) return hr;
  }
  mtx::IFilter** audioRenderer = &m_audio[0].renderer;
  if ((hr = AddChecked(kSdtiAudioRenderer, audioRenderer, "", "Could not instantiate m_pISDTIAudioRenderer0")) < 0) return hr;
  if ((hr = AddChecked(kAesEbuOutput, &m_aesEbuOutput, "", "Could not instantiate m_pISDTIAudioAESEBUOutput0")) < 0) return hr;
  if ((hr = ConnectChecked(*audioRenderer, "Audio Out", m_aesEbuOutput, "Audio In", "Could not connect filters")) < 0) return hr;
  ReconnectVideo();
  ReconnectAudio();
  return 0;
}

// Takes the sources out first, then the outputs, renderers and tee, before the base class takes
// down its own part. A filter newly added to BuildGraph needs a place in this list too.
long CDigiServerKore::DisassembleGraph() {
  std::lock_guard lock(GraphLock());
  mtx::IFilter** order[] = {&m_videoSS, &m_matteSS, &m_audio[0].ss, &m_scrubVideoSource, &m_scrubMatteSource,
                            &m_sdiOutputA, &m_sdiOutputB, &m_aesEbuOutput, &m_sdtiVideoRenderer0,
                            &m_sdtiVideoRenderer1, &m_audio[0].renderer, &m_sdiAnalogOutput, &m_hwTee};
  for (mtx::IFilter** filter : order) RemoveAndClear(filter);
  CMQFilterGraph::DisassembleGraph();
  // Comes last because it forgets the interface pointers and connection marks that belonged to the
  // filters just removed.
  CleanUpVideo();
  return 0;
}

// Clears the pointers without deleting anything, and takes no lock itself; DisassembleGraph calls
// it with the graph lock held.
long CDigiServerKore::CleanUpVideo() {
  m_videoSource = nullptr, m_videoCutList = nullptr, m_videoSwitch = nullptr;
  m_matteSource = nullptr, m_matteCutList = nullptr, m_matteSwitch = nullptr;
  CAudioTrack& audio = m_audio[0];
  audio.sourceFilter = nullptr, audio.cutList = nullptr, audio.sw = nullptr;
  m_videoConnected = m_matteConnected = audio.connected = 0;
  return 0;
}

// Passes the addresses of the filter and its interface pointers for each source. The names are the
// same as those in `m_videoSourceName` and `m_matteSourceName`, so change them together.
long CDigiServerKore::ReconnectVideo() {
  return AddSwitchingSources({{"Video 1", &m_videoSS, &m_videoSource, &m_videoCutList, &m_videoSwitch},
                              {"Matte 1", &m_matteSS, &m_matteSource, &m_matteCutList, &m_matteSwitch}});
}

long CDigiServerKore::ReconnectAudio() { return AddSwitchingSources({SourceOf(m_audio[0])}); }

// Scrubbing and normal playing share renderer 0: the scrub source feeds it in scrub mode, the
// switching source otherwise.
long CDigiServerKore::ConnectVideoSource() {
  if (m_scrubMode) return ConnectPins(m_scrubVideoSource, "Video Out", m_sdtiVideoRenderer0, "Video In");
  return ConnectPins(m_videoSS, "Output", m_sdtiVideoRenderer0, nullptr);
}

// Works like the video connection but ends at renderer 1, and turns a standard exception into an
// error code where the video one lets it pass to the caller.
long CDigiServerKore::ConnectMatteSource() {
  try {
    if (m_scrubMode) return ConnectPins(m_scrubMatteSource, "Video Out", m_sdtiVideoRenderer1, "Video In");
    return ConnectPins(m_matteSS, "Output", m_sdtiVideoRenderer1, nullptr);
  } catch (const std::exception&) {
    // A failure the caller can see: a negative code, never a success.
    SetErrorText("Connect Matte Source - failed.", false);
    return mtx::E_FAIL;
  }
}

// Audio has no scrub source, so the switching source is used in either mode.
long CDigiServerKore::ConnectAudioSource() {
  return ConnectPins(m_audio[0].ss, "Output", m_audio[0].renderer, "Audio In");
}

long CDigiServerKore::LoadAudioCutList(CClipInfo* clip) { return LoadTrackCutList(clip, m_audio[0]); }

// The record is owned by this object: the old one is freed here before a new one is made, and the
// destructor frees the last.
void CDigiServerKore::GetAudioMediaTypeFromRegistry() {
  delete m_audioCutListType;
  m_audioCutListType = new mtx::REG_CUTLISTTYPE;
  LookupMediaType(m_audioCutListType, m_audioFormat);
}

// Empties the list from the front before deleting it. The media type is freed even when there is
// no cut list, and both pointers end up null, so a second call finds nothing to free.
void CDigiServerKore::ReleaseScrubVideoCutList() {
  std::lock_guard lock(GraphLock());
  if (m_scrubVideoCutList) {
    while (m_scrubVideoCutList->Count() > 0) m_scrubVideoCutList->RemoveAt(0);
    delete m_scrubVideoCutList;
    m_scrubVideoCutList = nullptr;
  }
  delete m_videoMediaType;
  m_videoMediaType = nullptr;
}

bool CDigiServerKore::Play(int a, int b, int c, int loopSequence) {
  std::lock_guard lock(GraphLock());
  // Cleared before the base class starts playing; doing it afterwards could wipe out a completion
  // reported by the new run.
  SwitchComplete(false);
  return CDigiSuiteLEKore::Play(a, b, c, loopSequence);
}

// Resets video, matte and audio in that order, each to the cut-list id of its own reset index. A
// negative video index means there is nothing to do and counts as success, whatever the other two
// hold. A video failure ends the work before matte and audio are touched. A matte failure is shown
// and recorded but does not stop the audio reset or change the result; an audio failure returns
// false.
bool CDigiServerKore::ResetVideoSwitcher() {
  std::lock_guard lock(GraphLock());
  SwitchComplete(false);
  if (m_videoResetIndex < 0) return true;
  if (!m_videoSwitch) return false;
  // An index outside the track gives -1, the same id a clip has before it is loaded: with 2 clips,
  // index 2 gives -1.
  auto id = [](const std::vector<CClipInfo>& track, int index) {
    return (index >= 0 && size_t(index) < track.size()) ? track[size_t(index)].cutListId : -1;
  };
  if (m_videoSwitch->Reset(id(m_videoTrack, m_videoResetIndex)) < 0) {
    ResetFailed("Video Reset failed");
    SetErrorText("ResetVideoSwitcher failed, video", false);
    return false;
  }
  if (!m_matteSwitch || m_matteSwitch->Reset(id(m_matteTrack, m_matteResetIndex)) < 0) {
    ResetFailed("Matte Reset failed");
    SetErrorText("ResetVideoSwitcher failed, matte", false);
  }
  CAudioTrack& audio = m_audio[0];
  if (!audio.sw || audio.sw->Reset(id(audio.clips, m_audioResetIndex)) < 0) {
    ResetFailed("audio Reset failed");
    SetErrorText("ResetVideoSwitcher failed, audio", false);
    return false;
  }
  return true;
}

// Sends only the switch-complete event to the DigiSuite LE handler; all others bypass it and go to
// the filter graph's handler, and are then sorted here by severity. Severity is tested before the
// ignored code, so an ignored code with severity 4 is still reported as an error. A null event
// does nothing.
int CDigiServerKore::HandleMQEvent(const CMQEventInfo* info) {
  if (!info) return 0;
  if (info->Category() == mtx::kMQCategorySwitch && info->Code() == mtx::kMQCodeSwitchComplete) {
    return CDigiSuiteLEKore::HandleMQEvent(info);
  }
  CMQFilterGraph::HandleMQEvent(info);
  const uint32_t severity = info->Severity();
  if (severity >= 3 && severity <= 7) {
    SetErrorText("An error occurred during the playback of the filter graph.\r\nDescription: " + info->Text(1) +
                     "\nError code: " + Hex8(info->Code()),
                 true);
  } else if (info->Category() == mtx::kMQCategorySwitch && info->Code() == kMQCodeIgnored) {
    // a notice the player has no use for
  } else {
    SetErrorText("dwSeverity = " + Hex8(severity) + " description = " + info->Text(1) + "\nError code: " +
                     Hex8(info->Code()) + " " + info->Text(0),
                 false);
  }
  return 0;
}

// Returns 1 on every path, even for events nobody handled; those leave only an error text. An
// abort is accepted without action, and completion stops the graph.
int CDigiServerKore::HandleFGEvent(long code, long param1, long param2) {
  if (code == mtx::EC_ERRORABORT) return 1;
  if (code == mtx::EC_COMPLETE) {
    Stop();
    return 1;
  }
  bool unhandled = false;
  if (code == mtx::EC_OLE_EVENT) {
    // The parameter carries a pointer to the event record. Marker and size are checked before the
    // status is read, and a null or foreign record skips the base handler and is reported as
    // unhandled.
    const auto* event = reinterpret_cast<const mtx::MQOleEvent*>(param1);
    if (!event || event->marker != mtx::kMQOleMarker || event->size != 32) {
      unhandled = true;
    } else if (event->status == mtx::kMQStatusEventPending) {
      // A pending notice means another event is waiting, which is thrown away here; this one is
      // then done.
      if (mtx::IFilterGraph* graph = Graph()) graph->DiscardNextEvent();
      return 1;
    }
  }
  if (!unhandled) unhandled = CMQFilterGraph::HandleFGEvent(code, param1, param2) == 0;
  if (unhandled) {
    SetErrorText("Kesto: Unhandled hardware exception has occurred. Event Code [" + std::to_string(code) + "]", false);
  }
  return 1;
}

// Returns 0 outside scrub mode or in any other graph state, so 0 can also mean the first frame.
// Otherwise the position is kept in seconds in `m_scrubPosition` and returned in frames.
long CDigiServerKore::GetScrubPosition() {
  std::lock_guard lock(GraphLock());
  const int state = GetGraphState(0);
  if (!m_scrubMode || (state != mtx::kStateRunning && state != mtx::kStateStopped && state != mtx::kStatePaused)) {
    return 0;
  }
  m_scrubPosition = GetPosition();
  return SecondsToFrames(m_scrubPosition);
}

// Does nothing unless a scrub is playing. It takes no lock, so the caller must hold the graph
// lock, as Rewind and FastFwd do.
void CDigiServerKore::StopScrubPlayback() {
  if (!m_scrubPlaying) return;
  StopScrub();
  m_scrubPlaying = false;
}

bool CDigiServerKore::Rewind() {
  std::lock_guard lock(GraphLock());
  // Scrub playback has to end before the base class winds the graph; FastFwd keeps the same order.
  StopScrubPlayback();
  return CDigiSuiteLEKore::Rewind();
}

bool CDigiServerKore::FastFwd() {
  std::lock_guard lock(GraphLock());
  StopScrubPlayback();
  return CDigiSuiteLEKore::FastFwd();
}

}  // namespace tolvex
