#pragma once
// The safe-title adjust dialog's model: six spin values (x, y, width, height in canvas pixels, width and
// height in percent of the canvas) edited live into the main frame, with reset, centre, cancel and the
// ".saf" record (version 1 and the six floats). Qt-free; the window is a thin view over it.

#include <array>
#include <functional>
#include <string>

namespace kesto {

class Archive;
class CMainFrame;

class CSafeTitleAdjust {
public:
  enum Field { kX = 0, kY, kWidth, kHeight, kWidthPercent, kHeightPercent, kFieldCount };
  using Values = std::array<double, kFieldCount>;

  // One spin edit control: its range and value (set value clamps into the range, as the control does).
  struct Spin {
    double minimum = 0.0;
    double maximum = 0.0;
    double value = 0.0;
  };

  static constexpr int kVersion = 1;
  static constexpr size_t kFileBytes = 28;

  explicit CSafeTitleAdjust(CMainFrame* frame);

  // The window exists: set the controls' ranges and values from the main frame.
  void OnInitDialog();
  void OnValueChanged(Field field, double value);
  void OnReset();
  void OnCenter();
  void OnOK();
  void OnCancel();

  // Version 1 and the six spin values; loading refuses a newer version with the archive's schema error.
  void Serialize(Archive& ar);
  // Whole-file save and recall; both throw ArchiveException saying why. Saving replaces the file only
  // once the new one is whole; a file of another size than the record is refused unread.
  void SaveFile(const std::string& path);
  void RecallFile(const std::string& path);
  // The main frame opens a ".saf" file without a window; false with the reason in error.
  static bool LoadFile(CMainFrame* frame, const std::string& path, std::string& error);

  const Spin& Control(Field field) const { return m_controls[field]; }
  const Values& Current() const { return m_current; }
  const Values& Initial() const { return m_initial; }
  bool WindowExists() const { return m_window; }

  // Clears the canvas's own copy of the safe rectangle (Reset); set by the program.
  std::function<void()> clearCanvasSafeRect;

private:
  void SetRange(Field field, double minimum, double maximum, double value);
  void SetValue(Field field, double value);
  void CopyControlsToFrame();
  void Redraw();
  double Extent(Field field) const;

  CMainFrame* m_frame = nullptr;
  int m_canvasWidth = 0;
  int m_canvasHeight = 0;
  Values m_current{};
  Values m_initial{};
  std::array<Spin, kFieldCount> m_controls{};
  bool m_window = false;
};

}  // namespace kesto
