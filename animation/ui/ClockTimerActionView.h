#pragma once
// The view of "Timer Key/GPI Assignment": the model's lists, key edit, modifier boxes and slot buttons.
// The key edit hands focus changes to the model, which watches the keys while it has the focus.

class QWidget;

namespace kesto {

class CClockTimerActionDlg;

// Shows the dialog modally; the dialog's result (1 OK, 2 Cancel). The bindings change as the operator
// works, whichever button closes it.
int RunClockTimerActionDialog(CClockTimerActionDlg& model, QWidget* parent);

}  // namespace kesto
