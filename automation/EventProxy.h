#pragma once
// The playback-event object: one playback event (activation, database-link update, external
// activation, macro, GPI out, frame notify) at a frame of an events node's track in one transition.
// Scripts read it, move it to another frame and change its parameters.
//
// It holds a checked handle, not the event: the events node's live mark, the transition's animation
// and the event, each with its serial, and the frame. Every member finds the event again in that
// animation at that frame before it touches it; once the node, the animation or the event has gone
// (the scene deleted, the event removed elsewhere) a member raises "Invalid Item". An object made by
// class name, or one whose GPI-out event it removed itself, has no event and gives the neutral
// answers.

#include <cstdint>
#include <string>

#include "platform/Dispatch.h"
#include "scene/LiveMark.h"

namespace kesto {

class CNode;
class CNodeAnimation;
class CPlaybackEvent;

constexpr const char* kEventObjectProgId = "Kesto.EventProxy";
constexpr uint32_t kEventChangedHint = 11;
constexpr uint32_t kEventChangedPart = 2;

// Copies an event's contents into target (made first, of the source's type for the source's owner,
// when target is null) and answers the target; null for a frame notify or no source. The caller owns
// a target made here.
CPlaybackEvent* CopyPlaybackEvent(const CPlaybackEvent* source, CPlaybackEvent* target);

// The match type of a pattern value: "exact", "begins", "ends", "contains" (contained in the
// lower-cased text, tried in that order) or an integer 0 to 3; -1 for anything else.
int32_t MatchTypeOf(const Variant& value);

class CEventProxy : public DispatchObject {
public:
  // The class's dynamic creation: no event, frame -1.
  CEventProxy();
  // node: the events node; animation: its animation of the transition whose track holds the event.
  CEventProxy(CNode* node, CNodeAnimation* animation, CPlaybackEvent* event, int32_t frame);

  Variant GetName(const DispatchArgs& args);
  Variant GetType(const DispatchArgs& args);
  Variant GetFrame(const DispatchArgs& args);
  Variant Move(const DispatchArgs& args);
  Variant SetParam(const DispatchArgs& args);

  // Registers the class under its class name; the program does it at start-up.
  static void RegisterClass();
  static void UnregisterClass();

protected:
  const DispatchTable& Table() const override;

private:
  struct Target;
  // False without an event; raises "Invalid Item" when the event's node, animation or the event
  // itself has gone.
  bool Find(Target& target) const;
  void Forget();

  LiveMarkPtr m_nodeMark;
  CNodeAnimation* m_animation = nullptr;
  uint64_t m_animationSerial = 0;
  CPlaybackEvent* m_event = nullptr;
  uint64_t m_eventSerial = 0;
  int32_t m_type = -1;
  int32_t m_frame = -1;
};

}  // namespace kesto
