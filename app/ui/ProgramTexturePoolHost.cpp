/*
 * Serves the texture pool from one static host that looks up the active document's canvas again
 * for each context or refresh request and keeps no pointer to it. Without a canvas the context is
 * null and a refresh does nothing.
 */
#include "app/ui/ProgramTexturePoolHost.h"

#include <filesystem>
#include <optional>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "gl_resources/textures/PoolServices.h"
#include "platform/Paths.h"

namespace kesto {
namespace {

CMfcglView* ActiveCanvas() {
  CTimelineDoc* document = CTimelineDoc::GetActiveSceneDoc();
  return document != nullptr ? dynamic_cast<CMfcglView*>(document->FindCanvasView()) : nullptr;
}

class ProgramTexturePoolHost final : public gl::ITexturePoolHost {
public:
  CGLContext* CanvasContext() override {
    CMfcglView* canvas = ActiveCanvas();
    return canvas != nullptr ? canvas->GetWindowContext() : nullptr;
  }
  void InvalidateCanvas() override {
    if (CMfcglView* canvas = ActiveCanvas()) canvas->Invalidate();
  }
  std::string ResolveImagePath(const std::string& name) override { return ResolveStoredImagePath(name); }
};

ProgramTexturePoolHost g_host;

}  // namespace

std::string ResolveStoredImagePath(const std::string& name) {
  // A relative name fails IsAbsolute and, like a path native to this machine, returns unchanged;
  // only a foreign absolute path goes on to the main frame's root.
  if (Paths::IsNativeAbsolute(name) || !Paths::IsAbsolute(name)) return name;
  CKestoApp* app = GetKestoApp();
  CMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr;
  // Without a main frame there is no root to resolve against, so the name returns as stored, not
  // empty.
  if (frame == nullptr) return name;
  const std::optional<std::filesystem::path> file = frame->GetPaths().Resolve(name);
  return file ? file->string() : std::string();
}

void InstallTexturePoolHost(bool on) { gl::SetTexturePoolHost(on ? &g_host : nullptr); }

}  // namespace kesto
