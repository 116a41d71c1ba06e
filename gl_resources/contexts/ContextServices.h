#pragma once
// What the rendering contexts need of the canvas view, the output channel and the application shell.
// The owners of those implement the interfaces; tests supply fakes.

#include <functional>
#include <string>

#include "platform/WinTypes.h"

class CGLContext;

// The window a window context draws into (a canvas view or another view).
class IContextView {
public:
  virtual ~IContextView() = default;
  // False once the view's window has been destroyed.
  virtual bool WindowExists() const = 0;
  // The window's device context (the GDI GetDC of the window) and its release.
  virtual void* AcquireDC() = 0;
  virtual void ReleaseDC(void* dc) = 0;
  virtual RECT ClientRect() const = 0;
  // A canvas view attached to an output channel gives the window rectangle of the channel's current
  // viewport; other views answer false.
  virtual bool ChannelViewportRect(RECT* out) const {
    (void)out;
    return false;
  }
  // The view's own window context, borrowed when no context is current.
  virtual CGLContext* WindowContext() { return nullptr; }
};

namespace kesto::gl {

// The application's logger: one line (text, category, level); returns whether it was written.
using LogWriter = std::function<bool(const std::string& text, const std::string& category, int level)>;
void SetLogWriter(LogWriter writer);
bool WriteLog(const std::string& text, const std::string& category, int level);

// Per side the smallest power of two not below the side (the doubling stops once past 1024), divided by
// the divisor, at least 32; (0, 0) when a side is negative.
SIZE ComputeTextureSize(int width, int height, int divisor);

}  // namespace kesto::gl
