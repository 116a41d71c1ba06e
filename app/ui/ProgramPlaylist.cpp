#include "app/ui/ProgramPlaylist.h"

#include <QApplication>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/ui/ProgramHosts.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "effects/CutEffect.h"
#include "playlist/ui/PlayListTimeCodeOffsetView.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"

namespace kesto {
namespace {

CMainFrame* Frame() {
  CKestoApp* app = GetKestoApp();
  return app != nullptr ? app->GetMainFrame() : nullptr;
}

uint32_t BcdPair(int value) {
  const int v = ((value % 100) + 100) % 100;
  return uint32_t((v / 10) << 4 | (v % 10));
}

}  // namespace

ProgramPlaylist::ProgramPlaylist(ProgramCanvasViewHost& documents) : m_documents(documents) { SetPlayListHost(this); }

ProgramPlaylist::~ProgramPlaylist() { SetPlayListHost(nullptr); }

bool ProgramPlaylist::HasCanvasView() const {
  CMainFrame* frame = Frame();
  return frame != nullptr && frame->GetCanvasView() != nullptr;
}

bool ProgramPlaylist::HasSecondContext() const {
  CTimelineDoc* document = m_documents.GetActiveSceneDoc();
  auto* canvas = document != nullptr ? dynamic_cast<CMfcglView*>(document->FindCanvasView()) : nullptr;
  return canvas != nullptr && canvas->GetBoardContext() != nullptr;
}

bool ProgramPlaylist::IsStandardDefinition() const {
  CTimelineDoc* document = m_documents.GetActiveSceneDoc();
  return document != nullptr && document->IsStandardDefinition();
}

float ProgramPlaylist::GetFramesPerSecond() const {
  CMainFrame* frame = Frame();
  return frame != nullptr ? frame->GetFramesPerSecond() : kDefaultFramesPerSecond;
}

int ProgramPlaylist::GetTimecodePreference() const {
  CMainFrame* frame = Frame();
  return frame != nullptr ? frame->GetTimecodeMode() : 0;
}

std::optional<uint32_t> ProgramPlaylist::ReadTimecodeBoard() {
  CMainFrame* frame = Frame();
  if (frame == nullptr || !frame->IsTimecodeBoardPresent() || !frame->Services().readTimecodeBoard) return std::nullopt;
  std::optional<Timecode> reading = frame->Services().readTimecodeBoard();
  if (!reading) return std::nullopt;
  return BcdPair(reading->hours) << 24 | BcdPair(reading->minutes) << 16 | BcdPair(reading->seconds) << 8 |
         BcdPair(reading->frames);
}

// No playlist window keeps an offset setting yet: the main frame keeps half the rows.
std::optional<int> ProgramPlaylist::GetPlaylistScrollOffset(int visibleRows) const {
  if (Frame() == nullptr) return std::nullopt;
  return visibleRows / 2;
}

bool ProgramPlaylist::HasChannelManager() const {
  CTimelineDoc* document = m_documents.GetActiveSceneDoc();
  return document != nullptr && document->GetChannelManager() != nullptr;
}

int32_t ProgramPlaylist::GetHighestChannelNumber() const {
  CTimelineDoc* document = m_documents.GetActiveSceneDoc();
  CFrameBufferMgr* channels = document != nullptr ? document->GetChannelManager() : nullptr;
  return channels != nullptr ? channels->GetHighestChannelNumber() : 0;
}

bool ProgramPlaylist::HasChannel(int32_t number) const {
  CTimelineDoc* document = m_documents.GetActiveSceneDoc();
  CFrameBufferMgr* channels = document != nullptr ? document->GetChannelManager() : nullptr;
  return channels != nullptr && channels->GetChannel(number) != nullptr;
}

void ProgramPlaylist::SetupCutEffects(int32_t channel, CCutEffect* cutOut, CCutEffect* cutIn) {
  CTimelineDoc* document = m_documents.GetActiveSceneDoc();
  CFrameBufferMgr* channels = document != nullptr ? document->GetChannelManager() : nullptr;
  CFrameBufferMgr::ChannelPtr output = channels != nullptr ? channels->GetChannel(channel) : nullptr;
  if (!output) return;
  const CFrameBuffer::CutTakeLine line{cutOut, cutIn};
  output->SetupCutEffect(&line);
}

bool ProgramPlaylist::RunTimeCodeOffsetDialog(CPlayListTimeCodeOffset& dialog) {
  return RunPlayListTimeCodeOffset(dialog, GetFramesPerSecond(), QApplication::activeWindow());
}

bool ProgramPlaylist::IsLogging() const {
  CKestoApp* app = GetKestoApp();
  return app != nullptr && app->IsLogging();
}

void ProgramPlaylist::WriteLog(const std::string& text, const std::string& category, int level) {
  CKestoApp* app = GetKestoApp();
  if (app != nullptr && app->IsLogging()) app->GetLogger().WriteLog(text, category, level);
}

}  // namespace kesto
