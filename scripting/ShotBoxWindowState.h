#pragma once
// The shot box window's place kept between runs (section "Shot Box" of the macro settings): the frame
// rectangle fitted onto the work area, the list's column widths, the list width of the split and how
// the frame was shown.

#include <cstdint>
#include <vector>

namespace kesto {

struct ShotBoxRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const ShotBoxRect&) const = default;
};

enum class ShotBoxShow { Hidden = 0, Shown = 1, Minimised = 2, MainMinimised = 9 };

struct ShotBoxWindowState {
  bool hasPosition = false;
  ShotBoxRect position;
  std::vector<int> columns;
  int listWidth = 0;  // 0: none stored
  ShotBoxShow show = ShotBoxShow::Hidden;
};

// Fits a stored rectangle onto the work area: too wide or too high is cut to the work area, wholly
// left of or above it is moved onto its edge. False when the caption strip would not be reachable
// (wholly right of or below the work area), and the rectangle is not to be used.
bool FitShotBoxRect(ShotBoxRect& rect, const ShotBoxRect& workArea, int captionHeight);

// Writes the four values: 0, or the first registry error.
int32_t SaveShotBoxWindowState(const ShotBoxWindowState& state);
// Reads them; the error of "Position" or "Columns" (the caller hides the panel). A "Visible" that
// cannot be read leaves the panel hidden.
int32_t RestoreShotBoxWindowState(ShotBoxWindowState& state);

// The list width of the split: never narrower than the list in the panel's template.
inline int ClampShotBoxListWidth(int width, int templateWidth) { return width < templateWidth ? templateWidth : width; }

// Where the parts of the panel go for a client size, with margins of 11 pixels.
struct ShotBoxLayout {
  ShotBoxRect list, tabs;
  int buttonBottom = 0;  // the buttons' bottom line
};
ShotBoxLayout LayoutShotBox(int width, int height, int listWidth, int listBottomGap, int tabsBottomGap);
// A press less than 4 pixels right of the list's right edge starts the split drag.
inline bool IsOnShotBoxSplit(int x, const ShotBoxRect& list) { return x >= list.right && x < list.right + 4; }

}  // namespace kesto
