/*
 * Holds the rules behind the page: field edits for loops and pauses, and direct edits of the
 * playback events on an events node's animation. A loop or pause edit first changes a public
 * field, then reports a parameter id to the host. Event edits go through the node's animation,
 * after which the node, active and available lists are rebuilt for the host's current frame.
 * Rebuilding drops the panel and the button, then selects the first active event, which sets both
 * again. The selected row of the node list decides whose events are shown, while adding and
 * removing choose their node by their own rule.
 */
#include "animation/EventsPage.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "animation/EventPrimitive.h"
#include "animation/PauseDlg.h"
#include "animation/PlaybackEvents.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"
#include "scene/TransformEvent.h"

namespace kesto {

// The host is borrowed and must outlive the page. Null is accepted: edits then stay in the fields
// and the lists stay empty.
CEventsPage::CEventsPage(IEventsPageHost* host) : m_host(host) {}

CSceneGraph* CEventsPage::Scene() const { return m_host != nullptr ? m_host->Scene() : nullptr; }

std::string CEventsPage::ActiveTransition() const {
  CSceneGraph* scene = Scene();
  return scene != nullptr ? scene->GetActiveTransitionName() : std::string();
}

void CEventsPage::Changed() {
  if (m_changed) m_changed();
}

// Both calls end in Changed(), so the listener runs twice here and has to tolerate repeated
// refreshes.
void CEventsPage::ShowFields() {
  ShowPauseInformation();
  RefreshEventLists();
}

// ---- loops ----

void CEventsPage::ClickLoopEnabled(bool on) {
  // The field is set before the report because the sheet reads the fields back once it hears the
  // id; the other edits keep this order too.
  loopEnabled = on;
  if (m_host != nullptr) m_host->Report(kReportLoopEnabled);
}

void CEventsPage::ClickEndless(bool on) {
  endless = on;
  if (m_host != nullptr) m_host->Report(kReportLoopIterations);
}

void CEventsPage::SetLoops(int32_t count) {
  // Out-of-range input is pulled to the nearest limit: 70 becomes 50, -3 becomes 0.
  loops = std::clamp(count, 0, kMaxLoops);
  if (m_host != nullptr) m_host->Report(kReportLoopIterations);
}

void CEventsPage::SetStartFrame(int32_t frame) {
  startFrame = frame;
  // The start frame has no report id of its own, so it travels under the loop-enabled id.
  if (m_host != nullptr) m_host->Report(kReportLoopEnabled);
}

void CEventsPage::SetEndFrame(int32_t frame) {
  endFrame = frame;
  if (m_host != nullptr) m_host->Report(kReportLoopFrames);
}

// ---- pauses ----

void CEventsPage::ClickPauseEnabled() {
  if (pausePosition != 0) {
    pausePosition = 0;
  } else {
    const int32_t frame = m_host != nullptr ? m_host->CurrentFrame() : 0;
    // At frame 0, also assumed when there is no host, the pause goes before the frame; at other
    // frames it goes after.
    pausePosition = frame != 0 ? kPauseAfter : kPauseBefore;
    // A pause that is switched on needs a kind, so an unset type 0 becomes a key press.
    if (pauseType == 0) pauseType = kPauseKeystroke;
  }
  if (m_host != nullptr) m_host->Report(kReportPauseEnabled);
  ShowPauseInformation();
}

// Works on a copy held by the dialog. Page fields and the ease change only after acceptance, so a
// cancel leaves everything as it was; Close() runs in both cases.
bool CEventsPage::ModifyPause() {
  CPauseDlg dialog;
  dialog.pausePosition = pausePosition;
  dialog.pauseKind = pauseType;
  dialog.frameRate = frameRate;
  if (pauseType == kPauseTimeout) dialog.delay = pauseDelay;
  if (pauseType == kPauseGpi) dialog.gpi = pauseGpi;
  int32_t kind = -1, length = 0;
  if (m_host != nullptr && m_host->GetPauseEase(kind, length) && kind >= 3 && kind <= 6) {
    dialog.easeKind = kind;
    dialog.easeLength = length;
  }
  dialog.OnInitDialog();
  const bool accepted = RunPauseDialog(dialog);
  dialog.Close();
  if (!accepted) return false;
  pauseType = dialog.pauseKind;
  pausePosition = dialog.pausePosition;
  if (pauseType == kPauseTimeout) pauseDelay = dialog.delay;
  // A GPI pause carries its GPI number in the pause timeout parameter, where CEventPrimitive looks
  // the pin up, so the number is stored in pauseDelay as well.
  if (pauseType == kPauseGpi) pauseGpi = pauseDelay = dialog.gpi;
  if (m_host != nullptr) m_host->Report(kReportPauseType);
  // A key press has no delay or GPI number, so only the other kinds report the timeout, after the
  // type.
  if (pauseType != kPauseKeystroke && m_host != nullptr) m_host->Report(kReportPauseTimeout);
  if (m_host != nullptr) {
    // Kinds outside 3 to 6 mean no ease; -1 with length 0 clears one set earlier.
    if (dialog.easeKind >= 3 && dialog.easeKind <= 6)
      m_host->SetPauseEase(dialog.easeKind, dialog.easeLength);
    else
      m_host->SetPauseEase(-1, 0);
  }
  ShowPauseInformation(dialog.Describe(m_host != nullptr ? m_host->CurrentFrame() : 0));
  return true;
}

void CEventsPage::ShowPauseInformation(const std::string& given) {
  if (!given.empty()) {
    m_pauseInfo = given;
  } else {
    // Without a pause position the kind is passed as -1, whatever type the field still remembers.
    const int32_t kind = pausePosition != 0 ? pauseType : -1;
    const int32_t value = pauseType == kPauseTimeout ? pauseDelay : pauseType == kPauseGpi ? pauseGpi : 0;
    m_pauseInfo = DescribePause(pausePosition, kind, value, frameRate, 0, m_host != nullptr ? m_host->CurrentFrame() : 0);
  }
  Changed();
}

// ---- next event, event nodes ----

bool CEventsPage::StepEvent(bool backwards) {
  stepBackwards = backwards;
  CNode* node = SelectedNode();
  if (node == nullptr || m_host == nullptr) return false;
  const int32_t frame = m_host->CurrentFrame();
  const int32_t key = backwards ? node->PrevKey(frame) : node->NextKey(frame);
  // A negative key or the current frame itself means there is nowhere to step, so the canvas
  // stays.
  if (key < 0 || key == frame) return false;
  m_host->GoToFrame(key);
  return true;
}

void CEventsPage::NewEventNode() {
  CSceneGraph* scene = Scene();
  if (scene == nullptr) return;
  scene->AddEventNode(ActiveTransition());
  RefreshEventLists();
}

void CEventsPage::SelectEventNode(int row) {
  if (row < 0 || row >= int(m_nodes.size())) return;
  // The row must be set before the refresh, which takes the node at this row as the one to keep
  // selected.
  m_nodeRow = row;
  if (m_host != nullptr) m_host->SelectNode(m_nodes[size_t(row)].node);
  RefreshEventLists();
}

CNode* CEventsPage::SelectedNode() const {
  return m_nodeRow >= 0 && m_nodeRow < int(m_nodes.size()) ? m_nodes[size_t(m_nodeRow)].node : nullptr;
}

CNodeAnimation* CEventsPage::TransitionAnimation(CNode* node) const {
  if (node == nullptr) return nullptr;
  CNodeAnimation* animation = node->FindTransition(ActiveTransition());
  // The fallback may belong to another transition, so the list and panel code checks
  // IsNodeInTransition before relying on it.
  return animation != nullptr ? animation : node->GetActiveAnimation();
}

CPlaybackEventBase* CEventsPage::EventAt(CNode* node, int32_t type) const {
  CNodeAnimation* animation = TransitionAnimation(node);
  if (animation == nullptr || m_host == nullptr) return nullptr;
  return dynamic_cast<CPlaybackEventBase*>(FindPlaybackEventIn(*animation, type, m_host->CurrentFrame()));
}

CNode* CEventsPage::ChooseEventsNode(bool create) const {
  CSceneGraph* scene = Scene();
  if (scene == nullptr) return nullptr;
  const std::string transition = ActiveTransition();
  const int32_t count = scene->CountEventNodes(transition);
  if (count == 1) return scene->GetNextEventNode(nullptr, transition);
  if (count == 0) return create ? scene->AddEventNode(transition) : nullptr;
  // Several: the one events node among the selected nodes.
  CNode* chosen = nullptr;
  for (CNode* node = scene->GetNextSelected(nullptr); node != nullptr; node = scene->GetNextSelected(node)) {
    if (node->GetPrimitive() == nullptr || node->GetPrimitive()->GetType() != TypeEvent) continue;
    // Two selected events nodes leave the target ambiguous, so none is chosen. Membership of the
    // transition is not tested here; the add path does that and asks the user.
    if (chosen != nullptr) return nullptr;
    chosen = node;
  }
  return chosen;
}

// ---- playback events ----

void CEventsPage::RefreshEventLists() {
  m_button.clear();
  m_panel = 0;
  m_active.clear();
  m_available.clear();
  m_activeRow = m_availableRow = -1;
  // Read before m_nodes is cleared, since the row only has meaning against the old list. The
  // pointer is compared below, never dereferenced.
  CNode* kept = SelectedNode();
  m_nodes.clear();
  m_nodeRow = -1;
  CSceneGraph* scene = Scene();
  if (scene == nullptr || m_host == nullptr) {
    Changed();
    return;
  }
  const int32_t frame = m_host->CurrentFrame();
  const std::string transition = ActiveTransition();
  for (CNode* node = scene->GetNextEventNode(nullptr, transition); node != nullptr;
       node = scene->GetNextEventNode(node, transition)) {
    // The kept node wins over the canvas's current node in either order. With the current node at
    // row 0 and the kept one at row 2, the row is first 0, then 2; with the kept one first, the
    // row is no longer negative and the current node is passed over.
    if (node == kept || (m_nodeRow < 0 && node == m_host->CurrentNode())) m_nodeRow = int(m_nodes.size());
    m_nodes.push_back({node->GetName(), node});
  }
  if (m_nodeRow < 0 && m_nodes.size() == 1) m_nodeRow = 0;
  CNode* events = SelectedNode();
  CNodeAnimation* animation = events != nullptr && scene->IsNodeInTransition(events, transition) ? TransitionAnimation(events) : nullptr;
  if (animation != nullptr && animation->GetKeyRecord(PlaybackEvent, frame) != nullptr) {
    // Playback walks and fires the event chain under this same lock, so the chain is read under it
    // too. It is released before the panels are set up.
    std::unique_lock<std::recursive_mutex> lock(scene->RenderLock());
    for (CPlaybackEvent* e = animation->GetEvents(frame); e != nullptr; e = e->next)
      m_active.push_back(PlaybackEventTypeName(e->GetTypeId()));
  }
  // A type already active is left out, so a type name stands in one list or the other, not both.
  for (int32_t type = kEventActivation; type <= kEventFrameNotify; ++type) {
    const std::string name = PlaybackEventTypeName(type);
    if (std::find(m_active.begin(), m_active.end(), name) == m_active.end()) m_available.push_back(name);
  }
  // SelectActive notifies the listener itself, hence the call to Changed() only for an empty list.
  if (!m_active.empty())
    SelectActive(0);
  else
    Changed();
}

void CEventsPage::SelectActive(int row) {
  m_availableRow = -1;
  m_activeRow = row >= 0 && row < int(m_active.size()) ? row : -1;
  // The button depends on the list having entries, not on a valid row; ClickAddRemove checks the
  // row again.
  m_button = m_active.empty() ? std::string() : kPanelRemoveText;
  m_panel = 0;
  if (m_activeRow >= 0) {
    CNode* node = SelectedNode();
    if (node == nullptr && Scene() != nullptr) {
      bool create = false;
      node = Scene()->GetEventsNode(&create, ActiveTransition());
    }
    if (node != nullptr && Scene()->IsNodeInTransition(node, ActiveTransition()))
      ShowPanel(EventAt(node, PlaybackEventTypeFromName(m_active[size_t(m_activeRow)])));
  }
  Changed();
}

void CEventsPage::SelectAvailable(int row) {
  m_activeRow = -1;
  m_availableRow = row >= 0 && row < int(m_available.size()) ? row : -1;
  CSceneGraph* scene = Scene();
  // With no events node one will be made, and with one it is used, so adding is possible. From two
  // upwards exactly one must be selected; asking with false keeps this check from creating a node.
  const bool few = scene != nullptr && scene->CountEventNodes(ActiveTransition()) < 2;
  m_button = scene != nullptr && (few || ChooseEventsNode(false) != nullptr) ? kPanelAddText : "";
  m_panel = 0;
  Changed();
}

// m_panel takes the type id only after the matching panel has received the event. It stays 0 for a
// null event or a type without parameters.
void CEventsPage::ShowPanel(CPlaybackEventBase* event) {
  m_panel = 0;
  if (event == nullptr) return;
  switch (event->GetTypeId()) {
  case kEventActivation: activationPanel.Setup(dynamic_cast<CPBEActivation*>(event), Scene()); break;
  case kEventGlobalActivation: externalPanel.Setup(dynamic_cast<CPBEGlobalActivation*>(event)); break;
  case kEventMacro: macroPanel.Setup(dynamic_cast<CPBEMacro*>(event)); break;
  case kEventGpiOut: gpiPanel.Setup(dynamic_cast<CPBEGPIOut*>(event)); break;
  case kEventFrameNotify: notifyPanel.Setup(dynamic_cast<CPBEFrameNotify*>(event)); break;
  default: return;  // Update DB Link has no parameters
  }
  m_panel = event->GetTypeId();
}

void CEventsPage::ClickAddRemove() {
  CSceneGraph* scene = Scene();
  if (scene == nullptr || m_host == nullptr) return;
  const int32_t frame = m_host->CurrentFrame();
  const std::string transition = ActiveTransition();
  // The button text doubles as the mode: add, remove, or nothing when it is empty.
  if (m_button == kPanelAddText) {
    if (m_availableRow < 0 || m_availableRow >= int(m_available.size())) return;
    // Copied because ShowFields() rebuilds the lists, and the name is needed afterwards to find
    // the new entry.
    const std::string name = m_available[size_t(m_availableRow)];
    CNode* node = ChooseEventsNode(true);
    if (node == nullptr) return;
    if (!scene->IsNodeInTransition(node, transition)) {
      char question[600];
      std::snprintf(question, sizeof question, "\"%s\" is not in transition \"%s\".  Add it?", node->GetName().c_str(),
                    transition.c_str());
      if (!m_host->AskOkCancel(question)) return;
      if (CTransformEvent* event = scene->GetTransformEvent(transition, true, false)) {
        // The node needs an animation under the transition's name before that transition can be
        // selected on it and the node joined to it.
        if (!node->HasTransition(transition)) node->AddTransition(transition, true, nullptr, node->GetInFrame());
        node->SelectTransition(transition);
        event->AddNode(node);
      }
    }
    CPrimitive* element = node->GetPrimitive();
    if (element == nullptr) return;
    // The node must reach the event's frame: one ending at 40 is extended to 55 for an event at
    // 55, while a longer one keeps its end.
    if (node->GetOutFrame() < frame) node->SetOutFrame(frame, false, false);
    const int32_t type = PlaybackEventTypeFromName(name);
    RecordMacroLine("ActiveCanvas.Scene.ActiveTransition.AddEvent %d, %d\r\n", int(type), int(frame));
    CNodeAnimation* animation = TransitionAnimation(node);
    if (animation == nullptr || AddPlaybackEventIn(*animation, type, frame) == nullptr) return;
    m_host->NotifyNodeAdded(node);
    // Moves the selection to the node that received the event, so the refresh lists its events. A
    // node just created is not in m_nodes yet; being the transition's only one, it is selected by
    // the refresh.
    for (size_t i = 0; i < m_nodes.size(); ++i)
      if (m_nodes[i].node == node) m_nodeRow = int(i);
    ShowFields();
    // The refresh selected the first active event; the selection moves on to the one just added so
    // that its panel shows.
    auto found = std::find(m_active.begin(), m_active.end(), name);
    if (found != m_active.end()) SelectActive(int(found - m_active.begin()));
  } else if (m_button == kPanelRemoveText) {
    if (m_activeRow < 0 || m_activeRow >= int(m_active.size())) return;
    CNode* node = ChooseEventsNode(false);
    CNodeAnimation* animation = node != nullptr ? TransitionAnimation(node) : nullptr;
    if (animation == nullptr) return;
    const std::string name = m_active[size_t(m_activeRow)];
    RemovePlaybackEventIn(*animation, PlaybackEventTypeFromName(name), frame);
    ShowFields();
  }
}

}  // namespace kesto
