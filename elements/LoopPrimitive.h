#pragma once
// The loop element (type 12): a control element whose node keys its loops. LoopEnabled keys a loop at
// its start frame, LoopFrames its length, LoopIterations how often the stretch repeats after the first
// pass (+infinity: until the operator breaks it with Shift+Esc). While the scene plays, the node hands
// the element each frame about to be shown; the element may move it back to the loop's start.

#include <cstdint>
#include <memory>
#include <string>

#include "scene/Primitive.h"

namespace kesto {

struct LoopState {
  bool enabled = false;
  int32_t start = 0;
  int32_t end = 0;
  double iterations = 0.0;
  bool SameLoop(const LoopState& o) const { return start == o.start && end == o.end && iterations == o.iterations; }
};

class CLoopPrimitive : public CPrimitive {
public:
  CLoopPrimitive();
  ~CLoopPrimitive() override;

  // The loop of the node's first LoopEnabled key whose stretch holds the frame; none when there is none
  // or the stretch leaves the node's span.
  std::unique_ptr<LoopState> GetIterationAt(int32_t frame);
  // Moves the frame back to the loop's start when the loop repeats; mode 2 repeats without counting.
  virtual void RunLoop(int32_t& frame, int32_t mode);

  bool LoopFrameStep(const FrameValues* values, int32_t& frame, int32_t field) override;
  bool AcceptsParameter(int32_t id) override;
  void Serialize(Archive& ar) override;

  double RemainingRepeats() const { return m_remaining; }
  const LoopState* CurrentState() const { return m_state.get(); }

private:
  void DropState();

  double m_remaining = 0.0;
  std::unique_ptr<LoopState> m_state;
};

// The break request of endless loops. An endless loop entered while playing arms it; Shift+Esc seen on
// the user-interface thread disarms it, and the play thread then lets the loop run out.
namespace LoopBreak {
bool IsArmed();
void Arm();
// A key press as the user interface sees it; true when it broke the loop (the key is then swallowed).
bool HandleKey(bool escape, bool shift);
}  // namespace LoopBreak

// Where loop status texts go: the main window's status line. Texts are posted, never waited for, so a
// busy user interface cannot hold up playback. Without a poster they are dropped.
using LoopStatusPoster = void (*)(const std::string& text);
void SetLoopStatusPoster(LoopStatusPoster poster);
void PostLoopStatus(const std::string& text);

}  // namespace kesto
