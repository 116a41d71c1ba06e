#pragma once
// What the properties view asks of the pages that show an element or apply their edits themselves:
// the object effects page is given the current node's element on every reload of the pages, and the
// message and playout pages apply their edits with the bound scene document when they report one.

#include <cstdint>

namespace kesto {

class CPrimitive;
class CTimelineDoc;

// A page that shows the current node's element (the object effects page).
class IElementPage {
public:
  virtual ~IElementPage() = default;
  // Null when nothing is selected.
  virtual void SetElement(CPrimitive* element) = 0;
  // The page shows its element's values in its controls again (called while its window exists).
  virtual void ReloadFromElement() = 0;
};

// A page that applies its own edits to the scene document (the message and playout pages).
class ISceneApplyPage {
public:
  virtual ~ISceneApplyPage() = default;
  virtual void ApplyWithSceneDoc(CTimelineDoc& document) = 0;
  // The document's views heard a change (the hint's code) made outside the page.
  virtual void OnSceneChanged(CTimelineDoc& document, uint32_t code) { (void)document, (void)code; }
};

}  // namespace kesto
