/*
 * Playback looping works by rewriting the frame number the node passes in. LoopFrameStep hands
 * each frame to RunLoop, which asks GetIterationAt for the keyed stretch around it, counts repeats
 * in m_remaining and remembers the entered loop in m_state. An atomic flag lets another thread end
 * an endless loop, and an atomic function pointer carries the status texts out.
 */
#include "elements/LoopPrimitive.h"

#include <atomic>
#include <cmath>
#include <cstdio>

#include "elements/ImageElementHost.h"
#include "platform/Archive.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"

namespace kesto {

namespace {
constexpr int32_t kLoopRecordVersion = 1;
constexpr int32_t kRepeatWithoutCounting = 2;

std::atomic<bool> g_breakArmed{false};
std::atomic<LoopStatusPoster> g_poster{nullptr};
}  // namespace

bool LoopBreak::IsArmed() { return g_breakArmed.load(); }
void LoopBreak::Arm() { g_breakArmed.store(true); }

bool LoopBreak::HandleKey(bool escape, bool shift) {
  if (!escape || !shift) return false;
  bool armed = true;
  // The compare-and-swap lets a press count only if it turns the flag from true to false, so one
  // armed loop gives one message and later presses are not swallowed.
  if (!g_breakArmed.compare_exchange_strong(armed, false)) return false;
  PostLoopStatus("Infinite loop ended");
  return true;
}

void SetLoopStatusPoster(LoopStatusPoster poster) { g_poster.store(poster); }

void PostLoopStatus(const std::string& text) {
  if (LoopStatusPoster poster = g_poster.load()) poster(text);
}

CLoopPrimitive::CLoopPrimitive() {
  typeId = TypeLoop;
  kind = KindControl;
}

CLoopPrimitive::~CLoopPrimitive() = default;

bool CLoopPrimitive::AcceptsParameter(int32_t id) {
  return id == LoopEnabled || id == LoopFrames || id == LoopIterations;
}

// Key frames k count from the in-frame and a negative k ends the search. Both ends belong to the
// stretch: with in-frame 10, a key at 5 and length 20, frames 15 to 35 match.
std::unique_ptr<LoopState> CLoopPrimitive::GetIterationAt(int32_t frame) {
  CNodeAnimation* anim = node ? node->GetAnimation() : nullptr;
  if (!anim || !IsActive()) return nullptr;
  const int32_t in = node->GetInFrame();
  int32_t start = -1;
  for (int32_t k = anim->GetFirstKeyFrame(LoopEnabled); k >= 0; k = anim->NextKeyFrame(LoopEnabled, k)) {
    double length = 0.0;
    if (!node->GetKeyAt(LoopFrames, in + k, &length, nullptr)) continue;
    if (in + k <= frame && frame <= in + k + length) {
      start = in + k;
      break;
    }
  }
  if (start < 0) return nullptr;
  FrameValuesRef values = node->GetFrameValues(start, 0, false);
  if (!values) return nullptr;
  const double end = start + (*values)[LoopFrames];
  const int32_t last = in + node->GetDuration() - 1;
  // The range is tested on the double, so a huge length is refused before the cast to int32_t.
  if (start < in || start > last || end < in || end > last) return nullptr;
  auto state = std::make_unique<LoopState>();
  state->enabled = (*values)[LoopEnabled] != 0.0;
  state->start = start;
  state->end = int32_t(end);
  state->iterations = (*values)[LoopIterations];
  return state;
}

void CLoopPrimitive::DropState() {
  m_state.reset();
  m_remaining = 0.0;
}

// The count drops only at the end frame. With 2 iterations, m_remaining goes 2, 1, 0, jumping back
// twice, then -1 drops the state, so the stretch plays three times.
void CLoopPrimitive::RunLoop(int32_t& frame, int32_t mode) {
  if (IsOffscreenDrawing()) return;  // off-screen renders never loop
  std::unique_ptr<LoopState> s = GetIterationAt(frame);
  if (!s || !s->enabled) {
    DropState();
    return;
  }
  if (frame == s->end) {
    if (std::isinf(m_remaining) && m_remaining > 0) {
      if (LoopBreak::IsArmed()) {
        PostLoopStatus("Infinite Loop; Press Shift+ESC to break loop.");
        frame = s->start;
      } else {
        DropState();  // broken: playback goes on past the end
      }
    } else if (mode == kRepeatWithoutCounting) {
      frame = s->start;
    } else {
      m_remaining -= 1.0;
      if (m_remaining >= 0.0) {
        frame = s->start;
        char text[96];
        std::snprintf(text, sizeof text, "Starting %d of %d iterations...", int(s->iterations - m_remaining),
                      int(s->iterations));
        PostLoopStatus(text);
      } else {
        DropState();
      }
    }
  }
  // Starting playback inside the stretch also enters the loop, but the end frame is excluded, so a
  // loop just finished there is not entered again.
  const bool entering = frame == s->start || (!m_state && s->start < frame && frame < s->end);
  if (!entering) return;
  if (m_state && m_state->SameLoop(*s)) return;  // back at the start after a jump: the count goes on
  if (std::isinf(s->iterations) && s->iterations > 0 && !LoopBreak::IsArmed()) LoopBreak::Arm();
  m_remaining = s->iterations;
  m_state = std::move(s);
}

bool CLoopPrimitive::LoopFrameStep(const FrameValues*, int32_t& frame, int32_t) {
  RunLoop(frame, 0);
  return true;
}

void CLoopPrimitive::Serialize(Archive& ar) {
  CPrimitive::Serialize(ar);
  if (ar.IsStoring()) {
    ar << LONG(kLoopRecordVersion);
    return;
  }
  LONG version = 0;
  ar >> version;
  if (version > kLoopRecordVersion) throw ArchiveException(ArchiveException::badSchema, "loop element record");
}

}  // namespace kesto
