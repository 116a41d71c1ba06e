#pragma once
// The position, direction and scale page ("XYZ"): rotation, position, scale and centre of the
// selection at the current frame (parameters 3-5, 0-2, 6-8 and 9-11), the "Lock Aspect Ratio" and
// "Relative to Position" flags, captions and visible groups that follow the element shown (lights
// and cameras), and the resets. Every edit is reported to the properties view with its edit code;
// only the reset buttons key the scene themselves.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "properties/StylePageModel.h"

namespace kesto {

class CNode;
class CPrimitive;
class CSceneElements;
class CTimelineDoc;

// Edit codes of the page.
inline constexpr LPARAM kXYZCheckBoxesCode = 48;
inline constexpr LPARAM kXYZGlobalKeyframesCode = 49;
// "XY VIEW ADJUST" display shifts.
inline constexpr double kXYViewAdjustYOffset = -0.009;
inline constexpr double kXYViewAdjustXScale = 0.999;
inline constexpr double kXYViewAdjustYScale = 0.998;
inline constexpr const char* kGlobalResetQuestion =
    "Since global keyframe adjust is enabled, the animation of all selected nodes will be deleted.\nContinue?";

// Controls of the page (template 1588).
enum XYZControl : int32_t {
  kRotateGroup = 1346, kPositionGroup = 1347, kScaleGroup = 1348, kCenterGroup = 1363,
  kRotXSlider = 1317, kRotXEdit = 1311, kRotXButton = 4216,
  kRotYSlider = 1218, kRotYEdit = 1233, kRotYButton = 4217,
  kRotZSlider = 1235, kRotZEdit = 1241, kRotZButton = 4218,
  kPosXEdit = 1309, kPosXButton = 4213, kPosYEdit = 1310, kPosYButton = 4214, kPosZEdit = 1315, kPosZButton = 4215,
  kScaleXEdit = 1313, kScaleXButton = 4210, kScaleYEdit = 1314, kScaleYButton = 4211,
  kScaleZEdit = 1312, kScaleZButton = 4212,
  kCenterXEdit = 1316, kCenterXButton = 5050, kCenterYEdit = 1321, kCenterYButton = 5051,
  kCenterZEdit = 1322, kCenterZButton = 5052,
  kLockAspectCheck = 1340, kRelativeCheck = 1343, kResetButton = 2023,
  kAllDirectionsLabel = 1359, kNoPositionLabel = 1358,
};

// The zero-terminated id lists the groups are shown and hidden by.
extern const int32_t kRotateGroupIds[];
extern const int32_t kPositionGroupIds[];
extern const int32_t kScaleGroupIds[];
extern const int32_t kCenterGroupIds[];

// Angle of a circular slider: 90 - value, truncated; below `low` raised by whole turns until at least
// `low`; above `high` its remainder modulo high + 1. `spinEdit`, when given, takes the angle.
double CircularSliderToAngle(double sliderValue, double low, double high, double* spinEdit);

// The state of one control of a page: shown and enabled.
struct ControlState {
  bool shown = true;
  bool enabled = true;
};

class CXYZParamPage : public CStylePageModel {
public:
  explicit CXYZParamPage(CStyleView* owner);

  std::string Caption() const override { return "XYZ"; }

  // ---- values ----
  // Parameters 0-11 (position, rotation, scale, centre).
  double GetParam(int32_t parameter) const;
  void SetParam(int32_t parameter, double value);
  int32_t lockAspect = 1;  // element flag 30
  int32_t relative = 1;    // element flag 31
  // "XY VIEW ADJUST" (the preference read at start-up).
  void SetViewAdjust(bool on) { m_viewAdjust = on; }
  bool GetViewAdjust() const { return m_viewAdjust; }
  // The value a control shows (display units) and the stored value of a shown one.
  double ShownParam(int32_t parameter) const;
  double FromShown(int32_t parameter, double shown) const;
  // The circular slider of a rotation axis (0-2): 90 - rotation.
  double SliderValue(int32_t axis) const { return 90.0 - GetParam(3 + axis); }

  // ---- element and controls ----
  void LayoutForElement(CPrimitive* element, CSceneElements* sceneRecord);
  CPrimitive* GetElement() const { return m_element; }
  void EnableControls(bool enable);
  bool ControlsEnabled() const { return m_controlsEnabled; }
  // Shows and enables, or hides and disables, one control; false when the page has no such control.
  bool ShowControl(int32_t id, bool show);
  // The zero-terminated list in order, stopping at the first failure; true when all succeeded.
  bool ShowControls(const int32_t* ids, bool show);
  const ControlState* GetControl(int32_t id) const;
  const std::string& GroupCaption(int32_t group) const;

  // ---- edits from the controls (values in display units) ----
  void OnRotationSlider(int32_t axis, double sliderValue);
  void OnRotationEdit(int32_t axis, double value);
  void OnPositionEdit(int32_t axis, double value);
  void OnCentreEdit(int32_t axis, double value);
  void OnScaleEdit(int32_t axis, double value);
  void OnCheckBoxes(bool lock, bool relativeToPosition);
  void OnGlobalKeyframeToggle() { ReportEdit(kXYZGlobalKeyframesCode); }
  // While the keyboard focus is in the scale x or y edit, the page does not overwrite it.
  void SetScaleFocus(int32_t axis) { m_scaleFocus = axis; }
  int32_t GetScaleFocus() const { return m_scaleFocus; }

  // ---- resets ----
  // The small "X", "Y", "Z" buttons (parameters 0-11); with the lock the scale buttons reset the
  // other two scale axes as well.
  void ResetAxis(int32_t parameter);
  // A spin edit or slider let go of the mouse: the last edit is reported again, now with the button
  // up, so that the view closes the drag's undo step.
  void OnControlReleased();
  // "Reset to Default"; in global key-frame mode the operator is asked first.
  void OnReset();
  // The default of a parameter, keyed at the frame; false when nothing was keyed.
  static bool ResetParameter(CNode* node, int32_t parameter, int32_t frame);

private:
  void Report(LPARAM code) {
    m_lastCode = code;
    ReportEdit(code);
  }
  CTimelineDoc* SceneDocument() const;
  bool IsTextWindowShown() const;
  void ShowGroup(const int32_t* ids, bool show, bool locked);

  std::array<double, 12> m_values{};
  bool m_viewAdjust = false;
  CPrimitive* m_element = nullptr;
  bool m_controlsEnabled = true;
  int32_t m_scaleFocus = -1;
  std::map<int32_t, ControlState> m_controls;
  std::map<int32_t, std::string> m_captions;
  LPARAM m_lastCode = -1;
};

}  // namespace kesto
