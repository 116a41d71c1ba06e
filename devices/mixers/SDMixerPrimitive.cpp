/*
 * Plays a recorded SD mix back frame by frame and keeps it in archives. A mix arrives through
 * SetMixState or the loading side of Serialize, which also runs RebuildFields to work the inputs
 * and levels out again from the settings. DrawAtFrame, gated by the two cue flags, picks one mixer
 * node from the scene, and SendFieldState of that node's element sends a single field record, so
 * the element being drawn need not be the one that sends. The shared host pointer supplies the
 * scene and the board switches and takes the messages.
 */
#include "devices/mixers/SDMixerPrimitive.h"

#include <algorithm>
#include <atomic>

#include "devices/mixers/SDMixerHost.h"
#include "devices/mixers/SDMixerLib.h"
#include "platform/Archive.h"
#include "scene/ElementFactory.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {
// Atomic, so setting and reading may happen on different threads, but it does not keep the host
// alive. Callers here read it into a local and test that for null.
std::atomic<ISDMixerHost*> g_host{nullptr};

constexpr int32_t kModeSpecial = 3;
constexpr int32_t kModeFirstKeyed = 4;
constexpr const char* kMixChangedWarning = "Mix recorded on different configuration";

void ShowError(const std::string& text) {
  if (ISDMixerHost* host = GetSDMixerHost()) host->ShowError(text);
}
}  // namespace

void SetSDMixerHost(ISDMixerHost* host) { g_host.store(host); }
ISDMixerHost* GetSDMixerHost() { return g_host.load(); }

CSDMixerPrimitive::CSDMixerPrimitive() {
  typeId = TypeSDMixer;
  kind = KindControl;
}

CSDMixerPrimitive::~CSDMixerPrimitive() = default;

CSDMixerLib* CSDMixerPrimitive::Mixer() const { return m_mixer != nullptr ? m_mixer : MainSDMixer(); }

// Entries are kept as given, without RebuildFields. The count in the settings follows the vector,
// so null entries or a count of zero or less give an empty list and a fieldCount of 0.
void CSDMixerPrimitive::SetMixState(const SDMixerEffect& effect, const SDMixerField* entries, const SDMixState& state,
                                    int32_t count, bool reversed) {
  m_state = state;
  m_state.fieldsRef = 0;
  m_fields.clear();
  if (entries != nullptr && count > 0) m_fields.assign(entries, entries + count);
  m_state.fieldCount = int32_t(m_fields.size());
  m_state.effect = effect;
  m_reversed = reversed;
  m_loaded = false;
}

void CSDMixerPrimitive::SetClipDrawFlags(bool update, bool busy) {
  m_update = update;
  m_busy = busy;
}

int32_t CSDMixerPrimitive::RenderAt(const FrameValues* /*values*/, int32_t frame, int32_t /*field*/) {
  DrawAtFrame(frame);
  return 1;
}

void CSDMixerPrimitive::DrawAtFrame(int32_t frame) {
  if (!m_update || m_busy) return;
  CSDMixerLib* mixer = Mixer();
  // A missing or unloadable mixer does not end the call: SendFieldState still stores the current
  // field, so the position follows the frame without hardware.
  const bool noHardware = mixer == nullptr || !mixer->Load();
  ISDMixerHost* host = GetSDMixerHost();
  CSceneGraph* graph = host != nullptr ? host->ActiveSceneGraph() : nullptr;
  if (graph == nullptr) graph = dynamic_cast<CSceneGraph*>(GetSceneGraph());
  if (graph == nullptr) return;
  CNode* chosen = nullptr;
  for (CNode* node = graph->GetNextNode(nullptr); node; node = graph->GetNextNode(node)) {
    CPrimitive* element = node->GetPrimitive();
    if (element == nullptr || element->GetTypeId() != TypeSDMixer) continue;
    if (frame < node->GetInFrame() || frame > node->GetOutFrame()) continue;
    if (chosen == nullptr || node->GetId() > chosen->GetId()) chosen = node;
  }
  if (chosen != nullptr) SendFieldState(chosen, frame, noHardware);
}

int32_t CSDMixerPrimitive::SendFieldState(CNode* node, int32_t frame, bool noHardware) {
  auto* element = node != nullptr ? dynamic_cast<CSDMixerPrimitive*>(node->GetPrimitive()) : nullptr;
  if (element == nullptr) return 0;
  // The levels belong to the node's own element, so the call passes to it once; there this test
  // finds itself and goes on.
  if (element != this) return element->SendFieldState(node, frame, noHardware);
  const int32_t in = node->GetInFrame(), out = node->GetOutFrame();
  if (frame < in) return in;
  if (frame > out) return out;
  CSDMixerLib* mixer = noHardware ? nullptr : Mixer();
  if (mixer != nullptr) {
    const uint32_t flags = m_state.effect.Flags();
    if (ISDMixerHost* host = GetSDMixerHost())
      host->SetBoardVideo((flags & SDMixerEffect::kBoardKeyCapture) != 0, (flags & SDMixerEffect::kBoardShaping) != 0);
  }
  const int32_t last = std::max<int32_t>(0, int32_t(m_fields.size()) - 1);
  // Two fields per frame, held at the last entry: with the in-frame at 10, frame 13 gives index 6,
  // or 4 if there are just 5 entries. An empty list gives index 0 and sends nothing.
  const int32_t index = std::min(2 * (frame - in), last);
  if (mixer != nullptr && !m_fields.empty()) {
    const std::string failure = SendMixerEffect(*mixer, m_state.effect, &m_fields[size_t(index)], 1);
    if (!failure.empty()) ShowError(failure);
  }
  m_state.timePosition = index;
  m_restart = false;
  return index;
}

// Input 0 stands for no input, so a switched-off layer drops out here without a test at the
// caller.
void CSDMixerPrimitive::ApplyLevel(SDMixerField& entry, uint32_t input, int32_t level) const {
  if (input < 1 || input > 4) return;
  entry.Level(int(input)) = level;
  entry.HasLevel(int(input)) = 1;
}

void CSDMixerPrimitive::RebuildFields() {
  SDMixState& s = m_state;
  const int32_t n = int32_t(m_fields.size());
  // Without a transition, start and end become the same level, so the step further down is 0 and
  // the levels hold still.
  if (s.effect.Prepared() == 0 || s.transitionMode == 0) {
    for (int i = 0; i < 3; ++i) s.startEnd[size_t(i)] = {s.layers[size_t(i)].level, s.layers[size_t(i)].level};
  }
  // The key source (1 A, 2 B, 3 P, 0 none) and the four input numbers from the modes.
  int32_t key = 0;
  bool keyAtFull = false;
  uint32_t inputA = 0, keyInput = 0;
  bool useB = false, useP = false;
  const int32_t mode1 = s.from, mode2 = s.to;
  if (mode1 == kModeSpecial && mode2 == kModeSpecial) {
    keyInput = 0;
    useB = s.layers[1].on != 0;
    useP = s.layers[2].on != 0;
    inputA = s.layers[0].on != 0 ? uint32_t(s.layers[0].source + 1) : 0;
  } else {
    // The side that is not special names the key; if neither is special, mode 2 does.
    const int32_t m = mode2 == kModeSpecial ? mode1 : mode2;
    if (m >= 0 && m <= 2) {
      key = m + 1;
    } else if (m == kModeFirstKeyed) {
      for (int i = 0; i < 3 && key == 0; ++i)
        if (s.layers[size_t(i)].source == 3) key = i + 1;
      keyAtFull = key == 0;
    } else {
      keyAtFull = true;
    }
    if (key != 0) keyInput = uint32_t(s.layers[size_t(key - 1)].source + 1);
    // With two plain modes the layer enables are ignored: mode 1 alone picks the layer that
    // carries the picture.
    if (mode1 != kModeSpecial && mode2 != kModeSpecial) {
      if (mode1 == 0) inputA = uint32_t(s.layers[0].source + 1);
      else if (mode1 == 1) useB = true;
      else if (mode1 == 2 || mode1 == kModeFirstKeyed) useP = true;
    } else {
      // One mode is special: the enables decide the layers.
      useB = s.layers[1].on != 0;
      useP = s.layers[2].on != 0;
      inputA = s.layers[0].on != 0 ? uint32_t(s.layers[0].source + 1) : 0;
    }
  }
  const uint32_t inputB = useB ? uint32_t(s.layers[1].source + 1) : 0;
  const uint32_t inputP = useP ? uint32_t(s.layers[2].source + 1) : 0;
  const uint32_t inputs[4] = {inputA, inputB, inputP, keyInput};
  // Noted while the inputs are overwritten, so the warning at the end is shown once however many
  // of them differ.
  bool changed = false;
  for (int i = 0; i < 4; ++i) {
    if (s.effect.Input(i) != inputs[i]) changed = true;
    s.effect.Input(i) = inputs[i];
  }
  float step[3] = {0, 0, 0};
  // n - 1 steps join n entries, so the last one reaches the end level: 0 to 100 over 5 entries
  // steps by 25. A single entry keeps step 0 and its start level.
  for (int i = 0; i < 3; ++i)
    if (n >= 2) step[i] = float(s.startEnd[size_t(i)][1] - s.startEnd[size_t(i)][0]) / float(n - 1);
  for (int32_t l = 0; l < n; ++l) {
    SDMixerField& entry = m_fields[size_t(l)];
    // The first entry marks the four inputs as set, so unused ones start at level 0; later entries
    // mark just the inputs written below.
    for (int w = 1; w <= 4; ++w) entry.HasLevel(w) = l == 0 ? 1 : 0;
    for (int w = 1; w <= 4; ++w) entry.Level(w) = 0;
    int32_t level[3];
    for (int i = 0; i < 3; ++i) level[i] = PercentToLevel(double(float(l) * step[i] + float(s.startEnd[size_t(i)][0])));
    ApplyLevel(entry, inputA, level[0]);
    ApplyLevel(entry, inputB, level[1]);
    ApplyLevel(entry, inputP, level[2]);
    if (keyInput != 0) ApplyLevel(entry, keyInput, key != 0 && !keyAtFull ? level[key - 1] : PercentToLevel(100));
  }
  if (changed) {
    if (ISDMixerHost* host = GetSDMixerHost()) host->ShowWarning(kMixChangedWarning);
  }
}

// Field records and effect come before the settings words, unlike the order in memory. The words
// fieldsRef and fieldCount are not stored, since the count is taken from the list.
void CSDMixerPrimitive::Serialize(Archive& ar) {
  CPrimitive::Serialize(ar);
  if (ar.IsStoring()) {
    ar << LONG(kRecordVersion) << LONG(int32_t(m_fields.size()));
    for (const SDMixerField& entry : m_fields) StoreWords(ar, entry.words.data(), entry.words.size());
    StoreWords(ar, reinterpret_cast<const int32_t*>(m_state.effect.words.data()), 14);
    StoreWords(ar, &m_state.Word(0), 9);   // channels A, B, P
    StoreWords(ar, &m_state.Word(9), 2);   // modes 1 and 2
    StoreWords(ar, &m_state.Word(11), 10); // reserved, current field, transition, reserved, levels
    ar << LONG(m_state.keySource);
    ar << LONG(m_spare);
    return;
  }
  LONG version = 0, count = 0;
  ar >> version;
  if (version > kRecordVersion) throw ArchiveException(ArchiveException::badSchema, "SD mixer element record");
  ar >> count;
  // Tested before the vector is sized: 400 remaining bytes allow at most 10 records of 40 bytes.
  if (count < 0 || uint64_t(count) > ar.Remaining() / sizeof(SDMixerField))
    throw ArchiveException(ArchiveException::badFormat, "SD mixer element field count");
  SDMixState state = SDMixState::Zero();
  std::vector<SDMixerField> fields(static_cast<size_t>(count));
  for (SDMixerField& entry : fields) LoadWords(ar, entry.words.data(), entry.words.size());
  LoadWords(ar, reinterpret_cast<int32_t*>(state.effect.words.data()), 14);
  // Version 2 carries no settings words, so they start from zero.
  if (version != 2) {
    LoadWords(ar, &state.Word(0), 9);
    LoadWords(ar, &state.Word(9), 2);
    LoadWords(ar, &state.Word(11), 10);
    LONG extra = 0;
    ar >> extra;
    state.keySource = extra;
  }
  if (version == 1) {
    LONG dropped = 0;
    ar >> dropped;
  }
  LONG spare = 0;
  if (version >= 5) ar >> spare;
  // Members change after the last read, so an exception up to here leaves the mix as it was.
  m_spare = spare;
  m_state = state;
  m_fields = std::move(fields);
  m_state.fieldCount = int32_t(m_fields.size());
  m_loaded = true;
  RebuildFields();
}

// SendFieldState clears the mark again with the next field it stores.
void CSDMixerPrimitive::SetRestart(bool on) {
  m_restart = on;
  if (on) m_state.timePosition = 0;
}

void RegisterSDMixerElement() {
  RegisterElementCreator(TypeSDMixer, []() -> CPrimitive* { return new CSDMixerPrimitive(); });
}

void RestartSDMixerElement(CPrimitive* mixer) {
  if (auto* element = dynamic_cast<CSDMixerPrimitive*>(mixer)) element->SetRestart(true);
}

}  // namespace kesto
