/*
 * Paints the model's text over whatever the parent has drawn, reading text and alignment again at
 * every paint, so a model change shows at the next repaint. The widget keeps a reference, so the
 * model must outlive its painting.
 */
#include "playout/ui/TranspStaticWidget.h"

#include <QPainter>

namespace kesto {

TranspStaticWidget::TranspStaticWidget(CTranspStatic& model, QWidget* parent) : QWidget(parent), m_model(model) {
  // No background of its own: what the parent drew shows through.
  setAttribute(Qt::WA_NoSystemBackground, true);
  setAttribute(Qt::WA_TranslucentBackground, true);
  setAutoFillBackground(false);
}

Qt::Alignment TranspStaticWidget::AlignmentOf(const CTranspStatic& model) {
  switch (model.Alignment()) {
    case 2: return Qt::AlignRight | Qt::AlignVCenter;
    case 1: return Qt::AlignHCenter | Qt::AlignVCenter;
    // Style 0 and any value other than 1 or 2 align left.
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

void TranspStaticWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(rect(), int(AlignmentOf(m_model)), QString::fromStdString(m_model.text));
}

}  // namespace kesto
