#include "outside/mvttrans/MvtTrans.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace kesto {
namespace {

CMvtFont* g_programFonts = nullptr;

// The slot number of "(n)" at text[at]; -1 when there is none there. `end` receives the position
// after ")".
int SlotAt(const std::string& text, size_t at, size_t* end) {
  if (at >= text.size() || text[at] != '(') return -1;
  size_t i = at + 1;
  long number = 0;
  const size_t first = i;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    if (number < 1000000) number = number * 10 + (text[i] - '0');
    ++i;
  }
  if (i == first || i >= text.size() || text[i] != ')') return -1;
  if (end) *end = i + 1;
  return number > 1000000 ? 1000000 : int(number);
}

}  // namespace

const std::string& CMvtFont::FaceName(int slot) const {
  static const std::string none;
  return slot >= 0 && slot < kMorventFontSlots ? m_faces[size_t(slot)] : none;
}

bool CMvtFont::SetFontName(int slot, const std::string& name) {
  if (slot < 0 || slot >= kMorventFontSlots) return false;
  m_faces[size_t(slot)] = name;
  return true;
}

bool IsMorventFont(const LOGFONTA& font) {
  const std::string face(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE));
  static constexpr const char kPrefix[] = "Morvent ";
  if (face.compare(0, sizeof kPrefix - 1, kPrefix) != 0) return false;
  size_t end = 0;
  const int slot = SlotAt(face, sizeof kPrefix - 1, &end);
  return slot >= 0 && slot < kMorventFontSlots && (end == face.size() || face[end] == ' ');
}

bool IsMorventFaceLoaded(const CMvtFont* fonts, const std::string& face) {
  if (!fonts) return false;
  for (size_t at = face.find('('); at != std::string::npos; at = face.find('(', at + 1)) {
    const int slot = SlotAt(face, at, nullptr);
    if (slot >= 0) return slot < kMorventFontSlots && fonts->IsValidFontIndex(slot);
  }
  for (int slot = 0; slot < kMorventFontSlots; ++slot) {
    const std::string& name = fonts->FaceName(slot);
    if (!name.empty() && strcasecmp(name.c_str(), face.c_str()) == 0) return true;
  }
  return false;
}

CMvtFont* GetProgramMorventFonts() { return g_programFonts; }
void SetProgramMorventFonts(CMvtFont* fonts) { g_programFonts = fonts; }

}  // namespace kesto
