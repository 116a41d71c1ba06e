/*
 * Holds two working lanes of message, effects and mixer inputs and turns them into one
 * synchronised play. Reading a lane loads its message as a picture, PrepareEffects lends that
 * picture the effect of the lane's current slot, and BuildPlay starts the play and keeps it in
 * m_play once it is ready. OnPlay fires it, lets it go and moves the lanes on to their next slots.
 * BuildPlay, reading, test and scrub each stop an existing play first, so at most one is held.
 * Test and scrub show single frames through CSyncXfer instead of a play.
 */
#include "devices/mixers/MultiFxControl.h"

#include <algorithm>
#include <filesystem>

#include "devices/mixers/SDMixerLib.h"
#include "elements/2DObjectEffect.h"
#include "elements/2DObjectPrimitive.h"
#include "gl_resources/contexts/QuonGLContext.h"
#include "platform/Archive.h"
#include "platform/Prompt.h"
#include "playout/FrameBuffer.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {
constexpr int32_t kInSlot = 0, kOutSlot = 1;
constexpr int32_t kUsualPreRoll = 3;
constexpr uint64_t kMaxPanelFileBytes = 16ull << 20;

// Returns the first node primitive of this type in the graph's own order, which the panel takes to
// be the lane's picture. Null when the channel has no graph or no such node, so callers must test
// it.
C2DObjectPrimitive* FirstImageElement(CFrameBuffer& channel) {
  CSceneGraph* graph = channel.GetSceneGraph();
  if (graph == nullptr) return nullptr;
  for (CNode* node = graph->GetNextNode(nullptr); node; node = graph->GetNextNode(node))
    if (auto* image = dynamic_cast<C2DObjectPrimitive*>(node->GetPrimitive())) return image;
  return nullptr;
}
}  // namespace

bool IMultiFxHost::FlattenScene(CFrameBuffer& channel) { return channel.FlattenSceneToImage(); }

CMultiFxControl::CMultiFxControl(IMultiFxHost& host) : m_host(host) {
  // The lanes' slot controls, and the first mixer inputs: lane 1 comes in on input 1, lane 2 on 2.
  const int32_t lists[2][2] = {{kLane1In, kLane1Out}, {kLane2In, kLane2Out}};
  const int32_t labels[2][2] = {{kLabel1In, kLabel1Out}, {kLabel2In, kLabel2Out}};
  // The array holds five lanes but only the first two get controls; the others keep control id 0.
  for (int lane = 0; lane < 2; ++lane) {
    for (int slot = 0; slot < 2; ++slot) {
      m_lanes[size_t(lane)].effectSlots[size_t(slot)].listControl = lists[lane][slot];
      m_lanes[size_t(lane)].effectSlots[size_t(slot)].labelControl = labels[lane][slot];
    }
  }
}

CMultiFxControl::~CMultiFxControl() { StopPlay(); }

CFrameBuffer* CMultiFxControl::ChannelOf(int32_t lane) const { return m_host.Channel(lane); }

// Every refusal comes before any lane state changes. The other lane is 3 - lane: 1 gives 2, and 2
// gives 1.
bool CMultiFxControl::OnLaneCheck(int32_t lane, bool on) {
  if (lane < 1 || lane > 2) return false;
  MultiFxLane& l = Lane(lane);
  if (!on) {
    l.on = false;
    // Switching off the current lane passes currentLane to the other lane if that is on, else to
    // 0, with which OnRead returns false.
    if (currentLane == lane) currentLane = Lane(3 - lane).on ? 3 - lane : 0;
    return true;
  }
  // When the host has no channels at all this test is skipped, so lanes can still be switched on
  // and set up.
  if (m_host.HasChannels() && ChannelOf(lane) == nullptr) {
    m_host.ShowError(lane == 1 ? "FB1 does not exist" : "FB2 does not exist");
    return false;
  }
  if (Lane(3 - lane).on && !IsSDMixerPresent()) {
    m_host.ShowError("Cannot use both FBs on systems without SD Mixer");
    return false;
  }
  l.on = true;
  const MultiFxLane& other = Lane(3 - lane);
  // Two lanes run in opposite phase. Lane 1 switched on alone takes its in slot and becomes
  // current; lane 2 switched on next finds lane 1 on its in slot, takes its out slot and leaves
  // currentLane at 1.
  if (other.on && other.currentSlot == kInSlot) {
    l.currentSlot = kOutSlot;
  } else {
    l.currentSlot = kInSlot;
    currentLane = lane;
  }
  // Inputs are given only while the in slot has none. Lane 1 puts its in slot on input 1 and lane
  // 2's out slot on 2; lane 2 later puts its own in slot on 1 and lane 1's out slot on 2. Lanes in
  // opposite phase therefore never share an input by default.
  if (l.effectSlots[kInSlot].mixerInput == 0) {
    l.effectSlots[kInSlot].mixerInput = 1;
    Lane(3 - lane).effectSlots[kOutSlot].mixerInput = 2;
  }
  return true;
}

// Type 0, or a type that cannot be made, leaves the slot without an effect and its offset and
// length as they were. Otherwise both come from the new effect: frames 5 to 35 give offset 5 and
// length 30.
void CMultiFxControl::MakeEffect(MultiFxEffectSlot& slot) {
  slot.effect.reset();
  if (slot.effectType == 0) return;
  slot.effect.reset(CreateImageEffect(slot.effectType, nullptr));
  if (!slot.effect) return;
  slot.offset = slot.effect->GetFirstFrame();
  slot.length = std::max(0, slot.effect->GetLastFrame() - slot.effect->GetFirstFrame());
}

void CMultiFxControl::OnEffectChanged(int32_t lane, int32_t slotIndex, int32_t type) {
  if (lane < 1 || lane > 2 || slotIndex < 0 || slotIndex > 1) return;
  MultiFxEffectSlot& slot = Lane(lane).effectSlots[size_t(slotIndex)];
  // Choosing the same type again must not remake the effect, which would lose its edited settings,
  // offset and length.
  if (slot.effectType == type) return;
  const bool wasPrepared = m_play != nullptr;
  // The play goes before the effect it may be showing is destroyed, and is built again only if
  // there was one.
  StopPlay();
  slot.effectType = type;
  MakeEffect(slot);
  if (wasPrepared) BuildPlay();
}

// The result points into m_lanes, and lane is written only when a slot is found.
MultiFxEffectSlot* CMultiFxControl::SlotOfList(int32_t control, int32_t* lane) {
  for (int32_t l = 1; l <= 2; ++l)
    for (MultiFxEffectSlot& slot : Lane(l).effectSlots)
      if (slot.listControl == control) {
        *lane = l;
        return &slot;
      }
  return nullptr;
}

void CMultiFxControl::OnContextCommand(int32_t control, int32_t command) {
  if (command == kCmdMenuFlag) {
    menuFlag = !menuFlag;
    return;
  }
  int32_t lane = 0;
  MultiFxEffectSlot* slot = SlotOfList(control, &lane);
  if (slot == nullptr) return;
  switch (command) {
    case kCmdModifyEffect:
      if (!slot->effect) return;
      // The dialog sees the effect at its place on the time line: offset 10 and length 20 show as
      // frames 10 to 30. The range is read back only after OK, and PrepareEffects later moves the
      // effect itself back to start at 0.
      slot->effect->SetStartFrame(slot->offset);
      slot->effect->SetEndFrame(slot->offset + slot->length);
      if (m_host.EditEffect(*slot->effect)) {
        slot->offset = slot->effect->GetFirstFrame();
        slot->length = slot->effect->GetLastFrame() - slot->effect->GetFirstFrame();
      }
      return;
    case kCmdMixerLayer: {
      // This slot on input 1, the opposite slot of the other lane on input 2.
      const int32_t index = slot == &Lane(lane).effectSlots[kInSlot] ? kInSlot : kOutSlot;
      slot->mixerInput = 1;
      Lane(3 - lane).effectSlots[size_t(1 - index)].mixerInput = 2;
      return;
    }
    case kCmdFirstFrame:
      slot->firstFrame = !slot->firstFrame;
      return;
    default:
      return;
  }
}

// Inserts before the selected row, or at the end without a valid selection. The selection index
// stays, so it then names the new row: X added at row 1 of A, B, C gives A, X, B, C with X
// selected.
void CMultiFxControl::OnListAdd() {
  if (listEdit.empty()) return;
  const size_t at = listSelection >= 0 && size_t(listSelection) < messageList.size() ? size_t(listSelection)
                                                                                     : messageList.size();
  messageList.insert(messageList.begin() + std::ptrdiff_t(at), listEdit);
}

void CMultiFxControl::OnListRemove() {
  if (listSelection < 0 || size_t(listSelection) >= messageList.size()) return;
  messageList.erase(messageList.begin() + listSelection);
  // Removing the last row selects the one above it; removing the only row gives 0 - 1 = -1, which
  // is no selection.
  if (size_t(listSelection) >= messageList.size()) listSelection = int32_t(messageList.size()) - 1;
}

void CMultiFxControl::OnListClear() {
  messageList.clear();
  listSelection = -1;
}

void CMultiFxControl::OnListSelect(int32_t row) {
  listSelection = row >= 0 && size_t(row) < messageList.size() ? row : -1;
  // A selected row replaces the lane's message only in list mode and with a current lane, since
  // currentLane - 1 is the index below.
  if (!useList || listSelection < 0 || currentLane == 0) return;
  messages[size_t(currentLane - 1)] = messageList[size_t(listSelection)];
  if (autoLoad) OnRead();
}

// With remake, only a lane on its in slot has its scene flattened again; a lane on its out slot
// keeps the picture it has.
void CMultiFxControl::PrepareEffects(bool remake) {
  for (int32_t lane = 1; lane <= 2; ++lane) {
    MultiFxLane& l = Lane(lane);
    CFrameBuffer* channel = ChannelOf(lane);
    if (!l.on || l.currentSlot < 0 || channel == nullptr) continue;
    if (remake && l.currentSlot == kInSlot) {
      // The picture is made again from the scene as it stands, without the lane's effect over it.
      if (C2DObjectPrimitive* old = FirstImageElement(*channel); old != nullptr && old->IsImageEffectLent())
        old->LendImageEffect(nullptr);
      m_host.FlattenScene(*channel);
      // Taken after the flattening, so that OnPlay's comparison reports only changes made since
      // this picture.
      l.signature = m_host.SceneSignature(*channel);
    }
    MultiFxEffectSlot& slot = l.effectSlots[size_t(l.currentSlot)];
    // Looked up only now, because the flattening above makes the picture again.
    C2DObjectPrimitive* image = FirstImageElement(*channel);
    if (!slot.effect) {
      // The picture goes on without the lane's other effect; an effect of its own stays.
      if (image != nullptr && image->IsImageEffectLent()) image->LendImageEffect(nullptr);
      continue;
    }
    // The lane keeps its effect: the picture draws it and lets go of it when the picture goes.
    if (image != nullptr) image->LendImageEffect(slot.effect.get());
    else slot.effect->Attach(nullptr);
    // The slot's offset is handed to the play separately, so the effect's own frames begin at 0. A
    // length of 0 still gives an end frame of 1.
    slot.effect->SetStartFrame(0);
    slot.effect->SetEndFrame(std::max(1, slot.length));
    // Its frames: the timing keys on the picture's node that drive it as the channel plays.
    slot.effect->SetNodeKeys(nullptr, 0);
  }
}

// Makes a play of the lanes that are on and have a channel, and waits up to kReadyWaitMs for it.
// m_play is set only on success; a play that does not start or get ready is stopped and dropped.
bool CMultiFxControl::BuildPlay() {
  StopPlay();
  std::vector<CSyncData> elements;
  int32_t preRoll = kUsualPreRoll;
  for (int32_t lane = 1; lane <= 2; ++lane) {
    const MultiFxLane& l = Lane(lane);
    CFrameBuffer* channel = ChannelOf(lane);
    if (!l.on || channel == nullptr) continue;
    // A currentSlot of -1 would be a huge index as size_t, so it falls back to the in slot.
    const MultiFxEffectSlot& slot = l.effectSlots[size_t(std::max(0, l.currentSlot))];
    elements.emplace_back(channel, slot.mixerInput, slot.offset);
    // Only lanes on their in slot set the pre-roll, and the later one wins: with both lanes there,
    // lane 2 decides between 1 and 3 frames.
    if (l.currentSlot == kInSlot) preRoll = slot.effectType == kStaticEffect ? 1 : kUsualPreRoll;
  }
  if (elements.empty()) return false;
  std::shared_ptr<CSyncPlay> play = CSyncPlay::Create(elements, nullptr, false);
  if (!play) return false;
  play->SetPreRollFrames(preRoll);
  if (!play->Start() || !play->WaitForReady(kReadyWaitMs, true)) {
    play->Stop(0);
    return false;
  }
  m_play = std::move(play);
  m_host.ShowStatus(kPreloadStatus);
  return true;
}

void CMultiFxControl::StopPlay() {
  if (!m_play) return;
  m_host.ShowStatus({});
  // m_play is emptied before the stop, so HasPlay is already false while Stop runs, and a repeated
  // call returns at once.
  std::shared_ptr<CSyncPlay> play = std::move(m_play);
  play->Stop(0);
}

bool CMultiFxControl::ReadLane(int32_t lane) {
  StopPlay();
  CFrameBuffer* channel = ChannelOf(lane);
  if (channel == nullptr) return false;
  MultiFxLane& l = Lane(lane);
  if (!m_host.LoadMessageAsImage(*channel, messages[size_t(lane - 1)], l.loadOption)) return false;
  // The signature belongs to the picture just loaded, and PrepareEffects(false) keeps that picture
  // instead of flattening again.
  l.signature = m_host.SceneSignature(*channel);
  PrepareEffects(false);
  return BuildPlay();
}

bool CMultiFxControl::OnRead() {
  if (currentLane == 0) return false;
  return ReadLane(currentLane);
}

// Without a play one is built and the operator is asked; a running play is left alone; a waiting
// one is rebuilt only if the current lane's scene no longer matches its stored signature. Cancel
// stops the play and leaves the lanes on their slots.
void CMultiFxControl::OnPlay() {
  if (!m_play) {
    PrepareEffects(true);
    if (!BuildPlay()) return;
    if (m_host.AskOkCancel("Reloaded Current Scene.\nPress READ to Play; ESC to Cancel") != IDOK) {
      StopPlay();
      return;
    }
  } else if (m_play->IsStarted() && m_play->IsPlaying()) {
    return;
  } else if (currentLane != 0) {
    CFrameBuffer* channel = ChannelOf(currentLane);
    if (channel != nullptr && m_host.SceneSignature(*channel) != Lane(currentLane).signature) {
      PrepareEffects(true);
      if (!BuildPlay()) return;
      if (m_host.AskOkCancel("Reloaded Modified Scene.\nPress READ to Play; ESC to Cancel") != IDOK) {
        StopPlay();
        return;
      }
    }
  }
  // The lanes' channels take part in a multi-effect take while the play runs.
  std::vector<CFrameBuffer*> taking;
  // The channels are copied out because StopPlay lets go of the play before their take flag is
  // cleared below.
  for (const CSyncData& element : m_play->Elements())
    if (element.channel != nullptr) taking.push_back(element.channel);
  for (CFrameBuffer* channel : taking) channel->SetMultiEffectTake(true);
  // Stays true when Go fails, which keeps autoLoad from reading the next message after a play that
  // did not run.
  bool stopped = true;
  if (m_play->Go(0)) {
    // The channels play on their own threads; the panel keeps its window alive meanwhile.
    while (!m_play->WaitForChannels(kChannelWaitSliceMs)) m_host.PumpEvents();
    stopped = m_play->IsStopped();
  }
  StopPlay();
  for (CFrameBuffer* channel : taking) channel->SetMultiEffectTake(false);
  focusControl = 0;
  AdvanceLanes();
  if (useList && !messageList.empty()) {
    // The list moves on even after a stopped play; only the automatic read is held back. In a list
    // of 3, selection 2 gives next 3, so the selection is cleared and list mode ends.
    const int32_t next = listSelection + 1;
    if (size_t(next) >= messageList.size()) {
      listSelection = -1;
      useList = false;
    } else {
      listSelection = next;
      if (currentLane != 0) messages[size_t(currentLane - 1)] = messageList[size_t(next)];
      if (autoLoad && !stopped) OnRead();
    }
  }
  // No focus request means the single lane has just gone from its in slot to its out slot, so its
  // next play can be made ready without reading a message.
  if (!m_play && int32_t(Lane(1).on) + int32_t(Lane(2).on) == 1 && focusControl == 0) BuildPlay();
}

// A lane on its in slot goes to its out slot. A lane on its out slot, or on none, goes to its in
// slot, becomes current and asks for the focus on its message field; if both do so, lane 2 wins.
void CMultiFxControl::AdvanceLanes() {
  for (int32_t lane = 1; lane <= 2; ++lane) {
    MultiFxLane& l = Lane(lane);
    if (!l.on) continue;
    if (l.currentSlot == kInSlot) {
      l.currentSlot = kOutSlot;
      continue;
    }
    l.currentSlot = kInSlot;
    currentLane = lane;
    focusControl = lane == 1 ? kLane1Message : kLane2Message;
  }
}

// The entries point to m_transferSlots, so they stay valid after the return, but the next call
// overwrites the same views. The callbacks hold a plain effect pointer and must not be used once
// the slot's effect is replaced.
std::vector<CSyncXferData> CMultiFxControl::TransferLanes() {
  std::vector<CSyncXferData> lanes;
  for (int32_t lane = 1; lane <= 2; ++lane) {
    MultiFxLane& l = Lane(lane);
    CFrameBuffer* channel = ChannelOf(lane);
    if (!l.on || channel == nullptr) continue;
    MultiFxEffectSlot& slot = l.effectSlots[size_t(std::max(0, l.currentSlot))];
    SyncEffectSlot& view = m_transferSlots[size_t(lane - 1)];
    C2DObjectEffect* effect = slot.effect.get();
    view.effectId = effect != nullptr ? slot.effectType : 0;
    view.effectLength = slot.length;
    view.isEnabled = [effect] { return effect != nullptr && effect->IsEnabled(); };
    view.enable = [effect](bool on) {
      if (effect != nullptr) effect->SetEnabled(on);
    };
    CSyncXferData data(channel, slot.mixerInput, slot.offset);
    data.effectSlot = &view;
    lanes.push_back(data);
  }
  return lanes;
}

int32_t CMultiFxControl::OnTest() {
  StopPlay();
  m_scrubRange = 0;
  for (int32_t lane = 1; lane <= 2; ++lane) {
    MultiFxLane& l = Lane(lane);
    CFrameBuffer* channel = ChannelOf(lane);
    if (!l.on || channel == nullptr) continue;
    MultiFxEffectSlot& slot = l.effectSlots[size_t(std::max(0, l.currentSlot))];
    // Without an effect the channel's own frames count: end frame 49 gives length 50, and with
    // offset 10 the range is 60, shown as frames 0 to 59.
    const int32_t length = slot.effect ? slot.length : channel->GetEndFrame() + 1;
    if (slot.mixerInput != 0) CSyncPlay::StartOnMixer(*channel, slot.mixerInput, true);
    m_scrubRange = std::max(m_scrubRange, slot.offset + length);
  }
  PrepareEffects(false);
  const std::vector<CSyncXferData> lanes = TransferLanes();
  if (lanes.empty()) return m_scrubRange;
  CSyncXfer transfer(lanes);
  for (int32_t frame = 0; frame < m_scrubRange; ++frame) {
    transfer.ShowFrame(frame);
    m_host.PumpEvents();
  }
  return m_scrubRange;
}

void CMultiFxControl::OnScrub(int32_t frame) {
  StopPlay();
  const std::vector<CSyncXferData> lanes = TransferLanes();
  if (lanes.empty()) return;
  CSyncXfer(lanes).ShowFrame(std::max(0, frame));
}

void CMultiFxControl::OnHide() {
  StopPlay();
  // The lanes' takes left the channels' text windows inactive: every scene on show gets them back, in
  // the channel's board context (the canvas's for a channel without a board), and is drawn again.
  for (CFrameBuffer* channel : m_host.AllChannels()) {
    CSceneGraph* graph = channel != nullptr ? channel->GetSceneGraph() : nullptr;
    if (graph == nullptr) continue;
    CQuonGLContext* board = channel->GetBoardContext();
    const bool current = board != nullptr ? board->MakeCurrent(true) : channel->MakeCanvasContextCurrent(true);
    graph->ActivateTextWindows(true);
    // The context is released only if it was obtained above; the text windows are activated either
    // way.
    if (current) {
      if (board != nullptr) board->MakeCurrent(false);
      else channel->MakeCanvasContextCurrent(false);
    }
    channel->DrawToWindow(0, nullptr);
  }
}

std::vector<CMultiFxControl::TimeLineRow> CMultiFxControl::TimeLine() const {
  std::vector<TimeLineRow> rows;
  for (int32_t lane = 1; lane <= 2; ++lane) {
    if (!Lane(lane).on) continue;
    for (int32_t slot = 0; slot < 2; ++slot)
      rows.push_back({lane, slot, "FB" + std::to_string(lane) + (slot == kInSlot ? " In" : " Out")});
  }
  return rows;
}

// Rows are counted over the lanes that are on at this moment: with only lane 2 on, row 1 is lane
// 2's out slot. Negative offsets become 0.
void CMultiFxControl::SetRowOffset(size_t row, int32_t offset) {
  const std::vector<TimeLineRow> rows = TimeLine();
  if (row >= rows.size()) return;
  Lane(rows[row].lane).effectSlots[size_t(rows[row].slot)].offset = std::max(0, offset);
}

// Both branches must keep the same fields, widths and order. All kLanes lanes are stored, so
// changing that number changes the file layout. Of an effect only the slot's values are stored,
// not its own parameters.
void CMultiFxControl::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    for (const MultiFxLane& l : m_lanes) {
      ar << BYTE(l.on) << BYTE(l.loadOption) << LONG(l.currentSlot) << DWORD(l.signature);
      for (const MultiFxEffectSlot& s : l.effectSlots)
        ar << BYTE(s.firstFrame) << LONG(s.playForward) << LONG(s.effectType) << LONG(s.mixerInput) << LONG(s.offset)
           << LONG(s.length);
    }
    ar << messages[0] << messages[1] << listEdit << BYTE(useList) << BYTE(autoLoad);
    ar.WriteCount(DWORD(messageList.size()));
    for (const std::string& m : messageList) ar << m;
    return;
  }
  // Read whole into copies first: a file that ends early changes nothing.
  std::array<MultiFxLane, kLanes> lanes;
  for (MultiFxLane& l : lanes) {
    BYTE on = 0, option = 0;
    LONG slotIndex = 0;
    DWORD signature = 0;
    ar >> on >> option >> slotIndex >> signature;
    // The slot is used as an index later, so a stored 7 becomes 1 and a stored -5 becomes -1.
    l.on = on != 0, l.loadOption = option, l.currentSlot = std::clamp<int32_t>(slotIndex, -1, 1), l.signature = signature;
    for (MultiFxEffectSlot& s : l.effectSlots) {
      BYTE first = 0;
      LONG forward = 0, type = 0, input = 0, offset = 0, length = 0;
      ar >> first >> forward >> type >> input >> offset >> length;
      s.firstFrame = first != 0, s.playForward = forward, s.effectType = std::max<int32_t>(0, type);
      s.mixerInput = std::clamp<int32_t>(input, 0, 4), s.offset = std::max<int32_t>(0, offset);
      s.length = std::max<int32_t>(0, length);
    }
  }
  std::array<std::string, 2> texts;
  std::string edit;
  BYTE list = 0, load = 0;
  ar >> texts[0] >> texts[1] >> edit >> list >> load;
  const DWORD count = ar.ReadCount(1);
  std::vector<std::string> rows(count);
  for (std::string& m : rows) ar >> m;
  // Nothing below reads the archive, so the panel's state changes only after the whole file has
  // been read.
  StopPlay();
  for (size_t i = 0; i < m_lanes.size(); ++i) {
    for (size_t s = 0; s < 2; ++s) {
      // Control ids are not in the file and must be carried over before the lane is replaced, or
      // SlotOfList would find no slot.
      lanes[i].effectSlots[s].listControl = m_lanes[i].effectSlots[s].listControl;
      lanes[i].effectSlots[s].labelControl = m_lanes[i].effectSlots[s].labelControl;
    }
    m_lanes[i] = std::move(lanes[i]);
    for (MultiFxEffectSlot& s : m_lanes[i].effectSlots) {
      // MakeEffect overwrites offset and length with the new effect's own frames, so the loaded
      // values are kept here and put back.
      const int32_t offset = s.offset, length = s.length;
      MakeEffect(s);
      s.offset = offset, s.length = length;
    }
  }
  messages = texts;
  listEdit = edit;
  useList = list != 0;
  autoLoad = load != 0;
  messageList = std::move(rows);
  listSelection = -1;
  // The current lane is not stored; lane 1 comes first when both are on.
  currentLane = Lane(1).on ? 1 : Lane(2).on ? 2 : 0;
}

bool CMultiFxControl::Save(const std::string& path) {
  try {
    FileStream stream(path, FileStream::write);
    Archive ar(stream, Archive::store);
    ar << WORD(1) << WORD(kFileMark);
    Serialize(ar);
    // Flushed inside the try, so a failure while writing out the buffer is reported too.
    ar.Flush();
    return true;
  } catch (const std::exception&) {
    m_host.ShowError("Error saving message " + path);
    return false;
  }
}

bool CMultiFxControl::Recall(const std::string& path) {
  try {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    // A file over 16 MiB, an unreadable size and a wrong mark all end in the handler below, before
    // Serialize has touched the panel.
    if (error || size > kMaxPanelFileBytes) throw ArchiveException(ArchiveException::badFormat, path);
    FileStream stream(path, FileStream::read);
    Archive ar(stream, Archive::load);
    WORD one = 0, mark = 0;
    ar >> one >> mark;
    if (mark != kFileMark) throw ArchiveException(ArchiveException::badFormat, path);
    Serialize(ar);
    return true;
  } catch (const std::exception&) {
    m_host.ShowError("Error reading message " + path);
    return false;
  }
}

}  // namespace kesto
