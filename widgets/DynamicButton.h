#pragma once
// A colour button made at run time for a scene or a transition: it keeps its rectangle, its full label
// and what it stands for, and shows a shortened caption in a font sized to the label.

#include <string>

#include "widgets/ColorButton.h"

namespace kesto {

class CDynamicButton : public CColorButton {
public:
  // kind 1: a scene button, 0: a transition button. `caption` is what the face shows, `fontHeight`
  // its Arial character height.
  CDynamicButton(void* scene, int kind, QWidget* parent, const QRect& rect, const std::string& label,
                 const QString& caption, int fontHeight, int id);

  QRect Rect;
  std::string Label;
  int Id;
  void* Scene;
  int Kind;
  bool IsCurrent = false;
};

}  // namespace kesto
