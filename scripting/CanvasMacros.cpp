/*
 * Connects the canvas view to the macro state, the recording links and the automation objects by
 * plain forwarding; the status codes of the link calls are dropped.
 */
#include "scripting/CanvasMacros.h"

#include "automation/CanvasProxy.h"
#include "automation/CanvasWindow.h"
#include "automation/SceneProxy.h"
#include "scripting/MacroRecording.h"
#include "scripting/ScriptSite.h"

namespace kesto {

bool CanvasMacros::GetMacrosEnabled() const { return ::kesto::GetMacrosEnabled(); }
bool CanvasMacros::IsMacroRecording() const { return macros::IsMacroRecording(); }
void CanvasMacros::RegisterRecordingLink(CVirtualDispatchLink* link) { (void)macros::RegisterRecordingLink(link); }
void CanvasMacros::UnregisterRecordingLink(CVirtualDispatchLink* link) { (void)macros::UnregisterRecordingLink(link); }
std::unique_ptr<ISelection> CanvasMacros::CreateSelection() { return std::make_unique<CSelectionOwnerSource>(); }
void CanvasMacros::BindCanvasProxies(CMfcglView* view) { RepointCanvasObjects(view); }

void CanvasMacros::GetProxyWithFlag(CSceneGraph* scene, int32_t flag) {
  // The reference obtained here is given back by Release below, on the path where the proxy is of
  // another class too. Any nonzero flag turns the echo on.
  IDispatch* shared = scene ? scene->GetProxy(nullptr) : nullptr;
  if (!shared) return;
  if (auto* proxy = dynamic_cast<CSceneProxy*>(shared)) proxy->SetKeyFrameEcho(flag != 0);
  shared->Release();
}

}  // namespace kesto
