#pragma once
// The "Modify Keyframe Attributes" dialog: the frame, the interpolation mode, the ease length and, for a
// single parameter, the value of the keys at one frame of a node. The dialog only edits its members;
// the timeline view applies them (ApplyKeyframeAttributes). Callers open it through
// RunModKeyframeDialog, which the program points at its Qt dialog.

#include <cstdint>
#include <functional>
#include <string>

namespace kesto {

class CNode;
class CTimelineDoc;

class CModKeyframeAttr {
public:
  static constexpr int32_t kDialogId = 385;
  static constexpr const char* kCaption = "Modify Keyframe Attributes";
  // Controls.
  static constexpr int32_t kFrameControl = 1471;
  static constexpr int32_t kLinearButton = 2195, kSplineButton = 2192, kJumpButton = 2194, kEaseButton = 2193;
  static constexpr int32_t kParamLabel = 1924;
  static constexpr int32_t kValueControl = 2174;
  // The value control's set-up.
  static constexpr double kValueMin = -1000.0, kValueMax = 1000.0, kValueIncrement = 0.1;

  CModKeyframeAttr(int32_t frame, int32_t mode, bool valueEditable, int32_t param, double value, int32_t easeLength);

  // OnInitDialog: the label, the rate and the checked button.
  void OnInitDialog(float rate);
  int32_t GetFrame() const { return m_frame; }
  int32_t GetMode() const { return m_mode; }
  double GetValue() const { return m_value; }
  int32_t GetEaseLength() const { return m_easeLength; }
  int32_t GetParam() const { return m_param; }
  bool IsValueEditable() const { return m_valueEditable; }
  const std::string& GetParamLabel() const { return m_label; }
  float GetRate() const { return m_rate; }
  // The radio button checked, 0 for none.
  int32_t GetCheckedButton() const { return m_checked; }

  // Control events: the frame control and the value control.
  void OnFrameChanged(int32_t frame) { m_frame = frame; }
  void OnValueChanged(double value) { m_value = value; }
  // A radio button: Linear, Spline, Jump set the mode; Ease opens the ease dialog.
  void OnButton(int32_t id);
  // The ease choice; false when the ease dialog was cancelled.
  bool ChooseEase();

  static int32_t ButtonOfMode(int32_t mode);

private:
  int32_t m_param;
  int32_t m_frame;
  int32_t m_mode;
  double m_value;
  int32_t m_easeLength;
  bool m_valueEditable;
  std::string m_label;
  float m_rate = 30.0f;
  int32_t m_checked = 0;
};

// Opens the dialog modally; true on OK. Without a runner installed the dialog counts as cancelled.
using ModKeyframeDialogRunner = std::function<bool(CModKeyframeAttr&)>;
void SetModKeyframeDialogRunner(ModKeyframeDialogRunner runner);
bool RunModKeyframeDialog(CModKeyframeAttr& dialog);

// Applies an accepted dialog to the keys of a node at frame f (absolute): param >= 0 for one
// parameter's key (its value and mode), -1 for every parameter with a key there (their own values,
// the dialog's mode). Keys at the node's in-frame and out-frame keep their frame. Every changed
// parameter is announced (hint 11) to the document. True when a key changed.
bool ApplyKeyframeAttributes(CTimelineDoc* doc, CNode* node, int32_t param, int32_t f, const CModKeyframeAttr& dialog);

}  // namespace kesto
