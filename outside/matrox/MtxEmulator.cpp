// The emulated board's shared state: the clock that advances the running graphs, injected failures,
// the output frames, and the library's entry point.

#include "outside/matrox/MtxEmulator.h"

#include <algorithm>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "outside/matrox/MtxDecoder.h"
#include "outside/matrox/MtxInternal.h"
#include "outside/matrox/MtxSdk.h"
#include "platform/Guid.h"
#include "platform/PngFile.h"
#include "platform/Registry.h"

namespace mtx::emu {

// Holds the state shared by the emulated board and drives its graphs, either from a background
// thread in real time or through Step. Graphs enter and leave a list of plain pointers with
// Register and Unregister; ticks and posted events walk that list under graphsLock. Shown frames
// arrive in Record, which decodes their pictures, stores them for tests and optionally writes PNG
// files. Injected failures are flags that tests set and the library's own calls query. The end of
// the file describes the configured card sets, emulates the driver service and hands out the
// function table through MtxSdkOpen. Locks are taken in the order graphsLock, a graph's own lock,
// then a leaf.
struct Emulator::State {
  std::mutex graphsLock;  // taken before any graph's own lock
  std::vector<Graph*> graphs;
  std::atomic<bool> stepped{false};
  std::thread ticker;

  std::mutex failLock;  // a leaf: taken under a graph's lock
  // Connections left until the one that fails; 0 means none is due.
  int connectCountdown = 0;
  std::vector<std::string> failFilters, failQueries;
  bool busy = false;
  bool holdRuns = false;
  std::condition_variable runsReleased;
  // Guarded by failLock too, although it is not a failure setting.
  std::string lastStandard;

  std::mutex framesLock;  // a leaf
  std::vector<OutputFrame> frames;
  // Runs on across ClearFrames, so later files do not overwrite earlier ones of the same process.
  uint64_t written = 0;  // frames written to the PNG folder

  ClipDecoder decoder;  // its own lock is a leaf
};

namespace {

// The main output's picture: the video frame with the matte's grey level as its alpha.
void Compose(ClipDecoder& decoder, OutputFrame& frame) {
  Picture video;
  // Leaves the size at 0 and the pixels empty, which Record takes as nothing to write.
  if (frame.black || !decoder.Decode(frame.video, frame.videoFrame, &video)) return;
  Picture matte;
  // A matte of another size cannot be matched pixel by pixel, so it is ignored and the picture
  // becomes opaque, as with no matte.
  const bool keyed = decoder.Decode(frame.matte, frame.matteFrame, &matte) && matte.width == video.width &&
                     matte.height == video.height;
  // Steps over the alpha bytes; i - 3 is the red byte of the same matte pixel, which serves as its
  // grey level. For the second pixel, alpha byte 7 takes matte byte 4.
  for (size_t i = 3; i < video.rgba.size(); i += 4) video.rgba[i] = keyed ? matte.rgba[i - 3] : 255;
  frame.width = video.width;
  frame.height = video.height;
  frame.rgba = std::move(video.rgba);
}

std::string FrameFolder() {
  // Read again for each recorded frame, so a change of the variable takes effect during a run.
  const char* env = std::getenv("KESTO_MATROX_FRAMES");
  return env ? env : "";
}

}  // namespace

Emulator& Emulator::Get() {
  static Emulator* emulator = new Emulator;  // lives as long as the process: graphs may outlive statics
  return *emulator;
}

Emulator::Emulator() : m_state(new State) {
  const char* clock = std::getenv("KESTO_MATROX_CLOCK");
  // Set before the thread starts, so a process that asks for the stepped clock gets no real-time
  // tick first.
  m_state->stepped = clock && std::strcmp(clock, "stepped") == 0;
  m_state->ticker = std::thread([this] { Ticker(); });
  m_state->ticker.detach();
}

// Works out the ticks due from the time since the run began instead of counting sleeps, so a late
// wake-up is made good and errors do not add up. With a period of 0.04 s and 0.13 s elapsed, 3
// ticks are due; a graph that has had 1 gets 2 more.
void Emulator::Ticker() {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (m_state->stepped) continue;
    std::lock_guard lock(m_state->graphsLock);
    const auto now = std::chrono::steady_clock::now();
    for (Graph* g : m_state->graphs) {
      if (!g->Running()) continue;
      std::lock_guard graphLock(g->m_lock);
      const double elapsed = std::chrono::duration<double>(now - g->m_runStart).count();
      const auto due = int64_t(elapsed / g->FramePeriod());
      // The state is checked again before every tick, so a graph that stops running while catching
      // up gets no further ticks.
      while (g->m_realTicks < due && g->m_state == kStateRunning) {
        ++g->m_realTicks;
        g->Tick();
      }
    }
  }
}

void Emulator::SetSteppedClock(bool stepped) { m_state->stepped = stepped; }
bool Emulator::SteppedClock() const { return m_state->stepped; }

void Emulator::Step(int frames) {
  for (int i = 0; i < frames; ++i) {
    // Taken anew for each frame, so other threads can register graphs or post events between
    // steps.
    std::lock_guard lock(m_state->graphsLock);
    for (Graph* g : m_state->graphs) g->Tick();
  }
}

void Emulator::FailConnect(int nth) {
  std::lock_guard lock(m_state->failLock);
  m_state->connectCountdown = nth;
}
void Emulator::FailAddFilter(const std::string& name) {
  std::lock_guard lock(m_state->failLock);
  m_state->failFilters.push_back(name);
}
void Emulator::FailQueryInterface(const std::string& iid) {
  std::lock_guard lock(m_state->failLock);
  m_state->failQueries.push_back(iid);
}
void Emulator::SetSwitchBusy(bool busy) {
  std::lock_guard lock(m_state->failLock);
  m_state->busy = busy;
}
// Does not release held runs; that takes HoldRuns(false).
void Emulator::ClearFailures() {
  std::lock_guard lock(m_state->failLock);
  m_state->connectCountdown = 0;
  m_state->failFilters.clear();
  m_state->failQueries.clear();
  m_state->busy = false;
}

// Counts down one connection per call and fires once. After FailConnect(3) two calls return false,
// the third returns true, and later ones return false until a new count is set.
bool Emulator::TakeConnectFailure() {
  std::lock_guard lock(m_state->failLock);
  if (m_state->connectCountdown <= 0) return false;
  return --m_state->connectCountdown == 0;
}
// The name stays listed, so adding that filter fails every time until ClearFailures, unlike the
// one-shot connection failure.
bool Emulator::AddFilterFails(const std::string& name) {
  std::lock_guard lock(m_state->failLock);
  auto& names = m_state->failFilters;
  return std::find(names.begin(), names.end(), name) != names.end();
}
bool Emulator::QueryFails(const std::string& iid) {
  std::lock_guard lock(m_state->failLock);
  auto& ids = m_state->failQueries;
  return std::find(ids.begin(), ids.end(), iid) != ids.end();
}
void Emulator::HoldRuns(bool hold) {
  {
    std::lock_guard lock(m_state->failLock);
    m_state->holdRuns = hold;
  }
  // Several graphs may be waiting in Run, so all of them are woken.
  m_state->runsReleased.notify_all();
}

void Emulator::WaitWhileRunsHeld() {
  std::unique_lock lock(m_state->failLock);
  // Waiting gives up failLock, so the other failure calls keep working meanwhile. The condition
  // also lets a run straight through when nothing is held.
  m_state->runsReleased.wait(lock, [this] { return !m_state->holdRuns; });
}

bool Emulator::SwitchBusy() {
  std::lock_guard lock(m_state->failLock);
  return m_state->busy;
}

void Emulator::PostGraphEvent(long code, long param1, long param2) {
  std::lock_guard lock(m_state->graphsLock);
  for (Graph* g : m_state->graphs) {
    g->Post([=](IEventSink* sink) { sink->OnGraphEvent(code, param1, param2); });
  }
}

void Emulator::PostGraphEvents(const std::vector<GraphEvent>& events) {
  std::lock_guard lock(m_state->graphsLock);
  for (Graph* g : m_state->graphs) {
    // Built afresh for each graph because PostAll takes the list over by move.
    std::vector<std::function<void(IEventSink*)>> queued;
    for (const GraphEvent& e : events)
      queued.push_back([e](IEventSink* sink) { sink->OnGraphEvent(e.code, e.param1, e.param2); });
    g->PostAll(std::move(queued));
  }
}

// Packs the event into UTF-16 units: a header of 18 units (36 bytes) that is zero except for the
// three words, then the texts, each closed by a zero unit.
void Emulator::PostMQEvent(uint32_t category, uint32_t code, uint32_t severity,
                           const std::vector<std::string>& texts) {
  std::u16string info(18, u'\0');
  // Takes a byte offset and stores the low half first: 0x00012345 at byte 8 puts 0x2345 in unit 4
  // and 0x0001 in unit 5.
  auto word = [&info](size_t byte, uint32_t value) {
    info[byte / 2] = char16_t(value & 0xFFFF);
    info[byte / 2 + 1] = char16_t(value >> 16);
  };
  word(8, category);
  word(12, code);
  word(16, severity);
  for (const auto& text : texts) {
    info.append(text.begin(), text.end());
    info.push_back(u'\0');
  }
  std::lock_guard lock(m_state->graphsLock);
  for (Graph* g : m_state->graphs) g->Post([info](IEventSink* sink) { sink->OnMQEvent(info); });
}

// Polls every millisecond and lets go of graphsLock in between, so graphs can still come and go.
// The deadline is tested after the graphs, so even a timeout of 0 checks them once; with no graphs
// the answer is true at once.
bool Emulator::WaitIdle(int timeoutMs) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    bool idle = true;
    {
      std::lock_guard lock(m_state->graphsLock);
      for (Graph* g : m_state->graphs) idle = idle && g->Idle();
    }
    if (idle) return true;
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::vector<std::string> Emulator::Filters() {
  std::lock_guard lock(m_state->graphsLock);
  std::vector<std::string> names;
  for (Graph* g : m_state->graphs) {
    auto some = g->FilterNames();
    names.insert(names.end(), some.begin(), some.end());
  }
  return names;
}

std::vector<std::string> Emulator::FilterClasses() {
  std::lock_guard lock(m_state->graphsLock);
  std::vector<std::string> classes;
  for (Graph* g : m_state->graphs) {
    auto some = g->FilterClasses();
    classes.insert(classes.end(), some.begin(), some.end());
  }
  return classes;
}

std::vector<OutputFrame> Emulator::Frames() {
  std::lock_guard lock(m_state->framesLock);
  return m_state->frames;
}

void Emulator::ClearFrames() {
  std::lock_guard lock(m_state->framesLock);
  m_state->frames.clear();
}

void Emulator::Record(const OutputFrame& shown) {
  OutputFrame frame = shown;
  // Done before framesLock is taken, so readers of the frame list do not wait for decoding.
  Compose(m_state->decoder, frame);
  const std::string folder = FrameFolder();
  std::lock_guard lock(m_state->framesLock);
  // Frames without a picture are not written and use up no file number, so the numbers in the
  // folder can differ from the ticks.
  if (!folder.empty() && !frame.rgba.empty()) {
    char name[64];
    std::snprintf(name, sizeof name, "mtx-%06llu.png", static_cast<unsigned long long>(m_state->written++));
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    kesto::WriteRgbaPng(std::filesystem::path(folder) / name, frame.rgba.data(), frame.width, frame.height);
  }
  auto& frames = m_state->frames;
  // Caps the list at 100000 entries by dropping the oldest, so an index into Frames() shifts once
  // the cap is reached.
  if (frames.size() >= 100000) frames.erase(frames.begin());
  frames.push_back(std::move(frame));
  // One frame is added per call, so clearing one picture per call is enough: at 33 entries, index
  // 33 - 1 - 32 = 0 loses its picture but keeps its track names and frame numbers.
  if (frames.size() > kPictureFrames) {
    OutputFrame& old = frames[frames.size() - 1 - kPictureFrames];
    old.rgba = {};
    old.width = old.height = 0;
  }
}

std::string Emulator::LastLookupStandard() {
  std::lock_guard lock(m_state->failLock);
  return m_state->lastStandard;
}

void Emulator::SetLastLookupStandard(const std::string& standard) {
  std::lock_guard lock(m_state->failLock);
  m_state->lastStandard = standard;
}

void Emulator::Register(Graph* graph) {
  std::lock_guard lock(m_state->graphsLock);
  m_state->graphs.push_back(graph);
}

// Waits for a tick or post in progress, since these hold graphsLock; afterwards the list no longer
// leads to the graph. Calling this with the graph's own lock held would reverse the lock order and
// could deadlock.
void Emulator::Unregister(Graph* graph) {
  std::lock_guard lock(m_state->graphsLock);
  std::erase(m_state->graphs, graph);
}

}  // namespace mtx::emu

namespace mtx {

// The card sets the emulated machine holds: HKLM "Software\Matrox\Emulation" value "CardSets", kinds
// separated by ';' ("DigiSuite LE" or "DigiServer"); one DigiSuite LE when the value is missing.
std::vector<CardSet> ConfiguredCardSets() {
  std::string text = "DigiSuite LE";
  kesto::HKEY key = nullptr;
  if (kesto::RegOpenKeyEx(kesto::HKEY_LOCAL_MACHINE, "Software\\Matrox\\Emulation", &key) == 0) {
    kesto::RegGetString(key, "CardSets", &text);
    kesto::RegCloseKey(key);
  }
  std::vector<CardSet> sets;
  size_t start = 0;
  // The last kind has no separator, so `end` becomes the text's length and `start` passes it,
  // which ends the loop. "DigiServer;DigiSuite LE" gives ends 10 and 23, then start 24.
  while (start <= text.size() && sets.size() < 8) {
    const size_t end = std::min(text.find(';', start), text.size());
    const std::string kind = text.substr(start, end - start);
    start = end + 1;
    // Kinds must match exactly, spaces included. An unknown one is skipped without taking a
    // number, so the sets stay numbered from 0 without gaps.
    if (kind != "DigiSuite LE" && kind != "DigiServer") continue;
    CardSet set;
    // The position makes each identifier distinct: 0x4D545800 for the first set, 0x4D545801 for
    // the second. The name ends in the same position, which is also the board number OpenDevice
    // looks up.
    set.id.Data1 = 0x4D545800 + DWORD(sets.size());
    std::snprintf(set.name, sizeof set.name, "%s %zu", kind.c_str(), sets.size());
    set.flags = kind == "DigiServer" ? kCardSetDigiServer : kCardSetDigiSuiteLE;
    sets.push_back(set);
  }
  return sets;
}

namespace {

class MediaTypeRegistry : public IMediaTypeRegistry {
public:
  HRESULT GetCutListType(REG_CUTLISTTYPE* block, const kesto::GUID& format, const kesto::GUID& standard) override {
    // Noted before the arguments are checked, so tests also see the standard of a refused lookup.
    emu::Emulator::Get().SetLastLookupStandard(kesto::GuidToString(standard));
    if (!block || kesto::IsNullGuid(format) || kesto::IsNullGuid(standard)) return E_INVALIDARG;
    *block = REG_CUTLISTTYPE{};
    MediaType* type = block->Media();
    kesto::GuidFromString("{73646976-0000-0010-8000-00AA00389B71}", &type->majortype);
    // The caller's format goes in as the subtype and the standard as the format type; neither is
    // checked against a list of known ones.
    type->subtype = format;
    type->formattype = standard;
    type->sampleSize = 0;
    return S_OK;
  }
};

IFilterGraph* CreateFilterGraph() { return new Graph; }
IMediaTypeRegistry* CreateRegistry() { return NewMediaTypeRegistry(); }

}  // namespace

IMediaTypeRegistry* NewMediaTypeRegistry() { return new MediaTypeRegistry; }

}  // namespace mtx

namespace mtx {
namespace {
// The driver installation records the kind of card set on backplane 0 where the clip-player library
// looks for it ("DigiSuiteLE" or "DigiServer"). An emulated machine has one installed only when its card
// sets are configured (HKLM "Software\Matrox\Emulation" "CardSets"); a record already there stays.
void RecordInstallation() {
  kesto::HKEY key = nullptr;
  if (kesto::RegOpenKeyEx(kesto::HKEY_LOCAL_MACHINE, "Software\\Matrox\\Emulation", &key) != 0) return;
  std::string text;
  // Kept apart from the list below, because ConfiguredCardSets supplies a default set when the
  // value is missing and that default must not count as an installation.
  const bool configured = kesto::RegGetString(key, "CardSets", &text) == 0;
  kesto::RegCloseKey(key);
  const auto sets = ConfiguredCardSets();
  // A value that names no known kind gives an empty list; returning here also protects
  // sets.front() below.
  if (!configured || sets.empty()) return;
  if (kesto::RegCreateKeyEx(kesto::HKEY_LOCAL_MACHINE, "SOFTWARE\\MOVIE2\\Backplane0\\Connector0", &key) != 0) return;
  std::string name;
  if (kesto::RegGetString(key, "Name", &name) != 0)
    kesto::RegSetString(key, "Name", sets.front().flags == kCardSetDigiServer ? "DigiServer" : "DigiSuiteLE");
  kesto::RegCloseKey(key);
}

// The driver service: running from the start; a start passes through one "starting" answer, whose wait
// hint is 0 as a real service's often is.
std::mutex g_serviceLock;
// 1 is stopped, 2 starting and 4 running, as in the Windows service states.
int g_serviceState = 4;
int g_serviceStarts = 0;
HRESULT QueryService(const char* name, int* state, int* waitHintMs) {
  if (!name || std::strcmp(name, "DigiCtrl") != 0 || !state || !waitHintMs) return E_INVALIDARG;
  std::lock_guard lock(g_serviceLock);
  *state = g_serviceState;
  *waitHintMs = 0;
  // Moves on only after the state was reported: following a start, the first query answers 2 and
  // the second 4.
  if (g_serviceState == 2) g_serviceState = 4;
  return S_OK;
}
// Starts only from stopped and stops only from running. As a query is what ends the starting
// state, a stop straight after a start fails until QueryService has been called.
HRESULT ControlService(const char* name, int start) {
  if (!name || std::strcmp(name, "DigiCtrl") != 0) return E_INVALIDARG;
  std::lock_guard lock(g_serviceLock);
  if (start) {
    if (g_serviceState != 1) return E_FAIL;
    g_serviceState = 2;
    ++g_serviceStarts;
  } else {
    if (g_serviceState != 4) return E_FAIL;
    g_serviceState = 1;
  }
  return S_OK;
}
}  // namespace
}  // namespace mtx

extern "C" __attribute__((visibility("default"))) const mtx::SdkEntry* MtxSdkOpen() {
  // Static, so the pointer stays valid after the return and is the same on each call. The
  // functions must stand in the order of SdkEntry's fields.
  static const mtx::SdkEntry entry{&mtx::CreateFilterGraph, &mtx::CreateRegistry, &mtx::ProbeMediaFile,
                                   &mtx::QueryService, &mtx::ControlService, &mtx::CaptureInput,
                                   &mtx::OpenDevice, &mtx::DeviceControl, &mtx::CloseDevice};
  // Runs on every open but does no harm when repeated, since a name already recorded is left as it
  // is.
  mtx::RecordInstallation();
  return &entry;
}

int mtx::emu::Emulator::ServiceStarts() {
  // Counts accepted starts only; a refused one leaves the number unchanged.
  std::lock_guard lock(mtx::g_serviceLock);
  return mtx::g_serviceStarts;
}
