/*
 * Keeps a frame count and shows it as timecode text at the current rate. Typed text is parsed when
 * editing finishes, and set text at once; valid new frames go through SetFrames, which stores,
 * redraws and signals. Text that does not parse leaves the count alone.
 */
#include "widgets/TimeCode.h"

#include "platform/TimecodeValue.h"

namespace kesto {

CTimeCode::CTimeCode(QWidget* parent) : QLineEdit(parent) {
  ShowFrames();
  connect(this, &QLineEdit::editingFinished, this, [this] { TakeText(); });
}

void CTimeCode::SetFrames(int frames) {
  if (frames < 0) frames = 0;
  const bool changed = frames != m_frames;
  m_frames = frames;
  ShowFrames();
  if (changed) emit framesChanged(m_frames);
}

void CTimeCode::SetFrameRate(double rate) {
  // Written this way to turn away NaN as well as zero and negative rates.
  if (!(rate > 0)) return;
  m_frameRate = rate;
  ShowFrames();
}

bool CTimeCode::SetTimeCodeText(const std::string& text) {
  std::optional<int> frames = CTimeCodeValue::ParseFrames(text, m_frameRate);
  if (!frames) return false;
  SetFrames(*frames);
  return true;
}

void CTimeCode::ShowFrames() { setText(QString::fromStdString(CTimeCodeValue::FormatFrames(m_frames, m_frameRate))); }

void CTimeCode::TakeText() {
  std::optional<int> frames = CTimeCodeValue::ParseFrames(text().trimmed().toStdString(), m_frameRate);
  if (!frames) {
    ShowFrames();
    return;
  }
  // Leaving the box without an edit (focus moving elsewhere) enters nothing: its frame may be stale.
  if (*frames == m_frames && !isModified()) {
    ShowFrames();
    return;
  }
  setModified(false);
  // framesChanged comes first, then frameEntered; retyping the same timecode sends frameEntered
  // alone.
  SetFrames(*frames);
  emit frameEntered(m_frames);
}

}  // namespace kesto
