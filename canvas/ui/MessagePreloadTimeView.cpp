/*
 * Asks for a preload time in a modal dialog and writes it back through the values object it was
 * given. The frame goes into a timecode field when the dialog opens, and OK passes the field's
 * frame count to the values, which may refuse it. The dialog keeps a reference, so the values must
 * outlive it.
 */
#include "canvas/ui/MessagePreloadTimeView.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "widgets/TimeCode.h"

namespace kesto {

MessagePreloadTimeView::MessagePreloadTimeView(CMessagePreloadTime& values, QWidget* parent)
    : QDialog(parent), m_values(values) {
  setWindowTitle(CMessagePreloadTime::kTitle);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Preload time:", this));
  m_timeCode = new CTimeCode(this);
  // A rate of zero or less falls back to 30 frames a second, and a negative frame opens as 0.
  m_timeCode->SetFrameRate(values.frameRate > 0.0 ? values.frameRate : 30.0);
  m_timeCode->SetFrames(values.frame > 0 ? values.frame : 0);
  layout->addWidget(m_timeCode);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // `accept` is virtual, so this connection reaches the override below, which stores the frame
  // before closing.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

void MessagePreloadTimeView::accept() {
  // Text still being typed counts as entered.
  m_timeCode->SetTimeCodeText(m_timeCode->TimeCodeText());
  // A refused frame closes the dialog as Cancel does, so the caller gets false instead of a second
  // try.
  if (!m_values.Accept(m_timeCode->Frames())) {
    reject();
    return;
  }
  QDialog::accept();
}

bool RunMessagePreloadTimeView(QWidget* parent, CMessagePreloadTime& values) {
  MessagePreloadTimeView dialog(values, parent);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace kesto
