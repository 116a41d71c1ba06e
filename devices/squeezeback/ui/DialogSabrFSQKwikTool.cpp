#include "devices/squeezeback/ui/DialogSabrFSQKwikTool.h"

#include <cstring>

#include "boards/zirn/FrameBufferTarq.h"
#include "boards/zirn/ZirnInterface.h"

namespace kesto {

CDialogSabrFSQKwikTool::CDialogSabrFSQKwikTool(CZirnPanel* zirn, ISqueezeKwikHost* host)
    : m_zirn(zirn), m_host(host != nullptr ? host : &m_noHost) {}

void CDialogSabrFSQKwikTool::OnInitDialog() {
  LoadRecords({});
  if (SqueezeSettingsFileExists(m_zirn, kSqueezeGraphicFile))
    for (int effect = 0; effect < kSqueezeEffects; ++effect)
      if (!m_zirn->ReadSqueezeGraphic(effect, m_zirn->SqueezeGraphic(effect))) break;
  m_tabs = BindSqueezeTabs(m_zirn);
  m_lastEffect = -1;
  m_state = kNone;
}

bool CDialogSabrFSQKwikTool::LoadRecords(const std::string& path) {
  if (m_zirn == nullptr) return false;
  const bool none = path.empty() && !SqueezeSettingsFileExists(m_zirn, kSqueezeRecordFile);
  for (int index = 0; index < kSqueezeRecords; ++index) {
    if (none) {
      m_records[index] = SqueezeRecord{};
      continue;
    }
    const int tab = index / kSqueezeEffects, effect = index % kSqueezeEffects;
    const bool read = path.empty() ? m_zirn->ReadSqueezeRecord(tab, effect, m_records[index])
                                   : m_zirn->ReadSqueezeRecord(path, tab, effect, m_records[index]);
    if (!read) return false;
  }
  for (int k = 0; k < kSqueezeEffects; ++k)
    m_names[k] = std::string(m_records[0].names[k], strnlen(m_records[0].names[k], sizeof m_records[0].names[k]));
  if (onRepaint) onRepaint(false);
  return true;
}

void CDialogSabrFSQKwikTool::FireEffect(bool out, int effect, bool play, bool repaint) {
  if (effect < 0 || effect >= kSqueezeEffects) return;
  FireSqueezeEffect(m_zirn, m_tabs, m_records, m_lines, out, effect, play);
  m_lastEffect = effect;
  m_state = out ? kOut : kIn;
  if (onRepaint) onRepaint(repaint);
  if (m_zirn != nullptr) m_zirn->SetCurrentSqueezeEffect(effect);
}

void CDialogSabrFSQKwikTool::OnGpiTriggered(int gpi) {
  for (int effect = 0; effect < kSqueezeEffects; ++effect) {
    if (Record(0, effect).w[43] == gpi) {
      FireEffect(false, effect, true, true);
      m_host->FocusCanvasView();
    }
    if (Record(0, effect).w[44] == gpi) {
      FireEffect(true, effect, true, true);
      m_host->FocusCanvasView();
    }
  }
}

bool CDialogSabrFSQKwikTool::RunEffectCode(int code) {
  if (code >= 11 && code <= 20) {
    FireEffect(false, code - 11, true, false);
    return true;
  }
  if (code < 21 || code > 30) return false;
  FireEffect(true, code - 21, true, false);
  m_waiting.clear();
  for (int slot : m_tabs)
    if (slot >= 0) m_waiting.push_back(slot);
  m_waited = 0;
  return true;
}

bool CDialogSabrFSQKwikTool::PollWaits(int elapsedMs) {
  m_waited += elapsedMs;
  std::erase_if(m_waiting, [this](int slot) {
    std::shared_ptr<CFrameBuffer> keep;
    CFrameBufferTarq* tarq = FindSqueezeTarq(m_zirn, slot, &keep);
    CZirnInterface* zirn = tarq != nullptr ? tarq->GetZirnInterface() : nullptr;
    bool busy = true;
    return zirn == nullptr || (zirn->IsBoardBusy(busy) && !busy);
  });
  if (m_waited > kWaitLimitMs) m_waiting.clear();
  return !m_waiting.empty();
}

bool CDialogSabrFSQKwikTool::SendToBoard(const std::string& text, int tab) {
  if (tab < 0 || tab >= kSqueezeBoards) return false;
  return SendSqueezeCommand(m_zirn, m_tabs[tab], text);
}

void CDialogSabrFSQKwikTool::ClickIn(int effect) {
  FireEffect(false, effect, true, true);
  m_host->FocusCanvasView();
}

void CDialogSabrFSQKwikTool::ClickOut(int effect) {
  FireEffect(true, effect, true, true);
  m_host->FocusCanvasView();
}

void CDialogSabrFSQKwikTool::SetPrimaryVideo() {
  for (int tab = 0; tab < kSqueezeBoards; ++tab) SendToBoard("\\SQ\\0\\\\", tab);
  m_state = kPrimaryVideo;
  if (onRepaint) onRepaint(true);
}

}  // namespace kesto
