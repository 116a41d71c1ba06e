/*
 * Runs the mixer panel: it turns the settings into effect parameters and field records, sends them
 * to the board, and hands them to files, archives and scene elements. Edits such as a new level or
 * key source end in Apply, which resolves the effect, builds the record for the current position,
 * sends it and publishes the settings for the next panel; the takes and the timeline calls build
 * the whole range instead. ResolveEffect must come before BuildFields, which reads the inputs from
 * m_effect, and both depend on the mode. The document class passes commands, files and archives on
 * to the view.
 */
#include "devices/mixers/SDMixerView.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>

#include "devices/mixers/SDMixerHost.h"
#include "devices/mixers/SDMixerLib.h"
#include "devices/mixers/SDMixerPrimitive.h"
#include "platform/Archive.h"
#include "render_device/GL.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {
constexpr uint16_t kFileMark = 0x2700;
constexpr uint64_t kMaxFileBytes = 64ull << 20;  // far beyond any real duration
// Bits of the board's own video I/O register; the effect's flags hold the same two settings at
// bits 21 and 22.
constexpr unsigned long kBoardKeyCaptureBit = 1ul << 11;
constexpr unsigned long kBoardShapingBit = 1ul << 7;

std::mutex g_sharedLock;
SDMixState g_shared;
bool g_sharedValid = false;

// The 0-255 scale of the panel: percent x 2.55 + 0.5, truncated.
int32_t Scaled(double percent) { return int32_t(percent * 2.55 + 0.5); }

void PutWord(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
uint32_t GetWord(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// By frame, the first node in graph order whose span holds the frame wins; otherwise the highest
// node id wins and the frame is ignored.
CSDMixerPrimitive* TopMixerElement(CSceneGraph* graph, int32_t frame, bool byFrame) {
  if (graph == nullptr) return nullptr;
  CSDMixerPrimitive* found = nullptr;
  int32_t foundId = -1;
  for (CNode* node = graph->GetNextNode(nullptr); node; node = graph->GetNextNode(node)) {
    auto* element = dynamic_cast<CSDMixerPrimitive*>(node->GetPrimitive());
    if (element == nullptr) continue;
    if (byFrame) {
      if (frame >= node->GetInFrame() && frame <= node->GetOutFrame()) return element;
      continue;
    }
    if (node->GetId() > foundId) found = element, foundId = node->GetId();
  }
  return found;
}
}  // namespace

const std::vector<std::string>& CSDMixerView::SideNames() {
  static const std::vector<std::string> names{"Layer 1", "Layer 2", "Layer 3", "Mix", "Video In"};
  return names;
}

const std::vector<std::string>& CSDMixerView::CurveNames() {
  static const std::vector<std::string> names{"Linear", "Ease In", "Ease Out", "Ease In/Out"};
  return names;
}

bool CSDMixerView::HasSharedSettings() {
  std::lock_guard lock(g_sharedLock);
  return g_sharedValid;
}
SDMixState CSDMixerView::SharedSettings() {
  std::lock_guard lock(g_sharedLock);
  return g_shared;
}
// Just the mark is dropped; the record stays, so a caller that saw the mark a moment before still
// copies whole settings.
void CSDMixerView::ClearSharedSettings() {
  std::lock_guard lock(g_sharedLock);
  g_sharedValid = false;
}

CSDMixerView::CSDMixerView() {
  for (int i = 0; i < 3; ++i) settings.layers[size_t(i)].source = i;
}

CSDMixerLib* CSDMixerView::Mixer() const { return m_mixer != nullptr ? m_mixer : MainSDMixer(); }

void CSDMixerView::OnInitialUpdate(int32_t frame) {
  ISDMixerHost* host = GetSDMixerHost();
  sourceNames.clear();
  std::vector<std::string> captions = host != nullptr ? host->ChannelCaptions() : std::vector<std::string>{};
  for (size_t i = 0; i < captions.size() && i < 3; ++i) sourceNames.push_back(captions[i]);
  sourceNames.push_back("Vid In");
  // The board's key capture and shaping from its video I/O register, the mixer's from the mixer.
  if (CGL* board = GL(kQuonDevice)) {
    // Board and mixer are read before Apply because ResolveEffect folds these four switches into
    // the flags. A failing register read keeps the earlier values.
    unsigned long value = 0;
    if (board->VideoIOCSR(&value)) {
      boardKeyCapture = (value & kBoardKeyCaptureBit) != 0;
      boardShaping = (value & kBoardShapingBit) != 0;
    }
  }
  if (CSDMixerLib* mixer = Mixer(); mixer != nullptr && mixer->Load()) {
    mixer->GetKeyCapture(&mixerKeyCapture);
    mixer->GetVideoShaping(&mixerShaping);
  }
  CSceneGraph* graph = host != nullptr ? host->ActiveSceneGraph() : nullptr;
  // An element under the frame goes before the shared settings and brings its own switches.
  // ShowElement ends in Apply itself, hence the return.
  if (const CSDMixerPrimitive* element = TopMixerElement(graph, frame, true)) {
    ShowElement(element);
    return;
  }
  if (HasSharedSettings()) settings = SharedSettings();
  Apply();
}

void CSDMixerView::SetFrames(int32_t frames) {
  // Two fields per frame and at least one frame, so 30 gives 60 and 0 gives 2. The position is
  // limited again because the range may have shrunk.
  settings.duration = std::max(1, frames) * 2;
  settings.timePosition = std::clamp(settings.timePosition, 0, LastPosition());
}

// A layer's input is its source plus 1, which leaves 0 for a side without an input of its own,
// such as the mix.
uint32_t CSDMixerView::SideInput(int32_t side) const {
  if (side >= kLayer1 && side <= kLayer3) return uint32_t(settings.layers[size_t(side)].source + 1);
  if (side == kVideoIn) return kVideoInInput;
  return 0;
}

void CSDMixerView::ResolveEffect() {
  settings.transitionMode = mode == kTransition ? 1 : 0;
  SDMixerEffect& e = m_effect;
  for (int i = 0; i < 3; ++i) {
    const SDMixerLayer& layer = settings.layers[size_t(i)];
    e.Input(i) = layer.on != 0 ? uint32_t(layer.source + 1) : 0;
  }
  const bool fromMix = settings.from == kMix, toMix = settings.to == kMix;
  if (!fromMix && !toMix) {
    // The "to" side becomes the key input: going from Layer 1 on source 0 to Layer 2 on source 1
    // gives the layer inputs 1, 0, 0 and key 2.
    e.words[11] = SideInput(settings.to), e.words[12] = 1, e.words[13] = 0;
    // The "from" side alone carries the picture.
    for (int i = 0; i < 3; ++i) e.Input(i) = 0;
    // Video In has no layer of its own, so it takes the third slot.
    if (settings.from == kVideoIn) e.Input(2) = kVideoInInput;
    else e.Input(settings.from) = SideInput(settings.from);
  } else if (!fromMix) {
    e.words[11] = SideInput(settings.from), e.words[12] = 0, e.words[13] = 1;
  } else if (!toMix) {
    e.words[11] = SideInput(settings.to), e.words[12] = 1, e.words[13] = 0;
  } else {
    e.words[11] = 0, e.words[12] = 1, e.words[13] = 1;
  }
  for (size_t w = 2; w <= 7; ++w) e.words[w] = 1;
  // The low bits survive the mask in SendMixerEffect and depend on the key source. The high ones
  // record the four switches whatever the source, so TakeFlagsFrom can restore them.
  uint32_t flags = SDMixerEffect::kAlwaysSet;
  if (settings.keySource == 1) {
    flags |= SDMixerEffect::kKeySourceMixer;
    if (mixerKeyCapture) flags |= SDMixerEffect::kMixerKeyCaptureLow;
    if (mixerShaping) flags |= SDMixerEffect::kMixerShapingLow;
  }
  if (mixerKeyCapture) flags |= SDMixerEffect::kMixerKeyCapture;
  if (mixerShaping) flags |= SDMixerEffect::kMixerShaping;
  if (boardKeyCapture) flags |= SDMixerEffect::kBoardKeyCapture;
  if (boardShaping) flags |= SDMixerEffect::kBoardShaping;
  e.Flags() = flags;
  e.Prepared() = mode == kLive ? 0 : 1;
}

int32_t CSDMixerView::InterpolatedLevel(int32_t layer, int32_t position) const {
  const auto& se = settings.startEnd[size_t(layer)];
  const int32_t count = settings.duration;
  if (count <= 1) return se[0];
  // Adding 0.5 before the cut rounds to the nearest whole number: 0 to 100 over 60 fields is 50.85
  // at position 30, so 51.
  return int32_t(double(se[1] - se[0]) / double(count - 1) * double(position) + double(se[0]) + 0.5);
}

// Makes one record per position from a to b, both included, walking down when b is smaller; a cut
// makes just the one for a.
void CSDMixerView::BuildFields(int32_t a, int32_t b) {
  const bool live = mode == kLive;
  const int32_t records = mode == kCut ? 1 : std::abs(b - a) + 1;
  const int32_t count = settings.duration;  // slider positions
  m_fields.assign(size_t(records), SDMixerField{});
  const int32_t step = b >= a ? 1 : -1;
  for (int32_t r = 0; r < records; ++r) {
    const int32_t x = a + r * step;
    SDMixerField& f = m_fields[size_t(r)];
    f.Live() = live ? 1 : 0;
    if (count == 1) continue;
    // Position 0 marks the four inputs, so in a list built backwards that is the last record.
    for (int in = 1; in <= 4; ++in) f.HasLevel(in) = x == 0 ? 1 : 0;
    int32_t scaled[3];
    for (int i = 0; i < 3; ++i) {
      // Live uses the layers' present levels at each position and moves MixPosition instead; the
      // other modes walk from the start level to the end level.
      const int32_t level = live ? settings.layers[size_t(i)].level : InterpolatedLevel(i, x);
      scaled[i] = Scaled(level);
      const uint32_t input = m_effect.Input(i);
      if (input < 1 || input > 4) continue;
      f.Level(int(input)) = scaled[i];
      f.HasLevel(int(input)) = 1;
    }
    // Spreads the positions over 0 to 255, cut to whole numbers: with 5 positions, position 1
    // gives 63 and position 4 gives 255.
    if (live) f.MixPosition() = int32_t(double(x) * (255.0 / double(count - 1)));
    const uint32_t key = m_effect.words[11];
    if (key >= 1 && key <= 4) {
      int32_t level = 100;
      for (int i = 0; i < 3; ++i) {
        if (uint32_t(settings.layers[size_t(i)].source + 1) == key) {
          level = scaled[i];
          break;
        }
      }
      f.Level(int(key)) = level;
      f.HasLevel(int(key)) = 1;
    }
  }
  m_effect.Prepared() = live ? 0 : 1;
}

std::string CSDMixerView::Send() {
  CSDMixerLib* mixer = Mixer();
  // No usable mixer is not a failure: the empty answer lets the panel work without hardware.
  if (mixer == nullptr || !mixer->Load()) return {};
  const uint32_t flags = m_effect.Flags();
  if ((flags & SDMixerEffect::kKeySourceMixer) == 0) {
    if (ISDMixerHost* host = GetSDMixerHost())
      host->SetBoardVideo((flags & SDMixerEffect::kBoardKeyCapture) != 0, (flags & SDMixerEffect::kBoardShaping) != 0);
  }
  std::string failure = SendMixerEffect(*mixer, m_effect, m_fields.data(), int32_t(m_fields.size()));
  if (!failure.empty()) {
    if (ISDMixerHost* host = GetSDMixerHost()) host->ShowError(failure);
    return failure;
  }
  // The mixer works the list off; the wait is bounded so a stuck board cannot hold the panel.
  for (int i = 0; i < kStatusReads; ++i) {
    uint32_t status = 0;
    if (mixer->ReadRegister(CSDMixerLib::kStatusRegister, &status) != 0 || (status & 2u) == 0) break;
  }
  return {};
}

// The result of Send is dropped, as Send shows its own errors, and the settings are published even
// after a failure. With refreshOnly the mix is still sent and shared, but the effect kept in the
// settings stays the old one.
void CSDMixerView::Apply(bool refreshOnly) {
  ResolveEffect();
  settings.timePosition = std::clamp(settings.timePosition, 0, LastPosition());
  BuildFields(settings.timePosition, settings.timePosition);
  Send();
  if (!refreshOnly) {
    settings.effect = m_effect;
    settings.fieldsRef = 0;
    settings.fieldCount = int32_t(m_fields.size());
  }
  {
    std::lock_guard lock(g_sharedLock);
    g_shared = settings;
    g_sharedValid = true;
  }
  if (ISDMixerHost* host = GetSDMixerHost()) host->RefreshCanvas();
}

void CSDMixerView::BuildWholeRange(bool reverseWhenPastMiddle) {
  ResolveEffect();
  const int32_t last = LastPosition();
  // With 60 fields, position 31 is the first past the middle. Lists are turned round in live mode
  // only.
  const bool past = settings.timePosition > (settings.duration + 1) / 2;
  m_reversed = reverseWhenPastMiddle && mode == kLive && past;
  if (m_reversed) BuildFields(last, 0);
  else BuildFields(0, last);
}

void CSDMixerView::LiveTake() {
  mode = kLive;
  ResolveEffect();
  BuildFields(0, LastPosition());
  const bool past = settings.timePosition > (int32_t(m_fields.size()) + 1) / 2;
  // Live levels are the same at each position, so mirroring MixPosition reverses the run, 63
  // becoming 192, while the first record still marks the four inputs.
  if (past)
    for (SDMixerField& f : m_fields) f.MixPosition() = 255 - f.MixPosition();
  Send();
  ISDMixerHost* host = GetSDMixerHost();
  // d - 1 is the layer put opposite the mix: Layer 2 if BoardProgramme answers 1, otherwise Layer
  // 1. Two plain sides trade places, and a mix on both sides stays.
  const int32_t d = host != nullptr && host->BoardProgramme() == 1 ? 2 : 1;
  const bool fromMix = settings.from == kMix, toMix = settings.to == kMix;
  if (!fromMix && !toMix) std::swap(settings.from, settings.to);
  else if (toMix && !fromMix) settings.from = d - 1;
  else if (fromMix && !toMix) settings.to = d - 1;
  settings.timePosition = past ? 0 : int32_t(m_fields.size()) - 1;
}

void CSDMixerView::TransitionTake() {
  mode = kTransition;
  ResolveEffect();
  BuildFields(0, LastPosition());
  const bool past = settings.timePosition > (int32_t(m_fields.size()) + 1) / 2;
  // Inputs 1 to 3 are mirrored, so a rise from 0 to 255 becomes a fall; input 4 keeps its levels.
  if (past)
    for (SDMixerField& f : m_fields)
      for (int in = 1; in <= 3; ++in) f.Level(in) = 255 - f.Level(in);
  Send();
  settings.timePosition = past ? 0 : int32_t(m_fields.size()) - 1;
  for (int i = 0; i < 3; ++i) settings.layers[size_t(i)].level = InterpolatedLevel(i, settings.timePosition);
}

// A cut changes the sides at once; the other two modes play the range as a take.
void CSDMixerView::OnSwap() {
  if (mode == kLive) return LiveTake();
  if (mode == kTransition) return TransitionTake();
  std::swap(settings.from, settings.to);
  Apply();
}

void CSDMixerView::SetLayerLevel(int32_t layer, int32_t level) {
  if (layer < 0 || layer > 2) return;
  level = std::clamp(level, 0, 100);
  const int32_t source = settings.layers[size_t(layer)].source;
  for (int i = 0; i < 3; ++i) {
    // Layers on one source share one mixer input and so one level: if layers 0 and 2 both use
    // source 1, setting either to 40 sets both.
    if (i != layer && settings.layers[size_t(i)].source != source) continue;
    settings.layers[size_t(i)].level = level;
    // At the ends of the range the edit also moves the start or end level that the interpolation
    // runs between.
    if (settings.timePosition == 0) settings.startEnd[size_t(i)][0] = level;
    if (settings.timePosition == LastPosition()) settings.startEnd[size_t(i)][1] = level;
  }
  Apply();
}

void CSDMixerView::SetTimePosition(int32_t position) {
  settings.timePosition = std::clamp(position, 0, LastPosition());
  if (mode == kTransition)
    for (int i = 0; i < 3; ++i) settings.layers[size_t(i)].level = InterpolatedLevel(i, settings.timePosition);
  Apply();
}

void CSDMixerView::SetKeySource(int32_t source, bool keyCapture, bool shaping) {
  settings.keySource = source == 1 ? 1 : 0;
  if (settings.keySource == 1) mixerKeyCapture = keyCapture, mixerShaping = shaping;
  else boardKeyCapture = keyCapture, boardShaping = shaping;
  Apply();
}

// A layer side counts if it is on and uses the channel, the mix if one such layer exists. With
// channel 0 on Layer 1 and switched on, going from Layer 1 to the mix gives "Out 1 + Out 2 (Mix)".
std::string CSDMixerView::OutputLabel(int32_t channel) const {
  auto feeds = [&](int32_t side) {
    if (side >= kLayer1 && side <= kLayer3) {
      const SDMixerLayer& layer = settings.layers[size_t(side)];
      return layer.source == channel && layer.on != 0;
    }
    if (side == kMix) {
      for (const SDMixerLayer& layer : settings.layers)
        if (layer.source == channel && layer.on != 0) return true;
    }
    return false;
  };
  std::string label;
  const std::pair<int32_t, const char*> sides[] = {{settings.from, "Out 1"}, {settings.to, "Out 2"}};
  for (const auto& [side, name] : sides) {
    if (!feeds(side)) continue;
    if (!label.empty()) label += " + ";
    label += name;
    if (side == kMix) label += " (Mix)";
  }
  return label;
}

// Reads the high bits, because the low pair is set only while the mixer is the key source.
void CSDMixerView::TakeFlagsFrom(uint32_t flags) {
  mixerKeyCapture = (flags & SDMixerEffect::kMixerKeyCapture) != 0;
  mixerShaping = (flags & SDMixerEffect::kMixerShaping) != 0;
  boardKeyCapture = (flags & SDMixerEffect::kBoardKeyCapture) != 0;
  boardShaping = (flags & SDMixerEffect::kBoardShaping) != 0;
}

bool CSDMixerView::Save(const std::string& path) {
  BuildWholeRange(false);
  SDMixState record = settings;
  record.effect = m_effect;
  record.fieldsRef = 0;
  record.fieldCount = 1;
  std::vector<uint8_t> bytes;
  PutWord(bytes, uint32_t(kFileMark) | uint32_t(kFileMark) << 16);
  for (size_t i = 0; i < sizeof(SDMixState) / 4; ++i) PutWord(bytes, uint32_t(record.Word(i)));
  for (uint32_t w : m_effect.words) PutWord(bytes, w);
  PutWord(bytes, uint32_t(m_fields.size()));
  for (const SDMixerField& f : m_fields)
    for (int32_t w : f.words) PutWord(bytes, uint32_t(w));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out.flush());
}

bool CSDMixerView::Recall(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size < 0 || uint64_t(size) > kMaxFileBytes) return false;
  in.seekg(0);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return false;
  // Mark, record, effect and count; then exactly as many field records as the count says fit.
  constexpr size_t kHead = 4 + sizeof(SDMixState) + sizeof(SDMixerEffect) + 4;
  // kHead is 4 + 152 + 56 + 4 = 216 bytes, so 60 records of 40 bytes make a file of 2616.
  if (bytes.size() < kHead) return false;
  SDMixState record;
  const uint8_t* p = bytes.data() + 4;
  for (size_t i = 0; i < sizeof(SDMixState) / 4; ++i, p += 4) record.Word(i) = int32_t(GetWord(p));
  SDMixerEffect effect;
  for (uint32_t& w : effect.words) w = GetWord(p), p += 4;
  const uint32_t count = GetWord(p);
  p += 4;
  if (uint64_t(count) > (bytes.size() - kHead) / sizeof(SDMixerField)) return false;
  // The Live word of the first record is the one thing taken from the records; the panel builds
  // its own list again from the settings.
  const int32_t firstLive = count > 0 ? int32_t(GetWord(p)) : 0;
  record.fieldsRef = 0;
  record.fieldCount = 0;
  settings = record;
  if (effect.words[0] == 0 && firstLive != 0) {
    mode = kLive;
  } else {
    mode = settings.transitionMode != 0 ? kTransition : kCut;
    settings.timePosition = 0;
  }
  TakeFlagsFrom(record.effect.words[1]);
  ISDMixerHost* host = GetSDMixerHost();
  // While a playlist runs, the settings are loaded but nothing is sent or published.
  if (host != nullptr && host->IsPlaylistRunning()) return true;
  if (!takeOnRecall || mode == kCut) Apply();
  else if (mode == kLive) LiveTake();
  else TransitionTake();
  return true;
}

// Words 12 to 21 run from timePosition through keySource. The effect is left out because
// LoadArchive ends in Apply, which works it out again.
void CSDMixerView::StoreArchive(Archive& ar) {
  ar << LONG(1) << LONG(3);
  for (const SDMixerLayer& layer : settings.layers) ar << LONG(layer.source) << LONG(layer.level) << LONG(layer.on);
  ar << LONG(2) << LONG(settings.from) << LONG(settings.to) << LONG(settings.curve);
  StoreWords(ar, &settings.Word(12), 10);
}

void CSDMixerView::LoadArchive(Archive& ar) {
  // Fills a copy, so an exception while reading leaves the settings as they were.
  SDMixState record = settings;
  LONG one = 0, three = 0, two = 0;
  ar >> one >> three;
  for (SDMixerLayer& layer : record.layers) {
    LONG source = 0, level = 0, on = 0;
    ar >> source >> level >> on;
    layer = {std::clamp<int32_t>(source, 0, kVideoInSource), std::clamp<int32_t>(level, 0, 100), on != 0 ? 1 : 0};
  }
  LONG from = 0, to = 0, curve = 0;
  ar >> two >> from >> to >> curve;
  record.from = std::clamp<int32_t>(from, kLayer1, kVideoIn);
  record.to = std::clamp<int32_t>(to, kLayer1, kVideoIn);
  record.curve = std::clamp<int32_t>(curve, 0, 3);
  LoadWords(ar, &record.Word(12), 10);
  // Two fields at least keep the divisor count - 1 above zero; the upper limit bounds the lists
  // sized from the duration.
  record.duration = std::clamp(record.duration, 2, 1 << 20);
  record.fieldsRef = 0;
  record.fieldCount = 0;
  settings = record;
  Apply();
}

bool CSDMixerView::TimelineAdd() {
  ISDMixerHost* host = GetSDMixerHost();
  if (host == nullptr) return false;
  BuildWholeRange(true);
  auto* element = new CSDMixerPrimitive();
  SDMixState state = settings;
  element->SetMixState(m_effect, m_fields.data(), state, int32_t(m_fields.size()), m_reversed);
  const int32_t frames = int32_t(double(m_fields.size()) / 2.0 + 0.5);
  if (!host->AddSceneElement(element, std::max(1, frames))) {
    delete element;
    return false;
  }
  return true;
}

bool CSDMixerView::UpdateElement() {
  ISDMixerHost* host = GetSDMixerHost();
  CSDMixerPrimitive* element = TopMixerElement(host != nullptr ? host->ActiveSceneGraph() : nullptr, 0, false);
  if (element == nullptr) return false;
  BuildWholeRange(true);
  element->SetMixState(m_effect, m_fields.data(), settings, int32_t(m_fields.size()), m_reversed);
  if (mode != kCut && m_fields.size() > 1) {
    if (CNode* node = element->GetNode()) {
      const int32_t frames = int32_t(double(m_fields.size()) / 2.0 + 0.5);
      // The out-frame belongs to the span, hence the - 1: 60 fields from frame 10 end at 39. A cut
      // keeps the node's length.
      node->SetOutFrame(node->GetInFrame() + std::max(1, frames) - 1, false, false);
    }
  }
  // The host is not null here, because the element could only come from its scene graph.
  host->ElementChanged(element);
  return true;
}

// Null keeps the present settings and applies them again. The panel's mode is not changed in
// either case.
void CSDMixerView::ShowElement(const CSDMixerPrimitive* element) {
  if (element != nullptr) {
    settings = element->GetMixState();
    settings.fieldsRef = 0;
    TakeFlagsFrom(settings.effect.words[1]);
  }
  Apply();
}

void CSDMixerView::OnShowElementMessage(LPARAM element) {
  ISDMixerHost* host = GetSDMixerHost();
  CSceneGraph* graph = host != nullptr ? host->ActiveSceneGraph() : nullptr;
  const CSDMixerPrimitive* found = nullptr;
  // The element is only a name until the scene shows that it is still one of its own.
  if (graph != nullptr && element != 0)
    for (CNode* node = graph->GetNextNode(nullptr); node && !found; node = graph->GetNextNode(node))
      if (reinterpret_cast<LPARAM>(node->GetPrimitive()) == element)
        found = dynamic_cast<const CSDMixerPrimitive*>(node->GetPrimitive());
  ShowElement(found);
}

std::string CSDMixerView::SliderText(int32_t position) { return std::to_string(kLevelPositions - position); }

std::string CSDMixerView::SliderPercentText(int32_t position, int32_t range) {
  const double share = range > 0 ? double(position) / double(range) * 100.0 : 0.0;
  char text[16];
  // Position 0 reads 100 and the value falls from there: position 50 of 200 gives 75, and an empty
  // range gives 100.
  std::snprintf(text, sizeof text, "%3d", int32_t(100.0 - share));
  return text;
}

CSDMixerDoc::CSDMixerDoc(CSDMixerView& view) : m_view(view) {
  for (UINT id : {kFileSave, kFileSaveAs}) {
    // Both save commands run the same callback, looked up when the command comes, so it can be set
    // after construction.
    OnCommand(id, [this](UINT) {
      if (saveCommand) saveCommand();
    });
    OnUpdate(id, [](CCmdUI* cmd) { cmd->Enable(true); });
  }
}

bool CSDMixerDoc::OnOpenDocument(const std::string& path) {
  if (activateFrame) activateFrame();
  return m_view.Recall(path);
}

void CSDMixerDoc::Serialize(Archive& ar) {
  if (ar.IsStoring()) m_view.StoreArchive(ar);
  else m_view.LoadArchive(ar);
}

}  // namespace kesto
