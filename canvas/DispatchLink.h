#pragma once
// The recording link: an object that records macro lines on its own account (the canvas view, the
// scene object, the selection object) learns through it that recording started or stopped, and sees
// every line before it is appended to the recorded macro.

#include <string>

namespace kesto {

class CVirtualDispatchLink {
public:
  virtual ~CVirtualDispatchLink() = default;
  // The base keeps the flag; an override that writes pending lines when told off calls it too.
  virtual void SetRecording(bool on) { m_bRecording = on; }
  virtual void LineRecorded(const std::string& line) { (void)line; }
  bool IsRecordingLink() const { return m_bRecording; }

private:
  bool m_bRecording = false;
};

}  // namespace kesto
