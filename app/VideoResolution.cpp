/*
 * Holds the table of video standards and answers questions about rasters by comparing them with
 * its records. Dialog choices and the widescreen test need a full match through operator==, while
 * BuildResolution goes by size alone and supplies the missing aspect and rate itself. The texture
 * and aspect functions are plain arithmetic and use no table.
 */
#include "app/VideoResolution.h"

#include <cmath>

namespace kesto {

// The rate is compared exactly, so a raster at 30.0 does not equal a preset at 29.97f.
bool operator==(const VideoResolution& a, const VideoResolution& b) {
  return a.width == b.width && a.height == b.height && a.aspectNumerator == b.aspectNumerator &&
         a.aspectDenominator == b.aspectDenominator && a.reserved1 == b.reserved1 &&
         a.reserved2 == b.reserved2 && a.frameRate == b.frameRate;
}

namespace {

// Both reserved words are zero, so a raster with anything else in them equals no preset.
constexpr VideoResolution Make(int w, int h, int num, int den, float rate) {
  return VideoResolution{w, h, num, den, 0, 0, rate};
}

// Twelve named standards first; the last six records are spare copies that nothing looks up.
const VideoResolution kPresets[kPresetCount] = {
    Make(648, 486, 1, 1, 29.97f),       Make(768, 576, 1, 1, 25.0f),
    Make(720, 486, 9, 10, 29.97f),      Make(720, 576, 1067, 1000, 25.0f),
    Make(720, 486, 12, 10, 29.97f),     Make(720, 576, 1422, 1000, 25.0f),
    Make(720, 576, 14, 10, 25.0f),      Make(1920, 1080, 1, 1, 29.97f),
    Make(1920, 1080, 1, 1, 25.0f),      Make(1920, 1080, 1, 1, 24.0f),
    Make(1280, 720, 1, 1, 59.94f),      Make(640, 480, 1, 1, 29.97f),
    Make(720, 486, 9, 10, 29.97f),      Make(720, 576, 1067, 1000, 25.0f),
    Make(720, 486, 9, 10, 29.97f),      Make(720, 576, 1067, 1000, 25.0f),
    Make(1920, 1080, 1, 1, 29.97f),     Make(1280, 720, 1, 1, 59.94f),
};

}  // namespace

// These names are copies of the records. Compare them by value, as their addresses are not those
// that GetResolutionChoices hands out.
const VideoResolution ResNtscSquare = kPresets[0];
const VideoResolution ResPalSquare = kPresets[1];
const VideoResolution ResD1_525 = kPresets[2];
const VideoResolution ResD1_625 = kPresets[3];
const VideoResolution Res16x9_525 = kPresets[4];
const VideoResolution Res16x9_625 = kPresets[5];
const VideoResolution Res16x9_625Alt = kPresets[6];
const VideoResolution ResHd1080i = kPresets[7];
const VideoResolution ResHd1080i50 = kPresets[8];
const VideoResolution ResHd1080p24 = kPresets[9];
const VideoResolution ResHd720p = kPresets[10];
const VideoResolution ResVga = kPresets[11];

const VideoResolution* GetResolutionPresets() { return kPresets; }

const ResolutionChoice* GetResolutionChoices() {
  // Pointers into kPresets, so the table is valid whatever the order of static initialisation.
  static const ResolutionChoice choices[kResolutionChoiceCount] = {
      {1486, &kPresets[0]}, {1482, &kPresets[1]}, {1483, &kPresets[2]}, {1481, &kPresets[3]},
      {1484, &kPresets[10]}, {1485, &kPresets[7]}, {1643, &kPresets[4]}, {1645, &kPresets[5]},
      {1755, &kPresets[9]}, {1756, &kPresets[8]},
  };
  return choices;
}

// The 720x576 raster with aspect 14/10 and the 640x480 one are presets without a choice, so they
// give 0.
int FindResolutionChoice(const VideoResolution& raster) {
  const ResolutionChoice* choices = GetResolutionChoices();
  for (int i = 0; i < kResolutionChoiceCount; ++i) {
    if (*choices[i].resolution == raster) return choices[i].controlId;
  }
  return 0;
}

VideoResolution BuildResolution(int width, int height) {
  // Size cannot tell 4:3 from wide, so 720x486 always comes back with aspect 9/10, not 12/10.
  // 768x576 is not in this list and gets 29.97, so it does not equal the 25 frame preset of that
  // size.
  const VideoResolution* standards[] = {&kPresets[2], &kPresets[3], &kPresets[7], &kPresets[10]};
  for (const VideoResolution* standard : standards) {
    if (float(standard->width) == float(width) && float(standard->height) == float(height)) return *standard;
  }
  return Make(width, height, 1, 1, 29.97f);
}

int ComputeTextureSize(int size, unsigned divisor) {
  if (size < 0) return 0;
  // The last doubling happens at 1024, which makes 2048 the ceiling: 720 gives 1024, and 5000
  // gives 2048.
  unsigned power = 1;
  while (power < unsigned(size) && power <= 1024) power *= 2;
  // Division follows the rounding, so 720 with divisor 4 gives 256, and 40 with divisor 4 goes
  // from 64 to 16 and is raised to 32. A divisor of 3 leaves no power of two: 1024 becomes 341.
  power /= divisor == 0 ? 1 : divisor;
  return int(power < 32 ? 32 : power);
}

// Each side is rounded on its own: 720x486 gives 1024x512.
std::pair<int, int> ComputeTextureSize(int width, int height, unsigned divisor) {
  if (width < 0 || height < 0) return {0, 0};
  return {ComputeTextureSize(width, divisor), ComputeTextureSize(height, divisor)};
}

// The result takes the sign of x, so -1 with 360 gives -1, not 359.
double FmodSafe(double x, double y) { return std::fmod(x, y); }

double CResolution::GetDisplayAspect(int width, int height, int aspectNumerator, int aspectDenominator) {
  if (height == 0 || aspectDenominator == 0) return 0.0;
  // The casts prevent integer division, which would make 9/10 zero. For 720x486 at 9/10 the result
  // is about 1.333.
  return double(aspectNumerator) / double(aspectDenominator) * double(width) / double(height);
}

double CResolution::GetDisplayAspect(const VideoResolution& raster) {
  return GetDisplayAspect(raster.width, raster.height, raster.aspectNumerator, raster.aspectDenominator);
}

// Goes by exact match, not by display aspect: 1920x1080 at 59.94 is not in the list and gives
// false.
bool CResolution::IsWidescreen(const VideoResolution& raster) {
  const VideoResolution* wide[] = {&kPresets[4], &kPresets[5], &kPresets[6], &kPresets[7],
                                   &kPresets[8], &kPresets[9], &kPresets[10]};
  for (const VideoResolution* standard : wide) {
    if (*standard == raster) return true;
  }
  return false;
}

}  // namespace kesto
