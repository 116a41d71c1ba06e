#pragma once
// What the key-frame tracks need of a playback event (activation, database-link update, external
// activation, macro, GPI out, frame notify): its type, the link to the next event of a key's chain, its
// own record, and a copy of itself so that every copy of a track owns chains of its own.

#include <cstdint>

#include "scene/InstanceSerial.h"

namespace kesto {

class Archive;
class CNodeAnimation;

class CPlaybackEvent {
public:
  virtual ~CPlaybackEvent() = default;
  virtual int32_t GetTypeId() const = 0;
  virtual void Serialize(Archive& ar) = 0;
  // A new event equal to this one, with no next link.
  virtual CPlaybackEvent* Clone() const = 0;

  CPlaybackEvent* next = nullptr;
  // Tells this event from a later one at the same address (a clone gets its own).
  InstanceSerial serial;
};

// Makes an event of a stored type id for an animation; nullptr for an id nobody knows. The events
// subsystem installs it; without one every stored event is unknown.
using PlaybackEventCreator = CPlaybackEvent* (*)(int32_t typeId, CNodeAnimation* owner);
void SetPlaybackEventCreator(PlaybackEventCreator creator);
CPlaybackEvent* CreatePlaybackEvent(int32_t typeId, CNodeAnimation* owner);

// Deletes a chain event by event along the next links.
void DeletePlaybackEventChain(CPlaybackEvent* first);
// A deep copy of a whole chain; nullptr for nullptr.
CPlaybackEvent* ClonePlaybackEventChain(const CPlaybackEvent* first);

}  // namespace kesto
