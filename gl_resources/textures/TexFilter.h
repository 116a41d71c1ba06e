#pragma once
// The texture filtering of an element: one byte per texture unit 0 to 3, packed into 32 bits with
// unit 0 lowest. Per byte: bits 0-2 minification, bits 3-4 magnification, bits 5-7 log2 anisotropy.
// A packed 0 is linear filtering without anisotropy on every unit.

#include <GL/gl.h>

#include <cstdint>

class CTexFilter {
public:
  explicit CTexFilter(uint32_t packed = 0) : m_packed(packed) {}
  virtual ~CTexFilter() = default;
  CTexFilter(const CTexFilter&) = default;
  CTexFilter& operator=(const CTexFilter&) = default;

  void SetPacked(uint32_t packed) { m_packed = packed; }
  uint32_t GetPacked() const { return m_packed; }

  // Units outside 0-3 are ignored by setters; getters answer GL_LINEAR, 1.0 and false for them.
  GLenum GetMinFilter(int unit) const;
  void SetMinFilter(GLenum filter, int unit);
  GLenum GetMagFilter(int unit) const;
  void SetMagFilter(GLenum filter, int unit);
  float GetAnisotropy(int unit) const;
  void SetAnisotropy(float level, int unit);
  bool UsesMipmaps(int unit) const;

  // Applies the unit's settings to the GL_TEXTURE_2D bound on the current context.
  void ApplyToBoundTexture(int unit) const;

private:
  static bool ValidUnit(int unit) { return unit >= 0 && unit <= 3; }
  uint32_t Byte(int unit) const { return (m_packed >> (unit * 8)) & 0xFF; }
  void SetBits(int unit, uint32_t mask, uint32_t value);

  uint32_t m_packed;
};
