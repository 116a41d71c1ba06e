#pragma once
// A drop-down list's model: texts, each with an integer as its item data, and the selected item.
// `DDX_CBItemData` exchanges an integer with it by item data, as the pages' data exchange does.

#include <string>
#include <utility>
#include <vector>

namespace kesto {

struct ChoiceList {
  std::vector<std::pair<std::string, int>> items;
  int selected = -1;

  void Add(std::string text, int data) { items.emplace_back(std::move(text), data); }
  void Clear() {
    items.clear();
    selected = -1;
  }
  int IndexOf(int data) const {
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i].second == data) return int(i);
    return -1;
  }
  bool HasSelection() const { return selected >= 0 && selected < int(items.size()); }
  int SelectedData(int fallback = -1) const { return HasSelection() ? items[size_t(selected)].second : fallback; }
};

// Saving takes the data of the selected item (the value stays when nothing is selected); loading selects
// the first item whose data equals the value, else item 0.
inline void DDX_CBItemData(bool save, ChoiceList& list, int& value) {
  if (save) {
    if (list.HasSelection()) value = list.SelectedData();
    return;
  }
  const int index = list.IndexOf(value);
  list.selected = index >= 0 ? index : (list.items.empty() ? -1 : 0);
}

}  // namespace kesto
