#pragma once
// The mixer panel's level slider and the edit box paired with it. The slider stands upright with
// position 0 at the top: a position p is the level 100 - p, which the edit box shows as its text; in
// percent mode the slider also draws the level beside its handle (100 - p / range x 100). Leaving the
// edit box moves the slider to the level typed.

#include <QLineEdit>
#include <QSlider>

namespace kesto {

class CEditWithSlider;

class CSliderWithEdit : public QSlider {
  Q_OBJECT
public:
  explicit CSliderWithEdit(QWidget* parent = nullptr);
  void SetBuddy(CEditWithSlider* edit) { m_edit = edit; }
  void SetPercentMode(bool on);
  int Level() const;
  // Moves the handle to the level (no signal) and shows it in the edit box.
  void ShowLevel(int level);

signals:
  // The operator moved the handle or typed into the edit box.
  void levelMoved(int level);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  friend class CEditWithSlider;
  void ShowText();
  CEditWithSlider* m_edit = nullptr;
  bool m_percent = false;
};

class CEditWithSlider : public QLineEdit {
  Q_OBJECT
public:
  CEditWithSlider(CSliderWithEdit* slider, QWidget* parent = nullptr);

private:
  void Leave();
  CSliderWithEdit* m_slider;
};

}  // namespace kesto
