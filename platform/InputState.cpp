#include "platform/InputState.h"

namespace kesto {

namespace {
std::atomic<InputState*> g_state{nullptr};
}

InputState* GetInputState() { return g_state.load(); }
void SetInputState(InputState* state) { g_state.store(state); }

bool IsKeyDown(int virtualKey) {
  InputState* state = g_state.load();
  return state && state->IsKeyDown(virtualKey);
}

}  // namespace kesto
