#pragma once
// The 48 animated parameters of a node: the key of a track in an animation and the index of the
// parameter's value in a FrameValues record.

#include <cstdint>

namespace kesto {

enum AnimParam : int32_t {
  XPosition = 0, YPosition = 1, ZPosition = 2,
  XRotation = 3, YRotation = 4, ZRotation = 5,
  XScale = 6, YScale = 7, ZScale = 8,
  XCenter = 9, YCenter = 10, ZCenter = 11,
  RGBADiffuse = 12, Focus = 13, Shine = 14,
  LoopEnabled = 15, Transparency = 16, EffectPct = 17, Unused = 18,
  LoopFrames = 19, LoopIterations = 20,
  PauseEnabled = 21, PauseType = 22, PauseTimeout = 23,
  ITVEventType = 24, AoE = 25,
  Tex1XPos = 26, Tex2XPos = 27, Tex3XPos = 28, Tex4XPos = 29,
  Tex1YPos = 30, Tex2YPos = 31, Tex3YPos = 32, Tex4YPos = 33,
  TexRot = 34, Tex2Rot = 35, Tex3Rot = 36, Tex4Rot = 37,
  TexXScale = 38, TexX2Scale = 39, TexX3Scale = 40, TexX4Scale = 41,
  TexYScale = 42, TexY2Scale = 43, TexY3Scale = 44, TexY4Scale = 45,
  PlaybackEvent = 46, LODBias = 47,
};

constexpr int32_t kAnimParamCount = 48;

// The parameter's name as shown and scripted; empty text for an id outside 0-47.
const char* AnimParamName(int32_t id);
// Id of a name (exact spelling), -1 when unknown.
int32_t AnimParamFromName(const char* name);

// Values only at their keys: 0 between keys and after the last one.
bool IsKeysOnlyParam(int32_t id);
// Always get hold interpolation when keyed (PauseType is forced conditionally, see CKeyTrack::ForceHoldMode).
bool IsForcedHoldParam(int32_t id);
// The mode reverse and normalise assign: 2 for these ids, 0 for the others.
bool IsDefaultHoldParam(int32_t id);
inline int32_t DefaultHoldMode(int32_t id) { return IsDefaultHoldParam(id) ? 2 : 0; }

// The largest magnitude a key value of the parameter may have as read from a file: scales up to 1000
// times, packed colours their 32 bits, everything else a million (pixels, degrees, frames). Values
// beyond it would overflow the integer positions and sizes the drawing works out from them.
double MaxKeyValue(int32_t id);
// A key value read from a file, clamped to the parameter's range; false for NaN and infinities.
bool BoundKeyValue(int32_t id, double& value);

// Byte offset of a parameter's double in a FrameValues record, -1 for an id outside 0-47.
inline int32_t KeyParamOffset(int32_t id) { return id >= 0 && id < kAnimParamCount ? id * 8 : -1; }

// Interpolation modes of a key.
enum KeyMode : int32_t {
  ModeDefault = -1, ModeLinear = 0, ModeSmooth = 1, ModeHold = 2,
  ModeEaseIn = 3, ModeEaseOut = 4, ModeEaseInOut = 5, ModeEaseOutIn = 6,
};
inline bool IsEaseMode(int32_t mode) { return mode >= 3 && mode <= 6; }

}  // namespace kesto
