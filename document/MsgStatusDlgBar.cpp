// The message status bar's rows.

#include "document/MsgStatusDlgBar.h"

#include <mutex>
#include <utility>

#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"

namespace kesto {

// A null host is replaced by the bar's own m_noHost, whose RowsChanged does nothing, so later
// calls need no null check. Only its address is taken here, as it is constructed after m_host.
CMsgStatusDlgBar::CMsgStatusDlgBar(IMsgStatusHost* host, CFrameBufferMgr* manager)
    : m_host(host ? host : &m_noHost), m_manager(manager) {}

CMsgStatusDlgBar::~CMsgStatusDlgBar() = default;

bool CMsgStatusDlgBar::OnInitDialog() {
  if (m_manager) Refresh(m_manager);
  return true;
}

// Rebuilds all rows and stores the manager for later lookups. A null manager leaves the list
// empty, and the host is told in that case too.
void CMsgStatusDlgBar::Refresh(CFrameBufferMgr* manager) {
  m_rows.clear();
  m_manager = manager;
  if (m_manager && m_manager->GetHighestChannelNumber() != 0) {
    // Channels are numbered without gaps: the walk stops at the first missing number.
    for (int32_t number = 1;; ++number) {
      CFrameBufferMgr::ChannelPtr channel = m_manager->GetChannel(number);
      if (!channel) break;
      m_rows.push_back({channel->GetChannelLabel(), channel->GetCurrentMessageName(), kCleared});
    }
  } else if (m_manager) {
    // With a highest channel number of 0, channel 0 alone gets a row, under the fixed label "FB0".
    if (CFrameBufferMgr::ChannelPtr channel = m_manager->GetChannel(0))
      m_rows.push_back({"FB0", channel->GetCurrentMessageName(), kNone});
  }
  m_host->RowsChanged();
}

// Finds the row by label and rewrites one cell. A null channel or a label without a row changes
// nothing and returns false.
bool CMsgStatusDlgBar::UpdateChannel(const CFrameBuffer* channel, int32_t code) {
  if (!channel) return false;
  const std::string label = channel->GetChannelLabel();
  for (MsgStatusRow& row : m_rows) {
    if (row.label != label) continue;
    // The output column names the scene on air: the take leaves the canvas a scene of its own.
    const std::string text = code == CodeCleared   ? std::string(kCleared)
                             : code == CodePreview ? channel->GetCurrentMessageName()
                                                   : channel->GetOutputMessageName();
    (code == CodePreview ? row.preview : row.output) = text;
    m_host->RowsChanged();
    return true;
  }
  return false;
}

bool CMsgStatusDlgBar::OnChannelStatus(int32_t number, int32_t code) {
  if (!m_manager) return false;
  CFrameBufferMgr::ChannelPtr channel = m_manager->GetChannel(number);
  // A number without a channel gives a null pointer, which UpdateChannel answers with false.
  return UpdateChannel(channel.get(), code);
}

// ---- the program's bar ----

namespace {

// One mutex guards both the poster and the refresher.
std::mutex& StatusBarLock() {
  static std::mutex lock;
  return lock;
}
std::function<void(int32_t, int32_t)>& StatusPoster() {
  static std::function<void(int32_t, int32_t)> poster;
  return poster;
}
std::function<void()>& StatusRefresher() {
  static std::function<void()> refresher;
  return refresher;
}

}  // namespace

void SetMessageStatusPoster(std::function<void(int32_t channel, int32_t code)> poster) {
  std::lock_guard lock(StatusBarLock());
  StatusPoster() = std::move(poster);
}

void PostChannelStatusToBar(int32_t channel, int32_t code) {
  std::function<void(int32_t, int32_t)> poster;
  {
    // The poster is copied under the lock and called after its release. The mutex is not
    // recursive, so a poster that called SetMessageStatusPoster while it was held would deadlock.
    // A copy already taken can still run after a replacement.
    std::lock_guard lock(StatusBarLock());
    poster = StatusPoster();
  }
  if (poster) poster(channel, code);
}

void SetMessageStatusRefresher(std::function<void()> refresher) {
  std::lock_guard lock(StatusBarLock());
  StatusRefresher() = std::move(refresher);
}

void RefreshMessageStatusBar() {
  std::function<void()> refresher;
  {
    // Copied and called outside the lock, as in PostChannelStatusToBar.
    std::lock_guard lock(StatusBarLock());
    refresher = StatusRefresher();
  }
  if (refresher) refresher();
}

}  // namespace kesto
