#pragma once
// The 3D model element object (kind 11, "ThreeDObjectElement") and the surface object. The model
// object tells the model's file and replaces the model from another file or an asset reference,
// keeping the old surfaces when asked; the surface object reads and sets one surface's texture file,
// colours and texture unit, and tells its name.

#include <cstdint>
#include <string>

#include "automation/ElementProxy.h"

namespace kesto {

class C3DObjectPrimitive;

class C3DObjElementProxy : public CElementProxy {
public:
  C3DObjElementProxy(CPrimitive* element, CNodeProxy* nodeObject);

  Variant GetFileName(const DispatchArgs& args);
  void SetFileName(const DispatchArgs& args, const Variant& value);
  Variant GetMaintainSurfaces(const DispatchArgs& args);
  void SetMaintainSurfaces(const DispatchArgs& args, const Variant& value);
  // A file or asset reference (text only); true when the model was replaced.
  Variant LoadFromURL(const DispatchArgs& args) override;

  static void Install();
  static void Remove();

protected:
  const DispatchTable& Table() const override;

private:
  // Through the canvas view; false without a view, a model element or its node.
  bool ReplaceModel(const std::string& path);

  int32_t m_maintainSurfaces = 0;
};

// Not an element object: one surface of a 3D character, model or template. The element's live
// mark is kept, so a surface of a deleted element raises "Invalid Item".
class CSurfaceProxy : public DispatchObject {
public:
  CSurfaceProxy(CPrimitive* element, int32_t surface);

  Variant GetTexturePath(const DispatchArgs& args);
  void SetTexturePath(const DispatchArgs& args, const Variant& value);
  Variant GetTextureIndex(const DispatchArgs& args);
  void SetTextureIndex(const DispatchArgs& args, const Variant& value);
  Variant GetColor(const DispatchArgs& args);
  void SetColor(const DispatchArgs& args, const Variant& value);
  Variant GetColorSpec(const DispatchArgs& args);
  void SetColorSpec(const DispatchArgs& args, const Variant& value);
  Variant GetSurfaceName(const DispatchArgs& args);
  Variant GetType(const DispatchArgs& args);

  // Sets the texture from an asset reference; true when the reference resolved.
  virtual bool SetTextureFromReference(const Variant& reference);

  static void Install();
  static void Remove();

protected:
  const DispatchTable& Table() const override;

private:
  Variant ColourOf(int32_t attribute);
  void SetColour(int32_t attribute, const Variant& value);
  // The texture file applied to the surface at the object's unit, with the views told.
  void ApplyTexture(CPrimitive* element, const std::string& path);

  LiveMarkPtr m_mark;
  int32_t m_surface;
  int32_t m_textureUnit = 0;
};

}  // namespace kesto
