/*
 * Measures characters with FreeType at the size a style's LOGFONTA asks for. Measure takes the
 * lock, gets a sized face from FaceFor, which finds the file through FontFileFor, and scales the
 * widths by the style's aspect. Files and faces are cached for the life of the object, failed
 * lookups included. Without a library, a face or a loadable glyph, m_fallback measures instead.
 */
#include "outside/velmar2dcg/FontMetrics.h"

#include "outside/velmar2dcg/FontFiles.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdlib>

struct CFontMetrics::Face {
  FT_Face face = nullptr;
  ~Face() {
    if (face) FT_Done_Face(face);
  }
};

CFontMetrics::CFontMetrics() {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) == 0) m_library = lib;
}

CFontMetrics::~CFontMetrics() {
  // Faces go first, because FT_Done_FreeType frees the faces still open and FT_Done_Face must not
  // run on them afterwards.
  m_faces.clear();
  if (m_library) FT_Done_FreeType(static_cast<FT_Library>(m_library));
}

std::string CFontMetrics::FontFileFor(const LOGFONTA& font) {
  const std::string family(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE));
  const bool bold = font.lfWeight >= 600;
  const auto key = std::make_tuple(family, bold ? 1 : 0, font.lfItalic != 0);
  auto it = m_files.find(key);
  if (it != m_files.end()) return it->second;
  const std::string file = MatchFontFile(font);
  m_files[key] = file;
  return file;
}

CFontMetrics::Face* CFontMetrics::FaceFor(const LOGFONTA& font) {
  // The key holds the substituted height, so 0 and -50 share one face.
  const int height = font.lfHeight ? font.lfHeight : -50;
  const FaceKey key{std::string(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE)), font.lfWeight >= 600,
                    font.lfItalic != 0, height};
  auto it = m_faces.find(key);
  if (it != m_faces.end()) return it->second.get();
  auto face = std::make_unique<Face>();
  const std::string file = FontFileFor(font);
  if (file.empty() || FT_New_Face(static_cast<FT_Library>(m_library), file.c_str(), 0, &face->face) != 0) {
    face->face = nullptr;
  } else {
    // Positive heights are cell heights, negative ones character (em) heights.
    FT_Size_RequestRec request{};
    request.type = height > 0 ? FT_SIZE_REQUEST_TYPE_CELL : FT_SIZE_REQUEST_TYPE_NOMINAL;
    // Sizes are in 1/64 pixel: a height of -50 requests 3200.
    request.height = FT_Long(std::abs(height)) * 64;
    if (FT_Request_Size(face->face, &request) != 0) {
      FT_Done_Face(face->face);
      face->face = nullptr;
    }
  }
  Face* raw = face.get();
  m_faces.emplace(key, std::move(face));
  return raw;
}

GlyphMetrics CFontMetrics::Measure(char16_t code, const CTextStyle& style) {
  if (!m_library) return m_fallback.Measure(code, style);
  std::lock_guard guard(m_lock);
  Face* f = FaceFor(style.m_Font);
  if (!f || !f->face) return m_fallback.Measure(code, style);
  FT_Face face = f->face;
  const double aspect = style.m_Eff.m_Aspect > 0 ? style.m_Eff.m_Aspect : 1.0;
  GlyphMetrics m;
  m.ascent = std::round(face->size->metrics.ascender / 64.0);
  // The descender is negative below the baseline, so 2560 and -640 give 50 pixels.
  m.height = std::round((face->size->metrics.ascender - face->size->metrics.descender) / 64.0);
  // A set space width replaces the font's own and is not scaled by the aspect.
  if (code == u' ' && style.m_Eff.m_SpaceWidth > 0) {
    m.advance = m.width = style.m_Eff.m_SpaceWidth;
    return m;
  }
  if (FT_Load_Char(face, code, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return m_fallback.Measure(code, style);
  // An advance of 1600 is 25 pixels, or 30 at aspect 1.2.
  m.advance = std::round(face->glyph->advance.x / 64.0 * aspect);
  m.width = std::round(face->glyph->metrics.width / 64.0 * aspect);
  return m;
}
