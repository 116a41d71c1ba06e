#pragma once
// The thin widgets of the record information dialogs ("Font Information", "Message Information",
// "Graphic File Information") over the models of browser/RecordDialogs.h.

#include <QApplication>
#include <QDialog>

#include "browser/RecordDialogs.h"

class QComboBox;
class QDialogButtonBox;
class QKeyEvent;
class QLineEdit;
class QPlainTextEdit;

namespace kesto {

class FontRecordDialogWidget : public QDialog {
public:
  explicit FontRecordDialogWidget(FontRecordDialog& model, QWidget* parent = nullptr);
  void accept() override;
  QComboBox* HotKeyBox() const { return m_hotKey; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  FontRecordDialog& m_model;
  QLineEdit *m_name, *m_typeface, *m_keywords, *m_height, *m_edge;
  QPlainTextEdit* m_comments;
  QComboBox* m_hotKey;
};

class AssetRecordDialogWidget : public QDialog {
public:
  explicit AssetRecordDialogWidget(AssetRecordDialog& model, QWidget* parent = nullptr);
  void accept() override;
  // The "&..." button: a folder picked for the path box.
  void PickFolder();

private:
  AssetRecordDialog& m_model;
  QLineEdit *m_author, *m_title, *m_keywords, *m_subject, *m_path;
  QPlainTextEdit* m_comments;
};

// The hot-key list's choice a font hot key (Alt or Alt+Shift with a digit) picks; -1 for other keys.
int FontHotKeyChoiceOf(const QKeyEvent& key);

// OK and Cancel, wired to the dialog's accept and reject.
QDialogButtonBox* OkCancelButtons(QDialog* dialog);

// Runs a dialog widget over its model, modally above the active window; true on OK.
template <class Widget, class Model>
bool RunModalWidget(Model& model) {
  Widget dialog(model, QApplication::activeWindow());
  return dialog.exec() == QDialog::Accepted;
}

// Makes the document's information dialogs these widgets, run modally.
void InstallRecordInformationDialogs();

}  // namespace kesto
