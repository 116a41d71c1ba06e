#pragma once
// The effects an element carries, as far as the scene core calls them. The object effects of the GL
// resources and the image effects of 2D images derive from these.

#include <cstdint>
#include <string>

namespace kesto {

class Archive;
class CPrimitive;

// The base of the effects an element carries in its ordered list. The owner drives them through the
// operations below while a scene is drawn; the element owns and deletes them through this base. Kinds
// (1-10) are made by kind id with the creator installed by SetObjectEffectCreator, never by class name.
class CObjectEffect {
public:
  CObjectEffect() = default;
  virtual ~CObjectEffect() = default;
  CObjectEffect(const CObjectEffect&) = delete;
  CObjectEffect& operator=(const CObjectEffect&) = delete;

  // The kind's record body (after the kind that the element writes); the base stores nothing.
  virtual void Serialize(Archive& ar) { (void)ar; }
  virtual void AssertValid() const {}
  virtual void Dump() const {}
  // Creates the kind's GL resources in the current context; true when the effect can run.
  virtual bool Initialize() { return false; }
  // Once per frame for each drawn element under the effect, before any element of the scene draws.
  virtual void PreRenderPass() {}
  // Just before and just after an element under the effect draws itself.
  virtual void BeginRender() {}
  virtual void EndRender() {}
  // Once per frame for each drawn element under the effect, after every element has drawn.
  virtual void PostRenderPass() {}
  // The effect's own drawing, called by the kinds themselves.
  virtual void RenderPass() {}
  virtual int32_t GetKind() const { return m_nKind; }
  // Realigns the effect's key records with the owner node's effect-key track; with dropStale the records
  // the walk did not reach go as well. Kinds without keys do nothing.
  virtual void UpdateKeyFrames(bool dropStale) = 0;
  // The frame of the first key record after the owner's current frame, -1 when none.
  virtual int32_t NextKeyFrame() { return -1; }
  // The frame of the last key record before the owner's current frame (the first record when none is
  // before it), -1 without records.
  virtual int32_t PreviousKeyFrame() { return -1; }

  // The 1-based place of the effect in its owner's list; -1 without an owner or when not listed.
  int32_t GetEffectIndex() const;

  std::string m_strName = "None";
  // ANDed into the draw flag of every element drawn under the effect: 0 hides the element's own drawing.
  uint8_t m_bDrawTarget = 1;
  int32_t m_nFirstKeyFrame = 0;
  int32_t m_nKind = 0;
  CPrimitive* m_pOwner = nullptr;
  // The element being drawn under the effect during a call; between calls the owner node's element.
  CPrimitive* m_pTarget = nullptr;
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
