/*
 * Puts the create, import and user-sources dialogs on screen as modal Qt dialogs built on the
 * stack, and leaves the checks to the models. Box texts are copied into the model just before it
 * is asked, and after a browse the model's answer is copied back into the boxes. OK runs a lambda
 * instead of QDialog::accept, so a dialog ends as Accepted only when its model agrees; otherwise
 * it stays open with the typed text in place.
 */
#include "assets_db/ui/DataSourceWidgets.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "assets_db/DataSourceDialogs.h"
#include "platform/Prompt.h"
#include "widgets/FolderDlg.h"

namespace kesto {

namespace {

// Two boxes with a "..." button beside the second, OK and Cancel; the model decides whether OK ends it.
class TwoFieldDialog : public QDialog {
public:
  // Only Cancel is wired here. The caller must connect browse and the accepted signal before
  // exec(), or those buttons do nothing. The widgets are children of the dialog, which deletes
  // them.
  TwoFieldDialog(const char* title, const char* second, QWidget* parent) : QDialog(parent) {
    setWindowTitle(title);
    auto* grid = new QGridLayout(this);
    name = new QLineEdit(this);
    other = new QLineEdit(this);
    browse = new QPushButton("...", this);
    grid->addWidget(new QLabel("&Name:", this), 0, 0);
    grid->addWidget(name, 0, 1, 1, 2);
    grid->addWidget(new QLabel(second, this), 1, 0);
    grid->addWidget(other, 1, 1);
    grid->addWidget(browse, 1, 2);
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(buttons, 2, 0, 1, 3);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  }
  std::string Name() const { return name->text().toStdString(); }
  std::string Other() const { return other->text().toStdString(); }

  QLineEdit* name;
  QLineEdit* other;
  QPushButton* browse;
  QDialogButtonBox* buttons;
};

}  // namespace

bool RunCreateDataSourceDialog(CDSNCreateDialog& model, QWidget* parent) {
  TwoFieldDialog dialog("Create Data Source", "&Path:", parent);
  dialog.setObjectName("CreateDataSource");
  dialog.name->setText(QString::fromStdString(model.name));
  dialog.other->setText(QString::fromStdString(model.path));
  // Capturing by reference works because exec() below does not return until the dialog has ended,
  // so dialog and model outlive each click.
  QObject::connect(dialog.browse, &QPushButton::clicked, &dialog, [&] {
    std::string folder = dialog.Other();
    CFolderDlg chooser(&folder, nullptr, &dialog);
    // A result other than 1 leaves both the model and the path box as they were.
    if (chooser.DoModal() != 1) return;
    model.OnBrowse(folder);
    // Filled from model.path, not from folder, so the box shows what the model made of the choice.
    dialog.other->setText(QString::fromStdString(model.path));
  });
  QObject::connect(dialog.buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    model.name = dialog.Name();
    model.path = dialog.Other();
    if (model.OnOK()) dialog.accept();
  });
  return dialog.exec() == QDialog::Accepted;
}

bool RunImportDataSourceDialog(CDSNImportDialog& model, QWidget* parent) {
  TwoFieldDialog dialog("Import Data Source", "&File:", parent);
  dialog.setObjectName("ImportDataSource");
  QObject::connect(dialog.browse, &QPushButton::clicked, &dialog, [&] {
    const QString chosen = QFileDialog::getOpenFileName(&dialog, "Import database", dialog.other->text(),
                                                        "Kesto Databases (*.db)");
    // Qt returns an empty string when the file dialog is cancelled.
    if (chosen.isEmpty()) return;
    // The typed name must reach the model before OnBrowse, because the name box is refilled from
    // model.name afterwards; without this line a name typed since the last copy would be lost.
    model.name = dialog.Name();
    const bool named = model.OnBrowse(chosen.toStdString());
    dialog.other->setText(QString::fromStdString(model.file));
    dialog.name->setText(QString::fromStdString(model.name));
    if (named) dialog.name->setFocus();
  });
  QObject::connect(dialog.buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    model.name = dialog.Name();
    model.file = dialog.Other();
    if (model.OnOK()) dialog.accept();
  });
  return dialog.exec() == QDialog::Accepted;
}

void RunUserSourcesEditor(QWidget* parent) {
  CUserSourcesEditor editor;
  QDialog dialog(parent);
  dialog.setObjectName("UserSourcesEditor");
  dialog.setWindowTitle(QString::fromStdString("Data Sources - " + CUserSourcesEditor::File()));
  auto* layout = new QVBoxLayout(&dialog);
  auto* text = new QPlainTextEdit(QString::fromStdString(editor.Load()), &dialog);
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  layout->addWidget(text);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    std::string error;
    // On failure the reason is shown and the editor stays open, so the user can correct the text
    // instead of losing the edits.
    if (editor.Save(text->toPlainText().toStdString(), &error)) {
      dialog.accept();
      return;
    }
    AskUser(error, "Cannot save data sources", MB_OK | MB_ICONWARNING);
  });
  dialog.resize(560, 420);
  dialog.exec();
}

}  // namespace kesto
