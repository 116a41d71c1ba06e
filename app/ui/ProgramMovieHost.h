#pragma once
// The movie readers' and movie elements' program: the log ("Movies" lines, timed uploads), the active
// document's canvas context, the main frame's frame rate and the operator's boxes.

#include "media/MovieHost.h"

namespace kesto {

class ICanvasView;

// The session's canvas: the active document's view, while it has a window context; else null.
ICanvasView* SessionCanvasView();

class ProgramMovieHost : public IMovieHost {
public:
  bool IsLoggingOn() const override;
  void WriteLog(const std::string& channel, const std::string& text) override;
  void RunTimed(const std::function<void()>& step) override;
  bool HasCanvasView() const override;
  bool IsCanvasContextCurrent() const override;
  bool MakeCanvasContextCurrent() override;
  float GetFramesPerSecond() const override;
  bool ShowDontShowAgainWarning(const std::string& text, const std::string& caption) override;
};

}  // namespace kesto
