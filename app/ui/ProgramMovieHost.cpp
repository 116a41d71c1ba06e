/*
 * Answers the movie code's questions about the running program from the application object, its
 * main frame and the session's canvas view, looked up afresh at each question. A missing link in
 * that chain gives a neutral answer: false, a rate of zero, no log line or the base class's box.
 * Canvas questions share one lookup, and timed steps borrow the thread's log timer slot for as
 * long as they run.
 */
#include "app/ui/ProgramMovieHost.h"

#include "app/KestoApp.h"
#include "app/Logger.h"
#include "app/LogTimer.h"
#include "app/MainFrame.h"
#include "app/WarningBox.h"
#include "render_device/GL.h"
#include "scene/SceneServices.h"

namespace kesto {

// A view without a window context counts as no view, so callers need only one null test.
ICanvasView* SessionCanvasView() {
  IApplicationHooks* hooks = GetApplicationHooks();
  ICanvasView* view = hooks ? hooks->ActiveDocumentCanvasView() : nullptr;
  return view && view->HasContext() ? view : nullptr;
}

bool ProgramMovieHost::IsLoggingOn() const {
  CKestoApp* app = GetKestoApp();
  return app != nullptr && app->IsLogging();
}

void ProgramMovieHost::WriteLog(const std::string& channel, const std::string& text) {
  if (CKestoApp* app = GetKestoApp(); app != nullptr && app->IsLogging())
    app->GetLogger().WriteLog(text, channel, kLogRoutine);
}

void ProgramMovieHost::RunTimed(const std::function<void()>& step) {
  // Timed lines: the thread carries a log timer. The upload's lines get a fresh one of their own.
  if (!IsLoggingOn() || GetThreadLogTimer() == nullptr) {
    step();
    return;
  }
  SteadyLogTimer timer;
  LogTimer* previous = SwapThreadLogTimer(&timer);
  step();
  // The slot points at a timer on this stack frame, so the previous one goes back before the
  // function returns.
  SwapThreadLogTimer(previous);
}

bool ProgramMovieHost::HasCanvasView() const { return SessionCanvasView() != nullptr; }

bool ProgramMovieHost::IsCanvasContextCurrent() const {
  CGL* gl = GL(-1);
  return gl != nullptr && gl->GetCurrentContext() != nullptr;
}

bool ProgramMovieHost::MakeCanvasContextCurrent() {
  ICanvasView* view = SessionCanvasView();
  return view != nullptr && view->MakeContextCurrent(true);
}

float ProgramMovieHost::GetFramesPerSecond() const {
  CKestoApp* app = GetKestoApp();
  CMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr;
  return frame != nullptr ? frame->GetFramesPerSecond() : 0.0f;
}

namespace {
constexpr const char* kTutorialsAddress = "https://www.velmar.com/kesto/tutorials";
}  // namespace

// The main frame's warning box, its check box "&Don't show again" in place of "&Skip Warnings", and
// a link line to the tutorial pages.
bool ProgramMovieHost::ShowDontShowAgainWarning(const std::string& text, const std::string& caption) {
  CKestoApp* app = GetKestoApp();
  CMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr;
  if (frame == nullptr || !frame->runWarningBox) return IMovieHost::ShowDontShowAgainWarning(text, caption);
  // The box gets this byte's address and the answer is read after it has run; a byte left at 0
  // returns false.
  uint8_t dontShowAgain = 0;
  CWarningAllDialog box(text, &dontShowAgain, MB_OK | MB_ICONWARNING);
  box.SetSkipCaption("&Don't show again");
  box.SetLink("Velmar Kesto Pro Tutorials", kTutorialsAddress);
  frame->runWarningBox(box);
  return dontShowAgain != 0;
}

}  // namespace kesto
