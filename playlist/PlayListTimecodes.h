#pragma once
// The playlist window's timecodes: its frame rate, the current and the take timecode with the
// current-timecode display, the "TC Relative To" switch and the text it holds (empty, "Play" or a start
// time), the drop-frame check of the timecode editor and "Add Offset" over the selected timecode cells.

#include <cstdint>
#include <functional>
#include <string>

#include "playlist/PlayListTimeCode.h"

namespace kesto {

class CPlayListCtrl;
class CPlayListLine;

class CPlayListTimecodes {
public:
  static constexpr int32_t kRelativeCheck = 1695;
  static constexpr int32_t kCurrentStatic = 1696;
  static constexpr int32_t kRelativeStatic = 1697;
  static constexpr int32_t kAddOffsetCommand = 32790;

  // The rate is the main frame's.
  CPlayListTimecodes();

  float GetFrameRate() const { return m_frameRate; }
  void SetFrameRate(float rate) { m_frameRate = rate; }
  const std::string& GetRelativeTo() const { return m_relativeTo; }
  void SetRelativeTo(const std::string& text);
  bool IsRelativeChecked() const { return m_relativeChecked; }
  const PlayListTimeCode& GetCurrent() const { return m_current; }
  const PlayListTimeCode& GetTake() const { return m_take; }

  // Statics 1696 (the current timecode) and 1697 (the relative-to text) and check box 1695.
  std::function<void(const std::string&)> showCurrent;
  std::function<void(const std::string&)> showRelative;
  std::function<void(bool)> setRelativeCheck;
  void SetInitialised(bool on) { m_initialised = on; }

  void SetCurrentTimecode(const PlayListTimeCode& value);
  // A Take: while the timecodes are relative to the play, the take timecode follows the current one.
  void OnTake();
  // The check box 1695 changed to `checked`.
  void OnTcRelativeTo(bool checked);
  bool IsDropFrame(const std::string& text) const;
  // Tells the operator of a drop-frame timecode; true when it is one.
  bool CheckDropFrame(const std::string& text) const;
  // "Add Offset" (32790): runs the offset dialog and offsets the selected cells on OK.
  bool OnAddOffset(CPlayListCtrl& grid);
  // Offsets the selected in times, out times and "Timecode" parameters of every line; true when some
  // cell was selected.
  bool AddTimecodeOffset(CPlayListCtrl& grid, const std::string& offset, bool positive);
  bool OffsetLineTimecode(CPlayListCtrl& grid, CPlayListLine& line, int32_t column, const std::string& offset,
                          int32_t row, bool positive);

private:
  float m_frameRate;
  std::string m_relativeTo;
  bool m_relativeChecked = false;
  bool m_initialised = false;
  PlayListTimeCode m_current;
  PlayListTimeCode m_take;
};

}  // namespace kesto
