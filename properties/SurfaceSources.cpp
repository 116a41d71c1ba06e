/*
 * Writes a texture source change straight into an element's attributes. Each entry point leaves a
 * null element alone, holds the canvas context for its scope, sets the attributes of the addressed
 * surfaces at one texture unit, and flags the element for host refresh last.
 */
#include "properties/SurfaceSources.h"

#include <algorithm>
#include <vector>

#include "elements/3DObjectPrimitive.h"
#include "properties/SurfacePropPage.h"
#include "scene/Primitive.h"

namespace kesto {

namespace {

// The surfaces a change addresses: the one given, or every surface for surface 0.
std::vector<int32_t> Addressed(CPrimitive* element, int32_t surface) {
  std::vector<int32_t> surfaces;
  const int32_t count = std::max(0, element->GetPartCount());
  // An element without parts gets the given number back, even 0, so the callers' loops still run
  // once. With 3 parts, surface 0 gives 1, 2, 3 and surface 2 gives just 2.
  if (surface > 0 || count == 0) {
    surfaces.push_back(surface);
  } else {
    for (int32_t s = 1; s <= count; ++s) surfaces.push_back(s);
  }
  return surfaces;
}

// Releases on scope exit only a context that this object made current; one that was already
// current stays so.
class CanvasContext {
public:
  CanvasContext() : m_made(SurfacePageHost().MakeCanvasCurrent()) {}
  ~CanvasContext() {
    if (m_made) SurfacePageHost().ReleaseCanvas();
  }

private:
  bool m_made;
};

}  // namespace

void ApplyFileSource(CPrimitive* element, int32_t surface, int32_t unit, const std::string& file) {
  if (element == nullptr || file.empty()) return;
  CanvasContext context;
  for (int32_t s : Addressed(element, surface)) {
    // A unit that showed something other than a file (an object, a ramp, a movie) becomes a file unit.
    int32_t kind = 0;
    // A kind of 0, or one that can't be read, is left as it is.
    if (element->GetIntValue(AttrTextureKind, s, &kind, unit) && kind != 0 && kind != 1)
      element->SetIntValue(AttrTextureKind, s, 1, unit);
    element->SetTextValue(AttrTexture, s, file.c_str(), unit);
  }
  element->SetHostRefresh(true);
}

void ApplyMovieSource(CPrimitive* element, int32_t surface, int32_t unit, const std::string& file) {
  if (element == nullptr || file.empty()) return;
  CanvasContext context;
  for (int32_t s : Addressed(element, surface)) {
    element->SetIntValue(AttrTextureKind, s, 2, unit);
    element->SetTextValue(AttrTextureName, s, file.c_str(), unit);
  }
  element->SetHostRefresh(true);
}

void ClearSurfaceSource(CPrimitive* element, int32_t surface, int32_t unit) {
  if (element == nullptr) return;
  CanvasContext context;
  // Only the kind is reset; the stored names are not touched here.
  for (int32_t s : Addressed(element, surface)) element->SetIntValue(AttrTextureKind, s, 0, unit);
  element->SetHostRefresh(true);
}

}  // namespace kesto
