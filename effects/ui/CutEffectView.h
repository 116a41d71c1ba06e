#pragma once
// The view of the default transitions dialog: a name list and a length for the cut-in and the
// cut-out; OK applies them through the model.

class QWidget;

namespace kesto {

class CCutEffectDlg;

// Shows the dialog modally; true when the operator pressed OK and the model took the values.
bool RunCutEffectDialog(CCutEffectDlg& model, QWidget* parent);

}  // namespace kesto
