/*
 * Keeps a tab bar and its model in step in both directions. Selection changes, insertions and
 * removals in the bar are written to the model, while ShowModel carries the model's enabled flags
 * and selection back to the bar.
 */
#include "app/ui/TabCtrlExView.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace kesto {

TabCtrlExView::TabCtrlExView(QWidget* parent) : QTabBar(parent) {
  connect(this, &QTabBar::currentChanged, this, [this](int index) { m_model.SetCurSelDirect(index); });
}

void TabCtrlExView::ShowModel() {
  for (int i = 0; i < count(); ++i) setTabEnabled(i, m_model.IsTabEnabled(i));
  if (m_model.GetCurSel() != currentIndex()) setCurrentIndex(m_model.GetCurSel());
}

bool TabCtrlExView::EnableTab(int index, bool enable) {
  const bool done = m_model.EnableTab(index, enable);
  ShowModel();
  return done;
}

void TabCtrlExView::mousePressEvent(QMouseEvent* event) {
  const int hit = tabAt(event->position().toPoint());
  // A refused press never reaches QTabBar, so the selection stays put.
  if (event->button() == Qt::LeftButton && hit != currentIndex() && !m_model.AllowClickSelection(hit)) return;
  QTabBar::mousePressEvent(event);
}

void TabCtrlExView::keyPressEvent(QKeyEvent* event) {
  int direction = 0;
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up: direction = -1; break;
    case Qt::Key_Right:
    case Qt::Key_Down: direction = 1; break;
    default: QTabBar::keyPressEvent(event); return;
  }
  // Arrow keys bypass QTabBar's own handling so that the model picks the target tab.
  m_model.OnArrowKey(direction);
  ShowModel();
}

void TabCtrlExView::tabInserted(int index) {
  QTabBar::tabInserted(index);
  m_model.SetTabCount(count());
  // Inserting at 0 while tab 1 is current makes it tab 2, so the selection is read back after the
  // count.
  m_model.SetCurSelDirect(currentIndex());
}

void TabCtrlExView::tabRemoved(int index) {
  QTabBar::tabRemoved(index);
  m_model.SetTabCount(count());
  m_model.SetCurSelDirect(currentIndex());
}

}  // namespace kesto
