/*
 * Builds two Qt pages for a four-board setup, one assigning a use to each slot and one editing the
 * settings of the selected board. The widgets keep no settings of their own: user actions go to
 * the page model passed by reference, which must outlive the widget, and Refresh copies the
 * model's state back into the controls. Each constructor creates its controls, connects them and
 * calls Refresh last, since Refresh touches all of them. Handlers whose choice can change other
 * controls call Refresh again afterwards. On the settings page a flag keeps values written by
 * Refresh from returning to the model as spin box edits.
 */
#include "boards/zirn/ui/SabrConfigPageWidgets.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include "widgets/ChoiceCombo.h"

namespace kesto {
namespace {

// An "On" / "Off" pair in a group of its own.
QGroupBox* OnOff(const char* title, QRadioButton** on, QRadioButton** off, QWidget* parent, const char* first = "On",
                 const char* second = "Off") {
  // Radio buttons exclude each other among siblings of one parent, so giving each pair its own box
  // keeps the pairs independent. It also lets Refresh check just one button of a pair, as the
  // other then clears itself.
  auto* box = new QGroupBox(title, parent);
  auto* row = new QHBoxLayout(box);
  row->addWidget(*on = new QRadioButton(first, box));
  row->addWidget(*off = new QRadioButton(second, box));
  return box;
}

}  // namespace

// ---- "Configure Board Use" ----

CQuonSabrBoardsPageWidget::CQuonSabrBoardsPageWidget(CQuonSabrBoardsPage& model, QWidget* parent)
    : QWidget(parent), m_model(model) {
  setWindowTitle("Configure Board Use");
  auto* grid = new QGridLayout(this);
  static const char* const kUses[] = {"Unused", "Air Channel", "Preview Channel"};
  for (int slot = 0; slot < 4; ++slot) {
    auto* box = new QGroupBox(QString("Board %1").arg(slot + 1), this);
    auto* column = new QVBoxLayout(box);
    auto* group = new QButtonGroup(box);
    SlotControls& c = boardSlots[size_t(slot)];
    for (int use = 0; use < 3; ++use) {
      c.use[use] = new QRadioButton(kUses[use], box);
      // The button id is the use number, so the id that idClicked delivers goes straight to
      // ChooseUse and matches the index Refresh compares with the slot's checked value.
      group->addButton(c.use[use], use);
      column->addWidget(c.use[use]);
    }
    column->addWidget(c.picture = new QLabel(box));
    column->addWidget(new QLabel("Serial Numbers:", box));
    column->addWidget(c.serial = new QLabel(box));
    column->addWidget(c.type = new QLabel(box));
    // idClicked fires for user clicks and not for setChecked, so Refresh can't re-enter this
    // handler. ChooseUse counts slots from 1 while SlotState counts from 0: a click in the box
    // titled "Board 3" has slot 2 and passes 3. All four slots are refreshed, not just the clicked
    // one.
    connect(group, &QButtonGroup::idClicked, this, [this, slot](int use) {
      m_model.ChooseUse(slot + 1, use);
      Refresh();
    });
    // Two boxes to a row: slot 2 lands in row 1, column 0.
    grid->addWidget(box, slot / 2, slot % 2);
  }
  Refresh();
}

void CQuonSabrBoardsPageWidget::Refresh() {
  for (int slot = 0; slot < 4; ++slot) {
    const CQuonSabrBoardsPage::Slot& s = m_model.SlotState(slot);
    SlotControls& c = boardSlots[size_t(slot)];
    for (int use = 0; use < 3; ++use) {
      const QSignalBlocker block(c.use[use]);
      c.use[use]->setAutoExclusive(false);
      c.use[use]->setChecked(s.checked == use);
      c.use[use]->setAutoExclusive(true);
    }
    // A disabled slot locks all three uses. In an enabled one the air channel can be chosen
    // without further condition, while the other two each need their own flag.
    c.use[0]->setEnabled(s.enabled && s.unusedEnabled);
    c.use[1]->setEnabled(s.enabled);
    c.use[2]->setEnabled(s.enabled && s.previewEnabled);
    // Picture number 0 means there is none, so the label is hidden and emptied.
    c.picture->setVisible(s.picture != 0);
    c.picture->setText(s.picture ? QString("[ Board %1 ]").arg(s.picture) : QString());
    c.serial->setText(QString::fromStdString(s.serialNumber));
    c.type->setText(QString::fromStdString(s.typeText));
  }
}

// ---- "Setup Board Configuration" ----

CQuonSabrSettingPageWidget::CQuonSabrSettingPageWidget(CQuonSabrSettingPage& model, QWidget* parent)
    : QWidget(parent), m_model(model) {
  setWindowTitle("Setup Board Configuration");
  auto* layout = new QVBoxLayout(this);
  auto* selected = new QGroupBox("Selected Board", this);
  auto* boards = new QGridLayout(selected);
  auto* boardGroup = new QButtonGroup(selected);
  for (int b = 0; b < 4; ++b) {
    boards->addWidget(board[size_t(b)] = new QRadioButton(QString::number(b + 1), selected), b, 0);
    boards->addWidget(picture[size_t(b)] = new QLabel(QString("[ Board %1 ]").arg(b + 1), selected), b, 1);
    boards->addWidget(typeText[size_t(b)] = new QLabel(selected), b, 2);
    boards->addWidget(versionText[size_t(b)] = new QLabel(selected), b, 3);
    // Ids here count from 0, as SelectBoard, SelectedBoard and Button expect; only the captions
    // count from 1.
    boardGroup->addButton(board[size_t(b)], b);
  }
  layout->addWidget(selected);
  connect(boardGroup, &QButtonGroup::idClicked, this, [this](int b) {
    m_model.SelectBoard(b);
    Refresh();
  });

  auto* form = new QFormLayout;
  // Both combo boxes stay empty until the Refresh at the end of the constructor fills them.
  form->addRow("Video Standard", standard = new QComboBox(this));
  form->addRow("Genlock", genlock = new QComboBox(this));
  layout->addLayout(form);
  auto* pairs = new QGridLayout;
  pairs->addWidget(OnOff("Key Input", &keyOn, &keyOff, this), 0, 0);
  // This pair shows "Off" first. Pointers and captions are swapped together, so layerOn is still
  // the button that reads "On"; swapping only one of them would invert the setting.
  pairs->addWidget(OnOff("Video In Layer", &layerOff, &layerOn, this, "Off", "On"), 0, 1);
  pairs->addWidget(OnOff("Ancillary Data Pass Thru", &passOn, &passOff, this), 1, 0);
  pairs->addWidget(OnOff("Shape Video In", &shapeOn, &shapeOff, this), 1, 1);
  layout->addLayout(pairs);
  layout->addWidget(internalKeyer = new QCheckBox("Internal Keyer", this));

  auto spin = [this](int low, int high) {
    auto* box = new QSpinBox(this);
    box->setRange(low, high);
    return box;
  };
  auto* numbers = new QFormLayout;
  auto* hRow = new QHBoxLayout;
  // This range is only a starting point, which Refresh replaces once the model reports a usable
  // one. The ranges of the background, reset line and phase boxes stay as set here.
  hRow->addWidget(horizontal = spin(-1000, 1000));
  hRow->addWidget(defaultHorizontal = new QPushButton("Default", this));
  numbers->addRow("Horizontal Video Adjust", hRow);
  auto* vRow = new QHBoxLayout;
  vRow->addWidget(vertical = spin(-1000, 1000));
  vRow->addWidget(defaultVertical = new QPushButton("Default", this));
  numbers->addRow("Vertical Video Adjust", vRow);
  numbers->addRow("Background Line", background = spin(0, 63));
  numbers->addRow("Ancillary Reset Line", resetLine = spin(6, 12));
  auto* pRow = new QHBoxLayout;
  pRow->addWidget(phase = spin(0, 255));
  pRow->addWidget(invert = new QCheckBox("Invert (PAL)", this));
  pRow->addWidget(autoGenlock = new QCheckBox("Auto", this));
  numbers->addRow("Colour Phase", pRow);
  layout->addLayout(numbers);
  layout->addWidget(advanced = new QPushButton("Advanced >>", this));

  // Uses clicked rather than toggled, so checking a button in Refresh doesn't call the setter.
  auto pair = [this](QRadioButton* on, QRadioButton* off, bool (CQuonSabrSettingPage::*set)(bool)) {
    connect(on, &QRadioButton::clicked, this, [this, set] { (m_model.*set)(true); });
    connect(off, &QRadioButton::clicked, this, [this, set] { (m_model.*set)(false); });
  };
  pair(keyOn, keyOff, &CQuonSabrSettingPage::SetKeyInput);
  pair(layerOn, layerOff, &CQuonSabrSettingPage::SetVideoInLayer);
  pair(passOn, passOff, &CQuonSabrSettingPage::SetPassThrough);
  pair(shapeOn, shapeOff, &CQuonSabrSettingPage::SetShapeVideoIn);
  // Unlike clicked, toggled also fires when Refresh changes the tick; SetInternalKeyer then
  // receives the value just read from the model.
  connect(internalKeyer, &QCheckBox::toggled, this, [this](bool on) { m_model.SetInternalKeyer(on); });
  // An edit the board refuses goes back to the value before it.
  auto edit = [this](QSpinBox* box, bool (CQuonSabrSettingPage::*set)(int)) {
    // valueChanged also fires for setValue and for a range change that clamps the value, hence the
    // guard: only changes made outside Refresh on a visible page reach the model. When the setter
    // returns false, Refresh rewrites the box with the flag set, so the correction isn't sent as
    // another edit.
    connect(box, &QSpinBox::valueChanged, this, [this, set](int value) {
      if (m_refreshing || !isVisible()) return;
      if (!(m_model.*set)(value)) Refresh();
    });
  };
  edit(vertical, &CQuonSabrSettingPage::EditVerticalAdjust);
  edit(horizontal, &CQuonSabrSettingPage::EditHorizontalAdjust);
  edit(resetLine, &CQuonSabrSettingPage::EditAncillaryResetLine);
  edit(background, &CQuonSabrSettingPage::EditBackgroundLine);
  edit(phase, &CQuonSabrSettingPage::EditColourPhase);
  connect(invert, &QCheckBox::clicked, this, [this](bool on) { m_model.SetInvertPal(on); });
  connect(autoGenlock, &QCheckBox::clicked, this, [this](bool on) { m_model.SetAuto(on); });
  connect(defaultHorizontal, &QPushButton::clicked, this, [this] {
    m_model.DefaultHorizontal();
    Refresh();
  });
  connect(defaultVertical, &QPushButton::clicked, this, [this] {
    m_model.DefaultVertical();
    Refresh();
  });
  // activated reports user choices only, so refilling the list in Refresh doesn't choose a
  // standard.
  connect(standard, &QComboBox::activated, this, [this](int index) {
    m_model.ChooseStandard(index);
    Refresh();
  });
  connect(genlock, &QComboBox::activated, this, [this](int index) {
    m_model.ChooseGenlock(index);
    Refresh();
  });
  connect(advanced, &QPushButton::clicked, this, [this] {
    m_model.Advanced(this);
    Refresh();
  });
  Refresh();
}

void CQuonSabrSettingPageWidget::Refresh() {
  // Must be cleared again on every way out; an early return that left it set would make the page
  // ignore all later spin box edits.
  m_refreshing = true;
  const int selected = m_model.SelectedBoard();
  for (int b = 0; b < 4; ++b) {
    const CQuonSabrSettingPage::BoardButton& button = m_model.Button(b);
    // The group refuses to uncheck its current button directly. Going from board 0 to 2, the false
    // for 0 has no effect, and checking 2 then clears 0.
    board[size_t(b)]->setChecked(b == selected);
    board[size_t(b)]->setEnabled(button.enabled);
    picture[size_t(b)]->setVisible(button.pictureShown);
    typeText[size_t(b)]->setText(QString::fromStdString(button.typeText));
    versionText[size_t(b)]->setText(QString::fromStdString(button.versionText));
  }
  const CQuonSabrSettingPage::Controls& c = m_model.GetControls();
  const CQuonSabrSettingPage::Values& v = m_model.GetValues();
  FillCombo(standard, m_model.Standards());
  standard->setEnabled(c.standard);
  FillCombo(genlock, m_model.Genlocks());
  (v.keyInput ? keyOn : keyOff)->setChecked(true);
  (v.videoInLayer ? layerOn : layerOff)->setChecked(true);
  (v.passThrough ? passOn : passOff)->setChecked(true);
  (v.shapeVideoIn ? shapeOn : shapeOff)->setChecked(true);
  for (QRadioButton* r : {keyOn, keyOff}) r->setEnabled(c.keyed);
  // Shape needs both flags: a keyed board without shape support still has this pair greyed out.
  for (QRadioButton* r : {shapeOn, shapeOff}) r->setEnabled(c.keyed && c.shapeVideoIn);
  for (QRadioButton* r : {passOn, passOff}) r->setEnabled(c.ancillary);
  resetLine->setEnabled(c.ancillary);
  internalKeyer->setChecked(v.internalKeyer);
  const auto h = m_model.HorizontalRange(), vr = m_model.VerticalRange();
  // An empty or reversed range is skipped and the previous one stays. Ranges come before values
  // because setValue clamps: with an old range of -100 to 100, a new value of 300 would end up as
  // 100.
  if (h.minimum < h.maximum) horizontal->setRange(h.minimum, h.maximum);
  if (vr.minimum < vr.maximum) vertical->setRange(vr.minimum, vr.maximum);
  horizontal->setValue(v.horizontalAdjust);
  vertical->setValue(v.verticalAdjust);
  vertical->setEnabled(c.verticalAdjust);
  defaultVertical->setEnabled(c.verticalAdjust);
  background->setValue(v.backgroundLine);
  background->setEnabled(c.backgroundLine);
  resetLine->setValue(v.ancillaryResetLine);
  phase->setValue(v.colourPhase);
  invert->setChecked(v.invertPal);
  autoGenlock->setChecked(v.autoGenlock);
  for (QWidget* w : std::initializer_list<QWidget*>{phase, invert, autoGenlock}) w->setEnabled(c.colourPhase);
  advanced->setEnabled(c.advanced);
  m_refreshing = false;
}

}  // namespace kesto
