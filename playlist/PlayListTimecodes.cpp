/*
 * Keeps the playlist window's current and take timecodes and the text they are relative to, checks
 * for drop frames and shifts selected cells by an offset. The relative text and its check flag are
 * shared: SetRelativeTo and the check box handler write them, OnTake and the drop-frame check read
 * them. Texts are parsed at m_frameRate before any arithmetic, and the display callbacks may be
 * left unset.
 */
#include "playlist/PlayListTimecodes.h"

#include "playlist/PlayListCtrl.h"
#include "playlist/PlayListHost.h"
#include "playlist/PlayListLine.h"
#include "playlist/PlayListTimeCodeOffset.h"

namespace kesto {

CPlayListTimecodes::CPlayListTimecodes() : m_frameRate(PlayListHost().GetFramesPerSecond()) {}

void CPlayListTimecodes::SetRelativeTo(const std::string& text) {
  m_relativeTo = text.size() > kPlayListTimeCodeLength ? text.substr(0, kPlayListTimeCodeLength) : text;
  // An empty text switches the relation off, so the flag and the text agree.
  m_relativeChecked = !m_relativeTo.empty();
  if (setRelativeCheck) setRelativeCheck(m_relativeChecked);
  if (showRelative) showRelative(m_relativeTo);
}

void CPlayListTimecodes::SetCurrentTimecode(const PlayListTimeCode& value) {
  m_current.hours = value.hours;
  m_current.minutes = value.minutes;
  m_current.seconds = value.seconds;
  m_current.frames = value.frames;
  m_current.rate = value.rate;
  m_current.total = value.total;
  m_current.text = value.text;
  // Before initialisation the value is stored with its text as passed; afterwards the text is
  // rebuilt from the numbers, which may be newer than it.
  if (!m_initialised) return;
  m_current.Format();
  if (showCurrent) showCurrent(m_current.text);
}

void CPlayListTimecodes::OnTake() {
  if (m_relativeChecked && m_relativeTo == "Play") m_take = m_current;
}

void CPlayListTimecodes::OnTcRelativeTo(bool checked) {
  m_relativeChecked = checked;
  if (checked) {
    CPlayListTimeCodeOffset dialog;
    dialog.offsetMode = 0;
    // An empty text also lands here, so without an earlier choice the dialog opens on the start
    // time with 00:00:00:00.
    if (m_relativeTo != "Play") {
      if (!m_relativeTo.empty()) dialog.text = m_relativeTo;
      dialog.startTimeChoice = 1;
    }
    if (!PlayListHost().RunTimeCodeOffsetDialog(dialog)) {
      // Cancel drops the earlier text too and unticks the box, so the relation is off as a whole.
      m_relativeTo.clear();
      m_relativeChecked = false;
      if (setRelativeCheck) setRelativeCheck(false);
    } else if (dialog.startTimeChoice) {
      PlayListTimeCode start;
      start.FromText(dialog.text, m_frameRate);  // an ill-formed text becomes 00:00:00:00
      m_relativeTo = start.text;
    } else {
      m_relativeTo = "Play";
    }
  } else {
    m_relativeTo.clear();
  }
  if (showRelative) showRelative(m_relativeTo);
}

bool CPlayListTimecodes::IsDropFrame(const std::string& text) const {
  if (PlayListHost().GetTimecodePreference() != 1) return false;
  PlayListTimeCode value;
  value.FromText(text, m_frameRate);
  if (m_relativeChecked && m_relativeTo != "Play" && !m_relativeTo.empty()) {
    PlayListTimeCode relative;
    relative.FromText(m_relativeTo, m_frameRate);
    // The sum is what gets tested: at a rate of 30, 00:00:30:00 relative to 01:00:30:00 is
    // 01:01:00:00, a drop frame.
    value.Add(relative);
  }
  return IsDropFrameTimecode(value);
}

bool CPlayListTimecodes::CheckDropFrame(const std::string& text) const {
  if (!IsDropFrame(text)) return false;
  std::string message;
  if (m_relativeChecked && m_relativeTo != "Play" && !m_relativeTo.empty())
    message = "Timecode " + text + " (Relative to " + m_relativeTo + ") is a drop frame. Please modify";
  else
    message = "Timecode " + text + " is a drop frame. Please modify";
  PlayListHost().ShowMessage(message, "Play List Timecode");
  return true;
}

bool CPlayListTimecodes::OnAddOffset(CPlayListCtrl& grid) {
  CPlayListTimeCodeOffset dialog;
  dialog.offsetMode = 1;
  if (!PlayListHost().RunTimeCodeOffsetDialog(dialog)) return false;
  AddTimecodeOffset(grid, dialog.text, dialog.positive != 0);
  return true;
}

bool CPlayListTimecodes::AddTimecodeOffset(CPlayListCtrl& grid, const std::string& offset, bool positive) {
  // The offset is one undo step of its own: one Undo takes back all its cells and nothing before.
  grid.BeginUndoStep();
  bool selected = false;
  const int32_t count = grid.GetLineCount();
  for (int32_t row = 0; row < count; ++row) {
    CPlayListLine* line = grid.GetLineAt(row);
    if (!line) continue;
    for (int32_t column : {plcol::kInTime, plcol::kOutTime, plcol::kParameter}) {
      // The remaining columns are still offset after a hit; the flag just gathers whether some
      // cell was selected.
      if (OffsetLineTimecode(grid, *line, column, offset, row, positive)) selected = true;
    }
  }
  if (selected && grid.GetView()) grid.GetView()->Invalidate(nullptr);
  return selected;
}

bool CPlayListTimecodes::OffsetLineTimecode(CPlayListCtrl& grid, CPlayListLine& line, int32_t column,
                                            const std::string& offset, int32_t row, bool positive) {
  const bool selected = line.IsSelected(column);
  // A selected cell that is disabled still reports true, though it is left unchanged.
  if (!selected || !line.IsEnabled(column)) return selected;
  if (column == plcol::kParameter && line.FieldText(plcol::kControl) != "Timecode") return selected;
  // Both count at the playlist's rate, so the frames carry where its channels carry them.
  PlayListTimeCode value;
  // An empty cell parses as 00:00:00:00, so adding 00:00:10:00 fills it with 00:00:10:00.
  value.FromText(line.FieldText(column), m_frameRate);
  PlayListTimeCode by;
  by.FromText(offset, m_frameRate);
  // At 25, 00:00:01:20 plus 00:00:00:10 gives 00:00:02:05; taking off more than the cell holds
  // wraps back past midnight.
  if (positive) value.Add(by);
  else value.Subtract(by);
  value.Format();
  grid.ChangeCell(row, column, value.text);
  grid.InvalidateRow(row);
  return selected;
}

}  // namespace kesto
