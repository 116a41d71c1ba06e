/*
 * Lets scripts swap a 3D model for one from another file and change single surfaces of an element.
 * A replacement goes through the canvas view bound at that moment; when surfaces are to be
 * maintained, their colours and texture files are read before the view swaps the model and written
 * back afterwards. A surface object keeps the element's live mark instead of the element and holds
 * the element anew for each access. Its texture unit is state of the object, so it decides which
 * unit later texture and colour calls work on.
 */
#include "automation/ThreeDObjectProxy.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "automation/ApplicationFiles.h"
#include "automation/CanvasProxy.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "elements/3DObjectPrimitive.h"
#include "properties/SurfaceSources.h"
#include "scene/Node.h"

namespace kesto {

namespace {

// Null for an empty hold as well as for an element of another class. The pointer is borrowed from
// the hold and must not be used after the hold is gone.
C3DObjectPrimitive* ModelOf(const ElementHold& hold) { return dynamic_cast<C3DObjectPrimitive*>(hold.get()); }

IDispatch* MakeModelObject(const ElementChoice& choice) {
  return new C3DObjElementProxy(choice.element, choice.nodeObject);
}
IDispatch* MakeSurfaceObject(const ElementChoice& choice) { return new CSurfaceProxy(choice.element, choice.surface); }

// The views of the open scene document, told of a surface's new texture (the path as the object).
void NotifySurfaceTexture(int32_t surface, const std::string& path) {
  // With no bound view or no document there is nobody to tell; the caller applies the texture all
  // the same.
  CMfcglView* view = GetBoundCanvasView();
  CTimelineDoc* document = view ? view->GetDocument() : nullptr;
  if (document == nullptr) return;
  // The surface number is added in steps of 65536, so it sits from bit 16 of the hint upwards:
  // surface 3 adds 196608. The cast is there because the call takes the path as a pointer to
  // non-const data.
  document->NotifyViews(nullptr, kHintSurface + uint32_t(surface) * 65536u, const_cast<std::string*>(&path));
}

}  // namespace

// ---- model ----

C3DObjElementProxy::C3DObjElementProxy(CPrimitive* element, CNodeProxy* nodeObject)
    : CElementProxy(kThreeDObjectElementKind, element, nodeObject) {}

void C3DObjElementProxy::Install() { SetElementObjectMaker(ElementObjectClass::Object3D, &MakeModelObject); }
void C3DObjElementProxy::Remove() { SetElementObjectMaker(ElementObjectClass::Object3D, nullptr); }

namespace {

// What a surface keeps across a model replacement: its colours and its texture file.
struct KeptSurface {
  double diffuse = 0, specular = 0;
  // True when both colours could be read; if either is missing, neither is written back.
  bool hasColours = false;
  std::string texture;
};

std::vector<KeptSurface> KeepSurfaces(C3DObjectPrimitive& model) {
  // The clamp matters: a negative part count cast to size_t would ask for a huge vector.
  std::vector<KeptSurface> kept(size_t(std::max(0, model.GetPartCount())));
  for (size_t i = 0; i < kept.size(); ++i) {
    // Surface groups count from 1 while the vector counts from 0, so entry 0 belongs to group 1.
    // RestoreSurfaces uses the same shift.
    const int32_t group = int32_t(i) + 1;
    KeptSurface& k = kept[i];
    k.hasColours = model.GetDoubleValue(AttrDiffuse, group, &k.diffuse, 0) &&
                   model.GetDoubleValue(AttrSpecular, group, &k.specular, 0);
    // The result is not tested, because an empty texture already means that there is nothing to
    // restore. Texture unit 0 is the one that is kept.
    model.GetTextValue(AttrTextureName, group, &k.texture, 0);
  }
  return kept;
}

// Surface by surface, as far as the new model has surfaces.
void RestoreSurfaces(C3DObjectPrimitive& model, const std::vector<KeptSurface>& kept) {
  // With 5 kept surfaces and a new model of 3 parts, groups 1 to 3 are restored and the last two
  // entries are dropped. In the opposite case the additional parts stay as the new model brought
  // them.
  const size_t count = std::min(kept.size(), size_t(std::max(0, model.GetPartCount())));
  for (size_t i = 0; i < count; ++i) {
    const int32_t group = int32_t(i) + 1;
    const KeptSurface& k = kept[i];
    if (k.hasColours) {
      model.SetDoubleValue(AttrDiffuse, group, k.diffuse, 0);
      model.SetDoubleValue(AttrSpecular, group, k.specular, 0);
    }
    // A surface that had no texture file leaves the new model's own texture in place.
    if (!k.texture.empty()) ApplyFileSource(&model, group, 0, k.texture);
  }
}

}  // namespace

bool C3DObjElementProxy::ReplaceModel(const std::string& path) {
  // The hold has to last for the whole method, since model and node are plain pointers used on
  // both sides of the replacement.
  ElementHold hold = Hold();
  C3DObjectPrimitive* model = ModelOf(hold);
  CMfcglView* view = GetBoundCanvasView();
  CNode* node = model ? model->GetNode() : nullptr;
  if (view == nullptr || node == nullptr) return false;
  const bool maintain = m_maintainSurfaces != 0;
  std::vector<KeptSurface> kept;
  // This has to come before the view's call: the new model goes into the same element, so the old
  // surface values can no longer be read afterwards.
  if (maintain) kept = KeepSurfaces(*model);
  // When the view reports failure, nothing is written back and the caller gets false. The new
  // model is asked for with the same strips setting as the old one.
  if (!view->ReplaceObjectFromFile(node, path, model->strips != 0, maintain)) return false;
  // The view puts the new model into the same element.
  if (maintain && node->GetPrimitive() == model) {
    // If the node has another primitive by now, the kept values are not applied, yet the
    // replacement still counts as done.
    CanvasContext context;
    RestoreSurfaces(*model, kept);
  }
  return true;
}

Variant C3DObjElementProxy::GetFileName(const DispatchArgs&) {
  ElementHold hold = Hold();
  C3DObjectPrimitive* model = ModelOf(hold);
  if (model == nullptr) return {};
  return Variant(model->modelPath);
}

void C3DObjElementProxy::SetFileName(const DispatchArgs&, const Variant& value) {
  // The result is dropped, so a script that assigns FileName is not told of a failed replacement;
  // LoadFromURL returns it.
  ReplaceModel(FollowReferences(value).Str());
}

Variant C3DObjElementProxy::GetMaintainSurfaces(const DispatchArgs&) { return Variant::Bool(m_maintainSurfaces != 0); }
void C3DObjElementProxy::SetMaintainSurfaces(const DispatchArgs&, const Variant& value) {
  // Stored as 0 or 1, whatever non-zero number comes in; VARIANT_TRUE, which is -1, becomes 1.
  m_maintainSurfaces = FollowReferences(value).IntValue() != 0 ? 1 : 0;
}

// Paths here are UTF-8 file names: no copy under a narrow-character name is needed before reading.
Variant C3DObjElementProxy::LoadFromURL(const DispatchArgs& args) {
  const Variant& source = FollowReferences(args[0]);
  if (source.Type() != VT_BSTR) return Variant::Bool(false);
  std::optional<std::string> path = GetApplicationFiles().ResolveAssetPath(source.Str());
  if (!path) return Variant::Bool(false);
  return Variant::Bool(ReplaceModel(*path));
}

const DispatchTable& C3DObjElementProxy::Table() const {
  // Built once, on the first call, and shared by all objects of the class. The members common to
  // element objects go in ahead of the model's own two.
  static const DispatchTable table = [] {
    using O = C3DObjElementProxy;
    MemberList<O> list;
    AddCommonMembers(list);
    return list.Property("FileName", VT_BSTR, &O::GetFileName, &O::SetFileName)
        .Property("MaintainSurfaces", VT_BOOL, &O::GetMaintainSurfaces, &O::SetMaintainSurfaces)
        .Build();
  }();
  return table;
}

// ---- surface ----

CSurfaceProxy::CSurfaceProxy(CPrimitive* element, int32_t surface) : m_surface(surface) {
  // A null element leaves the mark empty. The mark is kept rather than the element, so a script
  // holding this object does not keep the element alive.
  if (element) m_mark = element->GetLiveMark();
}

void CSurfaceProxy::Install() { SetElementObjectMaker(ElementObjectClass::Surface, &MakeSurfaceObject); }
void CSurfaceProxy::Remove() { SetElementObjectMaker(ElementObjectClass::Surface, nullptr); }

// The views get their notice before the element takes the new file, and the path travels with the
// notice.
void CSurfaceProxy::ApplyTexture(CPrimitive* element, const std::string& path) {
  NotifySurfaceTexture(m_surface, path);
  ApplyFileSource(element, m_surface, m_textureUnit, path);
}

bool CSurfaceProxy::SetTextureFromReference(const Variant& reference) {
  const Variant& given = FollowReferences(reference);
  if (given.Type() != VT_BSTR) return false;
  std::optional<std::string> path = GetApplicationFiles().ResolveAssetPath(given.Str());
  if (!path) return false;
  ElementHold hold = HoldElement(m_mark);
  if (hold) ApplyTexture(hold.get(), *path);
  // True means that the reference resolved to a path, not that the texture file could be loaded.
  return true;
}

Variant CSurfaceProxy::GetTexturePath(const DispatchArgs&) {
  ElementHold hold = HoldElement(m_mark);
  std::string path;
  if (hold) hold->GetTextValue(AttrTextureName, m_surface, &path, m_textureUnit);
  return Variant(path);
}

void CSurfaceProxy::SetTexturePath(const DispatchArgs&, const Variant& value) {
  ElementHold hold = HoldElement(m_mark);
  if (hold) ApplyTexture(hold.get(), FollowReferences(value).Str());
}

Variant CSurfaceProxy::GetTextureIndex(const DispatchArgs&) { return Variant(m_textureUnit); }
void CSurfaceProxy::SetTextureIndex(const DispatchArgs&, const Variant& value) {
  // No range check is made here; the number is passed on as given with the next texture or colour
  // access.
  m_textureUnit = int32_t(FollowReferences(value).IntValue());
}

Variant CSurfaceProxy::ColourOf(int32_t attribute) {
  ElementHold hold = HoldElement(m_mark);
  double colour = 0;
  if (hold) hold->GetDoubleValue(attribute, m_surface, &colour, m_textureUnit);
  // The detour through 64 bits is needed because a colour above 2147483647 does not fit a signed
  // 32-bit integer, and converting such a double directly is undefined. 4278190335.0 (0xFF0000FF)
  // comes out as -16776961.
  return Variant(int32_t(int64_t(colour)));
}

// A colour is an unsigned 32-bit number kept as a double.
void CSurfaceProxy::SetColour(int32_t attribute, const Variant& value) {
  ElementHold hold = HoldElement(m_mark);
  if (!hold) return;
  // The reverse of ColourOf: -16776961 wraps to 4278190335 and is stored as that positive double,
  // so a script reads back the number it wrote.
  const uint32_t colour = uint32_t(FollowReferences(value).IntValue());
  hold->SetDoubleValue(attribute, m_surface, double(colour), m_textureUnit);
  if (CMfcglView* view = GetBoundCanvasView()) view->Invalidate();
}

Variant CSurfaceProxy::GetColor(const DispatchArgs&) { return ColourOf(AttrDiffuse); }
void CSurfaceProxy::SetColor(const DispatchArgs&, const Variant& value) { SetColour(AttrDiffuse, value); }
Variant CSurfaceProxy::GetColorSpec(const DispatchArgs&) { return ColourOf(AttrSpecular); }
void CSurfaceProxy::SetColorSpec(const DispatchArgs&, const Variant& value) { SetColour(AttrSpecular, value); }

// Scripts that ask what they were handed get the kind of the 3D model objects.
Variant CSurfaceProxy::GetType(const DispatchArgs&) { return Variant(int32_t(kThreeDObjectElementKind)); }

Variant CSurfaceProxy::GetSurfaceName(const DispatchArgs&) {
  ElementHold hold = HoldElement(m_mark);
  std::string name;
  // The name belongs to the surface as a whole, so it is read at unit 0 whatever TextureIndex
  // says.
  if (hold) hold->GetTextValue(AttrUnitName, m_surface, &name, 0);
  return Variant(name);
}

const DispatchTable& CSurfaceProxy::Table() const {
  static const DispatchTable table = [] {
    using S = CSurfaceProxy;
    MemberList<S> list;
    return list.Property("TexturePath", VT_BSTR, &S::GetTexturePath, &S::SetTexturePath)
        .Property("TextureIndex", VT_I4, &S::GetTextureIndex, &S::SetTextureIndex)
        .Property("Color", VT_I4, &S::GetColor, &S::SetColor)
        .Property("ColorSpec", VT_I4, &S::GetColorSpec, &S::SetColorSpec)
        .ReadOnly("Name", VT_BSTR, &S::GetSurfaceName)
        .ReadOnly("Type", VT_I4, &S::GetType)
        .Build();
  }();
  return table;
}

}  // namespace kesto
