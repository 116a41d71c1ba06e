// The main frame's board configuration: the records loaded at start-up, the Zirn panel made beside
// them, and the "Hardware Configuration" sheet that edits them.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "app/MainFrame.h"
#include "boards/zirn/ZirnPanel.h"
#include "document/TimelineDoc.h"
#include "platform/MainFrameMessages.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"

namespace kesto {
namespace {

constexpr const char* kPlaybackRefusal = "Cannot configure hardware during animation playback!";

// Any use other than air or preview reads as UNUSED, which matches the test in InUse.
const char* UseText(int32_t use) {
  switch (use) {
    case kBoardAir: return "AIR";
    case kBoardPreview: return "PREVIEW";
    default: return "UNUSED";
  }
}

bool InUse(int32_t use) { return use == kBoardAir || use == kBoardPreview; }

// Null when no scene document is active, so callers test the result before using it.
CFrameBufferMgr* ActiveChannelManager() {
  CTimelineDoc* doc = CTimelineDoc::GetActiveSceneDoc();
  return doc ? doc->GetChannelManager() : nullptr;
}

// The panel's reach into the program: the active scene document's channels.
class MainFrameZirnHost : public IZirnPanelHost {
public:
  explicit MainFrameZirnHost(CMainFrame* frame) : m_frame(frame) {}
  std::string MessagesDirectory() override { return m_frame->GetMessagesDirectory(); }
  CFrameBufferMgr* SceneChannelManager() override { return ActiveChannelManager(); }
  std::unique_ptr<ISqueezeQuickKeys> MakeSqueezeQuickKeys(CZirnPanel& panel) override {
    const auto& make = m_frame->Messages().makeSqueezeQuickKeys;
    return make ? make(panel) : nullptr;
  }
  void ClearStreamError() override {
    CFrameBufferMgr* manager = ActiveChannelManager();
    if (const auto channel = manager ? manager->GetCurrentChannel() : nullptr) channel->ReportStreamError(0);
  }

private:
  CMainFrame* m_frame;
};

}  // namespace

// ---- stream errors ----

namespace {

// A negative number stands for the active document's current channel. Without a document, manager
// or current channel the answer falls back to 0.
int32_t ChannelNumber(int32_t channel) {
  if (channel >= 0) return channel;
  CFrameBufferMgr* manager = ActiveChannelManager();
  const auto current = manager ? manager->GetCurrentChannel() : nullptr;
  return current ? current->GetNumber() : 0;
}

// The frame's place in the play as a time code at the channel's whole rate.
std::string FrameTimecode(int32_t frame, float framesPerSecond) {
  // Rounding makes 29.97 count as 30, and the floor of 1 keeps the divisions below from dividing
  // by zero. At 29.97, frame 1835 gives 5 frames, 1 second and 1 minute. Hours wrap at 24.
  const int32_t rate = std::max(1, int32_t(std::lround(framesPerSecond)));
  Timecode code;
  code.frames = frame % rate;
  code.seconds = frame / rate % 60;
  code.minutes = frame / rate / 60 % 60;
  code.hours = frame / rate / 3600 % 24;
  return TimecodeText(code);
}

}  // namespace

// Read from the registry on each call, so a changed setting takes effect at the next report. When
// the key cannot be opened, the preset 1 stands and errors are reported.
bool CMainFrame::StreamErrorsSuppressed() {
  HKEY key = nullptr;
  DWORD report = 1;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Settings", &key) == 0) {
    RegGetDword(key, "ReportStreamError", &report);
    RegCloseKey(key);
  }
  return report == 0;
}

// Frame 0 clears the channel's error, a negative frame marks a transfer error shown as XFER, and a
// positive one is turned into a time code. Clearing goes through even when reports are suppressed,
// so an error already shown can still be removed. False means the report was suppressed.
bool CMainFrame::ReportStreamError(int32_t frame, bool refresh, int32_t channel) {
  const int32_t number = ChannelNumber(channel);
  if (frame != 0 && StreamErrorsSuppressed()) return false;
  bool changed = false;
  {
    std::lock_guard lock(m_channelStatusLock);
    // Indexing creates the entry at a channel's first report.
    StreamError& error = m_streamErrors[number];
    changed = error.frame != frame;
    error.frame = frame;
    if (frame == 0) error.text.clear();
    else {
      const float rate = m_preferences ? m_preferences->GetFramesPerSecond() : kDefaultFramesPerSecond;
      error.text = (frame < 0 ? std::string("XFER") : FrameTimecode(frame, rate)) + " <STREAM ERROR>";
    }
  }
  // This stands outside the locked block because GetStreamErrorText takes m_channelStatusLock
  // itself. A repeated report of the same frame is neither logged nor posted.
  if (changed && frame != 0 && Logging()) Log("FB" + std::to_string(number) + " " + GetStreamErrorText(number), "StatusText", 3);
  if (refresh && changed && m_receiver != 0) PostMessage(m_receiver, msg::kIdleUpdate, 0, 1);
  return true;
}

// A channel without an entry and one whose error was cleared to frame 0 both count as having no
// error.
bool CMainFrame::ShowsStreamError(int32_t channel) const {
  const int32_t number = channel >= 0 ? channel : ChannelNumber(channel);
  std::lock_guard lock(m_channelStatusLock);
  auto it = m_streamErrors.find(number);
  return it != m_streamErrors.end() && it->second.frame != 0;
}

// Returns a copy made under the lock, so the caller holds nothing inside the shared table. Empty
// text means there is no error to show.
std::string CMainFrame::GetStreamErrorText(int32_t channel) const {
  const int32_t number = channel >= 0 ? channel : ChannelNumber(channel);
  std::lock_guard lock(m_channelStatusLock);
  auto it = m_streamErrors.find(number);
  return it != m_streamErrors.end() ? it->second.text : std::string();
}

bool CMainFrame::SerializeBoardConfig(bool load) { return load ? m_boardConfig.Load() : m_boardConfig.Save(); }

void CMainFrame::InitBoardsAndPanel() {
  // Nothing stored, or every board unused: board 1 on air, the others unused, and that stored.
  if (!SerializeBoardConfig(true)) {
    m_boardConfig = SabrBoardConfig{};
    SerializeBoardConfig(false);
  }
  // The panel receives a raw pointer to the host, so the host is made first and kept across calls,
  // while the panel is built anew each time.
  if (!m_zirnPanelHost) m_zirnPanelHost = std::make_unique<MainFrameZirnHost>(this);
  m_zirnPanel = std::make_unique<CZirnPanel>(m_zirnPanelHost.get());
  m_zirnPanel->SetBoardSetup(m_boardConfig.setup);
}

// Brings the stored uses in line with the existing channels, runs the sheet on m_boardConfig
// itself, then either puts the old configuration back or applies the differences slot by slot and
// stores the result.
void CMainFrame::OnConfigureHardware(int startPage) {
  CFrameBufferMgr* manager = ActiveChannelManager();
  if (!manager || !m_commandServices.runHardwareConfiguration) return;
  // Only channels driven by a board block the sheet; other channels may go on playing.
  for (const auto& channel : manager->GetChannels(false)) {
    if (channel->IsBoardBackEnd() && channel->IsPlaying()) {
      AskUser(kPlaybackRefusal, "Kesto", MB_OK | MB_ICONWARNING);
      return;
    }
  }
  // A reference into m_boardConfig, so it shows the sheet's edits without being fetched again.
  BoardSetup& setup = m_boardConfig.setup;
  // A slot without a channel becomes unused, and a slot with one that was marked unused becomes
  // air. A bound slot already on preview keeps that use.
  for (int slot = 0; slot < 4; ++slot) {
    const bool bound = manager->FindChannelByBoard(slot) != nullptr;
    if (!bound) setup.use[slot] = kBoardUnused;
    else if (!InUse(setup.use[slot])) setup.use[slot] = kBoardAir;
  }
  // Taken after the alignment above, so cancelling returns to the uses that match the channels.
  const SabrBoardConfig before = m_boardConfig;
  if (!m_commandServices.runHardwareConfiguration(m_boardConfig, startPage)) {
    // The settings page acted on the boards as the operator went: the old settings undo that.
    m_boardConfig = before;
    manager->InitializeBoards(before.settings.ToChannelRecord());
    return;
  }
  // The panel gives up its memory before any board channel is created or removed below.
  if (m_zirnPanel) {
    m_zirnPanel->ReleaseLockedMemory();
    m_zirnPanel->DeleteMemoryManager();
  }
  // Channels change only where a slot goes into or out of use. Going from PREVIEW to UNUSED
  // removes the channel; going from AIR to PREVIEW keeps it, and just the use text passed to
  // SetBoardUse differs.
  for (int slot = 0; slot < 4; ++slot) {
    const bool was = InUse(before.setup.use[slot]), now = InUse(setup.use[slot]);
    if (now && !manager->FindChannelByBoard(slot)) {
      manager->CreateChannelForBoardSlot(slot);
    } else if (was && !now) {
      if (const auto channel = manager->FindChannelByBoard(slot)) {
        manager->RemoveChannel(channel.get());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    manager->SetBoardUse(slot, UseText(setup.use[slot]));
  }
  if (m_zirnPanel) m_zirnPanel->SetBoardSetup(setup);
  manager->InitializeBoards(m_boardConfig.settings.ToChannelRecord());
  // Reached only after the sheet was confirmed, so a cancelled one leaves the stored configuration
  // untouched.
  SerializeBoardConfig(false);
}

}  // namespace kesto
