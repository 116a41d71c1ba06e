#pragma once
// The "Message Information" dialog: the file data under "General" and the scene's data under
// "Kesto", read-only, with OK.

#include <QDialog>

#include "document/MessageInfo.h"

class QLabel;
class QLineEdit;

namespace kesto {

class MessageInfoDialog : public QDialog {
  Q_OBJECT
public:
  MessageInfoDialog(const MessageInfo& info, QWidget* parent = nullptr);
  // The text shown beside a label ("Location:", "Size:", ...); empty for an unknown label.
  QString TextOf(const QString& label) const;

private:
  QLineEdit* m_location;
  QList<QPair<QString, QLabel*>> m_texts;
};

}  // namespace kesto
