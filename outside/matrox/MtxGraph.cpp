// The emulated filter graph: filters by class identifier with their named pins, graph states, the event
// thread, switching sources that play cut lists back to back on the frame clock, scrub sources, and the
// board's main output assembled from whatever the connected pins feed it.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "outside/matrox/MtxEmulator.h"
#include "outside/matrox/MtxInternal.h"
#include "outside/matrox/MtxSdk.h"
#include "platform/Registry.h"

namespace mtx {
namespace {



// Plays cut lists through a graph of linked filters, one frame per Tick. Under the graph lock,
// Tick advances the switching sources or the scrub position, then PresentLocked walks the links
// upstream from the outputs to find which source feeds them and records the frame. Initialize must
// come first, because AddFilter and Run fail while the state is still none; a source then needs a
// cut list, and a switching source also a cue, before it shows anything. Events take a separate
// path: they are queued under their own lock and reach the sink on the event thread with neither
// graph lock held.
struct PinSet {
  std::vector<std::string> inputs, outputs;
};

const std::string kSwitchingSource = "{158FAE31-E955-11CF-8309-0020AF11C010}";
const std::string kScrubSource = "{74A541E1-34B0-11CF-82DA-0020AF11C010}";
const std::string kMixer = "{5F5E1CC6-70D4-11D1-BE01-00A024DEBF62}";
const std::string kM2BInputControl = "{50299251-5660-11CF-86CC-00608CC0389B}";
const std::string kM2BOutputControl = "{50299252-5660-11CF-86CC-00608CC0389B}";
const std::string kCombiner = "{483F6ACD-700A-11D1-BE01-00A024DEBF62}";
const std::string kMainOutput = "{483F6AD2-700A-11D1-BE01-00A024DEBF62}";
// The DigiServer's outputs: SDTI renderers by codec, the SDI and analog outputs, the tee.
const std::string kSdiOutputA = "{F7212112-C68D-11D2-9604-00A024D24ADF}";
const std::string kSdiOutputB = "{F7212113-C68D-11D2-9604-00A024D24ADF}";
const std::string kSdiAnalogOutput = "{6B27DFB0-C68E-11D2-9604-00A024D24ADF}";
const std::string kHwTee = "{02CFF160-8465-11D0-BD38-00A024D24ACE}";
const std::string kSdtiAudioRenderer = "{3FEB6194-A713-11D2-A17D-00104B9464BB}";
const std::string kAesEbuOutput = "{3FEB61A6-A713-11D2-A17D-00104B9464BB}";

// The pins of every filter class the board offers; a class not listed here cannot be made.
const std::map<std::string, PinSet>& PinTable() {
  static const std::map<std::string, PinSet> table = {
      {kMixer, {{"Audio In 0", "Audio In 1"}, {"Audio Master Out 0", "Audio Master Out 1"}}},
      {"{5F5E1CC0-70D4-11D1-BE01-00A024DEBF62}", {{"Audio In"}, {"Audio Out"}}},
      {"{5F5E1CD1-70D4-11D1-BE01-00A024DEBF62}", {{"Audio In 0", "Audio In 1"}, {}}},
      {"{5F5E1CCB-70D4-11D1-BE01-00A024DEBF62}", {{"Audio In 0", "Audio In 1"}, {}}},
      {"{01628D90-70D4-11D1-BE01-00A024DEBF62}", {{"Video In"}, {"M2B Out"}}},
      {"{01628D91-70D4-11D1-BE01-00A024DEBF62}", {{"Video In"}, {"M2B Out"}}},
      {kM2BInputControl, {{"I1 Bus", "I2 Bus"}, {}}},
      {kM2BOutputControl, {{}, {"I1 Bus", "I2 Bus"}}},
      {"{483F6ACF-700A-11D1-BE01-00A024DEBF62}", {{"I1 In", "I2 In"}, {"I1 Out", "I2 Out"}}},
      {"{483F6AC1-700A-11D1-BE01-00A024DEBF62}", {{"Video In"}, {"Video Out"}}},
      {"{483F6AC2-700A-11D1-BE01-00A024DEBF62}", {{"Video In"}, {"Video Out"}}},
      {kCombiner, {{"Video In", "Key In"}, {"Video Out"}}},
      {"{483F6AD4-700A-11D1-BE01-00A024DEBF62}", {{"Video In"}, {"Video Out", "Key Out"}}},
      {"{483F6AD3-700A-11D1-BE01-00A024DEBF62}", {{"Video In"}, {}}},
      {"{483F6AD0-700A-11D1-BE01-00A024DEBF62}", {{"Video In"}, {}}},
      {kMainOutput, {{"Video In"}, {}}},
      {kSwitchingSource, {{}, {"Output"}}},
      {kScrubSource, {{}, {"Video Out"}}},
      {kSdiOutputA, {{"Video In"}, {}}},
      {kSdiOutputB, {{"Video In"}, {}}},
      {kSdiAnalogOutput, {{"Video In"}, {}}},
      {kHwTee, {{"Input"}, {"Output1", "Output2"}}},
      {"{89467333-8326-11D2-AF08-00104B9392E8}", {{"Video In"}, {"Video Out"}}},
      {"{89467334-8326-11D2-AF08-00104B9392E8}", {{"Video In"}, {"Video Out"}}},
      {"{87DF80A0-6CEA-11D2-A775-00104B9392E8}", {{"Video In"}, {"Video Out"}}},
      {"{945F4B40-6CEA-11D2-A775-00104B9392E8}", {{"Video In"}, {"Video Out"}}},
      {kSdtiAudioRenderer, {{"Audio In"}, {"Audio Out"}}},
      {kAesEbuOutput, {{"Audio In"}, {}}},
  };
  return table;
}

// What a source shows at one moment: a file frame, or nothing.
struct Shown {
  std::string file;
  int frame = -1;
};

// Walks the elements, taking each duration off the position until the rest falls inside one. With
// durations 10 and 5, position 12 leaves 2 in the second element; if its in point is 100, the
// result is frame 102. Filler and positions past the end give the empty result with frame -1.
Shown FrameOf(const CCutList& list, uint32_t position) {
  for (const auto& e : list.Elements()) {
    if (position < e.duration) {
      if (e.filler || e.file.empty()) return {};
      return {e.file, int(e.in + position)};
    }
    // Reached only when position is at least the duration, so the unsigned subtraction cannot
    // wrap.
    position -= e.duration;
  }
  return {};
}

}  // namespace

// A filter: its pins and their peers. The sources add their play state.
class Filter : public IFilter,
               public IMultiFileSourceFilter,
               public IMultiFileCutlistFilter,
               public IMultiFileSwitch,
               public ICutListSourceFilter,
               public IMediaPosition {
public:
  Filter(Graph* graph, std::string classId, std::string name, PinSet pins)
      : m_graph(graph), m_class(std::move(classId)), m_name(std::move(name)), m_pins(std::move(pins)) {}

  std::string Name() const override { return m_name; }
  std::string ClassId() const override { return m_class; }
  // Which interfaces a filter answers depends on its class identifier, not on its C++ type, since
  // one class implements them all. The pointer carries no reference count; it is valid as long as
  // the graph keeps the filter.
  HRESULT QueryInterface(const char* iid, void** out) override {
    *out = nullptr;
    const std::string id = iid;
    if (emu::Emulator::Get().QueryFails(id)) return E_NOINTERFACE;
    const bool switching = m_class == kSwitchingSource;
    // The cast matters: with several base classes each interface sits at its own address, and the
    // caller turns the void pointer straight back into that interface.
    if (switching && id == IID_IMultiFileSourceFilter) *out = static_cast<IMultiFileSourceFilter*>(this);
    if (switching && id == IID_IMultiFileCutlistFilter) *out = static_cast<IMultiFileCutlistFilter*>(this);
    if (switching && id == IID_IMultiFileSwitch) *out = static_cast<IMultiFileSwitch*>(this);
    if (m_class == kScrubSource && id == IID_ICutListSourceFilter) *out = static_cast<ICutListSourceFilter*>(this);
    if (m_class == kMixer && id == IID_IMediaPosition) *out = static_cast<IMediaPosition*>(this);
    return *out ? S_OK : E_NOINTERFACE;
  }

  bool HasInput(const std::string& pin) const {
    return std::find(m_pins.inputs.begin(), m_pins.inputs.end(), pin) != m_pins.inputs.end();
  }
  bool HasOutput(const std::string& pin) const {
    return std::find(m_pins.outputs.begin(), m_pins.outputs.end(), pin) != m_pins.outputs.end();
  }

  // IMultiFileSourceFilter
  int CutListCount() const override { return int(m_lists.size()); }

  // IMultiFileCutlistFilter
  HRESULT AddCutList(const CCutList& list, const MediaType& type, int* id) override {
    std::lock_guard lock(m_graph->m_lock);
    // A list without frames is refused, so a current list has a frame 0 to show.
    if (list.Count() == 0 || list.Frames() == 0) return E_INVALIDARG;
    m_type = type;
    // Identifiers start at 1 and are not reused within a filter, which leaves -1 free to mean no
    // list in the fields below. Lists are only ever added, so an identifier checked once stays
    // good for the later m_lists.at calls.
    const int key = m_nextId++;
    m_lists.emplace(key, list);
    *id = key;
    return S_OK;
  }

  // IMultiFileSwitch
  HRESULT Cue(int id) override {
    // Only one list can be cued at a time; a second call replaces the first.
    std::lock_guard lock(m_graph->m_lock);
    if (!m_lists.count(id)) return E_INVALIDARG;
    m_cued = id;
    return S_OK;
  }
  HRESULT IsCued(int id, int) override {
    std::lock_guard lock(m_graph->m_lock);
    // The current list counts as cued too, because SwitchTo clears the cue when the list begins to
    // play.
    return (m_cued == id || m_current == id) ? S_OK : E_FAIL;
  }
  HRESULT GetState(int* state) override {
    *state = emu::Emulator::Get().SwitchBusy() ? 1 : 0;
    return S_OK;
  }
  // Only notes the request; Advance carries it out on the first tick whose clock has reached
  // frameTime. The time counts on the graph's m_clock, not on m_ticks, which restarts with each
  // run. A time already past takes effect at the next tick, and a later call replaces a waiting
  // one.
  HRESULT SwitchAt(int id, int64_t frameTime) override {
    std::lock_guard lock(m_graph->m_lock);
    if (!m_lists.count(id)) return E_INVALIDARG;
    m_pendingSwitch = id;
    m_pendingTime = frameTime;
    return S_OK;
  }
  HRESULT GetLastSwitchTime(int64_t* frameTime) override {
    std::lock_guard lock(m_graph->m_lock);
    *frameTime = m_lastSwitch;
    return S_OK;
  }
  // Drops the current list and any waiting switch and cues the given list, so the next Start or
  // Advance begins it at frame 0.
  HRESULT Reset(int id) override {
    std::lock_guard lock(m_graph->m_lock);
    if (!m_lists.count(id)) return E_INVALIDARG;
    m_current = -1;
    m_position = 0;
    m_ended = false;
    m_pendingSwitch = -1;
    m_cued = id;
    return S_OK;
  }
  HRESULT SetCueProperties(bool, bool, int) override { return S_OK; }
  HRESULT GetProgress(int* frame) override {
    std::lock_guard lock(m_graph->m_lock);
    *frame = int(m_position);
    return S_OK;
  }

  // ICutListSourceFilter
  HRESULT Sync() override { return S_OK; }

  // IMediaPosition
  HRESULT CurrentPosition(double* seconds) override {
    *seconds = m_graph->Position();
    return S_OK;
  }

  // The switching source's play state, under the graph lock.
  void SwitchTo(int id) {
    m_current = id;
    m_position = 0;
    m_ended = false;
    // Read back through GetLastSwitchTime, on the same clock that SwitchAt uses.
    m_lastSwitch = m_graph->m_clock;
    // Without this the list would count as still cued and would start over after its own last
    // frame.
    if (m_cued == id) m_cued = -1;
    m_graph->PostSwitchComplete(m_name);
  }
  // The first frame of a run: a source with nothing current takes its cued list.
  void Start() {
    if (m_current < 0 && m_cued >= 0) SwitchTo(m_cued);
  }
  // One frame step, called by Tick for a running graph. The order decides who wins: a switch that
  // is due goes before everything else, even in the middle of a list, then an idle or ended source
  // looks for a cue, and only then does the position move.
  void Advance() {
    if (m_pendingSwitch >= 0 && m_pendingTime <= m_graph->m_clock) {
      const int id = m_pendingSwitch;
      m_pendingSwitch = -1;
      SwitchTo(id);
      return;
    }
    if (m_current < 0) {
      Start();
      return;
    }
    if (m_ended) {
      // A list cued after the end starts on the next tick; until then the last frame stays up.
      if (m_cued >= 0) SwitchTo(m_cued);
      return;
    }
    // With 3 frames the position goes 0, 1, 2; the next call finds 2 + 1 not below 3 and leaves
    // the list. Each frame thus shows for one tick and a cued list follows with no gap.
    if (m_position + 1 < m_lists.at(m_current).Frames()) {
      ++m_position;
      return;
    }
    if (m_cued >= 0) {
      SwitchTo(m_cued);
      return;
    }
    m_ended = true;  // the board holds the last frame
  }
  // Leaves m_cued and the lists alone, so a list cued before the stop is what the next Start
  // takes. The list that was playing has lost its cue and must be cued again.
  void StopPlay() {
    m_current = -1;
    m_position = 0;
    m_ended = false;
    m_pendingSwitch = -1;
  }
  // Tick posts the end of play once this holds for all switching sources. A source without lists,
  // or with nothing current and nothing cued, counts as done so that it does not hold back the
  // others.
  bool Done() const { return m_lists.empty() || m_ended || (m_current < 0 && m_cued < 0); }
  Shown Show() const {
    if (m_current < 0) return {};
    return FrameOf(m_lists.at(m_current), m_position);
  }

  Graph* m_graph;
  std::string m_class, m_name;
  PinSet m_pins;
  // Input pin -> (peer filter, peer output pin); output pin -> (peer filter, peer input pin).
  std::map<std::string, std::pair<Filter*, std::string>> m_inPeers, m_outPeers;

  std::map<int, CCutList> m_lists;
  // The type given with the latest list; it is not kept per list.
  MediaType m_type;
  // Also the number of lists added so far, plus one.
  int m_nextId = 1;
  // -1 means none in all three.
  int m_current = -1, m_cued = -1, m_pendingSwitch = -1;
  int64_t m_pendingTime = 0;
  uint32_t m_position = 0;
  bool m_ended = false;
  int64_t m_lastSwitch = 0;
  std::unique_ptr<CCutList> m_scrubList;  // a scrub source's one cut list
};

namespace {

// The source a chain of connections ends at, walking upstream from an input pin.
Filter* SourceFeeding(Graph& graph, Filter* filter, std::string pin) {
  // The hop limit ends the walk if the connections form a loop.
  for (int hops = 0; filter && hops < 32; ++hops) {
    auto peer = filter->m_inPeers.find(pin);
    if (peer == filter->m_inPeers.end()) return nullptr;
    Filter* up = peer->second.first;
    const std::string outPin = peer->second.second;
    if (up->m_class == kSwitchingSource || up->m_class == kScrubSource) return up;
    if (up->m_class == kM2BOutputControl) {  // the bus runs inside the board from input to output control
      // No link joins the two control filters, so the walk jumps to the first input control in the
      // graph and goes on from the pin of the same name: leaving by I2 Bus, it continues at I2
      // Bus. With no input control the filter is null and the loop ends.
      filter = graph.FindClass(kM2BInputControl);
      pin = outPin;
      continue;
    }
    filter = up;
    // A filter with two buses keeps them apart, so the input must match the output the walk came
    // in by.
    if (outPin == "I1 Out" || outPin == "I2 Out") {
      pin = outPin == "I1 Out" ? "I1 In" : "I2 In";
    } else if (up->m_pins.inputs.empty()) {
      return nullptr;
    } else {
      // With several inputs only the first is followed; through a combiner that is Video In, never
      // Key In.
      pin = up->m_pins.inputs.front();
    }
  }
  return nullptr;
}

}  // namespace

Graph::Graph() {
  // Started in the constructor body, when the members it uses already exist.
  m_eventThread = std::thread([this] {
    std::unique_lock lock(m_eventLock);
    for (;;) {
      // Events wait in the queue while there is no sink and are delivered in order once one is
      // set.
      m_eventWake.wait(lock, [this] { return m_quit || (!m_events.empty() && m_sink); });
      if (m_quit) return;
      auto event = std::move(m_events.front());
      m_events.pop_front();
      // Copied while the lock is held, since m_sink may change during delivery.
      IEventSink* sink = m_sink;
      m_delivering = true;
      // The sink runs without the lock, so it may itself post events or replace the sink without
      // blocking on this thread.
      lock.unlock();
      event(sink);
      lock.lock();
      m_delivering = false;
      // SetEventSink may be waiting on the same condition for the delivery to end.
      m_eventWake.notify_all();
    }
  });
  emu::Emulator::Get().Register(this);
}

Graph::~Graph() {
  // Taken off the emulator's list before anything is torn down, the reverse of the constructor's
  // order.
  emu::Emulator::Get().Unregister(this);
  {
    std::lock_guard lock(m_eventLock);
    m_quit = true;
  }
  m_eventWake.notify_all();
  // Quit is tested before the queue, so events still waiting are dropped; one being delivered is
  // finished first.
  m_eventThread.join();
}

void Graph::Post(std::function<void(IEventSink*)> event) {
  {
    std::lock_guard lock(m_eventLock);
    m_events.push_back(std::move(event));
  }
  m_eventWake.notify_all();
}

// Adds the whole batch under one hold of the lock, so no event from another thread can land
// between them.
void Graph::PostAll(std::vector<std::function<void(IEventSink*)>> events) {
  {
    std::lock_guard lock(m_eventLock);
    for (auto& event : events) m_events.push_back(std::move(event));
  }
  m_eventWake.notify_all();
}

HRESULT Graph::DiscardNextEvent() {
  std::lock_guard lock(m_eventLock);
  if (m_events.empty()) return S_FALSE;
  m_events.pop_front();
  return S_OK;
}

// Waiting events count only if there is a sink to take them; otherwise a graph without a sink
// would never be idle.
bool Graph::Idle() {
  std::lock_guard lock(m_eventLock);
  return !m_delivering && (m_events.empty() || !m_sink);
}

void Graph::SetEventSink(IEventSink* sink) {
  std::unique_lock lock(m_eventLock);
  m_sink = sink;
  // After a null sink is set, the caller may destroy the old one, so this waits until no delivery
  // is under way. On the event thread itself the wait would never end, because the delivery is the
  // one making this call.
  if (!sink && m_eventThread.get_id() != std::this_thread::get_id()) {
    m_eventWake.wait(lock, [this] { return !m_delivering; });
  }
  m_eventWake.notify_all();
}

void Graph::PostSwitchComplete(const std::string& sender) {
  // 18 UTF-16 units make the 36-byte header; the bytes not set below stay zero.
  std::u16string info(18, u'\0');
  // Writes a 32-bit value as two units, low half first. The category 0x10008 at byte 8 becomes
  // 0x0008 in unit 4 and 0x0001 in unit 5.
  auto word = [&info](size_t byte, uint32_t value) {
    info[byte / 2] = char16_t(value & 0xFFFF);
    info[byte / 2 + 1] = char16_t(value >> 16);
  };
  word(8, kMQCategorySwitch);
  word(12, kMQCodeSwitchComplete);
  word(16, 0);
  // Widens the name byte by byte, which is right for plain ASCII names.
  info.append(sender.begin(), sender.end());
  info.push_back(u'\0');
  info.append(u"Switch complete");
  info.push_back(u'\0');
  Post([info](IEventSink* sink) { sink->OnMQEvent(info); });
}

HRESULT Graph::Initialize(int) {
  std::lock_guard lock(m_lock);
  // Leaves the none state, which is what AddFilter, Run, Pause, Stop, SetPositions and BeginScrub
  // test for.
  m_state = kStateStopped;
  DWORD standard = 0;
  kesto::HKEY key = nullptr;
  if (kesto::RegOpenKeyEx(kesto::HKEY_LOCAL_MACHINE, "Software\\MOVIE2\\BACKPLANE0\\Settings", &key) == 0) {
    kesto::RegGetDword(key, "VideoStandard", &standard);
    kesto::RegCloseKey(key);
  }
  // A missing key or value leaves 0, which selects NTSC like any other number except 1 and 2.
  m_standard = standard == 1 ? kPal : standard == 2 ? kSecam : kNtsc;
  return S_OK;
}

int Graph::EnumerateCardSets(CardSet* table, int capacity) {
  const auto sets = ConfiguredCardSets();
  const int n = std::min<int>(capacity, int(sets.size()));
  for (int i = 0; i < n; ++i) table[i] = sets[size_t(i)];
  return n;
}

HRESULT Graph::SelectCardSet(const CardSet& set) {
  for (const auto& s : ConfiguredCardSets()) {
    if (s.id == set.id) return S_OK;
  }
  return E_INVALIDARG;
}

HRESULT Graph::AddFilter(const char* classId, IFilter** out, const char* name) {
  *out = nullptr;
  std::lock_guard lock(m_lock);
  if (m_state == kStateNone) return E_FAIL;
  auto pins = PinTable().find(classId);
  if (pins == PinTable().end()) return int32_t(0x80040154);  // class not registered
  if (emu::Emulator::Get().AddFilterFails(name)) return E_FAIL;
  m_filters.push_back(std::make_unique<Filter>(this, classId, name, pins->second));
  *out = m_filters.back().get();
  return S_OK;
}

// Compares addresses only and does not follow the pointer, so a null or unknown one is harmless
// and gives null.
Filter* Graph::Find(IFilter* f) {
  for (auto& filter : m_filters) {
    if (filter.get() == f) return filter.get();
  }
  return nullptr;
}

// Returns the first match in the order the filters were added.
Filter* Graph::FindClass(const std::string& classId) {
  for (auto& filter : m_filters) {
    if (filter->m_class == classId) return filter.get();
  }
  return nullptr;
}

namespace {
// Removes the far end of each link before clearing this filter's own maps, which hold the only way
// to find those ends.
void DropPeers(Filter* f) {
  for (auto& [pin, peer] : f->m_inPeers) peer.first->m_outPeers.erase(peer.second);
  for (auto& [pin, peer] : f->m_outPeers) peer.first->m_inPeers.erase(peer.second);
  f->m_inPeers.clear();
  f->m_outPeers.clear();
}
}  // namespace

HRESULT Graph::RemoveFilter(IFilter* filter) {
  std::lock_guard lock(m_lock);
  Filter* f = Find(filter);
  if (!f) return E_INVALIDARG;
  // Must come before the erase, which destroys the filter and would leave its peers pointing at
  // freed memory.
  DropPeers(f);
  std::erase_if(m_filters, [f](const auto& p) { return p.get() == f; });
  return S_OK;
}

HRESULT Graph::ConnectPins(IFilter* out, const char* outPin, IFilter* in, const char* inPin) {
  std::lock_guard lock(m_lock);
  Filter* from = Find(out);
  Filter* to = Find(in);
  if (!from || !to || !outPin) return E_INVALIDARG;
  std::string target = inPin ? inPin : "";
  // An empty name is treated like a null one. If all inputs are taken, target stays empty and the
  // pin test below answers with cannot connect rather than in use.
  if (target.empty()) {
    for (const auto& pin : to->m_pins.inputs) {
      if (!to->m_inPeers.count(pin)) {
        target = pin;
        break;
      }
    }
  }
  if (!from->HasOutput(outPin) || !to->HasInput(target)) return int32_t(0x80040217);  // cannot connect
  if (from->m_outPeers.count(outPin) || to->m_inPeers.count(target)) return int32_t(0x80040204);  // in use
  // Asked only after the checks have passed, so an injected failure hits a connection that would
  // otherwise be made.
  if (emu::Emulator::Get().TakeConnectFailure()) return E_FAIL;
  from->m_outPeers[outPin] = {to, target};
  to->m_inPeers[target] = {from, outPin};
  return S_OK;
}

// Works from either end of a link; outputs are searched first and the direction is not used.
HRESULT Graph::DisconnectPin(IFilter* filter, const char* pin, int) {
  std::lock_guard lock(m_lock);
  Filter* f = Find(filter);
  if (!f || !pin) return E_INVALIDARG;
  if (auto peer = f->m_outPeers.find(pin); peer != f->m_outPeers.end()) {
    // The far end goes first, since the iterator that names it is erased on the next line.
    peer->second.first->m_inPeers.erase(peer->second.second);
    f->m_outPeers.erase(peer);
    return S_OK;
  }
  if (auto peer = f->m_inPeers.find(pin); peer != f->m_inPeers.end()) {
    peer->second.first->m_outPeers.erase(peer->second.second);
    f->m_inPeers.erase(peer);
    return S_OK;
  }
  return E_NOT_CONNECTED;
}

HRESULT Graph::SetSourceCutList(IFilter* source, const CCutList& list, const MediaType& type) {
  std::lock_guard lock(m_lock);
  Filter* f = Find(source);
  if (!f || f->m_class != kScrubSource) return E_INVALIDARG;
  f->m_scrubList = std::make_unique<CCutList>(list);
  f->m_type = type;
  return S_OK;
}

HRESULT Graph::Run() {
  // Waits before taking the lock, so other threads can still use the graph while runs are held.
  emu::Emulator::Get().WaitWhileRunsHeld();
  std::lock_guard lock(m_lock);
  if (m_state == kStateNone) return E_FAIL;
  if (m_state == kStateRunning) return S_OK;
  m_state = kStateRunning;
  m_ticks = 0;
  m_realTicks = 0;
  m_runStart = std::chrono::steady_clock::now();
  m_completePosted = false;
  if (!m_scrubbing) {
    for (auto& f : m_filters) {
      // Puts frame 0 of the cued list up for the first presentation; the first Tick then moves on
      // to frame 1.
      if (f->m_class == kSwitchingSource) f->Start();
    }
  }
  PresentLocked();
  return S_OK;
}

HRESULT Graph::Pause(double* position) {
  std::lock_guard lock(m_lock);
  if (m_state == kStateNone) return E_FAIL;
  m_state = kStatePaused;
  // Position takes the lock again, which works because it is recursive.
  if (position) *position = Position();
  return S_OK;
}

HRESULT Graph::Stop(double* position) {
  std::lock_guard lock(m_lock);
  if (m_state == kStateNone) return E_FAIL;
  if (position) *position = Position();
  m_state = kStateStopped;
  m_scrubStop = -1;
  if (!m_scrubbing) {
    for (auto& f : m_filters) {
      if (f->m_class == kSwitchingSource) f->StopPlay();
    }
  }
  return S_OK;
}

int Graph::GetState(int) {
  std::lock_guard lock(m_lock);
  return m_state;
}

double Graph::Position() {
  std::lock_guard lock(m_lock);
  return double(m_scrubbing ? m_scrubPosition : m_ticks) * FramePeriod();
}

double Graph::Duration() {
  std::lock_guard lock(m_lock);
  // The longest list decides: scrub lists while scrubbing, otherwise the current lists of the
  // sources, and 0 when there are none.
  uint32_t frames = 0;
  for (auto& f : m_filters) {
    if (m_scrubbing && f->m_scrubList) frames = std::max(frames, f->m_scrubList->Frames());
    if (!m_scrubbing && f->m_current >= 0) frames = std::max(frames, f->m_lists.at(f->m_current).Frames());
  }
  return double(frames) * FramePeriod();
}

HRESULT Graph::SetPositions(double position, double stop) {
  std::lock_guard lock(m_lock);
  if (m_state == kStateNone) return E_FAIL;
  // Rounds to the nearest frame. One second at NTSC is 29.97 periods and becomes frame 30; at 25
  // frames per second it is exactly 25.
  const auto frames = int64_t(position / FramePeriod() + 0.5);
  if (m_scrubbing) {
    m_scrubPosition = std::max<int64_t>(0, frames);
    m_scrubStop = stop > 0 ? int64_t(stop / FramePeriod() + 0.5) : -1;
  } else {
    // Outside scrubbing this moves only the count that Position reports; the sources keep their
    // own positions.
    m_ticks = std::max<int64_t>(0, frames);
  }
  return S_OK;
}

HRESULT Graph::BeginScrub() {
  std::lock_guard lock(m_lock);
  if (m_state == kStateNone) return E_FAIL;
  m_scrubbing = true;
  PresentLocked();
  return S_OK;
}

HRESULT Graph::EndScrub(int) {
  std::lock_guard lock(m_lock);
  if (!m_scrubbing) return E_FAIL;
  m_scrubbing = false;
  m_scrubPosition = 0;
  return S_OK;
}

HRESULT Graph::ScrubSeek(double seconds) {
  std::lock_guard lock(m_lock);
  if (!m_scrubbing || seconds < 0) return E_INVALIDARG;
  m_scrubPosition = int64_t(seconds / FramePeriod() + 0.5);
  PresentLocked();
  return S_OK;
}

HRESULT Graph::PlayFromTo(double from, double to) {
  {
    std::lock_guard lock(m_lock);
    if (!m_scrubbing || from < 0) return E_INVALIDARG;
    m_scrubPosition = int64_t(from / FramePeriod() + 0.5);
  }
  // Called without the lock, because Run may wait before it takes it.
  const HRESULT hr = Run();
  std::lock_guard lock(m_lock);
  m_scrubStop = int64_t(to / FramePeriod() + 0.5);
  return hr;
}

int Graph::VideoStandard() {
  std::lock_guard lock(m_lock);
  return m_standard;
}

void Graph::Teardown() {
  std::lock_guard lock(m_lock);
  for (auto& f : m_filters) DropPeers(f.get());
  m_filters.clear();
  m_scrubbing = false;
  // A graph that was never initialized stays in the none state.
  if (m_state != kStateNone) m_state = kStateStopped;
}

bool Graph::Running() {
  std::lock_guard lock(m_lock);
  return m_state == kStateRunning;
}

std::vector<std::string> Graph::FilterNames() {
  std::lock_guard lock(m_lock);
  std::vector<std::string> names;
  for (auto& f : m_filters) names.push_back(f->m_name);
  return names;
}

std::vector<std::string> Graph::FilterClasses() {
  std::lock_guard lock(m_lock);
  std::vector<std::string> classes;
  for (auto& f : m_filters) classes.push_back(f->m_class);
  return classes;
}

void Graph::Tick() {
  std::lock_guard lock(m_lock);
  if (m_state != kStateRunning) return;
  // Counts only while running, so SwitchAt times stand still during pause and stop.
  ++m_clock;
  if (m_scrubbing) {
    // Frame numbers start at 0, so 100 frames end at 99; a stop at 40 lowers that to 40, and that
    // frame is still shown. Without a scrub list the result is -1 and play completes on the first
    // tick.
    int64_t last = int64_t(Duration() / FramePeriod() + 0.5) - 1;
    if (m_scrubStop >= 0) last = std::min(last, m_scrubStop);
    if (m_scrubPosition < last) ++m_scrubPosition;
    PresentLocked();
    // Later ticks keep presenting the last frame, so the flag keeps the event to one per run.
    if (m_scrubPosition >= last && !m_completePosted) {
      m_completePosted = true;
      Post([](IEventSink* sink) { sink->OnGraphEvent(EC_COMPLETE, 0, 0); });
    }
    return;
  }
  ++m_ticks;
  // Stays true when there are no switching sources, so such a run completes on its first tick.
  bool done = true;
  for (auto& f : m_filters) {
    if (f->m_class != kSwitchingSource) continue;
    f->Advance();
    // Advance must run first: Done then reflects this tick, and the event goes out on the tick
    // after the last frame first showed.
    done = done && f->Done();
  }
  PresentLocked();
  if (done && !m_completePosted) {
    m_completePosted = true;
    Post([](IEventSink* sink) { sink->OnGraphEvent(EC_COMPLETE, 0, 0); });
  }
}

// The board's main output: video and key through the combiner, audio through the two renderers. A
// DigiServer puts its video out on SDI output A and its matte alone on SDI output B.
void Graph::PresentLocked() {
  emu::OutputFrame frame;
  frame.tick = m_clock;
  // Leaves the record's defaults in place when nothing feeds the pin. Scrub sources all share the
  // graph's scrub position, while each switching source has its own.
  auto show = [&](Filter* source, std::string* file, int* number) {
    if (!source) return;
    Shown s;
    if (source->m_class == kScrubSource) {
      if (source->m_scrubList) s = FrameOf(*source->m_scrubList, uint32_t(m_scrubPosition));
    } else {
      s = source->Show();
    }
    *file = s.file;
    *number = s.frame;
  };
  // The presence of this filter alone chooses the DigiServer layout; the main output is then not
  // looked at.
  if (Filter* sdiA = FindClass(kSdiOutputA)) {
    // Black means no link on the pin. A linked output with no source behind it is not black, but
    // its file is not filled in.
    frame.black = !sdiA->m_inPeers.count("Video In");
    if (!frame.black) {
      show(SourceFeeding(*this, sdiA, "Video In"), &frame.video, &frame.videoFrame);
      if (Filter* sdiB = FindClass(kSdiOutputB)) {
        show(SourceFeeding(*this, sdiB, "Video In"), &frame.matte, &frame.matteFrame);
      }
    }
    if (Filter* audio = FindClass(kSdtiAudioRenderer)) {
      show(SourceFeeding(*this, audio, "Audio In"), &frame.left, &frame.leftFrame);
    }
    emu::Emulator::Get().Record(frame);
    return;
  }
  Filter* main = FindClass(kMainOutput);
  Filter* combiner = FindClass(kCombiner);
  frame.black = !main || !main->m_inPeers.count("Video In");
  if (!frame.black && combiner) {
    show(SourceFeeding(*this, combiner, "Video In"), &frame.video, &frame.videoFrame);
    show(SourceFeeding(*this, combiner, "Key In"), &frame.matte, &frame.matteFrame);
  }
  for (auto& f : m_filters) {
    // The renderers are told apart by the names given to AddFilter, so those names must match
    // exactly.
    if (f->m_name == "Left Audio") show(SourceFeeding(*this, f.get(), "Audio In"), &frame.left, &frame.leftFrame);
    if (f->m_name == "Right Audio") show(SourceFeeding(*this, f.get(), "Audio In"), &frame.right, &frame.rightFrame);
  }
  emu::Emulator::Get().Record(frame);
}

}  // namespace mtx
