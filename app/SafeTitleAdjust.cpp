/*
 * Keeps six linked spin values for the safe-title rectangle and pushes each edit to the main
 * frame, then has the canvas redrawn. Pixel sizes and percentages describe the same width and
 * height, so changing one recomputes the other. m_controls holds what the window shows, clamped to
 * its ranges, m_current the working values and m_initial the ones Cancel restores. OnInitDialog
 * must run before the controls are used, as their ranges are empty until then. Files go through
 * Serialize, which also works without a window by writing straight to the frame.
 */
#include "app/SafeTitleAdjust.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/CanvasLink.h"
#include "app/MainFrame.h"
#include "platform/Archive.h"
#include "platform/SafeSave.h"

namespace kesto {

CSafeTitleAdjust::CSafeTitleAdjust(CMainFrame* frame) : m_frame(frame) {
  if (m_frame == nullptr) return;
  const SIZE size = m_frame->GetCanvasSize();
  m_canvasWidth = size.cx;
  m_canvasHeight = size.cy;
  // Taken at construction, before any edit, so that OnCancel can put these values back.
  m_initial = m_frame->GetSafeTitleValues();
}

// The upper limit of a control: x and width are bounded by the canvas width, y and height by its
// height, and the two percentages by 100.
double CSafeTitleAdjust::Extent(Field field) const {
  switch (field) {
    case kX:
    case kWidth: return m_canvasWidth;
    case kY:
    case kHeight: return m_canvasHeight;
    default: return 100.0;
  }
}

void CSafeTitleAdjust::SetRange(Field field, double minimum, double maximum, double value) {
  m_controls[field].minimum = minimum;
  m_controls[field].maximum = maximum;
  // The range has to be in place first, because SetValue clamps against it.
  SetValue(field, value);
}

void CSafeTitleAdjust::SetValue(Field field, double value) {
  Spin& spin = m_controls[field];
  // std::clamp requires an upper bound no lower than the lower one; the inner max guarantees that
  // even for a reversed range.
  spin.value = std::clamp(value, spin.minimum, std::max(spin.minimum, spin.maximum));
}

void CSafeTitleAdjust::CopyControlsToFrame() {
  if (m_frame == nullptr) return;
  Values values;
  // The frame receives the clamped control values, not m_current, which may hold a typed value
  // outside the range.
  for (int i = 0; i < kFieldCount; ++i) values[i] = m_controls[i].value;
  m_frame->SetSafeTitleValues(values);
}

void CSafeTitleAdjust::Redraw() {
  if (m_frame == nullptr) return;
  if (ICanvasLink* canvas = m_frame->GetCanvasView()) canvas->Invalidate();
}

// A percentage of a canvas side; a canvas of no size has none.
static double SafeTitlePercent(double value, int extent) { return extent > 0 ? value * 100.0 / extent : 0.0; }

void CSafeTitleAdjust::OnInitDialog() {
  m_window = true;
  if (m_frame != nullptr) m_current = m_frame->GetSafeTitleValues();
  // The pixel fields come first because the percentages below are derived from their clamped
  // values: a width of 1536 on a 1920 canvas gives 80.
  for (Field f : {kX, kY, kWidth, kHeight}) SetRange(f, 0.0, Extent(f), m_current[f]);
  SetRange(kWidthPercent, 0.0, 100.0, SafeTitlePercent(m_controls[kWidth].value, m_canvasWidth));
  SetRange(kHeightPercent, 0.0, 100.0, SafeTitlePercent(m_controls[kHeight].value, m_canvasHeight));
  // The snapshot's percentages are replaced by derived ones so that they agree with the pixel
  // sizes shown when the dialog opened.
  m_initial[kWidthPercent] = m_controls[kWidthPercent].value;
  m_initial[kHeightPercent] = m_controls[kHeightPercent].value;
}

void CSafeTitleAdjust::OnValueChanged(Field field, double value) {
  SetValue(field, value);
  m_current[field] = value;
  // The partner is set through SetRange, not through this method, so the two do not trigger each
  // other in turn. On a 1920 canvas, 50 percent sets the width to 960. x and y have no partner.
  switch (field) {
    case kWidth:
      SetRange(kWidthPercent, 0.0, 100.0, SafeTitlePercent(value, m_canvasWidth));
      m_current[kWidthPercent] = m_controls[kWidthPercent].value;
      break;
    case kHeight:
      SetRange(kHeightPercent, 0.0, 100.0, SafeTitlePercent(value, m_canvasHeight));
      m_current[kHeightPercent] = m_controls[kHeightPercent].value;
      break;
    case kWidthPercent:
      SetRange(kWidth, 0.0, m_canvasWidth, value * m_canvasWidth * 0.01);
      m_current[kWidth] = m_controls[kWidth].value;
      break;
    case kHeightPercent:
      SetRange(kHeight, 0.0, m_canvasHeight, value * m_canvasHeight * 0.01);
      m_current[kHeight] = m_controls[kHeight].value;
      break;
    default: break;
  }
  CopyControlsToFrame();
  Redraw();
}

void CSafeTitleAdjust::OnReset() {
  // The default is a centred rectangle with a tenth of the canvas free on each side: 1920 by 1080
  // gives x 192, y 108, width 1536 and height 864.
  m_current[kX] = m_canvasWidth * 0.1;
  m_current[kY] = m_canvasHeight * 0.1;
  m_current[kWidth] = m_canvasWidth * 0.8;
  m_current[kHeight] = m_canvasHeight * 0.8;
  m_current[kWidthPercent] = m_current[kHeightPercent] = 80.0;
  for (Field f : {kX, kY, kWidth, kHeight}) SetRange(f, 0.0, Extent(f), m_current[f]);
  SetRange(kWidthPercent, 0.0, 100.0, 80.0);
  SetRange(kHeightPercent, 0.0, 100.0, 80.0);
  CopyControlsToFrame();
  // The callback is optional, and calling an empty std::function would throw.
  if (m_frame != nullptr && clearCanvasSafeRect) clearCanvasSafeRect();
  Redraw();
}

void CSafeTitleAdjust::OnCenter() {
  // Half of the free space goes on each side: a width of 1536 on a 1920 canvas gives x 192. The
  // size itself is not changed.
  m_current[kX] = (m_canvasWidth - m_current[kWidth]) * 0.5;
  m_current[kY] = (m_canvasHeight - m_current[kHeight]) * 0.5;
  SetValue(kX, m_current[kX]);
  SetValue(kY, m_current[kY]);
  CopyControlsToFrame();
  Redraw();
}

void CSafeTitleAdjust::OnOK() { CopyControlsToFrame(); }

void CSafeTitleAdjust::OnCancel() {
  // Each control gets its full range again along with its old value, so the clamp works against
  // the canvas limits.
  for (int i = 0; i < kFieldCount; ++i) SetRange(Field(i), 0.0, Extent(Field(i)), m_initial[i]);
  // The controls cannot hold an unset (negative) edge; the frame gets its own values back as they were.
  if (m_frame != nullptr) m_frame->SetSafeTitleValues(m_initial);
  Redraw();
}

void CSafeTitleAdjust::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    ar << LONG(kVersion);
    // Written in Field order, which loading relies on. Six 4-byte floats and the 4-byte version
    // make up the 28 bytes of kFileBytes.
    for (const Spin& spin : m_controls) ar << float(spin.value);
    return;
  }
  LONG version = 0;
  ar >> version;
  if (version > kVersion) {
    throw ArchiveException(ArchiveException::badSchema, "The safe-title file is of a newer version (" +
                                                            std::to_string(version) + ") than this program reads");
  }
  // The values are gathered in a local array, so an exception part-way through leaves m_current,
  // the controls and the frame untouched.
  Values read{};
  for (double& value : read) {
    float f = 0.0f;
    ar >> f;
    value = f;
  }
  m_current = read;
  // Before OnInitDialog every range is 0 to 0 and would clamp each loaded value to 0, so without a
  // window the values bypass the controls.
  if (m_window) {
    for (int i = 0; i < kFieldCount; ++i) SetValue(Field(i), read[i]);
    CopyControlsToFrame();
  } else if (m_frame != nullptr) {
    m_frame->SetSafeTitleValues(read);
  }
  Redraw();
}

void CSafeTitleAdjust::SaveFile(const std::string& path) {
  SafeSave save(path);
  {
    FileStream stream(save.TemporaryPath().string(), FileStream::write);
    Archive ar(stream, Archive::store);
    Serialize(ar);
    ar.Flush();
  }
  // The inner block has ended, so the archive and stream are destroyed before the commit. An
  // exception while writing skips this line.
  save.Commit();
}

void CSafeTitleAdjust::RecallFile(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // If the size cannot be determined, the check is passed over and opening the path is left to
  // FileStream.
  if (!ec && size != kFileBytes) {
    throw ArchiveException(ArchiveException::badFormat, path + " is not a safe-title file (" + std::to_string(size) +
                                                            " bytes where " + std::to_string(kFileBytes) +
                                                            " belong)");
  }
  FileStream stream(path, FileStream::read);
  Archive ar(stream, Archive::load);
  Serialize(ar);
}

bool CSafeTitleAdjust::LoadFile(CMainFrame* frame, const std::string& path, std::string& error) {
  // This temporary object never runs OnInitDialog, so Serialize takes its windowless branch and
  // hands the values directly to the frame.
  CSafeTitleAdjust reader(frame);
  try {
    reader.RecallFile(path);
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  return true;
}

}  // namespace kesto
