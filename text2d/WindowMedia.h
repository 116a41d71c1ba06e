#pragma once
// The embedded-media host every text window gives its glyph textures: it looks the window's pictures,
// flipbooks and movies up in the window's object table by element id, readies their textures on the
// thread that draws the window, and lets each object draw itself into its item's rectangle (a movie
// uploads the frame it shows first).

#include "text2d/GlyphTextures.h"

namespace kesto {

class CPrimitive;
class CWindow2D;

class CWindowMediaHost : public IEmbeddedMediaHost {
public:
  explicit CWindowMediaHost(CWindow2D& window) : m_window(window) {}

  void PrepareEmbedded(uint32_t elementId, int kind, bool hidden) override;
  bool FitRegionImage(CLegacyRowBased& region, int width, int height) override;  // no change: false
  bool DrawEmbedded(uint32_t elementId, const RECT& rect, const FrameValues* values, CGL* device) override;

private:
  CPrimitive* ObjectOf(uint32_t elementId) const;

  CWindow2D& m_window;
};

}  // namespace kesto
