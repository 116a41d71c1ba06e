#include "app/ui/QtMessageHub.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>

namespace kesto {
namespace {

const QEvent::Type kHubEvent = QEvent::Type(QEvent::registerEventType());

// One message on its way; deleting it unhandled frees its block and releases a waiting sender.
class HubEvent : public QEvent {
public:
  explicit HubEvent(std::unique_ptr<void, void (*)(void*)> envelope)
      : QEvent(kHubEvent), m_envelope(std::move(envelope)) {}
  std::unique_ptr<void, void (*)(void*)> m_envelope;
};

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
  auto* owned = new Envelope(std::move(envelope));
  std::unique_ptr<void, void (*)(void*)> holder(owned, [](void* p) { delete static_cast<Envelope*>(p); });
  QCoreApplication::postEvent(this, new HubEvent(std::move(holder)));
  return true;
}

bool QtMessageHub::event(QEvent* event) {
  if (event->type() != kHubEvent) return QObject::event(event);
  auto* hubEvent = static_cast<HubEvent*>(event);
  if (!m_stopped.load()) Deliver(*static_cast<Envelope*>(hubEvent->m_envelope.get()));
  return true;
}

}  // namespace kesto
