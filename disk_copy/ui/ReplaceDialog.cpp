/*
 * Asks one replace question and leaves the answer in the model, not in a return value. Run builds
 * the dialog on the stack, blocks in exec until it closes, and a clicked button has called its
 * model handler by then.
 */
#include "disk_copy/ui/ReplaceDialog.h"

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace kesto::fenwa {

namespace {

// Long paths are cut at the field's edge, never wrapped.
QLabel* PathLabel(const std::string& path) {
  auto* label = new QLabel(QString::fromStdString(path));
  // Plain text keeps a path with markup characters from being shown as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(false);
  label->setMinimumWidth(330);
  // The ignored width hint lets a long path be cut instead of widening the dialog.
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  return label;
}

}  // namespace

void ReplaceDialogPrompt::Run(CConfirmReplaceDlg& model) {
  QDialog dialog(m_parent);
  dialog.setObjectName("ConfirmFileReplace");
  dialog.setWindowTitle("Confirm File Replace");
  auto* layout = new QGridLayout(&dialog);
  auto* icon = new QLabel;
  icon->setPixmap(dialog.style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
  layout->addWidget(icon, 0, 0, 2, 1);
  layout->addWidget(new QLabel("Replace File:"), 0, 1);
  layout->addWidget(PathLabel(model.m_strReplaceFile), 0, 2);
  layout->addWidget(new QLabel("With File:"), 1, 1);
  layout->addWidget(PathLabel(model.m_strWithFile), 1, 2);
  auto* buttons = new QHBoxLayout;
  auto add = [&](const char* text, void (CConfirmReplaceDlg::*answer)()) {
    auto* button = new QPushButton(text);
    // The object name drops the mnemonic mark, so "Yes to &All" is found as "Yes to All".
    button->setObjectName(QString(text).remove('&'));
    // The captured references stay valid because exec returns before the dialog and model go out
    // of scope.
    QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &model, answer] {
      (model.*answer)();
      dialog.done(QDialog::Accepted);
    });
    buttons->addWidget(button);
    return button;
  };
  add("&Yes", &CConfirmReplaceDlg::OnYes)->setDefault(true);
  add("Yes to &All", &CConfirmReplaceDlg::OnYesToAll);
  add("&No", &CConfirmReplaceDlg::OnNo);
  add("Cancel", &CConfirmReplaceDlg::OnCancel);
  layout->addLayout(buttons, 2, 0, 1, 3);
  // Escape and the close box leave the model's answer at Cancel.
  model.OnCancel();
  dialog.exec();
}

}  // namespace kesto::fenwa
