#include "app/ui/QtMessageHub.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>

namespace kesto {
namespace {

// Wakes the user-interface thread for one queued envelope.
const QEvent::Type kHubEvent = QEvent::Type(QEvent::registerEventType());

}  // namespace

QtMessageHub::QtMessageHub() {
  if (QCoreApplication* app = QCoreApplication::instance()) moveToThread(app->thread());
}

QtMessageHub::~QtMessageHub() {
  Shutdown();
  if (GetMessageHub() == this) SetMessageHub(nullptr);
}

void QtMessageHub::Shutdown() {
  m_stopped.store(true);
  QCoreApplication::removePostedEvents(this, kHubEvent);
  std::deque<Envelope> dropped;  // blocks freed and senders released outside the lock
  std::lock_guard lock(m_queueLock);
  dropped.swap(m_queue);
}

bool QtMessageHub::IsHubThread() const { return QThread::currentThread() == thread(); }

void QtMessageHub::PumpMessages() {
  if (!IsHubThread()) return;
  QCoreApplication::sendPostedEvents(this, kHubEvent);
}

void QtMessageHub::DispatchWaiting() {
  if (!IsHubThread()) return;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool QtMessageHub::Enqueue(Envelope envelope) {
  if (m_stopped.load()) return false;
  {
    std::lock_guard lock(m_queueLock);
    m_queue.push_back(std::move(envelope));
  }
  QCoreApplication::postEvent(this, new QEvent(kHubEvent));
  return true;
}

bool QtMessageHub::PopOne(Envelope& envelope) {
  std::lock_guard lock(m_queueLock);
  if (m_queue.empty()) return false;
  envelope = std::move(m_queue.front());
  m_queue.pop_front();
  return true;
}

bool QtMessageHub::event(QEvent* event) {
  if (event->type() != kHubEvent) return QObject::event(event);
  // One wake event per envelope, so arrival order holds; an envelope taken by a nested pump leaves
  // its wake event with nothing to do.
  Envelope envelope;
  if (PopOne(envelope) && !m_stopped.load()) Deliver(envelope);
  return true;
}

}  // namespace kesto
