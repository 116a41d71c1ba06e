/*
 * Sets up a button completely in its constructor: place, font, object name and visibility, with
 * the id as object name so it can be looked up.
 */
#include "widgets/DynamicButton.h"

namespace kesto {

CDynamicButton::CDynamicButton(void* scene, int kind, QWidget* parent, const QRect& rect, const std::string& label,
                               const QString& caption, int fontHeight, int id)
    : CColorButton(caption, parent), Rect(rect), Label(label), Id(id), Scene(scene), Kind(kind) {
  setGeometry(rect);
  setFocusPolicy(Qt::TabFocus);
  SetFont(fontHeight, "Arial");
  setObjectName(QString::number(id));
  show();
}

}  // namespace kesto
