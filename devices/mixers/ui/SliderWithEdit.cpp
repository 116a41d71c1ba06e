/*
 * Keeps a level slider and its edit box in step and reports the operator's changes through the
 * slider's levelMoved signal. A moved handle raises valueChanged, which refreshes the text and
 * then emits the level. A typed level goes through Leave to ShowLevel, which moves the handle
 * silently, so Leave emits the signal itself.
 */
#include "devices/mixers/ui/SliderWithEdit.h"

#include <algorithm>

#include <QIntValidator>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyleOptionSlider>

#include "devices/mixers/SDMixerView.h"

namespace kesto {

CSliderWithEdit::CSliderWithEdit(QWidget* parent) : QSlider(Qt::Vertical, parent) {
  setRange(0, CSDMixerView::kLevelPositions);
  // Position 0 at the top, and the keys move the handle the way it looks.
  setInvertedAppearance(true);
  setInvertedControls(true);
  connect(this, &QSlider::valueChanged, this, [this](int) {
    ShowText();
    emit levelMoved(Level());
  });
}

void CSliderWithEdit::SetPercentMode(bool on) {
  m_percent = on;
  // Room beside the handle for the level.
  setMinimumWidth(on ? 56 : 0);
  update();
}

int CSliderWithEdit::Level() const { return CSDMixerView::kLevelPositions - value(); }

void CSliderWithEdit::ShowLevel(int level) {
  {
    // With signals blocked the valueChanged handler does not run, so levelMoved stays quiet and
    // the text has to be refreshed by hand below.
    QSignalBlocker block(this);
    setValue(CSDMixerView::SliderPosition(level));
  }
  ShowText();
  update();
}

void CSliderWithEdit::ShowText() {
  if (m_edit == nullptr) return;
  QSignalBlocker block(m_edit);
  m_edit->setText(QString::fromStdString(CSDMixerView::SliderText(value())));
}

void CSliderWithEdit::paintEvent(QPaintEvent* event) {
  QSlider::paintEvent(event);
  if (!m_percent) return;
  QStyleOptionSlider option;
  initStyleOption(&option);
  // The style reports where the handle is now, so the drawn text follows it.
  const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
  QPainter painter(this);
  const QString text = QString::fromStdString(CSDMixerView::SliderPercentText(value(), maximum() - minimum()));
  // The text starts 4 pixels right of the handle. With a width of 56 and a handle ending at 20, it
  // starts at 24 and has 32 pixels; the width is held at 0 if the handle leaves no room.
  const int left = handle.right() + 4;
  painter.drawText(QRect(left, handle.center().y() - 10, std::max(0, width() - left), 20),
                   Qt::AlignLeft | Qt::AlignVCenter, text);
}

CEditWithSlider::CEditWithSlider(CSliderWithEdit* slider, QWidget* parent) : QLineEdit(parent), m_slider(slider) {
  setValidator(new QIntValidator(0, CSDMixerView::kLevelPositions, this));
  if (m_slider != nullptr) {
    // The buddy must be set first, since ShowText returns at once without one.
    m_slider->SetBuddy(this);
    m_slider->ShowText();
  }
  connect(this, &QLineEdit::editingFinished, this, &CEditWithSlider::Leave);
}

void CEditWithSlider::Leave() {
  if (m_slider == nullptr) return;
  // toInt gives 0 for text that is not a number, and the clamp keeps the level within the slider's
  // positions.
  const int level = std::clamp(text().toInt(), 0, CSDMixerView::kLevelPositions);
  m_slider->ShowLevel(level);
  emit m_slider->levelMoved(level);
}

}  // namespace kesto
