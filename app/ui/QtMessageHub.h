#pragma once
// The private messages of the main frame on the Qt event loop: handlers run on the thread that owns the
// application object (the user-interface thread), in arrival order, between other events.

#include <QObject>

#include <atomic>
#include <deque>
#include <mutex>

#include "platform/MessageHub.h"

namespace kesto {

class QtMessageHub : public QObject, public MessageHub {
  Q_OBJECT
public:
  QtMessageHub();
  ~QtMessageHub() override;

  // Later posts fail and sends answer 0; messages still queued are dropped with their blocks.
  void Shutdown();

  bool IsHubThread() const override;
  void PumpMessages() override;
  // Every event waiting on the user-interface thread, not only the hub's.
  void DispatchWaiting() override;

protected:
  bool Enqueue(Envelope envelope) override;
  bool event(QEvent* event) override;

private:
  bool PopOne(Envelope& envelope);

  std::atomic<bool> m_stopped{false};
  // Envelopes wait here, not inside Qt's events: the hand-over goes through our own lock, which the
  // thread checker sees (it cannot see into Qt's).
  std::mutex m_queueLock;
  std::deque<Envelope> m_queue;
};

}  // namespace kesto
