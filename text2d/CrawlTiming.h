#pragma once
// The arithmetic of crawl, roll and type-on timing: the rate a duration gives, the duration a rate gives,
// where generated pauses fall, and the fade-in alpha of type-on blocks. The text window gathers the
// extents and counts; these functions only compute, so they can be checked against plain numbers.

#include <cstdint>
#include <vector>

#include "platform/WinTypes.h"

namespace kesto {

// The nearest 32-bit integer, halves away from zero.
inline int32_t RoundToLong(double x) { return x >= 0 ? int32_t(x + 0.5) : int32_t(x - 0.5); }

// What a rate or duration depends on.
struct TimingExtent {
  int kind = 0;                // 1 crawl, 2 roll, 6 type-on
  RECT bounds{0, 0, 0, 0};     // the text's bounds (with the window's rectangle for durations)
  RECT extreme{0, 0, 0, 0};    // the element with the greatest right (crawl) or bottom (roll) edge
  float drawn[4] = {0, 0, 0, 0};  // the window as last drawn: left, top, right, bottom
  bool centrePause = false;    // a cued pause when the first block is centred
  float pauseOffset = 0.0f;    // pixels, from the pause dialog
  int visibleCharacters = 0;   // type-on
  bool fade = false;           // type-on characters fade in over four frames
};

class CCrawlTiming {
public:
  static constexpr int kFadeFrames = 4;

  // Pixels per frame (crawl, roll) or characters per second (type-on) that fill `frames` frames.
  // 0 when there is nothing to divide by.
  static double Rate(const TimingExtent& extent, int frames, float frameRate);
  // Frames the travel takes at `rate`; -1 when the rate cannot give a duration (0 or negative).
  static int Duration(const TimingExtent& extent, double rate, float frameRate);

  // A type-on pause at the start of a row: the frame and the effect percentage keyed there.
  struct PauseKey {
    int frame;
    double percent;
  };
  // Row starts are character indexes; `last` is the node's duration - 1.
  static std::vector<PauseKey> TypeOnRowPauses(const std::vector<int>& rowStarts, int visibleCharacters, int last,
                                               int inFrame);
  // The frames at which a further window-full has scrolled in: `percent[i]` is the effect percentage
  // of frame inFrame + i, and `windowsOfText` the text's extent over the window's.
  static std::vector<int> WindowFullPauses(const std::vector<double>& percent, double windowsOfText, int inFrame);
  // The effect percentage at which the first block stands centred (kind 1 or 2; 100 for others).
  // `extra` lengthens the travel when a rate is stored.
  static double CentrePausePercent(int kind, const RECT& block, const RECT& map, int windowWidth, int windowHeight,
                                   float pauseOffset, double extra);

  // The fade ramp: the block's accumulated alpha before this draw's step, and the step added.
  static float RampStep(bool fields) { return fields ? 0.125f : 0.25f; }
  // The alpha by the timeline: keyFrame is the frame of the top effect-percentage key and showFrame the
  // frame on show, both counted from the in-frame (already doubled for fields).
  static float TimelineAlpha(int keyFrame, int showFrame, int blockId, int blockTotal, int revealLimit, bool fields);
};

}  // namespace kesto
