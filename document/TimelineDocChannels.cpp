// The document's channel commands: the active-channel switch, the swap of two outputs and the copy of
// the scene to the next channel.

#include "document/TimelineDoc.h"
#include "document/DocChannelHost.h"
#include "document/ToggleFile.h"
#include "document/UndoList.h"
#include "scene/SceneElements.h"

#include <cstdlib>
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "playout/SceneManager.h"

namespace kesto {

namespace {
// The three ids repeat the values of doccmd::kNextChannel, kSwapOutputs and kPreviewChannelFirst
// in TimelineDocCommands.h. They go into recorded macros, so a change to one set has to be made in
// the other as well.
constexpr uint32_t kNextChannelCommand = 33122;
constexpr uint32_t kSwapCommand = 1659;
constexpr uint32_t kFirstChannelCommand = 3400;
// A limit on the channel number, not on how many candidates there are: channel 5 is never offered
// for a swap, even when it shares the board.
constexpr int32_t kSwapCandidates = 4;
}  // namespace

// Asks the canvas first and falls back to the outer host. Two null contexts do not count as a
// match, because both the canvas and the channel's board context have to exist before they are
// compared.
bool CTimelineDoc::ChannelHost::IsCanvasBoardContextOf(const CFrameBuffer& channel) const {
  IChannelView* canvas = const_cast<ChannelHost*>(this)->GetCanvasView();
  CQuonGLContext* board = channel.GetBoardContext();
  if (canvas && board && canvas->GetBoardContext() == board) return true;
  return Outer().IsCanvasBoardContextOf(channel);
}

void CTimelineDoc::ChannelHost::SetLoopMode(CFrameBuffer& channel, bool on, bool notify) {
  channel.SetLoopMode(on, notify);
}

// Removing the events needs the document's context, so it is prepared first and restored only if
// this call made it. A context that was already there stays for the caller.
void CTimelineDoc::ChannelHost::DropUndoEventsOf(CSceneElements* scene) {
  CSceneGraph* graph = scene ? scene->GetSceneGraph() : nullptr;
  CUndoList* undo = m_doc.GetUndoList();
  if (!graph || !undo) return;
  const bool made = m_doc.PrepareContext();
  undo->RemoveEventsOf(graph);
  if (made) m_doc.RestoreContext();
}

std::string CTimelineDoc::ChannelHost::GetMessageNumber() const { return std::to_string(m_doc.GetMessageNumber()); }

void CTimelineDoc::ChannelHost::SetMessageNumber(const std::string& number) {
  // A scene without a numbered message gives 0, as a number out of range does.
  char* end = nullptr;
  // strtol stops at the first character that is not part of the number, so "12abc" is parsed as
  // 12. When nothing can be parsed, end stays at the start of the text, which tells "abc" apart
  // from a real "0".
  const long value = std::strtol(number.c_str(), &end, 10);
  m_doc.SetMessageNumber(end != number.c_str() && value >= 0 && value <= document::kMaxMessageNumber ? int32_t(value) : 0);
}

void CTimelineDoc::ChannelHost::ClearCanvasBoardContext() {
  if (IChannelView* canvas = GetCanvasView()) canvas->SetBoardContext(nullptr);
  Outer().ClearCanvasBoardContext();
}

// The old channel has to be looked up before the switch, while it is still the current one. Its
// non-display context is released only when neither the channel nor its output scene manager is
// playing and nothing is preloaded; otherwise the reason is logged and the switch goes on.
void CTimelineDoc::SetActiveChannel(int32_t number, int32_t notify) {
  if (!m_channels) return;
  if (CFrameBuffer* old = GetCurrentChannel()) {
    const std::string fb = "FB" + std::to_string(old->GetNumber());
    CSceneManager* output = old->GetOutputSceneManager();
    if (old->IsPlaying() || old->IsPreloaded()) {
      m_host->Log("Main", 1, "Not deleting pbuffer for " + fb + ", it's playing or preloading");
    } else if (output && output->IsPlaying()) {
      m_host->Log("Main", 1, "Not deleting pbuffer for " + fb + ", SceneManager playing");
    } else {
      old->ReleaseNonDisplayContext();
    }
  }
  m_channels->SetCurrentChannel(number, notify != 0, true);
}

int32_t CTimelineDoc::GetCurrentChannelNumber() const {
  return m_channels ? m_channels->GetCurrentChannelNumber() : 0;
}

void CTimelineDoc::ActivateChannelScene(int32_t number) {
  (void)number;  // the manager activates its current channel's scene
  if (m_channels) m_channels->ActivateCurrentScene(true, true);
}

// The channel holding the record is closed, or the current channel when the record is null or
// belongs to none. False means that there was no channel or that it refused to close.
bool CTimelineDoc::CloseChannelScene(int32_t flags, int32_t option, CSceneElements* record) {
  (void)option;
  CFrameBuffer* channel = record ? ChannelOf(record) : nullptr;
  if (!channel) channel = GetCurrentChannel();
  if (!channel || !channel->CloseScene(flags, record)) return false;
  // Checked after the close, so it sees the resulting state. Only the current channel reports, and
  // only when it is not playing.
  if (!channel->IsPlaying() && channel->IsCurrentChannel()) channel->ReportStreamError(0);
  return true;
}

void CTimelineDoc::OnNextChannel() {
  if (!m_channels) return;
  if (ITimelineCanvas* canvas = GetCanvas()) canvas->RecordMacroCommand(kNextChannelCommand);
  const int32_t next = GetCurrentChannelNumber() + 1;
  // Wraps round after the last channel: with a highest number of 4, channel 2 goes to 3 and
  // channel 4 goes to 1.
  SetActiveChannel(next > m_channels->GetHighestChannelNumber() ? 1 : next, 1);
}

bool CTimelineDoc::CanSwapOutputs() const {
  if (!m_channels || m_channelHost->GetEditOnOutput()) return false;
  CFrameBuffer* current = GetCurrentChannel();
  // With no current channel, or one without a board, there is no board to compare, so more than
  // one channel is enough.
  if (!current || current->GetBoardIndex() < 0) return m_channels->GetHighestChannelNumber() > 1;
  if (current->IsPlaying() || current->IsPreviewPlaying()) return false;
  int32_t idle = 0;
  for (const auto& channel : m_channels->GetChannels(true))
    if (channel->GetBoardIndex() == current->GetBoardIndex() && !channel->IsPlaying()) ++idle;
  // The current channel has passed the playing test above and counts itself, so more than one
  // means that at least one other idle channel shares its board.
  return idle > 1;
}

bool CTimelineDoc::CanCopyToNextChannel() const {
  return m_channels && !m_channelHost->GetEditOnOutput() && m_channels->GetHighestChannelNumber() > 1;
}

bool CTimelineDoc::OnSwapOutputs(const SwapChooser& choose) {
  CFrameBuffer* current = GetCurrentChannel();
  if (!m_channels || !current) return false;
  if (ITimelineCanvas* canvas = GetCanvas()) canvas->RecordMacroCommand(kSwapCommand);
  // With channels 1 to 4 on one board and channel 2 current, the candidates are 1, 3 and 4.
  std::vector<int32_t> candidates;
  for (const auto& channel : m_channels->GetChannels(true)) {
    const int32_t number = channel->GetNumber();
    if (channel.get() == current || number > kSwapCandidates) continue;
    if (channel->GetBoardIndex() == current->GetBoardIndex()) candidates.push_back(number);
  }
  if (candidates.empty()) return false;
  // A single candidate is taken without asking. With several the chooser decides, and a missing
  // chooser counts as a cancel, like a negative answer.
  int32_t chosen = candidates.front();
  if (candidates.size() > 1) {
    chosen = choose ? choose(candidates) : -1;
    if (chosen < 0) return false;
  }
  CFrameBuffer* other = m_channels->GetChannel(chosen).get();
  return other && m_channels->SwapChannels(current, other);
}

// Writes the scene to a file object, steps to the next channel, reads it back there and returns to
// the starting channel. Path and title are kept aside first, so the document ends up with its own
// name whatever the switch and the read do to it.
bool CTimelineDoc::OnCopyToNextChannel() {
  if (!m_channels || !GetCurrentChannel()) return false;
  const std::string path = m_pathName;
  const std::string title = m_title;
  CToggleFile file;
  if (!WriteToFile(file, true)) return false;
  const int32_t highest = m_channels->GetHighestChannelNumber();
  // The copy runs with looping off, so neither channel loops while it changes hands.
  const bool loop = m_host->GetPreference("PREVIEW_MODE", 0) != 0;
  // Comes after the write, so a failed write returns with the loop preference untouched.
  if (loop) {
    m_host->SetLoopPreference(false);
    if (CFrameBuffer* current = GetCurrentChannel()) current->SetLoopMode(false, true);
  }
  ITimelineCanvas* canvas = GetCanvas();
  if (canvas) canvas->RecordMacroCommand(kNextChannelCommand);
  const int32_t from = GetCurrentChannelNumber();
  SetActiveChannel(from + 1 > highest ? 1 : from + 1, 1);
  // The same file object was just written, so the read has to go back to its start.
  file.SeekToBegin();
  const bool read = ReadFromFile(file, true);
  // Put back before the result of the read is looked at, so a failed read does not leave looping
  // off.
  if (loop) m_host->SetLoopPreference(true);
  const int32_t now = GetCurrentChannelNumber();
  // Undoes the wrap of the step forward. With a highest number of 4, a copy from 4 lands on 1 and
  // goes back to 4, and a copy from 2 lands on 3 and goes back to 2.
  const int32_t back = now == 1 ? highest : now - 1;
  m_channels->SwitchCurrentChannel(now);
  if (canvas) canvas->RecordMacroCommand(kNextChannelCommand);
  SetActiveChannel(back, 1);
  // Channel numbers start at 1 and the ids at 3400, hence the minus one: channel 3 is recorded as
  // 3402.
  if (canvas) canvas->RecordMacroCommand(kFirstChannelCommand - 1 + uint32_t(back));
  if (!path.empty()) SetPathName(path, true);
  else m_title = title;
  return read;
}

}  // namespace kesto
