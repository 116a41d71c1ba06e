/*
 * Lays out and drives a page of buttons: four groups for the scenes of the channels and a fifth
 * for the transitions of the chosen scene. Refresh rebuilds the scene groups from the document,
 * from top to bottom, because each is placed under the one before it. A click runs from OnButton
 * to OnSceneClick, which activates the scene's record and has SelectScene mark the button and fill
 * the transitions group. CurrentArray and that group's Current name the chosen button, and the
 * play and transfer buttons are worked out from them.
 */
#include "properties/PlayoutPropPg.h"

#include <algorithm>

#include "document/TimelineDoc.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"
#include "scene/TransformEvent.h"

namespace kesto {
namespace {

// Shared by all groups and not set back by Clear, so rebuilt buttons get new ids: the first is
// 1025, the next 1026.
int g_nextButtonId = 1025;

}  // namespace

std::string DynamicButtonData::Caption(const std::string& label) {
  return label.size() > 10 ? label.substr(0, 12) + "..." : label;
}

int DynamicButtonData::FontHeight(const std::string& label) {
  if (label.size() <= 8) return 12;
  return label.size() <= 10 ? 11 : 10;
}

int DynamicButtonData::NextId() { return g_nextButtonId++; }

// Places buttons in rows, left to right, and grows the group's frame around them. The returned
// reference points into the vector and holds only until the next AddButton or Clear.
DynamicButtonData& CDynamicButtonArray::AddButton(const std::string& label, CSceneGraph* scene, int kind) {
  const int left = group.left, top = group.top;
  int x = left + 10, y = top + 20;
  if (!buttons.empty()) {
    x = NextLeft;
    y = NextTop;
  }
  // Tests the button being placed to decide where the next one goes. Offsets from the group's left
  // run 10, 95, 180 and so on, until a button would end beyond 250; the next then starts at 10, 35
  // lower.
  if (x + kButtonWidth > left + 250) {
    NextLeft = left + 10;
    NextTop = y + 35;
  } else {
    NextLeft = x + 85;
    NextTop = y;
  }
  group.right = left + 260;
  // The first row starts 20 below the top, so one row makes the group 55 high and two rows make it
  // 90.
  group.bottom = top + (y - top + 35);
  DynamicButtonData button;
  button.Rect = RECT{x, y, x + kButtonWidth, y + kButtonHeight};
  button.Label = label;
  button.Id = DynamicButtonData::NextId();
  button.Scene = scene;
  button.Kind = kind;
  if (kind == 0) {
    button.text = kSystemButtonText;
    button.face = kSystemButtonFace;
  }
  buttons.push_back(button);
  return buttons.back();
}

// The group's rectangle is left alone; FillGroup and ShowTransitions shrink it again before adding
// buttons.
void CDynamicButtonArray::Clear(bool hideGroup) {
  buttons.clear();
  NextTop = NextLeft = 0;
  Current = -1;
  if (hideGroup) groupVisible = false;
}

DynamicButtonData* CDynamicButtonArray::FindScene(const CSceneGraph* scene) {
  for (auto& button : buttons)
    if (button.Scene == scene) return &button;
  return nullptr;
}

namespace {
CPlayoutPropPg* g_livePlayoutPage = nullptr;
}  // namespace

CPlayoutPropPg::CPlayoutPropPg(CStyleView* owner, IPlayoutPageHost* host)
    : CStylePageModel(StylePage::Playout, owner), m_host(host) {
  g_livePlayoutPage = this;
  for (int i = 0; i < 5; ++i) {
    groups[size_t(i)].GroupBoxId = kGroupIds[i];
    groups[size_t(i)].caption = kGroupCaptions[i];
    // The starting tops are 40, 100, 160, 220 and 280; filling the groups moves all but the first.
    const int top = 40 + i * 60;
    m_homes[size_t(i)] = RECT{7, top, 7 + 25, top + 10};
    groups[size_t(i)].group = m_homes[size_t(i)];
  }
}

COLORREF CPlayoutPropPg::SceneColour(CSceneGraph& scene) {
  // A waiting end trigger outranks the live state, so a live scene with one shows the trigger
  // colour.
  if (scene.HasEndTrigger()) return kPlayoutTriggerColour;
  return scene.IsOutputLive() ? kPlayoutLiveColour : kPlayoutIdleColour;
}

// The channel whose node side the scene plays on.
CFrameBuffer* CPlayoutPropPg::ChannelOf(CSceneGraph* scene) const {
  CFrameBufferMgr* channels = m_doc ? m_doc->GetChannelManager() : nullptr;
  if (!scene || !channels || !scene->GetChannel()) return nullptr;
  for (const auto& channel : channels->GetChannels(false))
    if (channel && channel->GetNodeChannel() == scene->GetChannel()) return channel.get();
  return nullptr;
}

CPlayoutPropPg::~CPlayoutPropPg() {
  // A newer page may have registered itself meanwhile, and its entry must survive the end of this
  // one.
  if (g_livePlayoutPage == this) g_livePlayoutPage = nullptr;
}

CPlayoutPropPg* CPlayoutPropPg::Live() { return g_livePlayoutPage; }

void CPlayoutPropPg::OnSceneChanged(CTimelineDoc& document, uint32_t code) {
  // Changes heard during the page's own click are ignored: a Refresh would clear the vector that
  // OnSceneClick still holds a button reference into.
  if (m_clicking || !WindowExists()) return;
  switch (code) {
    case kHintRefreshAll:
    case kHintBatchEnd:
    case kHintSceneRecord:
    case kHintSceneTreeChanged: Refresh(&document); return;
    default: return;
  }
}

void CPlayoutPropPg::OnSetActive() {
  const int before = m_refreshes;
  ReportEdit(0);
  // An unchanged counter means that the report did not lead to a Refresh, so the page fetches the
  // document itself.
  if (m_refreshes == before && m_source) Refresh(m_source());
}

void CPlayoutPropPg::Refresh(CTimelineDoc* doc) {
  ++m_refreshes;
  m_doc = doc;
  if (m_commands) {
    for (auto& group : groups) group.Clear(false);
    CurrentArray = -1;
  }
  CFrameBufferMgr* channels = doc ? doc->GetChannelManager() : nullptr;
  if (!channels) {
    ReloadControls();
    return;
  }
  // The document needs no test here: a channel manager was found, so doc is not null.
  CFrameBuffer* current = doc->GetCurrentChannel();
  CSceneElements* chosen = current ? current->GetActiveScene() : nullptr;
  int last = 0;
  const bool first = FillGroup(0, channels->GetChannel(1).get(), -1, chosen);
  if (first) {
    for (int i = 1; i < 4; ++i) {
      // Groups 0 to 3 show channels 1 to 4, and the first empty channel ends the chain. If channel
      // 3 has no scenes, groups 2 and 3 are hidden, and the transitions group goes under group 1
      // even when channel 4 has scenes.
      if (!FillGroup(i, channels->GetChannel(i + 1).get(), i - 1, chosen)) {
        for (int j = i + 1; j < 4; ++j) groups[size_t(j)].groupVisible = false;
        break;
      }
      last = i;
    }
    PlaceBelow(4, last);
    // Puts back the caption that the canvas case below may have replaced.
    groups[0].caption = kGroupCaptions[0];
  } else if (channels->GetHighestChannelNumber() == 0) {
    // With no numbered channels, group 0 lists the scenes of channel 0, and the play and transfer
    // buttons are switched off, as there is no output to send them to.
    const bool any = FillGroup(0, channels->GetChannel(0).get(), -1, chosen);
    groups[0].caption = "Canvas Scenes";
    for (int i = 1; i < 4; ++i) groups[size_t(i)].groupVisible = false;
    if (any) PlaceBelow(4, 0);
    play.enabled = transfer.enabled = false;
    play.text = transfer.text = kSystemButtonText;
    play.face = transfer.face = kSystemButtonFace;
    ReloadControls();
    return;
  } else {
    for (int i = 1; i < 4; ++i) groups[size_t(i)].groupVisible = false;
  }
  UpdatePlayButton();
  UpdateTransferButton();
  ReloadControls();
}

// Keeps the group's size, but at least 25 by 10, and leaves a gap of 5. A first group at top 40
// with one row ends at 95, so the next begins at 100.
void CPlayoutPropPg::PlaceBelow(int group, int anchor) {
  const RECT& below = groups[size_t(anchor)].group;
  RECT& rect = groups[size_t(group)].group;
  const int width = std::max<int>(25, rect.right - rect.left), height = std::max<int>(10, rect.bottom - rect.top);
  rect = RECT{below.left, below.bottom + 5, below.left + width, below.bottom + 5 + height};
}

bool CPlayoutPropPg::FillGroup(int index, CFrameBuffer* channel, int anchor, CSceneElements* chosen) {
  CDynamicButtonArray& group = groups[size_t(index)];
  if (!channel) {
    group.groupVisible = false;
    return false;
  }
  if (anchor >= 0) {
    const RECT& below = groups[size_t(anchor)].group;
    // Only the top left corner matters here; AddButton stretches the small frame as buttons
    // arrive.
    group.group = RECT{below.left, below.bottom + 5, below.left + 25, below.bottom + 15};
  } else {
    group.group.right = group.group.left + 25;
    group.group.bottom = group.group.top + 10;
  }
  std::vector<CSceneElements*> records, output;
  channel->ListScenes(&records, false);
  channel->ListScenes(&output, true);
  // Both lists of the channel go into one group, the output scenes after the others.
  records.insert(records.end(), output.begin(), output.end());
  for (CSceneElements* record : records) {
    CSceneGraph* scene = record ? record->GetSceneGraph() : nullptr;
    if (!scene) continue;
    std::string label = record->GetMessageNumber();
    // The message number is preferred, then the scene's name, then "Untitled".
    if (label.empty()) label = scene->GetName().empty() ? "Untitled" : scene->GetName();
    DynamicButtonData& button = group.AddButton(label, scene, 1);
    button.Record = record;
    button.face = SceneColour(*scene);
    if (record == chosen) {
      button.IsCurrent = true;
      group.Current = int(group.buttons.size()) - 1;
      CurrentArray = index;
    }
  }
  group.groupVisible = !group.buttons.empty();
  return group.groupVisible;
}

// Rebuilds the fifth group under the given group, or under group 0 when anchor is negative. A null
// scene leaves it empty.
void CPlayoutPropPg::ShowTransitions(CSceneGraph* scene, int anchor) {
  CDynamicButtonArray& group = groups[4];
  group.Clear(false);
  if (!scene) return;
  const RECT& below = groups[size_t(anchor < 0 ? 0 : anchor)].group;
  group.group = RECT{below.left, below.bottom + 5, below.left + 25, below.bottom + 15};
  CSceneElements* record = scene->GetRecord();
  group.caption = "Transitions for " + (record ? record->GetTitle() : std::string("Untitled"));
  CTransformEventMgr* transitions = scene->GetTransitions();
  if (!transitions) return;
  for (const auto& [name, event] : transitions->Events()) {
    // Leaves out transitions marked invisible; a name without an event object still gets its
    // button.
    if (event && !event->visible) continue;
    group.AddButton(name, scene, 0);
  }
  group.groupVisible = !group.buttons.empty();
  // The page area grows when the group reaches past it and is not made smaller here.
  if (pageClient.bottom < group.group.bottom) pageClient.bottom = group.group.bottom + 10;
}

void CPlayoutPropPg::Recolour(DynamicButtonData& button, bool current) {
  if (!button.Scene) return;
  button.IsCurrent = current;
  button.text = kPlayoutTextColour;
  button.face = SceneColour(*button.Scene);
}

// Looks for the scene only in the group CurrentArray names, so a caller choosing in another group
// must set that first. A null scene drops the choice but keeps CurrentArray.
void CPlayoutPropPg::SelectScene(CSceneGraph* scene) {
  CDynamicButtonArray* array = CurrentArray < 0 ? nullptr : &groups[size_t(CurrentArray)];
  if (!scene) {
    if (array && array->CurrentButton()) array->CurrentButton()->IsCurrent = false;
    if (array) array->Current = -1;
    ReloadControls();
    return;
  }
  if (array) {
    if (DynamicButtonData* previous = array->CurrentButton()) Recolour(*previous, false);
    if (DynamicButtonData* found = array->FindScene(scene)) {
      array->Current = int(found - array->buttons.data());
      ShowTransitions(scene, CurrentArray);
      Recolour(*found, true);
    }
  }
  UpdatePlayButton();
  UpdateTransferButton();
  ReloadControls();
}

void CPlayoutPropPg::ClearAll() {
  if (!m_commands) return;
  for (auto& group : groups) group.Clear(false);
  CurrentArray = -1;
  ReloadControls();
}

void CPlayoutPropPg::OnRecolour(CSceneGraph* scene, int channel) {
  // Channel 1 maps to group 0 and channel 4 to group 3. Zero or a negative number also means group
  // 0, and 5 and above are ignored.
  const int index = channel <= 0 ? 0 : channel - 1;
  if (index > 3) return;
  CDynamicButtonArray& array = groups[size_t(index)];
  DynamicButtonData* button = array.FindScene(scene);
  if (!button) return;
  const bool current = index == CurrentArray && array.CurrentButton() == button;
  // In the chosen group the mark is worked out afresh; a button elsewhere keeps the one it has.
  Recolour(*button, index == CurrentArray ? current : button->IsCurrent);
  ReloadControls();
}

// The recolour message carries the scene pointer in wParam and the channel number in lParam. False
// tells the caller that the message was not one of the page's two.
bool CPlayoutPropPg::OnPageMessage(uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == kRecolourMessage) {
    OnRecolour(reinterpret_cast<CSceneGraph*>(wParam), int(lParam));
    return true;
  }
  if (message != kPlayButtonMessage) return false;
  UpdatePlayButton();
  UpdateTransferButton();
  ReloadControls();
  return true;
}

// Both results may be filled even when the answer is false, so callers must go by the return
// value. A document without numbered channels never has a playable scene.
bool CPlayoutPropPg::PlayableChosen(CSceneGraph*& scene, CFrameBuffer*& channel) const {
  scene = nullptr;
  channel = nullptr;
  if (CurrentArray < 0) return false;
  const CDynamicButtonArray& array = groups[size_t(CurrentArray)];
  if (array.Current < 0) return false;
  scene = array.buttons[size_t(array.Current)].Scene;
  channel = ChannelOf(scene);
  CFrameBufferMgr* channels = m_doc ? m_doc->GetChannelManager() : nullptr;
  return scene && channel && channels && channels->GetHighestChannelNumber() != 0;
}

void CPlayoutPropPg::UpdatePlayButton() {
  // A call arriving while another is at work returns at once. Any new exit added below must clear
  // the flag, or the button would stop updating.
  if (m_updatingPlay.exchange(true)) return;
  CSceneGraph* scene = nullptr;
  CFrameBuffer* channel = nullptr;
  if (PlayableChosen(scene, channel)) {
    play.enabled = true;
    play.text = kPlayoutTextColour;
    play.face = scene->IsOutputLive() ? kPlayoutLiveColour : kPlayoutIdleColour;
    CSceneElements* record = scene->GetRecord();
    play.caption = record && record->IsStateBit2() ? "Stop" : "Play";
  } else {
    play.enabled = false;
    play.text = kSystemButtonText;
    play.face = kSystemButtonFace;
  }
  m_updatingPlay.store(false);
}

void CPlayoutPropPg::UpdateTransferButton() {
  CSceneGraph* scene = nullptr;
  CFrameBuffer* channel = nullptr;
  if (PlayableChosen(scene, channel)) {
    transfer.enabled = true;
    transfer.text = kPlayoutTextColour;
    transfer.face = scene->IsOutputLive() ? kPlayoutLiveColour : kPlayoutIdleColour;
  } else {
    transfer.enabled = false;
    transfer.text = kSystemButtonText;
    transfer.face = kSystemButtonFace;
  }
}

void CPlayoutPropPg::OnButton(int index, int item) {
  if (!m_commands || index < 0 || index > 4) return;
  CDynamicButtonArray& array = groups[size_t(index)];
  if (item < 0 || item >= int(array.buttons.size())) return;
  DynamicButtonData& button = array.buttons[size_t(item)];
  if (index == 4) {
    if (!button.Scene) return;
    // Copied first because m_clicking is not set on this path: a change heard during the
    // activation may refresh the page and destroy the button.
    const std::string name = button.Label;
    button.Scene->ActivateTransition(name, true);
    std::string quoted;
    for (char c : name) {
      quoted += c;
      // A quote is doubled for the script literal, so a"b is recorded as a""b.
      if (c == '"') quoted += '"';
    }
    RecordMacroLine("ActiveCanvas.Scene.Transition(\"%s\").Activate\r\n", quoted.c_str());
    return;
  }
  m_clicking = true;
  OnSceneClick(index, button);
  m_clicking = false;
  // While the host takes the focus, OnButton and ClearAll return without acting.
  m_commands = false;
  if (m_host) m_host->TakeFocus();
  m_commands = true;
}

void CPlayoutPropPg::OnSceneClick(int index, DynamicButtonData& clicked) {
  CSceneGraph* scene = clicked.Scene;
  CFrameBuffer* channel = ChannelOf(scene);
  CFrameBuffer* current = m_doc ? m_doc->GetCurrentChannel() : nullptr;
  if (!scene) return;
  // For a scene outside the document's current channel, or with no channel found, a click only
  // releases waiting end triggers; the choice on the page stays put.
  if (!channel || channel != current) {
    if (scene->HasEndTrigger()) scene->ReleaseEndTriggers();
    return;
  }
  // Set before SelectScene, which searches this group only.
  CurrentArray = index;
  // If the end triggers cannot be released, the click ends here with no activation and no macro
  // line.
  if (!m_doc || (scene->HasEndTrigger() && !scene->ReleaseEndTriggers())) return;
  // The click handler may rebuild the groups: keep what the button says before acting.
  const std::string label = clicked.Label;
  CSceneElements* record = clicked.Record;
  CDynamicButtonArray& array = groups[size_t(index)];
  // The scene is already chosen, so only its colours are renewed and its record is not activated
  // again.
  if (array.CurrentButton() && array.CurrentButton()->Scene == scene) {
    Recolour(*array.CurrentButton(), true);
    ReloadControls();
  } else {
    m_doc->ActivateSceneRecord(record, true);
    SelectScene(scene);
  }
  if (IsMacroRecording()) {
    std::string quoted;
    for (char c : label) {
      quoted += c;
      if (c == '"') quoted += '"';
    }
    RecordMacroLine("With Kesto.FrameBuffer(%d)\r\n\tset sc = .SceneByFilename(\"%s\")\r\n\t.SelectScene(sc)\r\nset sc = "
                    "Nothing\r\nEnd With\r\n",
                    channel->GetChannelNumber(), quoted.c_str());
  }
}

void CPlayoutPropPg::OnTransfer() {
  CSceneGraph* scene = nullptr;
  CFrameBuffer* channel = nullptr;
  if (CurrentArray < 0 || !groups[size_t(CurrentArray)].CurrentButton()) return;
  scene = groups[size_t(CurrentArray)].CurrentButton()->Scene;
  channel = ChannelOf(scene);
  if (!channel) return;
  // Hiding and showing must stay paired around the transfer; an early return between them would
  // leave the windows hidden.
  if (m_host) m_host->HideSceneWindows(true);
  channel->TransferToOutput();
  if (m_host) m_host->HideSceneWindows(false);
  UpdatePlayButton();
  UpdateTransferButton();
  ReloadControls();
}

void CPlayoutPropPg::OnPlay() {
  if (CurrentArray < 0 || !groups[size_t(CurrentArray)].CurrentButton()) return;
  CSceneGraph* scene = groups[size_t(CurrentArray)].CurrentButton()->Scene;
  if (!scene) return;
  // The scene itself is asked whether it plays. If so, state 2 is cleared on its record; if not,
  // playback starts on its channel, and without a channel nothing is started.
  if (scene->IsPlaying(false, false)) {
    if (CSceneElements* record = scene->GetRecord()) record->SetState(2, false);
  } else if (CFrameBuffer* channel = ChannelOf(scene)) {
    if (m_host) m_host->HideSceneWindows(true);
    channel->StartPlayback(true);
    if (m_host) m_host->HideSceneWindows(false);
  }
  UpdatePlayButton();
  ReloadControls();
}

}  // namespace kesto
