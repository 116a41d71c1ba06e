// The channel's cut transitions: its default cut-in and cut-out by name and the transitions of a take.
#include "playout/FrameBuffer.h"
#include "playout/PlayThread.h"

namespace kesto {

int32_t CFrameBuffer::SetCutEffectIn(const std::string& name) {
  if (ICutTransitions* cuts = GetCutTransitions()) cuts->SetDefault(false, name);
  return 0;
}

int32_t CFrameBuffer::SetCutEffectOut(const std::string& name) {
  if (ICutTransitions* cuts = GetCutTransitions()) cuts->SetDefault(true, name);
  return 0;
}

void CFrameBuffer::SetTakeCutIn(ICutEffect* effect) {
  if (ICutTransitions* cuts = GetCutTransitions()) cuts->SetTake(false, effect);
}

void CFrameBuffer::SetTakeCutOut(ICutEffect* effect) {
  if (ICutTransitions* cuts = GetCutTransitions()) cuts->SetTake(true, effect);
}

bool CFrameBuffer::HasCutInTransition() const {
  ICutTransitions* cuts = GetCutTransitions();
  return cuts && cuts->HasDefault(false);
}

bool CFrameBuffer::GetCutOutFrameCount(int32_t* frames) const {
  ICutTransitions* cuts = GetCutTransitions();
  return cuts && cuts->GetDefaultFrames(true, frames);
}

}  // namespace kesto
