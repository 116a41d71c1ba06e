/*
 * Shows the values of a CAdvncdTextFXDlg model in a dialog and writes edits back into it. Edits
 * pass through ReadEditors into m_model.controls; commands call the model, many of them with the
 * target, and ShowModel then refills the editors. Both directions share m_showing, which keeps a
 * refill from being taken for an edit. Model and target are held by reference and must outlive the
 * dialog, and the model needs its values before the dialog is built. RunAdvancedTextEffects
 * creates the objects in that order and runs the dialog modally.
 */
#include "properties/ui/AdvncdTextFXDlgWidget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDial>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>

#include "canvas/CanvasInsertHost.h"
#include "canvas/MfcglView.h"
#include "properties/AdvncdTextFXDlg.h"
#include "properties/ui/TextEffectsTarget.h"
#include "scene/Node.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

// The range also limits what ShowModel can display: a model value outside it is shown clamped, and
// the next edit of any control writes the clamped value back. With a limit of 100, a stored 120
// would become 100. Keep the ranges as wide as the values the model may hold.
QSpinBox* SpinEdit(int low, int high) {
  auto* edit = new QSpinBox;
  edit->setRange(low, high);
  return edit;
}

// A group of radio buttons laid out in a row, each with its value as its id.
QButtonGroup* RadioRow(QWidget* owner, QBoxLayout* row, std::initializer_list<std::pair<const char*, int>> radios) {
  // The owner holds only the group object. The radio buttons get their parent from the widget
  // whose layout the row belongs to, or later joins.
  auto* group = new QButtonGroup(owner);
  for (const auto& [caption, id] : radios) {
    auto* radio = new QRadioButton(caption);
    group->addButton(radio, id);
    row->addWidget(radio);
  }
  return group;
}

// The groups are exclusive, so checking one button clears the others. An id without a button
// changes nothing, and the old choice stays.
void Check(QButtonGroup* group, int id) {
  if (QAbstractButton* button = group->button(id)) button->setChecked(true);
}

// The time codes run at 29.97 frames a second; the editors hold frames.
QSpinBox* FrameEdit() { return SpinEdit(0, 1 << 20); }

}  // namespace

// The order matters. Connect needs the editors to exist, and ShowModel fills them with the signals
// already connected, relying on m_showing to keep them quiet. SetExpanded comes last so that the
// dialog is sized for its collapsed form.
AdvncdTextFXDlgWidget::AdvncdTextFXDlgWidget(CAdvncdTextFXDlg& model, ITextEffectsTarget& target,
                                             const std::string& effectsFolder, QWidget* parent)
    : QDialog(parent), m_model(model), m_target(target), m_folder(effectsFolder) {
  setWindowTitle("Advanced Text Effects");
  BuildEditors();
  Connect();
  ShowModel();
  SetExpanded(false);
}

void AdvncdTextFXDlgWidget::BuildEditors() {
  auto* layout = new QHBoxLayout(this);
  auto* main = new QVBoxLayout;
  layout->addLayout(main);

  auto* pages = new QHBoxLayout;
  // These two radio buttons have no button group. Qt makes ungrouped radio buttons with the same
  // parent exclusive, and the scope buttons below stay out of it because they have a group of
  // their own.
  inButton = new QRadioButton("Effect &In");
  outButton = new QRadioButton("Effect O&ut");
  pages->addWidget(inButton);
  pages->addWidget(outButton);
  main->addLayout(pages);

  auto* form = new QFormLayout;
  effectList = new QComboBox;
  effectList->setEditable(true);
  // Text typed into the box is the effect's name, not a new list row; the rows come from the model
  // alone.
  effectList->setInsertPolicy(QComboBox::NoInsert);
  form->addRow("&Effect", effectList);
  // The upper limit is 1048576 frames, about 9.7 hours at 29.97 frames a second.
  characterDelayEdit = FrameEdit();
  rowDelayEdit = FrameEdit();
  durationEdit = FrameEdit();
  form->addRow("Character Dela&y", characterDelayEdit);
  form->addRow("Ro&w Delay", rowDelayEdit);
  auto* duration = new QHBoxLayout;
  durationLabel = new QLabel;
  perRowBox = new QCheckBox("Offset");
  duration->addWidget(durationEdit);
  duration->addWidget(durationLabel);
  duration->addWidget(perRowBox);
  form->addRow("&Duration of", duration);
  main->addLayout(form);

  // This row and the ones below collect their widgets first and join the main column afterwards;
  // only then do the widgets get the dialog as parent.
  auto* scope = new QHBoxLayout;
  applyToGroup = RadioRow(this, scope, {{"Curre&nt Row", TextEffectRecord::kCurrentRow},
                                        {"Current Te&mplate", TextEffectRecord::kCurrentTemplate},
                                        {"&All Elements", TextEffectRecord::kAllElements}});
  main->addLayout(scope);
  applyToAllBox = new QCheckBox("Apply to All Elements");
  applyToAllBox->setVisible(false);
  applyToAllBox->setEnabled(false);

  auto* moves = new QHBoxLayout;
  const char* arrows[2] = {"Prev", "Next"};
  for (int i = 0; i < 2; ++i) {
    rowMove[size_t(i)] = new QToolButton;
    rowMove[size_t(i)]->setArrowType(i == 0 ? Qt::UpArrow : Qt::DownArrow);
    fieldMove[size_t(i)] = new QToolButton;
    fieldMove[size_t(i)]->setText(arrows[i]);
  }
  moves->addWidget(new QLabel("Row"));
  moves->addWidget(rowMove[0]);
  moves->addWidget(rowMove[1]);
  moves->addWidget(new QLabel("Field"));
  moves->addWidget(fieldMove[0]);
  moves->addWidget(fieldMove[1]);
  main->addLayout(moves);

  auto* buttons = new QGridLayout;
  customButton = new QPushButton("Cust&om >>");
  executeButton = new QPushButton("E&xecute");
  stopButton = new QPushButton("Stop");
  executeButton->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  stopButton->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
  auto* save = new QPushButton("&Save");
  auto* recall = new QPushButton("&Recall");
  auto* clear = new QPushButton("Clear");
  auto* ok = new QPushButton("OK");
  auto* close = new QPushButton("Close");
  applyButton = new QPushButton("Apply");
  applyButton->setVisible(false);
  applyButton->setEnabled(false);
  // Enter in an editor presses OK, and so applies the effects through accept().
  ok->setDefault(true);
  buttons->addWidget(executeButton, 0, 0);
  buttons->addWidget(stopButton, 0, 1);
  buttons->addWidget(save, 1, 0);
  buttons->addWidget(recall, 1, 1);
  buttons->addWidget(clear, 2, 0);
  buttons->addWidget(customButton, 2, 1);
  buttons->addWidget(ok, 3, 0);
  buttons->addWidget(close, 3, 1);
  main->addLayout(buttons);
  main->addStretch();

  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(save, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getSaveFileName(this, TextEffectFile::kSaveTitle,
                                                      QString::fromStdString(TextEffectFile::Folder(m_folder)),
                                                      TextEffectFile::kFilter);
    // The path is empty when the file dialog is cancelled.
    if (path.isEmpty()) return;
    // Runs before Save, as it does before each Apply here, so that the values standing in the
    // editors are included.
    m_model.StoreControls();
    if (!m_model.Save(path.toStdString())) QMessageBox::warning(this, "Kesto", "The text effect could not be saved.");
    ShowModel();
  });
  connect(recall, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getOpenFileName(this, TextEffectFile::kRecallTitle,
                                                      QString::fromStdString(TextEffectFile::Folder(m_folder)),
                                                      TextEffectFile::kFilter);
    if (path.isEmpty()) return;
    // On failure the handler returns before ShowModel, so the editors keep what they showed.
    if (!m_model.Recall(path.toStdString())) {
      QMessageBox::warning(this, "Kesto", "The text effect could not be read.");
      return;
    }
    // The recalled in and out effects are loaded and the current row is selected again before the
    // editors are refilled, since ShowModel reads the model's controls and not the effects
    // themselves.
    m_model.LoadWindowEffects(m_model.in, m_model.out);
    m_model.SelectRow(m_model.selectedRow);
    ShowModel();
  });
  connect(clear, &QPushButton::clicked, this, [this] {
    // Closing the question with Esc counts as Cancel, so nothing is cleared without a press of OK.
    if (QMessageBox::question(this, "Kesto", "Clear all text effects?", QMessageBox::Ok | QMessageBox::Cancel) !=
        QMessageBox::Ok)
      return;
    m_model.Clear(m_target);
    ShowModel();
  });

  // The detailed editors, shown while the dialog is expanded.
  customPanel = new QWidget;
  // The panel gets its parent here, before SetExpanded first changes its visibility. A widget
  // without a parent would open as a window of its own.
  layout->addWidget(customPanel);
  auto* custom = new QVBoxLayout(customPanel);
  custom->setContentsMargins(0, 0, 0, 0);
  auto* direction = new QGroupBox("Direction");
  auto* directionRow = new QVBoxLayout(direction);
  directionGroup = new QButtonGroup(this);
  const std::pair<const char*, int> directions[] = {{"Stati&c", TextEffectRecord::kStatic},
                                                    {"&Left -> Right", TextEffectRecord::kLeftToRight},
                                                    {"Ri&ght -> Left", TextEffectRecord::kRightToLeft},
                                                    {"&Top -> Bottom", TextEffectRecord::kTopToBottom},
                                                    {"&Bottom -> Top", TextEffectRecord::kBottomToTop}};
  for (const auto& [caption, id] : directions) {
    auto* radio = new QRadioButton(caption);
    directionGroup->addButton(radio, id);
    directionRow->addWidget(radio);
  }
  offsetEdit = SpinEdit(0, 100);
  auto* offsetForm = new QFormLayout;
  offsetForm->addRow("Offset", offsetEdit);
  directionRow->addLayout(offsetForm);
  custom->addWidget(direction);

  auto* blur = new QGroupBox("Blur");
  auto* blurForm = new QFormLayout(blur);
  blurWidthEdit = SpinEdit(0, 50);
  blurHeightEdit = SpinEdit(0, 50);
  blurForm->addRow("H Si&ze", blurWidthEdit);
  blurForm->addRow("&V Size", blurHeightEdit);
  custom->addWidget(blur);

  auto* rates = new QFormLayout;
  fadeEdit = SpinEdit(0, 100);
  kernEdit = SpinEdit(0, 50);
  rates->addRow("Fade Rate", fadeEdit);
  rates->addRow("&Kern Rate", kernEdit);
  custom->addLayout(rates);
  auto* anchor = new QHBoxLayout;
  anchorGroup = RadioRow(this, anchor, {{"Left", TextEffectRecord::kAnchorLeft},
                                        {"Right", TextEffectRecord::kAnchorRight},
                                        {"Center", TextEffectRecord::kAnchorCentre}});
  custom->addLayout(anchor);

  auto* rotation = new QGroupBox("Rotation");
  auto* rotationRow = new QHBoxLayout(rotation);
  // Ten full turns either way. The dial beside it covers a single turn, so only this editor can
  // hold a negative angle or one of 360 degrees and more.
  rotationEdit = SpinEdit(-3600, 3600);
  rotationEdit->setSingleStep(15);
  rotationDial = new QDial;
  rotationDial->setRange(0, 359);
  rotationDial->setWrapping(true);
  rotationRow->addWidget(rotationEdit);
  rotationRow->addWidget(rotationDial);
  axisGroup = RadioRow(this, rotationRow, {{"X", 0}, {"Y", 1}, {"Z", 2}});
  custom->addWidget(rotation);

  auto* scaling = new QGroupBox("Scale");
  auto* scalingRow = new QHBoxLayout(scaling);
  scalingGroup = RadioRow(this, scalingRow, {{"None", 0}, {"To", 1}, {"From", 2}});
  verticalBox = new QCheckBox("Vert.");
  horizontalBox = new QCheckBox("Horz.");
  scaleEdit = new QDoubleSpinBox;
  scaleEdit->setRange(0.0, 100.0);
  scaleEdit->setSingleStep(0.5);
  scaleEdit->setDecimals(2);
  scalingRow->addWidget(verticalBox);
  scalingRow->addWidget(horizontalBox);
  scalingRow->addWidget(scaleEdit);
  custom->addWidget(scaling);
  custom->addStretch();
}

void AdvncdTextFXDlgWidget::Connect() {
  // One handler serves all the editors: it reads every one of them again, so it need not know
  // which one changed.
  const auto edited = [this] { ReadEditors(); };
  for (QSpinBox* edit : {offsetEdit, blurWidthEdit, blurHeightEdit, fadeEdit, kernEdit, rotationEdit,
                         characterDelayEdit, rowDelayEdit, durationEdit})
    connect(edit, &QSpinBox::valueChanged, this, edited);
  connect(scaleEdit, &QDoubleSpinBox::valueChanged, this, edited);
  for (QButtonGroup* group : {directionGroup, anchorGroup, axisGroup, scalingGroup, applyToGroup})
    connect(group, &QButtonGroup::idClicked, this, edited);
  for (QCheckBox* box : {verticalBox, horizontalBox, perRowBox}) connect(box, &QCheckBox::clicked, this, edited);
  connect(effectList->lineEdit(), &QLineEdit::textEdited, this, edited);
  // The dial does not write to the model. It changes the rotation editor, whose valueChanged then
  // runs ReadEditors. The check stops ShowModel's own setting of the dial from replacing an angle
  // such as 450 with 90.
  connect(rotationDial, &QDial::valueChanged, this, [this](int degrees) {
    if (!m_showing) rotationEdit->setValue(degrees);
  });

  // activated is raised only by the user's choice, not by setCurrentIndex, so the refill in
  // ShowModel does not select a row again.
  connect(effectList, &QComboBox::activated, this, [this](int row) {
    m_model.SelectRow(row);
    ShowModel();
  });
  connect(inButton, &QRadioButton::clicked, this, [this] {
    m_model.ShowPage(false);
    ShowModel();
  });
  connect(outButton, &QRadioButton::clicked, this, [this] {
    m_model.ShowPage(true);
    ShowModel();
  });
  connect(customButton, &QPushButton::clicked, this, [this] { SetExpanded(!m_expanded); });
  connect(executeButton, &QPushButton::clicked, this, [this] {
    m_model.Execute(m_target);
    ShowModel();
  });
  // Stop is static and works on the target alone; the editors need no refill.
  connect(stopButton, &QPushButton::clicked, this, [this] { CAdvncdTextFXDlg::Stop(m_target); });
  connect(applyButton, &QPushButton::clicked, this, [this] {
    m_model.StoreControls();
    m_model.Apply(m_target);
    ShowModel();
  });
  for (int i = 0; i < 2; ++i) {
    const bool down = i == 1;
    connect(rowMove[size_t(i)], &QToolButton::clicked, this, [this, down] {
      // The second argument picks what moves: false for the row, true for the template field.
      m_model.Move(m_target, false, down);
      ShowModel();
    });
    connect(fieldMove[size_t(i)], &QToolButton::clicked, this, [this, down] {
      m_model.Move(m_target, true, down);
      ShowModel();
    });
  }
}

// Copies all the editors into the model's controls, then brings the few widgets that depend on
// them up to date. Hidden editors of the collapsed panel are read as well, so their values are
// kept.
void AdvncdTextFXDlgWidget::ReadEditors() {
  if (m_showing) return;
  TextEffectControls& c = m_model.controls;
  c.name = effectList->currentText().toStdString();
  // checkedId() is -1 while no button is checked. Direction, anchor and scope then fall back to 0,
  // and the axis to 2, which is Z.
  c.direction = directionGroup->checkedId() < 0 ? 0 : directionGroup->checkedId();
  c.offset = offsetEdit->value();
  c.blurWidth = blurWidthEdit->value();
  c.blurHeight = blurHeightEdit->value();
  c.fadeRate = fadeEdit->value();
  c.kernRate = kernEdit->value();
  c.anchor = anchorGroup->checkedId() < 0 ? 0 : anchorGroup->checkedId();
  c.rotation = rotationEdit->value();
  c.axis = axisGroup->checkedId() < 0 ? 2 : axisGroup->checkedId();
  c.to = scalingGroup->checkedId() == 1;
  c.from = scalingGroup->checkedId() == 2;
  c.horizontal = horizontalBox->isChecked();
  c.vertical = verticalBox->isChecked();
  // "To" or "From" without "Horz." scales vertically: the dialog checks "Vert." itself.
  CAdvncdTextFXDlg::ScalingCode(c.to, c.from, c.vertical, c.horizontal);
  c.scale = scaleEdit->value();
  c.characterDelay = characterDelayEdit->value();
  c.rowDelay = rowDelayEdit->value();
  c.duration = durationEdit->value();
  c.perRow = perRowBox->isChecked();
  // Goes through the model instead of setting a field, and applyToAll is read back below, after
  // the call. c is a reference, so it sees what the call changed.
  m_model.SetApplyTo(applyToGroup->checkedId() < 0 ? 0 : applyToGroup->checkedId());
  m_showing = true;
  verticalBox->setChecked(c.vertical);
  durationLabel->setText(m_model.DurationLabel());
  applyToAllBox->setChecked(c.applyToAll);
  m_showing = false;
}

// Refills all the editors from the model. Needed after any command that may change the controls,
// the page, the row list or the available scopes.
void AdvncdTextFXDlgWidget::ShowModel() {
  // Spin boxes raise valueChanged on setValue too. Without the flag, setting the offset would run
  // ReadEditors at once and overwrite the blur, fade and later values in the model with the old
  // contents of their editors.
  m_showing = true;
  const TextEffectControls& c = m_model.controls;
  inButton->setChecked(!m_model.showOut);
  outButton->setChecked(m_model.showOut);
  effectList->clear();
  for (const std::string& row : m_model.Rows()) effectList->addItem(QString::fromStdString(row));
  effectList->setCurrentIndex(m_model.selectedRow);
  // Has to follow setCurrentIndex, which puts the row's text into the edit field; the field should
  // hold the effect's name.
  effectList->setEditText(QString::fromStdString(c.name));
  Check(directionGroup, c.direction);
  offsetEdit->setValue(c.offset);
  blurWidthEdit->setValue(c.blurWidth);
  blurHeightEdit->setValue(c.blurHeight);
  fadeEdit->setValue(c.fadeRate);
  kernEdit->setValue(c.kernRate);
  Check(anchorGroup, c.anchor);
  rotationEdit->setValue(c.rotation);
  // Brings any angle into the dial's 0 to 359. The remainder of a negative number is negative in
  // C++, hence the added turn: -90 gives -90, then 270, and 450 gives 90, then 450, then 90.
  rotationDial->setValue(((c.rotation % 360) + 360) % 360);
  Check(axisGroup, c.axis);
  // If both flags are set, "To" wins.
  Check(scalingGroup, c.to ? 1 : (c.from ? 2 : 0));
  verticalBox->setChecked(c.vertical);
  horizontalBox->setChecked(c.horizontal);
  scaleEdit->setValue(c.scale);
  characterDelayEdit->setValue(c.characterDelay);
  rowDelayEdit->setValue(c.rowDelay);
  // A negative duration in the model is shown as 0, the lowest value the editor takes.
  durationEdit->setValue(std::max(0, c.duration));
  perRowBox->setChecked(c.perRow);
  durationLabel->setText(m_model.DurationLabel());
  Check(applyToGroup, c.applyTo);
  // Only the choice is blocked here: a scope already checked stays checked when its button is
  // disabled.
  applyToGroup->button(TextEffectRecord::kCurrentTemplate)->setEnabled(m_model.templateMode);
  applyToGroup->button(TextEffectRecord::kAllElements)->setEnabled(m_model.allElementsAvailable);
  applyToAllBox->setChecked(c.applyToAll);
  m_showing = false;
}

// Collapsed, only the main column shows: the dialog ends at the right edge of "Cust&om >>".
void AdvncdTextFXDlgWidget::SetExpanded(bool expanded) {
  m_expanded = expanded;
  // A hidden panel takes no room in the layout, so the adjustSize below shrinks the dialog to the
  // main column or widens it again. It has to come after the change of visibility.
  customPanel->setVisible(expanded);
  customButton->setText(expanded ? "Cust&om <<" : "Cust&om >>");
  adjustSize();
}

// Reached from OK and from Enter. The editor values are stored first, then applied to the target,
// and only then does the dialog end with Accepted.
void AdvncdTextFXDlgWidget::accept() {
  m_model.StoreControls();
  m_model.Apply(m_target);
  QDialog::accept();
}

// "Close", Esc and the window's close button all arrive here, so the model's Close runs on each
// way out that does not apply the effects.
void AdvncdTextFXDlgWidget::reject() {
  m_model.Close(m_target);
  QDialog::reject();
}

// Esc while the channel plays stops the play and is used up; otherwise it closes the dialog.
void AdvncdTextFXDlgWidget::keyPressEvent(QKeyEvent* event) {
  // Stop is called only for Esc, and its result decides: true uses up the key, false passes it on
  // to QDialog, which calls reject(). A second Esc therefore closes the dialog after the first has
  // stopped the play.
  if (event->key() == Qt::Key_Escape && CAdvncdTextFXDlg::Stop(m_target)) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool RunAdvancedTextEffects(CMfcglView* view, CNode& node, CWindow2D& window, const std::string& effectsFolder,
                            int videoWidth, QWidget* parent) {
  // The dialog keeps references to the model and the target. Declared after them, it is destroyed
  // before them.
  CAdvncdTextFXDlg model(CAdvncdTextFXDlg::DefaultOffsetFor(videoWidth));
  CanvasTextEffectsTarget target(view, &node, &window);
  // Fills the model before the dialog's constructor shows it. An empty folder is replaced by the
  // default here, while the dialog keeps the path as given and resolves it whenever it asks for a
  // file.
  model.Open(target, effectsFolder.empty() ? TextEffectFile::Folder({}) : effectsFolder);
  AdvncdTextFXDlgWidget dialog(model, target, effectsFolder, parent);
  // The dialog opens at the right edge of the main window.
  if (parent) {
    // The width is that of the collapsed dialog, already set by its constructor. With a main
    // window from x 0 and 1920 wide, right() is 1919, so a dialog 400 wide opens at x 1519, 40
    // pixels below the top. Without a parent Qt chooses the place.
    const QRect frame = parent->window()->geometry();
    dialog.move(frame.right() - dialog.frameGeometry().width(), frame.top() + 40);
  }
  // exec() blocks until accept() or reject() has run, so the effects are already applied when this
  // returns true.
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace kesto
