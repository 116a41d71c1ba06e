#pragma once
// The spline window: a text window (kind 7, element type 22) whose characters run along a path. The
// 2D engine lays the text out as usual; instead of drawing the characters in place the window hands
// each one to its motion path, which moves it to its point at the current time, turns it to the path's
// direction and fades it in and out. The spline editor edits the path, the text and the options; the
// element stores its path description operation by operation in its record.

#include <memory>
#include <string>
#include <unordered_map>

#include "animation/MotionPath.h"
#include "animation/PathData.h"
#include "animation/TypeOnCurveDlg.h"
#include "text2d/Window2D.h"

namespace kesto {

class CSplineWindow;

// Runs the spline editor modally: the program shows its Qt view, tests answer from a script. IDOK or
// IDCANCEL; a failure inside raises an exception. Without a runner the editor is cancelled.
class ISplineEditorRunner {
public:
  virtual ~ISplineEditorRunner() = default;
  virtual int Run(CTypeOnCurveDlg& dialog) = 0;
};

// What the spline window reads of the program around it: the Zirn panel's flags and the two
// application mode flags that let the path guide show. Without a host there is no Zirn panel and the
// mode flags permit the guide, which is what a program without a Zirn panel answers.
class ISplineWindowHost {
public:
  struct ZirnPanelFlags {
    bool present = false;
    bool active = false;      // the path guide is not drawn
    bool fields = false;      // with active: field timing
    bool doubleRate = false;  // with active: the motion path gets twice the time value
  };
  virtual ~ISplineWindowHost() = default;
  virtual ZirnPanelFlags ZirnPanel() const { return {}; }
  // The first mode flag is clear or the second is set.
  virtual bool ModeFlagsPermitPathGuide() const { return true; }
};

class CSplineWindow : public CWindow2D {
public:
  static constexpr int32_t kRecordVersion = 1;
  static constexpr UINT kCmdModifySpline = 33155;
  static constexpr const char* kModifySplineText = "Modif&y Spline";
  static constexpr const char* kEditorErrorText = "Error occurred in Spline Editor";
  static constexpr float kDefaultDuration = 150.0f;

  static void SetEditorRunner(ISplineEditorRunner* runner);  // not owned; none cancels every edit
  static ISplineEditorRunner* EditorRunner();
  static CSplineWindow* AsSplineWindow(CPrimitive* element);
  static void SetSplineHost(ISplineWindowHost* host);  // not owned; none: the neutral answers
  static ISplineWindowHost& SplineHost();
  // The path guide is drawn on this device: the guide is on, the device is neither the board nor the
  // pbuffer, the window is not drawing fields, the mode flags permit it and no Zirn panel is active.
  bool ShowsPathGuide(CGL* device) const;

  // A character's blink: bits 0 to 9 of its blink word are the draws it stays hidden, bits 10 to 19
  // the draws it stays shown; 0 does not blink. Each layout (the board's, the other devices') keeps
  // its own countdown and phase per character cell.
  struct CellBlink {
    uint32_t word = 0;
    int countdown = 0;
    bool shown = true;
  };
  static constexpr uint32_t kBlinkDurationMask = 0x3FF;
  // One draw's step of a cell's countdown: from 1 (or a zero duration) the phase turns and the
  // countdown reloads with the new phase's duration.
  static void AdvanceBlink(CellBlink& cell);
  // The cell's state in a layout, made shown with its shown duration when the character is new there
  // or its blink word changed.
  CellBlink& BlinkState(bool boardLayout, const CMyElementObj& element);

  CSplineWindow();
  ~CSplineWindow() override;

  // The base creates the engine window; a window not read from a record then opens the editor.
  bool CreateEngineWindow(void* view, int width, int height) override;
  // The editing round trip; false when cancelled or failed (the window keeps its previous state).
  bool ModifySpline();
  int RebuildMotionPath();
  void ApplyFontToAll();
  // The node's draw for a frame and field: a field other than 0 puts the window in its field-drawing
  // state for that draw (field timing, no path guide).
  int32_t RenderAt(const FrameValues* values, int32_t frame, int32_t field) override;
  bool IsFieldDrawing() const { return m_fieldDrawing; }
  void SetFieldDrawing(bool on) { m_fieldDrawing = on; }
  void SetFrameValues(const FrameValues* values) override;
  bool DrawSplineCharacters(const FrameValues* values, CGL* device, int frame, int field) override;
  void Serialize(Archive& ar) override;

  // The text of the engine's rows, one after the other.
  std::u16string CollectText();
  // The text's extent: the union of its character cells (text pixels), empty without text.
  RECT TextExtent();
  // The time value (fields) a frame and pass are drawn at.
  int TimeValue(int frame, int pass) const;

  CMotionPath* MotionPath() const { return m_motionPath.get(); }
  CFxData* Description() const { return m_description.get(); }
  void SetDescription(std::unique_ptr<CFxData> description) { m_description = std::move(description); }

  float m_baselineOffset = 25.0f;
  std::u16string m_text = u"Testing Type on a Curve";
  uint8_t m_loaded = 0;
  int m_animate = 1;
  int m_pathGuide = 1;
  int m_showAtFrame = -1;
  int m_fadeOut = 2000;
  int m_fadeIn = 2000;

private:
  std::unique_ptr<CMotionPath> m_motionPath;
  std::unique_ptr<CFxData> m_description;
  bool m_fieldDrawing = false;
  // Per layout (0 the board's, 1 the other devices'), by element id; a draw keeps only the cells it met.
  std::unordered_map<uint32_t, CellBlink> m_blink[2];
};

// Registers the spline window (type 22) with the element factory.
bool RegisterSplineWindowElement();

}  // namespace kesto
