/*
 * Turns the table of EGL-derived formats into the answers GDI and WGL callers expect: a
 * descriptor, a single attribute value, or a choice of format. Both ways of choosing add up a cost
 * for each candidate and take the lowest, but the descriptor route penalises shortfalls while the
 * attribute route rejects them outright. The attribute route reads its values through the same
 * lookup that answers attribute queries, so what is reported and what is matched agree. Tables are
 * indexed from 0 inside and results are 1-based, which leaves 0 free to mean that no format was
 * found.
 */
#include "platform/WglPixelFormat.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace kesto {

namespace {

// How an attribute takes part in choosing: an exact match, a least value, or not at all.
enum class Criterion { Exact, Minimum, Ignored };

// Sorts attributes for MatchWglFormats. Anything not named here falls to Exact, so a newly
// supported size must be added to the Minimum list or larger values will be refused.
Criterion CriterionOf(int attribute) {
  switch (attribute) {
    case WGL_COLOR_BITS_ARB:
    case WGL_RED_BITS_ARB:
    case WGL_GREEN_BITS_ARB:
    case WGL_BLUE_BITS_ARB:
    case WGL_ALPHA_BITS_ARB:
    case WGL_ACCUM_BITS_ARB:
    case WGL_ACCUM_RED_BITS_ARB:
    case WGL_ACCUM_GREEN_BITS_ARB:
    case WGL_ACCUM_BLUE_BITS_ARB:
    case WGL_ACCUM_ALPHA_BITS_ARB:
    case WGL_DEPTH_BITS_ARB:
    case WGL_STENCIL_BITS_ARB:
    case WGL_AUX_BUFFERS_ARB:
    case WGL_NUMBER_OVERLAYS_ARB:
    case WGL_NUMBER_UNDERLAYS_ARB:
    case WGL_SAMPLE_BUFFERS_ARB:
    case WGL_SAMPLES_ARB:
    case WGL_MAX_PBUFFER_PIXELS_ARB:
    case WGL_MAX_PBUFFER_WIDTH_ARB:
    case WGL_MAX_PBUFFER_HEIGHT_ARB:
      return Criterion::Minimum;
    // A caller may list these without effect: whatever value is asked for, no format is rejected
    // and no cost is added.
    case WGL_NUMBER_PIXEL_FORMATS_ARB:
    case WGL_RED_SHIFT_ARB:
    case WGL_GREEN_SHIFT_ARB:
    case WGL_BLUE_SHIFT_ARB:
    case WGL_ALPHA_SHIFT_ARB:
      return Criterion::Ignored;
    default:
      return Criterion::Exact;
  }
}

// Cost of a size that should be at least `want`: a shortfall weighs `shortfallWeight` per bit, a
// surplus one per bit.
int SizeCost(int have, int want, int shortfallWeight) {
  // With a weight of 1000, having 16 of 24 wanted bits costs 8000, while having 32 costs only 8.
  return have < want ? (want - have) * shortfallWeight : have - want;
}

// Lower is better, and nothing is ruled out here. The weights set the priorities: one missing
// colour, alpha or stencil bit (1000) outweighs lack of acceleration (500), which in turn
// outweighs multisampling (100).
int DescriptorCost(const WglPixelFormat& f, bool windowDc, int visualId, const PIXELFORMATDESCRIPTOR& pfd) {
  int cost = 0;
  // Colour bits exclude alpha, but "32-bit colour" is the usual way of asking for 8-bit RGBA.
  int wantColour = pfd.cColorBits;
  int wantAlpha = pfd.cAlphaBits;
  // A request for 32 colour bits and no alpha becomes 24 plus 8. Without this, an 8/8/8/8 format
  // would be charged 8000 for missing colour, because ColorBits() leaves alpha out.
  if (wantColour == 32) {
    wantColour = 24;
    wantAlpha = std::max(wantAlpha, 8);
  }
  cost += SizeCost(f.ColorBits(), wantColour, 1000);
  cost += SizeCost(f.alpha, wantAlpha, 1000);
  // Missing depth is cheap: 16 bits where 24 are wanted costs 80, less than a single missing
  // stencil bit.
  if (!(pfd.dwFlags & PFD_DEPTH_DONTCARE)) cost += SizeCost(f.depth, pfd.cDepthBits, 10);
  cost += SizeCost(f.stencil, pfd.cStencilBits, 1000);
  if (f.sampleBuffers) cost += 100;  // a descriptor cannot ask for multisampling
  if (!f.accelerated) cost += 500;
  // Large enough to outweigh ordinary bit shortfalls, yet still a cost and not a rejection, so a
  // format comes back even when none has the window's visual.
  if (windowDc && visualId && f.visualId != visualId) cost += 100000;
  return cost;
}

}  // namespace

// Fields not set here, such as the accumulation and auxiliary counts, keep the zero initialisers
// of the struct.
PIXELFORMATDESCRIPTOR DescribeWglFormat(const WglPixelFormat& f) {
  PIXELFORMATDESCRIPTOR pfd;
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_SUPPORT_OPENGL | (f.window ? PFD_DRAW_TO_WINDOW | PFD_DOUBLEBUFFER : PFD_DRAW_TO_BITMAP);
  if (!f.accelerated) pfd.dwFlags |= PFD_GENERIC_FORMAT;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = BYTE(f.ColorBits());
  pfd.cRedBits = BYTE(f.red);
  pfd.cGreenBits = BYTE(f.green);
  pfd.cBlueBits = BYTE(f.blue);
  pfd.cAlphaBits = BYTE(f.alpha);
  // Channel order is not reported by EGL; the shifts follow the usual BGRA layout.
  pfd.cBlueShift = 0;
  // Each shift is the sum of the channel widths below it: 8/8/8/8 gives green 8, red 16 and alpha
  // 24, and 5/6/5 gives green 5 and red 11.
  pfd.cGreenShift = BYTE(f.blue);
  pfd.cRedShift = BYTE(f.blue + f.green);
  pfd.cAlphaShift = f.alpha ? BYTE(f.ColorBits()) : 0;
  pfd.cDepthBits = BYTE(f.depth);
  pfd.cStencilBits = BYTE(f.stencil);
  pfd.iLayerType = PFD_MAIN_PLANE;
  return pfd;
}

// Writes *value only when it returns true. The pointer is not checked, so it must be valid.
bool WglFormatAttribute(const WglPixelFormats& formats, size_t index, int attribute, int* value) {
  // Answered before the index check because it describes the whole table; it works for an
  // out-of-range index and for an empty table.
  if (attribute == WGL_NUMBER_PIXEL_FORMATS_ARB) {
    *value = int(formats.size());
    return true;
  }
  if (index >= formats.size()) return false;
  const WglPixelFormat& f = formats[index];
  int v = 0;
  switch (attribute) {
    case WGL_DRAW_TO_WINDOW_ARB: v = f.window; break;
    // Off-screen formats are the exact complement of window formats, so one flag answers all four
    // of these.
    case WGL_DRAW_TO_BITMAP_ARB:
    case WGL_DRAW_TO_PBUFFER_ARB:
    case WGL_BIND_TO_TEXTURE_RGB_ARB:
    case WGL_BIND_TO_TEXTURE_RGBA_ARB: v = !f.window; break;
    case WGL_ACCELERATION_ARB: v = f.accelerated ? WGL_FULL_ACCELERATION_ARB : WGL_NO_ACCELERATION_ARB; break;
    case WGL_SWAP_METHOD_ARB: v = WGL_SWAP_UNDEFINED_ARB; break;
    case WGL_SUPPORT_OPENGL_ARB: v = 1; break;
    case WGL_DOUBLE_BUFFER_ARB: v = f.window; break;
    case WGL_PIXEL_TYPE_ARB: v = WGL_TYPE_RGBA_ARB; break;
    case WGL_COLOR_BITS_ARB: v = f.ColorBits(); break;
    case WGL_RED_BITS_ARB: v = f.red; break;
    case WGL_RED_SHIFT_ARB: v = f.blue + f.green; break;
    case WGL_GREEN_BITS_ARB: v = f.green; break;
    case WGL_GREEN_SHIFT_ARB: v = f.blue; break;
    case WGL_BLUE_BITS_ARB: v = f.blue; break;
    case WGL_BLUE_SHIFT_ARB: v = 0; break;
    case WGL_ALPHA_BITS_ARB: v = f.alpha; break;
    case WGL_ALPHA_SHIFT_ARB: v = f.alpha ? f.ColorBits() : 0; break;
    case WGL_DEPTH_BITS_ARB: v = f.depth; break;
    case WGL_STENCIL_BITS_ARB: v = f.stencil; break;
    case WGL_SAMPLE_BUFFERS_ARB: v = f.sampleBuffers; break;
    case WGL_SAMPLES_ARB: v = f.samples; break;
    // Window formats report 0 for the pbuffer limits, so asking for any positive limit in
    // MatchWglFormats leaves only off-screen formats.
    case WGL_MAX_PBUFFER_PIXELS_ARB: v = f.window ? 0 : f.maxPbufferPixels; break;
    case WGL_MAX_PBUFFER_WIDTH_ARB: v = f.window ? 0 : f.maxPbufferWidth; break;
    case WGL_MAX_PBUFFER_HEIGHT_ARB: v = f.window ? 0 : f.maxPbufferHeight; break;
    // What no format here has: palettes, layers, GDI, stereo, accumulation and auxiliary buffers.
    case WGL_NEED_PALETTE_ARB:
    case WGL_NEED_SYSTEM_PALETTE_ARB:
    case WGL_SWAP_LAYER_BUFFERS_ARB:
    case WGL_NUMBER_OVERLAYS_ARB:
    case WGL_NUMBER_UNDERLAYS_ARB:
    case WGL_TRANSPARENT_ARB:
    case WGL_TRANSPARENT_RED_VALUE_ARB:
    case WGL_TRANSPARENT_GREEN_VALUE_ARB:
    case WGL_TRANSPARENT_BLUE_VALUE_ARB:
    case WGL_TRANSPARENT_ALPHA_VALUE_ARB:
    case WGL_TRANSPARENT_INDEX_VALUE_ARB:
    case WGL_SHARE_DEPTH_ARB:
    case WGL_SHARE_STENCIL_ARB:
    case WGL_SHARE_ACCUM_ARB:
    case WGL_SUPPORT_GDI_ARB:
    case WGL_STEREO_ARB:
    case WGL_ACCUM_BITS_ARB:
    case WGL_ACCUM_RED_BITS_ARB:
    case WGL_ACCUM_GREEN_BITS_ARB:
    case WGL_ACCUM_BLUE_BITS_ARB:
    case WGL_ACCUM_ALPHA_BITS_ARB:
    case WGL_AUX_BUFFERS_ARB: v = 0; break;
    // MatchWglFormats relies on this answer to detect attributes it must refuse.
    default: return false;
  }
  *value = v;
  return true;
}

int ChooseWglFormat(const WglPixelFormats& formats, bool windowDc, int visualId, const PIXELFORMATDESCRIPTOR& pfd) {
  int best = 0;
  int bestCost = 0;
  for (size_t i = 0; i < formats.size(); ++i) {
    if (!UsableOn(formats[i], windowDc)) continue;
    const int cost = DescriptorCost(formats[i], windowDc, visualId, pfd);
    // The strict comparison keeps the earlier format on a tie, so table order matters. Testing
    // best for 0 lets the first usable format in whatever its cost.
    if (best == 0 || cost < bestCost) {
      best = int(i) + 1;
      bestCost = cost;
    }
  }
  return best;
}

bool MatchWglFormats(const WglPixelFormats& formats, int visualId, const int* intAttributes,
                     const FLOAT* floatAttributes, std::vector<int>* matches) {
  // Both lists are pairs ended by a zero attribute, and a null list counts as empty. An attribute
  // given twice is kept twice, and both conditions must hold.
  std::vector<std::pair<int, int>> asked;  // attribute, value
  for (const int* a = intAttributes; a && a[0]; a += 2) asked.emplace_back(a[0], a[1]);
  // The cast drops fractions, so a request for 24.9 bits is treated as 24.
  for (const FLOAT* a = floatAttributes; a && a[0] != 0; a += 2) asked.emplace_back(int(a[0]), int(a[1]));

  // One default format is enough to learn whether an attribute is known, since that does not
  // depend on its values. Checking first means an unknown attribute fails even with an empty
  // table, and *matches is left untouched.
  static const WglPixelFormats kProbe(1);
  int probe = 0;
  for (const auto& entry : asked)
    if (!WglFormatAttribute(kProbe, 0, entry.first, &probe)) return false;

  bool asksSamples = false;
  for (const auto& [attribute, value] : asked)
    if ((attribute == WGL_SAMPLES_ARB || attribute == WGL_SAMPLE_BUFFERS_ARB) && value > 0) asksSamples = true;

  std::vector<std::pair<int, int>> ranked;  // cost, 1-based index
  for (size_t i = 0; i < formats.size(); ++i) {
    bool fits = true;
    int cost = 0;
    for (const auto& [attribute, want] : asked) {
      int have = 0;
      WglFormatAttribute(formats, i, attribute, &have);
      switch (CriterionOf(attribute)) {
        case Criterion::Exact: fits = fits && have == want; break;
        case Criterion::Minimum:
          fits = fits && have >= want;
          // Only a surplus in these sizes affects the ranking: asking for 16 depth bits and
          // getting 24 adds 8. Other minimum sizes decide whether a format fits but not its place.
          if (attribute == WGL_COLOR_BITS_ARB || attribute == WGL_ALPHA_BITS_ARB || attribute == WGL_DEPTH_BITS_ARB ||
              attribute == WGL_STENCIL_BITS_ARB || attribute == WGL_SAMPLES_ARB)
            cost += have - want;
          break;
        case Criterion::Ignored: break;
      }
    }
    if (!fits) continue;
    // Multisampled formats stay in the result but sink below similar plain ones unless samples
    // were asked for.
    if (!asksSamples && formats[i].sampleBuffers) cost += 100;
    // There is no DC kind in this call, so the visual is compared for window formats only;
    // off-screen ones have none.
    if (visualId && formats[i].window && formats[i].visualId != visualId) cost += 100000;
    ranked.emplace_back(cost, int(i) + 1);
  }
  // Stability keeps table order among equal costs, so repeated calls give the same first choice.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // Finding no match still returns true, with an empty list; false is kept for unknown attributes.
  matches->clear();
  for (const auto& [cost, index] : ranked) matches->push_back(index);
  return true;
}

}  // namespace kesto
