#pragma once
// The inside of the handle layer, shared by Sync, Worker and Timer: the object base, the one lock
// that guards every object's state (so that a wait for several objects is atomic), the handle table
// and the name table. Not for callers outside the platform layer.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Sync.h"

namespace kesto::kernel {

enum class Kind { Event, Semaphore, Mutex, Thread, Timer };

struct Waiter;

class KernelObject {
public:
  explicit KernelObject(Kind kind) : m_kind(kind) {}
  virtual ~KernelObject();
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;

  Kind GetKind() const { return m_kind; }

  // Both under StateLock(). Ready: could `thread` take the object now? Take: take it; answers whether
  // it came abandoned (mutexes only).
  virtual bool Ready(DWORD thread) const = 0;
  virtual bool Take(DWORD thread) = 0;

  std::vector<Waiter*> waiters;  // first come, first served; under StateLock()
  std::string name;              // set once by the name table
  int handleCount = 0;           // open handles; under the name table's lock

private:
  Kind m_kind;
};

struct EventObject : KernelObject {
  EventObject(Kind kind, bool manualReset, bool initial) : KernelObject(kind), manual(manualReset), signalled(initial) {}
  bool Ready(DWORD) const override { return signalled; }
  bool Take(DWORD) override {
    if (!manual) signalled = false;
    return false;
  }
  bool manual;
  bool signalled;
};

// The lock of every object's state and of the waiter lists.
std::mutex& StateLock();

// Under StateLock(): `object` may have become ready; hand it to its waiters in order.
void WakeWaiters(KernelObject& object);

// The kernel thread id of the caller.
DWORD CurrentThread();

// Handles: a new handle for an object; the object behind a handle (null for a bad one).
HANDLE AddHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> Lookup(HANDLE handle);
template <class T>
std::shared_ptr<T> LookupAs(HANDLE handle, Kind kind) {
  auto object = Lookup(handle);
  if (!object || object->GetKind() != kind) return nullptr;
  return std::static_pointer_cast<T>(object);
}

// Creates an object, or with a name opens the one of that name (ERROR_ALREADY_EXISTS) when it is of
// `kind`; null with ERROR_INVALID_HANDLE when the name holds another kind.
HANDLE CreateNamed(const char* name, Kind kind, const std::function<std::shared_ptr<KernelObject>()>& make);
HANDLE OpenNamed(const char* name, Kind kind);

// Worker threads stop here while another thread has them suspended.
void SuspensionPoint();

// How many threads wait on the object now (tests use it to know their waiters are in place).
size_t WaiterCount(HANDLE handle);

// Marks the mutexes the calling thread still owns as abandoned and frees them; run as a thread ends.
void AbandonOwnedMutexes();

}  // namespace kesto::kernel
