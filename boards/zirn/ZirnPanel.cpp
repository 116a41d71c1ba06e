/*
 * Gives the main frame its control object for the Sabr boards and handles the squeezeback settings
 * on disk. Board requests go from the host to its channel manager and then to a Tarq channel's
 * interface; a missing link ends the request quietly. Settings requests check their numbers, turn
 * board and effect into one record index, and show an error box when the file fails. Graphic
 * records are also held in memory, and collecting settings takes the graphics from there, so a
 * store updates memory before the files.
 */
#include "boards/zirn/ZirnPanel.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "boards/zirn/FrameBufferTarq.h"
#include "boards/zirn/ZirnInterface.h"
#include "platform/Prompt.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"

namespace kesto {
namespace {

// The shared pointer goes into `keep` because the raw pointer returned is valid only while the
// caller holds that reference. Null means no manager or a current channel of another kind.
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

// A null host is replaced by the panel's own do-nothing host, so m_host is never null and the
// methods use it unchecked.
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

// Time is counted in poll steps, not by a clock: with pollMs 10 and timeoutMs 25 it gives up after
// the third sleep, when elapsed is 30. pollMs must be above zero for the count to advance. A board
// that no channel owns is polled until the time runs out.
bool CZirnPanel::WaitForBoard(int board, int pollMs, int timeoutMs, bool* timedOut) {
  CFrameBufferMgr* manager = m_host->SceneChannelManager();
  if (board == -1) {
    std::shared_ptr<CFrameBuffer> current;
    board = BoardNumberOf(CurrentTarq(*m_host, &current));
    if (board == -1) return false;
  }
  if (timedOut) *timedOut = false;
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Holds the channel for the whole wait, since `zirn` points into it.
  std::shared_ptr<CFrameBuffer> keep;
  CZirnInterface* zirn = nullptr;
  if (manager) {
    for (const auto& channel : manager->GetChannels(false)) {
      auto* tarq = dynamic_cast<CFrameBufferTarq*>(channel.get());
      // A channel that is not a Tarq channel gives -1, and `board` cannot be -1 here, so a match
      // also proves that `tarq` is not null.
      if (BoardNumberOf(tarq) != board) continue;
      keep = channel;
      zirn = tarq->GetZirnInterface();
      break;
    }
  }
  for (int elapsed = 0;;) {
    // Preset to true so that a failed status read counts as busy and the wait goes on.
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
    // The callback carries a copy of the host pointer and does not go through the panel.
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

namespace kesto {
namespace {

constexpr const char* kReadRecordFailure = "Cannot open Squeezeback Initialization file: %s \n File May Be Read Only.";
constexpr const char* kReadGraphicFailure =
    "Cannot open Squeezeback Graphics Initialization file: %s \n File May Be Read Only.";
constexpr const char* kWriteRecordFailure = "Cannot write Squeezeback Initialization file: %s";
constexpr const char* kWriteGraphicFailure = "Cannot write Squeezeback Graphics Initialization file: %s";

// Puts the path in place of the first %s of the failure text. Each text passed in must contain
// one, because replace throws when the search finds nothing.
bool Opened(SettingsFile result, const char* failure, const std::string& path) {
  if (result == SettingsFile::Opened) return true;
  std::string text = failure;
  text.replace(text.find("%s"), 2, path);
  AskUser(text, "", MB_OK | MB_ICONERROR);
  return false;
}

bool ValidBoardEffect(int board, int effect) {
  return board >= 0 && board < kSqueezeBoards && effect >= 0 && effect < kSqueezeEffects;
}

}  // namespace

// Adds a slash only where the folder lacks one; an empty folder gives the bare file name, relative
// to the working directory.
std::string CZirnPanel::SqueezeSettingsPath(const char* fileName) const {
  std::string folder = m_host->MessagesDirectory();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + fileName;
}

bool CZirnPanel::ReadSqueezeRecord(int board, int effect, SqueezeRecord& record) {
  return ReadSqueezeRecord(SqueezeSettingsPath(kSqueezeRecordFile), board, effect, record);
}

// The file is one flat run of records, ten effects to a board: board 2, effect 3 is record 23.
// Numbers out of range return false without an error box.
bool CZirnPanel::ReadSqueezeRecord(const std::string& path, int board, int effect, SqueezeRecord& record) {
  if (!ValidBoardEffect(board, effect)) return false;
  return Opened(ReadSqueezeRecordFile(path, board * kSqueezeEffects + effect, record), kReadRecordFailure, path);
}

bool CZirnPanel::ReadSqueezeGraphic(int effect, SqueezeGraphicRecord& record) {
  if (effect < 0 || effect >= kSqueezeEffects) return false;
  const std::string path = SqueezeSettingsPath(kSqueezeGraphicFile);
  return Opened(ReadSqueezeGraphicFile(path, effect, record), kReadGraphicFailure, path);
}

bool CZirnPanel::WriteSqueezeRecord(int board, int effect, SqueezeRecord& record) {
  if (!ValidBoardEffect(board, effect)) return false;
  const std::string path = SqueezeSettingsPath(kSqueezeRecordFile);
  return Opened(WriteSqueezeRecordFile(path, board * kSqueezeEffects + effect, record), kWriteRecordFailure, path);
}

bool CZirnPanel::WriteSqueezeGraphic(int effect, SqueezeGraphicRecord& record) {
  if (effect < 0 || effect >= kSqueezeEffects) return false;
  const std::string path = SqueezeSettingsPath(kSqueezeGraphicFile);
  return Opened(WriteSqueezeGraphicFile(path, effect, record), kWriteGraphicFailure, path);
}

// Out-of-range effects are clamped, not refused: -1 gives record 0 and 12 gives record 9. The
// array is made once, zeroed, and not replaced, so references to it stay valid for the panel's
// life.
SqueezeGraphicRecord& CZirnPanel::SqueezeGraphic(int effect) {
  if (!m_graphics) m_graphics.reset(new SqueezeGraphicRecord[kSqueezeEffects]());
  return m_graphics[std::clamp(effect, 0, kSqueezeEffects - 1)];
}

// On false the set is only partly filled: records before the failing one are already overwritten
// and the graphics are untouched.
bool CZirnPanel::CollectSqueezeSettings(SqueezeBackSettingsSet& set) {
  for (int index = 0; index < kSqueezeRecords; ++index)
    if (!ReadSqueezeRecord(index / kSqueezeEffects, index % kSqueezeEffects, set.records[index])) return false;
  for (int effect = 0; effect < kSqueezeEffects; ++effect) set.graphics[effect] = SqueezeGraphic(effect);
  return true;
}

bool CZirnPanel::StoreSqueezeSettings(const SqueezeBackSettingsSet& set) {
  // The held graphics change first, so they keep the new values even when a file write fails
  // below.
  for (int effect = 0; effect < kSqueezeEffects; ++effect) SqueezeGraphic(effect) = set.graphics[effect];
  bool stored = true;
  for (int index = 0; stored && index < kSqueezeRecords; ++index) {
    // Writing alters the record it is given, and `set` is const, so a copy is passed.
    SqueezeRecord record = set.records[index];
    stored = WriteSqueezeRecord(index / kSqueezeEffects, index % kSqueezeEffects, record);
  }
  for (int effect = 0; stored && effect < kSqueezeEffects; ++effect)
    stored = WriteSqueezeGraphic(effect, SqueezeGraphic(effect));
  // Runs after a failed store too, so the tool shows whatever records did reach the file.
  ReloadSqueezeQuickKeys({});
  return stored;
}

// A tool that is already registered, whoever made it, is reloaded before it is shown or hidden.
// Otherwise the host makes one, owned here; if the host has none, the pointer stays null and the
// next call asks again.
void CZirnPanel::ShowSqueezeQuickKeys(bool show) {
  if (m_quickKeys) {
    m_quickKeys->Reload({});
    m_quickKeys->Show(show);
    return;
  }
  m_ownQuickKeys = m_host->MakeSqueezeQuickKeys(*this);
  m_quickKeys = m_ownQuickKeys.get();
  if (m_quickKeys) m_quickKeys->Show(show);
}

void CZirnPanel::ReloadSqueezeQuickKeys(const std::string& path) {
  if (m_quickKeys) m_quickKeys->Reload(path);
}

void CZirnPanel::InitializeSabrBoards() {
  SabrBoardConfig config;
  m_host->LoadBoardConfig(config);
  CFrameBufferMgr* manager = m_host->SceneChannelManager();
  if (!manager) return;
  const int32_t boards = manager->GetBoardCount();
  // Channel numbers start at 1. Each Tarq channel's settings are handled before InitializeBoards
  // runs on the manager, and channels of other kinds are passed over.
  for (int32_t number = 1; number <= boards; ++number) {
    const auto channel = manager->GetChannel(number);
    if (!channel || channel->GetBoardKind() != kBoardKindTarq) continue;
    if (auto* tarq = dynamic_cast<CFrameBufferTarq*>(channel.get())) tarq->SerializeFsqSettings(false, nullptr);
  }
  manager->InitializeBoards(config.settings.ToChannelRecord());
}

}  // namespace kesto
