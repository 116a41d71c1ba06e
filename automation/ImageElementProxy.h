#pragma once
// The 2D image element object (kind 0): a 2D image element as scripts reach it. Scripts load its
// picture from a file, an asset reference or another image object, read or replace its pixels through
// an image object, set its alpha border, its storage switches and the replace mode of later loads,
// and reach its database link and its corner vertex.
//
// A bare file name is looked up in the application's images folder. Loads run with the canvas view's
// rendering context current; a failed load leaves the element's picture as it was.

#include <cstdint>
#include <string>

#include "automation/ElementProxy.h"
#include "automation/ValueObjects.h"

namespace kesto {

class C2DObjectPrimitive;

class C2DObjElementProxy : public CEmbeddableImageElementProxy {
public:
  C2DObjElementProxy(int32_t kind, C2DObjectPrimitive* element, CNodeProxy* nodeObject);

  // The element now (held by the caller's ElementHold); null without one.
  C2DObjectPrimitive* ImageElement(const ElementHold& hold) const;
  // Loads a file, a bare name from the images folder, into the element (see the header comment);
  // whether the picture opened.
  bool LoadFile(const std::string& name);

  // ---- own members ----
  Variant GetPixelAspect(const DispatchArgs& args);
  Variant GetFileName(const DispatchArgs& args);
  void SetFileName(const DispatchArgs& args, const Variant& value);
  Variant GetReplaceMode(const DispatchArgs& args);
  void SetReplaceMode(const DispatchArgs& args, const Variant& value);
  Variant GetEmbedImageData(const DispatchArgs& args);
  void SetEmbedImageData(const DispatchArgs& args, const Variant& value);
  Variant GetCompressImageData(const DispatchArgs& args);
  void SetCompressImageData(const DispatchArgs& args, const Variant& value);
  Variant GetDBLink(const DispatchArgs& args);
  Variant GetVerticies(const DispatchArgs& args);
  Variant RefreshTexture(const DispatchArgs& args);

  // ---- the base members answered in this object's way ----
  bool ReadAntiAlias() override;
  Variant GetRGBAImage(const DispatchArgs& args) override;
  void SetRGBAImage(const DispatchArgs& args, const Variant& value) override;
  Variant GetImage(const DispatchArgs& args) override;
  void SetImage(const DispatchArgs& args, const Variant& value) override;
  void SetAntiAlias(const DispatchArgs& args, const Variant& value) override;
  Variant GetNode(const DispatchArgs& args) override;
  Variant Properties(const DispatchArgs& args) override;
  Variant LoadFromURL(const DispatchArgs& args) override;

protected:
  const DispatchTable& Table() const override;

private:
  int32_t m_replaceMode = 0;
};

// 2D image elements hand out this object from now on (InstallNodeObjectMaker does it).
void InstallImageElementObjectMaker();
void RemoveImageElementObjectMaker();

}  // namespace kesto
