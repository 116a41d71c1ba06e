/*
 * Shows the record choices of a CCtrlRecordDlg as widgets and passes the user's input back to it.
 * The constructor builds the controls, fills them through SyncFromModel and only then connects the
 * signals. From there, each click or edit calls the model at once, and accept() copies the final
 * option states into the model before calling its OnOK. While m_syncing is set, text changes made
 * by the code itself are not reported as user edits.
 */
#include "document/ui/RecordDialogView.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QVBoxLayout>

#include "document/RecordDialog.h"
#include "document/RecordHost.h"
#include "widgets/TimeCode.h"

namespace kesto {

// The model is kept by reference and must outlive the dialog; the macro list is moved into the
// dialog's own copy.
RecordDialogView::RecordDialogView(CCtrlRecordDlg& model, std::vector<std::pair<std::string, std::string>> macros,
                                   QWidget* parent)
    : QDialog(parent), m_model(model), m_macros(std::move(macros)) {
  setWindowTitle(QString::fromStdString(model.GetCaption().empty() ? CCtrlRecordDlg::kCaption : model.GetCaption()));
  auto* layout = new QVBoxLayout(this);
  auto* kinds = new QGroupBox(this);
  auto* grid = new QGridLayout(kinds);
  auto* group = new QButtonGroup(this);
  const auto& table = RecordKinds();
  for (int32_t kind = 0; kind < kRecordKindCount; ++kind) {
    auto* radio = new QRadioButton(QString::fromUtf8(table[size_t(kind)].label).replace("&&", "&"), kinds);
    radio->setObjectName(QString::number(table[size_t(kind)].controlId));
    group->addButton(radio, kind);
    m_kinds[kind] = radio;
    // Kinds 0 to 12 fill the first column and 13 to 18 the second. From 19 on they continue below
    // the first block, so kind 19 lands in row 13 and kind 18 in row 5 of the second column. Each
    // column spans two grid columns to leave room for a plug-in label.
    const int row = kind < 13 ? kind : (kind < 19 ? kind - 13 : kind - 6);
    const int column = kind >= 13 && kind < 19 ? 1 : 0;
    grid->addWidget(radio, row, column * 2);
    if (kind >= kRecordPlugin1 && kind <= kRecordPlugin6) {
      auto* label = new QLabel(kinds);
      label->setObjectName(QString::number(kRecordPluginLabelBase + kind - kRecordPlugin1));
      grid->addWidget(label, row, column * 2 + 1);
      // Labels are added in kind order, so a label's index is its plug-in slot, which
      // SyncFromModel relies on.
      m_pluginLabels.push_back(label);
    }
    // Multi FX and Video Mixer are not offered.
    if (kind == kRecordMultiFx || kind == kRecordVideoMixer) radio->setVisible(false);
  }
  layout->addWidget(kinds);

  auto* options = new QGroupBox(this);
  auto* optionGrid = new QGridLayout(options);
  m_preview = new QCheckBox("Preview Frame", options);
  m_end = new QRadioButton("End Frame", options);
  m_specific = new QRadioButton("Specific Frame", options);
  m_timecode = new CTimeCode(options);
  m_embedded = new QCheckBox("Embedded Macro", options);
  m_macroCombo = new QComboBox(options);
  m_nameOnly = new QCheckBox("Save Name Only", options);
  m_macroText = new QPlainTextEdit(options);
  // The blank first item stands for no macro, so macro i of m_macros sits at combo index i + 1.
  m_macroCombo->addItem(QString());
  for (const auto& [name, text] : m_macros) m_macroCombo->addItem(QString::fromStdString(name));
  auto* frameGroup = new QButtonGroup(this);
  frameGroup->addButton(m_end, 0);
  frameGroup->addButton(m_specific, 1);
  optionGrid->addWidget(m_preview, 0, 0);
  optionGrid->addWidget(m_end, 0, 1);
  optionGrid->addWidget(m_specific, 0, 2);
  optionGrid->addWidget(m_timecode, 0, 3);
  optionGrid->addWidget(m_embedded, 1, 0);
  optionGrid->addWidget(m_macroCombo, 1, 1, 1, 2);
  optionGrid->addWidget(m_nameOnly, 1, 3);
  optionGrid->addWidget(m_macroText, 2, 0, 1, 4);
  // EnableOptions looks these ids up with operator[] and uses the pointer unchecked, so every id
  // in kRecordOptionControls must have an entry here.
  m_controls = {{4202, m_end},      {4207, m_macroCombo}, {4206, m_timecode}, {4209, m_macroText},
                {4203, m_specific}, {4208, m_nameOnly},   {4200, m_embedded}, {4201, m_preview}};
  for (auto& [id, widget] : m_controls) widget->setObjectName(QString::number(id));
  layout->addWidget(options);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  // Needs all widgets in place, and runs before the connections below so that the initial fill
  // triggers none of their handlers.
  SyncFromModel();

  connect(group, &QButtonGroup::idClicked, this, [this](int kind) {
    m_model.SelectKind(kind);
    EnableOptions(m_model.AreOptionsEnabled());
  });
  // Touching an option also selects the kind with options. Checking the radio from code emits no
  // idClicked, so SelectKind is not called on this path.
  auto chooseOptions = [this] {
    if (m_syncing) return;
    m_kinds[kRecordWithOptions]->setChecked(true);
    EnableOptions(true);
  };
  connect(m_preview, &QCheckBox::clicked, this, [this, chooseOptions](bool on) {
    m_model.OnPreviewCheck(on);
    chooseOptions();
  });
  connect(m_embedded, &QCheckBox::clicked, this, [this, chooseOptions](bool on) {
    m_model.OnEmbeddedMacroCheck(on);
    chooseOptions();
  });
  // The choice is the button id given above: 0 for the end frame, 1 for the specific frame.
  connect(frameGroup, &QButtonGroup::idClicked, this, [this, chooseOptions](int choice) {
    m_model.OnEndOrSpecific(choice);
    m_preview->setChecked(true);
    chooseOptions();
  });
  connect(m_macroCombo, &QComboBox::activated, this, [this, chooseOptions](int index) {
    // Choosing the blank item changes nothing; index 3 takes m_macros[2].
    if (index <= 0 || size_t(index) > m_macros.size()) return;
    const auto& [name, text] = m_macros[size_t(index - 1)];
    m_model.OnMacroChosen(name, text);
    // setPlainText emits textChanged, and without the flag the chosen macro would reach the model
    // again as a hand edit.
    m_syncing = true;
    m_macroText->setPlainText(QString::fromStdString(text));
    m_embedded->setChecked(true);
    m_syncing = false;
    chooseOptions();
  });
  connect(m_macroText, &QPlainTextEdit::textChanged, this, [this, chooseOptions] {
    if (m_syncing) return;
    m_model.OnMacroTextEdited(m_macroText->toPlainText().toStdString());
    m_syncing = true;
    m_embedded->setChecked(true);
    m_syncing = false;
    chooseOptions();
  });
}

void RecordDialogView::SyncFromModel() {
  m_syncing = true;
  for (auto& [kind, radio] : m_kinds) radio->setEnabled(m_model.IsKindEnabled(kind));
  for (int32_t slot = 0; slot < CCtrlRecordDlg::kPluginSlots; ++slot) {
    IRecordPlugin* plugin = m_model.GetPlugin(slot);
    m_pluginLabels[size_t(slot)]->setText(plugin ? QString::fromStdString(plugin->GetName()) : QString());
    // A plug-in without an on-record action still shows its name, but greyed.
    m_pluginLabels[size_t(slot)]->setEnabled(plugin && plugin->HasOnRecord());
  }
  if (QRadioButton* radio = KindButton(m_model.GetKind())) radio->setChecked(true);
  m_preview->setChecked(m_model.previewCheck);
  (m_model.endOrSpecific == 1 ? m_specific : m_end)->setChecked(true);
  m_timecode->SetFrames(m_model.previewFrame < 0 ? 0 : m_model.previewFrame);
  m_embedded->setChecked(m_model.embeddedMacroCheck);
  m_nameOnly->setChecked(m_model.saveNameOnly);
  m_macroText->setPlainText(QString::fromStdString(m_model.macroText));
  // With duplicate names the last match wins. Setting the index from code does not emit activated,
  // so the macro text taken from the model stays as it is.
  for (size_t i = 0; i < m_macros.size(); ++i)
    if (m_macros[i].first == m_model.selectedMacro) m_macroCombo->setCurrentIndex(int(i + 1));
  EnableOptions(m_model.AreOptionsEnabled());
  // Without the macro record, no macro can be embedded either.
  if (!m_model.IsKindEnabled(kRecordMacros)) {
    m_embedded->setEnabled(false);
    m_macroCombo->setEnabled(false);
  }
  m_syncing = false;
}

void RecordDialogView::EnableOptions(bool on) {
  for (int32_t id : kRecordOptionControls) m_controls[id]->setEnabled(on);
  // The loop above may just have enabled the macro controls, so they are switched off again when
  // macros cannot be recorded.
  if (on && !m_model.IsKindEnabled(kRecordMacros)) {
    m_embedded->setEnabled(false);
    m_macroCombo->setEnabled(false);
  }
}

// Returns null for an unknown kind, in which case SyncFromModel checks no radio.
QRadioButton* RecordDialogView::KindButton(int32_t kind) const {
  auto it = m_kinds.find(kind);
  return it != m_kinds.end() ? it->second : nullptr;
}

QWidget* RecordDialogView::Control(int32_t id) const {
  auto it = m_controls.find(id);
  return it != m_controls.end() ? it->second : nullptr;
}

QLabel* RecordDialogView::PluginLabel(int32_t slot) const {
  return slot >= 0 && size_t(slot) < m_pluginLabels.size() ? m_pluginLabels[size_t(slot)] : nullptr;
}

void RecordDialogView::accept() {
  // All fields are set before OnOK, so the model sees the final state of the widgets. Cancel skips
  // this copy, but calls already made by the click handlers are not undone.
  m_model.previewCheck = m_preview->isChecked();
  m_model.endOrSpecific = m_specific->isChecked() ? 1 : 0;
  m_model.previewFrame = m_timecode->Frames();
  m_model.embeddedMacroCheck = m_embedded->isChecked();
  m_model.saveNameOnly = m_nameOnly->isChecked();
  m_model.macroText = m_macroText->toPlainText().toStdString();
  const int index = m_macroCombo->currentIndex();
  // Index 1 gives m_macros[0]; the blank item or no selection gives an empty name.
  m_model.selectedMacro = index > 0 && size_t(index) <= m_macros.size() ? m_macros[size_t(index - 1)].first : "";
  m_model.OnOK();
  QDialog::accept();
}

void RecordDialogView::keyPressEvent(QKeyEvent* event) {
  // The record key records.
  if (event->key() == Qt::Key_Minus && (event->modifiers() & Qt::KeypadModifier)) {
    accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace kesto
