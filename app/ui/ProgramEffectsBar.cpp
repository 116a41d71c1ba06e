/*
 * Fills the effects bar's list from the files of one folder and plays a chosen effect. Both
 * actions go through the main frame, looked up anew on each call, and do nothing without one.
 * Listing hands out bare names without folder or extension, and playing passes such a name on as
 * it stands.
 */
#include "app/ui/ProgramEffectsBar.h"

#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "control/ZltRequests.h"
#include "app/CanvasLink.h"
#include "platform/MainFrameMessages.h"
#include "platform/Paths.h"

namespace kesto {
namespace {

CMainFrame* Frame() {
  CKestoApp* app = GetKestoApp();
  return app != nullptr ? app->GetMainFrame() : nullptr;
}

}  // namespace

std::vector<std::string> ProgramEffectsBarActions::ListEffectFiles() {
  CMainFrame* frame = Frame();
  if (frame == nullptr) return {};
  const std::string effects = frame->GetAssetDirectory("EFFECTS");
  const std::optional<std::filesystem::path> folder =
      Paths::IsNativeAbsolute(effects) ? std::filesystem::path(effects) : frame->GetPaths().Resolve(effects);
  if (!folder) return {};
  std::vector<std::string> names;
  std::error_code error;
  // The error code forms keep file system failures from throwing: a folder that cannot be opened
  // gives an empty list.
  for (std::filesystem::directory_iterator it(*folder, error), end; !error && it != end; it.increment(error)) {
    const std::filesystem::path& path = it->path();
    // The extension is compared without regard to case, so "WIPE.EFX" is listed too, as "WIPE".
    if (strcasecmp(path.extension().c_str(), ".efx") != 0 || !it->is_regular_file(error)) continue;
    names.push_back(path.stem().string());
  }
  // Directory order is unspecified. The sort compares bytes, which puts "Zoom" before "fade".
  std::sort(names.begin(), names.end());
  return names;
}

void ProgramEffectsBarActions::PlayEffect(const std::string& effect) {
  CMainFrame* frame = Frame();
  if (frame == nullptr || effect.empty()) return;
  // As the timed effects player does: the effects read into the scene, then the scene played, here on
  // the current channel, which puts it to air.
  PlayRequest read;
  read.name = std::make_unique<std::string>(effect);
  frame->OnReadWithEffects(nullptr, &read);
  ICanvasLink* canvas = frame->GetCanvasView();
  IReadDocument* document = canvas != nullptr ? canvas->GetDocument() : nullptr;
  PlayRequest play;
  // Without a canvas or document the play request goes out for channel 0.
  play.channel = document != nullptr ? document->GetCurrentChannelNumber() : 0;
  frame->OnChannelPlay(WPARAM(-1), &play);
}

ProgramEffectsBarActions& GetProgramEffectsBarActions() {
  static ProgramEffectsBarActions actions;
  return actions;
}

}  // namespace kesto
