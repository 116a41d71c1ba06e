// A board take's side of the document's squeezeback manager.
#include "playout/FrameBuffer.h"
#include "scene/SqueezeBack.h"

namespace kesto {

ISqueezeBackMgr* CFrameBuffer::GetSqueezeBackMgr() const {
  IChannelDocument* doc = GetChannelDocument();
  return doc ? doc->GetSqueezeBackMgr() : nullptr;
}

// Null when there is no manager or it has no library; SendHeldSqueeze and StartHeldSqueeze both
// accept that null, so a take can pass the result on unchecked.
ISqueezeBackMgr* CFrameBuffer::HoldSqueezeForTake() {
  ISqueezeBackMgr* mgr = GetSqueezeBackMgr();
  if (!mgr || !mgr->HasLibrary()) return nullptr;
  mgr->SetActive(false);
  return mgr;
}

void CFrameBuffer::SendHeldSqueeze(ISqueezeBackMgr* held) {
  if (!held) return;
  // Undoes the SetActive(false) of the hold before the current frame is sent.
  held->SetActive(true);
  held->SendForCurrentFrame(false);
}

bool CFrameBuffer::StartHeldSqueeze(ISqueezeBackMgr* held, int32_t timecode) {
  return held && held->StartAtTimecode(timecode);
}

}  // namespace kesto
