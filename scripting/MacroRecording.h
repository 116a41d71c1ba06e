#pragma once
// Macro recording: every recordable action is echoed as one line of script through RecordMacroLine.
// While the macro shot box records, the line goes at the end of the macro being recorded; while
// logging is on it is also logged, recorded or not. The objects that record on their own account are
// recording links, told together when recording starts and stops.
//
// The functions live in their own namespace: the scene layer's RecordMacroLine and IsMacroRecording
// (the names scene code calls) reach these through the scene's macro recorder, which this file's
// SceneMacroRecorder implements.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/DispatchLink.h"
#include "scene/SceneServices.h"

namespace kesto {

// The macro shot box, as recording reaches it (the shot box installs itself).
class IMacroShotBox {
public:
  virtual ~IMacroShotBox() = default;
  virtual bool IsRecording() const = 0;
  virtual void StopRecording() = 0;
  // The line goes at the end of the recorded macro's text, as one undoable edit.
  virtual void AppendRecordedLine(const std::string& line) = 0;
};
void SetMacroShotBox(IMacroShotBox* shotBox);  // not owned; null: no shot box
IMacroShotBox* GetMacroShotBox();

namespace macros {

// 0 when the line was appended or logged, else a result code; the line is formatted without a length
// limit and gets CR LF when it has none.
uint32_t RecordMacroLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
uint32_t RecordMacroText(std::string line);
// A host exists, macros are on, and the shot box exists and records.
bool IsMacroRecording();

// 0, or 0xA001F200 when the link already is (or is not) registered; the engine checks first.
uint32_t RegisterRecordingLink(CVirtualDispatchLink* link);
uint32_t UnregisterRecordingLink(CVirtualDispatchLink* link);
// The shot box switches recording: every registered link is told, once (calls made while the links
// are being told are dropped).
void SwitchRecordingLinks(bool on);
const std::vector<CVirtualDispatchLink*>& RecordingLinks();

}  // namespace macros

// The scene layer's macro recorder (node timing lines and the like); installs itself for its life.
class SceneMacroRecorder : public IMacroRecorder {
public:
  SceneMacroRecorder();
  ~SceneMacroRecorder() override;
  SceneMacroRecorder(const SceneMacroRecorder&) = delete;
  SceneMacroRecorder& operator=(const SceneMacroRecorder&) = delete;
  bool IsMacroRecording() const override { return macros::IsMacroRecording(); }
  void RecordMacroLine(const std::string& line) override { (void)macros::RecordMacroText(line); }
};

}  // namespace kesto
