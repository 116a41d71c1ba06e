// The scene graph's play-state questions (answered from its record), end triggers and their release,
// the pause status line and the three frame-trigger maps.
#include <algorithm>
#include <climits>

#include "platform/MessageHub.h"
#include "scene/GpiManager.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/Primitive.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scene/SceneObjectFactory.h"
#include "scene/TransformEvent.h"

namespace kesto {

namespace {
// Posted by PostPauseChanged to the document's property page after a release, with the scene's
// address in WPARAM and the channel number in LPARAM. The receiver must use the same number and
// unpack the same way.
constexpr UINT kPauseChangedMessage = 1618;
}

uint32_t CSceneGraph::GetPlayState() const { return m_record ? m_record->GetState() : 0; }

// The two flags widen the answer to the cut-in and cut-out states. A scene that is not yet playing
// still counts when its record has playing among the requested states, so IsPlaying(false, false)
// can be true during a cut-in. Without a record the answer is false.
bool CSceneGraph::IsPlaying(bool includeLeaving, bool includeEntering) const {
  if (!m_record) return false;
  const uint32_t s = m_record->GetState();
  if (s & StatePlaying) return true;
  if (includeEntering && (s & (StateCutInCue | StateCutIn | StateOwnCutIn))) return true;
  if (includeLeaving && (s & (StateCutOut | StateOwnCutOut))) return true;
  return (m_record->GetRequested() & StatePlaying) != 0;
}

bool CSceneGraph::IsOutputLive() const { return m_record && m_record->IsOnOutputSide(); }
bool CSceneGraph::IsStateBit0() const { return m_record && m_record->IsStateBit0(); }
bool CSceneGraph::IsCuedOnly() const { return m_record && m_record->IsCuedOnly(); }
bool CSceneGraph::IsStateBit8() const { return m_record && m_record->IsStateBit8(); }
bool CSceneGraph::IsStateBit9Or12() const { return m_record && m_record->IsStateBit9Or12(); }
bool CSceneGraph::IsStateBit10() const { return m_record && m_record->IsStateBit10(); }

// Anything that leaves nothing to wait for counts as finished: a static scene, a record with a
// clear state, no longest member, or a longest member without the active transition. Only after
// those does the longest member's own animation decide.
bool CSceneGraph::IsFinished() {
  if (UpdateIsStatic()) return true;
  if (m_record && m_record->IsStateClear()) return true;
  CNode* longest = GetLongestMember(m_activeNameCopy, true);
  if (!longest) return true;
  CNodeAnimation* anim = longest->FindTransition(m_activeNameCopy);
  return !anim || anim->IsFinished(false);
}

CNodeAnimation* CSceneGraph::GetMainAnimation() {
  // False asks GetEventsNode only to look, so a question about the scene does not add an events
  // node to it.
  bool create = false;
  CNode* events = GetEventsNode(&create, std::string());
  return events ? events->GetActiveAnimation() : nullptr;
}

bool CSceneGraph::HasEndTrigger() {
  if (!IsPlaying(false, false)) return false;
  CNodeAnimation* main = GetMainAnimation();
  if (main && main->GetEndTriggerMode() != 0) return true;
  // The paused window is read once into a local, so the null test and the use see the same pointer
  // even if another thread changes the member in between.
  CNode* window = m_pausedWindowNode.load();
  CNodeAnimation* paused = window ? window->GetActiveAnimation() : nullptr;
  return paused && paused->GetEndTriggerMode() != 0;
}

// Shared by the release paths, which check the animation for null before calling. The pending clip
// is started first, then a GPI pause (mode 3) triggers its pin, and the end trigger is released
// after its mode and argument have been read. The closing call with mode 0 blanks the status line.
void CSceneGraph::ReleaseSteps(CNodeAnimation* animation) {
  if (m_channel) m_channel->StartPendingClip(this);
  if (animation->GetEndTriggerMode() == 3) {
    IGpiManager* gpi = m_channel ? m_channel->GetGpiManager() : nullptr;
    if (CGpiPin* pin = gpi ? gpi->FindGPI(animation->GetEndTriggerArg()) : nullptr) gpi->TriggerPauseGPI(pin);
  }
  animation->ReleaseEndTrigger();
  SetPauseStatus(0, -1);
}

// Returns true only when the release was carried out here. Mode 1, the keypress pause, is released
// at once; mode 3, the GPI pause, needs a channel and the setting that lets a key release it.
// Other modes, such as the delay pause 2, are left alone.
bool CSceneGraph::ReleaseEndTrigger(CNodeAnimation* animation) {
  if (!animation) return false;
  switch (animation->GetEndTriggerMode()) {
    case 1:
      ReleaseSteps(animation);
      PostPauseChanged();
      return true;
    case 3: {
      if (!m_channel || !SceneSettings::KeyReleasesGpiPause()) return false;
      IGpiManager* gpi = m_channel->GetGpiManager();
      CGpiPin* pin = gpi ? gpi->FindGPI(animation->GetEndTriggerArg()) : nullptr;
      // On air the play thread waits on the pin's event: it finishes the release on its own thread.
      if (IsOutputLive() && pin && gpi->SignalPauseEvent(pin)) return false;
      // Reached when the scene is not live, the pin is not found or the pause event could not be
      // signalled: no play thread will finish the release then, so it is done here.
      ReleaseSteps(animation);
      PostPauseChanged();
      return true;
    }
    default:
      return false;
  }
}

bool CSceneGraph::ReleaseEndTriggers() {
  // The main animation's result is kept rather than returned at once, so one call releases both it
  // and the paused window's animation when both wait.
  const bool r = ReleaseEndTrigger(GetMainAnimation());
  CNode* window = m_pausedWindowNode.load();
  if (window && ReleaseEndTrigger(window->GetActiveAnimation())) return true;
  return r;
}

// Unlike ReleaseEndTrigger this does not look at the trigger mode, so it also ends a delay pause,
// and a GPI pause whatever the key setting says. A null animation means the main one.
bool CSceneGraph::ContinueFromEndTrigger(CNodeAnimation* animation) {
  if (!animation) animation = GetMainAnimation();
  if (!animation) return false;
  ReleaseSteps(animation);
  PostPauseChanged();
  return true;
}

// Triggers the pin only: the end trigger is not released here and the status line stays as it is.
bool CSceneGraph::FireEndGpi() {
  CNodeAnimation* main = GetMainAnimation();
  if (!main || main->GetEndTriggerMode() != 3 || !m_channel) return false;
  IGpiManager* gpi = m_channel->GetGpiManager();
  CGpiPin* pin = gpi ? gpi->FindGPI(main->GetEndTriggerArg()) : nullptr;
  if (!pin) return false;
  gpi->TriggerPauseGPI(pin);
  return true;
}

// Mode 0 produces an empty line, which clears the status. With the title News, mode 3 and argument
// 2 give "<News>: Paused for GPI 2"; an argument below 1 drops the number. Without a channel
// nothing changes, the stored text included.
bool CSceneGraph::SetPauseStatus(int32_t mode, int32_t argument) {
  if (!m_channel) return false;
  std::string line;
  if (mode != 0) {
    const std::string title = m_record ? m_record->GetTitle() : m_name;
    line = "<" + title + ">: ";
    switch (mode) {
      case 1: line += "Paused for Keypress"; break;
      case 2: line += "Paused for Delay"; break;
      case 3: line += argument < 1 ? std::string("Paused for GPI") : "Paused for GPI " + std::to_string(argument); break;
      default: line += "Paused"; break;
    }
  }
  {
    // The lock covers just the copy that GetStatusText reads, and is given up before the channel
    // is called.
    std::lock_guard lock(m_statusLock);
    m_statusText = line;
  }
  m_channel->SetStatusText(line);
  return true;
}

std::string CSceneGraph::GetStatusText() const {
  std::lock_guard lock(m_statusLock);
  return m_statusText;
}

bool CSceneGraph::PostPauseChanged() {
  MessageHub* hub = GetMessageHub();
  const ReceiverId page = m_doc ? m_doc->GetPropertyPage() : 0;
  if (!hub || !page) return false;
  return hub->Post(page, kPauseChangedMessage, WPARAM(this), LPARAM(m_channel ? m_channel->GetChannelNumber() : 0));
}

// Entries are refused while the scene is only cued or still cutting in. Otherwise the result is
// that of the insertion, not of the element's Trigger call.
bool CSceneGraph::AddTrigger(CTriggerMap& map, int32_t frame, CNode* node) {
  if (m_record && (m_record->IsCuedOnly() || (m_record->GetState() & (StateCutInCue | StateCutIn | StateOwnCutIn))))
    return false;
  const bool inserted = map.Insert(frame, node);
  if (map.Snapshot() == m_triggers[0].Snapshot()) {
    if (CPrimitive* e = node ? node->GetPrimitive() : nullptr) e->Trigger(frame);
  }
  return inserted;
}

// The index selects both the map and the element call: 0 triggers, 1 fires trigger events,
// anything else stops. A frame with no entries returns true; one null entry or failing element
// makes the result false without stopping the rest.
bool CSceneGraph::FireTriggerMap(int index, int32_t frame) {
  CTriggerMap& map = m_triggers[index];
  bool result = true;
  int handled = 0;
  {
    // The map's lock keeps its nodes in the scene while their elements fire; the event below is raised
    // without it, so that whoever hears it may draw the scene meanwhile.
    std::lock_guard lock(map.Lock());
    for (CNode* node : map.At(frame)) {
      if (!node) {
        result = false;
        continue;
      }
      // A node that left the scene since it was entered is skipped; the others still fire.
      if (!ContainsNode(node)) continue;
      ++handled;
      CPrimitive* e = node->GetPrimitive();
      if (!e) continue;
      switch (index) {
        // The element call stands left of the && so that it runs even after an earlier failure;
        // swapped, the first false would silence the remaining nodes.
        case 0: result = e->Trigger(frame) && result; break;
        case 1: result = e->FireTriggerEvents(frame) && result; break;
        default: result = e->StopTrigger(frame) && result; break;
      }
    }
    // Erasing the frame under the same lock makes its entries fire once, and no entry added
    // meanwhile can be lost unfired.
    map.EraseFrame(frame);
  }
  if (index == 0 && handled > 0) FireKestoEventEx(16, Variant(int32_t(m_channel ? m_channel->GetChannelNumber() : 0)));
  return result;
}

int32_t CSceneGraph::GetLastOutFrameCached(bool recompute) {
  // A negative value means not yet computed. Callers that changed the scene's timing must pass
  // true, or they get the old frame.
  if (!recompute && m_lastOutFrame >= 0) return m_lastOutFrame;
  m_lastOutFrame = GetLastOutFrame();
  return m_lastOutFrame;
}

int32_t CSceneGraph::GetPlaybackEndFrame() {
  // -1 stands for no single end frame, as when the scene has several transitions.
  return GetTransitionCount() == 1 ? GetLastOutFrameCached(false) : -1;
}

// With no old loop or pause node there is nothing to convert, which counts as success. It fails
// only when no events node carrying an IEventObject can be had.
bool CSceneGraph::ConvertLegacyLoopsAndPauses() {
  if (!m_loopsNode && !m_pausesNode) return true;
  const bool hadEvents = m_eventsNode != nullptr;
  bool create = true;
  CNode* events = GetEventsNode(&create, std::string());
  auto* importer = events ? dynamic_cast<IEventObject*>(events->GetPrimitive()) : nullptr;
  if (!importer) return false;
  // Only a newly made events node takes its span from the old nodes; an existing one keeps its
  // own. Pauses over 30 to 90 and loops over 50 to 200 give 30 to 200.
  if (!hadEvents) {
    int32_t in = INT32_MAX, out = 0;
    for (CNode* n : {m_pausesNode, m_loopsNode})
      if (n) {
        in = std::min(in, n->GetInFrame());
        out = std::max(out, n->GetOutFrame());
      }
    events->SetInFrame(in, true);
    events->SetOutFrame(out, false, true);
  }
  if (m_pausesNode) importer->ImportControlNode(m_pausesNode);
  if (m_loopsNode) importer->ImportControlNode(m_loopsNode);
  return true;
}

void CSceneGraph::ClearTextWindowThreadData() {
  // A play worker ends here while the user-interface thread may be deleting the scene's nodes.
  std::lock_guard lock(m_renderLock);
  // The cast yields null for a node without an element as well as for other kinds of element, so
  // both are passed over.
  for (auto& [id, n] : m_nodes)
    if (auto* window = dynamic_cast<ITextWindowElement*>(n->GetPrimitive())) window->ClearThreadData();
}

}  // namespace kesto
