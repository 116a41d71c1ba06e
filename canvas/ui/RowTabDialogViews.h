#pragma once
// The Qt views of the row and tab dialogs: modal, OK takes the edited values into the model.

#include <functional>

class QWidget;

namespace kesto {

class C2DRowDialog;
class C2DTabDialog;

bool RunRowDialogView(QWidget* parent, C2DRowDialog& dialog);
bool RunTabDialogView(QWidget* parent, C2DTabDialog& dialog);
// The squeeze dialog, modeless and shown without taking the focus: its buttons hand the canvas message
// of their edit (squeeze or expand the word at the caret, squeeze or expand the row) to `send`. One
// dialog per parent; showing it again raises it.
void ShowSqueezeDialogView(QWidget* parent, std::function<void(unsigned message)> send);

}  // namespace kesto
