#pragma once
// The view of the cut transitions dialog: for a channel a name list and a length for the cut-in and the
// cut-out; for a playlist line also the interpolation, ease, direction and fade of each. OK hands them
// to the model.

class QWidget;

namespace kesto {

class CCutEffectDlg;

// Shows the dialog modally; true when the operator pressed OK and the model took the values.
bool RunCutEffectDialog(CCutEffectDlg& model, QWidget* parent);

}  // namespace kesto
