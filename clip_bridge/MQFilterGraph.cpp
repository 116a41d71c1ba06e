/*
 * Wraps the DigiSuite SDK's filter graph for the classes built on it, turning SDK events into
 * calls on handlers and errors into one stored text. InitializeGraph has to come first, as it
 * creates the graph and reads the video standard that the frame conversions depend on. Until then
 * the forwarding calls do nothing and return an error code or zero. Events come in through the
 * sink set by AttachEvents, pass to the FG or MQ handler, and may end in RecordError, whose text
 * has its own lock.
 */
#include "clip_bridge/MQFilterGraph.h"

#include <cmath>
#include <cstdio>

#include "platform/DynamicLibrary.h"

namespace tolvex {

CMQEventInfo::CMQEventInfo(const std::u16string& info) {
  // Joins two UTF-16 units into a 32-bit value, low half first: byte 8 means units 4 and 5, and
  // 0x0002 followed by 0x0001 gives 0x00010002. A block too short for the field yields 0.
  auto word = [&info](size_t byte) {
    if (info.size() < byte / 2 + 2) return uint32_t(0);
    return uint32_t(info[byte / 2]) | uint32_t(info[byte / 2 + 1]) << 16;
  };
  m_category = word(8);
  m_code = word(12);
  m_severity = word(16);
  std::string text;
  // The texts start at unit 18 and are separated by NULs. Empty ones in between are kept so that
  // the later indexes hold, and a last text without its NUL is still added.
  for (size_t i = 18; i < info.size(); ++i) {
    if (info[i] == u'\0') {
      m_texts.push_back(text);
      text.clear();
    } else {
      // Units outside ASCII become one '?' each, so a surrogate pair shows as two.
      text.push_back(info[i] < 0x80 ? char(info[i]) : '?');
    }
  }
  if (!text.empty()) m_texts.push_back(text);
}

const mtx::SdkEntry* CMQFilterGraph::Sdk() {
  // The static runs its initializer once, even with several threads calling. A failed load is
  // remembered too, so a missing DLL is not looked for again in this process.
  static const mtx::SdkEntry* entry = [] {
    // Never unloaded: the SDK's clock and event threads run to the end of the process.
    static auto* library = new kesto::DynamicLibrary;
    if (!library->Load("mtxsdk.dll")) return static_cast<const mtx::SdkEntry*>(nullptr);
    auto open = library->Entry<const mtx::SdkEntry* (*)()>("MtxSdkOpen");
    return open ? open() : nullptr;
  }();
  return entry;
}

CMQFilterGraph::CMQFilterGraph() = default;

CMQFilterGraph::~CMQFilterGraph() {
  // The graph holds a raw pointer to this object as its sink, so it is cleared before anything is
  // destroyed.
  DetachEvents();
  delete m_graph;
}

long CMQFilterGraph::InitializeGraph(int flag) {
  const mtx::SdkEntry* sdk = Sdk();
  if (!sdk) {
    RecordError("DigiSuite SDK not found", mtx::E_FAIL);
    return mtx::E_FAIL;
  }
  // A repeated call initializes the existing graph again instead of creating a second one.
  if (!m_graph) m_graph = sdk->CreateFilterGraph();
  const long hr = m_graph->Initialize(flag);
  if (hr < 0) return hr;
  m_standard = m_graph->VideoStandard();
  return hr;
}

// Has no effect before InitializeGraph has created the graph, so call it afterwards.
void CMQFilterGraph::AttachEvents() {
  if (m_graph) m_graph->SetEventSink(this);
}

void CMQFilterGraph::DetachEvents() {
  if (m_graph) m_graph->SetEventSink(nullptr);
}

int CMQFilterGraph::EnumerateCardSets(mtx::CardSet* table, int capacity) {
  return m_graph ? m_graph->EnumerateCardSets(table, capacity) : 0;
}

long CMQFilterGraph::SelectCardSet(const mtx::CardSet& set) { return m_graph ? m_graph->SelectCardSet(set) : mtx::E_FAIL; }

// The output is nulled first, so without a graph the caller gets a null filter along with the
// error.
long CMQFilterGraph::AddFilter(const char* classId, mtx::IFilter** out, const char* name) {
  *out = nullptr;
  return m_graph ? m_graph->AddFilter(classId, out, name) : mtx::E_FAIL;
}

long CMQFilterGraph::RemoveFilter(mtx::IFilter* filter) {
  return m_graph && filter ? m_graph->RemoveFilter(filter) : mtx::E_INVALIDARG;
}

long CMQFilterGraph::ConnectPins(mtx::IFilter* out, const char* outPin, mtx::IFilter* in, const char* inPin) {
  return m_graph && out && in ? m_graph->ConnectPins(out, outPin, in, inPin) : mtx::E_INVALIDARG;
}

long CMQFilterGraph::DisconnectPin(mtx::IFilter* filter, const char* pin, int direction) {
  return m_graph && filter ? m_graph->DisconnectPin(filter, pin, direction) : mtx::E_INVALIDARG;
}

long CMQFilterGraph::SetSourceCutList(mtx::IFilter* source, const mtx::CCutList& list, const mtx::MediaType& type) {
  return m_graph && source ? m_graph->SetSourceCutList(source, list, type) : mtx::E_INVALIDARG;
}

long CMQFilterGraph::RunGraph() { return m_graph ? m_graph->Run() : mtx::E_FAIL; }
long CMQFilterGraph::StopGraph(double* position) { return m_graph ? m_graph->Stop(position) : mtx::E_FAIL; }
long CMQFilterGraph::PauseGraph(double* position) { return m_graph ? m_graph->Pause(position) : mtx::E_FAIL; }
int CMQFilterGraph::GetGraphState(int timeoutMs) const { return m_graph ? m_graph->GetState(timeoutMs) : 0; }
double CMQFilterGraph::GetPosition() const { return m_graph ? m_graph->Position() : 0; }
double CMQFilterGraph::GetDuration() const { return m_graph ? m_graph->Duration() : 0; }
long CMQFilterGraph::SetPositions(double p, double s) { return m_graph ? m_graph->SetPositions(p, s) : mtx::E_FAIL; }
long CMQFilterGraph::BeginScrub() { return m_graph ? m_graph->BeginScrub() : mtx::E_FAIL; }
long CMQFilterGraph::EndScrub(int timeoutMs) { return m_graph ? m_graph->EndScrub(timeoutMs) : mtx::E_FAIL; }
long CMQFilterGraph::ScrubSeek(double seconds) { return m_graph ? m_graph->ScrubSeek(seconds) : mtx::E_FAIL; }
long CMQFilterGraph::PlayFromTo(double f, double t) { return m_graph ? m_graph->PlayFromTo(f, t) : mtx::E_FAIL; }

// Builds nothing here; it only reports whether a graph exists.
long CMQFilterGraph::BuildGraph() { return m_graph ? 0 : mtx::E_FAIL; }

long CMQFilterGraph::DisassembleGraph() {
  // Teardown leaves the graph object itself in place; the destructor deletes it.
  if (m_graph) m_graph->Teardown();
  return 0;
}

// Whole fields first (halves away from zero), then frames, dropping a lone field.
int CMQFilterGraph::SecondsToFrames(double seconds) const {
  const double fieldsPerSecond = m_standard == mtx::kNtsc ? 60000.0 / 1001.0 : 50.0;
  // Rounding absorbs floating-point error, so a time from FramesToSeconds returns to its own frame
  // instead of falling into the one before. At 50 fields, 0.5 s is 25 fields and gives 12 frames;
  // in NTSC, 1 s is 59.94 fields, rounded to 60, and gives 30.
  const auto fields = int64_t(std::round(seconds * fieldsPerSecond));
  return int(fields / 2);
}

double CMQFilterGraph::FramesToSeconds(int frames) const {
  return m_standard == mtx::kNtsc ? frames * 1001.0 / 30000.0 : frames / 25.0;
}

// The length is in units of 100 ns, so 10000000 is one second, or 25 frames outside NTSC.
int CMQFilterGraph::LengthToFrames(int64_t length100ns) const { return SecondsToFrames(double(length100ns) / 1e7); }

// Keeps only the latest error, cut to fit the buffer. A negative code is added in hex, narrowed to
// 32 bits so that it prints the same where long is 64 bits wide: -2 gives 0xFFFFFFFE.
void CMQFilterGraph::RecordError(const std::string& message, long code) {
  char text[512];
  if (code < 0) {
    std::snprintf(text, sizeof text, "Error! %s\nCode = 0x%lX", message.c_str(), static_cast<unsigned long>(uint32_t(code)));
  } else {
    std::snprintf(text, sizeof text, "Error! %s", message.c_str());
  }
  std::lock_guard lock(m_errorLock);
  m_errorText = text;
}

std::string CMQFilterGraph::BaseErrorText() const {
  std::lock_guard lock(m_errorLock);
  return m_errorText;
}

// A playback error stops the graph; MQ errors are noted in the base's own text.
int CMQFilterGraph::HandleFGEvent(long code, long param1, long) {
  if (code == mtx::EC_ERRORABORT) {
    StopGraph();
    RecordError("Playback aborted", param1);
  }
  return 0;
}

int CMQFilterGraph::HandleMQEvent(const CMQEventInfo* info) {
  // The code is negated so that RecordError takes its branch for failures and prints it; code 5
  // shows as 0xFFFFFFFB. Severities below 2 leave the stored text alone.
  if (info && info->Severity() >= 2) RecordError(info->Text(0) + ": " + info->Text(1), -long(info->Code()));
  return 0;
}

void CMQFilterGraph::OnGraphEvent(long code, long param1, long param2) { HandleFGEvent(code, param1, param2); }

void CMQFilterGraph::OnMQEvent(const std::u16string& info) {
  // The event lives only for this call, so a handler must copy what it wants to keep.
  const CMQEventInfo event(info);
  HandleMQEvent(&event);
}

}  // namespace tolvex
