// The transition chooser's list and pop-up.

#include "document/TransitionList.h"

#include <algorithm>

#include "scene/Node.h"

namespace kesto {

void CMouseOverListBox::OnMouseMove(int32_t item) {
  if (item < 0 || item >= int32_t(m_items.size())) return;
  m_selected = item;
  // The selection follows the pointer even without a node; only the preview needs one.
  if (!m_node) return;
  m_node->SelectTransition(m_items[size_t(item)]);
  if (m_preview) m_preview(m_node);
}

void CDlgTransitionList::OnInitDialog() {
  if (!m_node) return;
  m_list.SetNode(m_node);
  // Each call gets the previous name back and replaces it, so the string must stay untouched
  // between calls.
  std::string name;
  while (m_node->GetNextTransitionName(name)) m_list.AddString(name);
}

RECT CDlgTransitionList::Placement(const RECT& parent, int32_t itemWidth, int32_t itemHeight) const {
  const int32_t width = std::max(kMinimumWidth, itemWidth);
  const int32_t height = itemHeight * int32_t(m_list.Items().size());
  const int32_t right = parent.left - 3;
  // With parent left 200 and top 50, width 60 and four 16-pixel items: left 119, top 50, right
  // 197, bottom 117.
  return RECT{right - width - 3, parent.top, right, parent.top + height + 3};
}

void CDlgTransitionList::OnSelChange(int32_t item) {
  const auto& items = m_list.Items();
  if (item < 0 || item >= int32_t(items.size())) return;
  m_chosen = items[size_t(item)];
  m_ended = true;
}

}  // namespace kesto
