#pragma once
// The fixed video standards, raster comparison and the texture-size rounding that rasters need.

#include <cstdint>
#include <utility>

namespace kesto {

// Seven 32-bit words, laid out like the scene raster record so either can be copied into the other.
struct VideoResolution {
  int32_t width = 0;
  int32_t height = 0;
  int32_t aspectNumerator = 1;
  int32_t aspectDenominator = 1;
  int32_t reserved1 = 0;
  int32_t reserved2 = 0;
  float frameRate = 29.97f;
};
static_assert(sizeof(VideoResolution) == 28);

// Equal only when all six integers match as stored (12/10 is not 6/5) and the rates compare equal.
bool operator==(const VideoResolution& a, const VideoResolution& b);
inline bool operator!=(const VideoResolution& a, const VideoResolution& b) { return !(a == b); }

extern const VideoResolution ResNtscSquare;
extern const VideoResolution ResPalSquare;
extern const VideoResolution ResD1_525;
extern const VideoResolution ResD1_625;
extern const VideoResolution Res16x9_525;
extern const VideoResolution Res16x9_625;
extern const VideoResolution Res16x9_625Alt;
extern const VideoResolution ResHd1080i;
extern const VideoResolution ResHd1080i50;
extern const VideoResolution ResHd1080p24;
extern const VideoResolution ResHd720p;
extern const VideoResolution ResVga;

// Every preset record, the unused ones included.
constexpr int kPresetCount = 18;
const VideoResolution* GetResolutionPresets();

// One choice of the canvas resolution dialog: its control id and the preset it stands for.
struct ResolutionChoice {
  int controlId;
  const VideoResolution* resolution;
};
constexpr int kResolutionChoiceCount = 10;
const ResolutionChoice* GetResolutionChoices();
// The control id of the first choice equal to the raster, or 0 when none is.
int FindResolutionChoice(const VideoResolution& raster);

// The standard of that size among D1 525, D1 625, HD 1080i and HD 720p (rate not compared), else a
// square-pixel raster of that size at 29.97.
VideoResolution BuildResolution(int width, int height);

// The smallest power of two not below the input, at most 2048, divided by the divisor, at least 32;
// (0, 0) when either input is negative. A divisor of 0 counts as 1.
std::pair<int, int> ComputeTextureSize(int width, int height, unsigned divisor = 1);
int ComputeTextureSize(int size, unsigned divisor = 1);

// fmod, named as the callers know it.
double FmodSafe(double x, double y);

class CResolution {
public:
  // numerator / denominator * width / height; 0.0 when the height (or the denominator) is 0.
  static double GetDisplayAspect(const VideoResolution& raster);
  static double GetDisplayAspect(int width, int height, int aspectNumerator, int aspectDenominator);
  // True for the rasters the canvas treats as widescreen.
  static bool IsWidescreen(const VideoResolution& raster);
};

}  // namespace kesto
