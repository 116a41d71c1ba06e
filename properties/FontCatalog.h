#pragma once
// The fonts of the machine as the font bar, the font page and the font sample ask for them: the TrueType
// families (fontconfig), the styles of a family with their weights and italic switch, and the text
// metrics and space width of a LOGFONTA (FreeType), with the face the system actually chose for it.

#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace kesto {

struct FontStyleInfo {
  std::string name;  // the family's own style name ("Bold Italic")
  int weight = 400;  // Windows weight (400 regular, 700 bold)
  bool italic = false;
};

struct FontTextMetrics {
  int height = 0;           // ascent + descent in pixels
  int ascent = 0;
  int descent = 0;
  int internalLeading = 0;  // height − character (em) height
  std::string chosenFace;   // the family the system picked (differs from the request when it lacks it)
  bool valid = false;
};

namespace fonts {

// Every TrueType family installed, sorted case-insensitively, each once.
std::vector<std::string> TrueTypeFamilies();
// True when fontconfig knows a family of that name (case ignored) or one that stands in for it.
bool FamilyInstalled(const std::string& family);
// The styles of a family (or of its stand-in), sorted by weight then italic.
std::vector<FontStyleInfo> FamilyStyles(const std::string& face);
// Metrics of the font a LOGFONTA makes (height 0 counts as 50; positive heights are cell heights,
// negative ones character heights).
FontTextMetrics TextMetrics(const LOGFONTA& font);
// The advance of the space character in pixels (0 when the font cannot be loaded).
int SpaceWidth(const LOGFONTA& font);
// Windows weight of a fontconfig weight.
int WindowsWeight(int fcWeight);

}  // namespace fonts
}  // namespace kesto
