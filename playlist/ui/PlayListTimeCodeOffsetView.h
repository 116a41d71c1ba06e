#pragma once
// The Qt view of the "Timecodes Relative To" dialog: the timecode editor, "Positive" and "Negative",
// "Play" and "Start Time", OK and Cancel, shown and enabled as the model says.

#include <QDialog>

#include "playlist/PlayListTimeCodeOffset.h"

class QLineEdit;
class QRadioButton;

namespace kesto {

class PlayListTimeCodeOffsetView : public QDialog {
  Q_OBJECT
public:
  PlayListTimeCodeOffsetView(CPlayListTimeCodeOffset& model, float frameRate, QWidget* parent = nullptr);

  QLineEdit* Editor() const { return m_editor; }
  QRadioButton* Positive() const { return m_positive; }
  QRadioButton* Negative() const { return m_negative; }
  QRadioButton* Play() const { return m_play; }
  QRadioButton* StartTime() const { return m_start; }

  void accept() override;

private:
  void Show();

  CPlayListTimeCodeOffset& m_model;
  QLineEdit* m_editor;
  QRadioButton* m_positive;
  QRadioButton* m_negative;
  QRadioButton* m_play;
  QRadioButton* m_start;
};

// Runs the dialog modally; true for OK.
bool RunPlayListTimeCodeOffset(CPlayListTimeCodeOffset& model, float frameRate, QWidget* parent);

}  // namespace kesto
