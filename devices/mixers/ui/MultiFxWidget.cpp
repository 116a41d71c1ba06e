/*
 * Builds the window's controls and keeps them in step with the CMultiFxControl it owns. Most
 * handlers copy the typed values in with Store, call the control, then let Refresh redraw
 * everything from the control's state. Refresh sets m_loading while it fills the widgets, and the
 * handlers that would treat a filled value as a user's edit return early when it is set. Lanes are
 * numbered from 1 towards the control but from 0 in the widget and message arrays; slots count
 * from 0 in both.
 */
#include "devices/mixers/ui/MultiFxWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "elements/2DObjectEffect.h"

namespace kesto {

namespace {
constexpr const char* kFileFilter = "Kesto Files (*.kst);;All Files (*.*)";
// The last effect type offered, inclusive.
constexpr int32_t kMaxEffectType = 21;
}  // namespace

MultiFxWidget::MultiFxWidget(IMultiFxHost& host, QWidget* parent) : QWidget(parent, Qt::Window), m_control(host) {
  setWindowTitle("Multi FX Control");
  setObjectName("MultiFXControl");
  auto* root = new QVBoxLayout(this);
  auto* lanes = new QGridLayout;
  root->addLayout(lanes);
  for (int lane = 0; lane < 2; ++lane) {
    LaneControls& c = m_lanes[size_t(lane)];
    c.on = new QCheckBox(QString("FB%1").arg(lane + 1), this);
    c.message = new QLineEdit(this);
    lanes->addWidget(c.on, lane, 0);
    lanes->addWidget(c.message, lane, 1);
    for (int slot = 0; slot < 2; ++slot) {
      auto* box = new QComboBox(this);
      // The rows are added before the change signal is connected: the first item moves the current
      // index from -1 to 0, which would otherwise reach OnEffectChanged. "None" carries type 0.
      box->addItem("None", 0);
      for (int32_t type = 1; type <= kMaxEffectType; ++type) {
        const char* name = ImageEffectName(type);
        // Types without a name are skipped, so a row number need not equal its type; the type
        // travels as item data and is read back from there.
        if (name != nullptr && *name != 0) box->addItem(name, type);
      }
      box->setContextMenuPolicy(Qt::CustomContextMenu);
      connect(box, &QComboBox::customContextMenuRequested, this,
              [this, lane, slot, box](const QPoint& at) { ShowEffectMenu(lane + 1, slot, box->mapToGlobal(at)); });
      connect(box, &QComboBox::currentIndexChanged, this, [this, lane, slot, box](int) {
        if (m_loading) return;
        m_control.OnEffectChanged(lane + 1, slot, box->currentData().toInt());
        Refresh();
      });
      c.effects[size_t(slot)] = box;
      c.labels[size_t(slot)] = new QLabel(this);
      // Slot 0 takes columns 2 and 3, slot 1 columns 4 and 5, each a combo box followed by its
      // label.
      lanes->addWidget(box, lane, 2 + slot * 2);
      lanes->addWidget(c.labels[size_t(slot)], lane, 3 + slot * 2);
    }
    connect(c.on, &QCheckBox::toggled, this, [this, lane](bool on) {
      if (m_loading) return;
      // The typed messages go in first, because the Refresh below rewrites the edit boxes from the
      // control and would drop text that was not stored.
      Store();
      m_control.OnLaneCheck(lane + 1, on);
      Refresh();
    });
  }

  m_listGroup = new QGroupBox("Message List", this);
  auto* list = new QGridLayout(m_listGroup);
  m_useList = new QCheckBox("Use List", m_listGroup);
  m_autoLoad = new QCheckBox("Auto Load", m_listGroup);
  m_list = new QListWidget(m_listGroup);
  m_listEdit = new QLineEdit(m_listGroup);
  m_add = new QPushButton("Add", m_listGroup);
  auto* remove = new QPushButton("Remove", m_listGroup);
  auto* clear = new QPushButton("Clear", m_listGroup);
  list->addWidget(m_useList, 0, 0);
  list->addWidget(m_autoLoad, 0, 1);
  list->addWidget(m_list, 1, 0, 1, 3);
  list->addWidget(m_listEdit, 2, 0);
  list->addWidget(m_add, 2, 1);
  list->addWidget(remove, 3, 1);
  list->addWidget(clear, 3, 2);
  root->addWidget(m_listGroup);
  // This needs no m_loading check: it only follows the text, and Refresh applies the same rule to
  // the button.
  connect(m_listEdit, &QLineEdit::textChanged, this, [this](const QString& text) { m_add->setEnabled(!text.isEmpty()); });
  connect(m_add, &QPushButton::clicked, this, [this] {
    Store();
    m_control.OnListAdd();
    Refresh();
  });
  connect(remove, &QPushButton::clicked, this, [this] {
    Store();
    m_control.OnListRemove();
    Refresh();
  });
  connect(clear, &QPushButton::clicked, this, [this] {
    m_control.OnListClear();
    Refresh();
  });
  // Refresh clears and refills the list, which changes the current row; without the check each
  // refill would come back here as a selection.
  connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
    if (m_loading) return;
    Store();
    m_control.OnListSelect(row);
    Refresh();
  });
  for (QCheckBox* box : {m_useList, m_autoLoad})
    connect(box, &QCheckBox::toggled, this, [this] {
      if (!m_loading) Store();
    });

  m_timeGroup = new QGroupBox("Time Line", this);
  auto* time = new QHBoxLayout(m_timeGroup);
  m_timeLine = new QListWidget(m_timeGroup);
  m_offset = new QSpinBox(m_timeGroup);
  m_offset->setRange(0, 99999);
  time->addWidget(m_timeLine);
  time->addWidget(new QLabel("Offset", m_timeGroup));
  time->addWidget(m_offset);
  auto* test = new QPushButton("Test", m_timeGroup);
  m_scrub = new QSlider(Qt::Horizontal, m_timeGroup);
  // The slider has only position 0 until Test supplies a length.
  m_scrub->setRange(0, 0);
  time->addWidget(test);
  time->addWidget(m_scrub);
  root->addWidget(m_timeGroup);
  connect(test, &QPushButton::clicked, this, [this] {
    Store();
    const int32_t range = m_control.OnTest();
    // A length of 30 gives positions 0 to 29, and a length of 0 or less gives just 0. If the new
    // range cuts the slider's position, the changed value also goes to OnScrub.
    m_scrub->setRange(0, std::max(0, range - 1));
    Refresh();
  });
  connect(m_scrub, &QSlider::valueChanged, this, [this](int frame) {
    if (!m_loading) m_control.OnScrub(frame);
  });
  connect(m_timeLine, &QListWidget::currentRowChanged, this, [this](int row) {
    // The row is -1 when the list loses its current item, and the time line is fetched anew, so
    // the row is checked against its present size before use.
    if (m_loading || row < 0) return;
    const auto rows = m_control.TimeLine();
    if (size_t(row) >= rows.size()) return;
    // The flag keeps setValue from sending the offset just read straight back through
    // SetRowOffset.
    m_loading = true;
    m_offset->setValue(m_control.Lane(rows[size_t(row)].lane).effectSlots[size_t(rows[size_t(row)].slot)].offset);
    m_loading = false;
  });
  connect(m_offset, &QSpinBox::valueChanged, this, [this](int value) {
    // Without a selected row the offset belongs to no effect, so the edit is not passed on.
    if (m_loading || m_timeLine->currentRow() < 0) return;
    m_control.SetRowOffset(size_t(m_timeLine->currentRow()), value);
  });

  auto* buttons = new QHBoxLayout;
  m_setup = new QPushButton(this);
  m_read = new QPushButton("Read", this);
  m_play = new QPushButton("Play", this);
  auto* exit = new QPushButton("Exit", this);
  auto* save = new QPushButton("Save...", this);
  auto* recall = new QPushButton("Recall...", this);
  for (QPushButton* b : {m_setup, m_read, m_play, exit, save, recall}) buttons->addWidget(b);
  root->addLayout(buttons);
  connect(m_setup, &QPushButton::clicked, this, [this] {
    m_control.OnSetup();
    Refresh();
  });
  connect(m_read, &QPushButton::clicked, this, [this] {
    Store();
    if (m_control.OnRead()) m_play->setDefault(true);
    Refresh();
  });
  connect(m_play, &QPushButton::clicked, this, [this] {
    Store();
    m_control.OnPlay();
    Refresh();
  });
  // Exit hides the window and does not destroy it, so hideEvent runs and the control's state
  // remains for the next show.
  connect(exit, &QPushButton::clicked, this, &QWidget::hide);
  connect(save, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getSaveFileName(this, "Save Kesto MultiFx Message", {}, kFileFilter);
    // A cancelled dialog gives an empty path, and leaving before Store keeps the control as it
    // was.
    if (path.isEmpty()) return;
    Store();
    m_control.Save(path.toStdString());
  });
  connect(recall, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getOpenFileName(this, "Recall Kesto MultiFx Message", {}, kFileFilter);
    if (path.isEmpty()) return;
    // No Store comes first: the recalled values are meant to replace what is typed, and Refresh
    // then shows what the control holds.
    m_control.Recall(path.toStdString());
    Refresh();
  });
  Refresh();
}

// Copies only the texts and the two list check boxes. Lane switches, effect types, offsets and the
// list selection reach the control through their own handlers, so a new plain field must be added
// both here and in Refresh.
void MultiFxWidget::Store() {
  for (int lane = 0; lane < 2; ++lane) m_control.messages[size_t(lane)] = m_lanes[size_t(lane)].message->text().toStdString();
  m_control.listEdit = m_listEdit->text().toStdString();
  m_control.useList = m_useList->isChecked();
  m_control.autoLoad = m_autoLoad->isChecked();
}

// Redraws every control from the control object and ends by clearing m_loading. It does not
// restore an earlier value, so a caller that set the flag itself would lose it here.
void MultiFxWidget::Refresh() {
  m_loading = true;
  for (int lane = 0; lane < 2; ++lane) {
    LaneControls& c = m_lanes[size_t(lane)];
    const MultiFxLane& l = m_control.Lane(lane + 1);
    c.on->setChecked(l.on);
    c.message->setText(QString::fromStdString(m_control.messages[size_t(lane)]));
    for (int slot = 0; slot < 2; ++slot) {
      QComboBox* box = c.effects[size_t(slot)];
      const int row = box->findData(l.effectSlots[size_t(slot)].effectType);
      // A type with no row gives -1 from findData and is shown as row 0, "None".
      box->setCurrentIndex(std::max(0, row));
      box->setVisible(m_control.setupMode);
      // The label repeats the combo's text, so the effect can still be read when the combo is
      // hidden outside setup mode. It must be set after the current index.
      c.labels[size_t(slot)]->setText(box->currentText());
    }
  }
  m_list->clear();
  for (const std::string& m : m_control.messageList) m_list->addItem(QString::fromStdString(m));
  // The selection follows the refill because a row can only become current once its item exists.
  m_list->setCurrentRow(m_control.listSelection);
  m_listEdit->setText(QString::fromStdString(m_control.listEdit));
  m_add->setEnabled(!m_control.listEdit.empty());
  m_useList->setChecked(m_control.useList);
  m_autoLoad->setChecked(m_control.autoLoad);
  // Rebuilding drops the current row, so the offset box has no target until a row is selected
  // again.
  m_timeLine->clear();
  for (const auto& row : m_control.TimeLine()) m_timeLine->addItem(QString::fromStdString(row.name));
  m_listGroup->setVisible(m_control.setupMode);
  m_timeGroup->setVisible(m_control.setupMode);
  m_setup->setText(CMultiFxControl::SetupCaption(m_control.setupMode));
  m_read->setEnabled(m_control.CanReadOrPlay());
  m_play->setEnabled(m_control.CanReadOrPlay());
  // The focus moves only when the control names one of the two message boxes; any other value
  // leaves it alone.
  if (m_control.focusControl == CMultiFxControl::kLane1Message) m_lanes[0].message->setFocus();
  if (m_control.focusControl == CMultiFxControl::kLane2Message) m_lanes[1].message->setFocus();
  m_loading = false;
}

// Runs the slot's context menu at a global position and sends the choice to the control as a
// command for the slot's list control. exec returns null when the menu is dismissed, which matches
// no action, so only the Refresh follows. The check marks show the state before the click; the
// command carries no new state.
void MultiFxWidget::ShowEffectMenu(int32_t lane, int32_t slot, const QPoint& at) {
  const int32_t control = m_control.Lane(lane).effectSlots[size_t(slot)].listControl;
  QMenu menu(this);
  const MultiFxEffectSlot& s = m_control.Lane(lane).effectSlots[size_t(slot)];
  QAction* modify = menu.addAction("Modify Effect Parameters");
  modify->setEnabled(s.effect != nullptr);
  QAction* layer = menu.addAction("Execute Effect in Layer 1 of SD Mixer when checked. Layer 2 otherwise.");
  layer->setCheckable(true);
  // Input 1 shows as checked and any other value as unchecked.
  layer->setChecked(s.mixerInput == 1);
  QAction* first = menu.addAction("Use first frame when checked, last frame when not checked");
  first->setCheckable(true);
  first->setChecked(s.firstFrame);
  QAction* chosen = menu.exec(at);
  if (chosen == modify) m_control.OnContextCommand(control, CMultiFxControl::kCmdModifyEffect);
  else if (chosen == layer) m_control.OnContextCommand(control, CMultiFxControl::kCmdMixerLayer);
  else if (chosen == first) m_control.OnContextCommand(control, CMultiFxControl::kCmdFirstFrame);
  Refresh();
}

// Exit and closing the window both pass through here, so OnHide needs no call in the button
// handlers.
void MultiFxWidget::hideEvent(QHideEvent* event) {
  m_control.OnHide();
  QWidget::hideEvent(event);
}

}  // namespace kesto
