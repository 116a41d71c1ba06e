/*
 * Lays out the events page and keeps it in step with a CEventsPage model held by reference. User
 * actions call the model or one of its panel objects; the display then comes back from the model
 * through ShowPage, run by the change listener or by a handler, and ShowPanel fills the parameter
 * panel of the chosen event. Since filling widgets emits some of the same signals as a user's
 * action, both methods set m_showing and the affected handlers return while it is set. The
 * constructor must create every widget before the first ShowPage.
 */
#include "animation/ui/EventsPageWidget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "animation/EventsPage.h"
#include "animation/PlaybackEvents.h"

namespace kesto {
namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

// Rebuilds the list from nothing. Both clear() and setCurrentRow() can emit currentRowChanged, so
// callers set m_showing first; otherwise the refill would be taken for a user's selection. A row
// of -1 leaves no current item.
void Fill(QListWidget* list, const std::vector<std::string>& items, int row) {
  list->clear();
  for (const std::string& item : items) list->addItem(Text(item));
  list->setCurrentRow(row);
}

// The panel's page in the stack by event type; 0 is the empty page.
int PanelIndex(int32_t type) {
  // The numbers are the order of the addWidget calls on the stack in the constructor. A new event
  // type with a panel needs a case here, a page at the matching position and a case in ShowPanel.
  switch (type) {
  case kEventActivation: return 1;
  case kEventGlobalActivation: return 2;
  case kEventMacro: return 3;
  case kEventGpiOut: return 4;
  case kEventFrameNotify: return 5;
  default: return 0;
  }
}

// The button text without its mnemonic marks, as Qt shows "&Add >>".
QString ButtonText(const std::string& text) { return Text(text); }

}  // namespace

// The page must outlive the widget, because handlers and the destructor use the reference. The
// order matters: widgets first, then connections, then the listener, and ShowPage last, as it uses
// the widget pointers without null checks.
EventsPageWidget::EventsPageWidget(CEventsPage& page, QWidget* parent) : QWidget(parent), m_page(page) {
  setObjectName("EventsPage");
  auto* layout = new QVBoxLayout(this);

  auto* loops = new QGroupBox("Loops");
  auto* loopGrid = new QGridLayout(loops);
  loopBox = new QCheckBox("Enabled");
  startEdit = new QSpinBox;
  endEdit = new QSpinBox;
  // Frames run from 0 to 16777216; setValue clamps a model value outside that range.
  for (QSpinBox* edit : {startEdit, endEdit}) edit->setRange(0, 1 << 24);
  loopsEdit = new QSpinBox;
  loopsEdit->setRange(0, CEventsPage::kMaxLoops);
  loopsSlider = new QSlider(Qt::Horizontal);
  // Same range as the spin box, so a count entered in one can be shown unchanged in the other.
  loopsSlider->setRange(0, CEventsPage::kMaxLoops);
  endlessBox = new QCheckBox("Endless");
  loopGrid->addWidget(loopBox, 0, 0);
  loopGrid->addWidget(new QLabel("Start Frame"), 1, 0);
  loopGrid->addWidget(startEdit, 1, 1);
  loopGrid->addWidget(new QLabel("End Frame"), 2, 0);
  loopGrid->addWidget(endEdit, 2, 1);
  loopGrid->addWidget(new QLabel("Loops"), 3, 0);
  loopGrid->addWidget(loopsEdit, 3, 1);
  loopGrid->addWidget(loopsSlider, 4, 0, 1, 2);
  loopGrid->addWidget(endlessBox, 5, 0);
  layout->addWidget(loops);

  auto* pauses = new QGroupBox("Pauses");
  auto* pauseLayout = new QVBoxLayout(pauses);
  pauseBox = new QCheckBox("Enabled");
  pauseInfo = new QPlainTextEdit;
  pauseInfo->setReadOnly(true);
  pauseInfo->setMaximumHeight(48);
  modifyPause = new QPushButton("Modify Pause");
  pauseLayout->addWidget(pauseBox);
  pauseLayout->addWidget(new QLabel("Pause Information"));
  pauseLayout->addWidget(pauseInfo);
  pauseLayout->addWidget(modifyPause);
  layout->addWidget(pauses);

  auto* nodesRow = new QHBoxLayout;
  auto* nodes = new QGroupBox("Event Nodes");
  auto* nodesLayout = new QVBoxLayout(nodes);
  nodeList = new QListWidget;
  nodeList->setMaximumHeight(64);
  newNode = new QPushButton("New Event Node");
  nodesLayout->addWidget(nodeList);
  nodesLayout->addWidget(newNode);
  auto* next = new QGroupBox("Next Event");
  auto* nextLayout = new QHBoxLayout(next);
  previousKey = new QPushButton("<");
  nextKey = new QPushButton(">");
  nextLayout->addWidget(previousKey);
  nextLayout->addWidget(nextKey);
  nodesRow->addWidget(nodes, 1);
  nodesRow->addWidget(next);
  layout->addLayout(nodesRow);

  auto* playback = new QGroupBox("Playback");
  auto* playbackGrid = new QGridLayout(playback);
  auto* available = new QGroupBox("Available Events");
  (new QVBoxLayout(available))->addWidget(availableList = new QListWidget);
  auto* active = new QGroupBox("Active Events");
  (new QVBoxLayout(active))->addWidget(activeList = new QListWidget);
  // Created without text: ShowPage sets the caption and decides whether the button is visible.
  addRemove = new QPushButton;
  panels = new QStackedWidget;
  // The empty page takes index 0, which PanelIndex returns for event types without a panel. The
  // five pages after it must keep their order.
  panels->addWidget(new QWidget);
  panels->addWidget(MakeActivationPanel());
  panels->addWidget(MakeExternalPanel());
  panels->addWidget(MakeMacroPanel());
  panels->addWidget(MakeGpiPanel());
  panels->addWidget(MakeNotifyPanel());
  playbackGrid->addWidget(available, 0, 0);
  playbackGrid->addWidget(active, 0, 1);
  playbackGrid->addWidget(addRemove, 1, 0, 1, 2);
  playbackGrid->addWidget(panels, 2, 0, 1, 2);
  layout->addWidget(playback, 1);

  // The check boxes use clicked rather than toggled: setChecked in ShowPage does not emit it, so
  // these handlers need no m_showing test.
  connect(loopBox, &QCheckBox::clicked, this, [this](bool on) { m_page.ClickLoopEnabled(on); });
  connect(endlessBox, &QCheckBox::clicked, this, [this](bool on) {
    m_page.ClickEndless(on);
    // Asks the model again whether the loop count is enabled, so that the spin box and the slider
    // follow the new state.
    ShowPage();
  });
  // The slider and the spin box are coupled through the model. Dragging to 5 calls SetLoops(5),
  // and ShowPage then sets the spin box to 5; that emits valueChanged too, but its handler returns
  // because m_showing is set. Without the test each widget would answer the other's update.
  connect(loopsSlider, &QSlider::valueChanged, this, [this](int value) {
    if (m_showing) return;
    m_page.SetLoops(value);
    ShowPage();
  });
  connect(loopsEdit, &QSpinBox::valueChanged, this, [this](int value) {
    if (m_showing) return;
    m_page.SetLoops(value);
    ShowPage();
  });
  // The signal editingFinished comes on Enter or when the focus leaves, not for each digit: typing
  // 120 passes 120, without 1 and 12 before it. setValue does not emit it, so no guard is needed.
  connect(startEdit, &QSpinBox::editingFinished, this, [this] { m_page.SetStartFrame(startEdit->value()); });
  connect(endEdit, &QSpinBox::editingFinished, this, [this] { m_page.SetEndFrame(endEdit->value()); });
  connect(pauseBox, &QCheckBox::clicked, this, [this] { m_page.ClickPauseEnabled(); });
  connect(modifyPause, &QPushButton::clicked, this, [this] { m_page.ModifyPause(); });
  // The argument is true for the "<" button and false for ">".
  connect(previousKey, &QPushButton::clicked, this, [this] { m_page.StepEvent(true); });
  connect(nextKey, &QPushButton::clicked, this, [this] { m_page.StepEvent(false); });
  connect(newNode, &QPushButton::clicked, this, [this] { m_page.NewEventNode(); });
  // Two cases are dropped: rows set while ShowPage refills the list, and -1, which means that no
  // row is current. The other two lists follow the same rule.
  connect(nodeList, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!m_showing && row >= 0) m_page.SelectEventNode(row);
  });
  connect(availableList, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!m_showing && row >= 0) m_page.SelectAvailable(row);
  });
  connect(activeList, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!m_showing && row >= 0) m_page.SelectActive(row);
  });
  connect(addRemove, &QPushButton::clicked, this, [this] { m_page.ClickAddRemove(); });
  // The listener captures this, so it must be removed before the widget is gone; the destructor
  // does that.
  m_page.SetChangeListener([this] { ShowPage(); });
  ShowPage();
}

// The page can live on after the widget, and an empty listener keeps it from calling into a
// destroyed object.
EventsPageWidget::~EventsPageWidget() { m_page.SetChangeListener({}); }

// The handlers here talk to the activation panel's model and then call ShowPanel themselves, which
// refreshes this panel without refilling the lists of the whole page.
QWidget* EventsPageWidget::MakeActivationPanel() {
  auto* panel = new QWidget;
  auto* grid = new QGridLayout(panel);
  auto* available = new QGroupBox("Available Transitions");
  (new QVBoxLayout(available))->addWidget(activationAvailable = new QListWidget);
  auto* active = new QGroupBox("Transitions to Activate");
  (new QVBoxLayout(active))->addWidget(activationActive = new QListWidget);
  activationButton = new QPushButton;
  grid->addWidget(available, 0, 0);
  grid->addWidget(active, 0, 1);
  grid->addWidget(activationButton, 1, 0, 1, 2);
  connect(activationAvailable, &QListWidget::currentRowChanged, this, [this](int row) {
    if (m_showing || row < 0) return;
    m_page.activationPanel.SelectAvailable(row);
    // A selection can change the other list's selection and the button's caption, so both lists
    // and the button are read again.
    ShowPanel();
  });
  connect(activationActive, &QListWidget::currentRowChanged, this, [this](int row) {
    if (m_showing || row < 0) return;
    m_page.activationPanel.SelectActive(row);
    ShowPanel();
  });
  connect(activationButton, &QPushButton::clicked, this, [this] {
    m_page.activationPanel.ClickButton();
    ShowPanel();
  });
  return panel;
}

// The two match groups differ only in their target, so one lambda builds both and a flag picks the
// description or the transition calls.
QWidget* EventsPageWidget::MakeExternalPanel() {
  auto* panel = new QWidget;
  auto* layout = new QVBoxLayout(panel);
  // The position in this array is the match number given to the model and compared in ShowPanel,
  // so the order must stay as it is.
  const char* matches[4] = {"Exact Match", "Begins With:", "Ends With:", "Contains:"};
  // The radios and the edit are passed so that the lambda can fill the class's own pointers: the
  // array by its first element, the edit by reference.
  auto group = [&](const char* title, QRadioButton** radios, QLineEdit*& edit, bool description) {
    auto* box = new QGroupBox(title);
    auto* grid = new QGridLayout(box);
    auto* buttons = new QButtonGroup(box);
    for (int i = 0; i < 4; ++i) {
      radios[i] = new QRadioButton(matches[i]);
      buttons->addButton(radios[i], i);
      // Two per row: radio 2 goes to row 1, column 0.
      grid->addWidget(radios[i], i / 2, i % 2);
    }
    edit = new QLineEdit;
    grid->addWidget(edit, 2, 0, 1, 2);
    // The flag is captured by value, because the lambda's parameters no longer exist when the
    // signal arrives.
    connect(buttons, &QButtonGroup::idClicked, this, [this, description](int match) {
      if (description)
        m_page.externalPanel.SetDescriptionMatch(match);
      else
        m_page.externalPanel.SetTransitionMatch(match);
    });
    // Comes from typing only, not from setText. The ShowPanel call below refreshes the radios
    // while leaving the edit that has the focus untouched.
    connect(edit, &QLineEdit::textEdited, this, [this, description](const QString& text) {
      if (description)
        m_page.externalPanel.EditDescription(text.toStdString());
      else
        m_page.externalPanel.EditTransition(text.toStdString());
      ShowPanel();
    });
    layout->addWidget(box);
  };
  group("Message Description", descriptionMatch, externalDescription, true);
  group("Transition to Activate", transitionMatch, externalTransition, false);
  auto* channels = new QGroupBox("FB to Effect");
  auto* channelLayout = new QHBoxLayout(channels);
  currentChannel = new QRadioButton("Current Framebuffer");
  allChannels = new QRadioButton("All FrameBuffers");
  channelLayout->addWidget(currentChannel);
  channelLayout->addWidget(allChannels);
  layout->addWidget(channels);
  // These two radios need no button group: Qt makes radio buttons with the same parent exclusive.
  connect(currentChannel, &QRadioButton::clicked, this, [this] { m_page.externalPanel.SetAllChannels(false); });
  connect(allChannels, &QRadioButton::clicked, this, [this] { m_page.externalPanel.SetAllChannels(true); });
  return panel;
}

// The editor itself is the stack page, without a panel widget around it.
QWidget* EventsPageWidget::MakeMacroPanel() {
  macroEdit = new QPlainTextEdit;
  connect(macroEdit, &QPlainTextEdit::textChanged, this, [this] {
    // A plain text edit emits textChanged for setPlainText too, so without the test, showing a
    // macro would send it back to the model as an edit.
    if (!m_showing) m_page.macroPanel.EditText(macroEdit->toPlainText().toStdString());
  });
  return macroEdit;
}

// Works like the activation panel: each handler changes the GPI panel's model and then calls
// ShowPanel to read the lists and the button again.
QWidget* EventsPageWidget::MakeGpiPanel() {
  auto* panel = new QWidget;
  auto* grid = new QGridLayout(panel);
  auto* available = new QGroupBox("Available GPIs");
  (new QVBoxLayout(available))->addWidget(gpiAvailable = new QListWidget);
  auto* active = new QGroupBox("GPIs to Activate");
  (new QVBoxLayout(active))->addWidget(gpiActive = new QListWidget);
  gpiButton = new QPushButton;
  gpiMode = new QPushButton("Pulse");
  // The button only displays the mode: it stays disabled and has no handler, and ShowPanel
  // replaces its caption with the model's text.
  gpiMode->setEnabled(false);
  grid->addWidget(available, 0, 0);
  grid->addWidget(active, 0, 1);
  grid->addWidget(gpiButton, 1, 0, 1, 2);
  grid->addWidget(new QLabel("Type:"), 2, 0);
  grid->addWidget(gpiMode, 2, 1);
  connect(gpiAvailable, &QListWidget::currentRowChanged, this, [this](int row) {
    if (m_showing || row < 0) return;
    m_page.gpiPanel.SelectAvailable(row);
    ShowPanel();
  });
  connect(gpiActive, &QListWidget::currentRowChanged, this, [this](int row) {
    if (m_showing || row < 0) return;
    m_page.gpiPanel.SelectActive(row);
    ShowPanel();
  });
  connect(gpiButton, &QPushButton::clicked, this, [this] {
    m_page.gpiPanel.ClickButton();
    ShowPanel();
  });
  return panel;
}

QWidget* EventsPageWidget::MakeNotifyPanel() {
  auto* panel = new QWidget;
  auto* layout = new QFormLayout(panel);
  notifyId = new QLabel;
  layout->addRow("Notification ID:", notifyId);
  return panel;
}

// Copies the whole model into the widgets and then the chosen event's panel. It can be called at
// any time after construction, and a call made during a refill is ignored.
void EventsPageWidget::ShowPage() {
  // Stops re-entry: a change reported by the model in the middle of a refill would otherwise start
  // a second one inside the first.
  if (m_showing) return;
  m_showing = true;
  loopBox->setChecked(m_page.loopEnabled);
  startEdit->setValue(m_page.startFrame);
  endEdit->setValue(m_page.endFrame);
  loopsEdit->setEnabled(m_page.LoopCountEnabled());
  loopsSlider->setEnabled(m_page.LoopCountEnabled());
  // While the count is disabled, both widgets keep the number they showed last.
  if (m_page.LoopCountEnabled()) {
    loopsEdit->setValue(m_page.loops);
    loopsSlider->setValue(m_page.loops);
  }
  endlessBox->setChecked(m_page.endless);
  pauseBox->setChecked(m_page.PauseChecked());
  modifyPause->setEnabled(m_page.ModifyPauseEnabled());
  pauseInfo->setPlainText(Text(m_page.PauseInformation()));
  nodeList->clear();
  for (const auto& item : m_page.EventNodes()) nodeList->addItem(Text(item.name));
  nodeList->setCurrentRow(m_page.EventNodeSelection());
  Fill(availableList, m_page.AvailableEvents(), m_page.AvailableSelection());
  Fill(activeList, m_page.ActiveEvents(), m_page.ActiveSelection());
  addRemove->setVisible(m_page.ButtonShown());
  addRemove->setText(ButtonText(m_page.ButtonText()));
  // Cleared ahead of ShowPanel, which sets and clears the flag on its own.
  m_showing = false;
  ShowPanel();
}

// Fills the panel of the shown event type only; the hidden ones keep their old contents until
// their type is shown. Unlike ShowPage it does not test m_showing, and it leaves the flag false.
void EventsPageWidget::ShowPanel() {
  m_showing = true;
  panels->setCurrentIndex(PanelIndex(m_page.ShownPanel()));
  switch (m_page.ShownPanel()) {
  case kEventActivation: {
    const auto& panel = m_page.activationPanel;
    Fill(activationAvailable, panel.Available(), panel.AvailableSelection());
    Fill(activationActive, panel.Active(), panel.ActiveSelection());
    // An empty caption means that there is nothing to add or remove at present, so the button is
    // hidden.
    activationButton->setVisible(!panel.ButtonText().empty());
    activationButton->setText(ButtonText(panel.ButtonText()));
    break;
  }
  case kEventGlobalActivation: {
    const auto& panel = m_page.externalPanel;
    // Each keystroke in these edits leads back here, and setText would move the cursor to the end.
    // The edit with the focus is therefore skipped.
    if (!externalDescription->hasFocus()) externalDescription->setText(Text(panel.Description()));
    if (!externalTransition->hasFocus()) externalTransition->setText(Text(panel.Transition()));
    for (int i = 0; i < 4; ++i) {
      descriptionMatch[i]->setEnabled(panel.DescriptionRadiosEnabled());
      // The radios are exclusive, so setChecked(false) on the checked one has no effect; it goes
      // off when another is checked. Going from match 2 to 1, the pass with i = 1 checks radio 1,
      // which unchecks radio 2.
      descriptionMatch[i]->setChecked(panel.DescriptionMatch() == i);
      transitionMatch[i]->setEnabled(panel.TransitionRadiosEnabled());
      transitionMatch[i]->setChecked(panel.TransitionMatch() == i);
    }
    (panel.AllChannels() ? allChannels : currentChannel)->setChecked(true);
    break;
  }
  case kEventMacro:
    // Replaced only when it differs, because setPlainText resets the cursor and the undo history,
    // and this also runs after edits made in the editor itself.
    if (macroEdit->toPlainText().toStdString() != m_page.macroPanel.Text())
      macroEdit->setPlainText(Text(m_page.macroPanel.Text()));
    break;
  case kEventGpiOut: {
    const auto& panel = m_page.gpiPanel;
    // These entries are structs with a text member, so the lists are filled by hand instead of
    // through Fill.
    gpiAvailable->clear();
    for (const auto& item : panel.Available()) gpiAvailable->addItem(Text(item.text));
    gpiAvailable->setCurrentRow(panel.AvailableSelection());
    gpiActive->clear();
    for (const auto& item : panel.Active()) gpiActive->addItem(Text(item.text));
    gpiActive->setCurrentRow(panel.ActiveSelection());
    gpiButton->setVisible(!panel.ButtonText().empty());
    gpiButton->setText(ButtonText(panel.ButtonText()));
    gpiMode->setText(Text(panel.ModeText()));
    break;
  }
  case kEventFrameNotify: notifyId->setText(Text(m_page.notifyPanel.IdText())); break;
  default: break;
  }
  m_showing = false;
}

}  // namespace kesto
