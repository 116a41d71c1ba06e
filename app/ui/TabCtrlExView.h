#pragma once
// The tab strip with disabled tabs over its model (shell::CTabCtrlEx): clicks on a disabled tab and key
// moves onto one are refused or skip past it, and the sheet's active page is asked before the selection
// leaves it. A property sheet takes it as its tab bar when it is made.

#include <QTabBar>

#include "app/ShellDialogs.h"

namespace kesto {

class TabCtrlExView : public QTabBar {
public:
  explicit TabCtrlExView(QWidget* parent = nullptr);
  shell::CTabCtrlEx& Model() { return m_model; }
  // The model's rule, shown: false for an index outside the tabs or the only enabled tab.
  bool EnableTab(int index, bool enable);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void tabInserted(int index) override;
  void tabRemoved(int index) override;

private:
  void ShowModel();
  shell::CTabCtrlEx m_model;
};

}  // namespace kesto
