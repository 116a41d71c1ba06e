#pragma once
// What a clock or timer value asks of the element that owns it.

#include <string>

namespace kesto {

class IClockTimerOwner {
public:
  virtual ~IClockTimerOwner() = default;
  virtual bool IsRunning() const = 0;
  virtual bool IsAnimating() const = 0;
  // Stops the element's count (time 0: now).
  virtual void Expire(double time) = 0;
  virtual void FireNotifications(int milliseconds) = 0;
  virtual bool PerformExpiryAction() = 0;
  // The engine text that makes the glyphs of a format ready before they are shown.
  virtual void SetPreloadText(const std::string& text) = 0;
  virtual void SetPreloadWideText(const std::u16string& text) = 0;
  virtual bool IsRightToLeft() const { return false; }
  // The element's "_Literal Format" property.
  virtual std::string GetLiteralFormat() const = 0;
  virtual void SetLiteralFormat(const std::string& literal) = 0;
};

}  // namespace kesto
