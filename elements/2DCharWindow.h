#pragma once
// What a 2D character element asks of the text window it was lifted out of. The text window lives
// above the elements, so it answers through this interface; every answer defaults to "nothing there".

#include <cstdint>
#include <string>
#include <vector>

#include "outside/velmar2dcg/Effpar.h"
#include "platform/WinTypes.h"
#include "scene/KeyFrame.h"

class CDib;
class CMyElementObj;

namespace kesto {

class C2DObjectPrimitive;
class CNode;

// A glyph's rectangle in window pixels and its texture coordinates on its glyph cache page.
struct GlyphRect {
  double left = 0, top = 0, right = 0, bottom = 0;
  double s0 = 0, t0 = 0, s1 = 1, t1 = 1;
};

// One glyph of a nested text block, ready to be composed into the block's picture.
struct BlockGlyph {
  const CDib* bitmap = nullptr;  // the glyph cache's bitmap, held by the window
  GlyphRect rect;                // window pixels
  double verticalShift = 0;
  double pixelAspect = 1.0;
  bool hidden = false;
  bool space = false;
};

struct BlockRow {
  double scaling = 1.0;
  std::vector<BlockGlyph> underlay;  // drawn under the row's glyphs
  std::vector<BlockGlyph> glyphs;    // in text order
};

// A nested block laid out in its window: its bounding box, rows and drawing order.
struct BlockLayout {
  double left = 0, top = 0, width = 0, height = 0;
  int32_t order = -1;           // -1: the style's first directional edge decides
  bool edgeSideFirst = false;   // that edge's answer: compose from last to first
  std::vector<BlockRow> rows;
};

class I2DCharWindow {
public:
  virtual ~I2DCharWindow() = default;

  // The window's node: its name for detail texts, its frame values for drawing.
  virtual CNode* GetWindowNode() const { return nullptr; }
  // The engine element is in the window's animated list; its animation and deleted switches.
  virtual bool IsInAnimatedList(const CMyElementObj&) const { return false; }
  virtual bool IsElementAnimated(const CMyElementObj&) const { return false; }
  virtual void SetElementAnimated(CMyElementObj&, bool) {}
  virtual bool IsElementDeleted(const CMyElementObj&) const { return false; }
  virtual void SetElementDeleted(CMyElementObj&, bool) {}

  // Glyph cache: re-caches the element, its rectangle from a fresh cache entry, its font-cache id and
  // the cache page's texture (0 when it cannot be loaded).
  virtual void UpdateElementTexture(CMyElementObj&) {}
  virtual bool GetCharTextureRect(CMyElementObj&, GlyphRect&) { return false; }
  virtual int32_t GetFontCacheId(const CMyElementObj&) const { return 0; }
  virtual unsigned LoadGlyphTexture(CMyElementObj&) { return 0; }

  // The element's row: its size-to-fit scaling (1 outside rows) and its top and bottom in window pixels.
  virtual double GetRowScaling(const CMyElementObj&) const { return 1.0; }
  virtual bool GetRowSpan(const CMyElementObj&, double& /*top*/, double& /*bottom*/) const { return false; }

  // The window draws with a Morvent font (then its raster keeps square pixels).
  virtual bool UsesMorventFont() const { return false; }
  // Window pixels to scene coordinates: prepare once, then project points.
  virtual bool PrepareProjection() { return false; }
  virtual bool ProjectPoint(double /*x*/, double /*y*/, double& /*sceneX*/, double& /*sceneY*/) { return false; }

  // The window's embedded image element of an engine element id.
  virtual C2DObjectPrimitive* FindEmbeddedImage(uint32_t /*id*/) { return nullptr; }

  // A nested block's layout and styles (the block's own when set, else its default).
  virtual bool GetBlockLayout(CMyElementObj&, BlockLayout&) { return false; }
  virtual bool GetBlockStyle(const CMyElementObj&, LOGFONTA&, EFFPAR&) const { return false; }
  virtual std::string GetBlockName(const CMyElementObj&) const { return {}; }

  // Drawing: the window's material and its transform for a frame, its drawing offset and area, and the
  // viewport it draws in.
  virtual void SetupMaterial(int32_t /*flags*/, const FrameValues* /*values*/) {}
  virtual void ComputeRenderOffset(const FrameValues* /*windowValues*/, int32_t /*frame*/, int32_t /*field*/) {}
  virtual void GetDrawArea(double offset[2], double size[2], double rectOrigin[2]) const {
    offset[0] = offset[1] = size[0] = size[1] = rectOrigin[0] = rectOrigin[1] = 0;
  }
  virtual void RestoreViewport() {}
  // Off-screen drawing: the drawing offset from the channel view's client size to the off-screen size.
  virtual void ScaleOffsetToOffscreen(double /*offset*/[2]) const {}
  // The window's scene is being built (elements are laid out once it is done).
  virtual bool IsSceneBuilding() const { return false; }
};

}  // namespace kesto
