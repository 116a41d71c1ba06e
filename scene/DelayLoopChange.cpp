/*
 * Walks the scene's nodes and turns untimed pauses and endless loops into questions for an
 * operator. Start asks the first one; each Answer writes the value to the asked node and searches
 * on from that same node, until no question is left. The pause frame, loop frame and mode are
 * shared between the search and the answer, so SetSceneGraph and SetChecks belong before Start.
 */
#include "scene/DelayLoopChange.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {

bool IsEventsNode(CNode* node) {
  CPrimitive* element = node ? node->GetPrimitive() : nullptr;
  return element && element->GetTypeId() == TypeEvent;
}

bool Endless(double iterations) { return std::isinf(iterations) && iterations > 0; }

}  // namespace

void CDelayLoopChange::SetChecks(int32_t bits, bool on) {
  if (on)
    m_checks |= bits;
  else
    m_checks &= ~bits;
}

int32_t CDelayLoopChange::FindUntimedPause(CNode* node, int32_t* kind, int32_t* timeout) {
  if (!IsEventsNode(node)) return -1;
  int32_t found = kKeyPressPause;
  // The key-press search goes on from the last pause asked about, while the GPI search below
  // starts from -1 each time.
  int32_t f = node->NextPauseKey(m_pauseFrame, kKeyPressPause, true);
  if (f < 0) {
    found = kGpiPause;
    f = node->NextPauseKey(-1, kGpiPause, true);
  }
  if (f < 0) return -1;
  if (kind) *kind = found;
  if (timeout) node->GetPause(f, nullptr, nullptr, timeout);
  return f;
}

int32_t CDelayLoopChange::FindEndlessLoop(CNode* node, int32_t* endFrame) {
  if (!IsEventsNode(node)) return -1;
  CPrimitive* element = node->GetPrimitive();
  const int32_t out = node->GetOutFrame();
  // The out frame itself is not examined.
  for (int32_t i = 0; i < out; ++i) {
    std::unique_ptr<LoopInfo> loop = element->GetLoopInfo(i);
    if (!loop || !loop->enabled || !Endless(loop->iterations)) continue;
    if (endFrame) *endFrame = loop->end;
    return loop->start;
  }
  return -1;
}

void CDelayLoopChange::FindNextIssue(CNode* node) {
  for (; node; node = m_scene ? m_scene->GetNextNode(node) : nullptr) {
    if (m_checks & kCheckPauses) {
      // Pauses are looked for before loops, so a node's pauses are all asked about before its
      // first loop.
      int32_t kind = 0;
      m_pauseFrame = FindUntimedPause(node, &kind);
      if (m_pauseFrame >= 0) {
        AskPause(node, kind);
        return;
      }
    }
    if (m_checks & kCheckLoops) {
      int32_t end = 0;
      m_loopFrame = FindEndlessLoop(node, &end);
      if (m_loopFrame >= 0) {
        AskLoop(node, m_loopFrame, end);
        return;
      }
    }
    // The next node must be searched from its beginning, not from this node's last pause frame.
    m_pauseFrame = -1;
    m_loopFrame = -1;
  }
  m_mode = kNothingAsked;
  m_asked = nullptr;
}

std::string CDelayLoopChange::Time(int32_t frame, bool padSeconds) const {
  // The rate is rounded up to whole frames, and the minimum of 1 keeps the divisions valid for a
  // rate of 0. At 29.97 the divisor is 30, so frame 95 prints as 3:05.
  const long fps = std::max(1L, long(std::ceil(m_frameRate)));
  char text[48];
  std::snprintf(text, sizeof text, padSeconds ? "%2ld:%0.2ld" : "%ld:%0.2ld", long(frame) / fps, long(frame) % fps);
  return text;
}

void CDelayLoopChange::AskLoop(CNode* node, int32_t start, int32_t end) {
  m_message = "There is an infinite loop starting at " + Time(start, false) + "\nand ending at frame " + Time(end, false) +
              ".  Please specify\nan actual number of iterations.";
  m_title = "Detected an infinite loop";
  m_label = "Iterations:";
  m_mode = kAskIterations;
  m_asked = node;
}

void CDelayLoopChange::AskPause(CNode* node, int32_t kind) {
  const char* what = kind == kKeyPressPause ? "pause for key press" : kind == kGpiPause ? "pause for GPI" : "non-delay pause";
  m_message = std::string("There is a ") + what + " at " + Time(m_pauseFrame, true) + "\nPlease specify a delay.";
  m_title = std::string("Detected a ") + what;
  m_label = "Pause Delay:";
  m_mode = kAskDelay;
  m_asked = node;
}

bool CDelayLoopChange::Start() {
  m_message.clear();
  m_pauseFrame = -1;
  m_loopFrame = -1;
  if (!m_scene) return false;
  FindNextIssue(m_scene->GetNextNode(nullptr));
  return m_mode != kNothingAsked;
}

bool CDelayLoopChange::Answer(int32_t value) {
  CNode* node = m_asked;
  if (m_mode == kNothingAsked || !node) return true;
  if (m_mode == kAskIterations) {
    int32_t end = 0;
    // The loop is searched for again because only its start was kept, and the count has to be
    // keyed at its end.
    const int32_t start = FindEndlessLoop(node, &end);
    // The events element reads a loop's count at the loop's last frame, where its loop key lies.
    if (start >= 0) node->SetKey(LoopIterations, end, double(value), -1, true);
  } else {
    node->SetPause(m_pauseFrame, 1, kDelayPause, value);
  }
  // Starts from the same node, which may hold further pauses or loops.
  FindNextIssue(node);
  return m_mode == kNothingAsked;
}

}  // namespace kesto
