/*
 * Keeps edits as owned events in one list, split by a position: events before it can be undone,
 * those from it onward redone. Undo and Redo move the position by one, and only when the event
 * reports success. Push drops the redoable part, then the oldest events over the limit, before it
 * appends. The host supplies the playing check, the log and the rendering context that some
 * deletions need.
 */
#include "document/UndoList.h"

#include <iterator>

#include "document/NodeList.h"
#include "document/TimelineDoc.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneServices.h"

namespace kesto {

CUndoEvent::~CUndoEvent() {
  SetNode(nullptr);
}

void CUndoEvent::SetNode(CNode* node) {
  if (node == m_node) return;
  // The new node gains its reference before the old one loses its own, so a release that cascades
  // cannot take the new node along.
  if (node) node->AddRef();
  CNode* old = m_node;
  m_node = node;
  if (old) CNode::Release(old);
}

// Keys only the parameters that differ from the stored values and notifies the views for each.
// Returns true even when nothing differed; false means a missing node, document or frame record.
bool CUndoEvent::ApplyFrameValues(CNode* node, const FrameValues* values, int32_t frame) {
  CTimelineDoc* doc = CTimelineDoc::GetActiveSceneDoc();
  if (!node || !values || !doc) return false;
  FrameValuesRef current = node->GetFrameValues(frame, 0, false);
  if (!current) return false;
  // Keying changes the cache the record lives in, so compare against a copy.
  const FrameValues now = *current;
  // Drops the hold on the cached record before the first SetKey changes that cache.
  current = {};
  for (int32_t id = 0; id < kAnimParamCount; ++id) {
    if (now[id] == (*values)[id]) continue;
    node->SetKey(id, frame, (*values)[id], -1, true);
    // The parameter id sits above the low 16 bits: id 3 adds 0x30000 to the hint.
    doc->NotifyViews(nullptr, (uint32_t(id) << 16) + kHintNodeParam, node);
  }
  return true;
}

bool CUndoEvent::MatchesNodeRule(const CNode* node, int32_t mask) {
  if (!node) return true;
  const CPrimitive* element = node->GetPrimitive();
  // A persistent primitive is judged by the timer bit alone, even if the objects bit is set.
  if (element && element->IsPersistent()) return (mask & kMaskPersistentTimers) != 0;
  return (mask & kMaskObjects) != 0;
}

bool CUndoEvent::MatchesNodesRule(const CNode* own, const CNodeList* others, int32_t mask) {
  if (own && MatchesNodeRule(own, mask)) return true;
  bool any = own != nullptr;
  if (others) {
    for (const CNode* node : *others) {
      if (!node) continue;
      any = true;
      if (MatchesNodeRule(node, mask)) return true;
    }
  }
  // One matching node is enough; an event that names no node at all matches every mask.
  return !any;
}

bool IUndoListHost::IsScenePlaying(const CUndoEvent& event) const {
  CNode* node = event.GetNode();
  INodeScene* scene = node ? node->GetScene() : nullptr;
  return scene && scene->IsPlaying();
}

CUndoList::CUndoList(IUndoListHost* host) : m_host(host ? host : &m_noHost) {}

CUndoList::~CUndoList() {
  m_clearMask = kDefaultClearMask;
  Clear();
  // Clear may keep events the mask does not cover, so the rest are deleted here.
  for (CUndoEvent* event : m_events) delete event;
  m_events.clear();
}

size_t CUndoList::UndoableCount() const {
  return size_t(std::distance(m_events.cbegin(), std::list<CUndoEvent*>::const_iterator(m_position)));
}

size_t CUndoList::RedoableCount() const {
  return m_events.size() - UndoableCount();
}

// The two flags live for one Push: contextPrepared stops a second request, even after a failed
// one, and contextMade tells Push whether there is a context to restore.
void CUndoList::PrepareFor(const CUndoEvent& event, bool& contextMade, bool& contextPrepared) {
  if (contextPrepared) return;
  // Deleting these can free GPU resources, which needs the canvas context.
  bool needs = event.GetKind() == CUndoEvent::kKindSetBackground || (event.GetNode() && event.NeedsGLContext());
  if (!needs) return;
  contextPrepared = true;
  contextMade = m_host->PrepareContext();
}

void CUndoList::DiscardRedoTail(bool& contextMade, bool& contextPrepared) {
  while (m_position != m_events.end()) {
    CUndoEvent* event = *m_position;
    PrepareFor(*event, contextMade, contextPrepared);
    event->Release(event);
    delete event;
    m_position = m_events.erase(m_position);
    --m_count;
  }
}

void CUndoList::DropOldest(bool& contextMade, bool& contextPrepared) {
  // Stops one below the limit, leaving room for the event about to be appended. Push empties the
  // redo tail first, so the position is at the end and erasing the front cannot invalidate it.
  while (m_count >= kMaxEvents && !m_events.empty()) {
    CUndoEvent* event = m_events.front();
    PrepareFor(*event, contextMade, contextPrepared);
    event->Release(nullptr);
    delete event;
    m_events.pop_front();
    --m_count;
  }
}

// Takes ownership of the event, which describes an edit that Undo can take back next.
void CUndoList::Push(CUndoEvent* event) {
  if (!event) return;
  m_host->MarkModified(*event);
  bool contextMade = false;
  bool contextPrepared = false;
  DiscardRedoTail(contextMade, contextPrepared);
  DropOldest(contextMade, contextPrepared);
  if (contextMade) m_host->RestoreContext();
  m_events.push_back(event);
  ++m_count;
  m_position = m_events.end();
}

bool CUndoList::Undo() {
  if (!CanUndo()) return false;
  auto previous = std::prev(m_position);
  CUndoEvent* event = *previous;
  // A playing scene refuses the step and leaves the position alone; Redo does the same.
  if (m_host->IsScenePlaying(*event)) return false;
  m_host->Log("Undoing \"" + event->GetText() + "\"");
  // A failed undo leaves the edit in place, so the event stays undoable rather than becoming
  // redoable over a state it never reached.
  if (!event->Undo()) return false;
  m_position = previous;
  return true;
}

bool CUndoList::Redo() {
  if (!CanRedo()) return false;
  CUndoEvent* event = *m_position;
  if (m_host->IsScenePlaying(*event)) return false;
  m_host->Log("Redoing \"" + event->GetText() + "\"");
  if (!event->Redo()) return false;
  ++m_position;
  return true;
}

void CUndoList::Clear() {
  if (m_events.empty()) return;
  // Redoable events describe edits the scene no longer carries; keeping them past a clear would let
  // a later undo take back the same edit twice.
  while (m_position != m_events.end()) {
    delete *m_position;
    m_position = m_events.erase(m_position);
  }
  for (auto it = m_events.end(); it != m_events.begin();) {
    --it;
    if (!(*it)->Matches(m_clearMask)) continue;
    delete *it;
    // Erase returns the following event, already checked, and the next decrement steps past it.
    // With A, B, C, erasing B yields C, then A is next.
    it = m_events.erase(it);
  }
  // Whatever was kept lies before the position and so stays undoable.
  m_position = m_events.end();
  m_count = 0;
}

void CUndoList::RemoveKind(int32_t kind) {
  RemoveIf([kind](const CUndoEvent& event) { return event.GetKind() == kind; });
}

void CUndoList::RemoveEventsOf(const INodeScene* scene) {
  RemoveIf([scene](const CUndoEvent& event) {
    const CNode* node = event.GetNode();
    // Events without a node stay, even when the scene passed in is null.
    return node != nullptr && node->GetScene() == scene;
  });
}

void CUndoList::RemoveIf(const std::function<bool(const CUndoEvent&)>& match) {
  for (auto it = m_events.begin(); it != m_events.end();) {
    if (!match(**it)) {
      ++it;
      continue;
    }
    // Compared before the erase, which would invalidate the position if it pointed at this event;
    // it then moves on to the following event, or to the end.
    const bool atPosition = it == m_position;
    CUndoEvent* event = *it;
    event->Release(nullptr);
    delete event;
    it = m_events.erase(it);
    if (atPosition) m_position = it;
    if (m_count > 0) --m_count;  // the count restarts at a clear that keeps events
  }
}

}  // namespace kesto
