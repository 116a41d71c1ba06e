// The channel's cut transitions: its default cut-in and cut-out by name and the transitions of a take.
#include "playout/FrameBuffer.h"
#include "playout/PlayThread.h"

#include <vector>

#include "playout/ChannelHooks.h"

namespace kesto {

// The flag given to SetDefault picks the side, false for the cut-in and true for the cut-out, and
// the other calls on the transitions here follow the same rule. The result is 0 even when the
// channel has no cut transitions.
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

// Without a line this is a plain cue or play and passes on its result; a take with a line returns
// false on every path.
bool CFrameBuffer::TakeWithCutEffects(const CutTakeLine* line) {
  if (!IsBoardBackEnd() && !HasBoardContext()) return false;
  if (!line) return CueOrPlay(false, -1, -1);
  // A line taken again runs its transitions from their first frame.
  if (ICutTransitions* cuts = GetCutTransitions()) {
    cuts->ResetFrameCounter(line->cutIn);
    cuts->ResetFrameCounter(line->cutOut);
  }
  SetTakeCutIn(line->cutIn);
  SetTakeCutOut(line->cutOut);
  // One transition is enough to need the effect frame buffer. The result is not checked, so the
  // take goes on without it.
  if (line->cutIn || line->cutOut) EnsureEffectFrameBuffer();
  // The cut-take flag is up only while TakeWithEffect runs, so a later take does not find it set.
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
  const int32_t frames = cuts->Prepare(line ? line->cutOut : nullptr, line ? line->cutIn : nullptr, line);
  // Only a context made current here is released; one the caller already had stays current.
  if (madeCurrent) MakeCanvasContextCurrent(false);
  return frames;
}

bool CFrameBuffer::SetupTakeCutEffects() {
  ICutTransitions* cuts = GetCutTransitions();
  if (!cuts) return false;
  const CutTakeLine line{cuts->GetTakeTransition(true), cuts->GetTakeTransition(false)};
  return SetupCutEffect(&line) != 0;
}

// A given scene is asked for its own cut-out; without one, the transition stored by SetTakeCutOut
// is returned.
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

int32_t CFrameBuffer::SetupDefaultEffect(int32_t width, int32_t height, int32_t format, uint8_t* pixels) {
  ChannelServices::Log("Default Effect", 1, "SetupEffect %d x %d %p", width, height, static_cast<void*>(pixels));
  ICutTransitions* cuts = GetCutTransitions();
  // With neither default set there is nothing to prepare, and a size of zero or less would make no
  // usable buffer.
  if (!cuts || width <= 0 || height <= 0 || (!cuts->HasDefault(false) && !cuts->HasDefault(true))) return 0;
  std::vector<uint8_t> own;
  uint8_t* incoming = nullptr;
  if (cuts->HasDefault(false)) {
    if (!pixels) {
      // Four bytes for each pixel, so 1920 x 1080 takes 8,294,400. The factors are widened first
      // so the product is not computed in 32 bits, and the vector lives until PrepareDefaults has
      // returned.
      own.resize(size_t(width) * size_t(height) * 4);
      pixels = own.data();
    }
    RenderBufferRequest request;
    request.width = width;
    request.height = height;
    request.pixels = pixels;
    request.pixelFormat = format;
    // A failed render leaves incoming null, so PrepareDefaults is never handed a picture that was
    // not drawn.
    if (RenderToBuffer(request)) incoming = pixels;
  }
  const int32_t frames = cuts->PrepareDefaults(width, height, GetOutgoingFrame(), incoming);
  ChannelServices::Log("Default Effect", 1, "SetupEffect EXITFN %d frames", frames);
  return frames;
}

bool CFrameBuffer::RenderEffect(int32_t frame, uint8_t* pixels, bool fields, int32_t field) {
  ChannelServices::Log("Default Effect", 1, "RenderEffect f=%d fld=%d pix=%p", frame, field,
                       static_cast<void*>(pixels));
  ICutTransitions* cuts = GetCutTransitions();
  if (!cuts) return false;
  ICutTransitions::DefaultFieldPasses passes;
  if (fields) {
    // Some outputs take their fields the other way round.
    const bool swap = GetVideoOption(27) || (GetBoardKind() == kBoardKindLeitch && GetVideoStandard() == 0);
    // Field 0 asks for both fields, drawn as pass 2 and then pass 1; another value draws just that
    // field.
    passes.fields = field != 0 ? std::vector<int32_t>{field} : std::vector<int32_t>{2, 1};
    passes.setup = [this, swap](int32_t pass, int32_t width, int32_t height) {
      SetFieldMode(pass);
      SetupField(pass, width, height, swap ? 2 : 0);
    };
  }
  const bool rendered = cuts->RenderDefaults(frame, pixels, passes);
  // The pass setup leaves the channel in a field mode, so it is put back to 0 even when rendering
  // failed.
  SetFieldMode(0);
  if (rendered) ChannelServices::Log("Default Effect", 1, "RenderEffect EXITFN");
  return rendered;
}

}  // namespace kesto
