/*
 * Holds the process-wide input state in an atomic pointer and offers key events to a state's
 * registered watchers.
 */
#include "platform/InputState.h"

namespace kesto {

namespace {
std::atomic<InputState*> g_state{nullptr};
}

InputState* GetInputState() { return g_state.load(); }
void SetInputState(InputState* state) { g_state.store(state); }

void InputState::AddKeyWatcher(IKeyWatcher* watcher) {
  std::lock_guard<std::mutex> guard(m_watchLock);
  m_watchers.push_back(watcher);
}

void InputState::RemoveKeyWatcher(IKeyWatcher* watcher) {
  std::lock_guard<std::mutex> guard(m_watchLock);
  // Drops every entry for this watcher, even if it was added twice.
  std::erase(m_watchers, watcher);
}

bool InputState::DispatchKey(const KeyEvent& key) {
  std::vector<IKeyWatcher*> watchers;
  {
    std::lock_guard<std::mutex> guard(m_watchLock);
    // A watcher added during the round is first asked at the next key.
    watchers = m_watchers;
  }
  // Called without the lock: a watcher may remove itself.
  for (auto it = watchers.rbegin(); it != watchers.rend(); ++it)
    if ((*it)->OnKey(key)) return true;
  return false;
}

bool IsKeyDown(int virtualKey) {
  // Loaded once, so the null test and the call use the same pointer.
  InputState* state = g_state.load();
  return state && state->IsKeyDown(virtualKey);
}

}  // namespace kesto
