#pragma once
// The image effect a 2D image element can carry, as the element uses it. The effects themselves live
// with the image effects; they install their maker here. Until then no effect can be made.

#include <cstdint>

#include "scene/KeyFrame.h"
#include "scene/ObjectEffect.h"

namespace kesto {

class Archive;
class C2DObjectPrimitive;
class INodeDocument;

class C2DObjectEffect : public IImageEffect {
public:
  ~C2DObjectEffect() override = default;
  virtual int32_t GetTypeId() const = 0;
  virtual void Serialize(Archive& ar) = 0;
  // Prepares the effect's display lists for the frame.
  virtual void UpdateFrame(const FrameValues* values, bool rebuild) = 0;
  // True when the effect drew the element (the element then draws nothing itself).
  virtual bool Draw(const FrameValues* values, int32_t frame, int32_t field) = 0;
  virtual bool EndDraw(int32_t /*flag*/) { return false; }
  virtual void Invalidate() {}
  // Re-derives the effect's state from its element; true when it must be rebuilt.
  virtual bool MustRebuild() { return false; }
  // Binds the effect to an element (and invalidates it); returns the element it had.
  virtual C2DObjectPrimitive* Attach(C2DObjectPrimitive* element) {
    C2DObjectPrimitive* old = m_element;
    m_element = element;
    Invalidate();
    return old;
  }
  // The element lost this effect.
  virtual void Detach() { m_element = nullptr; }
  virtual void SetEnabled(bool on) { m_enabled = on; }
  virtual bool IsEnabled() const { return m_enabled; }
  virtual bool AreParamsEnabled() const { return false; }
  // The active switch: an inactive effect stays attached but is not driven while its element reloads.
  virtual void SetActive(bool on) { m_active = on; }
  virtual bool IsActive() const { return m_active; }
  // Writes the effect's timing keys onto its element's node and tells the document's views; false
  // without a node.
  virtual bool SetNodeKeys(INodeDocument* /*document*/, int32_t /*flag*/) { return false; }
  // Whether the effect has timing keys, and its first and last frame (scene frames).
  virtual bool HasKeys() const { return false; }
  virtual int32_t GetFirstFrame() const { return 0; }
  virtual int32_t GetLastFrame() const { return 0; }
  // The integer attribute 14 of the image the effect makes (3: an effect image); 0 when it makes none.
  virtual int32_t GetImageKind() const { return 0; }

  void SetStartFrame(int32_t) override {}
  void SetEndFrame(int32_t) override {}
  void DeleteDisplayLists() override { Invalidate(); }

  C2DObjectPrimitive* GetElement() const { return m_element; }

protected:
  C2DObjectPrimitive* m_element = nullptr;
  bool m_enabled = true;
  bool m_active = true;
};

// A new effect of a type id (1-19, 21) bound to the element; null for other ids or without a maker.
using ImageEffectCreator = C2DObjectEffect* (*)(int32_t typeId, C2DObjectPrimitive* element);
void SetImageEffectCreator(ImageEffectCreator creator);
C2DObjectEffect* CreateImageEffect(int32_t typeId, C2DObjectPrimitive* element);
// The name the program shows for an image effect's type id; empty for ids without an effect.
const char* ImageEffectName(int32_t typeId);

}  // namespace kesto
