#include "canvas/ui/CanvasScrollFrame.h"

#include <QAbstractSlider>
#include <QGridLayout>
#include <QScrollBar>

#include "canvas/CanvasLayout.h"
#include "canvas/MfcglView.h"
#include "canvas/ui/CanvasWidget.h"

namespace kesto {

CanvasScrollFrame::CanvasScrollFrame(CanvasWidget* canvas, QWidget* parent) : QWidget(parent), m_canvas(canvas) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  m_bars[0] = new QScrollBar(Qt::Horizontal, this);
  m_bars[1] = new QScrollBar(Qt::Vertical, this);
  m_bars[0]->setObjectName("CanvasHorizontalScroll");
  m_bars[1]->setObjectName("CanvasVerticalScroll");
  grid->addWidget(canvas, 0, 0);
  grid->addWidget(m_bars[1], 0, 1);
  grid->addWidget(m_bars[0], 1, 0);
  for (int i = 0; i < 2; ++i) {
    // The canvas's bars never take the keyboard from it.
    m_bars[i]->setFocusPolicy(Qt::NoFocus);
    connect(m_bars[i], &QAbstractSlider::actionTriggered, this, [this, i](int action) { OnAction(i == 1, action); });
  }
  canvas->SetScrollBars(m_bars[0], m_bars[1]);
}

void CanvasScrollFrame::OnAction(bool vertical, int action) {
  QScrollBar* bar = m_bars[vertical ? 1 : 0];
  auto* view = dynamic_cast<CMfcglView*>(m_canvas->View());
  int code = -1;
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: code = canvas::kLineLeft; break;
    case QAbstractSlider::SliderSingleStepAdd: code = canvas::kLineRight; break;
    case QAbstractSlider::SliderPageStepSub: code = canvas::kPageLeft; break;
    case QAbstractSlider::SliderPageStepAdd: code = canvas::kPageRight; break;
    case QAbstractSlider::SliderMove: code = canvas::kThumbTrack; break;
    default: break;
  }
  if (view != nullptr && code >= 0) {
    // The position goes as the scroll message carries it: its low 16 bits.
    const UINT position = UINT(uint16_t(int16_t(bar->sliderPosition())));
    if (vertical)
      view->OnVScroll(UINT(code), position, nullptr);
    else
      view->OnHScroll(UINT(code), position, nullptr);
  }
  // The bar shows where the view put it, not where the action would have moved it.
  if (view != nullptr) bar->setSliderPosition(view->GetScrollBar(vertical).pos);
}

}  // namespace kesto
