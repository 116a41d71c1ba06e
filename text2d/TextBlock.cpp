/*
 * Builds a block, with a sub-map only when composite, and grows its bounds as elements are added.
 */
#include "text2d/TextBlock.h"

#include <algorithm>

#include "text2d/TextBlockMap.h"

namespace kesto {

CTextBlock::CTextBlock(bool composite)
    : m_bComposite(composite), m_pSubMap(composite ? std::make_unique<CTextBlockMap>() : nullptr) {}

// Defined here because unique_ptr needs the complete CTextBlockMap to destroy it.
CTextBlock::~CTextBlock() = default;

void CTextBlock::AddElement(CMyElementObj* element, const RECT& rect) {
  m_DLElementList.push_back(element);
  m_Bounds.left = std::min(m_Bounds.left, rect.left);
  m_Bounds.top = std::min(m_Bounds.top, rect.top);
  m_Bounds.right = std::max(m_Bounds.right, rect.right);
  m_Bounds.bottom = std::max(m_Bounds.bottom, rect.bottom);
}

}  // namespace kesto
