#pragma once
// The view of "Setup GPI": the GPI list, the line's fields with their labels, the current assignment and
// Test. The page's OK runs when the sheet that holds the view is accepted.

#include <QWidget>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kesto {

class CDialogSabrGpioMgr;
class CQuonSabrGPIPage;

class CQuonSabrGPIPageView : public QWidget {
  Q_OBJECT
public:
  // `manager` is the main frame's GPI manager (null without one); the view owns its page.
  CQuonSabrGPIPageView(CDialogSabrGpioMgr* manager, QWidget* parent);
  ~CQuonSabrGPIPageView() override;

  CQuonSabrGPIPage& Page() { return *m_page; }
  // The page's OK with the controls as they stand.
  void Accept();

private:
  void ReadControls();
  void WriteControls();
  void OnSelChangeGpi(int index);
  void OnSelChangeDirection();
  void OnTest();

  std::unique_ptr<CQuonSabrGPIPage> m_page;
  bool m_writing = false;
  QComboBox* m_gpi = nullptr;
  QLabel* m_descriptionLabel = nullptr;
  QLineEdit* m_description = nullptr;
  QLabel* m_directionLabel = nullptr;
  QComboBox* m_direction = nullptr;
  QLabel* m_pulseLabel = nullptr;
  QLineEdit* m_pulseWidth = nullptr;
  QGroupBox* m_levelGroup = nullptr;
  QComboBox* m_polarity = nullptr;
  QCheckBox* m_allocated = nullptr;
  QLabel* m_deviceName = nullptr;
  QLabel* m_gpiNumber = nullptr;
  QLineEdit* m_assignment = nullptr;
  QPushButton* m_test = nullptr;
};

}  // namespace kesto
