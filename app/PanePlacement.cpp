/*
 * Keeps a window placement as separate integers in one profile section. Restoring fills the
 * caller's placement only after all four edges were found and enclose an area, so on false the old
 * values stand.
 */
#include "app/PanePlacement.h"

#include <optional>

#include "platform/Profile.h"

namespace kesto {

void SavePanePlacement(const std::string& section, const PanePlacement& placement) {
  WriteProfileInt(section, "Left", placement.rect.left);
  WriteProfileInt(section, "Top", placement.rect.top);
  WriteProfileInt(section, "Right", placement.rect.right);
  WriteProfileInt(section, "Bottom", placement.rect.bottom);
  WriteProfileInt(section, "Show", placement.shown ? 1 : 0);
  // The layout record's show command, which the layout restore reads.
  WriteProfileInt(section, "Visible", placement.shown ? 5 : 0);
}

bool RestorePanePlacement(const std::string& section, PanePlacement& placement) {
  const std::optional<uint32_t> left = GetProfileDword(section, "Left");
  const std::optional<uint32_t> top = GetProfileDword(section, "Top");
  const std::optional<uint32_t> right = GetProfileDword(section, "Right");
  const std::optional<uint32_t> bottom = GetProfileDword(section, "Bottom");
  if (!left || !top || !right || !bottom) return false;
  // The edges are stored as unsigned words; the casts bring back the sign, so 0xFFFFFFF6 becomes
  // -10.
  const RECT rect{LONG(*left), LONG(*top), LONG(*right), LONG(*bottom)};
  if (rect.right <= rect.left || rect.bottom <= rect.top) return false;
  placement.rect = rect;
  // A section without "Show" counts as shown, and "Visible" is not consulted here.
  placement.shown = GetProfileInt(section, "Show", 1) != 0;
  return true;
}

bool RegistrySectionExists(const std::string& section) { return ProfileSectionExists(section); }

}  // namespace kesto
