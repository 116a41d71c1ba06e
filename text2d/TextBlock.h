#pragma once
// A text block: a group of a text window's elements compiled into one display list, with its bounds.
// Crawls, rolls and type-on text draw from blocks while cued or on air, so that a frame draws only the
// blocks that meet the visible area or those revealed so far.

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/WinTypes.h"

class CMyElementObj;
class CLegacyRowBased;

namespace kesto {

class CTextBlockMap;

// The vertex data a map may carry for the vertex-buffer text builder; empty here.
class CVertexArray {
public:
  virtual ~CVertexArray() = default;
  uint32_t m_Words[3] = {0, 0, 0};
};

class CTextBlock {
public:
  explicit CTextBlock(bool composite);
  virtual ~CTextBlock();
  CTextBlock(const CTextBlock&) = delete;
  CTextBlock& operator=(const CTextBlock&) = delete;

  // Appends an element (not owned) and widens the bounds by its rectangle.
  void AddElement(CMyElementObj* element, const RECT& rect);
  int ElementCount() const { return int(m_DLElementList.size()); }
  bool IsComposite() const { return m_bComposite; }
  // The composite block's map of its rows' blocks; null for a plain block.
  CTextBlockMap* SubMap() const { return m_pSubMap.get(); }

  // ---- what the text window's block builder keeps ----
  // An element with the box it was laid out in when the block was built, so that drawing needs no
  // access to the live layout.
  struct Item {
    CMyElementObj* element = nullptr;
    double x = 0, y = 0, width = 0, height = 0;
    double scale = 1.0;  // the row's horizontal scaling
  };
  std::vector<Item> m_Items;             // parallel to m_DLElementList
  CLegacyRowBased* m_pRegion = nullptr;  // the text region a composite block shows (not owned)

  int m_nOrder = 0;          // from 1 in build order; for type-on it also counts the characters before
  RECT m_Bounds{INT_MAX, INT_MAX, INT_MIN, INT_MIN};  // window pixels, the union of the elements' rectangles
  int m_nDisplayList = 0;    // 0 until compiled
  int m_nGroupId = 0;        // the element group (row) of the first element
  float m_fAlpha = 1.0f;
  bool m_bMask = false;      // glyphs drawn in mask mode
  std::vector<CMyElementObj*> m_DLElementList;  // draw order; the engine owns the elements

  // Set by the crawl and roll keying.
  CTextBlock* m_pNext = nullptr;
  CTextBlock* m_pPrev = nullptr;
  CTextBlock* m_pOverlap = nullptr;  // an earlier block that may still reach into view

private:
  bool m_bComposite;
  std::unique_ptr<CTextBlockMap> m_pSubMap;
};

}  // namespace kesto
