/*
 * Turns a depth and a corner depth into eight z heights, four per side, mirrored about z = 0. The
 * caller fills m_scale and m_cornerDepth first and then calls CalculateHeights; the heights are
 * stored, not computed on reading, so a later change to either input needs another call. The flags
 * and the texture repeat are carried along and do not affect the heights.
 */
#pragma once
// The construction parameters of one 3D character: scale (z is the depth), corner depth and the
// heights of the faces, corners and round rails that every builder places its points at.

#include <cstdint>

#include "text_geometry/SVector.h"

class ExtrusionData {
public:
  enum Flags : uint32_t { ScaleCorners = 0x1, Texture = 0x2, ScaleTextureWithObject = 0x4 };
  // The two constants add up to 1, which places the inner and outer round heights symmetrically
  // within the corner depth.
  static constexpr float kSin45 = 0.7071f;
  static constexpr float kOneMinusSin45 = 0.2929f;

  ExtrusionData() = default;
  ExtrusionData(const ExtrusionData&) = default;
  // Written out through Assign, unlike the defaulted copy constructor, so the two must be kept in
  // agreement.
  ExtrusionData& operator=(const ExtrusionData& other) {
    if (this != &other) Assign(other);
    return *this;
  }
  ~ExtrusionData() {}

  // Derives every height from the depth (scale z) and the corner depth; 1.
  int CalculateHeights() {
    // With scale z 10 and corner depth 1, h is 5: the front face lies at 5, the outer round at
    // 4.7071, the inner round at 4.2929 and the corner at 4, with the back at the same values
    // negated. The corner depth is not limited here; beyond h the front corner height falls below
    // the back one.
    float h = m_scale.z * 0.5f, c = m_cornerDepth;
    m_backFaceHeight = -h;
    m_backCornerHeight = -h + c;
    m_backInnerRoundHeight = -h + kSin45 * c;
    m_backOuterRoundHeight = -h + kOneMinusSin45 * c;
    m_frontFaceHeight = h;
    m_frontCornerHeight = h - c;
    m_frontInnerRoundHeight = h - kSin45 * c;
    m_frontOuterRoundHeight = h - kOneMinusSin45 * c;
    return 1;
  }

  uint32_t ShouldScaleCorners() const { return m_flags & ScaleCorners; }
  void SetScaleCorners() { m_flags |= ScaleCorners; }
  void ClearScaleCorners() { m_flags &= ~uint32_t(ScaleCorners); }
  uint32_t ShouldTexture() const { return m_flags & Texture; }
  void SetTexture() { m_flags |= Texture; }
  void ClearTexture() { m_flags &= ~uint32_t(Texture); }
  uint32_t ShouldScaleTextureWithObject() const { return m_flags & ScaleTextureWithObject; }
  void SetScaleTextureWithObject() { m_flags |= ScaleTextureWithObject; }
  void ClearScaleTextureWithObject() { m_flags &= ~uint32_t(ScaleTextureWithObject); }
  void SetTextureRepeat(float r) { m_textureRepeat = r; }
  float GetTextureRepeat() const { return m_textureRepeat; }

  float m_backCornerHeight = 0;
  float m_backInnerRoundHeight = 0;
  float m_backFaceHeight = 0;
  float m_backOuterRoundHeight = 0;
  float m_cornerDepth = 0;
  uint32_t m_flags = 0;
  float m_frontCornerHeight = 0;
  float m_frontInnerRoundHeight = 0;
  float m_frontFaceHeight = 0;
  float m_frontOuterRoundHeight = 0;
  CSVector m_scale{0, 0, 0};
  float m_textureRepeat = 1.0f;

private:
  // Lists the fields by hand: a new member must be added here too, or assignment would silently
  // keep the old value.
  void Assign(const ExtrusionData& o) {
    m_backCornerHeight = o.m_backCornerHeight;
    m_backInnerRoundHeight = o.m_backInnerRoundHeight;
    m_backFaceHeight = o.m_backFaceHeight;
    m_backOuterRoundHeight = o.m_backOuterRoundHeight;
    m_cornerDepth = o.m_cornerDepth;
    m_flags = o.m_flags;
    m_frontCornerHeight = o.m_frontCornerHeight;
    m_frontInnerRoundHeight = o.m_frontInnerRoundHeight;
    m_frontFaceHeight = o.m_frontFaceHeight;
    m_frontOuterRoundHeight = o.m_frontOuterRoundHeight;
    m_scale = o.m_scale;
    m_textureRepeat = o.m_textureRepeat;
  }
};
