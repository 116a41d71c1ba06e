/*
 * Runs the side work of a scene read: holding the clock renderer, setting the camera's view and
 * warning about live video. Hold and release each find the renderer through the active document's
 * current channel at the moment of the call, so no pointer is kept between them. The camera and
 * video steps work on the scene they are given and return quietly when a context or channel they
 * need is absent.
 */
#include "app/ui/SceneReadSteps.h"

#include <GL/gl.h>

#include "animation/ClockTimerMgr.h"
#include "app/KestoApp.h"
#include "document/TimelineDoc.h"
#include "gl_resources/shaders/ContextBorrowing.h"
#include "platform/Prompt.h"
#include "playout/FrameBuffer.h"
#include "render_device/GL.h"
#include "render_device/ThreadDeviceState.h"
#include "scene/DrawingServices.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"

namespace kesto {

namespace {

CTimelineDoc* ActiveDocument() {
  CKestoApp* app = GetKestoApp();
  return app ? static_cast<CTimelineDoc*>(app->GetActiveSceneDoc()) : nullptr;
}

CClockTimerMgr* CurrentClockRenderer() {
  CTimelineDoc* document = ActiveDocument();
  CFrameBuffer* channel = document ? document->GetCurrentChannel() : nullptr;
  return channel ? dynamic_cast<CClockTimerMgr*>(channel->GetClockManager()) : nullptr;
}

// A 3D element shows live video, or the scene has a video region.
bool UsesLiveVideo(CSceneGraph& scene) {
  for (CNode* node = scene.GetNextNode(nullptr); node; node = scene.GetNextNode(node)) {
    CPrimitive* element = node->GetPrimitive();
    if (!element) continue;
    if (element->GetTypeId() == TypeVideoRegion) return true;
    if (element->GetKind() == Kind3DObject && element->UsesVideoInput()) return true;
  }
  return false;
}

}  // namespace

// Returns false for a renderer that is already held, so a caller that releases only after true
// leaves an earlier hold in place.
bool HoldCurrentClockRenderer() {
  CClockTimerMgr* renderer = CurrentClockRenderer();
  if (!renderer || renderer->IsHeld()) return false;
  renderer->Hold(true, true);
  return true;
}

void ReleaseCurrentClockRenderer() {
  if (CClockTimerMgr* renderer = CurrentClockRenderer()) renderer->Hold(false, false);
}

void SetUpReadCamera(CSceneGraph& scene) {
  // Scenes read on other threads (a play thread's replacement) leave the canvas's context alone.
  if (!gl::MayBorrowCanvasContext()) return;
  IApplicationHooks* hooks = GetApplicationHooks();
  ICanvasView* view = hooks ? hooks->ActiveDocumentCanvasView() : nullptr;
  if (!view || !view->HasContext()) return;
  CGL* gl = GL(-1);
  const bool current = gl && gl->GetCurrentContext();
  // The canvas's context is taken only when the thread has none current. The flag records that, so
  // the end of the function gives back only what was taken here.
  const bool madeCurrent = !current && view->MakeContextCurrent(true);
  if (!current && !madeCurrent) return;
  // Asked for again because the first result may be null when no context was current.
  gl = GL(-1);
  gl->MatrixMode(GL_MODELVIEW);
  gl->LoadIdentity();
  CNode* cameraNode = scene.GetCameraNode();
  CPrimitive* camera = scene.GetCameraElement();
  if (camera && cameraNode)
    if (FrameValuesRef values = cameraNode->GetFrameValues(0, 0, false)) {
      camera->SetFrameValues(values.get());
      if (auto* cameraView = dynamic_cast<ICameraView*>(camera)) cameraView->ApplyView(*values);
    }
  if (madeCurrent) view->MakeContextCurrent(false);
}

void CheckReadVideoInput(CSceneGraph& scene) {
  CFrameBuffer* channel = CFrameBuffer::FromNodeChannel(scene.GetChannel());
  // These cheap tests come before the walk over the scene's nodes, which is needed only for a
  // board channel without video input.
  if (!channel || !channel->HasBoardContext() || channel->SupportsVideoInput()) return;
  if (!UsesLiveVideo(scene)) return;
  AskUser("This Frame Buffer does not support Video Input.\nSome objects may not render correctly.", "Kesto", MB_OK);
}

}  // namespace kesto
