#pragma once
// The surface page's data as the properties view fills it on each selection change and applies its
// edits: one settings record per surface (surface 0 the whole element, 1 to N its surfaces), the
// current surface and texture unit, and the element-level render flag. The page's controls show and
// edit these records and report each edit as (code << 16) | surface.

#include <cstdint>
#include <string>
#include <vector>

#include "outside/velmar2dcg/AnchorInformation.h"
#include "properties/StylePageModel.h"

namespace kesto {

class CPrimitive;

struct SurfaceSettings {
  double xScale = 0.0;
  double yScale = 0.0;
  double xOffset = 0.0;
  double yOffset = 0.0;
  double rotation = 0.0;
  double materialAlpha = 0.0;  // percent: 100 - transparency
  double textureAlpha = 0.0;   // percent: 100 - texture transparency
  double shininess = 0.0;
  std::string sourceName;
  int32_t sourceKind = 0;  // 0 none, 1 image, 2 movie, 3 2D text window, 4 ramp, 5 live video
  uint32_t diffuse = 0;
  uint32_t specular = 0;
  uint8_t flag12 = 1;
  int32_t flag35 = 0;
  int32_t wrap = 0;
  int32_t flag36 = 0;
  int32_t wrapMode = 0;
  int32_t texGenMode = 0;
  int32_t flipHorizontal = 0;
  int32_t flipVertical = 0;
  int32_t textureMode = 1;
  int32_t flag39 = 1;
  double blur = 0.0;
  // The colour ramp of a ramp source (kind 4): its twelve anchors and how it is drawn.
  AnchorInformation anchors{};
  int32_t drawingCase = 0;
};


}  // namespace kesto

// The page that shows the records.
#include "properties/SurfacePropPage.h"
