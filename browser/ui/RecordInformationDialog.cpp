/*
 * Shows two modal forms over plain record models. Each constructor copies the model's strings into
 * edit fields and each accept copies them back before the dialog ends, so Cancel leaves the model
 * untouched. The models are held by reference and must outlive their widgets.
 * InstallRecordInformationDialogs registers runners that build a widget, run it and report whether
 * OK was chosen.
 */
#include "browser/ui/RecordInformationDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstring>

namespace kesto {

namespace {

// Qt converts as UTF-8 in both directions.
QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// The field has no parent yet; the dialog takes ownership once it is added to the form layout.
QLineEdit* Edit(const std::string& text, bool readOnly = false) {
  auto* edit = new QLineEdit(Q(text));
  edit->setReadOnly(readOnly);
  return edit;
}

QPlainTextEdit* Comments(const std::string& text) {
  auto* edit = new QPlainTextEdit(Q(text));
  // Tab moves on to the next field instead of putting a tab character into the text.
  edit->setTabChangesFocus(true);
  return edit;
}

}  // namespace

// The box is returned without a parent, so the caller must add it to a layout, which gives it to
// the dialog.
QDialogButtonBox* OkCancelButtons(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

FontRecordDialogWidget::FontRecordDialogWidget(FontRecordDialog& model, QWidget* parent)
    : QDialog(parent), m_model(model) {
  setWindowTitle(FontRecordDialog::kCaption);
  auto* form = new QFormLayout(this);
  form->addRow("&Style Name:", m_name = Edit(model.styleName));
  form->addRow("Type Face:", m_typeface = Edit(model.typeface, true));
  form->addRow("&Comments:", m_comments = Comments(model.comments));
  form->addRow("&Keywords:", m_keywords = Edit(model.keywords));
  form->addRow("Height:", m_height = Edit(model.height, true));
  form->addRow("Edge Type:", m_edge = Edit(model.edge, true));
  // No member keeps this field, because accept does not write the date back.
  form->addRow("Last Modified:", Edit(model.lastModified, true));
  m_hotKey = new QComboBox;
  for (const std::string& choice : HotKeyChoices()) m_hotKey->addItem(Q(choice));
  m_hotKey->setCurrentIndex(HotKeyChoiceIndex(model.hotKey));
  form->addRow("&Hotkey:", m_hotKey);
  auto* details = new QPushButton("View Details...");
  details->setEnabled(false);
  form->addRow(details);
  form->addRow(OkCancelButtons(this));
  // Font hot keys pressed anywhere in the dialog choose that hot key.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

// Turns a key press into an index of the hot-key box. Alt+3 gives code 3 directly. Alt+Shift+2 may
// arrive as '@' (0x40), which gives code 16; that is out of range, so its position in
// kShiftedDigits, 2, is used instead.
int FontHotKeyChoiceOf(const QKeyEvent& key) {
  // Dropping the keypad flag lets keypad digits count as well. The comparisons below are exact, so
  // Ctrl+Alt+3 is not a font hot key.
  const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
  const bool alt = mods == Qt::AltModifier, altShift = mods == (Qt::AltModifier | Qt::ShiftModifier);
  if (!alt && !altShift) return -1;
  // With Shift the key may come as the digit's shifted character (as on a US keyboard).
  int code = key.key() - Qt::Key_0;
  static const char kShiftedDigits[] = ")!@#$%^&*(";
  // The bounds keep the cast to char within ASCII. A terminator check is needed with strchr, since
  // it also finds the closing zero of the string.
  if (altShift && (code < 0 || code > 9) && key.key() > 0 && key.key() < 0x7F)
    if (const char* at = std::strchr(kShiftedDigits, char(key.key())); at != nullptr && *at != '\0')
      code = int(at - kShiftedDigits);
  return code >= 0 && code <= 9 ? HotKeyChoiceIndex(HotKeyChoiceFor(code, altShift)) : -1;
}

// Returning true consumes the key press, so the focused field does not see it as input or as a
// shortcut. Other events go on as usual.
bool FontRecordDialogWidget::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    if (const int choice = FontHotKeyChoiceOf(*static_cast<QKeyEvent*>(event)); choice >= 0) {
      m_hotKey->setCurrentIndex(choice);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// The model is filled before the base call ends the modal loop, so the caller finds the new values
// when exec returns. The hot key is stored as the text of the choice, not its index.
void FontRecordDialogWidget::accept() {
  m_model.styleName = S(m_name->text());
  m_model.typeface = S(m_typeface->text());
  m_model.comments = S(m_comments->toPlainText());
  m_model.keywords = S(m_keywords->text());
  m_model.height = S(m_height->text());
  m_model.edge = S(m_edge->text());
  m_model.hotKey = S(m_hotKey->currentText());
  QDialog::accept();
}

AssetRecordDialogWidget::AssetRecordDialogWidget(AssetRecordDialog& model, QWidget* parent)
    : QDialog(parent), m_model(model) {
  setWindowTitle(model.Caption());
  auto* form = new QFormLayout(this);
  form->addRow("&Author:", m_author = Edit(model.author));
  form->addRow("&Title:", m_title = Edit(model.title));
  form->addRow("&Comments:", m_comments = Comments(model.comments));
  form->addRow("&Keywords:", m_keywords = Edit(model.keywords));
  form->addRow("&Subject:", m_subject = Edit(model.subject));
  form->addRow("Last Modified:", Edit(model.lastModified, true));
  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(m_path = Edit(model.pathAndFile));
  auto* pick = new QPushButton("&...");
  connect(pick, &QPushButton::clicked, this, [this] { PickFolder(); });
  pathRow->addWidget(pick);
  form->addRow("&Path and File:", pathRow);
  form->addRow(OkCancelButtons(this));
}

// Cancelling returns an empty folder and keeps the path. Otherwise PathAfterFolderPick combines
// the folder with the text now in the box; the model itself changes only in accept.
void AssetRecordDialogWidget::PickFolder() {
  const QString folder = QFileDialog::getExistingDirectory(QApplication::activeWindow(), m_model.PickerTitle(), {},
                                                           QFileDialog::ShowDirsOnly);
  if (folder.isEmpty()) return;
  m_path->setText(Q(PathAfterFolderPick(S(folder), S(m_path->text()))));
}

// Writes back the editable fields only; the modification date stays as the model has it.
void AssetRecordDialogWidget::accept() {
  m_model.author = S(m_author->text());
  m_model.title = S(m_title->text());
  m_model.comments = S(m_comments->toPlainText());
  m_model.keywords = S(m_keywords->text());
  m_model.subject = S(m_subject->text());
  m_model.pathAndFile = S(m_path->text());
  QDialog::accept();
}

// Each runner creates its widget for a single call, so the reference to the model is held no
// longer than that call.
void InstallRecordInformationDialogs() {
  RecordDialogRunners runners;
  runners.font = [](FontRecordDialog& model) { return RunModalWidget<FontRecordDialogWidget>(model); };
  runners.asset = [](AssetRecordDialog& model) { return RunModalWidget<AssetRecordDialogWidget>(model); };
  SetRecordDialogRunners(std::move(runners));
}

}  // namespace kesto
