#pragma once
// The canvas's squeeze dialog (the row and tab dialogs' views are the animation layer's).

#include <functional>

class QWidget;

namespace kesto {

// The squeeze dialog, modeless and shown without taking the focus: its buttons hand the canvas message
// of their edit (squeeze or expand the word at the caret, squeeze or expand the row) to `send`. One
// dialog per parent; showing it again raises it.
void ShowSqueezeDialogView(QWidget* parent, std::function<void(unsigned message)> send);

}  // namespace kesto
