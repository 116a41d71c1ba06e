#pragma once
// The timecode control: a one-line edit that shows a frame number as "hh:mm:ss:ff" at its frame rate
// and takes typed timecode back. Enter (or leaving the field) with valid text sets the frames and says
// so through frameEntered; invalid text returns to the last good value. framesChanged is its change
// event: it fires for every new value, typed or set. `CTimeCodeCtrl` is the name the dialogs use.

#include <QLineEdit>

#include <string>

namespace kesto {

class CTimeCode : public QLineEdit {
  Q_OBJECT
  Q_PROPERTY(int frames READ Frames WRITE SetFrames NOTIFY framesChanged)
  Q_PROPERTY(double frameRate READ FrameRate WRITE SetFrameRate)
public:
  explicit CTimeCode(QWidget* parent = nullptr);

  int Frames() const { return m_frames; }
  void SetFrames(int frames);
  double FrameRate() const { return m_frameRate; }
  // The text follows the new rate; the frame count stays.
  void SetFrameRate(double rate);
  // The shown "hh:mm:ss:ff" text; SetTimeCodeText takes text as if typed (false and unchanged when it
  // is no timecode at the rate).
  std::string TimeCodeText() const { return text().toStdString(); }
  bool SetTimeCodeText(const std::string& text);
  void Enable(bool enable) { setEnabled(enable); }

signals:
  void framesChanged(int frames);
  // The operator entered a valid timecode.
  void frameEntered(int frames);

private:
  void TakeText();
  void ShowFrames();

  int m_frames = 0;
  double m_frameRate = 29.97;
};

using CTimeCodeCtrl = CTimeCode;

}  // namespace kesto
