#pragma once
// The timed events of one board play or cue: the scene elements the play handles by frame, ordered by
// the frame at which each starts. Today these are the SD video mixer elements, set back to their
// starting state when the play ends.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "playout/FrameBuffer.h"

namespace kesto {

class CPrimitive;
class CSceneGraph;

class CTimedEvent {
public:
  CTimedEvent(int32_t kind, CPrimitive* element) : kind(kind), element(element) {}
  virtual ~CTimedEvent() = default;
  int32_t kind;          // the element's type id
  CPrimitive* element;   // not owned
};

// Events by frame; those of one frame in the order they were inserted. The map owns its events.
class CTimedEventMap : public ITimedEvents {
public:
  CTimedEventMap() = default;
  ~CTimedEventMap() override;
  CTimedEventMap(const CTimedEventMap&) = delete;
  CTimedEventMap& operator=(const CTimedEventMap&) = delete;

  virtual void Clear(bool deleteEvents);
  virtual void Insert(int32_t frame, CTimedEvent* event);  // takes the event
  // Rebuilds the map from the graph's mixer elements at their nodes' in-frames; false without graph
  // (the map then stays as it was).
  bool Build(CSceneGraph* graph);
  // The next event of the kind after `after` (from the start when none), in map order; none when
  // there is no further one or `after` is not in the map.
  CTimedEvent* FindNextOfKind(int32_t kind, const CTimedEvent* after) const;
  void Rescale(int32_t pivot, double speed) override;

  size_t Count() const;
  // The frame of an event in the map; -1 when it is not there.
  int32_t FrameOf(const CTimedEvent* event) const;

private:
  mutable std::mutex m_lock;  // the play thread stretches the map while the play walks it
  std::multimap<int32_t, CTimedEvent*> m_events;
};

// What the end of a play does to a mixer element: sets its restart mark. None: nothing is done.
using MixerRestartHook = void (*)(CPrimitive* mixer);
void SetMixerRestartHook(MixerRestartHook hook);
MixerRestartHook GetMixerRestartHook();
// The end of a play: every mixer event of the map, walked in map order, marks its element; answers
// how many were marked.
int32_t RestartMixers(const CTimedEventMap& map);

}  // namespace kesto
