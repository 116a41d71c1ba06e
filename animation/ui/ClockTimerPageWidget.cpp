/*
 * Shows a CClockTimerDlg as a page, and supplies the views for the two dialogs that its model
 * opens through registered runner functions. Most handlers pass the user's input to the model and
 * then call ShowPage, which rewrites the controls from it; typed text is handed over without a
 * redraw or once editing ends. Hot keys are installed when the page is shown and removed when it
 * is hidden or destroyed. The model is used as late as the destructor, so it must outlive the
 * widget.
 */
#include "animation/ui/ClockTimerPageWidget.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "animation/ClockTimerDlg.h"
#include "animation/ClockTimerDownDlg.h"
#include "animation/ui/ClockTimerActionView.h"

namespace kesto {
namespace {

// Qt reads the bytes as UTF-8, and toStdString turns them back the same way.
QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// Runs the options dialog on the given model and returns true on OK. Choices are written to the
// model as they are made, while a typed file path is stored on OK, so after false the caller
// cannot assume the model is unchanged.
bool RunClockTimerDownDialogView(CClockTimerDownDlg& model, QWidget* parent) {
  QDialog dialog(parent);
  dialog.setObjectName("TimerDownOptions");
  dialog.setWindowTitle(CClockTimerDownDlg::kTitle);
  auto* grid = new QGridLayout(&dialog);
  auto* none = new QRadioButton("No &Action");
  auto* sound = new QRadioButton("Sound Effect");
  auto* gpi = new QRadioButton("&GPI");
  auto* choices = new QButtonGroup(&dialog);
  // The button ids are the model's choice constants, so a clicked id goes to SetChoice as it is
  // and show can find the button from model.choice.
  choices->addButton(none, CClockTimerDownDlg::kNoAction);
  choices->addButton(sound, CClockTimerDownDlg::kSound);
  choices->addButton(gpi, CClockTimerDownDlg::kGpi);
  auto* file = new QLineEdit(Q(model.file));
  auto* browse = new QPushButton("...");
  auto* test = new QPushButton("Test");
  auto* gpis = new QComboBox;
  for (const auto& entry : model.GpiEntries()) gpis->addItem(Q(entry.text));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  grid->addWidget(none, 0, 0);
  grid->addWidget(sound, 1, 0);
  grid->addWidget(file, 1, 1);
  grid->addWidget(browse, 1, 2);
  grid->addWidget(test, 1, 3);
  grid->addWidget(gpi, 2, 0);
  grid->addWidget(gpis, 2, 1);
  grid->addWidget(buttons, 3, 0, 1, 4);
  auto show = [&] {
    // button() returns null for a choice that has no radio, and the current mark is then left
    // alone.
    if (QAbstractButton* button = choices->button(model.choice)) button->setChecked(true);
    gpi->setEnabled(model.GpiEnabled());
    gpis->setEnabled(model.GpiEnabled());
    gpis->setCurrentIndex(model.SelectedGpiEntry());
    file->setText(Q(model.file));
  };
  QObject::connect(choices, &QButtonGroup::idClicked, &dialog, [&](int choice) { model.SetChoice(choice); });
  QObject::connect(browse, &QPushButton::clicked, &dialog, [&] {
    const QString path = QFileDialog::getOpenFileName(&dialog, CClockTimerDownDlg::kBrowseTitle, file->text(),
                                                      "Waveform Files (*.wav)");
    // An empty path means the file dialog was cancelled, so the current file stays.
    if (path.isEmpty()) return;
    model.ChooseFile(path.toStdString());
    show();
  });
  // Tests the path as it stands in the edit, which may not have been stored in model.file yet.
  QObject::connect(test, &QPushButton::clicked, &dialog, [&] { model.Test(file->text().toStdString()); });
  QObject::connect(gpis, &QComboBox::activated, &dialog, [&](int row) {
    model.ChooseGpi(row);
    show();
  });
  // Stores the typed path before exec returns, so the caller finds it in the model along with the
  // result.
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    model.file = file->text().toStdString();
    dialog.accept();
  });
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  show();
  return dialog.exec() == QDialog::Accepted;
}

// Has to run before the model opens either dialog, or these views are not the ones used. The
// parent is looked up at each call, so a dialog belongs to whichever window is active then, not to
// the one active at installation.
void InstallClockPageDialogViews() {
  SetClockTimerDownDialogRunner(
      [](CClockTimerDownDlg& model) { return RunClockTimerDownDialogView(model, QApplication::activeWindow()); });
  SetClockActionDialogRunner([](CClockTimerActionDlg& model) {
    // Turns the dialog's 1 for OK into true and its 2 into false.
    return RunClockTimerActionDialog(model, QApplication::activeWindow()) == 1;
  });
}

// Builds the page, connects it, then updates the model's list before the first ShowPage reads it.
ClockTimerPageWidget::ClockTimerPageWidget(CClockTimerDlg& page, QWidget* parent) : QWidget(parent), m_page(page) {
  setObjectName("ClockTimerPage");
  auto* grid = new QGridLayout(this);
  names = new QComboBox;
  names->setEditable(true);
  types = new QComboBox;
  // The row number is passed to ChooseType and comes back from TypeRow, so this order has to match
  // the model: Clock is 0, Timer Up 1 and Timer Down 2.
  types->addItems({"Clock", "Timer Up", "Timer Down"});
  add = new QPushButton("&Add");
  remove = new QPushButton("&Delete");
  format = new QComboBox;
  format->setEditable(true);
  reset = new QLineEdit;
  baseline = new QCheckBox("Mantain Baseline on Font Changes");
  auto* expiryBox = new QGroupBox("Action as Timer Expires");
  auto* expiryLayout = new QHBoxLayout(expiryBox);
  expiry = new QLineEdit;
  expiry->setReadOnly(true);
  modify = new QPushButton("Modify...");
  expiryLayout->addWidget(expiry);
  expiryLayout->addWidget(modify);
  auto* slotRow = new QGridLayout;
  for (int i = 0; i < 3; ++i) {
    slotButtons[i] = new QPushButton;
    slotKeys[i] = new QLabel;
    slotRow->addWidget(slotButtons[i], 0, i);
    slotRow->addWidget(slotKeys[i], 1, i);
    // The model counts slots from 1, so the first button sends 1 and the last sends 3.
    connect(slotButtons[i], &QPushButton::clicked, this, [this, i] { m_page.ClickSlot(i + 1); });
  }
  actions = new QComboBox;
  // Filled once here and not in ShowPage, so the action picked by the user survives a redraw.
  for (const std::string& entry : m_page.ActionEntries()) actions->addItem(Q(entry));
  execute = new QPushButton("E&xecute");
  save = new QPushButton("Save...");
  recall = new QPushButton("Recall...");
  // The last widget of each row advances the counter. Add and Delete, for example, share row 2
  // because only the second one increments. After the last widgets the counter is 10, and that
  // empty row takes the spare height.
  int row = 0;
  grid->addWidget(new QLabel("&Name"), row, 0);
  grid->addWidget(names, row++, 1, 1, 2);
  grid->addWidget(new QLabel("&Type"), row, 0);
  grid->addWidget(types, row++, 1, 1, 2);
  grid->addWidget(add, row, 1);
  grid->addWidget(remove, row++, 2);
  grid->addWidget(new QLabel("For&mat"), row, 0);
  grid->addWidget(format, row++, 1, 1, 2);
  grid->addWidget(new QLabel("&Reset"), row, 0);
  grid->addWidget(reset, row++, 1, 1, 2);
  grid->addWidget(baseline, row++, 0, 1, 3);
  grid->addWidget(expiryBox, row++, 0, 1, 3);
  grid->addLayout(slotRow, row++, 0, 1, 3);
  grid->addWidget(actions, row, 0, 1, 2);
  grid->addWidget(execute, row++, 2);
  grid->addWidget(save, row, 1);
  grid->addWidget(recall, row++, 2);
  grid->setRowStretch(row, 1);

  connect(names, &QComboBox::activated, this, [this](int index) {
    m_page.ChooseEntry(index);
    ShowPage();
  });
  // Fires for typing only, not for text set by ShowPage. There is no redraw, since clearing and
  // refilling the box would disturb the text being typed.
  connect(names->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
    m_page.TypeName(text.toStdString());
  });
  connect(types, &QComboBox::activated, this, [this](int index) {
    m_page.ChooseType(index);
    ShowPage();
  });
  connect(add, &QPushButton::clicked, this, [this] {
    m_page.Add();
    ShowPage();
  });
  connect(remove, &QPushButton::clicked, this, [this] {
    m_page.Delete();
    ShowPage();
  });
  connect(format, &QComboBox::activated, this, [this](int index) {
    // A true result moves the focus on to the reset field, ready for its value.
    if (m_page.ApplyFormat(format->itemText(index).toStdString())) reset->setFocus();
    ShowPage();
  });
  connect(format->lineEdit(), &QLineEdit::editingFinished, this, [this] {
    // Editing also finishes when the field merely loses focus, so text equal to the model's is not
    // applied again. The m_showing test covers ShowPage itself, where disabling a focused field
    // takes its focus away and can raise this signal midway through the redraw.
    if (m_showing || format->currentText().toStdString() == m_page.FormatText()) return;
    m_page.ApplyFormat(format->currentText().toStdString());
    ShowPage();
  });
  connect(reset, &QLineEdit::editingFinished, this, [this] {
    // Same two tests as for the format: skip during a redraw and skip unchanged text.
    if (m_showing || reset->text().toStdString() == m_page.ResetText()) return;
    m_page.ApplyReset(reset->text().toStdString());
    ShowPage();
  });
  connect(baseline, &QCheckBox::clicked, this, [this](bool on) { m_page.ClickBaseline(on); });
  connect(modify, &QPushButton::clicked, this, [this] {
    m_page.ModifyExpiry();
    ShowPage();
  });
  connect(execute, &QPushButton::clicked, this, [this] {
    // The index is -1 when the action list is empty.
    m_page.Execute(actions->currentIndex());
    ShowPage();
  });
  connect(save, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getSaveFileName(this, "Save Kesto Clock/Timer Message", QString(),
                                                      "Kesto Files (*.kst);;All Files (*.*)");
    if (path.isEmpty()) return;
    // Adds the extension when it is not there: "lobby" is saved as "lobby.kst", while "lobby.kst"
    // is kept as it is.
    m_page.SaveClocks(path.endsWith(".kst") ? path.toStdString() : (path + ".kst").toStdString());
  });
  connect(recall, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getOpenFileName(this, "Recall Kesto Clock/Timer Message", QString(),
                                                      "Kesto Files (*.kst);;All Files (*.*)");
    if (path.isEmpty()) return;
    // Recalling can change the entries, so the page is redrawn afterwards; saving needs no redraw.
    m_page.RecallClocks(path.toStdString());
    ShowPage();
  });
  m_page.UpdateClockTimerList(true);
  ShowPage();
}

// Needed besides hideEvent: if the page is destroyed while visible, the base destructor hides it,
// but by then the override here is no longer reached. RemoveHotKeys can therefore run twice in a
// row, or without any InstallHotKeys before it.
ClockTimerPageWidget::~ClockTimerPageWidget() { m_page.RemoveHotKeys(); }

// Updates the list before drawing, so entries changed while the page was hidden appear.
void ClockTimerPageWidget::showEvent(QShowEvent* event) {
  m_page.UpdateClockTimerList(true);
  m_page.InstallHotKeys();
  ShowPage();
  QWidget::showEvent(event);
}

// Releases the keys as soon as the page is out of sight, so they act only while it is shown.
void ClockTimerPageWidget::hideEvent(QHideEvent* event) {
  m_page.RemoveHotKeys();
  QWidget::hideEvent(event);
}

// Rewrites the controls from the model, with m_showing set so that the editingFinished handlers do
// not apply half-updated text.
void ClockTimerPageWidget::ShowPage() {
  m_showing = true;
  names->clear();
  for (const auto& entry : m_page.Entries()) names->addItem(Q(entry.name));
  names->setCurrentIndex(m_page.SelectedEntry());
  // With no entry selected, an index of -1 blanks the edit, so the name typed so far is put back
  // from the model.
  if (m_page.SelectedEntry() < 0) names->setEditText(Q(m_page.NameText()));
  types->setCurrentIndex(m_page.TypeRow());
  types->setEnabled(m_page.TypeEnabled());
  add->setEnabled(m_page.AddEnabled());
  remove->setEnabled(m_page.DeleteEnabled());
  format->clear();
  for (const std::string& preset : m_page.FormatPresets()) format->addItem(Q(preset));
  // Must follow the presets: adding the first item to an empty combo box selects it, which would
  // leave that preset in the edit instead of the current format.
  format->setEditText(Q(m_page.FormatText()));
  format->setEnabled(m_page.FormatEnabled());
  reset->setText(Q(m_page.ResetText()));
  reset->setEnabled(m_page.ResetEnabled());
  baseline->setChecked(m_page.MaintainBaseline());
  expiry->setText(Q(m_page.ExpiryText()));
  expiry->setEnabled(m_page.ExpiryEnabled());
  modify->setEnabled(m_page.ExpiryEnabled());
  // Modify is hidden as well as disabled when the entry has no expiry action to set, while the
  // expiry text stays visible but greyed.
  modify->setVisible(m_page.ExpiryEnabled());
  for (int i = 0; i < 3; ++i) {
    slotButtons[i]->setText(Q(m_page.SlotCaption(i + 1)));
    slotButtons[i]->setEnabled(m_page.ButtonsEnabled());
    slotKeys[i]->setText(Q(m_page.SlotKeyText(i + 1)));
  }
  actions->setEnabled(m_page.ExecuteEnabled());
  execute->setEnabled(m_page.ExecuteEnabled());
  m_showing = false;
}

}  // namespace kesto
