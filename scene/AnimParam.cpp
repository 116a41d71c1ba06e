/*
 * Translates animated-parameter ids to names and back, sorts ids into groups by how their keys are
 * interpolated, and bounds key values before they enter a track. These are plain lookups with no
 * changing state, so they need no call order.
 */
#include "scene/AnimParam.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kesto {

namespace {
// Indexed by id, so the order must follow the AnimParam enum. A missing entry would leave a null
// pointer at the end, which strcmp in AnimParamFromName would then read.
const char* const kNames[kAnimParamCount] = {
    "XPosition", "YPosition", "ZPosition", "XRotation", "YRotation", "ZRotation",
    "XScale", "YScale", "ZScale", "XCenter", "YCenter", "ZCenter",
    "RGBADiffuse", "Focus", "Shine", "LoopEnabled", "Transparency", "EffectPct", "Unused",
    "LoopFrames", "LoopIterations", "PauseEnabled", "PauseType", "PauseTimeout",
    "ITVEventType", "AoE",
    "Tex1XPos", "Tex2XPos", "Tex3XPos", "Tex4XPos",
    "Tex1YPos", "Tex2YPos", "Tex3YPos", "Tex4YPos",
    "TexRot", "Tex2Rot", "Tex3Rot", "Tex4Rot",
    "TexXScale", "TexX2Scale", "TexX3Scale", "TexX4Scale",
    "TexYScale", "TexY2Scale", "TexY3Scale", "TexY4Scale",
    "PlaybackEvent", "LODBias",
};
}  // namespace

const char* AnimParamName(int32_t id) {
  return id >= 0 && id < kAnimParamCount ? kNames[id] : "";
}

int32_t AnimParamFromName(const char* name) {
  if (!name) return -1;
  for (int32_t id = 0; id < kAnimParamCount; ++id)
    if (std::strcmp(kNames[id], name) == 0) return id;
  return -1;
}

bool IsKeysOnlyParam(int32_t id) {
  switch (id) {
    case 15: case 19: case 20: case 21: case 22: case 23: case 46: return true;
    default: return false;
  }
}

bool IsForcedHoldParam(int32_t id) {
  switch (id) {
    case 15: case 19: case 20: case 21: case 23: case 24: case 25: case 46: return true;
    default: return false;
  }
}

// This set is the union of the two above: PauseType (22) comes from the keys-only ids, 24 and 25
// from the forced ones. A change to either list has to be repeated here.
bool IsDefaultHoldParam(int32_t id) {
  switch (id) {
    case 15: case 19: case 20: case 21: case 22: case 23: case 24: case 25: case 46: return true;
    default: return false;
  }
}

}  // namespace kesto

namespace kesto {

double MaxKeyValue(int32_t id) {
  switch (id) {
    case XScale: case YScale: case ZScale:
    case TexXScale: case TexX2Scale: case TexX3Scale: case TexX4Scale:
    case TexYScale: case TexY2Scale: case TexY3Scale: case TexY4Scale:
      return 1000.0;
    case RGBADiffuse:
      return 4294967295.0;
    default:
      return 1.0e6;
  }
}

bool BoundKeyValue(int32_t id, double& value) {
  // This test has to precede the clamp, which would pass NaN through unchanged. An XScale of -2500
  // becomes -1000.
  if (!std::isfinite(value)) return false;
  const double limit = MaxKeyValue(id);
  value = std::clamp(value, -limit, limit);
  return true;
}

}  // namespace kesto
