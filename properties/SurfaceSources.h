#pragma once
// What the properties view does to an element for the surface page's source changes that do not go
// through a picture: an image file (or the live video input) becomes the texture of a surface and
// unit, a movie file becomes a movie layer, and a cleared source leaves the unit. Surface 0 stands for
// every surface of the element. The canvas view's context is current around the change.

#include <cstdint>
#include <string>

namespace kesto {

class CPrimitive;

void ApplyFileSource(CPrimitive* element, int32_t surface, int32_t unit, const std::string& file);
void ApplyMovieSource(CPrimitive* element, int32_t surface, int32_t unit, const std::string& file);
void ClearSurfaceSource(CPrimitive* element, int32_t surface, int32_t unit);

}  // namespace kesto
