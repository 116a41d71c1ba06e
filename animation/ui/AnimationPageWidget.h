#pragma once
// The "Animation" page on screen: the object list, the five timing controls with their mode radios,
// proportional scaling, the text options (pause, soft, random) and Apply, Apply All and Reset.

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace kesto {

class CAnimationDlg;

class AnimationPageWidget : public QWidget {
public:
  explicit AnimationPageWidget(CAnimationDlg& page, QWidget* parent = nullptr);
  void ShowPage();

  QComboBox* objects = nullptr;
  QSpinBox* start = nullptr;
  QSpinBox* end = nullptr;
  QSpinBox* duration = nullptr;
  QSpinBox* speed = nullptr;
  QDoubleSpinBox* rate = nullptr;
  QRadioButton* modes[5] = {};
  QLabel* rateLabel = nullptr;
  QCheckBox* proportional = nullptr;
  QGroupBox* options = nullptr;
  QCheckBox* pause = nullptr;
  QPushButton* pauseOptions = nullptr;
  QPlainTextEdit* pauseInfo = nullptr;
  QCheckBox* soft = nullptr;
  QCheckBox* random = nullptr;
  QPushButton* apply = nullptr;
  QPushButton* applyAll = nullptr;
  QPushButton* reset = nullptr;

protected:
  void showEvent(QShowEvent* event) override;

private:
  CAnimationDlg& m_page;
  bool m_showing = false;
};

}  // namespace kesto
