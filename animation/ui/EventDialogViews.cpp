/*
 * Builds three modal Qt dialogs over models that hold the state: one for a pause, one for adding
 * or renaming a transition, one for a hot key and GPI. Each Run function creates its widgets on a
 * stack QDialog, connects them to the model, runs exec() and returns true only when the dialog was
 * accepted. The pause and hot-key views each have a local show lambda that copies model to
 * widgets; handlers change the model first and call it where other controls may be affected. In
 * these two, edits can reach the model before OK is pressed.
 */
#include "animation/ui/EventDialogViews.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <functional>

#include "animation/PauseDlg.h"
#include "animation/TransitionDialogs.h"

namespace kesto {
namespace {

// Calls back when the watched widget gains or loses the focus.
class FocusFilter : public QObject {
public:
  // The parent owns the filter, since installEventFilter takes no ownership.
  FocusFilter(std::function<void(bool)> onFocus, QObject* parent) : QObject(parent), m_onFocus(std::move(onFocus)) {}
  // The event is only observed: the base class returns false, so the focus change still reaches
  // the widget.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn) m_onFocus(true);
    if (event->type() == QEvent::FocusOut) m_onFocus(false);
    return QObject::eventFilter(watched, event);
  }

private:
  std::function<void(bool)> m_onFocus;
};

// Reads the bytes as UTF-8, which is also what toStdString writes when edited text goes back to a
// model.
QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// The handlers write to the model as the user acts, so this view holds no pending edits for OK to
// commit. OK and Cancel differ here only in the returned value.
bool RunPauseDialogView(CPauseDlg& model, QWidget* parent) {
  // Has to come before the entry lists are read below; a model that is already initialised keeps
  // its present state.
  if (!model.IsInitialised()) model.OnInitDialog();
  QDialog dialog(parent);
  dialog.setObjectName("PauseOptions");
  dialog.setWindowTitle(CPauseDlg::kTitle);
  auto* layout = new QVBoxLayout(&dialog);
  auto* at = new QGroupBox("Pause At");
  auto* atLayout = new QGridLayout(at);
  auto* atList = new QComboBox;
  for (const auto& entry : model.AtEntries()) atList->addItem(Q(entry.text));
  auto* in = new QRadioButton("In");
  auto* out = new QRadioButton("Out");
  auto* inOut = new QButtonGroup(&dialog);
  inOut->addButton(in);
  inOut->addButton(out);
  auto* value = new QLineEdit;
  value->setObjectName("PauseValue");
  auto* ease = new QPushButton("&Ease");
  atLayout->addWidget(atList, 0, 0, 1, 2);
  atLayout->addWidget(in, 1, 0);
  atLayout->addWidget(out, 1, 1);
  atLayout->addWidget(value, 2, 0);
  atLayout->addWidget(ease, 2, 1);
  auto* forBox = new QGroupBox("Pause For");
  auto* forLayout = new QGridLayout(forBox);
  auto* keystroke = new QRadioButton("Keystroke");
  auto* timeout = new QRadioButton("Timeout");
  auto* delay = new QSpinBox;
  // The upper limit is 16777216; setValue in the show lambda clamps a model delay outside the
  // range.
  delay->setRange(0, 1 << 24);
  delay->setSuffix(" frames");
  auto* gpi = new QRadioButton("GPI");
  auto* gpiList = new QComboBox;
  for (const auto& entry : model.GpiEntries()) gpiList->addItem(Q(entry.text));
  auto* replay = new QRadioButton("Replay");
  auto* kinds = new QButtonGroup(&dialog);
  // The button ids are the pause kind constants, so a click hands the model its kind directly and
  // the show lambda finds the radio by model.pauseKind.
  kinds->addButton(keystroke, kPauseKeystroke);
  kinds->addButton(timeout, kPauseTimeout);
  kinds->addButton(gpi, kPauseGpi);
  kinds->addButton(replay, kPauseReplay);
  forLayout->addWidget(keystroke, 0, 0);
  forLayout->addWidget(timeout, 1, 0);
  forLayout->addWidget(delay, 1, 1);
  forLayout->addWidget(gpi, 2, 0);
  forLayout->addWidget(gpiList, 2, 1);
  forLayout->addWidget(replay, 3, 0);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  layout->addWidget(at);
  layout->addWidget(forBox);
  layout->addWidget(buttons);

  // True while the show lambda fills the widgets. The delay handler needs it because a spin box
  // also emits valueChanged for setValue.
  bool showing = false;
  auto show = [&] {
    showing = true;
    atList->setCurrentIndex(model.SelectedAtEntry());
    in->setEnabled(model.InEnabled());
    out->setEnabled(model.InEnabled());
    in->setChecked(model.InChecked());
    out->setChecked(model.OutChecked());
    value->setEnabled(model.ValueEnabled());
    // Text being typed is left alone: setText would move the cursor to the end and could replace a
    // half-entered value with the model's wording.
    if (!value->hasFocus()) value->setText(Q(model.ValueText()));
    ease->setEnabled(model.EaseEnabled());
    // The lookup gives null for a kind without a button, and then the radio checked before stays
    // checked.
    if (QAbstractButton* kind = kinds->button(model.pauseKind)) kind->setChecked(true);
    delay->setValue(model.delay);
    delay->setEnabled(model.TimeoutEnabled());
    gpi->setEnabled(model.GpiEnabled());
    gpiList->setEnabled(model.GpiListEnabled());
    gpiList->setCurrentIndex(model.SelectedGpiEntry());
    replay->setVisible(model.ReplayShown());
    showing = false;
  };
  // The signal activated comes from a user's choice and not from setCurrentIndex, so this handler
  // needs no guard against the show lambda.
  QObject::connect(atList, &QComboBox::activated, &dialog, [&](int row) {
    model.ChooseAt(row);
    show();
  });
  QObject::connect(in, &QRadioButton::clicked, &dialog, [&] {
    model.ClickIn();
    show();
  });
  QObject::connect(out, &QRadioButton::clicked, &dialog, [&] {
    model.ClickOut();
    show();
  });
  // The signal textEdited is not emitted by setText, so only typing reaches the model. The other
  // widgets are not refreshed at this point.
  QObject::connect(value, &QLineEdit::textEdited, &dialog, [&](const QString& text) { model.EditValue(text.toStdString()); });
  QObject::connect(ease, &QPushButton::clicked, &dialog, [&] { model.RunEase(); });
  // A new kind can change which fields are enabled, so all the enabled states are asked from the
  // model again.
  QObject::connect(kinds, &QButtonGroup::idClicked, &dialog, [&](int kind) {
    model.SetKind(kind);
    show();
  });
  QObject::connect(delay, &QSpinBox::valueChanged, &dialog, [&](int frames) {
    if (!showing) model.SetDelay(frames);
  });
  QObject::connect(gpiList, &QComboBox::activated, &dialog, [&](int row) { model.ChooseGpi(row); });
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  show();
  const bool accepted = dialog.exec() == QDialog::Accepted;
  // Runs after OK and Cancel alike, once the dialog's event loop has ended.
  model.Close();
  return accepted;
}

// One dialog serves two tasks: a rename shows a plain edit, an addition shows an editable list of
// choices and the Empty/Selected radios. The model's text and addSelected are written only when OK
// is pressed, so Cancel leaves them as they were.
bool RunAddEventDialogView(CDlgAddEvent& model, QWidget* parent) {
  QDialog dialog(parent);
  dialog.setObjectName("AddTransition");
  dialog.setWindowTitle(Q(model.Title()));
  auto* layout = new QVBoxLayout(&dialog);
  auto* nameBox = new QGroupBox("N&ame");
  auto* nameLayout = new QVBoxLayout(nameBox);
  auto* combo = new QComboBox;
  combo->setEditable(true);
  for (const std::string& choice : model.Choices()) combo->addItem(Q(choice));
  auto* edit = new QLineEdit(Q(model.text));
  // Only the widget put into the layout gets a parent; the other one stays unowned and is deleted
  // in the branch below.
  nameLayout->addWidget(model.IsRename() ? static_cast<QWidget*>(edit) : combo);
  layout->addWidget(nameBox);
  QRadioButton* selected = nullptr;
  if (!model.IsRename()) {
    delete edit;
    // The null pointer also tells the OK handler which of the two widgets to read.
    edit = nullptr;
    combo->setCurrentIndex(0);
    auto* addBox = new QGroupBox("Add:");
    auto* addLayout = new QHBoxLayout(addBox);
    auto* empty = new QRadioButton("&Empty");
    selected = new QRadioButton("&Selected");
    empty->setChecked(true);
    addLayout->addWidget(empty);
    addLayout->addWidget(selected);
    layout->addWidget(addBox);
  } else {
    delete combo;
    combo = nullptr;
    edit->setFocus();
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    model.text = (combo != nullptr ? combo->currentText() : edit->text()).toStdString();
    if (selected != nullptr) model.addSelected = selected->isChecked();
    // OnOK can refuse the input; the dialog then stays open for another try, with model.text
    // already holding the refused text.
    if (model.OnOK()) dialog.accept();
  });
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  return dialog.exec() == QDialog::Accepted;
}

// Focus in the key edit switches the model's key capture on and off, and key events there refresh
// the display. The chosen GPI goes to the model at once, the three modifier boxes on OK.
bool RunEventHotkeyDialogView(CDlgEventHotkey& model, QWidget* parent) {
  QDialog dialog(parent);
  dialog.setObjectName("EventHotkey");
  dialog.setWindowTitle(Q(model.Title()));
  auto* layout = new QVBoxLayout(&dialog);
  auto* keyBox = new QGroupBox("Take Keyboard Shortcut ");
  auto* keyLayout = new QGridLayout(keyBox);
  auto* key = new QLineEdit;
  // Typing must not insert characters: the edit shows what KeyText returns for the captured key.
  key->setReadOnly(true);
  auto* clear = new QPushButton("Clea&r");
  auto* ctrl = new QCheckBox("Ctrl");
  auto* alt = new QCheckBox("Alt");
  auto* shift = new QCheckBox("Shift");
  keyLayout->addWidget(new QLabel("&Key"), 0, 0);
  keyLayout->addWidget(key, 0, 1);
  keyLayout->addWidget(clear, 0, 2);
  keyLayout->addWidget(ctrl, 1, 0);
  keyLayout->addWidget(alt, 1, 1);
  keyLayout->addWidget(shift, 1, 2);
  auto* gpiBox = new QGroupBox("Event GPI");
  auto* gpiLayout = new QVBoxLayout(gpiBox);
  auto* gpis = new QComboBox;
  for (const std::string& text : model.GpiTexts()) gpis->addItem(Q(text));
  auto* label = new QLabel;
  gpiLayout->addWidget(gpis);
  gpiLayout->addWidget(label);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  layout->addWidget(keyBox);
  layout->addWidget(gpiBox);
  layout->addWidget(buttons);
  auto show = [&] {
    key->setText(Q(model.KeyText()));
    ctrl->setChecked(model.ctrl);
    alt->setChecked(model.alt);
    shift->setChecked(model.shift);
    gpis->setCurrentIndex(model.SelectedGpiRow());
    gpis->setEnabled(model.GpiListEnabled());
    label->setText(Q(model.GpiLabel()));
    label->setEnabled(model.GpiListEnabled());
  };
  // The capture works while the key edit has the focus; a taken key shows at once.
  key->installEventFilter(new FocusFilter([&](bool focused) { model.SetKeyFocus(focused); }, &dialog));
  // Refreshes the widgets on each key press or release seen by the key edit, then lets the event
  // go on.
  struct KeyShown : QObject {
    std::function<void()> show;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) show();
      return QObject::eventFilter(watched, event);
    }
  };
  auto* shown = new KeyShown;
  // A local struct without a parent argument in its constructor, so ownership by the dialog is set
  // here.
  shown->setParent(&dialog);
  // The copied lambda refers to locals of this function; that holds because exec() returns before
  // they go out of scope.
  shown->show = show;
  key->installEventFilter(shown);
  QObject::connect(clear, &QPushButton::clicked, &dialog, [&] {
    model.Clear();
    show();
  });
  QObject::connect(gpis, &QComboBox::activated, &dialog, [&](int row) {
    model.ChooseGpi(row);
    show();
  });
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    // The boxes have no handlers of their own, so this is where their state enters the model.
    model.ctrl = ctrl->isChecked();
    model.alt = alt->isChecked();
    model.shift = shift->isChecked();
    dialog.accept();
  });
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  show();
  const bool accepted = dialog.exec() == QDialog::Accepted;
  // Ends the capture whichever way the dialog closed, even if the key edit still had the focus and
  // no focus-out was seen.
  model.SetKeyFocus(false);
  return accepted;
}

// The active window is looked up at each run, not at installation, so a dialog belongs to the
// window in use at that moment. With no active window the parent is null and the dialog is
// top-level.
void InstallEventDialogViews() {
  SetPauseDialogRunner([](CPauseDlg& model) { return RunPauseDialogView(model, QApplication::activeWindow()); });
  SetAddEventDialogRunner([](CDlgAddEvent& model) { return RunAddEventDialogView(model, QApplication::activeWindow()); });
  SetEventHotkeyDialogRunner(
      [](CDlgEventHotkey& model) { return RunEventHotkeyDialogView(model, QApplication::activeWindow()); });
}

}  // namespace kesto
