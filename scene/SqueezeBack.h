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
  // What the squeezeback manager reads of the element when it picks and sends an effect.
  // The three slot parameters (int32, float bits, int32), passed to the squeezer unchanged.
  virtual void GetSlotWords(uint32_t words[3]) const { words[0] = words[1] = words[2] = 0; }
  // The frames the element's node spans, in-frame to last frame inclusive.
  virtual int32_t GetSqueezeInFrame() const { return 0; }
  virtual int32_t GetSqueezeOutFrame() const { return -1; }
  virtual bool IsSqueezeEnabled() const { return true; }
  virtual int32_t GetSqueezeNodeId() const { return -1; }
  // The element builds its entries again on its next feed.
  virtual void MarkForRecompute() {}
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

  // Whether the squeezer library is there at all; without it every call below does nothing.
  virtual bool HasLibrary() const { return false; }
  // Active: a squeeze taken to air by a channel is live, so element changes are sent at once.
  virtual bool IsActive() const { return false; }
  virtual void SetActive(bool active) { (void)active; }
  // Sends the effect for the canvas's current frame; fromEdit when an element change causes it.
  virtual void SendForCurrentFrame(bool fromEdit) { (void)fromEdit; }
  // Starts the held effect at a packed timecode word, or at once with -1.
  virtual bool StartAtTimecode(int32_t timecode) {
    (void)timecode;
    return false;
  }
  // Whether the squeezer can clip the squeezed picture, its position mode (-2 without library) and
  // whether it takes sizes as floats.
  virtual bool CanClip() const { return false; }
  virtual int32_t GetMode(int32_t* mode) {
    (void)mode;
    return -2;
  }
  virtual bool HasFloatSizes() const { return false; }
  // An element's current 12-word field entry for its slot, with the effect's trailer values.
  virtual void SetSlotParams(int32_t slot, const uint32_t words[12], int32_t pixelClip, int32_t wait) {
    (void)slot, (void)words, (void)pixelClip, (void)wait;
  }
};

}  // namespace kesto
