/*
 * Keeps the message page in step with the active transition of a scene and writes the operator's
 * changes back to it. RefreshPage reads the scene, sorts its nodes into the available and active
 * lists and fills the remaining values; the handlers then change the scene, the nodes or the
 * transition's event, and many of them also record a macro line. The rows selected in the active
 * list decide which nodes the loop, hold and continuous switches show and change. Hints the page
 * causes itself are held off by m_notifying, so handlers that need fresh values reload them
 * explicitly.
 */
#include "properties/MessagePropPage.h"

#include <algorithm>
#include <utility>

#include "document/TimelineDoc.h"
#include "platform/KeyNames.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/Primitive.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"
#include "scene/TransformEvent.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

constexpr int32_t kControlObjectKind = 32;

// Gives null for a null element as well as for one of another type, so callers can test the result
// alone.
CWindow2D* WindowOf(CPrimitive* element) {
  return element && element->GetTypeId() == TypeWindow2D ? dynamic_cast<CWindow2D*>(element) : nullptr;
}

const char* TrueFalse(bool on) { return on ? "true" : "false"; }

// Checked when on for all, unchecked when off for all or for none, indeterminate when mixed.
template <typename Switch>
int Combined(const std::vector<CNode*>& nodes, Switch on) {
  if (nodes.empty()) return CMessagePropPage::Unchecked;
  int count = 0;
  for (CNode* node : nodes) {
    const int state = on(*node);
    // One negative state settles the result at once, whatever the other nodes say.
    if (state < 0) return CMessagePropPage::Indeterminate;
    count += state;
  }
  if (count == 0) return CMessagePropPage::Unchecked;
  // The sum equals the node count only when every node is on: states 1, 0, 1 give 2 of 3, which is
  // indeterminate.
  return count == int(nodes.size()) ? CMessagePropPage::Checked : CMessagePropPage::Indeterminate;
}

int LoopOf(CNode& node) { return node.IsLooping() ? 1 : 0; }
int HoldOf(CNode& node) {
  CPrimitive* element = node.GetPrimitive();
  // A control object counts as off even if its node holds the last frame, so selecting it together
  // with a holding node shows the mixed state.
  if (element && element->GetKind() == kControlObjectKind) return 0;
  return node.IsHoldingLastFrame() ? 1 : 0;
}
// A node without element counts as mixed.
int ContinuousOf(CNode& node) {
  CPrimitive* element = node.GetPrimitive();
  if (!element) return -1;
  CWindow2D* window = WindowOf(element);
  // An element that is not a 2D window counts as off, not as mixed.
  return window && window->m_bContinuousUpdate ? 1 : 0;
}

}  // namespace

// Doubles each quotation mark so that a name can stand inside a quoted macro argument: a"b becomes
// a""b. The surrounding quotes come from the macro format strings.
std::string CMessagePropPage::Quote(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  return out;
}

// The low word holds the modifiers (bit 0 CTRL, bit 1 ALT, bit 2 SHIFT) and the high word the key.
// For 0x00410005 the bits 0 and 2 are set, so the text is "CTRL-SHIFT-" followed by the name of
// key 0x41.
std::string CMessagePropPage::KeyboardText(int32_t packed) {
  const uint32_t value = uint32_t(packed);
  // Nothing in the high word means no key, so modifiers alone also read as not assigned. The
  // unsigned copy keeps a key word with its top bit set from looking negative here.
  if (value <= 0xFFFF) return "Not Assigned";
  std::string text;
  const char* names[3] = {"CTRL", "ALT", "SHIFT"};
  for (int bit = 0; bit < 3; ++bit) {
    if (!(value & (1u << bit))) continue;
    if (!text.empty()) text += "-";
    text += names[bit];
  }
  std::string key = GetKeyNameText(uint16_t(value >> 16));
  if (key.size() > 32) key.resize(32);
  return text.empty() ? key : text + "-" + key;
}

std::string CMessagePropPage::GpiText(int32_t gpi) { return gpi < 0 ? "N/A" : std::to_string(gpi); }

std::string CMessagePropPage::SingleNodeCaption(const std::string& name) {
  std::string quoted = "'" + name + "'";
  // The limit counts the quotes. A name of 27 characters makes 29 and stays whole; one of 28 makes
  // 30 and is cut to the opening quote, 25 characters of the name, three dots and the closing
  // quote, again 30.
  if (quoted.size() >= 30) quoted = quoted.substr(0, 26) + "...'";
  return quoted + " Properties";
}

namespace {
// The page constructed last, not owned here. A page that is destroyed clears it only if it still
// points to that page, so an older page going away does not hide a newer one.
CMessagePropPage* g_livePage = nullptr;
}  // namespace

CMessagePropPage::CMessagePropPage(CStyleView* owner, IMessagePageHost* host)
    : CStylePageModel(StylePage::Message, owner), m_host(host) {
  g_livePage = this;
}

CMessagePropPage::~CMessagePropPage() {
  if (g_livePage == this) g_livePage = nullptr;
}

CMessagePropPage* CMessagePropPage::Live() { return g_livePage; }

void CMessagePropPage::OnSetActive() {
  // The report may lead the sheet to call RefreshPage. The counter shows whether that happened; if
  // not, the page loads itself from m_source, when one is set.
  const int before = m_refreshes;
  ReportEdit(0);
  if (m_refreshes == before && m_source) RefreshPage(m_source(), nullptr);
}

void CMessagePropPage::Notify(uint32_t hint, void* object) {
  if (!m_doc) return;
  // While the flag is set OnSceneChanged ignores hints, so the page does not rebuild its lists in
  // the middle of its own change. Restoring the old value instead of writing false keeps the flag
  // up when this runs inside another guarded section.
  const bool was = std::exchange(m_notifying, true);
  m_doc->NotifyViews(nullptr, hint, object);
  m_notifying = was;
}

void CMessagePropPage::OnSceneChanged(CTimelineDoc& document, uint32_t code) {
  // Hints that arrive while the window does not exist are dropped; OnSetActive can load the page
  // later.
  if (m_notifying || !WindowExists()) return;
  switch (code) {
    case kHintRefreshAll:
    case kHintSelectNode:
    case kHintNodeAdded:
    case kHintNodeDeleted:
    case kHintBatchEnd:
    case kHintTransitions:
    case kHintSceneRecord:
    case kHintSceneTreeChanged: RefreshPage(&document, nullptr); return;
    default: return;
  }
}

bool CMessagePropPage::IsDefaultTransition() const {
  return !m_scene || m_scene->GetActiveTransitionName() == m_scene->GetDefaultTransitionName();
}

// Reloads the page from a scene; the selection comes from the document, not from the previous
// lists. A given record decides the scene, otherwise the document does. The lists must be filled
// before ShowAddRemove, ShowNodeProperties and ShowNextTransitions, which read them, and
// ReloadControls comes last so that the controls show finished values.
void CMessagePropPage::RefreshPage(CTimelineDoc* doc, CSceneElements* record) {
  ++m_refreshes;
  m_doc = doc;
  m_record = record;
  m_scene = record ? record->GetSceneGraph() : (doc ? doc->GetSceneGraph() : nullptr);
  if (m_scene && !m_record) m_record = m_scene->GetRecord();
  available.clear();
  active.clear();
  nodeChoices.clear();
  if (!m_scene) {
    transitionCaption = nodeCaption = addRemoveCaption = "";
    addRemoveVisible = false;
    // With both lists empty this sets the switches to unchecked and disabled and the caption to
    // "Properties N/A".
    ShowNodeProperties();
    ReloadControls();
    return;
  }
  const std::string transition = m_scene->GetActiveTransitionName();
  transitionCaption = "'" + transition + "' Properties";
  for (CNode* node = m_scene->GetNextNode(nullptr); node; node = m_scene->GetNextNode(node)) {
    nodeChoices.push_back(node->GetName());
    MessageListItem item{node->GetName(), node, doc && doc->IsNodeSelected(node, m_record)};
    (node->HasTransition(transition) ? active : available).push_back(item);
  }
  // Index 0 is the available list and 1 the active one. The remembered selection must match the
  // new rows, because OnListClick works out shift and ctrl clicks from it; an anchor past the end
  // of a shortened list goes back to the first row.
  for (int list = 0; list < 2; ++list) {
    const auto& items = list ? active : available;
    m_remembered[list].assign(items.size(), false);
    for (size_t i = 0; i < items.size(); ++i) m_remembered[list][i] = items[i].selected;
    if (m_anchor[list] >= int(items.size())) m_anchor[list] = 0;
  }
  ShowAddRemove();
  ShowNodeProperties();
  if (CTransformEvent* event = m_scene->GetTransformEvent(transition, true, true)) {
    VisibleOnPlayoutPanel = event->visible ? 1 : 0;
    PreventReactivation = event->noReactivation ? 1 : 0;
  }
  ShowHotKeys();
  ShowNextTransitions();
  Persistent = m_scene->IsPersistent() ? 1 : 0;
  SceneName = m_scene->GetName();
  SceneDescription = m_scene->GetDescription();
  SwapUpdatePriority = m_record && m_record->GetSwapUpdatePriority() ? 1 : 0;
  PriorityPosition = PriorityToPosition(m_scene->GetScenePriority());
  // The texts now equal the scene's, so leaving a box without typing records no macro line.
  m_nameChanged = m_descriptionChanged = false;
  ReloadControls();
}

void CMessagePropPage::ShowAddRemove() {
  bool availableSelected = false, activeSelected = false;
  for (const auto& item : available) availableSelected |= item.selected;
  for (const auto& item : active) activeSelected |= item.selected;
  addRemoveCaption.clear();
  // The button needs a selection in exactly one list: rows in the available list offer adding,
  // rows in the active list removing. Within the default transition it stays hidden.
  if (!IsDefaultTransition() && availableSelected != activeSelected)
    addRemoveCaption = availableSelected ? kAddCaption : kRemoveCaption;
  addRemoveVisible = !addRemoveCaption.empty();
}

std::vector<CNode*> CMessagePropPage::SelectedActiveNodes() const {
  std::vector<CNode*> nodes;
  for (const auto& item : active)
    if (item.selected) nodes.push_back(item.node);
  return nodes;
}

void CMessagePropPage::ShowNodeProperties() {
  const std::vector<CNode*> nodes = SelectedActiveNodes();
  loopState = Combined(nodes, LoopOf);
  holdState = Combined(nodes, HoldOf);
  continuousState = Combined(nodes, ContinuousOf);
  // With several nodes all three switches stay enabled whatever the elements are; only a single
  // node is checked more closely below.
  loopEnabled = holdEnabled = continuousEnabled = !nodes.empty();
  if (nodes.empty()) {
    nodeCaption = "Properties N/A";
    return;
  }
  if (nodes.size() > 1) {
    nodeCaption = "Multiple Nodes Properties";
    return;
  }
  nodeCaption = SingleNodeCaption(nodes[0]->GetName());
  CPrimitive* element = nodes[0]->GetPrimitive();
  // A single node without an element, or with a control object, cannot have its hold switch used;
  // the continuous switch needs a 2D window.
  holdEnabled = element && element->GetKind() != kControlObjectKind;
  continuousEnabled = WindowOf(element) != nullptr;
}

// The list offers "None" and every transition of the scene; it shows the next transition of the first
// member of the active transition.
void CMessagePropPage::ShowNextTransitions() {
  nextTransitions.assign(1, "None");
  NextTransition = "None";
  if (!m_scene) return;
  if (CTransformEventMgr* transitions = m_scene->GetTransitions())
    for (const auto& entry : transitions->Events()) nextTransitions.push_back(entry.first);
  const std::string transition = m_scene->GetActiveTransitionName();
  for (const auto& item : active) {
    CNodeAnimation* animation = item.node->FindTransition(transition);
    std::string next;
    // A missing animation or an empty name leaves the "None" set above.
    if (animation && animation->GetNextTransition(next) && !next.empty()) NextTransition = next;
    break;
  }
}

void CMessagePropPage::ShowHotKeys() {
  CTransformEvent* event = m_scene ? m_scene->GetTransformEvent(m_scene->GetActiveTransitionName(), false, true) : nullptr;
  // Without an event the fallbacks 0 and -1 give "Not Assigned" and "N/A".
  keyboardText = KeyboardText(event ? event->GetPackedOptions() : 0);
  gpiText = GpiText(event ? event->gpiPin : -1);
}

// ---- the scene ----

void CMessagePropPage::OnNameEdit(const std::string& text) {
  if (!m_scene) return;
  SceneName = text;
  m_scene->SetName(text);
  // The scene takes the name on each edit, but the macro line waits for OnNameLeave, so typing a
  // word records one line and not one per letter.
  m_nameChanged = true;
  const bool was = std::exchange(m_notifying, true);  // the scene tree's own hints
  if (m_doc) m_doc->RefreshSceneTreeItem(m_record);
  m_notifying = was;
  Notify(kHintSceneTreeChanged, m_record);
}

void CMessagePropPage::OnNameLeave() {
  if (!m_nameChanged) return;
  m_nameChanged = false;
  RecordMacroLine("ActiveCanvas.Scene.Name \"%s\"\r\n", Quote(SceneName).c_str());
}

void CMessagePropPage::OnDescriptionEdit(const std::string& text) {
  if (!m_scene) return;
  SceneDescription = text;
  m_scene->SetDescription(text);
  m_descriptionChanged = true;
  const bool was = std::exchange(m_notifying, true);
  if (m_doc) m_doc->SetModifiedFlag(true);
  m_notifying = was;
  Notify(kHintSceneTreeChanged, m_record);
}

void CMessagePropPage::OnDescriptionLeave() {
  if (!m_descriptionChanged) return;
  m_descriptionChanged = false;
  RecordMacroLine("ActiveCanvas.Scene.Description \"%s\"\r\n", Quote(SceneDescription).c_str());
}

void CMessagePropPage::OnPersistent(bool on) {
  if (!m_scene) return;
  Persistent = on ? 1 : 0;
  m_scene->SetPersistent(on);
  RecordMacroLine("ActiveCanvas.Scene.Persistent \"%s\"\r\n", TrueFalse(on));
}

void CMessagePropPage::OnSwapUpdate(bool on) {
  SwapUpdatePriority = on ? 1 : 0;
  if (m_record) m_record->SetSwapUpdatePriority(on);
}

void CMessagePropPage::OnPriorityMoved(int position) {
  if (!m_scene) return;
  // Positions outside 1 to 5 are pulled to the nearer end before they are converted to a priority.
  PriorityPosition = position < 1 ? 1 : (position > 5 ? 5 : position);
  m_scene->SetScenePriority(PositionToPriority(PriorityPosition));
}

void CMessagePropPage::OnPriorityEndTrack() {
  if (!m_scene) return;
  // Recorded once when the drag ends, not for each move, and read back from the scene because the
  // macro takes the priority and not the slider position.
  RecordMacroLine("ActiveCanvas.Scene.Priority %d\r\n", m_scene->GetScenePriority());
}

// ---- node switches: on when off for all selected nodes, else off ----

void CMessagePropPage::OnLoop() {
  const std::vector<CNode*> nodes = SelectedActiveNodes();
  // Only a selection that is off throughout is switched on; a mixed one goes off. Two nodes with
  // loop on and off therefore both end off, and a second click turns both on.
  const bool on = Combined(nodes, LoopOf) == Unchecked;
  for (CNode* node : nodes) {
    node->SetLooping(on);
    RecordMacroLine("ActiveCanvas.Scene.Element(\"%s\").Loop %s\r\n", Quote(node->GetName()).c_str(), TrueFalse(on));
  }
  ShowNodeProperties();
  ReloadControls();
}

void CMessagePropPage::OnHoldLastFrame() {
  const std::vector<CNode*> nodes = SelectedActiveNodes();
  const bool on = Combined(nodes, HoldOf) == Unchecked;
  for (CNode* node : nodes) {
    node->SetHoldLastFrame(on);
    RecordMacroLine("ActiveCanvas.Scene.Element(\"%s\").HoldLastFrame %s\r\n", Quote(node->GetName()).c_str(),
                    TrueFalse(on));
  }
  ShowNodeProperties();
  ReloadControls();
}

void CMessagePropPage::OnContinuous() {
  const std::vector<CNode*> nodes = SelectedActiveNodes();
  // A node without an element makes the state indeterminate, so such a selection switches the
  // other nodes' windows off.
  const bool on = Combined(nodes, ContinuousOf) == Unchecked;
  for (CNode* node : nodes) {
    CPrimitive* element = node->GetPrimitive();
    if (!element) continue;
    if (CWindow2D* window = WindowOf(element)) window->m_bContinuousUpdate = on;
    RecordMacroLine("ActiveCanvas.Scene.Element(\"%s\").Element(0).Continuous %s\r\n",
                    Quote(node->GetName()).c_str(), TrueFalse(on));
  }
  ShowNodeProperties();
  ReloadControls();
}

// ---- the active transition ----

void CMessagePropPage::OnAddRemove() {
  if (!m_scene || !m_doc || !addRemoveVisible) return;
  if (addRemoveCaption == kRemoveCaption) {
    // The document removes its own selected nodes, not the rows of this list; OnListClick keeps
    // that selection equal to the rows.
    m_doc->DeleteSelectedNodes(false);
  } else {
    std::vector<CNode*> nodes;
    for (const auto& item : available)
      if (item.selected) nodes.push_back(item.node);
    if (nodes.empty()) return;
    std::string source = "Default";
    // Only the first selected node is looked at, and the source chosen for it serves all of them.
    // If it has several transitions and there is no host, or the host declines, the method leaves
    // before any node is changed.
    if (nodes[0]->GetTransitionCount() > 1 && (!m_host || !m_host->ChooseSourceTransition(*nodes[0], source))) return;
    const std::string transition = m_scene->GetActiveTransitionName();
    INodeChannel* channel = m_scene->GetChannel();
    // The nodes start at the channel's current frame only when AddAtCurrentFrame is set and the
    // scene has a channel; otherwise at frame 0.
    const int32_t start = AddAtCurrentFrame && channel ? channel->GetCurrentFrame() : 0;
    for (CNode* node : nodes) {
      node->AddTransitionFromCurrent(transition, source, start);
      node->SelectTransition(transition);
      RecordMacroLine("ActiveCanvas.Scene.Transition(\"%s\").AddNode \"%s\"\r\n", Quote(transition).c_str(),
                      Quote(node->GetName()).c_str());
      m_scene->FlushKeyFrameRecording();
    }
  }
  Notify(kHintTransitions, nullptr);
  // The page ignores the hint it has just sent, so it must reload here for the nodes to move to
  // the other list.
  RefreshPage(m_doc, m_record);
}

void CMessagePropPage::OnListClick(bool activeList, int item, bool shift, bool ctrl) {
  const int list = activeList ? 1 : 0;
  std::vector<MessageListItem>& items = activeList ? active : available;
  if (item < 0 || item >= int(items.size())) return;
  // The selection as it was after the last click or refresh. Shift and ctrl are worked out from
  // this copy, since the document's selection is cleared below before the new one is built.
  std::vector<bool>& before = m_remembered[list];
  before.resize(items.size(), false);
  const bool was = std::exchange(m_notifying, true);  // the document's selection hints
  if (m_doc) m_doc->ClearSelection(m_record);
  m_notifying = was;
  if (shift) {
    for (size_t i = 0; i < items.size(); ++i) items[i].selected = before[i];
    const int from = std::min(m_anchor[list], item), to = std::max(m_anchor[list], item);
    // Rows between the anchor and the clicked row flip against the remembered selection, and the
    // clicked row always ends selected. With anchor 1, row 1 remembered and a click on row 3, row
    // 1 goes off and rows 2 and 3 come on.
    for (int i = from; i <= to; ++i) items[size_t(i)].selected = !before[size_t(i)];
    items[size_t(item)].selected = true;
  } else if (ctrl) {
    int count = 0;
    for (size_t i = 0; i < items.size(); ++i) count += before[i] ? 1 : 0;
    for (size_t i = 0; i < items.size(); ++i) items[i].selected = before[i];
    // With fewer than two rows remembered the clicked row is selected in any case, so ctrl cannot
    // empty the list by removing its last row. From two rows on it toggles.
    items[size_t(item)].selected = count < 2 ? true : !before[size_t(item)];
  } else {
    for (auto& entry : items) entry.selected = false;
    items[size_t(item)].selected = true;
  }
  // The other list loses its selection with the document's.
  for (auto& entry : activeList ? available : active) entry.selected = false;
  // Forgetting the other list's rows as well keeps a later shift or ctrl click there from bringing
  // back a selection that is gone.
  m_remembered[1 - list].assign((activeList ? available : active).size(), false);
  m_anchor[list] = item;
  if (m_doc) {
    m_notifying = true;
    for (const auto& entry : items)
      if (entry.selected) m_doc->AddToSelection(entry.node, m_record);
    // The clicked node becomes the current one only after the selection has been added, and only
    // if the click left it selected.
    if (items[size_t(item)].selected) m_doc->SetCurrentNode(items[size_t(item)].node, m_record);
    m_notifying = was;
  }
  // Stored after the new selection is final, as the starting point of the next click.
  for (size_t i = 0; i < items.size(); ++i) before[i] = items[i].selected;
  ShowAddRemove();
  ShowNodeProperties();
  Notify(kHintTransitions, nullptr);
  ReloadControls();
}

void CMessagePropPage::OnVisible(bool on) {
  VisibleOnPlayoutPanel = on ? 1 : 0;
  if (!m_scene) return;
  if (CTransformEvent* event = m_scene->GetTransformEvent(m_scene->GetActiveTransitionName(), true, true))
    event->visible = VisibleOnPlayoutPanel;
  Notify(kHintSceneRecord, m_record);
}

void CMessagePropPage::OnPreventReactivation(bool on) {
  PreventReactivation = on ? 1 : 0;
  if (!m_scene) return;
  if (CTransformEvent* event = m_scene->GetTransformEvent(m_scene->GetActiveTransitionName(), true, true))
    event->noReactivation = PreventReactivation;
}

void CMessagePropPage::OnNextTransition(const std::string& text) {
  NextTransition = text;
  if (!m_scene) return;
  CTransformEvent* event = m_scene->GetTransformEvent(m_scene->GetActiveTransitionName(), false, true);
  if (!event) return;
  // "None" is stored as an empty name, which ShowNextTransitions shows as "None" again. Every
  // member of the transition receives it, not just the selected rows.
  for (CNode* node : event->Members()) node->SetNextTransition(text == "None" ? std::string() : text);
}

void CMessagePropPage::OnNodeChooser(int index) {
  (void)index;  // the node properties follow the lists' selection, whatever the chooser shows
  ShowNodeProperties();
  ReloadControls();
}

void CMessagePropPage::OnConfiguration() {
  if (!m_scene || !m_host) return;
  const std::string name = m_scene->GetActiveTransitionName();
  CTransformEvent* event = m_scene->GetTransformEvent(name, true, true);
  if (!event) return;
  // Copied before the dialog runs, because the comparison below needs the value from before the
  // operator's change.
  const int32_t oldGpi = event->gpiPin;
  if (!m_host->RunHotkeyDialog(*m_scene, name)) return;
  // The event is looked up again after the dialog, so the pointer from before it is not used any
  // further; if the event no longer exists, nothing is recorded.
  event = m_scene->GetTransformEvent(name, false, true);
  if (!event) return;
  RecordMacroLine("ActiveCanvas.Scene.Transition(\"%s\").HotKey %d\r\n", Quote(name).c_str(), event->GetPackedOptions());
  // The hot key line is written whenever the dialog is accepted, the GPI line only if the pin
  // differs. A pin below 1 is written as -1, so 0 and -1 give the same macro line.
  if (event->gpiPin != oldGpi)
    RecordMacroLine("ActiveCanvas.Scene.Transition(\"%s\").SetGPI %d\r\n", Quote(name).c_str(),
                    event->gpiPin < 1 ? -1 : event->gpiPin);
  ShowHotKeys();
  ReloadControls();
}

}  // namespace kesto
