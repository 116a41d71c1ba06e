#include "animation/EventPrimitive.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "animation/GpiPin.h"
#include "animation/PlaybackEvents.h"
#include "scene/AnimParam.h"
#include "scene/ElementFactory.h"
#include "scene/GpiManager.h"
#include "scene/KeyTrack.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/PlaybackEvent.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"
#include "scene/TransformEvent.h"

namespace kesto {
namespace {

constexpr int32_t kGpiPauseType = 3;
constexpr int32_t kNodeDeletedHint = 5;

// The key frames of one parameter of an animation, in ascending order (frames from its start).
std::vector<int32_t> EventKeyFrames(const CNodeAnimation& animation, int32_t param) {
  std::vector<int32_t> frames;
  if (const CKeyTrack* track = animation.GetTrack(param))
    for (const auto& [frame, key] : track->keys) frames.push_back(frame);
  return frames;
}

// Makes the node end at `frame` at least.
void ExtendEventsNodeTo(CNode& node, int32_t frame) {
  if (node.GetOutFrame() < frame) node.SetOutFrame(frame, false, false);
}

}  // namespace

CEventPrimitive::CEventPrimitive() {
  typeId = TypeEvent;
  kind = KindControl;
}

CEventPrimitive::~CEventPrimitive() { ReleaseArmedGpi(); }

std::unique_ptr<LoopInfo> CEventPrimitive::GetLoopInfo(int32_t frame) { return kesto::GetLoopInfo(*this, frame); }

bool CEventPrimitive::HasParameter(int32_t id) {
  switch (id) {
    case LoopEnabled: case LoopFrames: case LoopIterations: case PauseEnabled: case PauseType: case PauseTimeout:
    case PlaybackEvent:
      return true;
    default:
      return false;
  }
}

CSceneGraph* CEventPrimitive::Graph() const { return node ? dynamic_cast<CSceneGraph*>(node->GetScene()) : nullptr; }

IGpiManager* CEventPrimitive::ChannelGpi() const {
  INodeChannel* channel = node ? node->GetChannel() : nullptr;
  return channel ? channel->GetGpiManager() : nullptr;
}

void CEventPrimitive::ReleaseArmedGpi() {
  if (m_armedPin && m_armedGpi) m_armedGpi->ReleasePauseEvent(m_armedPin);
  m_armedPin = nullptr;
  m_armedGpi = nullptr;
}

int32_t CEventPrimitive::RenderAt(const FrameValues* values, int32_t frame, int32_t field) {
  OnPlayFrame(values, frame, field);
  return 0;
}

bool CEventPrimitive::CountLoopPass(CNodeAnimation& animation, double iterations, int32_t loopFrames,
                                    int32_t current) {
  // "Below" as a test that a NaN fails: a broken count never loops.
  if (!(animation.repeatCount < iterations)) {
    animation.repeatCount = 0.0;
    return false;
  }
  animation.repeatCount += 1.0;
  animation.SetPlayFrame(std::min(animation.GetPlayFrame(), std::max(0, current - loopFrames)));
  return true;
}

void CEventPrimitive::OnPlayFrame(const FrameValues* values, int32_t frame, int32_t field) {
  m_loopJump = false;
  CSceneGraph* graph = Graph();
  if (!values || !graph) return;
  const FrameValues& v = *values;
  CNodeAnimation* own = node->GetActiveAnimation();
  if (!graph->IsPlaying(false, false) || !own) return;
  // A pending pause is asked at every frame drawn, whatever that frame's keys: the frame it holds at
  // need not carry them (a pause key armed it where the play stood).
  if (own->GetEndTriggerMode() != 0) {
    if (own->PollEndTrigger(frame, field)) {
      if (INodeChannel* channel = node->GetChannel()) channel->StartPendingClip(graph);
      ReleasePauses(own->name);
      graph->SetPauseStatus(0, -1);
      graph->PostPauseChanged();
    }
    return;
  }
  if (v[PlaybackEvent] == 0.0 && v[PauseEnabled] == 0.0 && v[LoopEnabled] == 0.0) return;
  // The second field of an interlaced frame does nothing.
  if (field != 0 && field != 2) return;
  ApplyFrame(values, own->name, false, frame);

  if (v[LoopEnabled] == 0.0 || !m_loopJump) return;
  // The keys of the loop's first frame take effect at once. Not when the loop left playback where it
  // was (a loop of no frames) and not from within that second drawing, or it would never end.
  const int32_t back = own->GetPlayFrame();
  if (m_redrawing || back == frame) return;
  m_redrawing = true;
  node->Draw(back, field);
  m_redrawing = false;
  m_loopJump = true;
}

bool CEventPrimitive::ApplyFrame(const FrameValues* values, const std::string& transitionName, bool secondPhase,
                                 int32_t frame) {
  CSceneGraph* graph = Graph();
  CNodeAnimation* own = node ? node->GetActiveAnimation() : nullptr;
  if (!values || !graph || !own) return false;
  CTransformEvent* transition = graph->GetTransformEvent(transitionName, false, false);
  if (!transition) return false;
  const FrameValues& v = *values;
  const bool pause = v[PauseEnabled] != 0.0;
  const bool loop = v[LoopEnabled] != 0.0;
  const int32_t pauseType = int32_t(v[PauseType]);
  const int32_t pauseTimeout = int32_t(v[PauseTimeout]);
  const double iterations = v[LoopIterations];
  const int32_t loopFrames = int32_t(v[LoopFrames]);

  const bool ownWasPaused = own->GetEndTriggerMode() != 0;
  for (CNode* member : transition->Members()) {
    if (!member || member == node) continue;
    CNodeAnimation* animation = member->FindTransition(transitionName);
    if (!animation) animation = member->GetActiveAnimation();
    if (!animation || ownWasPaused) continue;
    if (pause) animation->SetEndTrigger(pauseType, pauseTimeout);
    if (loop) CountLoopPass(*animation, iterations, loopFrames, own->GetPlayFrame());
  }

  if (pause && own->GetEndTriggerMode() == 0) {
    own->SetEndTrigger(pauseType, pauseTimeout);
    if (pauseType == kGpiPauseType) {
      IGpiManager* gpi = ChannelGpi();
      if (CGpiPin* pin = gpi ? gpi->FindGPI(pauseTimeout) : nullptr) {
        ReleaseArmedGpi();
        gpi->GetPauseEvent(pin);
        m_armedPin = pin;
        m_armedGpi = gpi;
      }
    }
    graph->PostPauseChanged();
  }
  if (loop && own->GetEndTriggerMode() == 0) {
    const bool jumped = CountLoopPass(*own, iterations, loopFrames, own->GetPlayFrame());
    m_loopJump = iterations != 0.0 && jumped;
  }

  if (v[PlaybackEvent] != 0.0) {
    const int32_t wanted = secondPhase ? 2 : 1;
    // Firing may reach a user-interface edit of the chain only through the render lock.
    std::lock_guard lock(graph->RenderLock());
    for (CPlaybackEvent* e = own->GetEvents(frame - own->GetInFrame()); e; e = e->next)
      if (auto* event = dynamic_cast<CPlaybackEventBase*>(e); event && event->Phase() == wanted) event->Fire();
  }
  return true;
}

void CEventPrimitive::ReleasePauses(const std::string& transitionName) {
  CSceneGraph* graph = Graph();
  if (!graph) return;
  if (CTransformEvent* transition = graph->GetTransformEvent(transitionName, false, false)) {
    for (CNode* member : transition->Members()) {
      if (!member || member == node) continue;
      CNodeAnimation* animation = member->FindTransition(transitionName);
      if (!animation) animation = member->GetActiveAnimation();
      if (animation) animation->SetEndTrigger(0, 0);
    }
  }
  graph->FireEndGpi();
  if (CNodeAnimation* own = node ? node->GetActiveAnimation() : nullptr) own->SetEndTrigger(0, 0);
  // The pause event taken when the pause was armed goes back to the GPI manager.
  ReleaseArmedGpi();
}

bool CEventPrimitive::ImportLoopsAndPauses(CNode* oldNode) {
  CSceneGraph* graph = Graph();
  CPrimitive* oldElement = oldNode ? oldNode->GetPrimitive() : nullptr;
  CNodeAnimation* oldAnimation = oldNode ? oldNode->GetActiveAnimation() : nullptr;
  if (!oldAnimation && oldNode) oldAnimation = oldNode->GetAnimation();
  if (!oldElement || !graph || !oldAnimation) return false;
  const int32_t type = oldElement->GetTypeId();
  if (type != TypePause && type != TypeLoop) return false;
  CNodeAnimation* own = node->GetActiveAnimation() ? node->GetActiveAnimation() : node->GetAnimation();
  if (!own) return false;
  node->SetHoldLastFrame(false);
  IPlaybackEventHost* host = PlaybackEventHost();
  IGpiManager* gpi = host ? host->GpiManager(own) : nullptr;
  const int32_t in = oldNode->GetInFrame();

  if (type == TypePause) {
    for (int32_t key : EventKeyFrames(*oldAnimation, PauseEnabled)) {
      const int32_t at = key + in;
      ExtendEventsNodeTo(*node, at);
      FrameValuesRef values = oldNode->GetFrameValues(at, 0, true);
      if (!values) continue;
      CGpiPin* pin = nullptr;
      if (int32_t(values[PauseType]) == kGpiPauseType && gpi) pin = gpi->FindGPI(int32_t(values[PauseTimeout]));
      if (pin && pin->direction == kGpiOutputLine) {
        // A pause on a GPI output was the old way to drive that output: it becomes a GPI Out event.
        if (auto* out = dynamic_cast<CPBEGPIOut*>(FindPlaybackEvent(*this, kEventGpiOut, at)))
          out->AddPin(pin);
        else if (auto* made = dynamic_cast<CPBEGPIOut*>(AddPlaybackEvent(*this, kEventGpiOut, at)))
          made->AddPin(pin);
        continue;
      }
      node->SetKey(PauseEnabled, at, values[PauseEnabled], ModeDefault, true, own);
      if (values[PauseEnabled] != 0.0) {
        node->SetKey(PauseType, at, values[PauseType], ModeDefault, true, own);
        node->SetKey(PauseTimeout, at, values[PauseTimeout], ModeDefault, true, own);
      }
    }
  } else {
    for (int32_t key : EventKeyFrames(*oldAnimation, LoopEnabled)) {
      const int32_t at = key + in;
      FrameValuesRef values = oldNode->GetFrameValues(at, 0, true);
      if (!values || values[LoopEnabled] == 0.0) continue;
      // The old object keyed a loop at its first frame; the events object keys it at its last.
      const int32_t end = at + int32_t(values[LoopFrames]);
      ExtendEventsNodeTo(*node, end);
      node->SetKey(LoopEnabled, end, values[LoopEnabled], ModeDefault, true, own);
      node->SetKey(LoopFrames, end, values[LoopFrames], ModeDefault, true, own);
      node->SetKey(LoopIterations, end, values[LoopIterations], ModeDefault, true, own);
    }
  }

  INodeChannel* channel = node->GetChannel();
  if (INodeDocument* doc = channel ? channel->GetDocument() : nullptr) doc->NotifyViews(kNodeDeletedHint, oldNode);
  graph->RemoveNode(oldNode, true, false);
  return true;
}

bool RegisterEventElement() {
  return RegisterElementCreator(TypeEvent, []() -> CPrimitive* { return new CEventPrimitive(); });
}

}  // namespace kesto
