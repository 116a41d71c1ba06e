#pragma once
// What the image element tests share: a host whose answers the test sets, and pictures made in memory.

#include <cstdint>
#include <vector>

#include "elements/2DObjectPrimitive.h"
#include "elements/ImageElementHost.h"
#include "outside/velmar2dcg/Dib.h"

namespace kesto::testing {

class TestImageHost : public IImageElementHost {
public:
  bool GetImportAspect(int32_t& m, double& p) const override {
    m = mode;
    p = preference;
    return mainFrame;
  }
  SceneRaster GetCanvasResolution() const override { return canvas; }
  bool mainFrame = false;
  int32_t mode = 0;
  double preference = 1.0;
  SceneRaster canvas{64, 64, 1, 1};
};

// Installs a host for the test's lifetime.
struct HostScope {
  explicit HostScope(IImageElementHost* h) { SetImageElementHost(h); }
  ~HostScope() { SetImageElementHost(nullptr); }
};

// An engine picture of w x h whose pixel at (x, y) is fill(x, y) as 0xAABBGGRR.
template <class Fill>
CDib MakePicture(int w, int h, Fill fill) {
  std::vector<uint8_t> rgba(size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = fill(x, y);
      for (int i = 0; i < 4; ++i) rgba[(size_t(y) * w + x) * 4 + i] = uint8_t(c >> (8 * i));
    }
  CDib dib;
  dib.CreateDibFromPixels(w, h, rgba.data(), 32, nullptr, CDib::pfRgb);
  return dib;
}

}  // namespace kesto::testing
