#pragma once
// One streamed text segment of a 2D text window: every visible glyph of a text region is one textured
// quad from the glyph-cache page that holds it, every embedded picture one quad with its own texture,
// all in one static vertex buffer. Consecutive quads of one texture and one row scale form a run. The
// segment also keeps the trigger items attached to its text and fires each once when a crawl or roll
// brings its character into view.

#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "gl_resources/buffers/VBO.h"
#include "outside/velmar2dcg/MyElementObj.h"

class CGL;

// What an item carries back to its text window when it fires (the window's own event record).
class ITextTriggerPayload {
public:
  virtual ~ITextTriggerPayload() = default;
};

// One trigger item: its kind (0-11, see the visibility table), its offset in pixels, whether it was in
// view at the last test, and its payload.
struct TextTriggerItem {
  int kind = 0;
  int offset = 0;
  bool inside = false;
  std::unique_ptr<ITextTriggerPayload> payload;
};

// A quad in window pixels (y down) with its texture coordinates.
struct TextQuad {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

// What a segment asks of its text window. The text window implements it.
class I2DTextVBOHost {
public:
  virtual ~I2DTextVBOHost() = default;
  // Prepares the region's elements for drawing and collects them by unit number (region 0: the whole
  // text); a negative result means nothing to build.
  virtual HRESULT CollectRegionUnits(int region, std::multimap<int, ElementPtr>& out) = 0;
  virtual double PixelAspectScale() const { return CMyCharObj::PixelAspectScale(); }
  // The glyph's quad at its place and its glyph-cache page; false when it has no ink or no cache entry.
  virtual bool GlyphQuad(const CMyCharObj& glyph, TextQuad& quad, int& page) = 0;
  virtual double RowScale(const CMyCharObj& glyph) const = 0;
  // An embedded picture's quad; whether its object was made by the streamed text; its pixel aspect.
  virtual bool ImageQuad(const CMyElementObj& image, TextQuad& quad, bool& madeByText, double& aspect) = 0;
  // The picture's current texture (0: none), bound by the caller.
  virtual unsigned ImageTexture(const CMyElementObj& image) = 0;
  // Lets the embedded object (picture, flipbook or movie) draw itself over its quad, in the segment's
  // place; false when it cannot, and the caller draws the picture's texture instead.
  virtual bool DrawImage(const CMyElementObj& /*image*/, const TextQuad& /*quad*/, CGL* /*device*/) { return false; }
  // The embedded object's quad, moved to where the text now stands, lies inside the clip (or no clip was
  // given): an embedded movie starts playing then.
  virtual void ImageInView(const CMyElementObj& /*image*/) {}
  virtual void ReleaseImage(const CMyElementObj& image) = 0;
  // A template field's own rectangle (min x, max x, min y, max y).
  virtual bool RegionHasRect(int region) = 0;
  virtual bool RegionRect(int region, float bounds[4]) = 0;
  // The field's decoration drawn before (background) or after the text.
  virtual void DrawRegionDecoration(int region, bool beforeText, CGL* device) = 0;
  virtual float Opacity() const = 0;
  // Loads and binds a glyph-cache page.
  virtual bool LoadPage(int page, CGL* device) = 0;
  // 1 crawl, 2 roll, anything else a still text; and the crawl or roll direction value.
  virtual int ScrollKind() const = 0;
  virtual int ScrollDirection() const = 0;
  // The text manager's visible rectangle (min x, max x, min y, max y); false without a manager.
  virtual bool ViewRect(float view[4]) const = 0;
  // Moves the items attached at an element into `out`.
  virtual void TakeElementItems(const CMyElementObj& element, std::vector<TextTriggerItem>& out) = 0;
  virtual void FireItem(ITextTriggerPayload& payload) = 0;
};

class C2DTextVBO : public CVBO {
public:
  static constexpr int kFloatsPerVertex = 5;  // u, v, x, y, z
  struct Run {
    int mode = 7;  // GL_QUADS
    int first = 0;
    int count = 0;
    unsigned texture = 0;
    float scale = 1.0f;
    const CMyElementObj* image = nullptr;  // an embedded picture's run
    TextQuad quad;                          // where that picture lies
  };
  // Keys ordered by y0, then x0, then y1, then x1.
  struct ItemKey {
    float x0, x1, y0, y1;
    bool operator<(const ItemKey& o) const { return std::tie(y0, x0, y1, x1) < std::tie(o.y0, o.x0, o.y1, o.x1); }
  };

  C2DTextVBO(kesto::CPrimitive* owner, I2DTextVBOHost* host, int region);
  ~C2DTextVBO() override;

  HRESULT Build() override;
  // Draws on the current device; no clip rectangle.
  HRESULT Draw() override { return Draw(nullptr, nullptr); }
  // clip: x0, x1, y0, y1 of the visible area; E_FAIL when the text lies outside it or no buffer exists.
  // Items that fire go to `fired` when given (the caller hands them on once it holds no lock), else
  // straight to the window.
  HRESULT Draw(const float* clip, CGL* device, std::vector<std::unique_ptr<ITextTriggerPayload>>* fired = nullptr);
  bool IsBuilt() override { return m_built; }

  void SetOffset(float x, float y) {
    m_offset[0] = x;
    m_offset[1] = y;
  }
  // min x, max x, min y, max y, plus the offset when asked.
  void GetBounds(float out[4], bool withOffset) const;
  bool IsDrawn() const { return m_drawn; }
  int Region() const { return m_region; }
  const std::vector<Run>& Runs() const { return m_runs; }
  size_t ItemCount() const { return m_items.size(); }

  // Enters a chain of items under the whole text's bounds.
  void AddItems(std::vector<TextTriggerItem> items);
  // Fires the items that came into view since the last test.
  void UpdateItems(const float* clip, std::vector<std::unique_ptr<ITextTriggerPayload>>* fired = nullptr);
  // Whether an item at a character rectangle (x0, x1, y0, y1) is in view of the clip.
  static bool TestItem(int scrollKind, int direction, int itemKind, int offset, const float clip[4], const float rect[4]);

private:
  void EnterItems(std::vector<TextTriggerItem>& items, const float rect[4]);
  // An embedded object's run drawn by the object itself; false when it drew nothing.
  bool DrawObject(const CMyElementObj& image, const TextQuad& quad, CGL* gl);
  // The quad, moved by the offset, overlaps the clip (min x, max x, min y, max y).
  bool QuadInClip(const TextQuad& quad, const float clip[4]) const;

  I2DTextVBOHost* m_host;
  int m_region;
  bool m_built = false;
  bool m_drawn = false;
  std::vector<Run> m_runs;
  std::multimap<ItemKey, TextTriggerItem> m_items;
  std::vector<std::shared_ptr<CMyCharObj>> m_glyphs;  // held and counted while the segment lives
  std::vector<ElementPtr> m_images;
  float m_offset[2] = {0, 0};
  float m_bounds[4] = {0, 0, 0, 0};
};
