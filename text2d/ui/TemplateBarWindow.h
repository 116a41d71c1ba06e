#pragma once
// The "2D Text Template" bar on screen: a floating modeless dialog over CTemplateBarDialog (the main
// window's layouts find it by its caption). It shows the
// model's controls and hands every change to the model; the font sample is the program's widget put
// into the font group.

#include <QDialog>

#include "text2d/TemplateBar.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class QVBoxLayout;

namespace kesto {

class TemplateBarWindow : public QDialog {
  Q_OBJECT
public:
  // The name the canvas knows the bar by when the focus moves into it.
  static constexpr const char* kWindowName = "Template Properties";
  explicit TemplateBarWindow(CTemplateBarDialog::Services services, QWidget* parent = nullptr);
  CTemplateBarDialog& Model() { return m_model; }
  // The controls show the model's values.
  void ShowData();
  // Puts the sample widget into the font group (the window takes it).
  void SetSampleWidget(QWidget* sample);
  // Window messages 1198, 1209, 1210 (wparam 1: previous), the browser's drop 2028 and the
  // stretch-or-centre answer 1133.
  bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam = 0);

  QLineEdit* NameEdit() const { return m_name; }
  QSpinBox* NumberSpin() const { return m_number; }
  QSpinBox* PrioritySpin() const { return m_priority; }
  QSpinBox* LinesSpin() const { return m_lines; }
  QCheckBox* Check(bool TemplateFieldSettings::*member) const;
  QCheckBox* LinkBox() const { return m_link; }
  QComboBox* ContentCombo() const { return m_content; }
  QPushButton* Button(const QString& text) const;
  QButtonGroup* Justification() const { return m_justification; }
  QLabel* BackgroundPreview() const { return m_preview; }

protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  QCheckBox* AddCheck(QVBoxLayout* column, const char* text, bool TemplateFieldSettings::*member);
  QPushButton* AddButton(QLayout* layout, const char* text, void (CTemplateBarDialog::*action)());
  void ReadSpins();
  // The background preview: the window's colour, ramp or picture, light grey without one.
  void ShowPreview();

  CTemplateBarDialog m_model;
  bool m_showing = false;  // ShowData is setting the controls
  QLineEdit* m_name = nullptr;
  QSpinBox* m_number = nullptr;
  QSpinBox* m_priority = nullptr;
  QSpinBox* m_lines = nullptr;
  QSpinBox* m_followBy = nullptr;
  QComboBox* m_content = nullptr;
  QButtonGroup* m_justification = nullptr;
  std::vector<std::pair<bool TemplateFieldSettings::*, QCheckBox*>> m_checks;
  QCheckBox* m_link = nullptr;
  QPushButton* m_language = nullptr;
  QPushButton* m_paste = nullptr;
  QPushButton* m_clear = nullptr;
  QLabel* m_preview = nullptr;
  QVBoxLayout* m_sampleHost = nullptr;
};

}  // namespace kesto
