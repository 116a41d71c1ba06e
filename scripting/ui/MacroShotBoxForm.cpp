/*
 * Puts the macro shot box on screen: a list of macros beside tabs for description, script and
 * globals, a row of buttons, and the dialogs for saving, errors and short cuts. Operator actions
 * go to the model set by SetModel, and the model's changes come back through RowsChanged,
 * FieldsChanged and RecordingChanged, which update the widgets from it. List row numbers and model
 * row numbers are the same throughout. The flag m_filling marks the time when the panel writes to
 * its own widgets, so that their change signals are ignored.
 */
#include "scripting/ui/MacroShotBoxForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QScreen>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include "platform/Prompt.h"
#include "scripting/HotKeyText.h"
#include "scripting/ScriptEditorDoc.h"
#include "scripting/ScriptSite.h"
#include "scripting/ui/MacroButtonPictures.h"
#include "scripting/ui/ScriptEditorFrame.h"

namespace kesto {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Completes bare line feeds and leaves existing pairs alone, so text with mixed line ends does not
// get doubled carriage returns: LF alone becomes CR LF, CR LF stays as it is.
std::string Crlf(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// The icon colours of the rows, by image index (0 is none).
QIcon ShotBoxIcon(int image) {
  // The position in this table is the icon index that the rows and the short-cut dialog use, so
  // the order must stay. An index outside 1 to kIconCount - 1 yields an empty picture of the same
  // size, which keeps the texts aligned.
  static const QColor colours[CMacroShotBox::kIconCount] = {Qt::transparent, Qt::yellow, Qt::green, Qt::red,
                                                            Qt::cyan,        Qt::black,  Qt::white, Qt::blue,
                                                            Qt::gray};
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  if (image > 0 && image < CMacroShotBox::kIconCount) {
    QPainter painter(&pixmap);
    painter.setBrush(colours[image]);
    painter.setPen(Qt::darkGray);
    painter.drawEllipse(2, 2, 11, 11);
  }
  return QIcon(pixmap);
}

std::string IconLabel(int index) {
  std::string name;
  if (!CMacroShotBox::GetIconName(index, name) || name.empty()) return "<none>";
  for (size_t i = 1; i < name.size(); ++i) name[i] = char(std::tolower(static_cast<unsigned char>(name[i])));
  return name;
}

}  // namespace

// Builds a hot-key code from a Qt key: the low part is the key's virtual-key number, and the
// modifiers are bits added on top. Letters and digits have the same number in both systems, and F5
// becomes 112 + 4 = 116. A key that finds no number gives 0 whatever its modifiers, and SetHotKey
// takes 0 for no hot key.
uint32_t QtKeyToHotKeyCode(int key, Qt::KeyboardModifiers modifiers) {
  int virtualKey = 0;
  if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)) virtualKey = key;
  else if (key >= Qt::Key_F1 && key <= Qt::Key_F24) virtualKey = 112 + (key - Qt::Key_F1);
  if (virtualKey == 0) {
    // The remaining keys are found by running HotKeyCodeToQt backwards: the first code from 8 to
    // 95 that maps to this key wins, so the two directions agree for them. Codes from 96 up are
    // not accepted in this search.
    for (int candidate = 8; candidate < 256 && virtualKey == 0; ++candidate) {
      int qtKey = 0;
      Qt::KeyboardModifiers ignored;
      if (HotKeyCodeToQt(uint32_t(candidate), qtKey, ignored) && qtKey == key && candidate < 96) virtualKey = candidate;
    }
  }
  if (virtualKey == 0) return 0;
  // Qt reports a keypad digit as the plain digit plus a flag, so keypad 5 arrives as 53 and leaves
  // as 96 + 5 = 101, distinct from the 5 above the letters.
  if ((modifiers & Qt::KeypadModifier) && virtualKey >= '0' && virtualKey <= '9') virtualKey = 96 + (virtualKey - '0');
  uint32_t code = uint32_t(virtualKey);
  if (modifiers & Qt::ShiftModifier) code |= kHotKeyShift;
  if (modifiers & Qt::ControlModifier) code |= kHotKeyCtrl;
  if (modifiers & Qt::AltModifier) code |= kHotKeyAlt;
  return code;
}

// ---- the controls ----

CMacroHotKeyCtrl::CMacroHotKeyCtrl(QWidget* parent) : QKeySequenceEdit(parent) {
  // One key with its modifiers: the first combination is the hot key.
  connect(this, &QKeySequenceEdit::keySequenceChanged, this, &CMacroHotKeyCtrl::HotKeyChanged);
}

uint32_t CMacroHotKeyCtrl::HotKey() const {
  if (keySequence().isEmpty()) return 0;
  const QKeyCombination combination = keySequence()[0];
  return QtKeyToHotKeyCode(combination.key(), combination.keyboardModifiers());
}

void CMacroHotKeyCtrl::SetHotKey(uint32_t code) {
  int key = 0;
  Qt::KeyboardModifiers modifiers;
  setKeySequence(code && HotKeyCodeToQt(code, key, modifiers) ? QKeySequence(QKeyCombination(modifiers, Qt::Key(key)))
                                                              : QKeySequence());
}

void CMacroHotKeyCtrl::keyReleaseEvent(QKeyEvent* event) {
  QKeySequenceEdit::keyReleaseEvent(event);
  emit HotKeyChanged();
}

// setDown changes the companion's look without emitting a click: Stop appears pressed together
// with Record, but its action does not run.
void CRecordButton::mousePressEvent(QMouseEvent* event) {
  CImageButton::mousePressEvent(event);
  if (m_companion) m_companion->setDown(true);
}

void CRecordButton::mouseReleaseEvent(QMouseEvent* event) {
  CImageButton::mouseReleaseEvent(event);
  if (m_companion) m_companion->setDown(false);
}

// ---- the dialogs ----

CMacroFileDialog::CMacroFileDialog(MacroSaveRequest& request, std::vector<std::string> noQuestion,
                                   const std::string& note, QWidget* parent)
    : QDialog(parent), m_request(request), m_model(request, std::move(noQuestion)) {
  setWindowTitle(Q(request.title));
  auto* layout = new QVBoxLayout(this);
  m_files = new QFileDialog(this);
  // QFileDialog is a window by default; the plain widget flag and the non-native form let it sit
  // inside this dialog's layout above the extra fields. Its own overwrite question is off because
  // FileChosen asks the model's question instead.
  m_files->setWindowFlags(Qt::Widget);
  m_files->setOption(QFileDialog::DontUseNativeDialog);
  m_files->setOption(QFileDialog::DontConfirmOverwrite);
  m_files->setOption(QFileDialog::ReadOnly, false);
  m_files->setAcceptMode(QFileDialog::AcceptSave);
  QStringList filters;
  for (const auto& [text, pattern] : m_model.Filters()) filters << Q(text);
  m_files->setNameFilters(filters);
  m_files->selectNameFilter(filters.value(m_model.FilterIndex()));
  m_files->setDefaultSuffix(Q(m_model.DefaultExtension()));
  if (!request.initialName.empty()) m_files->selectFile(Q(request.initialName));
  layout->addWidget(m_files);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("Auto E&xecute", this));
  m_autoExecute = new QComboBox(this);
  m_autoExecute->setEditable(true);
  for (const std::string& name : request.macroNames) m_autoExecute->addItem(Q(name));
  m_autoExecute->setEditText(Q(request.onLoad));
  row->addWidget(m_autoExecute, 1);
  m_globals = new QCheckBox("Save &Globals", this);
  m_globals->setChecked(request.saveGlobals);
  m_globals->setEnabled(request.offerGlobals);
  row->addWidget(m_globals);
  m_reset = new QCheckBox("Reset when loaded", this);
  m_reset->setChecked(request.reset);
  row->addWidget(m_reset);
  layout->addLayout(row);
  auto* noteLine = new QLabel(Q(note), this);
  noteLine->setStyleSheet("color: red");
  noteLine->setVisible(!note.empty());
  layout->addWidget(noteLine);
  // Called by hand before the signals are connected, so that the extra fields match the starting
  // filter.
  FilterChosen(filters.value(m_model.FilterIndex()));
  connect(m_files, &QFileDialog::filterSelected, this, &CMacroFileDialog::FilterChosen);
  connect(m_files, &QFileDialog::fileSelected, this, &CMacroFileDialog::FileChosen);
  connect(m_files, &QFileDialog::rejected, this, &QDialog::reject);
}

// Finds the filter by its text, since the signal carries no index; an unknown text counts as the
// first filter. The typed name must reach the model before SelectFilter, so that the new extension
// goes onto what is typed now. The bare file name is put back afterwards, without its directory.
void CMacroFileDialog::FilterChosen(const QString& filter) {
  int index = 0;
  for (size_t i = 0; i < m_model.Filters().size(); ++i)
    if (Q(m_model.Filters()[i].first) == filter) index = int(i);
  // The typed name follows the filter's extension.
  const QStringList typed = m_files->selectedFiles();
  if (!typed.isEmpty()) m_model.SetFileName(typed.front().toStdString());
  m_model.SelectFilter(index);
  m_autoExecute->setEnabled(m_model.AutoExecuteEnabled());
  m_reset->setEnabled(m_model.ResetEnabled());
  m_files->setDefaultSuffix(Q(m_model.DefaultExtension()));
  if (!m_model.FileName().empty()) m_files->selectFile(Q(std::filesystem::path(m_model.FileName()).filename().string()));
}

void CMacroFileDialog::FileChosen(const QString& path) {
  const std::string chosen = path.toStdString();
  std::error_code error;
  // The overload with an error code keeps a failed look at the disk from throwing; the file then
  // counts as not existing.
  const std::string question = m_model.OverwriteQuestion(chosen, std::filesystem::exists(chosen, error));
  if (!question.empty()) {
    const bool replace = askReplace ? askReplace(question) : AskUser(question, "Save As", MB_YESNO) == IDYES;
    if (!replace) {
      // The file dialog hides itself when it accepts a name, hence the show. The request is still
      // untouched at this point, as it is written only after the question is settled.
      m_files->show();  // No keeps the dialog open
      return;
    }
  }
  m_request.path = chosen;
  // A field that the chosen filter disables may still show a value; it is stored as empty or
  // false.
  m_request.onLoad = m_model.AutoExecuteEnabled() ? m_autoExecute->currentText().toStdString() : std::string();
  m_request.reset = m_model.ResetEnabled() && m_reset->isChecked();
  m_request.saveGlobals = m_globals->isChecked();
  accept();
}

CMacroSaveStatusDlg::CMacroSaveStatusDlg(const std::string& text, const std::vector<SaveStatusLine>& lines,
                                         QWidget* parent)
    : QDialog(parent) {
  setWindowTitle("Macro Status");
  auto* layout = new QVBoxLayout(this);
  auto* message = new QPlainTextEdit(Q(Crlf(text)), this);
  message->setReadOnly(true);
  layout->addWidget(message);
  auto* list = new QTreeWidget(this);
  list->setHeaderLabels({"Macro", "Rename", "Status"});
  for (int column = 0; column < 3; ++column) list->setColumnWidth(column, 80);
  for (const SaveStatusLine& line : lines)
    list->addTopLevelItem(new QTreeWidgetItem({Q(line.macro), Q(line.rename), Q(line.status)}));
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* yes = buttons->addButton("&Yes", QDialogButtonBox::YesRole);
  QPushButton* no = buttons->addButton("&No", QDialogButtonBox::NoRole);
  QPushButton* cancel = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
  // Yes and No both accept, so the result of exec does not tell them apart: callers must read
  // Answer, which is 1 for Yes, 0 for No and -1 for Cancel.
  connect(yes, &QPushButton::clicked, this, [this] { m_answer = 1, accept(); });
  connect(no, &QPushButton::clicked, this, [this] { m_answer = 0, accept(); });
  connect(cancel, &QPushButton::clicked, this, [this] { m_answer = -1, reject(); });
  layout->addWidget(buttons);
}

CMacroSourceDlg::CMacroSourceDlg(const std::string& text, QWidget* parent) : QDialog(parent) {
  setWindowTitle("Macros");
  auto* layout = new QVBoxLayout(this);
  auto* message = new QPlainTextEdit(Q(Crlf(text)), this);
  message->setReadOnly(true);
  layout->addWidget(message);
  auto* buttons = new QHBoxLayout;
  auto* shotBox = new QPushButton("Shot &Box", this);
  auto* source = new QPushButton("&Source Code", this);
  shotBox->setDefault(true);
  // These results go back through exec to ShowMacroError; leaving by Escape or the close button
  // gives 0, no choice.
  connect(shotBox, &QPushButton::clicked, this, [this] { done(100); });
  connect(source, &QPushButton::clicked, this, [this] { done(101); });
  buttons->addWidget(shotBox);
  buttons->addWidget(source);
  layout->addLayout(buttons);
}

CMacroShortCuts::CMacroShortCuts(uint32_t hotKey, int icon, QWidget* parent) : QDialog(parent), m_icon(icon) {
  setWindowTitle("Macro Short Cuts");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Hot &Key", this));
  m_hotKey = new CMacroHotKeyCtrl(this);
  m_hotKey->SetHotKey(hotKey);
  layout->addWidget(m_hotKey);
  layout->addWidget(new QLabel("&Icon", this));
  auto* icons = new QListWidget(this);
  for (int i = 0; i < CMacroShotBox::kIconCount; ++i) icons->addItem(new QListWidgetItem(ShotBoxIcon(i), Q(IconLabel(i))));
  icons->setCurrentRow(std::max(icon, 0));
  // Connected after the starting row is set: a caller's icon of -1 shows row 0 but stays -1 in
  // m_icon until the operator picks another row.
  connect(icons, &QListWidget::currentRowChanged, this, [this](int row) { m_icon = row; });
  layout->addWidget(icons);
  auto* apply = new QPushButton("&Apply", this);
  connect(apply, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(apply);
}

// ---- the panel ----

CMacroShotBoxForm::CMacroShotBoxForm(HotKeyService& keys, QWidget* parent) : QWidget(parent), ShotBoxHotKeys(keys) {
  setWindowTitle("Macro Shot Box");
  // Without tracking, moves arrive only while a button is held, and the cursor could not change
  // over the split.
  setMouseTracking(true);
  m_list = new QTreeWidget(this);
  m_list->setHeaderLabels({"Macro", "Hotkey", "File"});
  m_list->setColumnWidth(0, 80);
  m_list->setColumnWidth(1, 60);
  m_list->setColumnWidth(2, 400);
  m_list->setRootIsDecorated(false);
  m_list->setContextMenuPolicy(Qt::CustomContextMenu);
  // A double click runs the macro, so editing a name starts from Rename in the row menu, which
  // calls editItem.
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_list->installEventFilter(this);
  connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CMacroShotBoxForm::RowChosen);
  connect(m_list, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item) { RunRow(m_list->indexOfTopLevelItem(item)); });
  connect(m_list, &QTreeWidget::customContextMenuRequested, this, &CMacroShotBoxForm::ShowRowMenu);
  connect(m_list, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    if (m_filling || column != 0 || m_model == nullptr) return;
    std::string refusal;
    const int row = m_list->indexOfTopLevelItem(item);
    if (!RenameRow(row, item->text(0).toStdString(), refusal)) Box(refusal);
    RowsChanged();
  });

  AddButton("New", "Insert new macro");
  AddButton("Stop", "Stop playing/recording macro");
  AddButton("Play", "Play selected macro");
  auto* record = new CRecordButton(this);
  record->setText("Record");
  record->setToolTip("Record into selected macro");
  record->LoadBitmaps(MacroButtonStrip("Record"), true);
  // Record is not made by AddButton because of its type, yet it must be in the map: Relayout and
  // UpdateButtons dereference their entries without a test.
  m_buttons["Record"] = record;
  AddButton("Save", "Save all macros to file");
  AddButton("Clear", "Clear all macros");
  AddButton("Reset", "Reset Macro Engine and Globals");
  record->SetCompanion(m_buttons["Stop"]);

  m_tabs = new QTabWidget(this);
  m_description = new QPlainTextEdit;
  m_script = new QPlainTextEdit;
  m_globals = new QPlainTextEdit;
  m_tabs->addTab(m_description, "Description");
  m_tabs->addTab(m_script, "Script");
  m_tabs->addTab(m_globals, "Globals");
  QFont font("Courier New");
  font.setPixelSize(14);
  m_script->setFont(font);
  m_script->installEventFilter(this);
  m_globals->installEventFilter(this);
  connect(m_tabs, &QTabWidget::currentChanged, this, [this](int tab) { ShowTab(tab, true); });

  auto edited = [this](QPlainTextEdit* field) {
    connect(field, &QPlainTextEdit::textChanged, this, [this, field] {
      if (m_filling || m_model == nullptr) return;
      if (field == m_description) m_model->DescriptionField() = field->toPlainText().toStdString();
      if (field == m_script) {
        m_model->ScriptField().SetText(field->toPlainText().toStdString());
        // Text past the field's limit lifts it, as the panel's own source edits do.
        if (m_model->ScriptField().GetLength() > m_model->ScriptField().GetLimit()) {
          m_model->ScriptField().SetLimit(m_model->ScriptField().GetLength());
          Box("Increasing character limit in Script tab\n\n Please redo the paste if one is in progress");
        }
      }
      // Globals belong to no single macro, so typing there leaves before MarkEdited and does not
      // mark the selected one as edited.
      if (field == m_globals) {
        m_model->GlobalsField() = field->toPlainText().toStdString();
        return;
      }
      m_model->MarkEdited();
    });
  };
  edited(m_description);
  edited(m_script);
  edited(m_globals);

  connect(m_buttons["New"], &QToolButton::clicked, this, [this] {
    if (m_model) m_model->NewMacro();
  });
  connect(m_buttons["Stop"], &QToolButton::clicked, this, [this] {
    if (!m_model) return;
    m_model->SetRecording(false);
    AbortMacro();
    UpdateButtons();
  });
  connect(m_buttons["Play"], &QToolButton::clicked, this, [this] { RunRow(SelectedRow()); });
  connect(record, &QToolButton::clicked, this, [this] {
    if (m_model) m_model->Record();
    UpdateButtons();
  });
  connect(m_buttons["Save"], &QToolButton::clicked, this, [this] {
    if (m_model) m_model->SaveAllWithReport();
  });
  for (const char* name : {"Clear", "Reset"})
    connect(m_buttons[name], &QToolButton::clicked, this, [this] {
      if (m_model) m_model->ClearAll();
    });
  ShowTab(0, false);
  resize(620, 300);
}

CMacroShotBoxForm::~CMacroShotBoxForm() = default;

void CMacroShotBoxForm::SetModel(CMacroShotBox* model) {
  m_model = model;
  if (m_model == nullptr) return;
  // Edits made while the panel fills are none of the operator's: the bit goes once the queue is
  // through.
  m_model->SetState(CMacroShotBox::kFirstInit, true);
  // By the time this runs another model may be set; the pointer is compared first, so the earlier
  // one is not touched.
  QTimer::singleShot(0, this, [this, model] {
    if (m_model == model) m_model->SetState(CMacroShotBox::kFirstInit, false);
  });
  RowsChanged();
  FieldsChanged();
  ShowTab(0, false);
}

void CMacroShotBoxForm::PostReloadStale() {
  QTimer::singleShot(0, this, [this] {
    if (m_model) m_model->Library().ReloadIfStale();
  });
}

void CMacroShotBoxForm::ApplyStoredPosition(bool restoreFirst) {
  if (restoreFirst) {
    setUpdatesEnabled(false);
    RestoreState();
    setUpdatesEnabled(true);
    Relayout();
    return;
  }
  RestoreState();
  update();
}

// The name serves three purposes: caption, key in m_buttons and symbol name. It must be one that
// MacroButtonStrip knows, or the button is given a null image.
QToolButton* CMacroShotBoxForm::AddButton(const char* name, const char* tip) {
  auto* button = new CImageButton(this);
  button->setText(name);
  button->setToolTip(tip);
  button->LoadBitmaps(MacroButtonStrip(name), true);
  m_buttons[name] = button;
  return button;
}

QToolButton* CMacroShotBoxForm::Button(const char* name) const {
  auto found = m_buttons.find(name);
  return found == m_buttons.end() ? nullptr : found->second;
}

int CMacroShotBoxForm::SelectedRow() const {
  const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
  return selected.isEmpty() ? -1 : m_list->indexOfTopLevelItem(selected.front());
}

void CMacroShotBoxForm::Box(const std::string& text) {
  if (showBox) showBox(text);
  else AskUser(text, "Kesto", MB_OK | MB_ICONWARNING);
}

// Rebuilds the whole list in the model's row order; indexOfTopLevelItem is used as a model row
// elsewhere, so the list must not be sorted or filtered on its own. Clearing and selecting can
// raise the selection signal, which RowChosen ignores while m_filling is set.
void CMacroShotBoxForm::RowsChanged() {
  if (m_model == nullptr) return;
  m_filling = true;
  m_list->clear();
  for (const CMacroShotBox::Row& row : m_model->Rows()) {
    auto* item = new QTreeWidgetItem({Q(row.entry->name), Q(row.hotKeyText), Q(row.where)});
    item->setIcon(0, ShotBoxIcon(row.image));
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    m_list->addTopLevelItem(item);
  }
  if (QTreeWidgetItem* selected = m_list->topLevelItem(m_model->SelectedRow())) selected->setSelected(true);
  m_filling = false;
  UpdateButtons();
}

void CMacroShotBoxForm::FieldsChanged() {
  if (m_model == nullptr) return;
  m_filling = true;
  auto put = [](QPlainTextEdit* field, const std::string& text) {
    // setPlainText resets the cursor and the undo history, so an equal text is left alone.
    if (field->toPlainText().toStdString() != text) field->setPlainText(Q(text));
  };
  put(m_description, m_model->DescriptionField());
  put(m_script, m_model->ScriptField().GetText());
  m_filling = false;
}

void CMacroShotBoxForm::RowChosen() {
  if (m_filling || m_model == nullptr) return;
  const int row = SelectedRow();
  if (row == m_model->SelectedRow()) return;
  // The edits must be stored before LoadEntry, while the model still points to the row they were
  // made in; afterwards the fields belong to the new row. During a deletion or a selection made by
  // the program they are not stored.
  if (!(m_model->State() & (CMacroShotBox::kDeleting | CMacroShotBox::kProgrammatic))) m_model->StoreEdits();
  m_model->LoadEntry(row);
  m_model->SetState(CMacroShotBox::kStored, false);
  m_model->SetRecording(false);
  UpdateButtons();
}

void CMacroShotBoxForm::RunRow(int row) {
  if (m_model == nullptr) return;
  ShotBoxEntry* entry = m_model->EntryAt(row);
  if (entry == nullptr) return;
  // The fields may be ahead of the entry; storing them first makes the macro run as the operator
  // sees it.
  if (row == m_model->SelectedRow()) m_model->StoreEdits();
  (void)m_model->RunEntry(entry);  // failures reach the error box through the model
}

// While a macro runs or is recorded, Stop alone of these four buttons is enabled; otherwise Stop
// is off, and Play and Record also need a selected entry. Nothing here watches the engine, so this
// has to be called again when one of these states changes.
void CMacroShotBoxForm::UpdateButtons() {
  const bool running = IsMacroRunning();
  const bool recording = m_model && m_model->IsRecording();
  const bool busy = running || recording;
  const bool selected = m_model && m_model->EntryAt(m_model->SelectedRow()) != nullptr;
  m_buttons["Stop"]->setEnabled(busy);
  m_buttons["New"]->setEnabled(!busy);
  m_buttons["Play"]->setEnabled(!busy && selected);
  m_buttons["Record"]->setEnabled(!busy && selected);
}

void CMacroShotBoxForm::ShowTab(int tab, bool focus) {
  if (tab < 0 || tab > 2) return;
  // A change of tab emits currentChanged, which calls back into ShowTab; the second call finds the
  // tab already current, so the calls end there.
  if (m_tabs->currentIndex() != tab) m_tabs->setCurrentIndex(tab);
  if (focus) m_tabs->currentWidget()->setFocus();
}

// Takes the text the operator has typed into the list. The row itself is skipped in the
// comparison, so a change of case alone, from scan to Scan, is allowed. The entry is not changed
// until both checks have passed.
bool CMacroShotBoxForm::RenameRow(int row, const std::string& name, std::string& refusal) {
  ShotBoxEntry* entry = m_model ? m_model->EntryAt(row) : nullptr;
  if (entry == nullptr || name.empty()) return false;
  for (size_t other = 0; other < m_model->Rows().size(); ++other) {
    const ShotBoxEntry& candidate = *m_model->Rows()[other].entry;
    if (int(other) == row) continue;
    if (QString::compare(Q(candidate.name), Q(name), Qt::CaseInsensitive) == 0) {
      refusal = "Macro name must be unique!";
      return false;
    }
  }
  if (CMacroLibrary::ValidateName(name) != 0) {
    refusal = "Invalid macro name!";
    return false;
  }
  m_model->RestoreKeyboardAfterRename();
  entry->name = name;
  // The stamp is at least 1, so an edited entry has a nonzero one even when the tick count happens
  // to be 0.
  entry->edited = std::max<uint32_t>(MacroTickCount(), 1);
  if (entry->document) entry->document->SetModified(true);
  m_model->LoadEntry(row);
  return true;
}

void CMacroShotBoxForm::ShowRowMenu(const QPoint& at) {
  if (m_model == nullptr) return;
  QTreeWidgetItem* item = m_list->itemAt(at);
  const int row = item ? m_list->indexOfTopLevelItem(item) : -1;
  ShotBoxEntry* entry = m_model->EntryAt(row);
  // Selecting the item runs RowChosen, which loads the row into the model. SaveMacro and
  // EditHotKey take no row number, so the model's selection must already be the clicked row when a
  // menu command reaches them.
  if (entry && row != m_model->SelectedRow()) item->setSelected(true);
  QMenu menu(this);
  QAction* source = menu.addAction("&Script Code...");
  source->setEnabled(entry && entry->document);
  QAction* remove = menu.addAction("&Delete...");
  QAction* save = menu.addAction("Save Macro...");
  QAction* hotKey = menu.addAction("&Hot Key...");
  hotKey->setEnabled(entry != nullptr);
  QAction* rename = menu.addAction("&Rename");
  QAction* chosen = menu.exec(m_list->viewport()->mapToGlobal(at));
  if (chosen == nullptr || entry == nullptr) return;
  if (chosen == remove) m_model->DeleteEntry(row, true);
  else if (chosen == save) {
    const int32_t result = m_model->SaveMacro();
    if (result != 0 && uint32_t(result) != kMacroErrAbort) ShowError("Error saving macro changes");
  } else if (chosen == hotKey) {
    CMacroShortCuts dialog(entry->hotKey, entry->icon, this);
    if (dialog.exec() == QDialog::Accepted) {
      m_model->EditHotKey(dialog.HotKey(), dialog.Icon());
      m_model->MarkEdited();
    }
  } else if (chosen == rename) {
    if (GetMacroEngineHost().IsLogging()) GetMacroEngineHost().WriteLog("Macros", 3, "Renaming macro " + entry->name);
    m_model->SwitchKeyboardForRename();
    // This only opens the cell editor; the new name comes later through itemChanged and RenameRow.
    m_list->editItem(item, 0);
  } else if (chosen == source && entry->document) {
    CScriptEditorFrame* frame = ShowScriptEditor(*entry->document);
    frame->View()->GoToOffset(m_model->Library().FindSourceOffset(entry->document, entry->name));
  }
}

// The two replaceable handlers go first: answerMacroError may choose a result, while showBox just
// shows the text and counts as no choice. The dialog comes up when neither is set, and results
// other than the two known ones become 0.
int CMacroShotBoxForm::ShowMacroError(const std::string& text, ShotBoxEntry* entry) {
  (void)entry;
  if (answerMacroError) return answerMacroError(text);
  if (showBox) {
    showBox(text);
    return 0;
  }
  CMacroSourceDlg dialog(text, this);
  const int answer = dialog.exec();
  return answer == kErrorShotBox || answer == kErrorSourceCode ? answer : 0;
}

void CMacroShotBoxForm::ShowScriptLine(int line) {
  QWidget* frame = window();
  frame->show();
  frame->raise();
  frame->activateWindow();
  ShowTab(kScriptTab, true);
  const QTextBlock block = m_script->document()->findBlockByNumber(std::max(line, 1) - 1);
  QTextCursor cursor(block.isValid() ? block : m_script->document()->lastBlock());
  cursor.movePosition(QTextCursor::StartOfBlock);
  m_script->setTextCursor(cursor);
  m_script->ensureCursorVisible();
  m_script->setFocus();
}

void CMacroShotBoxForm::ShowSourceLine(CScriptEditorDoc& document, int line) {
  if (CScriptEditorFrame* frame = ShowScriptEditor(document)) frame->View()->GoToLine(line);
}

void CMacroShotBoxForm::RecordingChanged(bool on) {
  (void)on;
  UpdateButtons();
}

// Keeps one timer per id, made at first use; starting a running one begins its interval anew with
// the given length.
void CMacroShotBoxForm::StartTimer(int id, int milliseconds) {
  QTimer*& timer = m_timers[id];
  if (timer == nullptr) {
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, id] {
      if (m_model) m_model->OnTimer(id);
    });
  }
  timer->start(milliseconds);
}

void CMacroShotBoxForm::StopTimer(int id) {
  // An unknown id leaves a null entry in the map, which StartTimer treats as a timer still to be
  // made.
  if (QTimer* timer = m_timers[id]) timer->stop();
}

bool CMacroShotBoxForm::ChooseSaveTarget(MacroSaveRequest& request, bool& failed) {
  failed = false;
  if (chooseSaveTarget) return chooseSaveTarget(request);
  CMacroFileDialog dialog(request, {GetDefaultMacroFilePath()}, std::string(), this);
  return dialog.exec() == QDialog::Accepted && !request.path.empty();
}

int CMacroShotBoxForm::AskSaveStatus(const std::string& text, const std::vector<SaveStatusLine>& lines) {
  if (askSaveStatus) return askSaveStatus(text, lines);
  CMacroSaveStatusDlg dialog(text, lines, this);
  dialog.exec();
  return dialog.Answer();
}

void CMacroShotBoxForm::ShowError(const std::string& text) {
  if (showBox) showBox(text);
  else AskUser(text, "Kesto Error", MB_OK | MB_ICONERROR);
}

bool CMacroShotBoxForm::PostRefresh(CScriptEditorDoc* document) {
  // The document may be gone when this runs, so its pointer is looked up in the library before the
  // refresh uses it. The true result means posted, not refreshed.
  QTimer::singleShot(0, this, [this, document] {
    if (m_model && m_model->Library().IsRegistered(document)) m_model->RefreshDocument(document, false);
  });
  return true;
}

void CMacroShotBoxForm::SetRedraw(bool on) { m_list->setUpdatesEnabled(on); }

// ---- layout, split and kept place ----

void CMacroShotBoxForm::SetListWidth(int width) {
  m_listWidth = ClampShotBoxListWidth(width, kTemplateListWidth);
  Relayout();
}

void CMacroShotBoxForm::Relayout() {
  // A width of 0 stands for one not chosen yet; the first layout then takes a third, 206 of 620,
  // before clamping.
  if (m_listWidth == 0) m_listWidth = ClampShotBoxListWidth(width() / 3, kTemplateListWidth);
  constexpr int kButtonRow = 40;
  const ShotBoxLayout layout = LayoutShotBox(width(), height(), m_listWidth, kButtonRow, kButtonRow);
  m_list->setGeometry(layout.list.left, layout.list.top, layout.list.Width(), layout.list.Height());
  m_tabs->setGeometry(layout.tabs.left, layout.tabs.top, layout.tabs.Width(), layout.tabs.Height());
  int x = 11;
  for (const char* name : {"New", "Stop", "Play", "Record", "Save", "Clear", "Reset"}) {
    QToolButton* button = m_buttons[name];
    // Buttons are placed left to right with a gap of 4: after a first one 48 wide at 11, the next
    // starts at 63.
    const int w = std::max(button->sizeHint().width(), 48);
    button->setGeometry(x, layout.buttonBottom - 24, w, 24);
    x += w + 4;
  }
}

void CMacroShotBoxForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!isMinimized()) Relayout();
}

void CMacroShotBoxForm::mousePressEvent(QMouseEvent* event) {
  const QRect list = m_list->geometry();
  // QRect::right is one less than left plus width, so the edges are computed: a list at 11 with
  // width 200 ends at 211, not 210.
  const ShotBoxRect rect{list.left(), list.top(), list.left() + list.width(), list.top() + list.height()};
  if (event->button() == Qt::LeftButton && IsOnShotBoxSplit(int(event->position().x()), rect)) {
    m_dragging = true;
    return;
  }
  QWidget::mousePressEvent(event);
}

void CMacroShotBoxForm::mouseMoveEvent(QMouseEvent* event) {
  const QRect list = m_list->geometry();
  const ShotBoxRect rect{list.left(), list.top(), list.left() + list.width(), list.top() + list.height()};
  setCursor(m_dragging || IsOnShotBoxSplit(int(event->position().x()), rect) ? Qt::SizeHorCursor : Qt::ArrowCursor);
  QWidget::mouseMoveEvent(event);
}

void CMacroShotBoxForm::mouseReleaseEvent(QMouseEvent* event) {
  if (m_dragging) {
    m_dragging = false;
    // The split moves on release, not during the drag. The pointer's x less the left margin of 11
    // is the wanted width: a release at 251 asks for 240, which SetListWidth then clamps.
    SetListWidth(int(event->position().x()) - 11);
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void CMacroShotBoxForm::closeEvent(QCloseEvent* event) {
  // Closing only hides the panel: the shot box lives as long as the macro engine.
  event->ignore();
  hide();
}

bool CMacroShotBoxForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    // Copy, paste, cut and undo belong to the fields, not to the main window's commands.
    auto* key = static_cast<QKeyEvent*>(event);
    // Accepting the override makes Qt deliver the key as an ordinary press to the field, and false
    // lets the event go on to it. The modifiers must be Ctrl exactly, so Ctrl+Shift+Z is not
    // claimed here.
    if (key->modifiers() == Qt::ControlModifier &&
        (key->key() == Qt::Key_C || key->key() == Qt::Key_V || key->key() == Qt::Key_X || key->key() == Qt::Key_Z ||
         key->key() == Qt::Key_A)) {
      event->accept();
      return false;
    }
  }
  if (watched == m_list && event->type() == QEvent::KeyPress && m_model) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Delete) {
      m_model->DeleteEntry(SelectedRow(), true);
      return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      RunRow(SelectedRow());
      return true;
    }
  }
  // Leaving the script or the globals field hands its text to the model; the event still goes on
  // to the widget.
  if (event->type() == QEvent::FocusOut && m_model) {
    if (watched == m_script) m_model->StoreEdits();
    if (watched == m_globals) m_model->SyncGlobalsEdit(false);
  }
  return QWidget::eventFilter(watched, event);
}

int32_t CMacroShotBoxForm::SaveState() const {
  ShotBoxWindowState state;
  // A minimised window's own geometry is not the place to come back to, so the normal one is
  // preferred where Qt knows it.
  const QRect frame = normalGeometry().isValid() ? normalGeometry() : geometry();
  state.position = {frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()};
  for (int column = 0; column < m_list->columnCount(); ++column) state.columns.push_back(m_list->columnWidth(column));
  state.listWidth = m_listWidth;
  state.show = !isVisible() ? ShotBoxShow::Hidden : isMinimized() ? ShotBoxShow::Minimised : ShotBoxShow::Shown;
  return SaveShotBoxWindowState(state);
}

int32_t CMacroShotBoxForm::RestoreState() {
  ShotBoxWindowState state;
  const int32_t result = RestoreShotBoxWindowState(state);
  if (result != 0) {
    hide();
    return result;
  }
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
  const ShotBoxRect area{work.left(), work.top(), work.left() + work.width(), work.top() + work.height()};
  ShotBoxRect rect = state.position;
  const int caption = style() ? style()->pixelMetric(QStyle::PM_TitleBarHeight) : 22;
  // FitShotBoxRect may change the rectangle to suit the screen; when it refuses, or no position
  // was kept, the window stays where it is.
  if (state.hasPosition && FitShotBoxRect(rect, area, caption))
    setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
  for (size_t column = 0; column < state.columns.size() && int(column) < m_list->columnCount(); ++column)
    m_list->setColumnWidth(int(column), state.columns[column]);
  // Follows setGeometry, since the new list width is laid out within the panel's width; showing
  // comes last so that the panel appears already arranged.
  if (state.listWidth > 0) SetListWidth(state.listWidth);
  switch (state.show) {
    case ShotBoxShow::Minimised:
    case ShotBoxShow::MainMinimised: showMinimized(); break;
    case ShotBoxShow::Shown: show(); break;
    case ShotBoxShow::Hidden: hide(); break;
  }
  return 0;
}

}  // namespace kesto
