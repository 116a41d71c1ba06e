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

bool CFrameBuffer::TakeWithCutEffects(const CutTakeLine* line) {
  if (!IsBoardBackEnd()) return false;
  if (!line) return CueOrPlay(false, -1, -1);
  SetTakeCutIn(line->cutIn);
  SetTakeCutOut(line->cutOut);
  if (line->cutIn || line->cutOut) EnsureEffectFrameBuffer();
  SetCutTake(true);
  TakeWithEffect(true, 0, -1);
  SetCutTake(false);
  return false;
}

int32_t CFrameBuffer::SetupCutEffect(const CutTakeLine* line) {
  ICutTransitions* cuts = GetCutTransitions();
  if (!cuts) return 0;
  // The transitions are sized with a rendering context current: the canvas view's when none is.
  const bool madeCurrent = !IsAnyContextCurrent() && MakeCanvasContextCurrent(true);
  const int32_t frames = cuts->Prepare(line ? line->cutOut : nullptr, line ? line->cutIn : nullptr);
  if (madeCurrent) MakeCanvasContextCurrent(false);
  return frames;
}

bool CFrameBuffer::SetupTakeCutEffects() {
  ICutTransitions* cuts = GetCutTransitions();
  if (!cuts) return false;
  const CutTakeLine line{cuts->GetTakeTransition(true), cuts->GetTakeTransition(false)};
  return SetupCutEffect(&line) != 0;
}

ICutEffect* CFrameBuffer::GetTakeCutOutEffect(CSceneElements* scene) {
  ICutTransitions* cuts = GetCutTransitions();
  if (!cuts) return nullptr;
  if (scene) return cuts->GetTakeCutOut(*scene);
  return cuts->GetTakeTransition(true);
}

bool CFrameBuffer::EnsureEffectFrameBuffer() {
  ICutTransitions* cuts = GetCutTransitions();
  return cuts && cuts->EnsureTarget();
}

}  // namespace kesto
