#pragma once
// Pixel formats as WGL sees them, made from EGL configs, and the two ways of choosing one: GDI's
// closest match to a descriptor and WGL_ARB_pixel_format's attribute lists. No EGL here, so the
// choosing rules can be checked on made-up format tables.

#include <vector>

#include "platform/Wgl.h"

namespace kesto {

struct WglPixelFormat {
  void* config = nullptr;  // the EGLConfig
  int configId = 0;
  bool window = false;  // double-buffered window format; else a single-buffered off-screen format
  int red = 0, green = 0, blue = 0, alpha = 0;
  int depth = 0, stencil = 0;
  int sampleBuffers = 0, samples = 0;
  bool accelerated = true;  // not an EGL "slow" config
  int visualId = 0;         // the X visual of a window format, 0 elsewhere
  int maxPbufferWidth = 0, maxPbufferHeight = 0, maxPbufferPixels = 0;

  int ColorBits() const { return red + green + blue; }
};

using WglPixelFormats = std::vector<WglPixelFormat>;

// Whether a format can be set on a DC: window formats on window DCs, off-screen formats elsewhere.
inline bool UsableOn(const WglPixelFormat& format, bool windowDc) { return format.window == windowDc; }

PIXELFORMATDESCRIPTOR DescribeWglFormat(const WglPixelFormat& format);

// The value of one WGL_ARB_pixel_format attribute of formats[index] (index from 0); false for an
// attribute that is not one of those.
bool WglFormatAttribute(const WglPixelFormats& formats, size_t index, int attribute, int* value);

// GDI's rule: the closest format usable on the DC kind, as a 1-based index; 0 when there is none. On a
// window DC, `visualId` (when not 0) is the window's X visual, and formats of that visual come first.
int ChooseWglFormat(const WglPixelFormats& formats, bool windowDc, int visualId, const PIXELFORMATDESCRIPTOR& pfd);

// WGL_ARB_pixel_format's rule: every format meeting all the attributes (exact for switches and kinds,
// at least the value for sizes), best first, as 1-based indices. False for an unknown attribute.
bool MatchWglFormats(const WglPixelFormats& formats, int visualId, const int* intAttributes,
                     const FLOAT* floatAttributes, std::vector<int>* matches);

}  // namespace kesto
