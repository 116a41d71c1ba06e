/*
 * Fills, blends and saves a picture and uploads it as a GL texture. Each change of pixels sets the
 * dirty flag; GenerateTex sends the whole picture to GL and clears it, so an unchanged picture is
 * not uploaded again by LoadTex.
 */
#include "outside/velmar2dcg/TextureDIB.h"

#include <GL/gl.h>
#include <Magick++.h>

#include <algorithm>

CTextureDIB::~CTextureDIB() = default;  // the texture belongs to its context, which deletes it with itself

bool CTextureDIB::CreateDIB(int width, int height) {
  // Marked before the outcome is known, so even a failed call sends the next LoadTex through
  // GenerateTex.
  m_bDirty = true;
  return m_dib.Create(width, height);
}

bool CTextureDIB::Read(const std::string& path) {
  m_bDirty = true;
  return m_dib.CreateDibFromFile(path, 0, 0, nullptr, 0, true);
}

bool CTextureDIB::Write(const std::string& path) const {
  if (!m_dib.IsValid()) return false;
  try {
    Magick::Image img(size_t(m_dib.Width()), size_t(m_dib.Height()), "RGBA", Magick::CharPixel, m_dib.Pixels());
    img.write(path);
    return true;
  } catch (const std::exception& e) {
    CDib::M_sLastImageMagickErr = e.what();
    return false;
  }
}

void CTextureDIB::OverlayTex(const CDib& picture, int x, int y) {
  if (!m_dib.IsValid() || !picture.IsValid()) return;
  uint8_t* dst = m_dib.Pixels();
  const uint8_t* src = picture.Pixels();
  for (int sy = 0; sy < picture.Height(); ++sy) {
    const int dy = y + sy;
    if (dy < 0 || dy >= m_dib.Height()) continue;
    for (int sx = 0; sx < picture.Width(); ++sx) {
      const int dx = x + sx;
      if (dx < 0 || dx >= m_dib.Width()) continue;
      const uint8_t* s = src + (size_t(sy) * picture.Width() + sx) * 4;
      uint8_t* d = dst + (size_t(dy) * m_dib.Width() + dx) * 4;
      const unsigned a = s[3];
      // Adding 127 rounds to the nearest value: 200 at alpha 128 over 100 gives 38427 / 255 = 150.
      for (int k = 0; k < 3; ++k) d[k] = uint8_t((s[k] * a + d[k] * (255 - a) + 127) / 255);
      d[3] = uint8_t(std::min(255u, a + d[3] * (255 - a) / 255));
    }
  }
  m_bDirty = true;
}

unsigned CTextureDIB::GenerateTex() {
  if (!m_dib.IsValid()) return 0;
  // The name is made once and reused, so later uploads replace the picture under the same name.
  if (!m_texture) {
    GLuint name = 0;
    glGenTextures(1, &name);
    if (!name) return 0;
    m_texture = name;
  }
  glBindTexture(GL_TEXTURE_2D, m_texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // GL's default minifying filter needs mipmaps; with only level 0 loaded the texture would be
  // incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, m_dib.Width(), m_dib.Height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, m_dib.Pixels());
  m_bDirty = false;
  return m_texture;
}
