/*
 * Carries numbered messages from several threads to handlers that run on one hub thread. A post or
 * send wraps its message in an envelope for Enqueue; the hub thread later hands it to Deliver,
 * which runs the handler through Call and fulfils the promise a waiting sender holds. The receiver
 * table is guarded by m_lock; the queue, stop flag and hub thread id have m_queueLock. The free
 * functions at the end forward to one installed hub, so SetMessageHub has to come first.
 */
#include "platform/MessageHub.h"

#include "platform/Prompt.h"

#include <atomic>

namespace kesto {

ReceiverId MessageHub::AddReceiver(const std::string& name) {
  std::lock_guard lock(m_lock);
  // The counter may wrap: after 4294967295 comes 0, which is skipped, and then ids still in use
  // are passed over.
  do ++m_nextReceiver;
  while (m_nextReceiver == 0 || m_receivers.count(m_nextReceiver));
  m_receivers[m_nextReceiver].name = name;
  return m_nextReceiver;
}

void MessageHub::RemoveReceiver(ReceiverId receiver) {
  Receiver removed;  // its handlers are destroyed outside the lock
  // Locals go in reverse order, so this lock is released before `removed` dies. A handler's
  // captures may then call the hub from their destructors without blocking on m_lock.
  std::lock_guard lock(m_lock);
  auto it = m_receivers.find(receiver);
  if (it == m_receivers.end()) return;
  removed = std::move(it->second);
  m_receivers.erase(it);
}

bool MessageHub::HasReceiver(ReceiverId receiver) const {
  std::lock_guard lock(m_lock);
  return m_receivers.count(receiver) != 0;
}

std::string MessageHub::ReceiverName(ReceiverId receiver) const {
  std::lock_guard lock(m_lock);
  auto it = m_receivers.find(receiver);
  return it == m_receivers.end() ? std::string() : it->second.name;
}

bool MessageHub::SetHandler(ReceiverId receiver, UINT message, MessageHandler handler) {
  std::shared_ptr<MessageHandler> old;  // destroyed outside the lock
  std::lock_guard lock(m_lock);
  auto it = m_receivers.find(receiver);
  if (it == m_receivers.end()) return false;
  // operator[] makes a null entry for a new message number. It must be filled or erased before the
  // lock is released, because Call dereferences what it finds.
  auto& slot = it->second.handlers[message];
  old = std::move(slot);
  if (handler)
    slot = std::make_shared<MessageHandler>(std::move(handler));
  else
    it->second.handlers.erase(message);
  return true;
}

// Only the lookup holds m_lock; the handler runs after its release and may itself add, change or
// remove receivers.
LRESULT MessageHub::Call(ReceiverId receiver, Message& message) {
  std::shared_ptr<MessageHandler> handler;
  {
    std::lock_guard lock(m_lock);
    auto it = m_receivers.find(receiver);
    if (it == m_receivers.end()) return 0;
    auto found = it->second.handlers.find(message.message);
    if (found == it->second.handlers.end()) return 0;
    handler = found->second;  // kept alive even if the handler replaces itself
  }
  return (*handler)(message);
}

namespace {

// Set when the calling thread serves a remote request: the handler then serves it too.
std::shared_ptr<HubRemotePrompts> RemoteOfCaller() {
  return IsServingRemoteRequest() ? std::make_shared<HubRemotePrompts>() : nullptr;
}

// The prompts the handler raised go to the waiting sender's request.
void KeepForSender(const std::shared_ptr<HubRemotePrompts>& remote) {
  if (!remote) return;
  std::lock_guard lock(remote->lock);
  for (const std::string& text : remote->texts) KeepRemotePrompt(text);
}

}  // namespace

void MessageHub::Deliver(Envelope& envelope) {
  LRESULT result = 0;
  try {
    // The scope ends with the try block, so the handler's remote request is over before the sender
    // is answered.
    std::optional<RemoteRequestScope> request;
    if (envelope.remote) request.emplace();
    result = Call(envelope.receiver, envelope.message);
    if (request && request->Prompted()) {
      std::lock_guard lock(envelope.remote->lock);
      envelope.remote->texts = request->Prompts();
    }
  } catch (...) {
    // A failing handler must not take the hub's thread down; its sender sees 0.
    result = 0;
  }
  // The prompts are stored before this point, since the sender reads them as soon as its future is
  // ready.
  if (envelope.reply) envelope.reply->set_value(result);
  // PopOne destroys the envelope with the queue lock held again, so the promise and the block are
  // let go here, while it is free.
  envelope.reply.reset();
  envelope.message.block = ParamBlock();  // not taken by the handler: freed here
}

// TRUE means queued, not handled: the receiver may be removed before its turn, and Call then
// answers 0. Without a reply in the envelope the handler's result is discarded.
BOOL MessageHub::Post(ReceiverId receiver, UINT message, WPARAM wParam, LPARAM lParam, ParamBlock block) {
  if (!HasReceiver(receiver)) return FALSE;
  Envelope envelope{receiver, Message{message, wParam, lParam, std::move(block)}, nullptr, RemoteOfCaller()};
  return Enqueue(std::move(envelope)) ? TRUE : FALSE;
}

LRESULT MessageHub::Send(ReceiverId receiver, UINT message, WPARAM wParam, LPARAM lParam, ParamBlock block) {
  Message m{message, wParam, lParam, std::move(block)};
  // Waiting here would block the one thread that can answer. The direct call runs ahead of
  // messages already queued, and an exception from the handler reaches the caller, as Deliver is
  // not involved.
  if (IsHubThread()) return Call(receiver, m);
  if (!HasReceiver(receiver)) return 0;
  auto reply = std::make_shared<std::promise<LRESULT>>();
  auto answer = reply->get_future();
  std::shared_ptr<HubRemotePrompts> remote = RemoteOfCaller();
  // The promise is moved, so the envelope is its only owner. When the envelope is dropped, the
  // promise breaks and get() throws instead of waiting for ever.
  if (!Enqueue(Envelope{receiver, std::move(m), std::move(reply), remote})) return 0;
  try {
    const LRESULT result = answer.get();
    KeepForSender(remote);
    return result;
  } catch (const std::future_error&) {
    return 0;  // dropped unhandled when the hub shut down
  }
}

std::optional<LRESULT> MessageHub::SendWithTimeout(ReceiverId receiver, UINT message, WPARAM wParam,
                                                   LPARAM lParam, ParamBlock block,
                                                   std::chrono::milliseconds timeout) {
  Message m{message, wParam, lParam, std::move(block)};
  if (IsHubThread()) return Call(receiver, m);
  if (!HasReceiver(receiver)) return LRESULT(0);
  // The promise is shared with the envelope: a late answer lands there after the caller has left.
  auto reply = std::make_shared<std::promise<LRESULT>>();
  auto answer = reply->get_future();
  std::shared_ptr<HubRemotePrompts> remote = RemoteOfCaller();
  if (!Enqueue(Envelope{receiver, std::move(m), std::move(reply), remote})) return LRESULT(0);
  // After a time-out KeepForSender is not reached, so prompts raised by a late handler are not
  // passed on.
  if (answer.wait_for(timeout) != std::future_status::ready) return std::nullopt;
  try {
    const LRESULT result = answer.get();
    KeepForSender(remote);
    return result;
  } catch (const std::future_error&) {
    return LRESULT(0);  // dropped unhandled when the hub shut down
  }
}

QueueMessageHub::QueueMessageHub(Mode mode) {
  if (mode == Mode::CallerPumps) {
    m_hubThread = std::this_thread::get_id();
    return;
  }
  // Run takes this lock first, so no handler can ask IsHubThread before m_hubThread is set.
  std::unique_lock lock(m_queueLock);
  m_thread = std::thread([this] { Run(); });
  m_hubThread = m_thread.get_id();
}

QueueMessageHub::~QueueMessageHub() { Shutdown(); }

void QueueMessageHub::Shutdown() {
  std::deque<Envelope> dropped;  // blocks freed and senders answered outside the lock
  {
    std::lock_guard lock(m_queueLock);
    // Flag and swap share one lock, so no envelope can slip into the queue after it was emptied.
    m_stopping = true;
    dropped.swap(m_queue);
  }
  m_wake.notify_all();
  // A thread cannot join itself. Called from a handler, this returns at once and Run leaves its
  // loop after that handler; a later call from another thread does the join.
  if (m_thread.joinable() && !IsHubThread()) m_thread.join();
}

size_t QueueMessageHub::Pending() const {
  std::lock_guard lock(m_queueLock);
  return m_queue.size();
}

bool QueueMessageHub::IsHubThread() const {
  std::lock_guard lock(m_queueLock);  // m_hubThread is written under it by the constructor
  return std::this_thread::get_id() == m_hubThread;
}

bool QueueMessageHub::Enqueue(Envelope envelope) {
  {
    std::lock_guard lock(m_queueLock);
    if (m_stopping) return false;
    m_queue.push_back(std::move(envelope));
  }
  // Notified after the unlock, so the woken thread finds the lock free. In the caller-pumps mode
  // nothing waits on m_wake.
  m_wake.notify_one();
  return true;
}

// Expects the lock held and returns with it held, but releases it around Deliver so that handlers
// can post. The queue may therefore have changed when it returns.
bool QueueMessageHub::PopOne(std::unique_lock<std::mutex>& lock) {
  if (m_queue.empty() || m_stopping) return false;
  Envelope envelope = std::move(m_queue.front());
  m_queue.pop_front();
  lock.unlock();
  Deliver(envelope);
  lock.lock();
  return true;
}

void QueueMessageHub::PumpMessages() {
  if (!IsHubThread()) return;
  // With three messages waiting and a handler that posts a fourth, three run and one stays. PopOne
  // ends the loop early when a nested pump has emptied the queue or the hub is stopping.
  std::unique_lock lock(m_queueLock);
  // Only what waits now: a handler that posts again does not keep the pump going for ever.
  for (size_t waiting = m_queue.size(); waiting > 0 && PopOne(lock); --waiting) {
  }
}

void QueueMessageHub::Run() {
  std::unique_lock lock(m_queueLock);
  for (;;) {
    // The condition covers spurious wake-ups and messages queued before the wait began.
    m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
    if (m_stopping) return;
    PopOne(lock);
  }
}

namespace {
std::atomic<MessageHub*> g_hub{nullptr};
}

MessageHub* GetMessageHub() { return g_hub.load(); }
void SetMessageHub(MessageHub* hub) { g_hub.store(hub); }

BOOL PostMessage(ReceiverId receiver, UINT message, WPARAM wParam, LPARAM lParam, ParamBlock block) {
  // Loaded once, so the null test and the call use the same pointer even if another hub is
  // installed meanwhile.
  MessageHub* hub = g_hub.load();
  return hub ? hub->Post(receiver, message, wParam, lParam, std::move(block)) : FALSE;
}

LRESULT SendMessage(ReceiverId receiver, UINT message, WPARAM wParam, LPARAM lParam, ParamBlock block) {
  MessageHub* hub = g_hub.load();
  return hub ? hub->Send(receiver, message, wParam, lParam, std::move(block)) : 0;
}

}  // namespace kesto
