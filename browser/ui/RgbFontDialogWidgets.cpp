/*
 * Qt windows over the RGB font models. Each constructor fills its fields from a model held by
 * reference, and accept() copies the fields back before calling the model's OnOK. In the create
 * and character dialogs a false OnOK keeps the window open, while the font browser closes
 * regardless. The character dialog also runs its model on each edit and redraws from it, and the
 * browser redraws its key list through a callback it places in the model. InstallRgbFontDialogs
 * registers the windows as runners, so model code can open them without naming a widget class.
 */
#include "browser/ui/RgbFontDialogWidgets.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

#include "browser/RecordDialogs.h"
#include "browser/ui/RecordInformationDialog.h"

namespace kesto {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// The box is created without a parent; the form layout it is added to gives it one, and with it an
// owner.
QComboBox* HotKeyBox(const std::string& current) {
  auto* box = new QComboBox;
  for (const std::string& choice : HotKeyChoices()) box->addItem(Q(choice));
  box->setCurrentIndex(HotKeyChoiceIndex(current));
  return box;
}

}  // namespace

// ---- Create RGB Font ----

CreateRGBFontWidget::CreateRGBFontWidget(CCreateRGBFontDialog& model, QWidget* parent) : QDialog(parent), m_model(model) {
  setWindowTitle(CCreateRGBFontDialog::kCaption);
  auto* form = new QFormLayout(this);
  form->addRow("&Name:", m_name = new QLineEdit(Q(model.name)));
  form->addRow("&Hot Key:", m_hotKey = HotKeyBox(model.hotKey));
  form->addRow(OkCancelButtons(this));
}

void CreateRGBFontWidget::accept() {
  m_model.name = S(m_name->text());
  // With nothing selected the index is -1, which is stored as an empty hot key.
  m_model.hotKey = m_hotKey->currentIndex() < 0 ? std::string() : S(m_hotKey->currentText());
  if (m_model.OnOK()) QDialog::accept();
}

// ---- Add / Modify RGB Character ----

AddModifyRGBCharWidget::AddModifyRGBCharWidget(CAddModifyRGBCharDialog& model, QWidget* parent)
    : QDialog(parent), m_model(model) {
  setWindowTitle(CAddModifyRGBCharDialog::kCaption);
  // The model is initialised before any box reads it: the path, the code boxes and the read-only
  // state below all come from it.
  model.OnInitDialog();
  auto* form = new QFormLayout(this);
  form->addRow("&Key:", m_key = new QLineEdit);
  form->addRow("&Value:", m_value = new QLineEdit);
  form->addRow("&ALT", m_alt = new QLineEdit);
  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(m_path = new QLineEdit(Q(model.pathBox)));
  auto* browse = new QPushButton("&Browse...");
  pathRow->addWidget(browse);
  form->addRow("&Path:", pathRow);
  form->addRow(OkCancelButtons(this));
  Show();
  m_key->installEventFilter(this);
  for (QLineEdit* box : {m_key, m_value, m_alt}) box->setReadOnly(model.CodeBoxesReadOnly());
  // With the three code boxes locked, the path is the one field left to edit.
  if (model.CodeBoxesReadOnly()) m_path->setFocus();
  // Each box drives the others only while it has the focus.
  const auto follow = [this](QLineEdit* box, void (CAddModifyRGBCharDialog::*changed)(const std::string&)) {
    // textEdited fires for user edits and not for setText, so the writes made by Show() do not
    // come back here; m_showing guards against the same loop.
    connect(box, &QLineEdit::textEdited, this, [this, box, changed](const QString& text) {
      if (m_showing || !box->hasFocus()) return;
      (m_model.*changed)(S(text));
      // Typing in the key box, for example, runs KeyChanged and then rewrites the value and ALT
      // boxes from the model.
      Show();
    });
  };
  follow(m_key, &CAddModifyRGBCharDialog::KeyChanged);
  follow(m_value, &CAddModifyRGBCharDialog::ValueChanged);
  follow(m_alt, &CAddModifyRGBCharDialog::AltChanged);
  connect(browse, &QPushButton::clicked, this, [this] {
    // The typed path is stored first, so the model holds the current text when BrowseFolder() is
    // asked.
    m_model.pathBox = S(m_path->text());
    const QString file = QFileDialog::getOpenFileName(this, "Open", Q(m_model.BrowseFolder()),
                                                      "Graphic Files (*.bmp *.301 *.gif *.jpg *.png *.tga *.tif *.psd);;All Files (*)");
    // A cancelled picker returns an empty string, and the path already in the box stays.
    if (!file.isEmpty()) m_path->setText(file);
  });
}

// Skips the box that has the focus, because setText would move the cursor to the end and drop the
// selection while the user types. During construction no box has the focus, so all three are
// filled.
void AddModifyRGBCharWidget::Show() {
  m_showing = true;
  if (!m_key->hasFocus()) m_key->setText(Q(m_model.keyBox));
  if (!m_value->hasFocus()) m_value->setText(Q(m_model.valueBox));
  if (!m_alt->hasFocus()) m_alt->setText(Q(m_model.altBox));
  m_showing = false;
}

bool AddModifyRGBCharWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_key && event->type() == QEvent::KeyPress) {
    const QString text = static_cast<QKeyEvent*>(event)->text();
    // Backspace gives 0x08 and the arrow keys give no text, so they pass by this check and keep
    // working.
    if (text.size() == 1 && text[0].unicode() >= 0x20 && text[0].unicode() < 0x100) {
      // True when the keystroke will replace the entire text. An empty box also has an empty
      // selection equal to its text, hence the second test.
      const bool whole = m_key->selectedText() == m_key->text() && !m_key->text().isEmpty();
      if (!CAddModifyEdit::AcceptsChar(S(m_key->text()), char(text[0].unicode()), whole)) return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void AddModifyRGBCharWidget::accept() {
  // The key is stored as one byte with the first character's code, not as UTF-8: U+00E9 becomes
  // the single byte 0xE9, where S() would give two. The value and ALT boxes need no copy here,
  // since their edits already went to the model.
  m_model.keyBox = m_key->text().isEmpty() ? std::string() : std::string(1, char(m_key->text()[0].unicode()));
  m_model.pathBox = S(m_path->text());
  if (m_model.OnOK()) QDialog::accept();
}

// ---- Font Browser ----

DisplayRGBFontWidget::DisplayRGBFontWidget(CDisplayRGBFont& model, QWidget* parent) : QDialog(parent), m_model(model) {
  setWindowTitle(CDisplayRGBFont::kCaption);
  model.OnInitDialog();
  auto* form = new QFormLayout(this);
  form->addRow("Name:", m_name = new QLineEdit(Q(model.name)));
  form->addRow("Hot Key:", m_hotKey = HotKeyBox(model.hotKey));
  form->addRow("Comments:", m_comments = new QPlainTextEdit(Q(model.comments)));
  form->addRow("Key Words:", m_keywords = new QLineEdit(Q(model.keywords)));
  for (QWidget* field : std::initializer_list<QWidget*>{m_name, m_hotKey, m_comments, m_keywords})
    field->setEnabled(model.FieldsEnabled());
  form->addRow("Key Assignments:", m_keys = new QListWidget);
  m_keys->setIconSize(QSize(CDisplayRGBFontList::kItemHeight - 20, CDisplayRGBFontList::kItemHeight - 20));
  m_keys->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_keys, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) { KeyListMenu(at); });
  m_keys->installEventFilter(this);
  form->addRow(OkCancelButtons(this));
  // Puts the hot key filter on the children so a press is caught whichever field has the focus. It
  // must follow the last addRow, because findChildren sees only widgets that exist by now.
  // Installing it a second time on m_keys does not make it run twice.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
  // The model rebuilds its items first and the widget is then redrawn from them. The callback
  // captures this, so it is usable only while the dialog exists.
  model.KeyList().refill = [this] {
    m_model.FillKeyList();
    ShowKeyList();
  };
  ShowKeyList();
}

void DisplayRGBFontWidget::ShowKeyList() {
  m_keys->clear();
  for (const RgbKeyItem& item : m_model.KeyList().items) {
    QImageReader reader(Q(item.path));
    const QImage picture = reader.read();
    // An unreadable picture is passed on as -1 by -1 and its row gets no icon, but the row is
    // still added. Row numbers therefore equal item indexes, which KeyListMenu and the typed
    // selection rely on.
    const auto lines = CDisplayRGBFontList::ItemLines(item, picture.isNull() ? -1 : picture.width(),
                                                      picture.isNull() ? -1 : picture.height());
    auto* row = new QListWidgetItem(Q(lines[0] + "\n" + lines[1] + "\n" + lines[2]));
    if (!picture.isNull()) row->setIcon(QPixmap::fromImage(picture));
    row->setSizeHint(QSize(0, CDisplayRGBFontList::kItemHeight));
    m_keys->addItem(row);
  }
}

void DisplayRGBFontWidget::KeyListMenu(const QPoint& at) {
  CDisplayRGBFontList& list = m_model.KeyList();
  if (list.document == nullptr || list.menuShowing) return;
  QListWidgetItem* item = m_keys->itemAt(at);
  // A click below the last row hits no item and is passed as row -1.
  const CDisplayRGBFontList::MenuState state = list.PrepareMenu(item ? m_keys->row(item) : -1);
  if (item) m_keys->setCurrentItem(item);
  QMenu menu;
  QAction* del = menu.addAction("&Delete");
  QAction* modify = menu.addAction("&Modify Char...");
  QAction* add = menu.addAction("&Add Char...");
  del->setEnabled(state.deleteEnabled);
  modify->setEnabled(state.modifyEnabled);
  // exec() runs its own event loop, so another menu request can arrive while this one is open; the
  // flag makes the test at the top refuse it.
  list.menuShowing = true;
  QAction* chosen = menu.exec(m_keys->viewport()->mapToGlobal(at));
  list.menuShowing = false;
  // Dismissing the menu gives a null action, which matches none of the three.
  if (chosen == del) list.OnDelete();
  else if (chosen == modify) list.OnAddOrModify(true);
  else if (chosen == add) list.OnAddOrModify(false);
}

bool DisplayRGBFontWidget::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Hot keys are tested first, so they win over both typing in a field and the code selection in
    // the key list. A negative choice means the key is no hot key.
    if (const int choice = FontHotKeyChoiceOf(*key); choice >= 0) {
      m_hotKey->setCurrentIndex(choice);
      return true;
    }
    // The limit of 0x100 makes the code fit the uint8_t cast. When SelectTypedCode answers false,
    // the list handles the key in its usual way.
    if (watched == m_keys && key->text().size() == 1 && key->text()[0].unicode() < 0x100 &&
        m_model.KeyList().SelectTypedCode(uint8_t(key->text()[0].unicode()))) {
      m_keys->setCurrentRow(m_model.KeyList().selected);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void DisplayRGBFontWidget::accept() {
  m_model.name = S(m_name->text());
  m_model.hotKey = S(m_hotKey->currentText());
  m_model.comments = S(m_comments->toPlainText());
  m_model.keywords = S(m_keywords->text());
  m_model.OnOK();
  QDialog::accept();
}

void DisplayRGBFontWidget::reject() {
  // Escape and the window's close button also end in reject(), so the model hears of those too.
  m_model.OnCancel();
  QDialog::reject();
}

void InstallRgbFontDialogs() {
  RgbFontDialogRunners runners;
  runners.create = [](CCreateRGBFontDialog& model) { return RunModalWidget<CreateRGBFontWidget>(model); };
  runners.character = [](CAddModifyRGBCharDialog& model) { return RunModalWidget<AddModifyRGBCharWidget>(model); };
  runners.editor = [](CDisplayRGBFont& model) { RunModalWidget<DisplayRGBFontWidget>(model); };
  runners.pickFolder = [](const std::string& title, std::string& folder) {
    const QString chosen =
        QFileDialog::getExistingDirectory(QApplication::activeWindow(), Q(title), {}, QFileDialog::ShowDirsOnly);
    // The folder is overwritten either way: cancelling leaves it empty and answers false, so the
    // caller must test the result first.
    folder = S(chosen);
    return !chosen.isEmpty();
  };
  SetRgbFontDialogRunners(std::move(runners));
}

}  // namespace kesto
