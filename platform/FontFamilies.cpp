#include "platform/FontFamilies.h"

#include <fontconfig/fontconfig.h>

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

}  // namespace

std::string InstalledFontFamily(const std::string& face) {
  if (face.empty()) return {};
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = FcInit() == FcTrue; });
  if (!ready) return {};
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
  for (int n = 1; standIn.empty() && FcPatternGetWithBinding(pattern, FC_FAMILY, n, &value, &binding) == FcResultMatch; ++n) {
    if (binding == FcValueBindingWeak) break;
    if (value.type == FcTypeString) standIn = ListedFamily(reinterpret_cast<const char*>(value.u.s));
  }
  FcPatternDestroy(pattern);
  return standIn;
}

}  // namespace kesto
