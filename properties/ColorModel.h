#pragma once
// The colour models the colour dialog edits in (red, green, blue 0..255 and hue 0..239, saturation and
// luminance 0..240 in integer steps) and the legal-colour test of NTSC and PAL video. The test keeps one
// process-wide set of tables for whichever standard was built last; only the user-interface thread uses
// them, so they are not locked.

#include "platform/WinTypes.h"

namespace kesto {

enum class VideoStandard : int { Ntsc = 0, Pal = 1 };

void RGBtoHSL(int red, int green, int blue, int& hue, int& saturation, int& luminance);
void HSLtoRGB(int hue, int saturation, int luminance, int& red, int& green, int& blue);

// Builds the legal-colour tables of a standard; they stay until the next build.
void BuildHotTables(VideoStandard standard);
inline void BuildHotTables(int standard) { BuildHotTables(standard == 1 ? VideoStandard::Pal : VideoStandard::Ntsc); }

// True when the colour exceeds the chroma or composite limit of the standard built last. White is exempt.
bool IsHotColor(int red, int green, int blue);

// The colour scaled down into the limits of the standard built last, red in the low byte.
COLORREF CorrectHotColor(int red, int green, int blue);

}  // namespace kesto
