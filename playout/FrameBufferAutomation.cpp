// What the automation asks of a channel beyond its play: a new empty canvas scene and the state flags.
#include "playout/FrameBuffer.h"

namespace kesto {

CSceneGraph* CFrameBuffer::AddNewScene() {
  m_createdGraph = nullptr;
  if (!CreateNewScene(true, nullptr, true)) return nullptr;
  return m_createdGraph;
}

bool CFrameBuffer::GetState(int32_t state, int32_t* value) const {
  if (value == nullptr || state < 0 || state >= kStateCount) return false;
  *value = m_states[state].load();
  return true;
}

bool CFrameBuffer::SetState(int32_t state, int32_t value) {
  if (state < 0 || state >= kStateCount) return false;
  m_states[state].store(value);
  return true;
}

}  // namespace kesto
