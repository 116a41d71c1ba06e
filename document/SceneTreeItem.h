#pragma once
// One item of the scene trees: text, data, image, bold and check-box state, children in display
// order. The Qt views show a tree of these; the models build and change it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kesto {

struct SceneTreeItem {
  std::string text;
  void* data = nullptr;
  int32_t image = -1;
  bool bold = false;
  // 0: no box, 1: unchecked, 2: checked.
  int32_t check = 0;
  bool expanded = false;
  bool selected = false;
  SceneTreeItem* parent = nullptr;
  std::vector<std::unique_ptr<SceneTreeItem>> children;

  SceneTreeItem* Append(std::unique_ptr<SceneTreeItem> item, int32_t at = -1) {
    item->parent = this;
    SceneTreeItem* raw = item.get();
    if (at < 0 || at >= int32_t(children.size())) children.push_back(std::move(item));
    else children.insert(children.begin() + at, std::move(item));
    return raw;
  }
  int32_t IndexOf(const SceneTreeItem* child) const {
    for (size_t i = 0; i < children.size(); ++i)
      if (children[i].get() == child) return int32_t(i);
    return -1;
  }
  // Takes the child out; the caller owns it.
  std::unique_ptr<SceneTreeItem> Take(const SceneTreeItem* child) {
    const int32_t i = IndexOf(child);
    if (i < 0) return nullptr;
    std::unique_ptr<SceneTreeItem> out = std::move(children[size_t(i)]);
    children.erase(children.begin() + i);
    out->parent = nullptr;
    return out;
  }
  SceneTreeItem* PrevSibling() const {
    if (!parent) return nullptr;
    const int32_t i = parent->IndexOf(this);
    return i > 0 ? parent->children[size_t(i - 1)].get() : nullptr;
  }
  SceneTreeItem* NextSibling() const {
    if (!parent) return nullptr;
    const int32_t i = parent->IndexOf(this);
    return i >= 0 && i + 1 < int32_t(parent->children.size()) ? parent->children[size_t(i + 1)].get() : nullptr;
  }
  bool IsDescendantOf(const SceneTreeItem* other) const {
    for (const SceneTreeItem* up = parent; up; up = up->parent)
      if (up == other) return true;
    return false;
  }
  // Depth first, children after their item (the display order of a fully expanded tree).
  void Walk(const std::function<void(SceneTreeItem&)>& visit) {
    for (auto& child : children) {
      visit(*child);
      child->Walk(visit);
    }
  }
};

}  // namespace kesto
