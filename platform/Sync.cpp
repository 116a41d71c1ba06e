/*
 * Turns handle numbers into shared objects and lets threads block until those objects can be
 * taken. Three locks split the state: one for the handle table, one for names and handle counts,
 * one for signal states and waiter lists. A wait first tries to take its objects itself; failing
 * that, it queues a Waiter on each of them and sleeps. The call that changes an object's state
 * then takes the objects on the sleeper's behalf and wakes it with the result already filled in.
 * Mutex ownership is also noted per thread, so a thread's end can pass its mutexes on as
 * abandoned.
 */
#include "platform/Sync.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>
#include <unordered_map>

#include "platform/KernelObject.h"

namespace kesto {
namespace kernel {

namespace {

// Differs from the results a wait returns, so the result field of a Waiter also tells whether it
// is still waiting.
constexpr DWORD kPending = 0xFFFFFFFE;

// Never destroyed: threads may still close handles while the process ends.
std::mutex& HandleLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>>& Handles() {
  static auto* handles = new std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>>;
  return *handles;
}
// Raised by 4 before use, so the first handle is 4 and null stays free to mean failure.
uintptr_t g_nextHandle = 0;  // under HandleLock(); handle values are never reused

std::mutex& NameLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
// Weak references: the name table alone keeps no object alive.
std::map<std::string, std::weak_ptr<KernelObject>>& Names() {
  static auto* names = new std::map<std::string, std::weak_ptr<KernelObject>>;
  return *names;
}

}  // namespace

// One blocked call, living on the stack of its thread. The objects point back to it, so it must be
// off their lists before that call returns.
struct Waiter {
  DWORD thread = 0;
  bool all = false;
  std::vector<KernelObject*> objects;
  DWORD result = kPending;
  std::condition_variable wake;
};

// Takes the name lock, which is not recursive, so the last reference to a named object must be
// dropped while that lock is not held.
KernelObject::~KernelObject() {
  if (name.empty()) return;
  std::lock_guard lock(NameLock());
  auto it = Names().find(name);
  // A new object may already have taken the name after this one's last handle closed.
  if (it != Names().end() && it->second.expired()) Names().erase(it);
}

// One lock for the states of all objects, which is what lets a wait for several of them check and
// take them as one step.
std::mutex& StateLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

// The system call is made once per thread and its answer kept. Thread ids are never 0, so 0 can
// mean "no owner" in a mutex.
DWORD CurrentThread() {
  thread_local DWORD id = DWORD(::syscall(SYS_gettid));
  return id;
}

namespace {

// Under StateLock(): the waiter's result if it can be satisfied now (taking its objects), else kPending.
DWORD TrySatisfy(Waiter& w) {
  // Two passes: nothing is taken until each object is ready. With a set event and a mutex held
  // elsewhere, the event stays set while the wait goes on.
  if (w.all) {
    for (KernelObject* o : w.objects)
      if (!o->Ready(w.thread)) return kPending;
    DWORD abandoned = kPending;
    // Take stands first in the condition so that it runs for each object, even after an abandoned
    // one was found. If objects 1 and 2 were both abandoned, both are taken and the result is
    // WAIT_ABANDONED_0 + 1.
    for (size_t i = 0; i < w.objects.size(); ++i)
      if (w.objects[i]->Take(w.thread) && abandoned == kPending) abandoned = WAIT_ABANDONED_0 + DWORD(i);
    return abandoned == kPending ? WAIT_OBJECT_0 : abandoned;
  }
  for (size_t i = 0; i < w.objects.size(); ++i) {
    if (!w.objects[i]->Ready(w.thread)) continue;
    return w.objects[i]->Take(w.thread) ? WAIT_ABANDONED_0 + DWORD(i) : WAIT_OBJECT_0 + DWORD(i);
  }
  return kPending;
}

// A wait for any may name one object twice and is then listed twice; Unregister removes both
// entries.
void Register(Waiter& w) {
  for (KernelObject* o : w.objects) o->waiters.push_back(&w);
}

void Unregister(Waiter& w) {
  for (KernelObject* o : w.objects) {
    auto& list = o->waiters;
    list.erase(std::remove(list.begin(), list.end(), &w), list.end());
  }
}

}  // namespace

// Call under StateLock(), after the object's state has changed. Waiters are served in the order
// they queued, and each takes its share here, before its thread runs, so no other thread can get
// in between. A semaphore raised to 2 with three single waits queued serves the first two and
// leaves the third waiting.
void WakeWaiters(KernelObject& object) {
  // A copy, because Unregister edits the object's own list during the loop.
  std::vector<Waiter*> queue = object.waiters;
  for (Waiter* w : queue) {
    // Already served in this pass: a waiter listed twice shows up again in the copy.
    if (w->result != kPending) continue;
    DWORD result = TrySatisfy(*w);
    if (result == kPending) continue;
    w->result = result;
    Unregister(*w);
    w->wake.notify_one();
  }
}

namespace {

// For an object whose handle count already counts this handle.
HANDLE AddCountedHandle(std::shared_ptr<KernelObject> object) {
  std::lock_guard lock(HandleLock());
  g_nextHandle += 4;
  Handles().emplace(g_nextHandle, std::move(object));
  return reinterpret_cast<HANDLE>(g_nextHandle);
}

// Under NameLock(): the live object of a name, counting one more handle to it.
std::shared_ptr<KernelObject> OpenByName(const std::string& name) {
  auto it = Names().find(name);
  if (it == Names().end()) return nullptr;
  auto object = it->second.lock();
  if (!object || object->handleCount == 0) return nullptr;
  ++object->handleCount;
  return object;
}

}  // namespace

void ForgetHandle(KernelObject& object) {
  std::lock_guard lock(NameLock());
  // The count is guarded by the name lock, so closing the last handle and opening the same name
  // cannot overlap. Unnamed objects are counted too but have no table entry to clear.
  if (--object.handleCount > 0 || object.name.empty()) return;
  // The last handle: the name is free now, even while a wait or a timer tick still holds the object.
  auto it = Names().find(object.name);
  if (it != Names().end() && it->second.lock().get() == &object) Names().erase(it);
}

// The count goes up before the handle can be found in the table. The two locks are held one after
// the other, not nested; CloseHandle keeps to this as well.
HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
  {
    std::lock_guard lock(NameLock());
    ++object->handleCount;
  }
  std::lock_guard lock(HandleLock());
  g_nextHandle += 4;
  Handles().emplace(g_nextHandle, std::move(object));
  return reinterpret_cast<HANDLE>(g_nextHandle);
}

// Hands out a shared reference, so the object outlives a CloseHandle on another thread for as long
// as the caller keeps it.
std::shared_ptr<KernelObject> Lookup(HANDLE handle) {
  std::lock_guard lock(HandleLock());
  auto it = Handles().find(reinterpret_cast<uintptr_t>(handle));
  return it == Handles().end() ? nullptr : it->second;
}

// Counts list entries: a wait for any that names the object twice counts as two. An unknown handle
// gives 0.
size_t WaiterCount(HANDLE handle) {
  auto object = Lookup(handle);
  if (!object) return 0;
  std::lock_guard lock(StateLock());
  return object->waiters.size();
}

// Search and creation happen under one hold of the name lock, so two threads creating the same
// name end up with one object. For a named object make() runs under that lock and must not take it
// itself.
HANDLE CreateNamed(const char* name, Kind kind, const std::function<std::shared_ptr<KernelObject>()>& make) {
  if (!name || !*name) {
    SetLastError(ERROR_SUCCESS);
    return AddHandle(make());
  }
  std::shared_ptr<KernelObject> object;  // released after the name lock
  bool existed = false;
  {
    std::lock_guard lock(NameLock());
    object = OpenByName(name);
    existed = object != nullptr;
    if (existed && object->GetKind() != kind) {
      --object->handleCount;  // never 0 here: the name's own handles remain
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    if (!existed) {
      object = make();
      object->name = name;
      object->handleCount = 1;
      Names()[name] = object;
    }
  }
  // The name lock is free again here, but this handle is already counted, so another thread
  // closing its own handle in the meantime does not free the name.
  HANDLE handle = AddCountedHandle(std::move(object));
  // Written on success too, so that an error left by an earlier call is not read as
  // ERROR_ALREADY_EXISTS.
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

HANDLE OpenNamed(const char* name, Kind kind) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::shared_ptr<KernelObject> object;
  {
    std::lock_guard lock(NameLock());
    object = OpenByName(name);
    if (object && object->GetKind() != kind) {
      // Takes back the count that OpenByName added, since no handle will be made for it.
      --object->handleCount;
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
  }
  if (!object) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return AddCountedHandle(std::move(object));
}

}  // namespace kernel

using namespace kernel;

namespace {

// Take relies on Ready having been true under the same lock, which keeps the count from going
// below 0. The constructor checks no ranges; CreateSemaphoreA does that first.
struct SemaphoreObject : KernelObject {
  SemaphoreObject(LONG initial, LONG maximum) : KernelObject(Kind::Semaphore), count(initial), max(maximum) {}
  bool Ready(DWORD) const override { return count > 0; }
  bool Take(DWORD) override {
    --count;
    return false;
  }
  LONG count;
  LONG max;
};

struct MutexObject;

// The mutexes a thread owns, so that its end can mark them abandoned.
struct OwnedMutexes {
  // Weak, so that owning a mutex does not keep it alive once its handles and waits are gone.
  std::vector<std::weak_ptr<MutexObject>> list;
  ~OwnedMutexes();
};
thread_local OwnedMutexes t_owned;

// Ready for its owner as well as when free, which makes it recursive. Take returns true when the
// previous owner's thread ended holding it; the flag is cleared there, so just the next owner is
// told.
struct MutexObject : KernelObject {
  MutexObject() : KernelObject(Kind::Mutex) {}
  bool Ready(DWORD thread) const override { return owner == 0 || owner == thread; }
  bool Take(DWORD thread) override {
    if (owner == thread) {
      ++recursion;
      return false;
    }
    owner = thread;
    recursion = 1;
    bool wasAbandoned = abandoned;
    abandoned = false;
    return wasAbandoned;
  }
  DWORD owner = 0;
  LONG recursion = 0;
  bool abandoned = false;
};

OwnedMutexes::~OwnedMutexes() { AbandonOwnedMutexes(); }

}  // namespace

// Works on the calling thread's own list, either directly or from the destructor of t_owned at
// thread end. The list is emptied, so a second call finds nothing to do.
void kernel::AbandonOwnedMutexes() {
  auto& list = t_owned.list;
  DWORD self = CurrentThread();
  std::vector<std::shared_ptr<MutexObject>> held;  // released after the state lock
  std::lock_guard lock(StateLock());
  for (auto& weak : list) {
    auto mutex = weak.lock();
    // Skips entries whose mutex is gone or no longer belongs to this thread.
    if (!mutex || mutex->owner != self) continue;
    mutex->owner = 0;
    mutex->recursion = 0;
    // Set before the waiters are woken, since Take reads it. The recursion depth is dropped: a
    // mutex held three deep becomes free at once.
    mutex->abandoned = true;
    WakeWaiters(*mutex);
    held.push_back(std::move(mutex));
  }
  list.clear();
}

namespace {

// Under StateLock(), on the thread whose wait just ended: note the mutexes it has newly come to own.
// (A wait may be granted on the releasing thread, so the owner's own list is filled here.)
void NoteOwnership(const std::vector<std::shared_ptr<KernelObject>>& objects, bool all, DWORD result) {
  DWORD self = CurrentThread();
  // Turns either range of results back into an index: WAIT_ABANDONED_0 + 1 and WAIT_OBJECT_0 + 1
  // both give 1. A wait for all ignores it and looks at each object.
  DWORD index = result >= WAIT_ABANDONED_0 ? result - WAIT_ABANDONED_0 : result - WAIT_OBJECT_0;
  for (size_t i = 0; i < objects.size(); ++i) {
    if (!all && i != index) continue;
    if (objects[i]->GetKind() != Kind::Mutex) continue;
    auto mutex = std::static_pointer_cast<MutexObject>(objects[i]);
    // A depth of 1 means the mutex was newly acquired; at 2 or more it is on the list already.
    if (mutex->owner == self && mutex->recursion == 1) t_owned.list.push_back(mutex);
  }
}

void ForgetOwned(MutexObject* mutex) {
  auto& list = t_owned.list;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [mutex](const std::weak_ptr<MutexObject>& w) {
                              auto locked = w.lock();
                              return !locked || locked.get() == mutex;
                            }),
             list.end());
}

// Timers are let through as well, so an object of Kind::Timer must derive from EventObject for the
// unchecked cast below to hold.
std::shared_ptr<EventObject> LookupEvent(HANDLE handle) {
  auto object = Lookup(handle);
  if (!object || (object->GetKind() != Kind::Event && object->GetKind() != Kind::Timer)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return std::static_pointer_cast<EventObject>(object);
}

}  // namespace

BOOL CloseHandle(HANDLE handle) {
  std::shared_ptr<KernelObject> object;  // its last reference may go here, outside the handle lock
  {
    std::lock_guard lock(HandleLock());
    auto it = Handles().find(reinterpret_cast<uintptr_t>(handle));
    if (it == Handles().end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    object = std::move(it->second);
    Handles().erase(it);
  }
  ForgetHandle(*object);
  return TRUE;
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, const char* name) {
  return CreateNamed(name, Kind::Event, [&] {
    return std::make_shared<EventObject>(Kind::Event, manualReset != FALSE, initialState != FALSE);
  });
}

HANDLE OpenEventA(DWORD, BOOL, const char* name) { return OpenNamed(name, Kind::Event); }

BOOL SetEvent(HANDLE handle) {
  auto event = LookupEvent(handle);
  if (!event) return FALSE;
  std::lock_guard lock(StateLock());
  // Must come before WakeWaiters, which asks the object whether it is ready. With nobody waiting
  // the event simply stays set.
  event->signalled = true;
  WakeWaiters(*event);
  return TRUE;
}

// A waiter that was already served keeps its result, even if its thread has not run again yet.
BOOL ResetEvent(HANDLE handle) {
  auto event = LookupEvent(handle);
  if (!event) return FALSE;
  std::lock_guard lock(StateLock());
  event->signalled = false;
  return TRUE;
}

BOOL PulseEvent(HANDLE handle) {
  auto event = LookupEvent(handle);
  if (!event) return FALSE;
  std::lock_guard lock(StateLock());
  // Signalled only while the present waiters are served: an auto-reset event is taken by the first
  // of them, a manual-reset one by all.
  event->signalled = true;
  WakeWaiters(*event);
  // A wait for all whose other objects were not ready is passed over and does not see the pulse
  // afterwards.
  event->signalled = false;
  return TRUE;
}

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, const char* name) {
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateNamed(name, Kind::Semaphore,
                     [&] { return std::make_shared<SemaphoreObject>(initialCount, maximumCount); });
}

HANDLE OpenSemaphoreA(DWORD, BOOL, const char* name) { return OpenNamed(name, Kind::Semaphore); }

BOOL ReleaseSemaphore(HANDLE handle, LONG releaseCount, LONG* previousCount) {
  auto semaphore = LookupAs<SemaphoreObject>(handle, Kind::Semaphore);
  if (!semaphore) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (releaseCount <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lock(StateLock());
  // Compares with the room left instead of adding first, which could overflow. With a maximum of
  // 10 and a count of 8, releasing 3 exceeds the 2 left and the count stays 8.
  if (releaseCount > semaphore->max - semaphore->count) {
    SetLastError(ERROR_TOO_MANY_POSTS);
    return FALSE;
  }
  // Read before the release is added and before waiters lower the count again.
  if (previousCount) *previousCount = semaphore->count;
  semaphore->count += releaseCount;
  WakeWaiters(*semaphore);
  return TRUE;
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, const char* name) {
  bool created = false;
  HANDLE handle = CreateNamed(name, Kind::Mutex, [&] {
    created = true;
    return std::make_shared<MutexObject>();
  });
  // Only the creator of a new mutex becomes its owner, as with an existing one Windows ignores the flag.
  if (handle && created && initialOwner) {
    DWORD error = GetLastError();
    // Ownership is taken through an ordinary wait, so that the depth and the thread's own list are
    // filled in as for any other owner. The error left by the create is put back afterwards.
    WaitForSingleObject(handle, 0);
    SetLastError(error);
  }
  return handle;
}

HANDLE OpenMutexA(DWORD, BOOL, const char* name) { return OpenNamed(name, Kind::Mutex); }

BOOL ReleaseMutex(HANDLE handle) {
  auto mutex = LookupAs<MutexObject>(handle, Kind::Mutex);
  if (!mutex) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard lock(StateLock());
  // Also refuses a free mutex, whose owner is 0.
  if (mutex->owner != CurrentThread()) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  // After three waits by the owner, the first two releases end here and the third frees the mutex.
  if (--mutex->recursion > 0) return TRUE;
  mutex->owner = 0;
  // Runs on the owner's thread, as checked above, so this thread's list is the right one to clean.
  ForgetOwned(mutex.get());
  WakeWaiters(*mutex);
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // Comes before any lock is taken: a thread stopped here while holding the state lock would block
  // the others.
  SuspensionPoint();
  // Held for the whole wait, so a handle closed meanwhile cannot free an object being waited on.
  std::vector<std::shared_ptr<KernelObject>> objects;
  objects.reserve(count);
  Waiter waiter;
  waiter.thread = CurrentThread();
  waiter.all = waitAll != FALSE;
  for (DWORD i = 0; i < count; ++i) {
    auto object = Lookup(handles[i]);
    if (!object) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    // Compares objects, not handle numbers, so two handles to one named object are refused too.
    if (waiter.all && std::find(waiter.objects.begin(), waiter.objects.end(), object.get()) != waiter.objects.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return WAIT_FAILED;
    }
    waiter.objects.push_back(object.get());
    objects.push_back(std::move(object));
  }
  // Fixed once, so that wake-ups without a result do not lengthen the wait. It is not used for
  // INFINITE.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);

  std::unique_lock lock(StateLock());
  // Tried before queueing, so a zero time-out can still take a ready object. The state lock stays
  // held up to the sleep, so no signal slips in between.
  waiter.result = TrySatisfy(waiter);
  if (waiter.result == kPending && milliseconds == 0) return WAIT_TIMEOUT;
  if (waiter.result == kPending) Register(waiter);
  // The condition variable may wake without cause, so the result decides. One granted just as the
  // time runs out still counts, since its objects are already taken; otherwise the waiter leaves
  // the lists before its stack frame goes.
  while (waiter.result == kPending) {
    if (milliseconds == INFINITE) {
      waiter.wake.wait(lock);
    } else if (waiter.wake.wait_until(lock, deadline) == std::cv_status::timeout && waiter.result == kPending) {
      Unregister(waiter);
      return WAIT_TIMEOUT;
    }
  }
  NoteOwnership(objects, waiter.all, waiter.result);
  return waiter.result;
}

void Sleep(DWORD milliseconds) {
  SuspensionPoint();
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace kesto
