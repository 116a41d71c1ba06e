#pragma once
// The message preload time dialog: one timecode field at the channel's rate over the scene's preload
// frame. OK hands the entered frame to the values; an unset frame opens as zero.

#include <QDialog>

#include "canvas/CanvasSceneHost.h"

namespace kesto {

class CTimeCode;

class MessagePreloadTimeView : public QDialog {
public:
  MessagePreloadTimeView(CMessagePreloadTime& values, QWidget* parent = nullptr);
  CTimeCode* TimeCode() const { return m_timeCode; }
  void accept() override;

private:
  CMessagePreloadTime& m_values;
  CTimeCode* m_timeCode = nullptr;
};

// Runs the dialog modally; true on OK with a frame taken.
bool RunMessagePreloadTimeView(QWidget* parent, CMessagePreloadTime& values);

}  // namespace kesto
