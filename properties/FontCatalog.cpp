/*
 * Answers font questions from two sources: fontconfig lists families and styles, and FreeType
 * measures pixels once a LOGFONTA has been matched to a font file. The listing functions hand a
 * pattern to ForEachFont, keep the TrueType entries, drop repeats and sort. The measuring
 * functions hold one lock from opening a face to releasing it, because they share a single
 * FreeType library created on first use. If no face can be opened, they return zero or metrics
 * that are not marked valid.
 */
#include "properties/FontCatalog.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <strings.h>

#include "outside/velmar2dcg/FontFiles.h"
#include "platform/FontFamilies.h"

namespace kesto::fonts {
namespace {

bool LessNoCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; }

// Runs fn over the fonts fontconfig lists for a pattern with the given objects.
template <typename Fn>
void ForEachFont(FcPattern* pattern, FcObjectSet* objects, Fn fn) {
  // Takes over both arguments and frees them even when one is null and nothing is listed, so
  // callers must not use them afterwards. Strings that fn reads from a font belong to the set and
  // must be copied before it is destroyed.
  FcFontSet* set = (pattern && objects) ? FcFontList(nullptr, pattern, objects) : nullptr;
  if (set) {
    for (int i = 0; i < set->nfont; ++i) fn(set->fonts[i]);
    FcFontSetDestroy(set);
  }
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
}

bool IsTrueType(FcPattern* font) {
  FcChar8* format = nullptr;
  if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch || !format) return false;
  return strcasecmp(reinterpret_cast<const char*>(format), "TrueType") == 0;
}

std::mutex g_ftLock;
FT_Library g_ft = nullptr;

// The caller must hold g_ftLock and release the returned face with FT_Done_Face; null means there
// is no file, no library or no usable size.
FT_Face OpenFace(const LOGFONTA& font) {
  const std::string file = MatchFontFile(font);
  if (file.empty()) return nullptr;
  if (!g_ft && FT_Init_FreeType(&g_ft) != 0) return nullptr;
  FT_Face face = nullptr;
  if (FT_New_Face(g_ft, file.c_str(), 0, &face) != 0) return nullptr;
  // Sizes are in 1/64 pixel. A height of -40 asks for an em of 40 pixels (2560 units), while +40
  // asks for ascent plus descent to fill 40 pixels.
  const int height = font.lfHeight ? font.lfHeight : 50;
  FT_Size_RequestRec request{};
  request.type = height > 0 ? FT_SIZE_REQUEST_TYPE_CELL : FT_SIZE_REQUEST_TYPE_NOMINAL;
  request.height = FT_Long(std::abs(height)) * 64;
  if (FT_Request_Size(face, &request) != 0) {
    FT_Done_Face(face);
    return nullptr;
  }
  return face;
}

}  // namespace

// Bold in fontconfig is 200 and becomes 700; a weight fontconfig cannot convert gives -1 and falls
// back to 400.
int WindowsWeight(int fcWeight) {
  const int ot = FcWeightToOpenType(fcWeight);
  return ot > 0 ? ot : 400;
}

std::vector<std::string> TrueTypeFamilies() {
  std::vector<std::string> out;
  ForEachFont(FcPatternCreate(), FcObjectSetBuild(FC_FAMILY, FC_FONTFORMAT, nullptr), [&](FcPattern* font) {
    if (!IsTrueType(font)) return;
    FcChar8* family = nullptr;
    if (FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch && family)
      out.emplace_back(reinterpret_cast<const char*>(family));
  });
  // Sorting without regard to case puts spellings that differ only in case side by side, which
  // std::unique needs to remove them.
  std::sort(out.begin(), out.end(), LessNoCase);
  out.erase(std::unique(out.begin(), out.end(),
                        [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }),
            out.end());
  return out;
}

bool FamilyInstalled(const std::string& family) { return FontFaceInstalled(family); }

std::vector<FontStyleInfo> FamilyStyles(const std::string& face) {
  std::vector<FontStyleInfo> out;
  // A face the machine lacks has the styles of the family that stands in for it.
  const std::string family = InstalledFontFamily(face);
  if (family.empty()) return out;
  FcPattern* pattern = FcPatternCreate();
  if (pattern) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  ForEachFont(pattern, FcObjectSetBuild(FC_STYLE, FC_WEIGHT, FC_SLANT, FC_FONTFORMAT, nullptr), [&](FcPattern* font) {
    if (!IsTrueType(font)) return;
    FontStyleInfo info;
    FcChar8* style = nullptr;
    if (FcPatternGetString(font, FC_STYLE, 0, &style) == FcResultMatch && style) info.name = reinterpret_cast<const char*>(style);
    // These defaults remain when the font does not give the property as a plain integer, so such a
    // font counts as regular and upright.
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(font, FC_SLANT, 0, &slant);
    info.weight = WindowsWeight(weight);
    info.italic = slant != FC_SLANT_ROMAN;
    if (info.name.empty()) info.name = info.weight > 400 ? (info.italic ? "Bold Italic" : "Bold") : (info.italic ? "Italic" : "Regular");
    // Styles are told apart by name alone, so the first font listed under a name supplies its
    // weight and slant.
    for (const FontStyleInfo& known : out)
      if (known.name == info.name) return;
    out.push_back(info);
  });
  std::sort(out.begin(), out.end(), [](const FontStyleInfo& a, const FontStyleInfo& b) {
    return a.weight != b.weight ? a.weight < b.weight : (a.italic != b.italic ? !a.italic : a.name < b.name);
  });
  return out;
}

FontTextMetrics TextMetrics(const LOGFONTA& font) {
  FontTextMetrics m;
  std::lock_guard guard(g_ftLock);
  FT_Face face = OpenFace(font);
  if (!face) return m;
  m.ascent = int(std::lround(face->size->metrics.ascender / 64.0));
  // FreeType's descender is negative below the baseline, hence the sign change: -640 units become
  // a descent of 10 pixels.
  m.descent = int(std::lround(-face->size->metrics.descender / 64.0));
  m.height = m.ascent + m.descent;
  const int em = int(std::lround(face->size->metrics.y_ppem));
  // With ascent 46, descent 10 and an em of 50 the leading is 6; a font whose em exceeds its
  // height gets 0.
  m.internalLeading = std::max(0, m.height - em);
  m.chosenFace = face->family_name ? face->family_name : "";
  m.valid = true;
  FT_Done_Face(face);
  return m;
}

int SpaceWidth(const LOGFONTA& font) {
  std::lock_guard guard(g_ftLock);
  FT_Face face = OpenFace(font);
  if (!face) return 0;
  int width = 0;
  if (FT_Load_Char(face, ' ', FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0)
    width = int(std::lround(face->glyph->advance.x / 64.0));
  FT_Done_Face(face);
  return width;
}

}  // namespace kesto::fonts
