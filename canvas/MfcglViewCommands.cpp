// The canvas's command routing: the plug-ins see every executed command that has a name before the
// canvas does, the clip control panel belongs to the application, and the rest go through the view's
// own table and then its document.

#include <algorithm>

#include "canvas/CanvasAccessors.h"
#include "canvas/MfcglView.h"
#include "canvas/MfcglViewHost.h"
#include "document/TimelineDoc.h"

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
  for (UINT id : {kCmdTransfer, kCmdToolbarTransfer, kCmdShiftTransfer}) {
    CCmdTarget::OnUpdate(id, [this](CCmdUI* cmd) { OnUpdateTransfer(cmd); });
  }
  for (UINT id : {kCmdLiveRendering, kCmdToolbarLive}) {
    CCmdTarget::OnUpdate(id, [this](CCmdUI* cmd) { OnUpdateLiveRendering(cmd); });
  }
}

bool CMfcglView::OnCmdMsg(UINT id, int code, CCmdUI* cmd) {
  if (code == CN_COMMAND && OfferCommandToPlugins(id)) return true;
  if (id == kCmdClipControlPanel && canvas::ViewHost().RouteToApplication(id, code, cmd)) return true;
  if (DispatchOwn(id, code, cmd)) return true;
  // The document's own routing, once it has a command table.
  auto* document = dynamic_cast<CCmdTarget*>(GetDocument());
  return document != nullptr && document->OnCmdMsg(id, code, cmd);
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
