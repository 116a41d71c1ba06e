/*
 * Runs a wait dialog whose logic lives in a separate model. The model starts and stops the timer
 * and ends the dialog through the View interface, while ticks, keys and close requests travel back
 * to it. Run blocks its caller in a local event loop, yet other windows keep working, and it
 * returns the model's result.
 */
#include "playlist/ui/PlayListWaitView.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace kesto {
namespace {

// Qt keys as the virtual keys the dialog model reads.
int32_t VirtualKeyOf(const QKeyEvent& event) {
  if (event.key() == Qt::Key_Escape) return 27;
  if (event.key() == Qt::Key_Space) return 32;
  if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) return 13;
  const int key = event.key();
  // Qt's codes for digits and capital letters equal the virtual keys: A is 65 in both.
  if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)) return key;
  // F1 gives 0x70 and F5 gives 0x74.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + (key - Qt::Key_F1);
  return key & 0xFF;
}

}  // namespace

PlayListWaitView::PlayListWaitView(CPlayListWaitDialog& dialog, QWidget* parent)
    : QDialog(parent), m_dialog(dialog), m_text(new QLabel(this)), m_timer(new QTimer(this)) {
  setWindowTitle("Play List Wait");
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  m_text->setAlignment(Qt::AlignCenter);
  m_text->setText(QString::fromStdString(m_dialog.GetWaitText()));
  layout->addWidget(m_text);
  connect(m_timer, &QTimer::timeout, this, [this] { m_dialog.OnTimer(CPlayListWaitDialog::kTimerId); });
  m_dialog.SetView(this);
  // The queued call may run after the view is gone; the guarded pointer is then null and the call
  // does nothing.
  QPointer<PlayListWaitView> self(this);
  m_dialog.SetCloseRequest([self] {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [self] {
          if (self) self->m_dialog.OnClose();
        },
        Qt::QueuedConnection);
  });
}

PlayListWaitView::~PlayListWaitView() {
  // The model outlives the view, so both links back to it are cut here.
  m_dialog.SetCloseRequest(nullptr);
  m_dialog.SetView(nullptr);
}

int PlayListWaitView::Run() {
  m_dialog.OnInitDialog();
  // OnInitDialog may already have ended the wait, in which case nothing is shown.
  if (!m_done) {
    show();
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    // Checked again because show can deliver events. A quit that arrives before exec is lost, and
    // the loop would then never return.
    if (!m_done) loop.exec();
  }
  hide();
  return m_dialog.Result();
}

void PlayListWaitView::SetTimer(UINT, UINT periodMs) { m_timer->start(int(periodMs)); }

void PlayListWaitView::KillTimer(UINT) { m_timer->stop(); }

void PlayListWaitView::EndDialog(int result) {
  m_done = true;
  m_timer->stop();
  done(result);
}

// Keys are not passed to QDialog, so Escape and Enter do not close the dialog by themselves.
void PlayListWaitView::keyPressEvent(QKeyEvent* event) { m_dialog.OnKey(VirtualKeyOf(*event)); }

void PlayListWaitView::closeEvent(QCloseEvent* event) {
  m_dialog.OnClose();
  event->accept();
}

void PlayListWaitView::reject() { m_dialog.OnCancel(); }

int RunPlayListWaitDialog(CPlayListWaitDialog& dialog, QWidget* parent) {
  PlayListWaitView view(dialog, parent);
  return view.Run();
}

}  // namespace kesto
