/*
 * Draws the progress display of a running copy and turns a wish to close it into a stop request.
 * Texts, progress and the animation switch are pushed in through the overridden calls, while a
 * timer steps the clip. Timer ticks and clicks are delivered when the event loop runs, which the
 * copy gives a turn through PumpMessages.
 */
#include "disk_copy/ui/CopyStatusWidget.h"

#include "disk_copy/Fenwa.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace kesto::fenwa {

namespace {

// The looping clip: 17 frames of 260 x 40, a page moving from one folder to the other.
constexpr int kFrames = 17;

QPixmap ClipFrame(int frame) {
  QPixmap picture(260, 40);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setBrush(QColor(230, 190, 60));
  painter.drawRect(4, 12, 36, 24);
  painter.drawRect(220, 12, 36, 24);
  painter.setBrush(Qt::white);
  // The page's left edge goes from 40, the first folder's right edge, at frame 0 to 204 at frame
  // 16, where its 16 pixels end at the second folder's edge, 220.
  const int x = 40 + frame * (180 - 16) / (kFrames - 1);
  painter.drawRect(x, 6 + (frame % 4), 16, 20);
  return picture;
}

}  // namespace

CopyStatusWidget::CopyStatusWidget(QWidget* parent)
    : QDialog(parent), m_source(new QLabel), m_target(new QLabel), m_animation(new QLabel),
      m_progress(new QProgressBar), m_timer(new QTimer(this)) {
  setWindowTitle("Copying...");
  // The labels, bar and button are made without a parent; adding them to this layout makes the
  // dialog their owner.
  auto* layout = new QGridLayout(this);
  auto* cancel = new QPushButton("&Cancel");
  layout->addWidget(m_animation, 0, 0, 1, 3);
  layout->addWidget(new QLabel("Copying:"), 1, 0);
  layout->addWidget(m_source, 1, 1, 1, 2);
  layout->addWidget(new QLabel("To:"), 2, 0);
  layout->addWidget(m_target, 2, 1, 1, 2);
  layout->addWidget(m_progress, 3, 0, 1, 2);
  layout->addWidget(cancel, 3, 2);
  m_progress->setTextVisible(false);
  m_animation->setPixmap(ClipFrame(0));
  connect(cancel, &QPushButton::clicked, this, &CopyStatusWidget::reject);
  m_timer->setInterval(100);  // 10 frames a second
  connect(m_timer, &QTimer::timeout, this, [this] {
    m_frame = (m_frame + 1) % kFrames;
    m_animation->setPixmap(ClipFrame(m_frame));
  });
}

void CopyStatusWidget::ShowTexts(const std::string& source, const std::string& target) {
  m_source->setText(QString::fromStdString(source));
  m_target->setText(QString::fromStdString(target));
}

void CopyStatusWidget::ShowProgress(int maximum, int position) {
  // The range must come first, as QProgressBar ignores a value outside its current range.
  m_progress->setRange(0, maximum);
  m_progress->setValue(position);
}

void CopyStatusWidget::ShowAnimation(bool playing) {
  if (!playing) {
    m_timer->stop();
    return;
  }
  m_frame = 0;
  m_timer->start();
}

// User input is included, so reject may run inside this call.
void CopyStatusWidget::PumpMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void CopyStatusWidget::reject() {
  // The window stays up until the batch ends; the copy sees the stop before its next block.
  g_statusDlg.OnStop();
}

}  // namespace kesto::fenwa
