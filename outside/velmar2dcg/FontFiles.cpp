/*
 * Describes the wanted font as a fontconfig pattern and returns the file path of the closest
 * match, which may belong to another family when the named one is not installed.
 */
#include "outside/velmar2dcg/FontFiles.h"

#include <fontconfig/fontconfig.h>

#include <cstring>

std::string MatchFontFile(const LOGFONTA& font) {
  const std::string family(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE));
  const bool bold = font.lfWeight >= 600;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return {};
  if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, font.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // Both substitutions must run before FcFontMatch, which expects a completed pattern.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  std::string file;
  FcResult result;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
    FcChar8* path = nullptr;
    // The path belongs to match, so it is copied before match is destroyed.
    if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) file = reinterpret_cast<char*>(path);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return file;
}
