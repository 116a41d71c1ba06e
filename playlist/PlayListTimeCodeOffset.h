#pragma once
// The "Timecodes Relative To" dialog (238) as a model: in offset mode it asks for an offset and whether
// it is added or taken off ("Timecode Offset"); otherwise it asks whether the timecodes count from the
// play or from a start time. The Qt view shows the state and hands back what the operator chose.

#include <cstdint>
#include <string>

namespace kesto {

class CPlayListTimeCodeOffset {
public:
  static constexpr int32_t kDialogId = 238;
  static constexpr int32_t kEditor = 1445;
  static constexpr int32_t kPositive = 1446;
  static constexpr int32_t kNegative = 1342;
  static constexpr int32_t kPlay = 4517;
  static constexpr int32_t kStartTime = 4518;

  std::string text = "00:00:00:00";
  int32_t positive = 1;
  uint8_t offsetMode = 0;       // 1: asks for an offset; 0: asks what the timecodes are relative to
  uint8_t startTimeChoice = 0;  // "Start Time" is chosen

  // What the view shows after initialisation.
  struct State {
    std::string caption;
    bool positiveShown = false, positiveEnabled = false, positiveChecked = false;
    bool negativeShown = false, negativeEnabled = false;
    bool playShown = false, playEnabled = false, playChecked = false;
    bool startShown = false, startEnabled = false, startChecked = false;
    bool editorEnabled = true;
    std::string editorText;
    int32_t editorFrameRate = 30;
  };
  // The editor's rate is the main frame's frame rate, truncated.
  void OnInitDialog(float frameRate);
  void OnPlay();
  void OnStartTime();
  // OK: the editor's text and the check state of "Positive".
  void OnOK(const std::string& editorText, bool positiveChecked);
  const State& GetState() const { return m_state; }

private:
  State m_state;
};

}  // namespace kesto
