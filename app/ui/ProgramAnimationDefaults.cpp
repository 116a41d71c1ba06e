/*
 * Fills service callbacks of the main frame, so that the preferences reach the scene settings, the
 * current playout channel and the canvas's GL device. The two animation defaults are also pushed
 * once at install time. The channel and the canvas are looked up on each call, so the callbacks
 * act on whichever is current then.
 */
#include "app/ui/ProgramAnimationDefaults.h"

#include <optional>

#include "app/MainFrame.h"
#include "app/MessageServices.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "render_device/GL.h"
#include "scene/SceneServices.h"

namespace kesto {

void InstallAnimationDefaults(CMainFrame& frame) {
  MainFrameServices& s = frame.Services();
  s.setDefaultAnimLength = [](int frames) { SceneSettings::SetDefaultAnimLength(frames); };
  s.setDefaultInterpolation = [](int mode) { SceneSettings::SetDefaultInterpolation(mode); };
  // New animations take the stored preferences from the start.
  if (frame.GetPreferences() != nullptr) {
    SceneSettings::SetDefaultAnimLength(frame.GetDefaultAnimLength());
    SceneSettings::SetDefaultInterpolation(frame.GetDefaultInterpolation());
  }
  CMainFrame* model = &frame;
  s.setChannelLoopMode = [model](bool on) {
    CFrameBufferMgr* channels = model->Messages().channelManager ? model->Messages().channelManager() : nullptr;
    CFrameBufferMgr::ChannelPtr channel = channels != nullptr ? channels->GetCurrentChannel() : nullptr;
    if (channel) channel->SetLoopMode(on, true);
  };
  s.canvasHasBlendFuncSeparate = []() -> std::optional<bool> {
    CTimelineDoc* document = CTimelineDoc::GetActiveSceneDoc();
    auto* canvas = document != nullptr ? dynamic_cast<CMfcglView*>(document->FindCanvasView()) : nullptr;
    // An empty answer means the canvas could not be asked, which differs from false, the extension
    // being absent.
    if (canvas == nullptr) return std::nullopt;
    // The extension query needs a current context, so ReleaseCurrent is told whether it already
    // was.
    const bool wasCurrent = canvas->IsContextCurrent();
    if (!wasCurrent && !canvas->MakeCurrent()) return std::nullopt;
    const bool has = GL(kWindowDevice)->HasExtension("GL_EXT_blend_func_separate");
    canvas->ReleaseCurrent(wasCurrent);
    return has;
  };
}

}  // namespace kesto
