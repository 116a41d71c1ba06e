#pragma once
// The Qt views of the row and tab dialogs: modal; OK hands the controls to the model, which writes them
// into the record the canvas gave it.

class QWidget;

namespace kesto {

class C2DRowDialog;
class C2DTabDialog;

bool RunRowDialogView(QWidget* parent, C2DRowDialog& dialog);
bool RunTabDialogView(QWidget* parent, C2DTabDialog& dialog);

}  // namespace kesto
