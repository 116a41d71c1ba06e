/*
 * Declares the form, which owns its CMultiFxControl by value and keeps plain pointers to its child
 * widgets. Those children are deleted by Qt through their parents, so the pointers must not be
 * deleted here.
 */
#pragma once
// The "Multi FX Control" window: a thin Qt form over CMultiFxControl. Hiding it stops a play.

#include <QWidget>
#include <array>
#include <memory>

#include "devices/mixers/MultiFxControl.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class QSpinBox;

namespace kesto {

class MultiFxWidget : public QWidget {
  Q_OBJECT
public:
  MultiFxWidget(IMultiFxHost& host, QWidget* parent = nullptr);
  // Code that changes the control through this reference must call Refresh for the window to show
  // it.
  CMultiFxControl& Control() { return m_control; }
  void Refresh();

protected:
  void hideEvent(QHideEvent* event) override;

private:
  void Store();
  void ShowEffectMenu(int32_t lane, int32_t slot, const QPoint& at);

  CMultiFxControl m_control;
  struct LaneControls {
    QCheckBox* on = nullptr;
    QLineEdit* message = nullptr;
    std::array<QComboBox*, 2> effects{};
    std::array<QLabel*, 2> labels{};
  };
  std::array<LaneControls, 2> m_lanes;
  QGroupBox* m_listGroup = nullptr;
  QGroupBox* m_timeGroup = nullptr;
  QCheckBox* m_useList = nullptr;
  QCheckBox* m_autoLoad = nullptr;
  QListWidget* m_list = nullptr;
  QLineEdit* m_listEdit = nullptr;
  QPushButton* m_add = nullptr;
  QListWidget* m_timeLine = nullptr;
  QSpinBox* m_offset = nullptr;
  QSlider* m_scrub = nullptr;
  QPushButton* m_setup = nullptr;
  QPushButton* m_read = nullptr;
  QPushButton* m_play = nullptr;
  // True while the widgets are being filled from the control, so their change signals are not
  // taken for edits.
  bool m_loading = false;
};

}  // namespace kesto
