#pragma once
// The Qt dialogs of the key-frame models: "Ease Options" and "Modify Keyframe Attributes". Install
// points the models' runners at them, so the graph and the timeline open them from the program.

#include <QDialog>

namespace kesto {

class CEaseDlg;
class CModKeyframeAttr;

// "Ease Options": the ease type and the ease time at the dialog's rate.
class EaseDialogView : public QDialog {
public:
  EaseDialogView(CEaseDlg& model, QWidget* parent = nullptr);
};

// "Modify Keyframe Attributes": frame, interpolation and, for one parameter, the value.
class ModKeyframeDialogView : public QDialog {
public:
  ModKeyframeDialogView(CModKeyframeAttr& model, QWidget* parent = nullptr);
};

// Both runners open the dialogs modally over parent (null: the active window).
void InstallKeyframeDialogs(QWidget* parent);

}  // namespace kesto
