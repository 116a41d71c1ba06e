// The DigiSuite LE filter graph: the filters by class identifier, their connections, the switching
// sources, the media types by standard, the black switch and the board selection.

#include "clip_bridge/DigiSuiteLEKore.h"

#include <algorithm>

#include "platform/Registry.h"

namespace tolvex {
namespace {

// Builds and takes apart the playback graph that the clip queue drives. SelectBoard fills the card
// set table, and BuildGraph then selects the set, adds the filters, links them and finishes with
// the switching sources. Those sources stay unconnected until the queue loads its first cut list
// through ConnectVideoSource, ConnectMatteSource or the audio loader. A failed add or link goes
// through DisassembleGraph, which clears the filter members, interface pointers and connection
// flags together, so the caller finds no half-built graph. The media type lookups ask the registry
// for the block that fits the backplane's video standard.
constexpr const char* kAudioMixer = "{5F5E1CC6-70D4-11D1-BE01-00A024DEBF62}";
constexpr const char* kAudioRenderer = "{5F5E1CC0-70D4-11D1-BE01-00A024DEBF62}";
constexpr const char* kDigitalOutput = "{5F5E1CD1-70D4-11D1-BE01-00A024DEBF62}";
constexpr const char* kAnalogOutput = "{5F5E1CCB-70D4-11D1-BE01-00A024DEBF62}";
constexpr const char* kMjpeg0 = "{01628D90-70D4-11D1-BE01-00A024DEBF62}";
constexpr const char* kMjpeg1 = "{01628D91-70D4-11D1-BE01-00A024DEBF62}";
constexpr const char* kM2BInputControl = "{50299251-5660-11CF-86CC-00608CC0389B}";
constexpr const char* kM2BOutputControl = "{50299252-5660-11CF-86CC-00608CC0389B}";
constexpr const char* kLeM2BInput = "{483F6ACF-700A-11D1-BE01-00A024DEBF62}";
constexpr const char* kFiesta1 = "{483F6AC1-700A-11D1-BE01-00A024DEBF62}";
constexpr const char* kFiesta2 = "{483F6AC2-700A-11D1-BE01-00A024DEBF62}";
constexpr const char* kCombiner3 = "{483F6ACD-700A-11D1-BE01-00A024DEBF62}";
constexpr const char* kExternalFxA = "{483F6AD4-700A-11D1-BE01-00A024DEBF62}";
constexpr const char* kAlphaOut = "{483F6AD3-700A-11D1-BE01-00A024DEBF62}";
constexpr const char* kPreviewOutput = "{483F6AD0-700A-11D1-BE01-00A024DEBF62}";
constexpr const char* kMainOutput = "{483F6AD2-700A-11D1-BE01-00A024DEBF62}";
constexpr const char* kSwitchingSource = "{158FAE31-E955-11CF-8309-0020AF11C010}";

// The stored VideoStandard number is the index into this table, so the order of the entries is
// fixed and the bound in BackplaneStandard must follow any change in their number.
const char* const kStandardIds[] = {"{3E0CD8E0-88A7-11CF-A61C-0020AF053D8F}", "{3E0CD8E1-88A7-11CF-A61C-0020AF053D8F}",
                                    "{3E0CD8E2-88A7-11CF-A61C-0020AF053D8F}"};

// The standard of backplane 0 as the media-type registry knows it; NTSC when nothing is stored.
kesto::GUID BackplaneStandard() {
  // Stays 0 when the settings key cannot be opened, which selects the first entry of the table.
  DWORD standard = 0;
  kesto::HKEY key = nullptr;
  if (kesto::RegOpenKeyEx(kesto::HKEY_LOCAL_MACHINE, "Software\\MOVIE2\\BACKPLANE0\\Settings", &key) == 0) {
    kesto::RegGetDword(key, "VideoStandard", &standard);
    kesto::RegCloseKey(key);
  }
  kesto::GUID id;
  // The value is unsigned, so one comparison covers both ends. A stored 3 leaves the id as it was
  // constructed instead of reading past the table.
  if (standard <= 2) kesto::GuidFromString(kStandardIds[standard], &id);
  return id;
}

}  // namespace

CDigiSuiteLEKore::CDigiSuiteLEKore() {
  m_codecType = 2;
  kesto::GuidFromString("{FDB56391-2F70-11D1-A80F-00A024D24994}", &m_videoFormat);
  kesto::GuidFromString("{FDB56398-2F70-11D1-A80F-00A024D24994}", &m_audioFormat);
  // In the Win32 argument order this event resets itself and starts unsignalled. HandleMQEvent
  // signals it after cueing the next clip, and SwitchSkip waits on it.
  m_cueEvent = kesto::CreateEvent(nullptr, false, false, nullptr);
  // Index 0 is the left track and index 1 the right, and the graph code addresses them by these
  // numbers. The source names double as filter names and as the sender text that HandleMQEvent
  // compares exactly, so the two uses must stay the same string.
  m_audio.resize(2);
  m_audio[0].source = "Audio Left SS", m_audio[1].source = "Audio Right SS";
  m_audio[0].companion = "A1.wav", m_audio[1].companion = "A2.wav";
  m_audio[0].loadFailure = "Could not load audio cutlist element";
  m_audio[1].loadFailure = "Could not load RightAudio cutlist element";
  for (int t = 0; t < 2; ++t) {
    const std::string name = t == 0 ? "LeftAudio" : "RightAudio";
    m_audio[size_t(t)].cueFailure = "Could not cue " + name + " file";
    m_audio[size_t(t)].cuedFailure = "Could not cue " + name + " file (IsCued failed)";
    m_audio[size_t(t)].connectFailure = "Could not connect video switching source filter to codec";
  }
}

CDigiSuiteLEKore::~CDigiSuiteLEKore() {
  DetachEvents();  // no event may reach this player while it is taken apart
  SafeDeleteCutList();
  // The media type blocks are allocated on first use by the lookups below and owned here. One that
  // was never asked for is null, which delete accepts.
  delete m_videoMediaType;
  delete m_matteMediaType;
  for (CAudioTrack& track : m_audio) delete track.mediaType;
  kesto::CloseHandle(m_cueEvent);
}

// Without a selected board Init still succeeds, but with an empty graph, so SelectBoard has to
// come first if clips are to play. Events are attached after the build, so no handler runs against
// a graph still being put together. The lock must be re-entrant, because BuildGraph takes it
// again.
bool CDigiSuiteLEKore::Init() {
  std::lock_guard lock(GraphLock());
  if (InitializeGraph(1) < 0) return false;
  if (m_boardIndex >= 0 && BuildGraph() != 0) return false;
  AttachEvents();
  m_initialised = 1;
  return true;
}

namespace {
// Card sets are counted on a graph of their own, made and dropped for the question.
struct CardSetProbe : CMQFilterGraph {
  // Writes at most two entries, so the table passed in needs room for two. A graph that cannot be
  // initialised and a negative answer from the enumeration both count as no card sets.
  int Count(mtx::CardSet* table) {
    if (InitializeGraph(1) < 0) return 0;
    return std::max(0, EnumerateCardSets(table, 2));
  }
};
}  // namespace

void CDigiSuiteLEKore::GetAllCardsets() {
  CardSetProbe probe;
  probe.Count(m_cardSets);
}

unsigned long CDigiSuiteLEKore::GetNumberOfCardset() {
  CardSetProbe probe;
  // The count goes through a local table, so asking for it leaves m_cardSets as SelectBoard filled
  // it.
  mtx::CardSet table[2];
  return static_cast<unsigned long>(probe.Count(table));
}

bool CDigiSuiteLEKore::HardwareFound() { return GetNumberOfCardset() != 0; }

// Refreshes m_cardSets before accepting the index, because BuildGraph later reads the entry at
// m_boardIndex. It does not rebuild an existing graph.
bool CDigiSuiteLEKore::SelectBoard(int index) {
  GetAllCardsets();
  // The count is made signed before 1 is taken from it. With no card sets the limit is -1 and
  // every index is refused, whereas an unsigned 0 - 1 would wrap to a huge limit.
  const auto count = long(GetNumberOfCardset());
  if (index < 0 || index > count - 1) return false;
  m_boardIndex = index;
  return true;
}

// A failure takes the whole graph apart before it is recorded, so callers need only return the
// code. DisassembleGraph is virtual, so a derived player's own teardown runs here.
long CDigiSuiteLEKore::AddChecked(const char* classId, mtx::IFilter** out, const char* name, const char* message) {
  const long hr = AddFilter(classId, out, name);
  if (hr < 0) {
    DisassembleGraph();
    RecordError(message, hr);
  }
  return hr;
}

long CDigiSuiteLEKore::ConnectChecked(mtx::IFilter* out, const char* outPin, mtx::IFilter* in, const char* inPin,
                                      const char* message) {
  const long hr = ConnectPins(out, outPin, in, inPin);
  if (hr < 0) {
    DisassembleGraph();
    RecordError(message, hr);
  }
  return hr;
}

// The order matters: the card set is selected before any filter is created, filters exist before
// they are linked, and the switching sources come last. Audio is built before video.
long CDigiSuiteLEKore::BuildGraph() {
  std::lock_guard lock(GraphLock());
  // Card sets are enumerated two at most, so 0 and 1 are the valid indexes. A negative index means
  // that no board has been selected.
  if (m_boardIndex < 0 || m_boardIndex > 1) return mtx::E_INVALIDARG;
  long hr = SelectCardSet(m_cardSets[m_boardIndex]);
  if (hr < 0) return hr;
  if ((hr = CMQFilterGraph::BuildGraph()) < 0) return hr;

  if ((hr = AddChecked(kAudioMixer, &m_audioMixer, "Audio Mixer 8/4", "Could not instantiate Matrox Audio Mixer Input/Output")) < 0) return hr;
  void* position = nullptr;
  // The position interface is optional: a mixer that does not offer it does not fail the build.
  if (m_audioMixer->QueryInterface(mtx::IID_IMediaPosition, &position) >= 0) {
    m_mixerPosition = static_cast<mtx::IMediaPosition*>(position);
  }
  // These point at the members, not at the filters, which do not exist yet. Reading *left further
  // down therefore gives the filter that AddChecked has just stored.
  mtx::IFilter** left = &m_audio[0].renderer;
  mtx::IFilter** right = &m_audio[1].renderer;
  if ((hr = AddChecked(kAudioRenderer, left, "Left Audio", "Could not instantiate left Audio Renderer")) < 0) return hr;
  if ((hr = AddChecked(kAudioRenderer, right, "Right Audio", "Could not instantiate right Audio Renderer")) < 0) return hr;
  // The setting is read at build time and just one of the two output filters is created, so a
  // changed setting takes effect at the next build.
  if (IsDigitalAudioEnabled()) {
    if ((hr = AddChecked(kDigitalOutput, &m_digitalOutput, "Digital Output 0", "Could not instantiate Digital Audio Outputs filter")) < 0) return hr;
    if ((hr = ConnectChecked(m_audioMixer, "Audio Master Out 0", m_digitalOutput, "Audio In 0", "Could not connect Audio Mixer left side to Digital Output 0")) < 0) return hr;
    if ((hr = ConnectChecked(m_audioMixer, "Audio Master Out 1", m_digitalOutput, "Audio In 1", "Could not connect Audio Mixer right side to Digital Output 1")) < 0) return hr;
  } else {
    if ((hr = AddChecked(kAnalogOutput, &m_analogOutput, "Analog Output 0", "Could not instantiate Audio Analog Outputs filter")) < 0) return hr;
    if ((hr = ConnectChecked(m_audioMixer, "Audio Master Out 0", m_analogOutput, "Audio In 0", "Could not connect Audio Mixer left side to Analog Outputs 0")) < 0) return hr;
    if ((hr = ConnectChecked(m_audioMixer, "Audio Master Out 1", m_analogOutput, "Audio In 1", "Could not connect Audio Mixer right side to Analog Outputs 0")) < 0) return hr;
  }
  if ((hr = ConnectChecked(*left, "Audio Out", m_audioMixer, "Audio In 0", "Could not connect Left Audio Renderer to the Mixer")) < 0) return hr;
  if ((hr = ConnectChecked(*right, "Audio Out", m_audioMixer, "Audio In 1", "Could not connect Right Audio Renderer to the Mixer")) < 0) return hr;

  struct Added {
    const char* classId;
    mtx::IFilter** filter;
    const char* name;
    const char* message;
  };
  // The rows hold the addresses of the members to fill, since the filters are created by the loop
  // that follows.
  const Added video[] = {
      {kMjpeg0, &m_mjpeg0, "MJPEG 0", "Could not instantiate MJPEG Video Renderer"},
      {kMjpeg1, &m_mjpeg1, "MJPEG 1", "Could not instantiate MJPEG Video Renderer"},
      {kM2BInputControl, &m_m2bInputControl, "M2B Input Control", "Could not instantiate M2B Input Control filter"},
      {kM2BOutputControl, &m_m2bOutputControl, "M2B Output Control", "Could not instantiate M2B Output Control filter"},
      {kLeM2BInput, &m_leM2bInput, "LE M2B Input", "Could not instantiate DigiSuiteLite M2B Inputs filter"},
      {kFiesta1, &m_fiesta1, "Fiesta 1", "Could not instantiate Fiesta 1 filter"},
      {kFiesta2, &m_fiesta2, "Fiesta 2", "Could not instantiate Fiesta 2 filter"},
      {kCombiner3, &m_combiner, "V/K Combiner 3", "Could not instantiate Video Key Combiner 3"},
      {kExternalFxA, &m_externalFx, "External FX A", "Could not instantiate External FX Output A Select"},
      {kAlphaOut, &m_alphaOut, "Alpha Out", "Could not instantiate Alpha Output Select"},
      {kPreviewOutput, &m_previewOutput, "Preview Output Select", "Could not instantiate Preview Output Select filter"},
      {kMainOutput, &m_mainOutput, "Main Output Select", "Could not instantiate Main Output Select filter"},
  };
  for (const auto& a : video) {
    if ((hr = AddChecked(a.classId, a.filter, a.name, a.message)) < 0) return hr;
  }

  struct Link {
    mtx::IFilter* out;
    const char* outPin;
    mtx::IFilter* in;
    const char* inPin;
    const char* message;
  };
  // Unlike the table above, this one copies the filter pointers, so it must stand after the loop
  // that creates them. The first MJPEG renderer runs over bus I1 and Fiesta 1 to the combiner's
  // video input, and the second over I2 and Fiesta 2 to its key input. That is why video is
  // connected to m_mjpeg0 and the matte to m_mjpeg1.
  const Link links[] = {
      {m_mjpeg0, "M2B Out", m_m2bInputControl, "I1 Bus", "Could not connect MJPEG Renderer to M2B Input filter"},
      {m_m2bOutputControl, "I1 Bus", m_leM2bInput, "I1 In", "Could not connect M2B Output filter to DigiSuiteLite M2B Inputs"},
      {m_leM2bInput, "I1 Out", m_fiesta1, "Video In", "Could not connect DigiSuiteLite M2B Inputs filter to Fiesta 1 Renderer"},
      {m_mjpeg1, "M2B Out", m_m2bInputControl, "I2 Bus", "Could not connect MJPEG Renderer to M2B Input filter"},
      {m_m2bOutputControl, "I2 Bus", m_leM2bInput, "I2 In", "Could not connect M2B Output filter to M2B Inputs"},
      {m_leM2bInput, "I2 Out", m_fiesta2, "Video In", "Could not connect M2B Inputs filter to Fiesta Renderer"},
      {m_fiesta2, "Video Out", m_combiner, "Key In", "Could not connect Fiesta Renderer2 to Video Key Combiner3"},
      {m_fiesta1, "Video Out", m_combiner, "Video In", "Could not connect Fiesta Renderer1 to Video Key Combiner3"},
      {m_combiner, "Video Out", m_externalFx, "Video In", "Could not connect Video Key Combiner3 to Ext FX"},
      {m_externalFx, "Key Out", m_alphaOut, "Video In", "Could not connect Ext Fx OutA to Alpha Out Select"},
      {m_externalFx, "Video Out", m_mainOutput, "Video In", "Could not connect Ext Fx OutA to Alpha Out Select"},
  };
  for (const auto& l : links) {
    // Each link's filters are read now: a failed link before this one has cleared them all.
    if ((hr = ConnectChecked(l.out, l.outPin, l.in, l.inPin, l.message)) < 0) return hr;
  }
  ReconnectVideo();
  ReconnectAudio();
  return 0;
}

// Skipping a null filter lets DisassembleGraph run on a partly built graph and run again on an
// empty one.
void CDigiSuiteLEKore::RemoveAndClear(mtx::IFilter** filter) {
  if (!*filter) return;
  RemoveFilter(*filter);
  *filter = nullptr;
}

long CDigiSuiteLEKore::DisassembleGraph() {
  std::lock_guard lock(GraphLock());
  mtx::IFilter** order[] = {&m_mainOutput, &m_previewOutput, &m_videoSS, &m_matteSS, &m_audio[0].ss, &m_audio[1].ss,
                            &m_scrubVideoSource, &m_scrubMatteSource, &m_audioMixer, &m_analogOutput,
                            &m_audio[0].renderer, &m_audio[1].renderer, &m_mjpeg0, &m_mjpeg1, &m_m2bInputControl,
                            &m_m2bOutputControl, &m_leM2bInput, &m_fiesta1, &m_fiesta2, &m_combiner,
                            &m_externalFx, &m_alphaOut, &m_digitalOutput};
  for (mtx::IFilter** filter : order) RemoveAndClear(filter);
  CMQFilterGraph::DisassembleGraph();
  // Comes after the filters are gone: the interface pointers were taken from those filters and
  // must not outlive them.
  CleanUpVideo();
  return 0;
}

long CDigiSuiteLEKore::CleanUpVideo() {
  m_videoSource = nullptr, m_videoCutList = nullptr, m_videoSwitch = nullptr;
  m_matteSource = nullptr, m_matteCutList = nullptr, m_matteSwitch = nullptr;
  for (CAudioTrack& track : m_audio) {
    track.sourceFilter = nullptr, track.cutList = nullptr, track.sw = nullptr;
    // Clearing the connection flags makes the next cut list load connect the pins again. If they
    // stayed set after a rebuild, the new sources would never be joined to their renderers.
    track.connected = 0;
  }
  m_mixerPosition = nullptr;
  m_videoConnected = m_matteConnected = 0;
  return 0;
}

long CDigiSuiteLEKore::AddSwitchingSources(std::initializer_list<SwitchingSource> sources) {
  std::lock_guard lock(GraphLock());
  long hr = 0;
  // Success moves on to the next source, so the code below the continue is the failure path. The
  // out pointers in each row address the player's own members, and the teardown nulls those same
  // members.
  for (const SwitchingSource& s : sources) {
    if ((hr = AddFilter(kSwitchingSource, s.filter, s.name)) >= 0) continue;
    DisassembleGraph();
    RecordError("Could not instantiate video switching source filter", hr);
    return hr;
  }
  for (const SwitchingSource& s : sources) {
    // This table is set up per source once its filter exists. All three interfaces are required:
    // the queue adds cut lists through one and cues and switches through another, so a missing one
    // fails the build.
    const struct {
      const char* iid;
      void** out;
      const char* message;
    } queries[] = {
        {mtx::IID_IMultiFileSourceFilter, reinterpret_cast<void**>(s.source), "Could not query interface for IMultiFileSourceFilter"},
        {mtx::IID_IMultiFileCutlistFilter, reinterpret_cast<void**>(s.cutList), "Could not query interface for IMultiFileCutlistFilter"},
        {mtx::IID_IMultiFileSwitch, reinterpret_cast<void**>(s.sw), "Could not query interface for IMultiFileSwitch"},
    };
    for (const auto& q : queries) {
      if ((hr = (*s.filter)->QueryInterface(q.iid, q.out)) >= 0) continue;
      DisassembleGraph();
      RecordError(q.message, hr);
      return hr;
    }
  }
  return 0;
}

long CDigiSuiteLEKore::ReconnectVideo() {
  return AddSwitchingSources({{"Video SS", &m_videoSS, &m_videoSource, &m_videoCutList, &m_videoSwitch},
                              {"Matte SS", &m_matteSS, &m_matteSource, &m_matteCutList, &m_matteSwitch}});
}

long CDigiSuiteLEKore::ReconnectAudio() {
  return AddSwitchingSources({SourceOf(m_audio[0]), SourceOf(m_audio[1])});
}

// The scrub source and the switching source feed the same decoder input, so m_scrubMode decides
// which of them is joined to it.
long CDigiSuiteLEKore::ConnectVideoSource() {
  if (m_scrubMode) return ConnectPins(m_scrubVideoSource, "Video Out", m_mjpeg0, "Video In");
  return ConnectPins(m_videoSS, "Output", m_mjpeg0, nullptr);
}

long CDigiSuiteLEKore::ConnectMatteSource() {
  if (m_scrubMode) return ConnectPins(m_scrubMatteSource, "Video Out", m_mjpeg1, "Video In");
  return ConnectPins(m_matteSS, "Output", m_mjpeg1, nullptr);
}

long CDigiSuiteLEKore::ConnectLeftAudioSource() {
  return ConnectPins(m_audio[0].ss, "Output", m_audio[0].renderer, "Audio In");
}
long CDigiSuiteLEKore::ConnectRightAudioSource() {
  return ConnectPins(m_audio[1].ss, "Output", m_audio[1].renderer, "Audio In");
}

// Black is made by unplugging the external FX video output from the main output, and lifted by
// plugging it back. The key path to the alpha output is not touched.
bool CDigiSuiteLEKore::ShowBlack(bool black) {
  std::lock_guard lock(GraphLock());
  // The pins are left alone while the graph plays. The call then reports success with nothing
  // changed, which is why PlayVideoFile lifts black before it runs the graph.
  if (IsPlaying()) return true;
  if (black) {
    DisconnectPin(m_externalFx, "Video Out", 1);
  } else {
    ConnectPins(m_externalFx, "Video Out", m_mainOutput, "Video In");
  }
  m_black = black;
  return true;
}

bool CDigiSuiteLEKore::IsDigitalAudioEnabled() {
  kesto::HKEY key = nullptr;
  std::vector<BYTE> value;
  m_digitalAudio = false;
  if (kesto::RegOpenKeyEx(kesto::HKEY_LOCAL_MACHINE, "Software\\Matrox\\Digisuite\\DigiSuiteLite\\Device0\\Parameters",
                          &key) == 0) {
    // The setting may be stored as binary or as a DWORD. In binary form a nonzero bit in the first
    // four bytes turns digital output on, so 00 01 00 00 counts as on. A value that is not binary,
    // or is shorter than four bytes, is tried as a DWORD, and with no value the answer is analog.
    if (kesto::RegGetBinary(key, "DigitalOutputPair1Selection", &value) == 0 && value.size() >= 4) {
      m_digitalAudio = (value[0] | value[1] | value[2] | value[3]) != 0;
    } else {
      DWORD word = 0;
      if (kesto::RegGetDword(key, "DigitalOutputPair1Selection", &word) == 0) m_digitalAudio = word != 0;
    }
    kesto::RegCloseKey(key);
  }
  return m_digitalAudio;
}

// The block is blanked first, so when the SDK or its registry is unavailable the caller gets an
// empty block and not the result of an earlier lookup. The registry object belongs to this call
// and is deleted after the one question.
void CDigiSuiteLEKore::LookupMediaType(mtx::REG_CUTLISTTYPE* block, const kesto::GUID& format) {
  *block = mtx::REG_CUTLISTTYPE{};
  const mtx::SdkEntry* sdk = Sdk();
  if (!sdk) return;
  mtx::IMediaTypeRegistry* registry = sdk->CreateMediaTypeRegistry();
  if (!registry) return;
  registry->GetCutListType(block, format, BackplaneStandard());
  delete registry;
}

// LoadCutList uses this for video and matte alike, so both tracks are described by the video
// format.
void CDigiSuiteLEKore::GetMediaTypeFromRegistry2(mtx::REG_CUTLISTTYPE* block) { LookupMediaType(block, m_videoFormat); }
void CDigiSuiteLEKore::GetVideoMediaTypeFromRegistry(mtx::REG_CUTLISTTYPE* block) { LookupMediaType(block, m_videoFormat); }
void CDigiSuiteLEKore::GetAudioMediaTypeFromRegistry(mtx::REG_CUTLISTTYPE* block) { LookupMediaType(block, m_audioFormat); }

void CDigiSuiteLEKore::GetMediaTypeFromRegistry() {
  // Allocated once and then refilled by later calls, so the pointer stays valid until the
  // destructor deletes it.
  if (!m_videoMediaType) m_videoMediaType = new mtx::REG_CUTLISTTYPE;
  LookupMediaType(m_videoMediaType, m_videoFormat);
}
void CDigiSuiteLEKore::GetMatteMediaTypeFromRegistry() {
  if (!m_matteMediaType) m_matteMediaType = new mtx::REG_CUTLISTTYPE;
  LookupMediaType(m_matteMediaType, m_videoFormat);
}
void CDigiSuiteLEKore::LookupAudioMediaType(CAudioTrack& track) {
  if (!track.mediaType) track.mediaType = new mtx::REG_CUTLISTTYPE;
  LookupMediaType(track.mediaType, m_audioFormat);
}
void CDigiSuiteLEKore::GetLeftAudioMediaTypeFromRegistry() { LookupAudioMediaType(m_audio[0]); }
void CDigiSuiteLEKore::GetRightAudioMediaTypeFromRegistry() { LookupAudioMediaType(m_audio[1]); }

int CDigiSuiteLEKore::HandleFGEvent(long code, long param1, long param2) {
  CMQFilterGraph::HandleFGEvent(code, param1, param2);
  // The end of the stream stops the player, which also resets the switches and rewinds. Returning
  // 1 marks the event as handled here, while other codes get 0 after the base class has seen them.
  if (code == mtx::EC_COMPLETE) {
    Stop();
    return 1;
  }
  return 0;
}

}  // namespace tolvex
