#pragma once
// The effects an element carries, as far as the scene core calls them. The shader effects and the image
// effects of 2D images derive from these.

#include <cstdint>

namespace kesto {

class Archive;
class CPrimitive;

// A shader effect of an element, owned by the element and deleted through this base.
class CObjectEffect {
public:
  explicit CObjectEffect(CPrimitive* owner) : owner(owner) {}
  virtual ~CObjectEffect() = default;
  virtual void Serialize(Archive& ar) = 0;
  // The kind stored before the effect's record (1-10); 0 for an effect that has no record.
  virtual int32_t GetEffectKind() const { return 0; }
  // Rebuild the list of frames at which the node keys this effect (AoE keys); with dropStale, entries
  // that no longer match a key go as well.
  virtual void OnKeysChanged(bool dropStale) = 0;
  virtual void Prepare() {}
  virtual void Begin() {}
  virtual void End() {}
  virtual void PostPass() {}

  CPrimitive* owner = nullptr;
  CPrimitive* currentElement = nullptr;
  uint8_t showOwner = 1;  // 0: the effect replaces the element's own drawing
};

// A particle-system effect (kind 2) as lights read it: whether it is switched on, and its current colour
// (each 0 to 1) after a colour update.
class IParticleColour {
public:
  virtual ~IParticleColour() = default;
  virtual bool IsSwitchedOn() const = 0;
  virtual void UpdateColour() = 0;
  virtual void GetColour(float* red, float* green, float* blue) const = 0;
};

// The image effect attached to a 2D image element: its frames follow the element's EffectPct keys.
class IImageEffect {
public:
  virtual ~IImageEffect() = default;
  virtual void SetStartFrame(int32_t frame) = 0;
  virtual void SetEndFrame(int32_t frame) = 0;
  virtual void DeleteDisplayLists() = 0;
};

// Makes an effect of a stored kind for its owner; installed by the effects subsystem.
using ObjectEffectCreator = CObjectEffect* (*)(int32_t kind, CPrimitive* owner);
void SetObjectEffectCreator(ObjectEffectCreator creator);

}  // namespace kesto
