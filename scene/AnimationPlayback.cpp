// Playback position, loop and hold at the end, and the end-trigger state machine of an animation.
#include <algorithm>

#include "scene/GpiManager.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/Primitive.h"
#include "scene/SceneServices.h"

namespace kesto {

namespace {
INodeChannel* ChannelOf(const CNode* node) {
  INodeScene* scene = node ? node->GetScene() : nullptr;
  return scene ? scene->GetChannel() : nullptr;
}
}  // namespace

// True means the animation is still running or waiting, false that it has reached its last frame
// and does not loop, or has no channel. Field mode 2 reports true without moving the frame.
bool CNodeAnimation::AdvanceFrame() {
  INodeScene* scene = node ? node->GetScene() : nullptr;
  INodeChannel* channel = scene ? scene->GetChannel() : nullptr;
  if (!channel) return false;
  const int32_t end = scene->GetPlaybackEndFrame();
  if (channel->GetFieldMode() == 2) return true;

  const int32_t mode = m_endTriggerMode.load();
  if (mode != 0) {
    if (mode != 2) return true;
    // fetch_sub returns the old count, hence the extra -1. With an argument of 3, three calls hold
    // the frame (2, 1, 0 left); the fourth reaches -1, clears the pause and goes on to advance in
    // the same call.
    if (endTriggerArg.fetch_sub(1) - 1 >= 0) return true;
    m_endTriggerMode.store(0);
    endTriggerArg.store(0);
  }
  const int32_t play = m_playFrame.load();
  const int32_t last = GetLastFrame();
  if (play < last) {
    m_playFrame.store(play + 1);
    return true;
  }
  if (m_loop.load()) {
    m_playFrame.store(m_inFrame.load());
    return true;
  }
  if (!m_holdLastFrame.load()) {
    // Runs on past the animation's end until the scene's end frame.
    if (play != end) m_playFrame.store(play + 1);
    return false;
  }
  CPrimitive* element = node->GetPrimitive();
  // A movie's frame counter runs on past the held last frame, while the result still reports the
  // end.
  if (element && element->GetTypeId() == TypeMovie) m_playFrame.store(play + 1);
  return false;
}

bool CNodeAnimation::IsFinished(bool honourHold) const {
  if (m_loop.load()) return false;
  if (honourHold && m_holdLastFrame.load()) return false;
  return m_playFrame.load() >= GetLastFrame();
}

// Counts one repeat per call and returns true until the target is met: a target of 2 gives true,
// true, false and leaves the count at 0 for the next round. An infinite target never matches.
bool CNodeAnimation::StepRepeat(double target, int32_t lag, int32_t leaderFrame) {
  if (repeatCount == target) {
    repeatCount = 0.0;
  } else {
    repeatCount += 1.0;
    const int32_t pulled = std::max(leaderFrame - lag, 0);
    // The frame is only ever pulled back, never forward. With the leader at 10 and a lag of 3,
    // frame 9 becomes 7 but frame 5 stays.
    m_playFrame.store(std::min(m_playFrame.load(), pulled));
  }
  return repeatCount != 0.0;
}

bool CNodeAnimation::GetNextTransition(std::string& out) const {
  if (nextTransition.empty()) return false;
  out = nextTransition;
  return true;
}

bool CNodeAnimation::SetEndTrigger(int32_t mode, int32_t arg) {
  // A pause that begins waits for a release of its own: one given while none waited (a take before
  // the play continues the main animation) must not pass it over.
  if (mode != 0) endTriggerReleased.store(false);
  // Stored after the release flag is cleared, so a release given once the new mode is visible is
  // kept.
  m_endTriggerMode.store(mode);
  endTriggerArg.store(arg);
  if (INodeScene* scene = node ? node->GetScene() : nullptr) scene->SetPauseStatus(mode, arg);
  return true;
}

bool CNodeAnimation::EndTrigger() {
  m_endTriggerMode.store(0);
  endTriggerReleased.store(false);
  return true;
}

// Returns true on the poll that ends the pause, through EndTrigger, which also uses up the
// release. Later polls find mode 0 and return false.
bool CNodeAnimation::PollEndTrigger(int32_t /*frame*/, int32_t field) {
  INodeChannel* channel = ChannelOf(node);
  auto operatorContinues = [&] {
    return (channel && channel->IsContinueRequested()) || endTriggerReleased.load();
  };
  switch (m_endTriggerMode.load()) {
    case 1:
      return operatorContinues() ? EndTrigger() : false;
    case 2:
      if (field != 0 && field != 2) return false;
      // The count itself is lowered in AdvanceFrame; this only notices that it has reached 0.
      return (endTriggerArg.load() == 0 || endTriggerReleased.load()) ? EndTrigger() : false;
    case 3: {
      IGpiManager* gpi = channel ? channel->GetGpiManager() : nullptr;
      CGpiPin* pin = gpi ? gpi->FindGPI(endTriggerArg.load()) : nullptr;
      if (pin && gpi->IsPauseReleased(pin)) return EndTrigger();
      if (SceneSettings::KeyReleasesGpiPause() && operatorContinues()) return EndTrigger();
      return false;
    }
    case 5:
      // This mode does not wait: the first poll fires the output, if there is a GPI manager, and
      // ends the pause either way.
      if (IGpiManager* gpi = channel ? channel->GetGpiManager() : nullptr) gpi->FireGPIOutput(endTriggerArg.load(), 0);
      return EndTrigger();
    default:
      return false;
  }
}

}  // namespace kesto
