/*
 * Gives video region elements the two contexts of the active canvas view, the board's and the
 * canvas's own, and passes on their live-video switches. Canvas() repeats the lookup for each
 * request, so a change of active document takes effect at the next call. Without a canvas the
 * context and raster queries answer false and the board switches do nothing.
 */
#include "app/ui/ProgramVideoRegionHost.h"

#include "app/ui/ProgramHosts.h"
#include "canvas/MfcglView.h"
#include "devices/mixers/SDMixerLib.h"
#include "document/TimelineDoc.h"
#include "gl_resources/contexts/QuonGLContext.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "scene/Node.h"

namespace kesto {
CMfcglView* ProgramVideoRegionHost::Canvas() const {
  CTimelineDoc* document = m_documents.GetActiveSceneDoc();
  return document != nullptr ? dynamic_cast<CMfcglView*>(document->FindCanvasView()) : nullptr;
}

bool ProgramVideoRegionHost::HasContext(Context which) const {
  CMfcglView* canvas = Canvas();
  if (canvas == nullptr) return false;
  return which == BoardContext ? canvas->GetBoardContext() != nullptr : canvas->GetGLContext() != nullptr;
}

bool ProgramVideoRegionHost::IsContextCurrent(Context which) const {
  CMfcglView* canvas = Canvas();
  if (canvas == nullptr) return false;
  if (which == CanvasContext) return canvas->IsContextCurrent();
  // A canvas can be there without a board context, so the board needs its own null test; the
  // canvas context is asked through the view.
  CQuonGLContext* board = canvas->GetBoardContext();
  return board != nullptr && board->IsCurrent();
}

bool ProgramVideoRegionHost::MakeContextCurrent(Context which, bool current) {
  CMfcglView* canvas = Canvas();
  if (canvas == nullptr) return false;
  if (which == CanvasContext) return canvas->MakeContextCurrent(current);
  CQuonGLContext* board = canvas->GetBoardContext();
  return board != nullptr && board->MakeCurrent(current);
}

bool ProgramVideoRegionHost::GetBoardRaster(SceneRaster& out) const {
  CMfcglView* canvas = Canvas();
  CQuonGLContext* board = canvas != nullptr ? canvas->GetBoardContext() : nullptr;
  // A false return leaves out untouched.
  if (board == nullptr) return false;
  const ::VideoResolution r = board->GetResolution();
  out = SceneRaster{r.width, r.height, r.parNumerator, r.parDenominator, r.originX, r.originY, r.frameRate};
  return true;
}

void ProgramVideoRegionHost::SetMixerSwitches(bool key, bool shape) {
  CSDMixerLib* mixer = MainSDMixer();
  // The mixer is found without the canvas, so these switches need no open document.
  if (mixer == nullptr) return;
  mixer->SetKeyCapture(key);
  mixer->SetVideoShaping(shape);
}

// The canvas switches the board on its own board context only, and only when that is a channel's.
void ProgramVideoRegionHost::SetBoardVideoSwitches(bool key, bool shape) {
  CMfcglView* canvas = Canvas();
  if (canvas == nullptr) return;
  canvas->SetVideoIOFlag(key);
  canvas->SetVideoShaper(shape);
  // The source is selected last, once both flags hold their new values.
  canvas->SelectVideoSource();
}

bool ProgramVideoRegionHost::UsesAlternativeBlend(const CPrimitive* element) const {
  INodeScene* scene = element != nullptr ? element->GetSceneGraph() : nullptr;
  INodeChannel* link = scene != nullptr ? scene->GetChannel() : nullptr;
  CTimelineDoc* document = m_documents.GetActiveSceneDoc();
  CFrameBufferMgr* channels = document != nullptr ? document->GetChannelManager() : nullptr;
  // An element without a scene, a channel link or a channel manager answers true, and so does a
  // channel number the manager does not find. Only a found channel whose IsSceneReady(nullptr) is
  // false gives false.
  if (link == nullptr || channels == nullptr) return true;
  CFrameBufferMgr::ChannelPtr channel = channels->GetChannel(link->GetChannelNumber());
  return !channel || channel->IsSceneReady(nullptr);
}

}  // namespace kesto
