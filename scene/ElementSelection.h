#pragma once
// The two selection operations of an element: told when it gains or loses the selection of its scene.
// An element that has nothing to do then does not implement this (the answer is "true" for it).

namespace kesto {

class IElementSelection {
public:
  virtual ~IElementSelection() = default;
  virtual bool OnSelectionGained() = 0;
  virtual bool OnSelectionLost() = 0;
};

}  // namespace kesto
