#pragma once
// The macro subsystem and the automation objects as the canvas view uses them: whether macros are
// on, the recording links, the view's selection object and the canvas objects bound to the view.

#include "canvas/MfcglViewHost.h"

namespace kesto {

class CanvasMacros : public ICanvasMacros {
public:
  bool GetMacrosEnabled() const override;
  bool IsMacroRecording() const override;
  void RegisterRecordingLink(CVirtualDispatchLink* link) override;
  void UnregisterRecordingLink(CVirtualDispatchLink* link) override;
  std::unique_ptr<ISelection> CreateSelection() override;
  void BindCanvasProxies(CMfcglView* view) override;
  void GetProxyWithFlag(CSceneGraph* scene, int32_t flag) override;
};

}  // namespace kesto
