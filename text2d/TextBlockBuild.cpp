// The text window's text blocks: cutting the text into blocks, keying them, and drawing them pass by
// pass; the row-by-row drawing of text regions; the draw-order rule that holds some glyphs back until
// the end of their block or row.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <map>

#include "render_device/GL.h"
#include "scene/AnimParam.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

// Strict comparisons: rectangles that merely share an edge do not meet, so a block ending at x =
// 100 is outside a view starting at 100. The inverted bounds of a block without items meet
// nothing.
bool Meets(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool IsEmptyRect(const RECT& r) { return r.left > r.right || r.top > r.bottom; }

// The index of the style's first edge that takes part in the order rule (-1 when none does).
int FirstDirectionalEdge(const EFFPAR& eff) {
  const int n = std::clamp(int(eff.m_NumEdges), 0, kEdgeCount);
  for (int i = 0; i < n; ++i)
    if (eff.m_EdgeType[i] != 1) return i;
  return -1;
}

CTextBlock::Item ItemOf(CMyElementObj& el, double scale) {
  return {&el, el.GetX0(), el.GetY0(), el.GetWidth(), el.GetHeight(), scale};
}

void Append(CTextBlock& block, const CTextBlock::Item& item) {
  block.m_DLElementList.push_back(item.element);
  block.m_Items.push_back(item);
}

bool BlockIsEmpty(const CTextBlock& b) {
  if (b.IsComposite()) return !b.SubMap() || b.SubMap()->IsEmpty();
  return b.m_Items.empty() || b.m_DLElementList.empty();
}

// The sub-map entries a composite block adds to the type-on reveal count.
int SubCount(const CTextBlock& b) { return b.IsComposite() && b.SubMap() ? int(b.SubMap()->Size()) : 0; }

}  // namespace

// ---- the order rule -------------------------------------------------------------------------------

bool CWindow2D::DefersInBlock(const CMyCharObj& glyph, bool edgeFlag, bool frontToBack) {
  // Deferred glyphs are drawn last in their block or row. The first directional edge decides: an
  // angle of 135 defers front to back, 225 defers in the other order, and 180 defers in both. A
  // style without such an edge defers too; a glyph without a style does not.
  if (edgeFlag && frontToBack) return true;
  const StylePtr& style = glyph.GetStyle();
  if (!style) return false;
  const int edge = FirstDirectionalEdge(style->m_Eff);
  if (edge < 0) return true;
  const int angle = style->m_Eff.m_EdgeAngle[edge];
  return frontToBack ? angle <= 180 : angle >= 180;
}

// Gives the same answer as DefersInBlock with edgeFlag false and flag as frontToBack, except that
// a null style yields true here and false there.
bool CWindow2D::EdgeSideTest(const CTextStyle* style, bool flag) {
  if (!style) return true;
  const int edge = FirstDirectionalEdge(style->m_Eff);
  if (edge < 0) return true;
  const int angle = style->m_Eff.m_EdgeAngle[edge];
  return flag ? !(angle > 180) : !(angle < 180);
}

bool CWindow2D::NeedsDeferredDraw(const CMyCharObj& glyph, bool frontToBack) const {
  // Glyphs here carry their edges in their cached bitmap: none has a separate edge pass.
  const bool edgeFlag = false;
  if (!edgeFlag) return false;
  const StylePtr& style = glyph.GetStyle();
  if (!style) return false;
  const int edge = FirstDirectionalEdge(style->m_Eff);
  if (edge < 0) return true;
  const int angle = style->m_Eff.m_EdgeAngle[edge];
  return frontToBack ? angle <= 180 : angle >= 180;
}

// Rounds outwards so that a fractional box is covered whole: x = 10.4 with width 20 gives 10 to
// 31. Without items the result stays inverted, which IsEmptyRect detects.
RECT CWindow2D::BlockBounds(const std::vector<CTextBlock::Item>& items) {
  RECT r{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (const CTextBlock::Item& it : items) {
    double left = it.x, right = it.x + it.width;
    // Scales about x = 0, as the Scalef in DrawBlockRow does, so both edges are multiplied, not
    // just the width: 40 to 60 at 0.5 becomes 20 to 30.
    if (it.scale != 1.0) {
      left *= it.scale;
      right *= it.scale;
    }
    r.left = std::min(r.left, int(std::floor(left)));
    r.top = std::min(r.top, int(std::floor(it.y)));
    r.right = std::max(r.right, int(std::ceil(right)));
    r.bottom = std::max(r.bottom, int(std::ceil(it.y + it.height)));
  }
  return r;
}

// ---- building -------------------------------------------------------------------------------------

bool CWindow2D::RebuildTextBlocks(CGL* gl) {
  // Refills the map in two stages, plain blocks from the free text and then one composite block
  // for each further region, before the keying at the end. A block that fails to build clears the
  // result but does not stop the work.
  CTextBlockMap& map = BlockMap(gl);
  map.SetRollSwitch(m_nRollDirection == 1);
  map.SetCrawlSwitch(m_nCrawlDirection == 1);
  map.Clear(gl, true, true);
  const bool frontToBack = DrawHost().FrontToBack(*this);
  const bool perGlyph = m_nKind == kTypeOn || m_nKind == kSpline;
  // The text "ab c" gives a crawl two blocks, ab and c, with orders 1 and 2; the space is dropped.
  // Type-on makes four, because a space is a glyph there and takes its own reveal step. Rolls cut
  // at a new row or after an image.
  const bool cutAtSpaces = m_nKind == kCrawl || m_nKind == kSpline;
  CMyElementOL& ol = m_Engine.DLObject().Elements();
  CLegacyRowBased& text = *ol.GetTextRegionPtr(0);
  text.UpdateIfNeeded();

  std::unique_ptr<CTextBlock> block;
  std::vector<CTextBlock::Item> deferred;
  int order = 0;
  bool compile = false, startNext = false;
  bool ok = true;
  auto close = [&] {
    if (block) ok &= CloseTextBlock(map, std::move(block), deferred, compile, gl);
    compile = false;
  };
  auto start = [&](bool composite, int group) {
    close();
    block = std::make_unique<CTextBlock>(composite);
    block->m_nOrder = ++order;
    block->m_nGroupId = group;
  };

  for (int r = 0; r < text.RowCount(); ++r) {
    const CLegacyRow& row = text.Rows()[size_t(r)];
    for (const CLegacyRowEntry& e : row.Entries()) {
      if (!e.m_Element || !e.IsLive(ol.m_wEraseGeneration)) continue;
      CMyElementObj& el = *e.m_Element;
      const bool glyph = !el.IsImage();
      if (cutAtSpaces && glyph && el.GetCode() == u' ') {
        startNext = true;
        continue;
      }
      // perGlyph is not applied to images, so in type-on an image joins the block of the glyph
      // directly before it in the row and both appear in one step.
      if (!block || block->m_nGroupId != r || (perGlyph && glyph) || startNext) start(false, r);
      startNext = false;
      const CTextBlock::Item item = ItemOf(el, row.GetScalingValue());
      if (!glyph) {
        // Blocks ending in a kImage element are compiled on closing. A display list replays what
        // it recorded, which would not suit a movie whose frame is uploaded at drawing.
        compile = el.GetKind() == CMyElementObj::kImage;
        if (frontToBack)
          deferred.push_back(item);
        else
          Append(*block, item);
        startNext = true;
        continue;
      }
      const auto* ch = dynamic_cast<const CMyCharObj*>(&el);
      if (ch && DefersInBlock(*ch, false, frontToBack))
        deferred.push_back(item);
      else
        Append(*block, item);
    }
  }
  // The template fields follow the free text as composite elements.
  for (int i = 1; i < ol.GetNumberOfTextRegions(); ++i) {
    start(true, text.RowCount() + i - 1);
    block->m_pRegion = ol.GetTextRegionPtr(i);
    ok &= BuildTextBlock(*block, *block->m_pRegion);
    // The sub-map's entries use up reveal steps: a composite block of order 8 with 4 entries
    // covers orders 9 to 12 as well, so the next block must get 13. BuildTextBlock counts from the
    // same start.
    if (m_nKind == kTypeOn) order += SubCount(*block);
    startNext = true;
  }
  close();

  if (m_bRandomTypeOn && m_nKind == kTypeOn) {
    // A build for GL(1) keeps the seed stored by the last build for another context, so that one
    // has to run first for the two orders to agree.
    const bool board = gl && gl == GL(1);
    if (!board) {
      m_nTypeOnSeed = int(std::time(nullptr));
    }
    if (m_nTypeOnSeed != -1) {
      // Canvas and board reveal in the same order from the same seed.
      std::srand(unsigned(m_nTypeOnSeed));
      map.Shuffle();
      map.KeyByOrder(1);
    }
  } else {
    map.KeyByPosition(m_nKind);
  }
  if (IsAnimatedTextKind()) UpdatePauseKeys(false);
  m_nLastDrawnBlock = 0;
  return ok;
}

bool CWindow2D::BuildTextBlock(CTextBlock& block, CLegacyRowBased& region) {
  // A plain block has no sub-map and is refused. Rows are closed through CloseTextBlock as
  // top-level blocks are, so the same key rules hold in the sub-map, but no display list is
  // compiled at this stage.
  CTextBlockMap* sub = block.SubMap();
  if (!sub) return false;
  region.UpdateIfNeeded();
  const bool frontToBack = DrawHost().FrontToBack(*this);
  const uint16_t generation = m_Engine.DLObject().Elements().m_wEraseGeneration;
  int order = block.m_nOrder;
  bool ok = true;
  std::unique_ptr<CTextBlock> row;
  std::vector<CTextBlock::Item> deferred;
  auto start = [&](int group) {
    if (row) ok &= CloseTextBlock(*sub, std::move(row), deferred, false, nullptr);
    row = std::make_unique<CTextBlock>(false);
    row->m_nOrder = ++order;
    row->m_nGroupId = group;
  };
  for (int r = 0; r < region.RowCount(); ++r) {
    const CLegacyRow& line = region.Rows()[size_t(r)];
    // A block is opened before the row's elements are looked at, so a row with none still enters
    // one and takes an order number.
    start(r);
    bool first = true;
    for (const CLegacyRowEntry& e : line.Entries()) {
      if (!e.m_Element || !e.IsLive(generation)) continue;
      CMyElementObj& el = *e.m_Element;
      // The first element uses the block opened for the row, so a type-on row of 3 elements makes
      // 3 blocks, not 4.
      if (m_nKind == kTypeOn && !first) start(r);
      first = false;
      const CTextBlock::Item item = ItemOf(el, line.GetScalingValue());
      const auto* ch = dynamic_cast<const CMyCharObj*>(&el);
      if (ch && DefersInBlock(*ch, false, frontToBack))
        deferred.push_back(item);
      else
        Append(*row, item);
    }
  }
  if (row) ok &= CloseTextBlock(*sub, std::move(row), deferred, false, nullptr);
  return ok;
}

bool CWindow2D::CloseTextBlock(CTextBlockMap& map, std::unique_ptr<CTextBlock> block,
                               std::vector<CTextBlock::Item>& deferred, bool compile, CGL* gl) {
  if (!block) return false;
  // Deferred items go to the end of the list, so they draw last. This must precede the bounds,
  // which have to cover them, and the list is emptied because the caller reuses it for the next
  // block.
  for (const CTextBlock::Item& it : deferred) Append(*block, it);
  deferred.clear();
  if (block->IsComposite()) {
    RECT b = block->SubMap()->Bounds();
    if (IsEmptyRect(b) && block->m_pRegion) b = block->m_pRegion->GetRect();
    block->m_Bounds = b;
  } else {
    block->m_Bounds = BlockBounds(block->m_Items);
  }
  const RECT& b = block->m_Bounds;
  // For a row block this feeds the sub-map's bounds, which become the composite block's own when
  // that is closed later; inverted bounds are left out.
  if (!IsEmptyRect(b)) map.ExtendBounds(b.left, b.top, b.right, b.bottom);
  if (m_bFade) block->m_fAlpha = 0.0f;
  m_nTypeOnLimit = m_nTypeOnBlocks = -1;
  // The null rectangle keeps DrawTextBlock from setting a fade colour while it records the list.
  if (compile && !block->IsComposite() && gl) DrawTextBlock(*block, nullptr, true, gl);
  // Keys ascend along the walk. A roll in direction 1 uses the bottom edge; otherwise the top is
  // negated, so a block at top 200 (key -200) comes before one at top 50 (key -50). Crawls do the
  // same with right and left, and type-on keeps the order number.
  int key = block->m_nOrder;
  switch (m_nKind) {
    case kText:
    case kRoll:
      key = m_pMvtFont ? block->m_nGroupId : (m_nRollDirection == 1 ? b.bottom : -b.top);
      break;
    case kCrawl:
    case kSpline:
      key = m_nCrawlDirection == 1 ? b.right : -b.left;
      break;
    default:
      break;
  }
  // Equal keys keep every block, in entry order: dropping one would lose its text.
  map.Enter(key, std::move(block));
  return true;
}

// ---- drawing blocks -------------------------------------------------------------------------------

namespace {

// Where a walk of a map starts along the window's travel direction.
int StartOffset(const CWindow2D& w, const RECT* rect) {
  // Matches the edge keys from CloseTextBlock: in direction 1 a roll block whose bottom is 90 has
  // key 90 and falls before a view whose top is 100. A null rectangle starts at the lowest key,
  // and 0 lies below the type-on orders, which begin at 1.
  if (!rect) return INT_MIN;
  switch (w.m_nKind) {
    case CWindow2D::kText:
    case CWindow2D::kRoll:
      if (w.m_pMvtFont) return 0;
      return w.m_nRollDirection == 1 ? rect->top : -rect->bottom;
    case CWindow2D::kCrawl: return w.m_nCrawlDirection == 1 ? rect->left : -rect->right;
    default: return 0;
  }
}

// True when a block lies wholly past the rectangle in the direction the walk goes.
bool Beyond(const CWindow2D& w, const RECT& b, const RECT& rect) {
  switch (w.m_nKind) {
    case CWindow2D::kCrawl: return w.m_nCrawlDirection == 1 ? b.left >= rect.right : b.right <= rect.left;
    case CWindow2D::kText:
    case CWindow2D::kRoll: return w.m_nRollDirection == 1 ? b.top >= rect.bottom : b.bottom <= rect.top;
    default: return false;
  }
}

// The blocks of a map in walk order from the start offset.
std::vector<std::pair<int, CTextBlock*>> WalkOrder(const CWindow2D& w, const CTextBlockMap& map, const RECT* rect) {
  // The caller must pass a map with at least one block, as both drawing loops check: the scrolling
  // walk starts from a block and follows its links.
  std::vector<std::pair<int, CTextBlock*>> out;
  const auto& entries = map.Blocks();
  const int offset = StartOffset(w, rect);
  const bool scrolling = w.m_nKind == CWindow2D::kCrawl || w.m_nKind == CWindow2D::kRoll;
  if (scrolling && rect) {
    CTextBlock* first = map.FirstAtOffset(w.m_nKind, offset, *rect);
    if (!first) {
      // Past the last key: the last block may still reach into view.
      if (!entries.empty()) first = entries.rbegin()->second;
      if (first && !Meets(first->m_Bounds, *rect)) return out;
    }
    // A block reaching in across the start edge keys before the offset; step back to it.
    int back = int(entries.size());
    while (first->m_pPrev && back-- > 0 && Meets(first->m_pPrev->m_Bounds, *rect)) first = first->m_pPrev;
    std::map<CTextBlock*, int> keyOf;
    for (const auto& [key, block] : entries) keyOf.emplace(block, key);
    // Bounds the walk to one step more than the map has entries, so links that form a ring cannot
    // keep it going.
    int guard = int(entries.size());
    for (CTextBlock* b = first; b && guard-- >= 0; b = b->m_pNext) out.push_back({keyOf[b], b});
    return out;
  }
  auto it = rect && offset != INT_MIN ? entries.lower_bound(offset) : entries.begin();
  for (; it != entries.end(); ++it) out.push_back(*it);
  return out;
}

}  // namespace

bool CWindow2D::DrawTextBlocks(bool compositePass, const FrameValues* values, const RECT* rect, CGL* gl) {
  // Works in two steps: picks the visible, revealed blocks in walk order, then draws them in row
  // order from drawMap. BlockMap selects the map by gl, as it does in RebuildTextBlocks.
  CTextBlockMap& map = BlockMap(gl);
  m_nTypeOnLimit = m_nTypeOnBlocks = -1;
  if (map.IsEmpty()) return false;
  const bool typeOn = m_nKind == kTypeOn;
  if (typeOn && values) {
    // The total is the last order in use, counting the entries inside a final composite block:
    // order 8 with 4 entries gives 12. At 50 percent the limit is 6, and blocks keyed 1 to 6 show.
    // The tiny addend keeps a percentage rounded slightly low from losing a step.
    const auto& last = *map.Blocks().rbegin();
    const int total = last.first + SubCount(*last.second);
    const double p = (*values)[EffectPct];
    m_nTypeOnLimit = int(std::floor((p + std::ldexp(1.0, -23)) * 0.01 * total));
    m_nTypeOnBlocks = total;
  }
  m_Glyphs.ResetBinding();
  CheckGeneratedPause();

  const int rows = m_Engine.DLObject().Elements().GetTextRegionPtr(0)->RowCount();
  const bool frontToBack = DrawHost().FrontToBack(*this);
  std::multimap<int, CTextBlock*> drawMap;
  bool drew = false;
  for (const auto& [key, block] : WalkOrder(*this, map, rect)) {
    if (rect && !Meets(block->m_Bounds, *rect)) {
      if (Beyond(*this, block->m_Bounds, *rect)) break;
      continue;
    }
    // A composite block passes even beyond the limit because DrawBlockRows applies the limit to
    // its entries.
    if (typeOn && key > m_nTypeOnLimit && !block->IsComposite()) continue;
    if (m_pMvtFont) {
      drawMap.emplace(block->m_nGroupId, block);
      continue;
    }
    // Subtracting the group from rows reverses the row order: with 3 rows, row 0 gets 3, row 2
    // gets 1 and the first region 0. Ascending drawing therefore ends with row 0, and front to
    // back starts with it. In the plain pass, type-on composite blocks are drawn at once, not
    // through drawMap.
    if (!compositePass) {
      if (!block->IsComposite())
        drawMap.emplace(rows - block->m_nGroupId, block);
      else if (typeOn)
        drew |= DrawTextBlock(*block, rect, false, gl);
    } else if (block->IsComposite() && !BlockIsEmpty(*block)) {
      drawMap.emplace(rows - block->m_nGroupId, block);
    }
  }
  if (frontToBack)
    for (auto it = drawMap.rbegin(); it != drawMap.rend(); ++it) drew |= DrawTextBlock(*it->second, rect, false, gl);
  else
    for (auto& [key, block] : drawMap) drew |= DrawTextBlock(*block, rect, false, gl);
  m_nLastDrawnBlock = m_nTypeOnLimit;
  m_Glyphs.EndBatch(gl);
  return drew;
}

namespace {

// The fade fraction of a block: how much of it is in view along the travel, or the type-on ramp.
float FadeFraction(CWindow2D& w, CTextBlock& block, const RECT& rect, CGL* gl) {
  // A roll block 40 high with 10 pixels in view gives 0.25, so it brightens as it enters and dims
  // as it leaves. Zero height or width gives full strength rather than a division by zero.
  const RECT& b = block.m_Bounds;
  if (!Meets(b, rect)) return 0.f;
  switch (w.m_nKind) {
    case CWindow2D::kRoll: {
      const int h = b.bottom - b.top;
      const int seen = std::min(b.bottom, rect.bottom) - std::max(b.top, rect.top);
      return h > 0 ? std::clamp(float(seen) / float(h), 0.f, 1.f) : 1.f;
    }
    case CWindow2D::kCrawl: {
      const int wd = b.right - b.left;
      const int seen = std::min(b.right, rect.right) - std::max(b.left, rect.left);
      return wd > 0 ? std::clamp(float(seen) / float(wd), 0.f, 1.f) : 1.f;
    }
    case CWindow2D::kTypeOn: return w.GetTypeOnAlpha(block, gl);
    default: return 1.f;
  }
}

}  // namespace

bool CWindow2D::DrawTextBlock(CTextBlock& block, const RECT* rect, bool compile, CGL* gl) {
  if (!gl || BlockIsEmpty(block)) return false;
  if (m_bFade && rect) {
    m_Glyphs.EndBatch(gl);
    gl->Color4f(1, 1, 1, FadeFraction(*this, block, *rect, gl) * m_fFadeFactor);
  }
  if (block.IsComposite()) return DrawTwoSidedBlock(block, rect, compile, gl);
  if (block.m_nDisplayList != 0) {
    m_Glyphs.EndBatch(gl);
    if (block.m_bMask) m_Glyphs.SetMaskMode(true, gl);
    gl->CallList(GLuint(block.m_nDisplayList));
    if (block.m_bMask) m_Glyphs.SetMaskMode(false, gl);
    m_Glyphs.ResetBinding();  // the list bound its own pages
    return true;
  }
  GLuint list = 0;
  if (compile) {
    m_Glyphs.EndBatch(gl);
    // GenLists returns 0 on failure; the items are then drawn directly and m_nDisplayList stays 0.
    // With GL_COMPILE the items are recorded but not shown.
    list = gl->GenLists(1);
    if (list) gl->NewList(list, GL_COMPILE);
    // Forgetting the bound page makes the list record its own texture binds; it may be replayed
    // when another texture is bound.
    m_Glyphs.ResetBinding();
  }
  bool drew = false;
  for (const CTextBlock::Item& it : block.m_Items) {
    drew |= DrawItem(it, nullptr, gl);
    if (!it.element->IsImage()) block.m_bMask = m_Glyphs.IsMaskMode();
  }
  if (compile && list) {
    m_Glyphs.EndBatch(gl);
    gl->EndList();
    block.m_nDisplayList = int(list);
    m_Glyphs.ResetBinding();
  }
  return drew;
}

// The background lies behind the rows, so it is drawn first, or last when drawing front to back.
// It is drawn with culling off and shows from both sides; the rows are culled when seen from
// behind.
bool CWindow2D::DrawTwoSidedBlock(CTextBlock& block, const RECT* rect, bool compile, CGL* gl) {
  CLegacyRowBased* region = block.m_pRegion;
  const int mode = region ? region->m_nBkgMode : 0;
  const bool background = region && region->m_pBkgObject &&
                          (mode == CVelmar2dCGWnd::bkgColour || mode == CVelmar2dCGWnd::bkgRamp ||
                           mode == CVelmar2dCGWnd::bkgImage);
  if (!background) return DrawBlockRows(block, rect, compile, gl);
  const bool frontToBack = DrawHost().FrontToBack(*this);
  if (!frontToBack) {
    gl->Disable(GL_CULL_FACE, nullptr);
    DrawBlockGlyphs(block, compile, gl);
  }
  m_Glyphs.EndBatch(gl);
  gl->FrontFace(GL_CCW);
  gl->Enable(GL_CULL_FACE, nullptr);
  gl->CullFace(GL_BACK);
  const bool drew = DrawBlockRows(block, rect, compile, gl);
  // The rows may have left a faded colour, which would tint a background drawn after them.
  if (m_bFade) gl->Color4f(1, 1, 1, 1);
  if (frontToBack) {
    gl->Disable(GL_CULL_FACE, nullptr);
    DrawBlockGlyphs(block, compile, gl);
  }
  if (m_bTwoSided)
    gl->Enable(GL_CULL_FACE, nullptr);
  else
    gl->Disable(GL_CULL_FACE, nullptr);
  return drew;
}

// Draws the region's background, not its text. A composite block's m_nDisplayList holds that
// background, and just for bkgImage; its rows keep their own lists.
bool CWindow2D::DrawBlockGlyphs(CTextBlock& block, bool compile, CGL* gl) {
  CLegacyRowBased* region = block.m_pRegion;
  if (!region || !region->m_pBkgObject) return false;
  const int mode = region->m_nBkgMode;
  if (mode == CVelmar2dCGWnd::bkgColour || mode == CVelmar2dCGWnd::bkgRamp) {
    DrawRegionBackground(*region, nullptr, gl);
    return true;
  }
  if (mode != CVelmar2dCGWnd::bkgImage) return false;
  if (block.m_nDisplayList != 0) {
    gl->CallList(GLuint(block.m_nDisplayList));
    m_Glyphs.ResetBinding();
    return true;
  }
  GLuint list = compile ? gl->GenLists(1) : 0;
  if (list) gl->NewList(list, GL_COMPILE_AND_EXECUTE);
  DrawRegionBackground(*region, nullptr, gl);
  if (list) {
    gl->EndList();
    block.m_nDisplayList = int(list);
  }
  return true;
}

bool CWindow2D::DrawBlockRows(CTextBlock& block, const RECT* rect, bool compile, CGL* gl) {
  CTextBlockMap* sub = block.SubMap();
  if (!sub || sub->IsEmpty()) return false;
  bool drew = false;
  for (const auto& [key, row] : WalkOrder(*this, *sub, rect)) {
    if (rect && !Meets(row->m_Bounds, *rect)) {
      if (Beyond(*this, row->m_Bounds, *rect)) break;
      continue;
    }
    // Keys ascend in a type-on walk, so the first entry past the limit ends it. With a negative
    // limit this test stops nothing.
    if (m_nKind == kTypeOn && m_nTypeOnLimit >= 0 && key > m_nTypeOnLimit) break;
    drew |= DrawBlockRow(block, *row, compile, rect, gl);
  }
  return drew;
}

bool CWindow2D::DrawBlockRow(CTextBlock& /*block*/, CTextBlock& row, bool compile, const RECT* rect, CGL* gl) {
  if (m_bFade && rect) {
    m_Glyphs.EndBatch(gl);
    gl->Color4f(1, 1, 1, FadeFraction(*this, row, *rect, gl) * m_fFadeFactor);
  }
  if (row.m_nDisplayList != 0) {
    gl->CallList(GLuint(row.m_nDisplayList));
    m_Glyphs.ResetBinding();
    return true;
  }
  GLuint list = compile ? gl->GenLists(1) : 0;
  if (list) {
    m_Glyphs.EndBatch(gl);
    gl->NewList(list, GL_COMPILE_AND_EXECUTE);
    m_Glyphs.ResetBinding();
  }
  // The items of a row block come from one layout row and share its scaling, so the first one
  // speaks for all.
  const double scale = row.m_Items.empty() ? 1.0 : row.m_Items.front().scale;
  const bool scaled = scale != 1.0;
  if (scaled) {
    m_Glyphs.EndBatch(gl);
    gl->PushMatrix();
    gl->Scalef(float(scale), 1, 1);
  }
  // compile is false because display lists cannot be nested while recording, and the null
  // rectangle keeps the fade colour set above from being set again.
  const bool drew = DrawTextBlock(row, nullptr, false, gl);
  // The batch must end before PopMatrix, or its last glyphs would be drawn unscaled.
  m_Glyphs.EndBatch(gl);
  if (scaled) gl->PopMatrix();
  if (list) {
    gl->EndList();
    row.m_nDisplayList = int(list);
    m_Glyphs.ResetBinding();
  }
  return drew;
}

bool CWindow2D::EnumerateBlockTypes(const std::function<void(int, int)>& callback, CGL* gl) {
  for (const auto& [key, block] : BlockMap(gl).Blocks()) {
    if (block->m_DLElementList.empty() || !block->m_DLElementList.front()) continue;
    const int type = int(block->m_DLElementList.front()->GetKind());
    if (type != 0 && callback) callback(type, 1);
  }
  return true;
}

// ---- rows of regions, items -----------------------------------------------------------------------

bool CWindow2D::DrawItem(const CTextBlock::Item& item, const FrameValues* values, CGL* gl) {
  if (!item.element) return false;
  if (item.element->IsImage()) return DrawEmbeddedObject(values, item, gl);
  const auto* glyph = dynamic_cast<const CMyCharObj*>(item.element);
  if (!glyph || glyph->GetCode() == u' ' || glyph->GetKind() == CMyElementObj::kTab) return false;
  return m_Glyphs.DrawGlyph(*glyph, CGlyphTextures::GlyphBox{item.x, item.y, item.width, item.height}, gl);
}

bool CWindow2D::DrawEmbeddedObject(const FrameValues* values, const CTextBlock::Item& item, CGL* gl) {
  if (!item.element || !item.element->IsImage() || !gl) return false;
  CGlyphTextures::GlyphQuad q;
  uint32_t texture = 0;
  float fraction = 1.f;
  m_Glyphs.EndBatch(gl);
  // The object draws itself into the item's box (a movie uploads its frame first).
  if (IEmbeddedMediaHost* media = m_Glyphs.MediaHost()) {
    const RECT box{LONG(std::lround(item.x)), LONG(std::lround(item.y)), LONG(std::lround(item.x + item.width)),
                   LONG(std::lround(item.y + item.height))};
    if (media->DrawEmbedded(item.element->GetId(), box, values, gl)) {
      m_Glyphs.ResetBinding();
      return true;
    }
  }
  if (!m_Glyphs.GetEmbeddedImageQuad(*item.element, q, texture, fraction) || !texture) return false;
  // The box the block was built with, not the live layout.
  const float l = float(item.x), t = float(item.y), r = float(item.x + item.width), b = float(item.y + item.height);
  gl->Enable(GL_TEXTURE_2D, nullptr);
  gl->BindTexture(GL_TEXTURE_2D, texture);
  gl->Begin(GL_QUADS);
  gl->TexCoord2f(q.ua, q.va);
  gl->Vertex2f(l, t);
  gl->TexCoord2f(q.ua, q.vb);
  gl->Vertex2f(l, b);
  gl->TexCoord2f(q.ub, q.vb);
  gl->Vertex2f(r, b);
  gl->TexCoord2f(q.ub, q.va);
  gl->Vertex2f(r, t);
  gl->End();
  // The texture was bound here directly, so the glyph cache must drop its record of the bound
  // page.
  m_Glyphs.ResetBinding();
  return true;
}

void CWindow2D::DrawRegionBackground(CLegacyRowBased& region, const FrameValues* values, CGL* gl) {
  const int mode = region.m_nBkgMode;
  if (!region.m_pBkgObject || (mode != CVelmar2dCGWnd::bkgColour && mode != CVelmar2dCGWnd::bkgRamp &&
                               mode != CVelmar2dCGWnd::bkgImage))
    return;
  m_Glyphs.EndBatch(gl);
  DrawHost().DrawBackgroundObject(region.m_pBkgObject, mode, region.GetRect(), values, gl);
  m_Glyphs.ResetBinding();
  gl->Enable(GL_TEXTURE_2D, nullptr);
}

bool CWindow2D::DrawElementRows(CLegacyRowBased& region, CGL* gl) {
  if (!gl) return false;
  // Draws a region from its live layout with the same background order and culling as
  // DrawTwoSidedBlock, but without blocks or lists.
  const bool frontToBack = DrawHost().FrontToBack(*this);
  const int mode = region.m_nBkgMode;
  const bool background = region.m_pBkgObject && (mode == CVelmar2dCGWnd::bkgColour ||
                                                  mode == CVelmar2dCGWnd::bkgRamp || mode == CVelmar2dCGWnd::bkgImage);
  auto drawBackground = [&] {
    gl->Disable(GL_CULL_FACE, nullptr);
    DrawRegionBackground(region, nullptr, gl);
  };
  if (background && !frontToBack) drawBackground();
  if (background) {
    m_Glyphs.EndBatch(gl);
    gl->FrontFace(GL_CCW);
    gl->Enable(GL_CULL_FACE, nullptr);
    gl->CullFace(GL_BACK);
  }
  region.UpdateIfNeeded();
  const uint16_t generation = m_Engine.DLObject().Elements().m_wEraseGeneration;
  std::vector<CTextBlock::Item> deferred;
  for (const CLegacyRow& row : region.Rows()) {
    const double scale = row.GetScalingValue();
    const bool scaled = scale != 1.0;
    if (scaled) {
      m_Glyphs.EndBatch(gl);
      gl->PushMatrix();
      gl->Scalef(float(scale), 1, 1);
    }
    for (const CLegacyRowEntry& e : row.Entries()) {
      if (!e.m_Element || !e.IsLive(generation)) continue;
      CMyElementObj& el = *e.m_Element;
      if (el.GetCode() == u' ') continue;
      const CTextBlock::Item item = ItemOf(el, scale);
      const auto* ch = dynamic_cast<const CMyCharObj*>(&el);
      if (ch && DefersInBlock(*ch, false, frontToBack))
        deferred.push_back(item);
      else
        DrawItem(item, nullptr, gl);
    }
    // Flushed inside the row's matrix, so deferred glyphs get the same scaling, and before the
    // next row, so they keep their place in the row order.
    for (const CTextBlock::Item& it : deferred) DrawItem(it, nullptr, gl);
    deferred.clear();
    m_Glyphs.EndBatch(gl);
    if (scaled) gl->PopMatrix();
  }
  if (background) {
    if (frontToBack) drawBackground();
    if (m_bTwoSided)
      gl->Enable(GL_CULL_FACE, nullptr);
    else
      gl->Disable(GL_CULL_FACE, nullptr);
  }
  return true;
}

void CWindow2D::DrawElementsByRow(const FrameValues* values, const RECT* rect, CGL* gl) {
  const bool frontToBack = DrawHost().FrontToBack(*this);
  CMyElementOL& ol = m_Engine.DLObject().Elements();
  CLegacyRowBased& text = *ol.GetTextRegionPtr(0);
  text.UpdateIfNeeded();
  std::multimap<int, CTextBlock::Item> byGroup;
  std::vector<std::pair<int, CTextBlock::Item>> walk;
  for (int r = 0; r < text.RowCount(); ++r)
    for (const CLegacyRowEntry& e : text.Rows()[size_t(r)].Entries())
      if (e.m_Element && e.IsLive(ol.m_wEraseGeneration)) walk.push_back({r, ItemOf(*e.m_Element, 1.0)});
  // Two reversals cancel within a row. With rows ab and cd the walk becomes d c b a, the multimap
  // keeps insertion order for equal keys, and reading it backwards gives c d a b: last row first,
  // entries still in order.
  if (frontToBack) std::reverse(walk.begin(), walk.end());
  for (auto& [g, item] : walk) byGroup.emplace(g, item);

  std::vector<CTextBlock::Item> deferred;
  auto flush = [&] {
    for (const CTextBlock::Item& it : deferred) DrawItem(it, values, gl);
    deferred.clear();
  };
  auto visit = [&](const CTextBlock::Item& item) {
    CMyElementObj& el = *item.element;
    // Front to back, images wait for the end of their row, after its glyphs. They are not tested
    // against rect, unlike glyphs.
    if (el.IsImage()) {
      if (frontToBack)
        deferred.push_back(item);
      else
        DrawEmbeddedObject(values, item, gl);
      return;
    }
    const auto* glyph = dynamic_cast<const CMyCharObj*>(&el);
    if (!glyph) return;
    if (rect) {
      const RECT box{int(item.x), int(item.y), int(item.x + item.width), int(item.y + item.height)};
      if (!Meets(box, *rect)) return;
    }
    if (NeedsDeferredDraw(*glyph, frontToBack))
      deferred.push_back(item);
    else
      DrawItem(item, values, gl);
  };
  int group = INT_MIN;
  auto step = [&](int g, const CTextBlock::Item& item) {
    if (g != group) {
      flush();
      group = g;
    }
    visit(item);
  };
  if (frontToBack)
    for (auto it = byGroup.rbegin(); it != byGroup.rend(); ++it) step(it->first, it->second);
  else
    for (auto& [g, item] : byGroup) step(g, item);
  // Rows are flushed when the next one begins, so the last needs this call.
  flush();
  for (int i = 1; i < ol.GetNumberOfTextRegions(); ++i) {
    CLegacyRowBased* region = ol.GetTextRegionPtr(i);
    if (!rect || Meets(region->GetRect(), *rect)) DrawElementRows(*region, gl);
  }
  m_Glyphs.EndBatch(gl);
}

}  // namespace kesto
