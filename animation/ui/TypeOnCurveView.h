#pragma once
// The view of the spline editor ("Spline Editor"): the text, the path editor control with its shape
// buttons, the fade trackbars, the options and the baseline offset, over the model CTypeOnCurveDlg.
// Installing it makes every spline window's editing round trip show it; the canvas command
// "Modif&y Spline" (33155) opens it for the selected spline window.

#include <QDialog>

class QAbstractButton;
class QDoubleSpinBox;
class QLineEdit;
class QSlider;

namespace kesto {

struct SplineCommandView;
class CPathEditorControl;
class CTimeCode;
class CTypeOnCurveDlg;

class CTypeOnCurveView : public QDialog {
  Q_OBJECT
public:
  CTypeOnCurveView(CTypeOnCurveDlg& model, QWidget* parent = nullptr);
  ~CTypeOnCurveView() override;

  CPathEditorControl* PathEditor() const { return m_editor; }
  QLineEdit* TextEdit() const { return m_text; }
  CTimeCode* Timecode() const { return m_timecode; }
  QAbstractButton* ShowTextAt() const { return m_showAt; }
  QAbstractButton* Animate() const { return m_animate; }
  QAbstractButton* Reverse() const { return m_reverse; }
  QSlider* FadeIn() const { return m_fadeIn; }
  QSlider* FadeOut() const { return m_fadeOut; }
  QDoubleSpinBox* Baseline() const { return m_baseline; }
  // OK: the values go to the model, which fills its description; the dialog stays open when the model
  // says so ("No path was entered!").
  void accept() override;

protected:
  // End, Home and Delete in the text ask for the keyboard layout again.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void OptionChanged();
  void MoveSelected(int by);
  CTypeOnCurveDlg& m_model;
  CPathEditorControl* m_editor = nullptr;
  QLineEdit* m_text = nullptr;
  CTimeCode* m_timecode = nullptr;
  QAbstractButton* m_showAt = nullptr;
  QAbstractButton* m_animate = nullptr;
  QAbstractButton* m_reverse = nullptr;
  QSlider* m_fadeIn = nullptr;
  QSlider* m_fadeOut = nullptr;
  QDoubleSpinBox* m_baseline = nullptr;
};

// Makes the spline windows' editor show this view (on) or be cancelled (off).
void InstallSplineEditorView(bool on);
// The canvas's "Modif&y Spline" (33155), enabled while the current element is a spline window, and
// "Set Current Color/Font" (33114) for spline windows.
void InstallSplineCommands(const SplineCommandView& view);

}  // namespace kesto
