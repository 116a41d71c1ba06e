/*
 * Packs the filter settings of four texture units into one 32-bit word and hands one unit's
 * settings to GL. The setters encode a value and write it through SetBits, so a change touches one
 * field of one unit. The getters decode a unit's byte, and codes without a filter of their own
 * read as GL_LINEAR. ApplyToBoundTexture works through the getters and needs a current context
 * with the texture already bound.
 */
#include "gl_resources/textures/TexFilter.h"

#include <GL/glext.h>

#include <cmath>

namespace {

constexpr uint32_t kMinMask = 0x07;
constexpr uint32_t kMagMask = 0x18;
constexpr uint32_t kAnisoMask = 0xE0;

// Minification codes 1 to 6, in order.
constexpr GLenum kMinFilters[] = {GL_NEAREST, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR,
                                  GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR};

// glGetError hands back one flag per call, so the queue is emptied in a loop.
bool RaisedError() {
  bool raised = false;
  while (glGetError() != GL_NO_ERROR) raised = true;
  return raised;
}

}  // namespace

void CTexFilter::SetBits(int unit, uint32_t mask, uint32_t value) {
  const int shift = unit * 8;
  // Unit 1 with mask 0x18 and value 0x08 shifts by 8: bits 11-12 are cleared and bit 11 is set.
  m_packed = (m_packed & ~(mask << shift)) | ((value & mask) << shift);
}

GLenum CTexFilter::GetMinFilter(int unit) const {
  if (!ValidUnit(unit)) return GL_LINEAR;
  const uint32_t code = Byte(unit) & kMinMask;
  return code >= 1 && code <= 6 ? kMinFilters[code - 1] : GL_LINEAR;
}

void CTexFilter::SetMinFilter(GLenum filter, int unit) {
  if (!ValidUnit(unit)) return;
  // A filter not in the table stays 0, which reads back as GL_LINEAR.
  uint32_t code = 0;
  for (uint32_t i = 0; i < 6; ++i)
    if (kMinFilters[i] == filter) code = i + 1;
  SetBits(unit, kMinMask, code);
}

GLenum CTexFilter::GetMagFilter(int unit) const {
  if (!ValidUnit(unit)) return GL_LINEAR;
  return ((Byte(unit) & kMagMask) >> 3) == 1 ? GL_NEAREST : GL_LINEAR;
}

void CTexFilter::SetMagFilter(GLenum filter, int unit) {
  if (!ValidUnit(unit)) return;
  const uint32_t code = filter == GL_NEAREST ? 1 : filter == GL_LINEAR ? 2 : 0;
  SetBits(unit, kMagMask, code << 3);
}

float CTexFilter::GetAnisotropy(int unit) const {
  if (!ValidUnit(unit)) return 1.0f;
  return float(1u << ((Byte(unit) & kAnisoMask) >> 5));
}

void CTexFilter::SetAnisotropy(float level, int unit) {
  if (!ValidUnit(unit)) return;
  // Levels outside 1 to 128 do not fit the three bits: they are held at the nearest end.
  double exponent = level > 0 ? std::round(std::log10(double(level)) / std::log10(2.0)) : 0.0;
  if (exponent < 0) exponent = 0;
  if (exponent > 7) exponent = 7;
  // Rounding acts on the exponent: level 6 has log2 of about 2.58, is stored as 3 and reads back
  // as 8.
  SetBits(unit, kAnisoMask, uint32_t(exponent) << 5);
}

bool CTexFilter::UsesMipmaps(int unit) const {
  if (!ValidUnit(unit)) return false;
  const uint32_t code = Byte(unit) & kMinMask;
  return code >= 3 && code <= 6;
}

void CTexFilter::ApplyToBoundTexture(int unit) const {
  RaisedError();  // an error left by earlier work is not ours
  GLfloat maximum = 1.0f;
  glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maximum);
  if (RaisedError()) maximum = 1.0f;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(GetMinFilter(unit)));
  if (RaisedError()) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // With the filter refused, anisotropy is held at 1 as well.
    maximum = 1.0f;
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(GetMagFilter(unit)));
  float level = GetAnisotropy(unit);
  if (level > maximum) level = maximum;
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, level);
  RaisedError();  // a driver without the extension refuses the last call; nothing else to do
}
