/*
 * Turns squeeze effects into text commands for the boards and sends them through the channel found
 * on each tab's slot. A tab is first bound to a slot; the slot leads through the scene's frame
 * buffer manager to a Tarq channel and from there to its board interface, looked up afresh for
 * each send. Firing an effect uses these steps in a fixed order: parameters first, then the stored
 * graphic, then the play command.
 */
#include "devices/squeezeback/ui/SqueezeBoards.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "boards/zirn/FrameBufferTarq.h"
#include "boards/zirn/ZirnInterface.h"
#include "boards/zirn/ZirnLibrary.h"
#include "boards/zirn/ZirnPanel.h"
#include "playout/FrameBufferMgr.h"

namespace kesto {

// The returned pointer is borrowed from *keep, so the caller must hold that shared pointer for as
// long as it uses the channel. A channel of another type on the slot gives null through the
// dynamic_cast.
CFrameBufferTarq* FindSqueezeTarq(CZirnPanel* panel, int slot, std::shared_ptr<CFrameBuffer>* keep) {
  if (panel == nullptr || slot < 0) return nullptr;
  CFrameBufferMgr* manager = panel->Host().SceneChannelManager();
  if (manager == nullptr) return nullptr;
  *keep = manager->FindChannelByBoard(slot);
  return dynamic_cast<CFrameBufferTarq*>(keep->get());
}

bool SendSqueezeCommand(CZirnPanel* panel, int slot, const std::string& text) {
  if (text.empty() || slot < 0) return false;
  std::shared_ptr<CFrameBuffer> keep;
  CFrameBufferTarq* tarq = FindSqueezeTarq(panel, slot, &keep);
  CZirnInterface* zirn = tarq != nullptr ? tarq->GetZirnInterface() : nullptr;
  return zirn != nullptr && zirn->SendCommand(text);
}

int SqueezeLines(CZirnPanel* panel, int slot) {
  std::shared_ptr<CFrameBuffer> keep;
  CFrameBufferTarq* tarq = FindSqueezeTarq(panel, slot, &keep);
  CZirnInterface* zirn = tarq != nullptr ? tarq->GetZirnInterface() : nullptr;
  return zirn != nullptr && zirn->IsPal() ? kSqueezeLinesPal : kSqueezeLinesNtsc;
}

SqueezeTabs BindSqueezeTabs(CZirnPanel* panel) {
  SqueezeTabs tabs;
  tabs.fill(-1);
  CFrameBufferMgr* manager = panel != nullptr ? panel->Host().SceneChannelManager() : nullptr;
  if (manager == nullptr) return tabs;
  int previous = -1;
  for (int& slot : tabs) {
    slot = manager->NextChannelNumberForBoard(previous);
    if (slot < 0) {
      slot = -1;
      // The search stops at the first missing slot, and the remaining tabs keep the -1 from fill:
      // with boards on slots 0 and 2 the tabs read 0, 2, -1, -1.
      break;
    }
    previous = slot;
  }
  return tabs;
}

bool HasBoardPixels() { return Zirn().DBltPixels != nullptr; }

bool SqueezeSettingsFileExists(CZirnPanel* panel, const char* fileName) {
  std::error_code error;
  return panel != nullptr && std::filesystem::exists(panel->SqueezeSettingsPath(fileName), error);
}

namespace {

// The values of the two videos sit side by side in the record, so v (0 or 1) picks the neighbour,
// while w[33] to w[37], w[40] and w[42] go out alike for both. w[9 + v] is sent doubled: 15
// becomes 30.
std::string VideoCommand(const SqueezeRecord& r, int effect, int v) {
  const int32_t* w = r.w;
  char text[512];
  std::snprintf(text, sizeof text,
                "\\SQ\\S\\%d\\%d\\%d\\%d\\%d\\%d\\%d\\%d\\%d\\%d\\%d\\%d\\%d\\%d\\%d\\%d\\%d\\%d\\%d\\%d\\%d\\%d\\%d\\%d"
                "\\%d\\\\",
                effect, v + 1, w[15 + v], w[5 + v], w[17 + v], w[7 + v], w[13 + v], w[3 + v], w[11 + v], w[1 + v],
                w[9 + v] * 2, w[21 + v], w[23 + v], w[25 + v], w[27 + v], w[29 + v], w[31 + v], w[37], w[36],
                w[38 + v], w[34], w[35], w[40], w[42], w[33]);
  return text;
}

std::string PlayCommand(int effect, bool out, bool shows) {
  char text[64];
  if (out) std::snprintf(text, sizeof text, "\\SQ\\P\\%d\\3\\R\\N\\\\", effect);
  else std::snprintf(text, sizeof text, "\\SQ\\P\\%d\\3\\F\\%s\\\\", effect, shows ? "D" : "N");
  return text;
}

}  // namespace

std::string SqueezeParameterCommands(const SqueezeRecord& record, int effect) {
  return VideoCommand(record, effect, 0) + VideoCommand(record, effect, 1);
}

void FireSqueezeEffect(CZirnPanel* panel, const SqueezeTabs& tabs, const SqueezeRecord* records, int lines, bool out,
                       int effect, bool play) {
  if (!HasBoardPixels() || panel == nullptr || effect < 0 || effect >= kSqueezeEffects) return;
  auto active = [&](int tab) { return tabs[tab] >= 0 && records[SqueezeIndex(tab, effect)].w[45] != 0; };
  for (int tab = 0; tab < kSqueezeBoards; ++tab)
    if (active(tab)) SendSqueezeCommand(panel, tabs[tab], SqueezeParameterCommands(records[SqueezeIndex(tab, effect)], effect + 1));
  // Stays -1 when firing out or when no graphic with a valid tab is stored, so no tab then gets
  // the D form of the play command.
  int shown = -1;
  if (!out) {
    SqueezeGraphicRecord& graphic = panel->SqueezeGraphic(effect);
    if (graphic.stored != 0 && graphic.board >= 0 && graphic.board < kSqueezeBoards) shown = graphic.board;
    std::shared_ptr<CFrameBuffer> keep;
    if (shown >= 0 && FindSqueezeTarq(panel, tabs[shown], &keep) != nullptr)
      Zirn().DBltPixels(tabs[shown], 0, 0, std::min(lines, SqueezeGraphicRecord::kLines), kSqueezeWidth, graphic.pixels, 0, 0);
  }
  if (!play) return;
  for (int tab = 0; tab < kSqueezeBoards; ++tab)
    if (active(tab)) SendSqueezeCommand(panel, tabs[tab], PlayCommand(effect + 1, out, tab == shown));
}

}  // namespace kesto
