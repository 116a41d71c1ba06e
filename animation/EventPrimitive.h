#pragma once
// The events object of a transition (element type 28, "Playback Control"): a control element whose node
// holds the transition's loops, pauses and playback events as keys of its timeline. As playback crosses
// a frame with such keys it arms the pause and counts the loop on every node of the transition and fires
// the frame's playback events in chain order. It stores no record of its own: everything lives in its
// node's key tracks.

#include <cstdint>
#include <memory>
#include <string>

#include "scene/Primitive.h"
#include "scene/SceneObjectFactory.h"

namespace kesto {

class CGpiPin;
class CNode;
class CNodeAnimation;
class CSceneGraph;
class IGpiManager;

class CEventPrimitive : public CPrimitive, public IEventObject {
public:
  static constexpr const char* kTypeName = "Playback Control";

  CEventPrimitive();
  ~CEventPrimitive() override;

  std::string GetTypeName() const override { return kTypeName; }
  // Exactly the loop, pause and playback-event parameters.
  static bool HasParameter(int32_t id);
  bool AcceptsParameter(int32_t id) override { return HasParameter(id); }

  // The node drawing calls this for every field drawn; it runs the per-frame step.
  int32_t RenderAt(const FrameValues* values, int32_t frame, int32_t field) override;

  // values: the frame's evaluated parameters; field 0 first field, 1 second field, 2 whole frame.
  void OnPlayFrame(const FrameValues* values, int32_t frame, int32_t field);
  // Arms pauses, counts loops over the named transition and fires the frame's events of one phase.
  bool ApplyFrame(const FrameValues* values, const std::string& transition, bool secondPhase, int32_t frame);
  // Clears the pauses of every node of the transition and of the events node itself.
  void ReleasePauses(const std::string& transition);
  // Moves the keys of an old loop (type 12) or pause (type 13) object here and removes the old node.
  bool ImportLoopsAndPauses(CNode* oldNode);
  void ImportControlNode(CNode* node) override { ImportLoopsAndPauses(node); }
  std::unique_ptr<LoopInfo> GetLoopInfo(int32_t frame) override;

  // A loop of the frame just drawn sent playback back.
  bool LoopJumpPending() const { return m_loopJump; }
  // The GPI whose pause event the events object holds while its pause waits; none otherwise.
  CGpiPin* ArmedGpi() const { return m_armedPin; }

  // One loop pass on an animation: while its pass counter is below the iterations it rises by one, the
  // play frame moves back to max(0, current - loopFrames) (never forwards) and true is returned; else
  // the counter starts again at 0 and false is returned. Iterations 0 (or not a number) never jump,
  // +infinity always does.
  static bool CountLoopPass(CNodeAnimation& animation, double iterations, int32_t loopFrames, int32_t current);

private:
  CSceneGraph* Graph() const;
  IGpiManager* ChannelGpi() const;
  void ReleaseArmedGpi();

  // Set while the per-frame step of a loop's first frame draws the node again; only the drawing thread
  // touches these (under the scene's render lock).
  bool m_loopJump = false;
  bool m_redrawing = false;
  CGpiPin* m_armedPin = nullptr;
  IGpiManager* m_armedGpi = nullptr;
};

// Registers type 28 with the element factory (the scene-object factory makes events objects through it).
bool RegisterEventElement();

}  // namespace kesto
