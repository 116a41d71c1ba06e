#pragma once
// The "Clock/Timer" page on screen and the "Timer Down Options" dialog. The page arms its hot keys while
// it is shown and lets them go when hidden; every action goes to the page model.

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kesto {

class CClockTimerDlg;
class CClockTimerDownDlg;

bool RunClockTimerDownDialogView(CClockTimerDownDlg& model, QWidget* parent);
// Points the count-down options and the key/GPI assignment at their views.
void InstallClockPageDialogViews();

class ClockTimerPageWidget : public QWidget {
public:
  explicit ClockTimerPageWidget(CClockTimerDlg& page, QWidget* parent = nullptr);
  ~ClockTimerPageWidget() override;
  void ShowPage();

  QComboBox* names = nullptr;
  QComboBox* types = nullptr;
  QPushButton* add = nullptr;
  QPushButton* remove = nullptr;
  QComboBox* format = nullptr;
  QLineEdit* reset = nullptr;
  QCheckBox* baseline = nullptr;
  QLineEdit* expiry = nullptr;
  QPushButton* modify = nullptr;
  QPushButton* slotButtons[3] = {};
  QLabel* slotKeys[3] = {};
  QComboBox* actions = nullptr;
  QPushButton* execute = nullptr;
  QPushButton* save = nullptr;
  QPushButton* recall = nullptr;

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  CClockTimerDlg& m_page;
  bool m_showing = false;
};

}  // namespace kesto
