#include "app/ui/FrameChannelCommands.h"

#include <algorithm>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/MessageServices.h"
#include "canvas/ChildFrame.h"
#include "devices/clip/ClipDevices.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"

namespace kesto {

void InstallFrameChannelCommands(CMainFrame& frame, std::function<CChildFrame*()> canvasFrame,
                                 std::function<QWidget*()> canvasWindow) {
  CMainFrame* model = &frame;
  auto manager = [model]() -> CFrameBufferMgr* {
    return model->Messages().channelManager ? model->Messages().channelManager() : nullptr;
  };
  FrameCommandServices& s = frame.Commands();
  // Preferences confirmed and the frame's close take every output off air.
  s.eraseAllOutputs = [manager] {
    if (CFrameBufferMgr* channels = manager()) channels->EraseAllChannels();
  };
  // A relayed canvas command works on the channel as it is, not on the swapped output.
  s.clearOutputSwapped = [manager] {
    CFrameBufferMgr* channels = manager();
    if (CFrameBufferMgr::ChannelPtr channel = channels != nullptr ? channels->GetCurrentChannel() : nullptr)
      channel->SetOutputSwapped(false);
  };
  // Stop: the channel's output side when it has one (a swapped output stops its active scene), else
  // the canvas scene while the channel plays.
  s.stopChannelOutput = [manager](int number) -> std::optional<bool> {
    CFrameBufferMgr* channels = manager();
    CFrameBufferMgr::ChannelPtr channel = channels != nullptr ? channels->GetChannel(number) : nullptr;
    if (!channel) return std::nullopt;
    if (channel->GetOutputSceneManager() != nullptr) return channel->StopOutput(0);
    if (channel->IsPlaying()) return channel->StopCanvasScene();
    return false;
  };
  // "&Display All Frame Buffers" confirmed: every output channel but the canvas's gets a window of its
  // own, or every such window closes.
  s.showOutputWindows = [manager](bool show) {
    if (CFrameBufferMgr* channels = manager()) channels->SetDisplayAllChannels(show);
  };
  s.stopAudioClip = [] { StopAudioDevice(); };
  // The canvas takes Escape as it does from the keyboard (an insertion or a drag given up).
  s.sendCanvasEscape = [canvasWindow] {
    QWidget* canvas = canvasWindow();
    if (canvas == nullptr) return;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &press);
  };
  s.refreshEffectsBar = [canvasFrame] {
    if (CChildFrame* child = canvasFrame()) child->RefreshEffectsBar();
  };
  // The playlist commands are offered while start-up registered the playlist's document template.
  s.playlistTemplateExists = [] {
    CKestoApp* app = GetKestoApp();
    if (app == nullptr) return false;
    const std::vector<std::string>& templates = app->GetDocTemplates();
    return std::find(templates.begin(), templates.end(), "playlist") != templates.end();
  };
  // Global GPIs need the board panel whenever a Quon device is there.
  s.quonWithoutBoardPanel = [model] { return GetQuonDevice() != nullptr && model->GetZirnPanel() == nullptr; };
}

}  // namespace kesto
