// The canvas's command routing: the plug-ins see every executed command that has a name before the
// canvas does, the clip control panel belongs to the application, and the rest go through the view's
// own table and then its document.

#include <algorithm>

#include "animation/SplineCommandView.h"
#include "canvas/CanvasAccessors.h"
#include "canvas/MfcglView.h"
#include "canvas/MfcglViewHost.h"
#include "document/TimelineDoc.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "playout/PlayThread.h"
#include "scene/SceneServices.h"

namespace kesto {

bool OfferCommandToAllPlugins(const std::string& name, const std::vector<ICanvasCommandPlugin*>& plugins) {
  for (ICanvasCommandPlugin* plugin : plugins) {
    if (plugin == nullptr || !plugin->HasOnCommand()) continue;
    int32_t handled = 0;
    plugin->OnCommand(name, &handled);
    if (handled == 1) return true;
  }
  return false;
}

void CMfcglView::InstallCommandTable() {
  CCmdTarget::OnCommand(kCmdTransfer, [this](UINT) { TransferSceneToOutput(); });
  CCmdTarget::OnCommand(kCmdShiftTransfer, [this](UINT) { OnShiftTransfer(); });
  CCmdTarget::OnCommand(kCmdLiveRendering, [this](UINT) { ToggleLiveRendering(); });
  CCmdTarget::OnCommand(kCmdDefaultEffect, [this](UINT) { OnDefaultEffect(); });
  CCmdTarget::OnCommand(kCmdPlay, [this](UINT) { OnPlay(); });
  CCmdTarget::OnCommand(kCmdPlayAlt, [this](UINT) { OnPlay(); });
  CCmdTarget::OnCommand(kCmdPlayOnOutput, [this](UINT) {
    RequestPlayOnOutput();
    OnPlay();
  });
  CCmdTarget::OnCommand(kCmdPlayFromCurrentFrame, [this](UINT) { OnPlayFromCurrentFrame(); });
  CCmdTarget::OnCommand(kCmdStop, [this](UINT) { OnStop(); });
  CCmdTarget::OnCommand(kCmdGoToEnd, [this](UINT) { OnGoToEnd(); });
  CCmdTarget::OnCommand(kCmdNextKey, [this](UINT) { OnNextKey(); });
  CCmdTarget::OnCommand(kCmdPrevKey, [this](UINT) { OnPrevKey(); });
  InstallRowCommands();
  InstallKeyCommands();
  InstallViewportCommands();
  InstallFullScreenCommand();
  InstallInsertCommands();
  InstallImportCommands();
  InstallElementCommands();
  InstallContextMenuCommands();
  InstallTemplateCommands();
  InstallVideoCommands();
  InstallAlignCommands();
  InstallElementNodeCommands();
  InstallNudgeCommands();
  InstallElementFlagCommands();
  InstallOverlayCommands();
  InstallBackgroundCommands();
  InstallSceneCommands();
  InstallMotionPathCommands();
  InstallSceneMessageCommands();
  InstallCustomPropertyCommands();
  for (UINT id : {kCmdTransfer, kCmdToolbarTransfer, kCmdShiftTransfer}) {
    CCmdTarget::OnUpdate(id, [this](CCmdUI* cmd) { OnUpdateTransfer(cmd); });
  }
  for (UINT id : {kCmdLiveRendering, kCmdToolbarLive}) {
    CCmdTarget::OnUpdate(id, [this](CCmdUI* cmd) { OnUpdateLiveRendering(cmd); });
  }
}

void CMfcglView::OnDefaultEffect() {
  CFrameBufferMgr* manager = GetFrameBufferMgr();
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (!manager || !IsBackEndChannel(channel)) return;
  // The dialog has stored the chosen transitions by the time it returns OK.
  auto store = [manager] { manager->LoadCutEffects(false, -1); };
  if (canvas::ViewHost().RunCutEffectDialog(*channel, store)) {
    // The boards prepare their transitions in this view's context, which stays current.
    MakeCurrent();
    const int32_t boards = manager->GetBoardCount();
    for (int32_t number = 1; number <= boards; ++number) {
      if (std::shared_ptr<CFrameBuffer> board = manager->GetChannel(number))
        board->SetupCutEffect(static_cast<const CFrameBuffer::CutTakeLine*>(nullptr));
    }
  }
  // The macro sets the channel's transitions up again: the outgoing one first, then the incoming.
  ICutTransitions* cuts = IsMacroRecording() ? channel->GetCutTransitions() : nullptr;
  if (!cuts) return;
  for (bool out : {true, false}) {
    for (const std::string& line : cuts->DefaultMacroLines(out)) RecordMacroLine("%s", line.c_str());
  }
}

bool CMfcglView::OnCmdMsg(UINT id, int code, CCmdUI* cmd) {
  if (code == CN_COMMAND && OfferCommandToPlugins(id)) return true;
  if (id == kCmdClipControlPanel && canvas::ViewHost().RouteToApplication(id, code, cmd)) return true;
  // Alt+Shift+Right and Alt+Shift+Up are the document's key-frame file commands unless a text window or
  // a 3D template takes the super shift.
  const bool shared = id == kCmdSuperShiftRowRight || id == kCmdSuperShiftRowUp;
  if (!shared || SuperShiftApplies()) {
    if (DispatchOwn(id, code, cmd)) return true;
  }
  // Then the view's document, as every view hands on what it does not take.
  CTimelineDoc* document = GetDocument();
  return code == CN_COMMAND && document != nullptr && document->OnCmdMsg(id, code);
}

bool CMfcglView::OfferCommandToPlugins(UINT id) {
  if (!m_pSelection || !m_bCommandNamesRegistered) return false;
  const std::vector<CanvasCommandName>& names = CommandNames();
  // A later registration of an id replaces the earlier name.
  auto it = std::find_if(names.rbegin(), names.rend(), [id](const CanvasCommandName& entry) { return entry.id == id; });
  if (it == names.rend() || it->name == nullptr || *it->name == '\0') return false;
  std::vector<ICanvasCommandPlugin*> plugins = canvas::ViewHost().GetCommandPlugins();
  if (plugins.empty()) return false;
  return OfferCommandToAllPlugins(it->name, plugins);
}

}  // namespace kesto

namespace kesto {

LRESULT CMfcglView::OnRecordMessage(WPARAM wParam, LPARAM number) {
  (void)wParam;
  if (CTimelineDoc* document = GetDocument()) {
    document->SetMessageNumber(int32_t(number));
    document->RecordMessage(0);
  }
  return 0;
}

static_assert(SplineCommandView::kCmdSetColorFont == CMfcglView::kCmdSetColorFont);

SplineCommandView CMfcglView::SplineCommands() {
  SplineCommandView view;
  view.commands = static_cast<CCmdTarget*>(this);
  view.currentTextWindow = [this] { return GetCurrentTextWindow(); };
  view.isChannelPlaying = [this] { return IsChannelPlaying(); };
  view.invalidate = [this] { Invalidate(); };
  view.runRowCommand = [this](UINT id) { return RunRowCommand(id); };
  return view;
}

}  // namespace kesto
