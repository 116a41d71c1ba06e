/*
 * Asks fontconfig for the closest scalable font to a logical font, keeps the file, face index and
 * family it names, and opens a font handle on that file. A new request first discards the previous
 * result, so a failed one leaves no file and no handle. The object owns the handle and deletes it
 * on destruction or replacement.
 */
#include "text_geometry/Font.h"

#include <fontconfig/fontconfig.h>

#include <cstring>
#include <filesystem>
#include <mutex>

#include "text_geometry/GeometryError.h"

namespace {

// Limits FcInit to one run per process, even with several threads; a failed start is remembered
// and not retried.
std::once_flag g_fontconfigOnce;
bool g_fontconfigReady = false;

// The length is bounded because a face name that fills the whole array has no terminator.
std::string FaceName(const LOGFONTA& lf) {
  return std::string(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
}

int FontconfigWeight(LONG weight) {
  // Zero and negative weights mean no preference and become regular; above, 1000 is the ceiling,
  // so 1200 is treated as 1000.
  if (weight <= 0) return FC_WEIGHT_REGULAR;  // FW_DONTCARE
  return FcWeightFromOpenType(weight > 1000 ? 1000 : int(weight));
}

}  // namespace

CFont::~CFont() {
  if (m_handle) kesto::DeleteObject(m_handle);
}

bool CFont::CreateFontIndirect(const LOGFONTA& logFont) {
  std::call_once(g_fontconfigOnce, [] { g_fontconfigReady = FcInit() == FcTrue; });
  if (m_handle) kesto::DeleteObject(m_handle);
  m_handle = nullptr;
  m_file.clear();
  m_family.clear();
  m_faceIndex = 0;
  m_logFont = logFont;
  if (!g_fontconfigReady) {
    ReportGeometryError("the font system could not be started");
    return false;
  }

  std::string face = FaceName(logFont);
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  FcPatternAddString(pattern, FC_FAMILY,
                     reinterpret_cast<const FcChar8*>(face.empty() ? "sans-serif" : face.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, FontconfigWeight(logFont.lfWeight));
  FcPatternAddInteger(pattern, FC_SLANT, logFont.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Both substitutions have to precede the match: they add the configured aliases and fill in
  // defaults that FcFontMatch relies on.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);

  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) {
    ReportGeometryError("no font file found for the face \"" + face + "\"");
    return false;
  }

  FcChar8* file = nullptr;
  FcChar8* family = nullptr;
  int index = 0;
  // The strings belong to the match pattern, so they are copied before it is destroyed.
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) m_file = reinterpret_cast<char*>(file);
  if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family)
    m_family = reinterpret_cast<char*>(family);
  if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) m_faceIndex = index;
  FcPatternDestroy(match);

  std::error_code error;
  // The error_code overload reports a file system failure as false instead of throwing.
  if (m_file.empty() || !std::filesystem::is_regular_file(m_file, error)) {
    ReportGeometryError("no readable font file for the face \"" + face + "\"");
    m_file.clear();
    m_family.clear();
    return false;
  }
  m_handle = kesto::CreateFontFromFile(logFont, m_file, m_faceIndex);
  if (!m_handle) {
    ReportGeometryError("the font file \"" + m_file + "\" cannot be read");
    m_file.clear();
    m_family.clear();
    return false;
  }
  return true;
}
