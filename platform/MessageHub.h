#pragma once
// Private window messages between threads and the user-interface thread. Workers, remote control,
// playlists and devices post or send numbered messages to receivers (the main frame, views, bars);
// the handlers run on the hub's thread, one at a time, in the order the messages arrived.
//
// Post hands over an optional parameter block that the receiver owns: a handler may take it; if it
// does not, or the message is never handled (no handler, receiver gone, hub shut down), the block is
// freed anyway. Send waits for the handler's result; on the hub's own thread it calls the handler
// directly. Handlers are never called while the hub holds a lock. A hub thread that must wait for a
// worker which may Send to it pumps the waiting messages itself (PumpMessages).
//
// The program's hub runs on the Qt event loop; QueueMessageHub runs a plain queue, for tests and for
// an engine without a user interface.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/WinTypes.h"

namespace kesto {

// An owned object of any type, moved along with a message.
class ParamBlock {
public:
  ParamBlock() = default;
  template <class T>
  explicit ParamBlock(std::unique_ptr<T> value) {
    if (value) m_holder = std::make_unique<Holder<T>>(std::move(value));
  }
  template <class T, class... Args>
  static ParamBlock Make(Args&&... args) {
    return ParamBlock(std::make_unique<T>(std::forward<Args>(args)...));
  }

  explicit operator bool() const { return m_holder != nullptr; }
  // The block's object when it is exactly a T, else null.
  template <class T>
  T* Get() const {
    return Is<T>() ? static_cast<Holder<T>*>(m_holder.get())->value.get() : nullptr;
  }
  // Takes the object out when it is exactly a T (the block is then empty), else null.
  template <class T>
  std::unique_ptr<T> Take() {
    if (!Is<T>()) return nullptr;
    auto value = std::move(static_cast<Holder<T>*>(m_holder.get())->value);
    m_holder.reset();
    return value;
  }

private:
  struct HolderBase {
    virtual ~HolderBase() = default;
    virtual const std::type_info& Type() const = 0;
  };
  template <class T>
  struct Holder : HolderBase {
    explicit Holder(std::unique_ptr<T> v) : value(std::move(v)) {}
    const std::type_info& Type() const override { return typeid(T); }
    std::unique_ptr<T> value;
  };
  template <class T>
  bool Is() const {
    return m_holder && m_holder->Type() == typeid(T);
  }
  std::unique_ptr<HolderBase> m_holder;
};

struct Message {
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  ParamBlock block;
};

using MessageHandler = std::function<LRESULT(Message& message)>;
using ReceiverId = uint32_t;  // 0 is never a receiver

// The prompts a handler raised for a sender that serves a remote request: the handler runs under a
// remote request of its own, and a waiting sender's request gets the prompts back.
struct HubRemotePrompts {
  std::mutex lock;
  std::vector<std::string> texts;
};

class MessageHub {
public:
  virtual ~MessageHub() = default;

  ReceiverId AddReceiver(const std::string& name = {});
  // Messages still queued for a removed receiver are dropped when their turn comes.
  void RemoveReceiver(ReceiverId receiver);
  bool HasReceiver(ReceiverId receiver) const;
  std::string ReceiverName(ReceiverId receiver) const;
  // One handler per message number and receiver; an empty handler removes it. False for an unknown
  // receiver.
  bool SetHandler(ReceiverId receiver, UINT message, MessageHandler handler);

  // FALSE (the block freed) for an unknown receiver or a hub that has shut down.
  BOOL Post(ReceiverId receiver, UINT message, WPARAM wParam, LPARAM lParam, ParamBlock block = {});
  // The handler's result; 0 when there is no handler, the receiver is unknown, or the hub shuts down
  // before the message is handled.
  LRESULT Send(ReceiverId receiver, UINT message, WPARAM wParam, LPARAM lParam, ParamBlock block = {});
  // Send that stops waiting after the time-out: nothing when the handler has not answered by then (the
  // message stays queued with its block and is still handled). On the hub's thread it calls the handler
  // directly. No thread but the hub's touches the message after the caller has gone.
  std::optional<LRESULT> SendWithTimeout(ReceiverId receiver, UINT message, WPARAM wParam, LPARAM lParam,
                                         ParamBlock block, std::chrono::milliseconds timeout);

  virtual bool IsHubThread() const = 0;
  // On the hub's thread: handles the messages waiting now. Elsewhere it does nothing.
  virtual void PumpMessages() = 0;
  // On the hub's thread: dispatches whatever waits there now, through the program's own pump where it
  // has one (windows, timers and input included). Elsewhere it does nothing.
  virtual void DispatchWaiting() { PumpMessages(); }

  // The request to end the program. It stays waiting until the program's loop takes it, so that a
  // member that pumps while it waits sees it and stops.
  void PostQuit() { m_quitWaiting.store(true); }
  bool IsQuitWaiting() const { return m_quitWaiting.load(); }
  // False when no quit waited.
  bool TakeQuit() { return m_quitWaiting.exchange(false); }

protected:
  struct Envelope {
    ReceiverId receiver = 0;
    Message message;
    std::shared_ptr<std::promise<LRESULT>> reply;  // set for a Send from another thread
    std::shared_ptr<HubRemotePrompts> remote;       // set when the sender serves a remote request
  };
  // Queues for the hub's thread; false when the hub no longer runs (the envelope is then dropped).
  virtual bool Enqueue(Envelope envelope) = 0;
  // Runs the handler on the hub's thread and answers a waiting sender.
  void Deliver(Envelope& envelope);

private:
  LRESULT Call(ReceiverId receiver, Message& message);
  struct Receiver {
    std::string name;
    std::map<UINT, std::shared_ptr<MessageHandler>> handlers;
  };
  mutable std::mutex m_lock;
  std::atomic<bool> m_quitWaiting{false};
  std::map<ReceiverId, Receiver> m_receivers;
  ReceiverId m_nextReceiver = 0;
};

// A hub over a plain queue. With its own thread, handlers run there; in the caller-pumps mode the
// creating thread is the hub's thread and handlers run inside its PumpMessages calls (deterministic
// tests).
class QueueMessageHub : public MessageHub {
public:
  enum class Mode { OwnThread, CallerPumps };
  explicit QueueMessageHub(Mode mode = Mode::OwnThread);
  ~QueueMessageHub() override;

  // Stops the hub: messages not yet handled are dropped with their blocks, waiting senders get 0,
  // later posts fail. Handlers in progress finish first (unless called from one of them).
  void Shutdown();
  size_t Pending() const;

  bool IsHubThread() const override;
  void PumpMessages() override;

protected:
  bool Enqueue(Envelope envelope) override;

private:
  void Run();
  bool PopOne(std::unique_lock<std::mutex>& lock);

  mutable std::mutex m_queueLock;
  std::condition_variable m_wake;
  std::deque<Envelope> m_queue;
  bool m_stopping = false;
  std::thread::id m_hubThread;
  std::thread m_thread;
};

// The process-wide hub. Without one installed, posts fail and sends answer 0.
MessageHub* GetMessageHub();
void SetMessageHub(MessageHub* hub);  // not owned
BOOL PostMessage(ReceiverId receiver, UINT message, WPARAM wParam, LPARAM lParam, ParamBlock block = {});
LRESULT SendMessage(ReceiverId receiver, UINT message, WPARAM wParam, LPARAM lParam, ParamBlock block = {});

}  // namespace kesto
