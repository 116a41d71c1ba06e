#pragma once
// Rasters and video standards of output channels: the four standards with their sizes, pixel shapes
// and rates, the supported output sizes, and the field-line stipple patterns of interlaced output.

#include <cstdint>

#include "platform/WinTypes.h"
#include "scene/Primitive.h"

namespace kesto {

constexpr int32_t kVideoStandardCount = 4;

// The raster of a video standard 0-3; false (raster untouched) for any other value.
bool GetVideoStandardRaster(int32_t standard, SceneRaster* raster);
// The raster of standard 0: what a new scene gets when nothing else is known.
SceneRaster DefaultSceneRaster();
// {0, 0, 1, 1, 0, 0, 29.97}: the answer of a raster query that finds no scene and no main frame.
SceneRaster FallbackSceneRaster();
// Width and height of a standard; false for another standard or a missing size.
bool GetVideoStandardSize(int32_t standard, SIZE* size);
// 720 x 486, 720 x 576, 1280 x 720 and 1920 x 1080.
bool IsSupportedRaster(int32_t width, int32_t height);
bool operator==(const SceneRaster& a, const SceneRaster& b);

// The 32 x 32 polygon stipples of alternate lines: 128 bytes each, row 0 first.
const uint8_t* FieldStipple(bool firstLineFull);

// Copies every second line of a 720-pixel, 4-byte frame, from firstLine down to height, packed one
// after the other; false without buffers or height; true at once when firstLine is at or past height.
bool CopyFieldLines(uint8_t* destination, const uint8_t* source, int32_t firstLine, int32_t height);

}  // namespace kesto
