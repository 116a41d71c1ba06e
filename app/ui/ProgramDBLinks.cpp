#include "app/ui/ProgramDBLinks.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/ui/MainWindow.h"
#include "app/ui/SceneSession.h"
#include "assets_db/DBLinkUpdate.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "platform/Paths.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scripting/PluginEvents.h"

namespace kesto {
namespace {

// Event 12: the text windows of a scene have been brought up to date.
constexpr int32_t kTextWindowsUpdated = 12;

bool IsUnder(const std::filesystem::path& file, const std::filesystem::path& root) {
  std::error_code error;
  const std::filesystem::path a = std::filesystem::weakly_canonical(file, error);
  if (error) return false;
  const std::filesystem::path b = std::filesystem::weakly_canonical(root, error);
  if (error) return false;
  auto [end, unused] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
  (void)unused;
  return end == b.end();
}

}  // namespace

ProgramDBLinks::ProgramDBLinks(MainWindow& window) : m_window(window) {
  CKestoApp* app = GetKestoApp();
  m_frame = app != nullptr ? app->GetMainFrame() : nullptr;
  if (m_frame != nullptr) m_frame->Messages().databaseLinkUpdate = [this](CSceneGraph* scene) { Update(scene); };
}

ProgramDBLinks::~ProgramDBLinks() {
  if (m_frame != nullptr) m_frame->Messages().databaseLinkUpdate = nullptr;
}

CSceneGraph* ProgramDBLinks::LiveScene(CSceneGraph* scene) const {
  SceneSession* session = m_window.Session();
  if (session == nullptr) return nullptr;
  CTimelineDoc& document = session->Document();
  if (scene == nullptr) {
    CFrameBuffer* channel = document.GetCurrentChannel();
    return channel != nullptr ? channel->GetSceneGraph() : nullptr;
  }
  // A posted scene is only taken while one of the channels still holds it.
  CFrameBufferMgr* manager = document.GetChannelManager();
  if (manager == nullptr) return nullptr;
  std::vector<CSceneElements*> records;
  for (const auto& channel : manager->GetChannels(false)) {
    if (channel->GetSceneGraph() == scene) return scene;
    for (bool outputSide : {false, true}) {
      records.clear();
      channel->ListScenes(&records, outputSide);
      for (CSceneElements* record : records)
        if (record != nullptr && record->GetSceneGraph() == scene) return scene;
    }
  }
  return nullptr;
}

void ProgramDBLinks::Update(CSceneGraph* requested) {
  CSceneGraph* scene = LiveScene(requested);
  if (scene == nullptr || m_frame == nullptr) return;
  const int32_t channel = scene->GetChannel() != nullptr ? scene->GetChannel()->GetChannelNumber() : 0;
  CSceneElements* record = scene->GetRecord();
  const int32_t serial = record != nullptr ? record->GetSerial() : 0;
  // A plug-in that accepts the offer brings the scene up to date itself.
  if (OfferDBLinkToPlugins(channel, serial) == S_OK) return;

  DBLinkUpdateServices services;
  const Paths& paths = m_frame->GetPaths();
  services.resolveMediaFile = [&paths](const std::string& stored) -> std::optional<std::string> {
    std::optional<std::filesystem::path> file;
    if (Paths::IsNativeAbsolute(stored))
      file = std::filesystem::path(stored);
    else
      file = paths.Resolve(stored);
    std::error_code error;
    if (!file || !IsUnder(*file, paths.Root()) || !std::filesystem::is_regular_file(*file, error)) return std::nullopt;
    return file->string();
  };
  services.log = [](const std::string& text) {
    if (CKestoApp* app = GetKestoApp(); app != nullptr && app->IsLogging()) app->GetLogger().WriteLog(text, "Main", 1);
  };

  // A scene that plays is drawn by its play thread, which takes the new texts and makes the textures of
  // the new 3D layer pictures with its next frame; the canvas's context is borrowed only for a scene at rest.
  CMfcglView* canvas = m_window.Session() != nullptr ? m_window.Session()->Canvas() : nullptr;
  if (scene->IsPlaying()) canvas = nullptr;
  const bool wasCurrent = canvas != nullptr && canvas->IsContextCurrent();
  if (canvas != nullptr) canvas->MakeCurrent();
  UpdateDBLinkFields(*scene, services);
  if (canvas != nullptr) canvas->ReleaseCurrent(wasCurrent);
  FireKestoEvent(kTextWindowsUpdated, record);
  if (canvas != nullptr) canvas->Invalidate();
}

}  // namespace kesto
