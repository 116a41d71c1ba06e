/*
 * Answers which installed font family draws a given face name, and lists the installed outline
 * fonts with their file names, both by querying fontconfig. A face name is first looked up as it
 * stands, then through the aliases fontconfig adds for it. Both public functions start fontconfig
 * through one shared run-once step and return an empty result when that fails. The strings
 * fontconfig hands out belong to its patterns and sets, so they are copied before those are
 * destroyed.
 */
#include "platform/FontFamilies.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <mutex>
#include <strings.h>

namespace kesto {
namespace {

// The family of an installed font named exactly `family` (case ignored), as the font spells it.
std::string ListedFamily(const char* family) {
  std::string found;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  if (pattern && objects) {
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    if (FcFontSet* set = FcFontList(nullptr, pattern, objects)) {
      for (int i = 0; i < set->nfont && found.empty(); ++i) {
        FcChar8* name = nullptr;
        // One font can carry several family names, so they are compared one by one and the name
        // that matched is returned, in the font's own spelling.
        for (int n = 0; found.empty() && FcPatternGetString(set->fonts[i], FC_FAMILY, n, &name) == FcResultMatch; ++n)
          if (strcasecmp(reinterpret_cast<const char*>(name), family) == 0) found = reinterpret_cast<const char*>(name);
      }
      FcFontSetDestroy(set);
    }
  }
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  return found;
}

bool FontconfigReady() {
  static std::once_flag once;
  static bool ready = false;
  // The result of the one attempt is kept: after a failed FcInit, later calls report false without
  // trying again.
  std::call_once(once, [] { ready = FcInit() == FcTrue; });
  return ready;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> InstalledFontFiles() {
  std::vector<std::pair<std::string, std::string>> fonts;
  if (!FontconfigReady()) return fonts;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, nullptr);
  if (pattern && objects) {
    if (FcFontSet* set = FcFontList(nullptr, pattern, objects)) {
      for (int i = 0; i < set->nfont; ++i) {
        FcChar8 *family = nullptr, *style = nullptr, *file = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch ||
            FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
          continue;
        std::string path = reinterpret_cast<const char*>(file);
        // The folder is cut off first, so that a dot in a folder name is not mistaken for the
        // start of the file's extension.
        if (const size_t slash = path.find_last_of('/'); slash != std::string::npos) path.erase(0, slash + 1);
        // Outline fonts only, as the table lists them; a regular face goes by its family alone.
        const size_t dot = path.find_last_of('.');
        const std::string kind = dot == std::string::npos ? std::string() : path.substr(dot + 1);
        if (strcasecmp(kind.c_str(), "ttf") != 0 && strcasecmp(kind.c_str(), "otf") != 0 &&
            strcasecmp(kind.c_str(), "ttc") != 0)
          continue;
        std::string name = reinterpret_cast<const char*>(family);
        if (FcPatternGetString(set->fonts[i], FC_STYLE, 0, &style) == FcResultMatch) {
          const char* s = reinterpret_cast<const char*>(style);
          const bool regular = strcasecmp(s, "Regular") == 0 || strcasecmp(s, "Book") == 0 ||
                               strcasecmp(s, "Roman") == 0 || strcasecmp(s, "Normal") == 0;
          // Family "DejaVu Sans" with style "Bold" in DejaVuSans-Bold.ttf gives the pair "DejaVu
          // Sans Bold (TrueType)" and "DejaVuSans-Bold.ttf"; the style "Book" would add nothing to
          // the name.
          if (!regular) name += std::string(" ") + s;
        }
        fonts.emplace_back(name + " (TrueType)", path);
      }
      FcFontSetDestroy(set);
    }
  }
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  std::sort(fonts.begin(), fonts.end());
  return fonts;
}


std::string InstalledFontFamily(const std::string& face) {
  if (face.empty()) return {};
  if (!FontconfigReady()) return {};
  if (std::string own = ListedFamily(face.c_str()); !own.empty()) return own;
  // The configuration binds a face's metric-compatible stand-ins strongly, right after the face; the
  // generic fallbacks that follow are bound weakly and stand in for every face alike.
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return {};
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  std::string standIn;
  FcValue value;
  FcValueBinding binding = FcValueBindingWeak;
  // Value 0 is the face itself, which ListedFamily has just failed to find, so the walk starts at
  // 1. Strongly bound names are tried in order until one is installed; for Arial that can be
  // Liberation Sans.
  for (int n = 1; standIn.empty() && FcPatternGetWithBinding(pattern, FC_FAMILY, n, &value, &binding) == FcResultMatch; ++n) {
    if (binding == FcValueBindingWeak) break;
    if (value.type == FcTypeString) standIn = ListedFamily(reinterpret_cast<const char*>(value.u.s));
  }
  FcPatternDestroy(pattern);
  return standIn;
}

}  // namespace kesto
