/*
 * Keeps the properties frame alive across closing by turning a close into a hide, and reports
 * showing and hiding to the hook if one is set.
 */
#include "properties/ui/StyleFrameWidget.h"

#include <QCloseEvent>

#include "properties/StylePropSheet.h"

namespace kesto {

StyleFrameWidget::StyleFrameWidget(QWidget* parent) : QMdiSubWindow(parent) {
  setObjectName("PropertiesFrame");
  setWindowTitle(kSheetCaption);
  // The window stays when closed; the program takes it down.
  setAttribute(Qt::WA_DeleteOnClose, false);
}

void StyleFrameWidget::closeEvent(QCloseEvent* event) {
  // An ignored close event stops Qt from going on with the close.
  event->ignore();
  hide();
}

void StyleFrameWidget::showEvent(QShowEvent* event) {
  QMdiSubWindow::showEvent(event);
  if (m_shown) m_shown(true);
}

void StyleFrameWidget::hideEvent(QHideEvent* event) {
  if (m_shown) m_shown(false);
  QMdiSubWindow::hideEvent(event);
}

}  // namespace kesto
