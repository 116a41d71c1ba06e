#pragma once
// What the movie readers and movie elements ask of the program around them: the log, the canvas
// view's context, the main frame's frame rate and the operator's boxes. The program installs one host;
// without it there is no log, no canvas view, no main frame, and boxes go to the installed prompt.

#include <functional>
#include <string>

namespace kesto {

class IMovieHost {
public:
  virtual ~IMovieHost() = default;
  virtual bool IsLoggingOn() const { return false; }
  // One line on a log channel ("Movies").
  virtual void WriteLog(const std::string& /*channel*/, const std::string& /*text*/) {}
  // Runs the step with a fresh log timer on the calling thread while the log is timed, so its lines carry
  // the step's own time; the thread's timer is put back afterwards.
  virtual void RunTimed(const std::function<void()>& step) { step(); }
  // The canvas view: whether there is one, whether its context is current on this thread, making it so.
  virtual bool HasCanvasView() const { return false; }
  virtual bool IsCanvasContextCurrent() const { return false; }
  virtual bool MakeCanvasContextCurrent() { return false; }
  // The main frame's frame rate; 0 without a main frame.
  virtual float GetFramesPerSecond() const { return 0.0f; }
  // A message box with an OK button.
  virtual void ShowMessage(const std::string& text, const std::string& caption);
  // The warning box with its "&Don't show again" check box; answers whether that box was ticked.
  virtual bool ShowDontShowAgainWarning(const std::string& text, const std::string& caption);
};

void SetMovieHost(IMovieHost* host);  // not owned; nullptr restores the defaults
IMovieHost& MovieHost();

}  // namespace kesto
