/*
 * Answers the GPI manager's and board discovery's questions by looking up the application, main
 * frame and active scene document at each call. Nothing looked up is cached, so a call made before
 * the frame exists or without a document gets 0, false or null instead of an old object.
 * CreateGpiManager joins the two hosts: it builds the manager over the GPI host and gives it to
 * the main frame to own.
 */
#include "app/ui/ProgramGpi.h"
#include "boards/zirn/ZirnPanel.h"
#include "app/ui/CanvasResolutionDlg.h"

#include "animation/ClockTimer.h"
#include "playlist/PlayListDialog.h"

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/ui/ProgramEventsPage.h"
#include "app/ui/ProgramHosts.h"
#include "app/ui/ProgramSqueezeBack.h"
#include "control/DialogSabrGpioMgr.h"
#include "control/ui/WaitForSabrGpioView.h"
#include "document/TimelineDoc.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"

namespace kesto {
namespace {

// Null both before the application object exists and while it has no main frame; callers have to
// check.
CMainFrame* Frame() {
  CKestoApp* app = GetKestoApp();
  return app != nullptr ? app->GetMainFrame() : nullptr;
}

}  // namespace

// A receiver id of 0 stands for no receiver.
ReceiverId ProgramGpiHost::GetMainFrame() const {
  CMainFrame* frame = Frame();
  return frame != nullptr ? frame->GetReceiver() : 0;
}

ReceiverId ProgramGpiHost::GetPlayListDialog() const {
  CPlayListDialog* dialog = FirstPlayListDialog();
  return dialog != nullptr ? dialog->GetReceiver() : 0;
}

bool ProgramGpiHost::HasZirnPanel() const {
  CMainFrame* frame = Frame();
  return frame != nullptr && frame->GetZirnPanel() != nullptr;
}

// The open squeezeback panel fires the GPI's effects; without it the quick keys do.
void ProgramGpiHost::SqueezebackTrigger(int number, WPARAM wParam, LPARAM lParam) {
  TriggerProgramSqueezeBackGpi(number, wParam, lParam);
}

bool ProgramGpiHost::HasChannelManager() const {
  CTimelineDoc* document = m_documents.GetActiveSceneDoc();
  return document != nullptr && document->GetChannelManager() != nullptr;
}

bool ProgramGpiHost::IsLogging() const {
  CKestoApp* app = GetKestoApp();
  return app != nullptr && app->IsLogging();
}

void ProgramGpiHost::WriteLog(const std::string& text, const std::string& category, int level) {
  CKestoApp* app = GetKestoApp();
  // Checks the logging state itself, so a caller may write without asking IsLogging first.
  if (app != nullptr && app->IsLogging()) app->GetLogger().WriteLog(text, category, level);
}

// Goes from document to channel manager to channel to scene, and gives null as soon as one link is
// missing.
CSceneElements* ProgramGpiHost::FindSceneByIndex(int32_t channel, int32_t sceneIndex) {
  CTimelineDoc* document = m_documents.GetActiveSceneDoc();
  CFrameBufferMgr* channels = document != nullptr ? document->GetChannelManager() : nullptr;
  CFrameBufferMgr::ChannelPtr output = channels != nullptr ? channels->GetChannel(channel) : nullptr;
  return output ? output->FindSceneByIndex(sceneIndex) : nullptr;
}

int ProgramGpiHost::RunWaitDialog(CDialogWaitForSabrGpio& dialog) { return RunWaitForSabrGpioDialog(dialog, nullptr); }

// A clock-action pin names its clock element (null: every clock); a clock that is gone runs nothing.
bool ProgramGpiHost::ClockElementInScene(void* element) { return CClockTimer::IsLiveClock(element); }

// Through the clock/timer page: a pin of "All Timers" runs the page's listed clocks at one time.
void ProgramGpiHost::RunGPIAction(int action, void* element) { RunProgramClockAction(action, element); }

// Slots run from 0 to 3. For slot 4, a negative slot, a null pointer or a missing frame it returns
// false and leaves *code untouched.
bool ProgramBoardHost::GetBoardUseCode(int32_t slot, int32_t* code) {
  CMainFrame* frame = Frame();
  if (frame == nullptr || code == nullptr || slot < 0 || slot >= 4) return false;
  *code = frame->BoardConfig().setup.use[slot];
  return true;
}

bool ProgramBoardHost::HasGpiManager() {
  CMainFrame* frame = Frame();
  return frame != nullptr && frame->GetGpiManager() != nullptr;
}

// Needs the frame's message hub, so it fails while there is no frame or no hub.
bool ProgramBoardHost::CreateGpiManager(int32_t boardCount) {
  CMainFrame* frame = Frame();
  MessageHub* hub = frame != nullptr ? frame->GetHub() : nullptr;
  if (hub == nullptr) return false;
  auto manager = std::make_unique<CDialogSabrGpioMgr>(&m_gpiHost, boardCount);
  // The frame receives the manager only after Create succeeds. On failure the unique_ptr destroys
  // the new manager and the frame keeps what it had.
  if (!manager->Create(hub)) return false;
  frame->SetGpiManager(std::move(manager));
  return true;
}

void ProgramBoardHost::SerializeChannelResolutions(bool save) {
  if (CMainFrame* frame = Frame()) SerializeProgramChannelResolutions(*frame, save);
}

}  // namespace kesto
