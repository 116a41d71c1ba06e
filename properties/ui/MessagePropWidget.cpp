/*
 * Puts a message page on screen and feeds the user's actions back to it. The widget keeps no
 * settings of its own: each control calls a handler of the page, and the page's reload listener
 * runs ShowPage, which rewrites the controls from the page's fields. One static host serves the
 * pages made here and opens the transition pop-up and the hotkey dialog for them.
 * InstallMessagePage registers two makers, the first for the page and the second for the widget
 * over it; the widget must cope with the page going first, which m_pageAlive tells it.
 */
#include "properties/ui/MessagePropWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "animation/TransitionDialogs.h"
#include "document/TimelineDoc.h"
#include "document/ui/TransitionListPopup.h"
#include "properties/MessagePropPage.h"
#include "properties/ui/StyleViewWidget.h"

namespace kesto {
namespace {

Qt::CheckState ToQt(int state) {
  if (state == CMessagePropPage::Checked) return Qt::Checked;
  return state == CMessagePropPage::Indeterminate ? Qt::PartiallyChecked : Qt::Unchecked;
}

// Rebuilds the list from the page's items. An item is added before it is selected, because
// selection belongs to the list's view and an item outside a list has none.
void FillList(QListWidget* list, const std::vector<MessageListItem>& items) {
  list->clear();
  for (const auto& item : items) {
    list->addItem(QString::fromStdString(item.name));
    list->item(list->count() - 1)->setSelected(item.selected);
  }
}

// The program's dialogs for the page.
class ProgramMessageHost : public IMessagePageHost {
public:
  // The QPointer turns null when the widget is destroyed, and the pop-up then opens without a
  // window beside it. The answer is true even when the chosen name is empty, so the name itself
  // has to be looked at.
  bool ChooseSourceTransition(CNode& node, std::string& name) override {
    QWidget* beside = page ? page->window() : nullptr;
    name = chooser ? chooser(&node, beside) : TransitionListPopup::Choose(&node, {}, beside);
    return true;
  }
  // The page's widget last made (the pop-up opens beside its window) and the program's pop-up.
  QPointer<QWidget> page;
  SourceTransitionChooser chooser;
  bool RunHotkeyDialog(CSceneGraph& scene, const std::string& transition) override {
    return RunEventHotkeyDialog(scene, transition);
  }
};

// The host is made on first use and lives until the program ends, so pages can keep a plain
// pointer to it.
ProgramMessageHost& MessageHost() {
  static ProgramMessageHost host;
  return host;
}

}  // namespace

// The chooser stays in the shared host whether or not the page is installed; an empty function
// brings back the plain pop-up.
void SetSourceTransitionChooser(SourceTransitionChooser chooser) { MessageHost().chooser = std::move(chooser); }

MessagePropWidget::MessagePropWidget(CMessagePropPage& page, QWidget* parent) : QWidget(parent), m_page(page) {
  MessageHost().page = this;
  auto* layout = new QVBoxLayout(this);
  auto* scene = new QGroupBox("Message Properties");
  auto* sceneForm = new QFormLayout(scene);
  nameEdit = new QLineEdit;
  nameEdit->setMaxLength(255);
  descriptionEdit = new QLineEdit;
  descriptionEdit->setMaxLength(255);
  persistentBox = new QCheckBox("&Persistent");
  swapBox = new QCheckBox("&Swap Update Priority");
  sceneForm->addRow("&Name:", nameEdit);
  sceneForm->addRow("&Description:", descriptionEdit);
  sceneForm->addRow(persistentBox);
  sceneForm->addRow(swapBox);
  auto* priority = new QGroupBox("Scene Priority");
  auto* priorityRow = new QHBoxLayout(priority);
  prioritySlider = new QSlider(Qt::Horizontal);
  prioritySlider->setRange(1, 5);
  // With a range of 1 to 5 and an interval of 2, the ticks stand at 1, 3 and 5.
  prioritySlider->setTickInterval(2);
  prioritySlider->setTickPosition(QSlider::TicksBelow);
  priorityField = new QLabel;
  priorityRow->addWidget(prioritySlider);
  priorityRow->addWidget(priorityField);
  sceneForm->addRow(priority);

  nodeGroup = new QGroupBox("Node Properties");
  auto* nodeRow = new QHBoxLayout(nodeGroup);
  loopBox = new QCheckBox("&Loop");
  holdBox = new QCheckBox("&Hold Last Frame");
  continuousBox = new QCheckBox("Continuous &Update");
  for (QCheckBox* box : {loopBox, holdBox, continuousBox}) {
    // The third state shows the page's Indeterminate value as a partly checked box.
    box->setTristate(true);
    nodeRow->addWidget(box);
  }

  transitionGroup = new QGroupBox("Transition Properties");
  auto* grid = new QGridLayout(transitionGroup);
  availableList = new QListWidget;
  activeList = new QListWidget;
  for (QListWidget* list : {availableList, activeList}) {
    // Multi-selection lets FillList mark several rows; in single selection each newly selected row
    // would clear the one before.
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    // Mouse presses arrive at the viewport, not at the list itself. Both lists must exist before
    // the first filter goes in, since eventFilter reads both pointers.
    list->viewport()->installEventFilter(this);
  }
  addRemoveButton = new QPushButton;
  grid->addWidget(new QLabel("Available"), 0, 0);
  grid->addWidget(new QLabel("Active"), 0, 2);
  grid->addWidget(availableList, 1, 0);
  grid->addWidget(addRemoveButton, 1, 1);
  grid->addWidget(activeList, 1, 2);
  currentFrameBox = new QCheckBox("Add at Current Frame");
  visibleBox = new QCheckBox("&Visible on Playout Panel");
  preventBox = new QCheckBox("Prevent Re&activation");
  grid->addWidget(currentFrameBox, 2, 0, 1, 3);
  grid->addWidget(visibleBox, 3, 0, 1, 3);
  grid->addWidget(preventBox, 4, 0, 1, 3);
  auto* hotkeys = new QGroupBox("Transition HotKey Assignments");
  auto* hotkeyForm = new QFormLayout(hotkeys);
  gpiField = new QLineEdit;
  keyboardField = new QLineEdit;
  gpiField->setReadOnly(true);
  keyboardField->setReadOnly(true);
  configurationButton = new QPushButton("Configuration");
  hotkeyForm->addRow("&GPI:", gpiField);
  hotkeyForm->addRow("&Keyboard:", keyboardField);
  hotkeyForm->addRow(configurationButton);
  grid->addWidget(hotkeys, 5, 0, 1, 3);
  auto* nextLabel = new QLabel("Next Transition");
  nextTransitionList = new QComboBox;
  nextLabel->setBuddy(nextTransitionList);
  grid->addWidget(nextLabel, 6, 0);
  grid->addWidget(nextTransitionList, 6, 1, 1, 2);
  nextLabel->setVisible(false);
  nextTransitionList->setVisible(false);
  nodeChooser = new QComboBox;
  nodeChooser->setObjectName("nodeChooser");
  grid->addWidget(nodeChooser, 7, 1, 1, 2);
  nodeChooser->setVisible(false);

  layout->addWidget(scene);
  layout->addWidget(nodeGroup);
  layout->addWidget(transitionGroup);
  layout->addStretch();

  // textEdited, clicked and activated fire for the user's actions but not for setText, setChecked
  // or setCurrentText, so these handlers need no check of m_showing. The slider's valueChanged and
  // the node chooser's currentIndexChanged also fire when ShowPage sets them, and do check it.
  connect(nameEdit, &QLineEdit::textEdited, this, [this](const QString& text) { m_page.OnNameEdit(text.toStdString()); });
  connect(nameEdit, &QLineEdit::editingFinished, this, [this] { m_page.OnNameLeave(); });
  connect(descriptionEdit, &QLineEdit::textEdited, this,
          [this](const QString& text) { m_page.OnDescriptionEdit(text.toStdString()); });
  connect(descriptionEdit, &QLineEdit::editingFinished, this, [this] { m_page.OnDescriptionLeave(); });
  connect(persistentBox, &QCheckBox::clicked, this, [this](bool on) { m_page.OnPersistent(on); });
  connect(swapBox, &QCheckBox::clicked, this, [this](bool on) { m_page.OnSwapUpdate(on); });
  connect(prioritySlider, &QSlider::valueChanged, this, [this](int position) {
    if (m_showing) return;
    m_page.OnPriorityMoved(position);
    // The label takes the position the page now holds, not the one the slider sent.
    priorityField->setNum(m_page.PriorityPosition);
    // During a drag the end of tracking waits for sliderReleased; a keyboard or wheel step has no
    // release, so it ends at once. Dragging from 2 to 4 thus gives moves to 3 and 4 and a single
    // end.
    if (!prioritySlider->isSliderDown()) m_page.OnPriorityEndTrack();
  });
  connect(prioritySlider, &QSlider::sliderReleased, this, [this] { m_page.OnPriorityEndTrack(); });
  // The three node boxes pass no state: the page works out the new one itself, and ShowPage
  // replaces whatever state the click left in the box.
  connect(loopBox, &QCheckBox::clicked, this, [this] { m_page.OnLoop(); });
  connect(holdBox, &QCheckBox::clicked, this, [this] { m_page.OnHoldLastFrame(); });
  connect(continuousBox, &QCheckBox::clicked, this, [this] { m_page.OnContinuous(); });
  connect(addRemoveButton, &QPushButton::clicked, this, [this] { m_page.OnAddRemove(); });
  connect(availableList, &QListWidget::itemDoubleClicked, this, [this] { m_page.OnAddRemove(); });
  connect(activeList, &QListWidget::itemDoubleClicked, this, [this] { m_page.OnAddRemove(); });
  connect(currentFrameBox, &QCheckBox::clicked, this, [this](bool on) { m_page.OnAddAtCurrentFrame(on); });
  connect(visibleBox, &QCheckBox::clicked, this, [this](bool on) { m_page.OnVisible(on); });
  connect(preventBox, &QCheckBox::clicked, this, [this](bool on) { m_page.OnPreventReactivation(on); });
  connect(configurationButton, &QPushButton::clicked, this, [this] { m_page.OnConfiguration(); });
  connect(nextTransitionList, &QComboBox::activated, this,
          [this](int) { m_page.OnNextTransition(nextTransitionList->currentText().toStdString()); });
  connect(nodeChooser, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!m_showing) m_page.OnNodeChooser(index);
  });
  // This must be set before ShowPage is called below: an empty weak pointer counts as expired, and
  // ShowPage would return with nothing shown.
  m_pageAlive = m_page.Liveness();
  m_page.SetReloadListener([this] { ShowPage(); });
  ShowPage();
}

MessagePropWidget::~MessagePropWidget() {
  // The listener holds this, so a page that is still alive has to drop it; a page already gone
  // must not be touched through m_page.
  if (!m_pageAlive.expired()) m_page.SetReloadListener({});
}

// A press in a list goes to the page, which keeps the selection rules; the list only shows them.
bool MessagePropWidget::eventFilter(QObject* watched, QEvent* event) {
  const bool available = watched == availableList->viewport();
  if ((!available && watched != activeList->viewport()) || event->type() != QEvent::MouseButtonPress)
    return QWidget::eventFilter(watched, event);
  auto* mouse = static_cast<QMouseEvent*>(event);
  QListWidget* list = available ? availableList : activeList;
  // A press below the last row finds no item, and row then gives -1.
  const int row = list->row(list->itemAt(mouse->position().toPoint()));
  // The press is swallowed here too, so the list does not clear its selection behind the page's
  // back.
  if (row < 0) return true;
  // The first argument is true for the active list. The selection the user sees changes when the
  // page reloads and FillList marks the rows again.
  m_page.OnListClick(!available, row, mouse->modifiers() & Qt::ShiftModifier, mouse->modifiers() & Qt::ControlModifier);
  return true;
}

void MessagePropWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The page is told it is active each time the widget is shown, not just once when it is made.
  if (!m_pageAlive.expired()) m_page.OnSetActive();
}

void MessagePropWidget::ShowPage() {
  if (m_pageAlive.expired()) return;
  // Held until the last control is filled, because the slider and the node chooser report changes
  // made by code as well.
  m_showing = true;
  // Without a scene these controls are disabled. The node group is not among them, as its boxes
  // follow the page's own enabled flags below.
  const bool scene = m_page.Scene() != nullptr;
  for (QWidget* control : std::initializer_list<QWidget*>{nameEdit, descriptionEdit, persistentBox, swapBox,
                                                          prioritySlider, transitionGroup})
    control->setEnabled(scene);
  // The text is set only when it differs: setText moves the cursor to the end, which would disturb
  // someone typing in the middle of the name when an edit causes a reload.
  if (nameEdit->text().toStdString() != m_page.SceneName) nameEdit->setText(QString::fromStdString(m_page.SceneName));
  if (descriptionEdit->text().toStdString() != m_page.SceneDescription)
    descriptionEdit->setText(QString::fromStdString(m_page.SceneDescription));
  persistentBox->setChecked(m_page.Persistent);
  swapBox->setChecked(m_page.SwapUpdatePriority);
  prioritySlider->setValue(m_page.PriorityPosition);
  priorityField->setNum(m_page.PriorityPosition);
  nodeGroup->setTitle(QString::fromStdString(m_page.nodeCaption));
  loopBox->setCheckState(ToQt(m_page.loopState));
  holdBox->setCheckState(ToQt(m_page.holdState));
  continuousBox->setCheckState(ToQt(m_page.continuousState));
  loopBox->setEnabled(m_page.loopEnabled);
  holdBox->setEnabled(m_page.holdEnabled);
  continuousBox->setEnabled(m_page.continuousEnabled);
  transitionGroup->setTitle(QString::fromStdString(m_page.transitionCaption));
  FillList(availableList, m_page.available);
  FillList(activeList, m_page.active);
  addRemoveButton->setText(QString::fromStdString(m_page.addRemoveCaption));
  addRemoveButton->setVisible(m_page.addRemoveVisible);
  currentFrameBox->setChecked(m_page.AddAtCurrentFrame);
  visibleBox->setChecked(m_page.VisibleOnPlayoutPanel);
  preventBox->setChecked(m_page.PreventReactivation);
  gpiField->setText(QString::fromStdString(m_page.gpiText));
  keyboardField->setText(QString::fromStdString(m_page.keyboardText));
  nextTransitionList->clear();
  for (const std::string& name : m_page.nextTransitions) nextTransitionList->addItem(QString::fromStdString(name));
  // A name that is not in the list leaves the first entry current, since adding to an empty combo
  // box selects entry 0.
  nextTransitionList->setCurrentText(QString::fromStdString(m_page.NextTransition));
  // Clearing and refilling moves the current index to -1 and then to 0; m_showing keeps both from
  // reaching OnNodeChooser.
  nodeChooser->clear();
  for (const std::string& name : m_page.nodeChoices) nodeChooser->addItem(QString::fromStdString(name));
  m_showing = false;
}

void InstallMessagePage(bool on) {
  // Empty functions take both makers away again.
  if (!on) {
    SetStylePageMaker(StylePage::Message, {});
    SetStylePageWidgetMaker(StylePage::Message, {});
    return;
  }
  SetStylePageMaker(StylePage::Message, [](StylePage, CStyleView& view) -> std::unique_ptr<IStylePage> {
    auto page = std::make_unique<CMessagePropPage>(&view, &MessageHost());
    // The document is looked up when the page calls this function, so the page follows a change of
    // the active scene instead of holding on to one document.
    page->SetDocumentSource([] { return CTimelineDoc::GetActiveSceneDoc(); });
    return page;
  });
  SetStylePageWidgetMaker(StylePage::Message, [](IStylePage& page) -> QWidget* {
    auto* message = dynamic_cast<CMessagePropPage*>(&page);
    // A page of another type gets no widget.
    if (!message) return nullptr;
    // The page gets its window before the widget's constructor shows it and sets the reload
    // listener.
    if (!message->WindowExists()) message->CreateWindow();
    return new MessagePropWidget(*message);
  });
}

}  // namespace kesto
