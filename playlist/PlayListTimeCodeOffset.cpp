/*
 * Holds the state of a dialog that either asks for a signed offset or picks what timecodes are
 * relative to. offsetMode must be set before OnInitDialog, which builds the state from it; the
 * button handlers then keep the choice and the state in step, and OnOK takes over the text and the
 * sign.
 */
#include "playlist/PlayListTimeCodeOffset.h"

#include "playlist/PlayListTimeCode.h"

namespace kesto {

void CPlayListTimeCodeOffset::OnInitDialog(float frameRate) {
  State s;
  s.editorText = text;
  s.editorFrameRate = int32_t(frameRate);
  if (offsetMode) {
    s.caption = "Timecode Offset";
    s.positiveShown = s.positiveEnabled = s.positiveChecked = true;
    s.negativeShown = s.negativeEnabled = true;
  } else {
    s.caption = "Timecodes Relative To";
    s.playShown = s.playEnabled = true;
    s.startShown = s.startEnabled = true;
    if (startTimeChoice) {
      s.startChecked = true;
    } else {
      s.playChecked = true;
      // Counting from the play needs no start time, so the editor is locked until OnStartTime.
      s.editorEnabled = false;
    }
  }
  m_state = s;
}

void CPlayListTimeCodeOffset::OnPlay() {
  startTimeChoice = 0;
  m_state.playChecked = true;
  m_state.startChecked = false;
  m_state.editorEnabled = false;
}

void CPlayListTimeCodeOffset::OnStartTime() {
  startTimeChoice = 1;
  m_state.playChecked = false;
  m_state.startChecked = true;
  m_state.editorEnabled = true;
}

void CPlayListTimeCodeOffset::OnOK(const std::string& editorText, bool positiveChecked) {
  // The editor holds at most a timecode's characters.
  text = editorText.size() > kPlayListTimeCodeLength ? editorText.substr(0, kPlayListTimeCodeLength) : editorText;
  positive = positiveChecked ? 1 : 0;
}

}  // namespace kesto
