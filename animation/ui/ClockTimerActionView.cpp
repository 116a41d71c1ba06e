/*
 * Runs the modal dialog that binds keys and GPIs to a timer's actions. The controls hold no state
 * of their own: handlers pass each choice to the CClockTimerActionDlg, and the local show lambda
 * reads the resulting binding back. Two event filters sit on the key edit, one reporting focus to
 * the model and one redrawing after a key is released. The widgets and filters belong to the
 * dialog object on the stack, so they go when the function returns.
 */
#include "animation/ui/ClockTimerActionView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

#include "animation/ClockTimerActionDlg.h"

namespace kesto {
namespace {

// Tells the model when the key edit gains or loses the focus.
class KeyFocusFilter : public QObject {
public:
  KeyFocusFilter(CClockTimerActionDlg& model, QObject* parent) : QObject(parent), m_model(model) {}
  // Passes the event on through the base class, which returns false, so the edit still handles its
  // focus change as usual.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn) m_model.SetKeyFocus(true);
    if (event->type() == QEvent::FocusOut) m_model.SetKeyFocus(false);
    return QObject::eventFilter(watched, event);
  }

private:
  CClockTimerActionDlg& m_model;
};

}  // namespace

int RunClockTimerActionDialog(CClockTimerActionDlg& model, QWidget* parent) {
  // Must come first, since the timer and action lists are read from the model just once, below.
  model.OnInitDialog();
  QDialog dialog(parent);
  dialog.setWindowTitle(CClockTimerActionDlg::kTitle);
  auto* grid = new QGridLayout(&dialog);

  auto* timers = new QComboBox;
  for (const ClockTimerEntry& entry : model.Entries()) timers->addItem(QString::fromStdString(entry.name));
  auto* actions = new QComboBox;
  for (const std::string& name : model.ActionNames()) actions->addItem(QString::fromStdString(name));
  auto* key = new QLineEdit;
  // Read-only keeps keystrokes from being entered as text; what appears here comes from KeyText().
  key->setReadOnly(true);
  key->installEventFilter(new KeyFocusFilter(model, &dialog));
  auto* ctrl = new QCheckBox("Ctrl");
  auto* alt = new QCheckBox("Alt");
  auto* shift = new QCheckBox("Shift");
  // The boxes just display the modifiers of the current binding and cannot be clicked.
  for (QCheckBox* box : {ctrl, alt, shift}) box->setEnabled(false);
  auto* gpis = new QComboBox;
  gpis->setEditable(true);
  QPushButton* slotButtons[3] = {new QPushButton, new QPushButton, new QPushButton};
  auto* clear = new QPushButton("Clear");

  grid->addWidget(new QLabel("Timer"), 0, 0);
  grid->addWidget(timers, 0, 1, 1, 3);
  grid->addWidget(new QLabel("Action"), 1, 0);
  grid->addWidget(actions, 1, 1, 1, 3);
  grid->addWidget(new QLabel("Key"), 2, 0);
  grid->addWidget(key, 2, 1, 1, 3);
  grid->addWidget(ctrl, 3, 1);
  grid->addWidget(alt, 3, 2);
  grid->addWidget(shift, 3, 3);
  grid->addWidget(new QLabel("GPI"), 4, 0);
  grid->addWidget(gpis, 4, 1);
  grid->addWidget(clear, 4, 3);
  auto* slotBox = new QGroupBox("Assign Button");
  auto* slotRow = new QHBoxLayout(slotBox);
  for (QPushButton* b : slotButtons) slotRow->addWidget(b);
  grid->addWidget(slotBox, 5, 0, 1, 4);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  grid->addWidget(buttons, 6, 0, 1, 4);

  bool filling = false;
  // Redraws the binding from the model. Timers and actions only get a new selection, while the GPI
  // list is rebuilt on each call because its texts are read afresh.
  auto show = [&] {
    filling = true;
    timers->setCurrentIndex(model.SelectedEntry());
    actions->setCurrentIndex(model.SelectedAction());
    key->setText(QString::fromStdString(model.KeyText()));
    ctrl->setChecked(model.Ctrl());
    alt->setChecked(model.Alt());
    shift->setChecked(model.Shift());
    gpis->clear();
    for (const std::string& text : model.GpiTexts()) gpis->addItem(QString::fromStdString(text));
    gpis->setCurrentIndex(model.SelectedGpiRow());
    // Slots are numbered from 1 in the model, so button 0 shows slot 1 and button 2 shows slot 3.
    for (int i = 0; i < 3; ++i) slotButtons[i]->setText(QString::fromStdString(model.SlotCaption(i + 1)));
    filling = false;
  };
  QObject::connect(timers, qOverload<int>(&QComboBox::activated), &dialog, [&](int i) {
    model.SelectTimer(i);
    show();
  });
  QObject::connect(actions, qOverload<int>(&QComboBox::activated), &dialog, [&](int i) {
    model.SelectAction(i);
    show();
  });
  // The two GPI handlers update the model without calling show.
  QObject::connect(gpis, qOverload<int>(&QComboBox::activated), &dialog, [&](int row) {
    if (filling) return;
    model.SelectGpiRow(row);
  });
  // A redraw here would clear and refill the combo box while the user is typing in it, replacing
  // the text and moving the cursor.
  QObject::connect(gpis->lineEdit(), &QLineEdit::textEdited, &dialog, [&](const QString& text) {
    if (filling) return;
    model.TypeGpi(text.toStdString());
  });
  for (int i = 0; i < 3; ++i)
    QObject::connect(slotButtons[i], &QPushButton::clicked, &dialog, [&, i] {
      model.AssignSlot(i + 1);
      show();
    });
  QObject::connect(clear, &QPushButton::clicked, &dialog, [&] {
    model.Clear();
    show();
  });
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // Keys are taken by the model while the edit has the focus; show the binding after each one.
  class KeyShown : public QObject {
  public:
    explicit KeyShown(std::function<void()> show, QObject* parent) : QObject(parent), m_show(std::move(show)) {}
    // Redraws on release rather than on press, then lets the event continue to the other filter
    // and the edit.
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::KeyRelease) m_show();
      return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> m_show;
  };
  // Installed in addition to the focus filter. Qt calls the filter installed last first, and
  // neither one stops an event, so both see everything.
  key->installEventFilter(new KeyShown(show, &dialog));

  show();
  // Maps acceptance to 1 and everything else, including closing the window, to 2.
  const int result = dialog.exec() == QDialog::Accepted ? 1 : 2;
  // Leaves the model with key focus off however the dialog ended, even if the edit still had the
  // focus.
  model.SetKeyFocus(false);
  return result;
}

}  // namespace kesto
