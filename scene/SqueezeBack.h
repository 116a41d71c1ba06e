#pragma once
// The document's squeezeback slots (1 and 2), as the scene graph uses them when squeezeback regions come
// and go. The video-devices subsystem implements both sides.

#include <cstdint>

namespace kesto {

class CPrimitive;

class ISqueezeBackElement {
public:
  virtual ~ISqueezeBackElement() = default;
  virtual int32_t GetSqueezeSlot() const = 0;
  virtual bool IsReleased() const = 0;
  virtual void SetReleased(bool released) = 0;
  virtual void SetInConflict(bool conflict) = 0;
};

class ISqueezeBackMgr {
public:
  virtual ~ISqueezeBackMgr() = default;
  virtual CPrimitive* GetSlotElement(int32_t slot) const = 0;
  virtual void SetSlotElement(int32_t slot, CPrimitive* element) = 0;
  virtual int32_t GetSlotChannel(int32_t slot) const = 0;  // -1: none
  virtual void SetSlotChannel(int32_t slot, int32_t channel) = 0;
  virtual void ClearPendingSqueeze() = 0;
  virtual void ReleaseSqueeze(int32_t slot, bool offAir) = 0;
};

}  // namespace kesto
