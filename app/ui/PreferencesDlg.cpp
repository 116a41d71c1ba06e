/*
 * Builds the tabbed preferences dialog, in which each page edits a model object of its own. A
 * control made by Check or Radio registers two small functions, one copying its state to the model
 * and one copying it back; ToModel and ToWidgets move the values, and pages add functions for
 * controls of other kinds. On OK or Apply the dialog first asks the pages for a refusal and saves
 * them only when there is none. A few controls act at once, without waiting for that.
 */
#include "app/ui/PreferencesDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/MainFrame.h"
#include "app/Preferences.h"
#include "assets_db/DataSourceDialogs.h"
#include "assets_db/DataSources.h"
#include "assets_db/ui/DataSourceWidgets.h"
#include "platform/Prompt.h"
#include "properties/ui/SystemCoordPrefsWidget.h"
#include "widgets/FolderDlg.h"
#include "widgets/SpinEdit.h"
#include "widgets/TimeCode.h"

namespace kesto {

// The functions keep a reference to the value, so it must live as long as the page can still
// exchange values. Pass a field of the page's model, never a local variable.
QCheckBox* PreferencePage::Check(const QString& text, bool& value, const char* name) {
  auto* box = new QCheckBox(text, this);
  if (name != nullptr) box->setObjectName(name);
  m_toModel.push_back([box, &value] { value = box->isChecked(); });
  m_toWidgets.push_back([box, &value] { box->setChecked(value); });
  return box;
}

QRadioButton* PreferencePage::Radio(const QString& text, int& value, int mine) {
  auto* radio = new QRadioButton(text, this);
  m_toModel.push_back([radio, &value, mine] {
    // Only the checked button writes. Several buttons share one value, and an unchecked one that
    // wrote too could overwrite the choice. With Full Screen (1) checked, Windowed (0) leaves the
    // value at 1; with no button checked the old value stays.
    if (radio->isChecked()) value = mine;
  });
  // A value that matches no button of the group checks none of them.
  m_toWidgets.push_back([radio, &value, mine] { radio->setChecked(value == mine); });
  return radio;
}

namespace {

// An integer edit: a refused text keeps the page open with the platform's prompt.
struct PrefIntegerEdit {
  QLineEdit* edit;
  long long* value;
  // The value changes only when the whole text is a number: " 12 " stores 12, while an empty text
  // or "1.5" returns false and leaves the former value in place.
  bool Take() const {
    bool ok = false;
    const long long v = edit->text().trimmed().toLongLong(&ok);
    if (ok) *value = v;
    return ok;
  }
};

// Page for the text editor and display settings. Its check boxes and radio buttons use the
// registered functions, but the two integer edits go back to the model only through Refusal,
// because their text may not be a number.
class DisplayPageWidget : public PreferencePage {
public:
  DisplayPageWidget(DisplayPrefsPg& m, QWidget* parent) : PreferencePage(parent), m_model(m) {
    setObjectName("DisplayPrefsPg");
    auto* grid = new QGridLayout(this);
    auto group = [this](const QString& title, std::initializer_list<QWidget*> widgets) {
      auto* box = new QGroupBox(title, this);
      auto* layout = new QVBoxLayout(box);
      for (QWidget* w : widgets) {
        // Radio buttons exclude each other among the children of one parent. They are created as
        // children of the page, so without this move the Cursor and Edit Mode pairs would form one
        // group and choosing Box would clear Full Screen.
        w->setParent(box);
        layout->addWidget(w);
      }
      return box;
    };
    grid->addWidget(group("Cursor", {Radio("&I-Beam", m.cursorShape, 1), Radio("&Box", m.cursorShape, 0)}), 0, 0);
    grid->addWidget(group("Edit Mode", {Radio("&Full Screen", m.fullScreen, 1), Radio("&Windowed", m.fullScreen, 0)}), 1, 0);
    m_title4x3 = Check("&4:3 Title in 16:9", m.title4x3, "Title4x3");
    grid->addWidget(group("Display", {Check("&Safe Title", m.safeTitle), Check("&Viewport Labels", m.viewportLabels),
                                      m_title4x3, Check("Selection Guides", m.selectionGuides),
                                      Check("Text Frames      ", m.textFrames)}),
                    2, 0);
    grid->addWidget(group("Confirm", {Check("On &Delete Msg", m.confirmErase), Check("On &Overwrite", m.confirmOverwrite)}), 0, 1);
    grid->addWidget(group("Messages", {Check("Disable &Undo", m.disableUndo), Check("&Auto-Increment on Read/Record", m.autoIncrement),
                                       Check("Track &Message Number Per FB", m.msgTracksFb)}),
                    1, 1);
    QCheckBox* swap = Check("Track Message Number", m.msgTracksSwap);
    // A hidden control is still registered, so its setting passes from the model to the control
    // and back unchanged.
    swap->hide();
    m_readNext = new QLineEdit(this);
    m_readNext->setObjectName("ReadNextRange");
    m_tabWidth = new QLineEdit(this);
    m_tabWidth->setObjectName("TabWidth");
    auto* edits = new QFormLayout;
    edits->addRow("&Read Next Range", m_readNext);
    edits->addRow("&Tab Width", m_tabWidth);
    grid->addLayout(edits, 2, 1);
    grid->addWidget(group("Shift Page", {Radio("Selected Ob&jects", m.shiftPage, 0), Radio("A&ll Objects", m.shiftPage, 1)}), 3, 0);
    m_completion = group("Completion Mode", {Radio("Delete", m.osgSendCanvas, 0), Radio("Return to Canvas", m.osgSendCanvas, 1)});
    m_nodeExport = group("Node Export", {Radio("Current Transition", m.exportAllTransitions, 0),
                                         Radio("All Transitions", m.exportAllTransitions, 1)});
    grid->addWidget(m_completion, 3, 1);
    grid->addWidget(m_nodeExport, 4, 0);
    m_complex = Check("Comple&x Scripting", m.complexScripting, "ComplexScripting");
    m_rtl = Check("RTL Input Mod&e", m.rtlMode, "RtlMode");
    m_digits = Check("Di&git Substitution", m.digitSubstitution, "DigitSubstitution");
    grid->addWidget(group("Language", {m_complex, Check("U&nicode Only", m.unicodeOnly), m_digits, m_rtl,
                                       Check("Using External IME      ", m.externalIme)}),
                    4, 1);
    // These stay children of the page, which makes the two height buttons a pair of their own,
    // apart from the grouped ones.
    for (QWidget* hidden : std::initializer_list<QWidget*>{Radio("Use Em &Height", m.useEmHeight, 1),
                                                           Radio("Use Cap Height", m.useEmHeight, 0),
                                                           Check("Cursor", m.showCursor), Check("Row Markers", m.showRowMarkers)})
      hidden->hide();
    m_toWidgets.push_back([this] {
      m_readNext->setText(QString::number(m_model.readNextRange));
      m_tabWidth->setText(QString::number(m_model.tabWidth));
    });
    // The model prepares its values first; ToWidgets then shows them, and ShowEnabling below
    // applies the flags.
    m_model.OnInitDialog();
    ToWidgets();
    // The clicked signal comes from the user and not from setChecked, so filling the page through
    // ToWidgets does not run the model's handler.
    connect(m_complex, &QCheckBox::clicked, this, [this](bool on) {
      m_model.OnComplexScripting(on);
      ShowEnabling();
    });
    ShowEnabling();
  }
  void Activate() override {
    // Only the enabled and visible states are refreshed when the tab is shown; edits not yet saved
    // stay in the controls.
    m_model.OnSetActive();
    ShowEnabling();
  }
  QString Refusal() override {
    // The checks and radios are copied first and the integers next, so Validate judges what the
    // page shows now. The model therefore already holds new values when a refusal is returned,
    // though none of them has been saved.
    ToModel();
    for (PrefIntegerEdit e : {PrefIntegerEdit{m_readNext, &m_model.readNextRange}, PrefIntegerEdit{m_tabWidth, &m_model.tabWidth}}) {
      if (!e.Take()) return "Please enter an integer.";
    }
    if (auto refusal = m_model.Validate()) return QString::fromStdString(*refusal);
    // An empty text means that the page accepts its values.
    return {};
  }
  void Save() override {
    // This does not bring over the two integers; they are in the model because Refusal ran before.
    // A new caller of Save must keep that order.
    ToModel();
    m_model.Save();
  }

private:
  // The model decides these states; call this after any model call that can change them.
  void ShowEnabling() {
    m_rtl->setEnabled(m_model.rtlEnabled);
    m_digits->setEnabled(m_model.digitEnabled);
    m_title4x3->setEnabled(m_model.title4x3Enabled);
    m_completion->setVisible(m_model.completionGroupShown);
    m_nodeExport->setVisible(m_model.nodeExportGroupShown);
  }
  DisplayPrefsPg& m_model;
  QCheckBox *m_title4x3, *m_complex, *m_rtl, *m_digits;
  QLineEdit *m_readNext, *m_tabWidth;
  QGroupBox *m_completion, *m_nodeExport;
};

// Page for the dictionary folder and its language. It registers no functions: the controls are
// read directly in Save, and the language list is rebuilt from the folder being edited, not from
// the saved one.
class SpellingPageWidget : public PreferencePage {
public:
  SpellingPageWidget(SpellingPrefsPg& m, QWidget* parent) : PreferencePage(parent), m_model(m) {
    setObjectName("SpellingPrefsPg");
    auto* form = new QFormLayout(this);
    m_folder = new QLineEdit(QString::fromStdString(m.folder), this);
    m_language = new QComboBox(this);
    // Editable, so that a language the folder does not list can still be shown and kept.
    m_language->setEditable(true);
    auto* browse = new QPushButton("...", this);
    auto* row = new QHBoxLayout;
    row->addWidget(m_folder);
    row->addWidget(browse);
    form->addRow("Dictionary folder", row);
    form->addRow("Language", m_language);
    connect(browse, &QPushButton::clicked, this, [this] {
      const QString folder = QFileDialog::getExistingDirectory(this, "Dictionary folder", m_folder->text());
      // A cancelled chooser returns an empty text, which must not erase the folder.
      if (!folder.isEmpty()) m_folder->setText(folder);
    });
    // Runs when the edit is finished, by Enter or by losing the focus, so the folder is not
    // searched at each keystroke.
    connect(m_folder, &QLineEdit::editingFinished, this, [this] { FillLanguages(); });
    FillLanguages();
  }
  void Save() override {
    m_model.folder = m_folder->text().toStdString();
    m_model.language = m_language->currentText().toStdString();
    m_model.Save();
  }

private:
  void FillLanguages() {
    // Read before clear() drops it. A language already typed or chosen wins; on the first call the
    // box is empty and the model's language is used.
    const QString current = m_language->currentText().isEmpty() ? QString::fromStdString(m_model.language)
                                                                 : m_language->currentText();
    m_language->clear();
    for (const std::string& language : SpellingPrefsPg::Languages(m_folder->text().toStdString()))
      m_language->addItem(QString::fromStdString(language));
    // Adding the first item to an empty box selects it, so the former language has to be put back.
    // As the box is editable, this works even when the new folder does not list that language.
    m_language->setCurrentText(current);
  }
  SpellingPrefsPg& m_model;
  QLineEdit* m_folder;
  QComboBox* m_language;
};

// Page for the asset folders. Table row i stands for model row i, from the constructor through to
// Save, so sorting the table or inserting rows would store folders under the wrong asset type.
class PathsPageWidget : public PreferencePage {
public:
  PathsPageWidget(PathsPrefsPg& m, QWidget* parent) : PreferencePage(parent), m_model(m) {
    setObjectName("PathsPrefsPg");
    auto* layout = new QVBoxLayout(this);
    m_table = new QTableWidget(int(m.rows.size()), 2, this);
    m_table->setHorizontalHeaderLabels({"Asset", "Custom folder"});
    m_table->horizontalHeader()->setStretchLastSection(true);
    for (size_t i = 0; i < m.rows.size(); ++i) {
      auto* type = new QTableWidgetItem(QString::fromStdString(m.rows[i].type));
      // Leaving out the editable flag lets the user tick an asset type but not rename it. The
      // folder cells keep the default flags and can be typed into.
      type->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
      type->setCheckState(m.rows[i].enabled ? Qt::Checked : Qt::Unchecked);
      m_table->setItem(int(i), 0, type);
      m_table->setItem(int(i), 1, new QTableWidgetItem(QString::fromStdString(m.rows[i].folder)));
    }
    layout->addWidget(m_table);
    // The folder of the selected asset type, chosen with the folder chooser.
    auto* browse = new QPushButton("&Browse...", this);
    browse->setObjectName("browseFolder");
    layout->addWidget(browse, 0, Qt::AlignRight);
    connect(browse, &QPushButton::clicked, this, [this] { BrowseFolder(m_table->currentRow()); });
  }
  void BrowseFolder(int row) {
    // The current row is -1 while no cell is current, so Browse does nothing then.
    if (row < 0 || row >= m_table->rowCount()) return;
    std::string folder = m_table->item(row, 1)->text().toStdString();
    const std::string purpose = m_table->item(row, 0)->text().toStdString();
    // The chooser works on the local copy through the pointer; the cell changes only when it
    // closes with 1, and otherwise keeps its text.
    CFolderDlg chooser(&folder, &purpose, this);
    if (chooser.DoModal() == 1) m_table->item(row, 1)->setText(QString::fromStdString(folder));
  }
  void Save() override {
    for (size_t i = 0; i < m_model.rows.size(); ++i) {
      m_model.rows[i].enabled = m_table->item(int(i), 0)->checkState() == Qt::Checked;
      m_model.rows[i].folder = m_table->item(int(i), 1)->text().toStdString();
    }
    m_model.Save();
  }

private:
  PathsPrefsPg& m_model;
  QTableWidget* m_table;
};

// Page for animation defaults. The time edits and combo boxes are exchanged by two functions of
// the page's own, and changing the rendering mode sends the values through the model and back,
// because the model may adjust others.
class AnimationPageWidget : public PreferencePage {
public:
  AnimationPageWidget(AnimPrefsPg& m, QWidget* parent) : PreferencePage(parent), m_model(m) {
    setObjectName("AnimPrefsPg");
    // Comes before the controls are built, since the label and the lists of modes and releases are
    // read from the model below.
    m.OnInitDialog();
    auto* grid = new QGridLayout(this);
    m_length = new CTimeCode(this);
    m_length->setObjectName("AnimationLength");
    m_stream = new CTimeCode(this);
    m_stream->setObjectName("StreamSize");
    m_streamLabel = new QLabel(QString::fromStdString(m.streamLabel), this);
    grid->addWidget(new QLabel("Default Animation Len&gth", this), 0, 0);
    grid->addWidget(m_length, 0, 1);
    grid->addWidget(m_streamLabel, 1, 0);
    grid->addWidget(m_stream, 1, 1);
    m_modes = new QComboBox(this);
    m_modes->setObjectName("RenderingMode");
    // Items are added in the model's order, so the position in the box can serve as the model's
    // renderModeIndex. Sorting the box or adding an item at the top would break that.
    for (const auto& [name, mode] : m.renderModes) m_modes->addItem(QString::fromStdString(name), mode);
    grid->addWidget(new QLabel("Default Rendering Mode", this), 2, 0);
    grid->addWidget(m_modes, 2, 1);
    auto* interpolation = new QGroupBox("Interpolation", this);
    auto* radios = new QHBoxLayout(interpolation);
    for (auto [text, value] : {std::pair{"&Linear", 0}, std::pair{"&Spline", 1}, std::pair{"&None", 2}}) {
      QRadioButton* r = Radio(text, m.interpolation, value);
      // Gives the three buttons a parent of their own, so that they exclude only each other.
      r->setParent(interpolation);
      radios->addWidget(r);
    }
    grid->addWidget(interpolation, 3, 0, 1, 2);
    grid->addWidget(Check("Show &Preview Frame", m.previewFrame), 4, 0);
    grid->addWidget(Check("Prompt to play on Har&dware", m.promptToPlay), 4, 1);
    grid->addWidget(Check("&AutoPlay On Read", m.autoplay), 5, 0);
    m_true3D = Check("True 3D &Ordering", m.true3D, "True3DOrdering");
    m_true3D->hide();
    QCheckBox* sd = Check("Enable SD &Transfer Compatibility", m.sdTransfer);
    // Hidden but registered, so the stored setting survives a save.
    sd->hide();
    sd->setEnabled(m.streamEnabled);
    auto* release = new QGroupBox("Release Key Pause", this);
    auto* releaseLayout = new QVBoxLayout(release);
    m_release = new QComboBox(release);
    for (const auto& [name, value] : m.pauseReleases) m_release->addItem(QString::fromStdString(name), value);
    releaseLayout->addWidget(m_release);
    QCheckBox* gpi = Check("Release GPI Pause", m.gpiPauseRelease);
    gpi->setParent(release);
    releaseLayout->addWidget(gpi);
    grid->addWidget(release, 6, 0, 1, 2);
    // The stream's rate is not read back: the model sets it and the edit only shows it, whereas
    // the animation length returns both its frames and its rate.
    m_toModel.push_back([this] {
      m_model.lengthValue = m_length->Frames();
      m_model.lengthRate = m_length->FrameRate();
      m_model.streamValue = m_stream->Frames();
      m_model.renderModeIndex = m_modes->currentIndex();
      m_model.pauseReleaseIndex = m_release->currentIndex();
    });
    m_toWidgets.push_back([this] {
      // In both time edits the rate goes in first, so the frame count arrives at an edit that
      // already has its rate.
      m_length->SetFrameRate(m_model.lengthRate);
      m_length->SetFrames(m_model.lengthValue);
      m_stream->SetFrameRate(m_model.streamRate);
      m_stream->SetFrames(m_model.streamValue);
      m_stream->setEnabled(m_model.streamEnabled);
      m_streamLabel->setText(QString::fromStdString(m_model.streamLabel));
      m_modes->setCurrentIndex(m_model.renderModeIndex);
      m_release->setCurrentIndex(m_model.pauseReleaseIndex);
    });
    ToWidgets();
    connect(m_modes, &QComboBox::activated, this, [this](int index) {
      // Takes in the other edits before the model reacts; otherwise the ToWidgets below would
      // overwrite an animation length typed just before. The activated signal comes only from the
      // user's choice, so setCurrentIndex in ToWidgets does not start this again.
      ToModel();
      m_model.OnRenderModeChanged(index);
      ToWidgets();
    });
    connect(m_true3D, &QCheckBox::clicked, this, [this](bool on) {
      // The model can turn the request down, and the tick is then taken back.
      if (!m_model.OnTrue3DOrdering(on)) m_true3D->setChecked(false);
    });
  }
  void Save() override {
    ToModel();
    m_model.Save();
    // Shows the values the model holds after saving, as the dialog stays open after Apply.
    ToWidgets();
  }

private:
  AnimPrefsPg& m_model;
  CTimeCode *m_length, *m_stream;
  QLabel* m_streamLabel;
  QComboBox *m_modes, *m_release;
  QCheckBox* m_true3D;
};

// Page for the browser's data sources. Its buttons act on the model as they are clicked and then
// refresh the list or the two source names; only the check boxes are left for Save to pass on.
class DataSourcePageWidget : public PreferencePage {
public:
  DataSourcePageWidget(DSNPrefsPg& m, QWidget* parent) : PreferencePage(parent), m_model(m) {
    setObjectName("DSNPrefsPg");
    auto* grid = new QGridLayout(this);
    m_list = new QTreeWidget(this);
    m_list->setObjectName("DataSources");
    m_list->setHeaderLabels({"Name", "Driver"});
    m_list->setRootIsDecorated(false);
    grid->addWidget(m_list, 0, 0, 6, 1);
    auto button = [this, grid](const QString& text, int row, auto slot) {
      auto* b = new QPushButton(text, this);
      // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then
      // press one of these.
      b->setAutoDefault(false);
      grid->addWidget(b, row, 1);
      connect(b, &QPushButton::clicked, this, slot);
      return b;
    };
    button("Set &Font Source", 0, [this] {
      m_model.SetFontSource();
      ShowNames();
    });
    button("Set &Message Source", 1, [this] {
      m_model.SetMessageSource();
      ShowNames();
    });
    button("&Create New...", 2, [this] { AddSource(true); });
    button("&Import...", 3, [this] { AddSource(false); });
    button("&Delete", 4, [this] {
      m_model.DeleteSelected();
      ShowSources();
    });
    QPushButton* advanced = button("&Advanced...", 5, [] {
      PreferencePageServices& s = GetPreferencePageServices();
      // The administrator is an optional service fetched again at each click, hence this test
      // besides the disabled button.
      if (s.openDataSourceAdministrator) s.openDataSourceAdministrator();
    });
    advanced->setEnabled(static_cast<bool>(GetPreferencePageServices().openDataSourceAdministrator));
    m_font = new QLabel(this);
    m_font->setObjectName("FontSource");
    m_message = new QLabel(this);
    m_message->setObjectName("MessageSource");
    grid->addWidget(m_font, 6, 0);
    grid->addWidget(m_message, 7, 0);
    QCheckBox* save = Check("File &Save adds to browser", m.autoBrowserSave);
    QCheckBox* sync = Check("Sync &TrueType Fonts On Load", m.fontBrowserSync);
    grid->addWidget(save, 8, 0);
    grid->addWidget(sync, 9, 0);
    // A click on either box goes to the model at once, without waiting for OK or Apply.
    for (QCheckBox* box : {save, sync}) {
      connect(box, &QCheckBox::clicked, this, [this] {
        ToModel();
        m_model.Exchange();
      });
    }
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this] {
      // The list is filled in the order of Sources(), so the row is also the index of the source;
      // -1 means that none is selected.
      m_model.selected = m_list->currentItem() != nullptr ? m_list->indexOfTopLevelItem(m_list->currentItem()) : -1;
    });
    ToWidgets();
    ShowSources();
    ShowNames();
  }
  void Save() override {
    ToModel();
    m_model.Exchange();
  }
  // The browser's create and import dialogs: a new database from the blank template, or an existing
  // browser database, under a checked name.
  void AddSource(bool create) {
    std::string name, file;
    if (create) {
      CDSNCreateDialog dialog;
      // Leaving either dialog without accepting it returns here, before the model has been
      // touched.
      if (!RunCreateDataSourceDialog(dialog, this)) return;
      name = dialog.GetName();
      file = dialog.GetFile();
    } else {
      CDSNImportDialog dialog;
      if (!RunImportDataSourceDialog(dialog, this)) return;
      name = dialog.GetName();
      file = dialog.GetFile();
    }
    m_model.AddDataSource(name, file);
    ShowSources();
  }
  void ShowSources() {
    m_list->clear();
    for (const DSNPrefsPg::Source& s : m_model.Sources())
      new QTreeWidgetItem(m_list, {QString::fromStdString(s.name), QString::fromStdString(s.driver)});
    if (m_model.selected >= 0) m_list->setCurrentItem(m_list->topLevelItem(m_model.selected));
  }
  void ShowNames() {
    m_font->setText(QString::fromStdString(m_model.fontDsn));
    m_message->setText(QString::fromStdString(m_model.messDsn));
  }

private:
  DSNPrefsPg& m_model;
  QTreeWidget* m_list;
  QLabel *m_font, *m_message;
};

// Page for the grid. Spacing, snapping and visibility are set separately for X and Y, and its own
// Apply button saves this page alone.
class AlignmentPageWidget : public PreferencePage {
public:
  AlignmentPageWidget(AlignmentPrefsPg& m, QWidget* parent) : PreferencePage(parent), m_model(m) {
    setObjectName("AlignmentPrefsPg");
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("X", this), 0, 1);
    grid->addWidget(new QLabel("Y", this), 0, 2);
    grid->addWidget(new QLabel("Grid Spacing :", this), 1, 0);
    m_x = new CSpinEdit(this);
    m_y = new CSpinEdit(this);
    for (CSpinEdit* spin : {m_x, m_y}) spin->SetDecimals(0);
    grid->addWidget(m_x, 1, 1);
    grid->addWidget(m_y, 1, 2);
    grid->addWidget(new QLabel("Snap To Grid :", this), 2, 0);
    grid->addWidget(Check("", m.snapX), 2, 1);
    grid->addWidget(Check("", m.snapY), 2, 2);
    grid->addWidget(new QLabel("Show Grid :", this), 3, 0);
    grid->addWidget(Check("", m.showX), 3, 1);
    grid->addWidget(Check("", m.showY), 3, 2);
    auto* apply = new QPushButton("&Apply", this);
    apply->setObjectName("AlignmentApply");
    apply->setAutoDefault(false);
    grid->addWidget(apply, 4, 2);
    // Goes straight to Save, without asking other pages for refusals or saving them.
    connect(apply, &QPushButton::clicked, this, [this] { Save(); });
    m_toModel.push_back([this] {
      m_model.spacingX = m_x->GetValue();
      m_model.spacingY = m_y->GetValue();
    });
    m_toWidgets.push_back([this] {
      // SetRange takes the limits, the current value and the two step sizes together, so the range
      // and the value reach the edit in one call.
      m_x->SetRange(AlignmentPrefsPg::kMinimum, AlignmentPrefsPg::kMaximum, m_model.spacingX, AlignmentPrefsPg::kSmallStep,
                    AlignmentPrefsPg::kLargeStep);
      m_y->SetRange(AlignmentPrefsPg::kMinimum, AlignmentPrefsPg::kMaximum, m_model.spacingY, AlignmentPrefsPg::kSmallStep,
                    AlignmentPrefsPg::kLargeStep);
    });
    ToWidgets();
  }
  void Save() override {
    ToModel();
    m_model.Save();
  }

private:
  AlignmentPrefsPg& m_model;
  CSpinEdit *m_x, *m_y;
};

// Page for the window switches. Its check boxes are made from the list in BasicWin, so a new entry
// there appears and is saved without changes here, provided that the model's Get and Set know its
// name.
class WindowsPageWidget : public PreferencePage {
public:
  WindowsPageWidget(BasicWin& m, CMainFrame* frame, QWidget* parent)
      : PreferencePage(parent), m_model(m), m_frame(frame) {
    setObjectName("BasicWin");
    auto* grid = new QGridLayout(this);
    int row = 0;
    for (const BasicWin::Check& c : BasicWin::Checks()) {
      auto* box = new QCheckBox(c.text, this);
      box->setObjectName(c.name);
      box->setChecked(m.Get(c.name));
      m_boxes.emplace_back(box, c.name);
      // Nine boxes to a column, filled downwards: the box counted as 8 is at row 8 of column 0,
      // and the one counted as 9 at row 0 of column 1. The status group sits below them in row 9.
      grid->addWidget(box, row % 9, row / 9);
      ++row;
    }
    auto* group = new QGroupBox("Status Bar Info", this);
    auto* layout = new QVBoxLayout(group);
    m_status = new QComboBox(group);
    for (const std::string& option : BasicWin::StatusBarOptions()) m_status->addItem(QString::fromStdString(option));
    m_status->setCurrentIndex(m.statusBarOption);
    // The choice can be seen but not changed, so Save hands back the index that was set here.
    m_status->setEnabled(false);
    layout->addWidget(m_status);
    grid->addWidget(group, 9, 0, 1, 2);
  }
  void Save() override {
    for (const auto& [box, name] : m_boxes) m_model.Set(name, box->isChecked());
    m_model.statusBarOption = m_status->currentIndex();
    m_model.Save();
    // Done after the model is saved; a dialog opened without a main frame skips it.
    if (m_frame) m_frame->CopyBasicWindowFlags();
  }

private:
  BasicWin& m_model;
  CMainFrame* m_frame;
  std::vector<std::pair<QCheckBox*, std::string>> m_boxes;
  QComboBox* m_status;
};

}  // namespace

PreferencesDlg::PreferencesDlg(CPreferences* preferences, CMainFrame* frame, QWidget* parent) : QDialog(parent) {
  setObjectName("PreferencesDlg");
  setWindowTitle("Preferences");
  // The pages hold references to these models, so each model is made before its page. When the
  // dialog is destroyed its members go before Qt deletes the child widgets, so a page's destructor
  // must not use its model.
  m_display = std::make_unique<DisplayPrefsPg>(preferences);
  m_spelling = std::make_unique<SpellingPrefsPg>(preferences);
  m_paths = std::make_unique<PathsPrefsPg>(preferences);
  m_animation = std::make_unique<AnimPrefsPg>(frame);
  m_dataSources = std::make_unique<DSNPrefsPg>(preferences);
  m_alignment = std::make_unique<AlignmentPrefsPg>(preferences);
  m_windows = std::make_unique<BasicWin>(preferences);
  auto* layout = new QVBoxLayout(this);
  m_tabs = new QTabWidget(this);
  layout->addWidget(m_tabs);
  m_tabs->addTab(new DisplayPageWidget(*m_display, m_tabs), "CG Preferences");
  m_tabs->addTab(new SpellingPageWidget(*m_spelling, m_tabs), "Spelling");
  m_tabs->addTab(new PathsPageWidget(*m_paths, m_tabs), "Paths");
  m_tabs->addTab(new AnimationPageWidget(*m_animation, m_tabs), "Animation Settings");
  m_tabs->addTab(new DataSourcePageWidget(*m_dataSources, m_tabs), "Browser");
  m_tabs->addTab(new AlignmentPageWidget(*m_alignment, m_tabs), "Alignment");
  m_tabs->addTab(new WindowsPageWidget(*m_windows, frame, m_tabs), "Windows");
  // The properties' coordinate page applies its switch as it is clicked.
  m_tabs->addTab(MakeCoordinatePreferencePage(m_tabs), "Coordinate System");
  // Connected after the tabs are added, because adding the first tab makes it current and would
  // send this signal early. The first page therefore has to be activated by hand below.
  connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
    if (PreferencePage* page = Page(index)) page->Activate();
  });
  Page(0)->Activate();
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &PreferencesDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, [this] { Apply(); });
}

PreferencesDlg::~PreferencesDlg() = default;

// Null for an index without a tab, and for a tab whose widget is not a PreferencePage; the loops
// and the tab handler allow for that.
PreferencePage* PreferencesDlg::Page(int index) const { return qobject_cast<PreferencePage*>(m_tabs->widget(index)); }

// Works in two passes so that a refusal on any page leaves all of them unsaved. If the tab width
// reads "abc", the first pass stops at that page and no Save has run.
bool PreferencesDlg::Apply() {
  for (int i = 0; i < m_tabs->count(); ++i) {
    PreferencePage* page = Page(i);
    const QString refusal = page != nullptr ? page->Refusal() : QString();
    if (refusal.isEmpty()) continue;
    // Brings the refusing page to the front before the prompt, so the user sees which values are
    // meant.
    m_tabs->setCurrentIndex(i);
    AskUser(refusal.toStdString(), "Preferences", MB_OK | MB_ICONWARNING);
    return false;
  }
  for (int i = 0; i < m_tabs->count(); ++i)
    if (PreferencePage* page = Page(i)) page->Save();
  return true;
}

void PreferencesDlg::accept() {
  // OK closes the dialog only once everything is saved; after a refusal it stays open with the
  // edits kept.
  if (Apply()) QDialog::accept();
}

// Returns once the dialog is closed, with true only for OK. Apply followed by Cancel gives false
// even though settings were saved, so the result does not tell whether anything changed. Without a
// main frame the models are given null preferences.
bool RunPreferenceSheet(QWidget* parent, CMainFrame* frame) {
  PreferencesDlg sheet(frame != nullptr ? frame->GetPreferences() : nullptr, frame, parent);
  return sheet.exec() == QDialog::Accepted;
}

}  // namespace kesto
