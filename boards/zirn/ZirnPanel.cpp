#include "boards/zirn/ZirnPanel.h"

#include <chrono>
#include <thread>

#include "boards/zirn/FrameBufferTarq.h"
#include "boards/zirn/ZirnInterface.h"
#include "playout/FrameBufferMgr.h"

namespace kesto {
namespace {

CFrameBufferTarq* CurrentTarq(IZirnPanelHost& host, std::shared_ptr<CFrameBuffer>* keep) {
  CFrameBufferMgr* manager = host.SceneChannelManager();
  if (!manager) return nullptr;
  *keep = manager->GetCurrentChannel();
  return dynamic_cast<CFrameBufferTarq*>(keep->get());
}

int BoardNumberOf(const CFrameBufferTarq* tarq) {
  const CZirnInterface* zirn = tarq ? tarq->GetZirnInterface() : nullptr;
  return zirn ? zirn->GetBoardNumber() : -1;
}

}  // namespace

CZirnPanel::CZirnPanel(IZirnPanelHost* host) : m_host(host ? host : &m_noHost), m_boxes(this, nullptr) {
  m_busy.store(false);
  m_host->SetReadToOutput(false);
}

CZirnPanel::~CZirnPanel() {
  CZirnInterface::DeleteTransferFiles();
  DeleteMemoryManager();
}

bool CZirnPanel::SetBoardSetup(const BoardSetup& setup) {
  m_setup = setup;
  return true;
}

bool CZirnPanel::WaitForBoard(int board, int pollMs, int timeoutMs, bool* timedOut) {
  CFrameBufferMgr* manager = m_host->SceneChannelManager();
  if (board == -1) {
    std::shared_ptr<CFrameBuffer> current;
    board = BoardNumberOf(CurrentTarq(*m_host, &current));
    if (board == -1) return false;
  }
  if (timedOut) *timedOut = false;
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::shared_ptr<CFrameBuffer> keep;
  CZirnInterface* zirn = nullptr;
  if (manager) {
    for (const auto& channel : manager->GetChannels(false)) {
      auto* tarq = dynamic_cast<CFrameBufferTarq*>(channel.get());
      if (BoardNumberOf(tarq) != board) continue;
      keep = channel;
      zirn = tarq->GetZirnInterface();
      break;
    }
  }
  for (int elapsed = 0;;) {
    bool busy = true;
    // The status is read under the board lock, as every other reader of it does.
    if (zirn && zirn->IsBoardBusy(busy) && !busy) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    elapsed += pollMs;
    if (elapsed > timeoutMs) {
      if (timedOut) *timedOut = true;
      return true;
    }
  }
}

bool CZirnPanel::SaveFieldFile(bool save, const std::string& path) {
  (void)path;
  if (!save) return false;
  if (!m_memory) {
    m_memory = std::make_unique<CPgLkMemMgr>(this, [host = m_host] { host->ClearStreamError(); });
  } else {
    m_host->ClearStreamError();
  }
  return false;
}

void CZirnPanel::DeleteMemoryManager() { m_memory.reset(); }

LRESULT CZirnPanel::OnMessage(UINT message, WPARAM, LPARAM) {
  switch (message) {
    case kMsgZirnPanel1596: return 1;
    case kMsgZirnPanelIdle: m_busy.store(false); return 0;
    default: return 0;  // 1598 and the GPI input (1532): nothing to forward
  }
}

bool IsZirnPanelChannel(int number) { return number >= 11 && number <= 30; }

int GetCurrentTarqBoardIndex(IZirnPanelHost& host) {
  std::shared_ptr<CFrameBuffer> current;
  return BoardNumberOf(CurrentTarq(host, &current));
}

CFrameBufferMgr* GetSceneFrameBufferMgr(IZirnPanelHost& host) { return host.SceneChannelManager(); }

}  // namespace kesto
