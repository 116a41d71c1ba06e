/*
 * Builds the Qt windows of the squeezeback panel, its designer and its quick keys, each over a
 * model object that holds the values and does the work. Building a window also fills a list of
 * closures that copy model state into widgets; Show runs that list, and user signals go the other
 * way into the model, often through Act, which runs the list again afterwards. Signals are blocked
 * where a refresh would otherwise be taken for user input. The panel and designer are modal
 * dialogs whose models are initialised before the window is built, and they return true on OK. The
 * quick keys window stays open beside other work, is refreshed by a callback from its model, and
 * polls the model's waits with a timer.
 */
#include "devices/squeezeback/ui/SqueezeBackWidgets.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <vector>

#include "devices/squeezeback/ui/DialogSabrFSQKwikTool.h"
#include "devices/squeezeback/ui/DialogSabrSqueezeBack.h"
#include "devices/squeezeback/ui/DialogSabrSqueezeBackDesigner.h"

namespace kesto {
namespace {

using Refresh = std::vector<std::function<void()>>;

// The range is set before a caller connects anything. With low 1 the spin box moves from its
// default 0 to 1 right here, and that change reaches no model.
QSpinBox* Spin(int low, int high) {
  auto* spin = new QSpinBox;
  spin->setRange(low, high);
  return spin;
}

// A spin box bound to one int of the model: shown on refresh, written on change.
QSpinBox* BoundSpin(Refresh& refresh, int low, int high, std::function<int&()> value, std::function<void()> changed = {}) {
  // The value function is called again for each read and write, so no reference into the model's
  // edits is kept between signals.
  QSpinBox* spin = Spin(low, high);
  // Blocking matters because setValue emits valueChanged when the number differs. A model value
  // outside low..high is shown clamped, and with signals blocked the clamped number is not written
  // back into the model.
  refresh.push_back([spin, value] {
    QSignalBlocker block(spin);
    spin->setValue(value());
  });
  // The new number is in the model before changed runs, so the callback can read it there. Without
  // a callback the other widgets are not refreshed; they catch up at the window's next Show. The
  // spin box is the connection's context, so the connection ends with it.
  QObject::connect(spin, &QSpinBox::valueChanged, spin, [value, changed](int v) {
    value() = v;
    if (changed) changed();
  });
  return spin;
}

// The check box counterpart of BoundSpin. It listens to clicked, which setChecked does not emit,
// so a refresh cannot run the model's click handler. The flag is stored before the handler is
// called.
QCheckBox* BoundCheck(Refresh& refresh, const QString& text, std::function<bool&()> value, std::function<void()> clicked = {}) {
  auto* box = new QCheckBox(text);
  refresh.push_back([box, value] {
    QSignalBlocker block(box);
    box->setChecked(value());
  });
  QObject::connect(box, &QCheckBox::clicked, box, [value, clicked](bool on) {
    value() = on;
    if (clicked) clicked();
  });
  return box;
}

// A null colour paints the label in the window's own background, which makes the indicator look
// unlit without changing the layout.
void Indicate(QLabel* label, const char* colour) {
  label->setStyleSheet(QString("background:%1;").arg(colour != nullptr ? colour : "palette(window)"));
}

QLabel* Indicator() {
  auto* label = new QLabel;
  label->setFixedSize(12, 12);
  Indicate(label, nullptr);
  return label;
}

// ---- the panel ----

class PanelWindow : public QDialog {
public:
  // The model must already be initialised, because tab labels and the boards' availability are
  // read once while the widgets are built. The closing Show fills the widgets from the model after
  // all closures have been registered.
  PanelWindow(CDialogSabrSqueezeBack& model, QWidget* parent) : QDialog(parent), m_model(model) {
    setObjectName("SqueezeBackPanel");
    setWindowTitle("Squeezeback Panel");
    auto* top = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    top->addLayout(left);
    m_tabs = new QTabBar;
    for (int tab = 0; tab < kSqueezeBoards; ++tab) m_tabs->addTab(QString::fromStdString(model.TabLabel(tab)));
    // Connected after the tabs are added: adding the first tab to an empty bar changes the current
    // index, and that signal would otherwise call SelectTab during construction.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int tab) { Act([&] { m_model.SelectTab(tab); }); });
    left->addWidget(m_tabs);
    auto* videos = new QHBoxLayout;
    videos->addWidget(VideoBox(0));
    videos->addWidget(VideoBox(1));
    left->addLayout(videos);
    left->addWidget(SharedBox());
    left->addWidget(EffectsBox());
    top->addLayout(RightColumn());
    Show();
  }

private:
  // Runs a model action, then re-reads the whole window. Use it for actions that can change more
  // than the widget clicked; the handlers that skip it leave the other widgets as they are until
  // the next refresh.
  template <typename F>
  void Act(F&& action) {
    action();
    Show();
  }
  // The closures hold plain widget pointers. That works because the widgets belong to this window,
  // and the list, being a member, is destroyed before the base class deletes its children.
  void Show() {
    for (auto& show : m_refresh) show();
  }
  // Asked from the model at each use, so closures made once at construction work on whatever edits
  // the model hands out at the moment they run.
  SqueezePanelEdits& E() { return m_model.Edits(); }

  // Builds the same controls for A (0) and B (1). While Interpolate is on, B's number fields,
  // fades, Ease, ON and step buttons are disabled; the refresh closures reapply this on each Show.
  QGroupBox* VideoBox(int v) {
    auto* box = new QGroupBox(v == 0 ? "Video A" : "Video B");
    auto* grid = new QGridLayout(box);
    auto video = [this, v]() -> SqueezeVideoEdits& { return E().video[v]; };
    const int lines = 600;
    struct Field {
      const char* label;
      int low, high;
      int SqueezeVideoEdits::*member;
    };
    // Each row ties a label and range to a member pointer, so one loop serves all twelve numbers.
    // Adding a row here is enough to add a field; the rows below move down by themselves.
    const Field fields[] = {{"Start X", -720, 720, &SqueezeVideoEdits::startX},   {"Start Y", -lines, lines, &SqueezeVideoEdits::startY},
                            {"Start Width", 0, 720, &SqueezeVideoEdits::startWidth}, {"Start Height", 0, lines, &SqueezeVideoEdits::startHeight},
                            {"End X", -720, 720, &SqueezeVideoEdits::endX},       {"End Y", -lines, lines, &SqueezeVideoEdits::endY},
                            {"End Width", 0, 720, &SqueezeVideoEdits::endWidth},   {"End Height", 0, lines, &SqueezeVideoEdits::endHeight},
                            {"Top", 0, lines, &SqueezeVideoEdits::clipTop},        {"Bottom", 0, lines, &SqueezeVideoEdits::clipBottom},
                            {"Left", 0, 719, &SqueezeVideoEdits::clipLeft},        {"Right", 0, 719, &SqueezeVideoEdits::clipRight}};
    int row = 0;
    for (const Field& field : fields) {
      // Two fields share a grid row, each taking a label column and a spin column. Index 3, Start
      // Height, gives row 3 / 2 = 1 and columns 2 and 3.
      grid->addWidget(new QLabel(field.label), row / 2, (row % 2) * 2);
      // The member pointer is copied into the closure, since the field table is a local that is
      // gone when the closure runs.
      QSpinBox* spin = BoundSpin(m_refresh, field.low, field.high, [video, m = field.member]() -> int& { return video().*m; });
      if (v == 1) m_refresh.push_back([this, spin] { spin->setEnabled(!E().interpolate); });
      grid->addWidget(spin, row / 2, (row % 2) * 2 + 1);
      ++row;
    }
    // Twelve fields fill rows 0 to 5, so the next free row is 6. An odd number of fields would
    // make this row overlap the last one.
    int at = row / 2;
    grid->addWidget(new QLabel("Frames"), at, 0);
    // Goes through Act because the slider's range is asked from the model again on refresh, and
    // FramesChanged is told only after the new count is stored.
    grid->addWidget(BoundSpin(m_refresh, 0, 9999, [video]() -> int& { return video().frames; },
                              [this, v] { Act([&] { m_model.FramesChanged(v); }); }),
                    at++, 1);
    auto* fades = new QButtonGroup(box);
    const char* fadeNames[] = {"No Fade", "Fade In", "Fade Out"};
    for (int fade = 0; fade < 3; ++fade) {
      auto* radio = new QRadioButton(fadeNames[fade]);
      // The button id is the fade value itself, so the order of the names defines what is stored:
      // 0 for no fade, 1 for in, 2 for out.
      fades->addButton(radio, fade);
      grid->addWidget(radio, at, fade);
      m_refresh.push_back([this, radio, video, fade, v] {
        QSignalBlocker block(radio);
        // An exclusive group does not let its checked button be unchecked directly. The old choice
        // goes out when the matching button is checked, which makes the order in which these
        // closures run unimportant.
        radio->setChecked(video().fade == fade);
        if (v == 1) radio->setEnabled(!E().interpolate);
      });
    }
    connect(fades, &QButtonGroup::idClicked, this, [video](int fade) { video().fade = fade; });
    ++at;
    QCheckBox* ease = BoundCheck(m_refresh, "Ease", [video]() -> bool& { return video().ease; });
    // The flag is already stored when ClickVideoOn runs. No refresh follows, as the box itself
    // already shows the new state.
    QCheckBox* on = BoundCheck(m_refresh, "ON", [video]() -> bool& { return video().on; },
                               [this, v] { m_model.ClickVideoOn(v); });
    if (v == 1)
      m_refresh.push_back([this, ease, on] { ease->setEnabled(!E().interpolate), on->setEnabled(!E().interpolate); });
    grid->addWidget(ease, at, 0);
    grid->addWidget(on, at++, 1);
    auto* slider = new QSlider(Qt::Horizontal);
    auto* position = new QLabel;
    m_refresh.push_back([this, slider, position, video, v] {
      QSignalBlocker block(slider);
      // The range goes first because setValue clamps to the current one: moving from a range of
      // 0..30 to 0..60 with position 45 would otherwise show 30. Shrinking the range can also move
      // the handle, so the blocker covers this call too and MoveSlider is not triggered by a
      // refresh.
      slider->setRange(0, m_model.SliderMax(v));
      slider->setValue(video().position);
      position->setText(QString::number(video().position));
    });
    connect(slider, &QSlider::valueChanged, this, [this, v](int p) {
      // The Ctrl key is sampled when the slider moves and passed as a flag. The refresh that
      // follows shows the position the model settled on, which need not be p.
      Act([&] { m_model.MoveSlider(v, p, (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) != 0); });
    });
    grid->addWidget(slider, at, 0, 1, 3);
    grid->addWidget(position, at++, 3);
    // A's "IN" steps forward and its "OUT" back; B's the other way round.
    auto* out = new QPushButton("OUT");
    auto* in = new QPushButton("IN");
    // The second argument means forward. OUT passes false for A and true for B, and IN passes the
    // opposite.
    connect(out, &QPushButton::clicked, this, [this, v] { Act([&] { m_model.StepSlider(v, v == 1); }); });
    connect(in, &QPushButton::clicked, this, [this, v] { Act([&] { m_model.StepSlider(v, v == 0); }); });
    if (v == 1) m_refresh.push_back([this, in, out] { in->setEnabled(!E().interpolate), out->setEnabled(!E().interpolate); });
    grid->addWidget(out, at, 0);
    grid->addWidget(in, at, 1);
    return box;
  }

  QGroupBox* SharedBox() {
    auto* box = new QGroupBox;
    auto* row = new QHBoxLayout(box);
    // Toggling goes through Act because B's controls are enabled or disabled by the refresh
    // closures, which read this flag.
    row->addWidget(BoundCheck(m_refresh, "Interpolate", [this]() -> bool& { return E().interpolate; },
                              [this] { Act([&] { m_model.ToggleInterpolate(); }); }));
    auto* layering = new QButtonGroup(box);
    const char* names[] = {"A over B", "B over A"};
    for (int value = 0; value < 2; ++value) {
      auto* radio = new QRadioButton(names[value]);
      layering->addButton(radio, value);
      row->addWidget(radio);
      m_refresh.push_back([this, radio, value] {
        QSignalBlocker block(radio);
        radio->setChecked(E().layering == value);
      });
    }
    // The layering is stored first and then handed on through the same model call as A's ON box,
    // so that call runs here although A's own switch has not changed.
    connect(layering, &QButtonGroup::idClicked, this, [this](int value) {
      E().layering = value;
      m_model.ClickVideoOn(0);
    });
    row->addWidget(BoundCheck(m_refresh, "Background On", [this]() -> bool& { return E().background; },
                              [this] { m_model.ClickBackground(); }));
    // This box and Graphic On Top end in the same argument-less ClickGraphic. What tells them
    // apart is the flag already written to the edits.
    row->addWidget(BoundCheck(m_refresh, "Graphic Plane On", [this]() -> bool& { return E().graphicPlane; },
                              [this] { m_model.ClickGraphic(); }));
    row->addWidget(BoundCheck(m_refresh, "Graphic On Top", [this]() -> bool& { return E().graphicOnTop; },
                              [this] { m_model.ClickGraphic(); }));
    // Only stored in the edits; unlike its neighbours it makes no model call when clicked.
    row->addWidget(BoundCheck(m_refresh, "Dissolve Effect", [this]() -> bool& { return E().dissolve; }));
    return box;
  }

  // One row per effect, with k counted from 0 in the model and shown from 1. Columns 0 to 2 hold
  // the selector, indicator and name, the board boxes start at 3, and the IN and OUT controls have
  // fixed places from 7 on.
  QGroupBox* EffectsBox() {
    auto* box = new QGroupBox("Active Board");
    auto* grid = new QGridLayout(box);
    for (int k = 0; k < kSqueezeEffects; ++k) {
      // No button group is needed: radio buttons with the same parent exclude each other, and
      // these all end up in this box.
      auto* radio = new QRadioButton(QString::number(k + 1));
      connect(radio, &QRadioButton::clicked, this, [this, k] { Act([&] { m_model.SelectEffect(k); }); });
      QLabel* current = Indicator();
      m_refresh.push_back([this, radio, current, k] {
        QSignalBlocker block(radio);
        radio->setChecked(m_model.CurrentEffect() == k);
        Indicate(current, m_model.CurrentEffect() == k ? "red" : nullptr);
      });
      auto* name = new QLineEdit;
      name->setMaxLength(CDialogSabrSqueezeBack::kMaxNameLength);
      m_refresh.push_back([this, name, k] {
        QSignalBlocker block(name);
        name->setText(QString::fromStdString(E().names[k]));
      });
      // The edits follow the text at each keystroke, while NameEdited is called once, on Enter or
      // when the field loses focus. textEdited is not emitted by setText, so a refresh does not
      // count as typing.
      connect(name, &QLineEdit::textEdited, this, [this, k](const QString& text) { E().names[k] = text.toStdString(); });
      connect(name, &QLineEdit::editingFinished, this, [this, k] { m_model.NameEdited(k); });
      grid->addWidget(radio, k, 0);
      grid->addWidget(current, k, 1);
      grid->addWidget(name, k, 2);
      for (int tab = 0; tab < kSqueezeBoards; ++tab) {
        QCheckBox* active = BoundCheck(m_refresh, {}, [this, k, tab]() -> bool& { return E().active[k][tab]; },
                                       [this, k, tab] {
                                         // Only the first board's column tells the model about the
                                         // click; the other columns just change the stored flag.
                                         if (tab == 0) m_model.ActiveColumnOneClicked(k);
                                       });
        // Decided once when the window is built: boxes of a board without a slot stay disabled,
        // and the first column is left enabled whatever its slot.
        if (tab > 0) active->setEnabled(m_model.TabSlot(tab) >= 0);
        // Board columns run from 3 to 6, which is room for four. A fifth board would land on
        // column 7, where the IN label sits, so the fixed columns below would have to move.
        grid->addWidget(active, k, 3 + tab);
      }
      auto* in = new QPushButton(QString::number(k + 1));
      // IN and OUT buttons of a row carry the same number as text, so the object names, such as
      // In1 and Out1, are what tells them apart when looked up.
      in->setObjectName(QString("In%1").arg(k + 1));
      connect(in, &QPushButton::clicked, this, [this, k] { Act([&] { m_model.FireIn(k); }); });
      auto* out = new QPushButton(QString::number(k + 1));
      out->setObjectName(QString("Out%1").arg(k + 1));
      connect(out, &QPushButton::clicked, this, [this, k] { Act([&] { m_model.FireOut(k); }); });
      // A GPI change registers and saves everything once the edit is done, not at every keystroke.
      auto gpiSpin = [this](std::function<int&()> value) {
        QSpinBox* spin = BoundSpin(m_refresh, 0, 999, std::move(value));
        connect(spin, &QSpinBox::editingFinished, this, [this] { Act([&] { m_model.GpiEdited(); }); });
        return spin;
      };
      grid->addWidget(new QLabel("IN"), k, 7);
      grid->addWidget(in, k, 8);
      grid->addWidget(gpiSpin([this, k]() -> int& { return E().inGpi[k]; }), k, 9);
      grid->addWidget(new QLabel("OUT"), k, 10);
      grid->addWidget(out, k, 11);
      grid->addWidget(gpiSpin([this, k]() -> int& { return E().outGpi[k]; }), k, 12);
      auto* msg = new QLabel;
      m_refresh.push_back([this, msg, k] { msg->setText("MSG: " + QString::fromStdString(m_model.MsgLabel(k))); });
      grid->addWidget(msg, k, 13);
    }
    QLabel* inIndicator = Indicator();
    QLabel* outIndicator = Indicator();
    // One pair of indicators serves the whole table and sits in the row under the last effect. The
    // model holds a single state, so at most one of the two is lit, and both go dark on any other
    // state.
    m_refresh.push_back([this, inIndicator, outIndicator] {
      Indicate(inIndicator, m_model.IndicatorState() == CDialogSabrSqueezeBack::kFiredIn ? "red" : nullptr);
      Indicate(outIndicator, m_model.IndicatorState() == CDialogSabrSqueezeBack::kFiredOut ? "green" : nullptr);
    });
    grid->addWidget(inIndicator, kSqueezeEffects, 8);
    grid->addWidget(outIndicator, kSqueezeEffects, 11);
    return box;
  }

  // Adds a button whose action is followed by a full refresh, which is why the callers can pass a
  // bare model call.
  QPushButton* Button(QVBoxLayout* column, const char* text, std::function<void()> action) {
    auto* button = new QPushButton(text);
    connect(button, &QPushButton::clicked, this, [this, action] { Act(action); });
    column->addWidget(button);
    return button;
  }

  QVBoxLayout* RightColumn() {
    auto* column = new QVBoxLayout;
    Button(column, "READ", [this] { m_model.Read(); });
    auto* msg = new QLineEdit;
    msg->setObjectName("Msg");
    m_refresh.push_back([this, msg] {
      // The text is replaced only when it differs, because setText moves the cursor to the end and
      // would disturb someone typing in the middle.
      if (msg->text().toStdString() != E().msg) msg->setText(QString::fromStdString(E().msg));
    });
    // Bypasses Act so that typing does not refresh the whole window. If the model holds no message
    // after the call, the box is emptied at once to match; any other difference is settled at the
    // next refresh.
    connect(msg, &QLineEdit::textEdited, this, [this, msg](const QString& text) {
      m_model.SetMsgText(text.toStdString());
      if (E().msg.empty()) msg->clear();
    });
    column->addWidget(new QLabel("Msg"));
    column->addWidget(msg);
    Button(column, "SAVE FSQ MSG", [this] { m_model.SaveFsqMsg(); });
    Button(column, "Store MSG", [this] { m_model.StoreMsg(); });
    Button(column, "Clear MSG", [this] { m_model.ClearMsg(); });
    Button(column, "COPY A/B", [this] { m_model.CopyRecord(); });
    Button(column, "COPY START", [this] { m_model.CopyStartEnd(false); });
    Button(column, "COPY END", [this] { m_model.CopyStartEnd(true); });
    QPushButton* paste = Button(column, "PASTE A/B", [this] { m_model.PasteRecord(); });
    QPushButton* pasteStart = Button(column, "PASTE START", [this] { m_model.PasteStartEnd(false); });
    QPushButton* pasteEnd = Button(column, "PASTE END", [this] { m_model.PasteStartEnd(true); });
    auto* status = new QLabel;
    // Paste buttons are enabled from the model's own answers. Since the copy buttons run through
    // Act, a copy can enable them immediately; START and END share one condition.
    m_refresh.push_back([this, paste, pasteStart, pasteEnd, status] {
      paste->setEnabled(m_model.CanPasteRecord());
      pasteStart->setEnabled(m_model.CanPasteStartEnd());
      pasteEnd->setEnabled(m_model.CanPasteStartEnd());
      status->setText(QString::fromStdString(m_model.CopyStatus()));
    });
    column->addWidget(status);
    // False asks for the starting end and true for the ending one, the same sense as the flag in
    // the designer's constructor.
    Button(column, "STARTING SQUEEZE VALUES", [this] { m_model.OpenDesigner(false); });
    Button(column, "ENDING SQUEEZE VALUES", [this] { m_model.OpenDesigner(true); });
    Button(column, "<--->", [this] { m_model.SwapStartEnd(); });
    auto* primaryRow = new QHBoxLayout;
    // Wired by hand because Button would put it straight into the column, and this one shares a
    // row with its indicator.
    auto* primary = new QPushButton("Set Primary Video");
    connect(primary, &QPushButton::clicked, this, [this] { Act([&] { m_model.SetPrimaryVideo(); }); });
    QLabel* primaryIndicator = Indicator();
    m_refresh.push_back([this, primaryIndicator] {
      Indicate(primaryIndicator, m_model.IndicatorState() == CDialogSabrSqueezeBack::kPrimaryVideo ? "red" : nullptr);
    });
    primaryRow->addWidget(primary);
    primaryRow->addWidget(primaryIndicator);
    column->addLayout(primaryRow);
    Button(column, "Clear Effect", [this] { m_model.ClearEffect(); });
    auto* kwik = new QCheckBox("Enable Squeezeback Kwik Tool");
    m_refresh.push_back([this, kwik] {
      QSignalBlocker block(kwik);
      // Shows whether the model says the tool is up, not what was last clicked. If enabling it had
      // no effect, the refresh after the click clears the box again.
      kwik->setChecked(m_model.KwikToolShown());
    });
    connect(kwik, &QCheckBox::clicked, this, [this](bool on) { Act([&] { m_model.EnableKwikTool(on); }); });
    column->addWidget(kwik);
    auto* version = new QLabel;
    m_refresh.push_back([this, version] { version->setText(QString::fromStdString(m_model.VersionText())); });
    column->addWidget(new QLabel("Fsq Version\nSDRAM-MIXER"));
    column->addWidget(version);
    auto* ok = new QPushButton("OK");
    connect(ok, &QPushButton::clicked, this, [this] {
      // The model does its OK work before accept ends the dialog, so it is finished by the time
      // RunSqueezeBackPanel returns true.
      m_model.OnOK();
      accept();
    });
    auto* cancel = new QPushButton("Cancel");
    // Closes without calling OnOK. Values typed so far went into the model's edits as they were
    // entered, and nothing in this window reverts them.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    column->addWidget(ok);
    column->addWidget(cancel);
    column->addStretch();
    return column;
  }

  CDialogSabrSqueezeBack& m_model;
  QTabBar* m_tabs = nullptr;
  Refresh m_refresh;
};

// ---- the designer ----

class DesignerWindow : public QDialog {
public:
  // Unlike the panel, this window never writes model fields through references. It reads through
  // const getters and changes values through setters, so the model sees each change and the
  // refresh shows what it made of it.
  DesignerWindow(CDialogSabrSqueezeBackDesigner& model, QWidget* parent) : QDialog(parent), m_model(model) {
    setObjectName("SqueezeBackDesigner");
    auto* top = new QVBoxLayout(this);
    auto* videos = new QHBoxLayout;
    videos->addWidget(VideoBox(0));
    videos->addWidget(VideoBox(1));
    top->addLayout(videos);
    auto* shared = new QHBoxLayout;
    auto* layering = new QButtonGroup(this);
    const char* names[] = {"Video A over Video B", "Video B over Video A"};
    for (int value = 0; value < 2; ++value) {
      auto* radio = new QRadioButton(names[value]);
      layering->addButton(radio, value);
      shared->addWidget(radio);
      m_refresh.push_back([this, radio, value] {
        QSignalBlocker block(radio);
        radio->setChecked(m_model.Layering() == value);
        // With interpolation on, B cannot be edited and only the "B over A" choice is locked; "A
        // over B" stays available.
        if (value == 1) radio->setEnabled(m_model.BEditable());
      });
    }
    connect(layering, &QButtonGroup::idClicked, this, [this](int value) { Act([&] { m_model.SetLayering(value); }); });
    Check(shared, "Graphic Plane On", [this] { return m_model.GraphicPlane(); }, [this](bool on) { m_model.SetGraphicPlane(on); });
    Check(shared, "Graphic On Top", [this] { return m_model.GraphicOnTop(); }, [this](bool on) { m_model.SetGraphicOnTop(on); });
    Check(shared, "Background On", [this] { return m_model.Background(); }, [this](bool on) { m_model.SetBackground(on); });
    auto* ends = new QButtonGroup(this);
    for (int end = 0; end < 2; ++end) {
      auto* radio = new QRadioButton(end == 0 ? "Start" : "End");
      ends->addButton(radio, end);
      shared->addWidget(radio);
      m_refresh.push_back([this, radio, end] {
        QSignalBlocker block(radio);
        radio->setChecked(m_model.IsEnd() == (end == 1));
      });
    }
    // The button ids stand for the end: 0 is Start and 1 is End. The refresh then reloads all
    // values and the caption, since both can differ between the ends.
    connect(ends, &QButtonGroup::idClicked, this, [this](int end) { Act([&] { m_model.SwitchTo(end == 1); }); });
    top->addLayout(shared);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton("OK");
    connect(ok, &QPushButton::clicked, this, [this] {
      // OnOK stores under the end the model holds at that moment, which is the one the Start and
      // End buttons show.
      m_model.OnOK();
      accept();
    });
    auto* cancel = new QPushButton("Cancel");
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
    Show();
  }

private:
  template <typename F>
  void Act(F&& action) {
    action();
    Show();
  }
  void Show() {
    // The caption is set on each refresh, not once, because it comes from the model and the end
    // can be switched while the window is open.
    setWindowTitle(QString::fromStdString(m_model.Caption()));
    for (auto& show : m_refresh) show();
  }
  // Takes a getter and a setter instead of a reference. After a click the box is set from the
  // getter again, so it falls back if the model did not accept the change.
  QCheckBox* Check(QBoxLayout* layout, const QString& text, std::function<bool()> value, std::function<void(bool)> set) {
    auto* box = new QCheckBox(text);
    m_refresh.push_back([box, value] {
      QSignalBlocker block(box);
      box->setChecked(value());
    });
    connect(box, &QCheckBox::clicked, this, [this, set](bool on) { Act([&] { set(on); }); });
    layout->addWidget(box);
    return box;
  }

  // A slider and a spin box over one value of video v.
  void Value(QGridLayout* grid, int row, int v, const char* label, int low, int high, std::function<int()> value,
             std::function<void(int)> set) {
    // Slider and spin box are not connected to each other. A move of either calls the setter once,
    // and the refresh brings both to the model's value: if 360 is asked for and the model keeps
    // 350, both show 350.
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(low, high);
    QSpinBox* spin = Spin(low, high);
    m_refresh.push_back([this, slider, spin, value, v] {
      // Both are blocked together; otherwise setting one would call the model's setter again from
      // inside the refresh and start another refresh.
      QSignalBlocker a(slider), b(spin);
      slider->setValue(value());
      spin->setValue(value());
      slider->setEnabled(v == 0 || m_model.BEditable());
      spin->setEnabled(v == 0 || m_model.BEditable());
    });
    connect(slider, &QSlider::valueChanged, this, [this, set](int x) { Act([&] { set(x); }); });
    connect(spin, &QSpinBox::valueChanged, this, [this, set](int x) { Act([&] { set(x); }); });
    grid->addWidget(new QLabel(label), row, 0);
    grid->addWidget(slider, row, 1);
    grid->addWidget(spin, row, 2);
  }

  QGroupBox* VideoBox(int v) {
    auto* box = new QGroupBox(v == 0 ? "Video A" : "Video B");
    auto* grid = new QGridLayout(box);
    auto video = [this, v]() -> const CDialogSabrSqueezeBackDesigner::Video& { return m_model.GetVideo(v); };
    // Read once and baked into the ranges below, so the model must have settled its line count
    // before this window is built.
    const int lines = m_model.Lines();
    Value(grid, 0, v, "Width", 1, 720, [video] { return video().width; }, [this, v](int x) { m_model.SetWidth(v, x); });
    Value(grid, 1, v, "Height", 1, lines, [video] { return video().height; }, [this, v](int x) { m_model.SetHeight(v, x); });
    Value(grid, 2, v, "X", -720, 720, [video] { return video().x; }, [this, v](int x) { m_model.SetX(v, x); });
    Value(grid, 3, v, "Y", -lines, lines, [video] { return video().y; }, [this, v](int x) { m_model.SetY(v, x); });
    const char* clips[] = {"Top", "Bottom", "Left", "Right"};
    for (int which = 0; which < 4; ++which) {
      // The clip limits are one less than the picture size: with 486 lines top and bottom run
      // 0..485, and left and right run 0..719 for a width of 720.
      QSpinBox* spin = Spin(0, which < 2 ? m_model.ClipLineMax() : 719);
      m_refresh.push_back([this, spin, video, which, v] {
        QSignalBlocker block(spin);
        const auto& x = video();
        // The order follows the numbering that SetClip expects: 0 top, 1 bottom, 2 left, 3 right.
        // The labels, this chain and the setter have to change together.
        spin->setValue(which == 0 ? x.clipTop : which == 1 ? x.clipBottom : which == 2 ? x.clipLeft : x.clipRight);
        spin->setEnabled(v == 0 || m_model.BEditable());
      });
      connect(spin, &QSpinBox::valueChanged, this, [this, v, which](int x) { Act([&] { m_model.SetClip(v, which, x); }); });
      grid->addWidget(new QLabel(clips[which]), 4 + which, 0);
      grid->addWidget(spin, 4 + which, 1);
    }
    auto* options = new QHBoxLayout;
    auto add = [&](QCheckBox* box) {
      options->addWidget(box);
      if (v == 1) m_refresh.push_back([this, box] { box->setEnabled(m_model.BEditable()); });
    };
    add(Check(options, "Lock Aspect", [video] { return video().lockAspect; }, [this, v](bool on) { m_model.SetLockAspect(v, on); }));
    add(Check(options, v == 0 ? "Video A ON" : "Video B ON", [video] { return video().on; }, [this, v](bool on) { m_model.SetVideoOn(v, on); }));
    // The labels are in the order of the Anchor enum, because the index is cast to it: 2 is "LL"
    // and becomes kLL.
    const char* anchors[] = {"UL", "UR", "LL", "LR"};
    for (int a = 0; a < 4; ++a)
      add(Check(options, anchors[a], [video, a] { return video().anchors[a]; }, [this, v, a](bool on) {
        m_model.SetAnchor(v, CDialogSabrSqueezeBackDesigner::Anchor(a), on);
      }));
    grid->addLayout(options, 8, 0, 1, 3);
    auto* justify = new QHBoxLayout;
    // In the order of the Justify enum for the same reason: index 3 is "Center" and becomes
    // kCenter.
    const char* ways[] = {"Top", "Left", "Right", "Center", "Bottom"};
    for (int how = 0; how < 5; ++how) {
      auto* button = new QPushButton(ways[how]);
      connect(button, &QPushButton::clicked, this, [this, v, how] {
        Act([&] { m_model.JustifyVideo(v, CDialogSabrSqueezeBackDesigner::Justify(how)); });
      });
      if (v == 1) m_refresh.push_back([this, button] { button->setEnabled(m_model.BEditable()); });
      justify->addWidget(button);
    }
    auto* copy = new QPushButton("Copy");
    auto* paste = new QPushButton("Paste");
    connect(copy, &QPushButton::clicked, this, [this, v] { Act([&] { m_model.Copy(v); }); });
    connect(paste, &QPushButton::clicked, this, [this, v] { Act([&] { m_model.Paste(v); }); });
    m_refresh.push_back([this, copy, paste, v] {
      copy->setEnabled(v == 0 || m_model.BEditable());
      // Pasting needs something to paste and, for B, interpolation to be off. Copying from B is
      // locked with interpolation too.
      paste->setEnabled(m_model.CanPaste() && (v == 0 || m_model.BEditable()));
    });
    justify->addWidget(copy);
    justify->addWidget(paste);
    grid->addLayout(justify, 9, 0, 1, 3);
    return box;
  }

  CDialogSabrSqueezeBackDesigner& m_model;
  Refresh m_refresh;
};

// ---- the quick keys ----

class KwikToolWindow : public QWidget {
public:
  // A parentless tool window, so it floats on its own and is not deleted by a Qt parent; the
  // KwikTool object owns it.
  explicit KwikToolWindow(CDialogSabrFSQKwikTool& model) : QWidget(nullptr, Qt::Tool), m_model(model) {
    setObjectName("FSQKwikTool");
    setWindowTitle("FSQ Kwik Tool");
    auto* grid = new QGridLayout(this);
    for (int k = 0; k < kSqueezeEffects; ++k) {
      auto* name = new QLineEdit;
      name->setReadOnly(true);
      auto* in = new QPushButton(QString::number(k + 1));
      auto* out = new QPushButton(QString::number(k + 1));
      QLabel* indicator = Indicator();
      // No refresh is made here. The model reports changes through onRepaint, which also covers
      // changes that did not start with a click in this window.
      connect(in, &QPushButton::clicked, this, [this, k] { m_model.ClickIn(k); });
      connect(out, &QPushButton::clicked, this, [this, k] { m_model.ClickOut(k); });
      m_refresh.push_back([this, name, indicator, k] {
        name->setText(QString::fromStdString(m_model.Names()[k]));
        const bool last = m_model.LastEffect() == k;
        // Only the row of the last effect can be lit, red after in and green after out. When the
        // model goes to another state, such as primary video, the row goes dark.
        Indicate(indicator, last && m_model.State() == CDialogSabrFSQKwikTool::kIn    ? "red"
                            : last && m_model.State() == CDialogSabrFSQKwikTool::kOut ? "green"
                                                                                      : nullptr);
      });
      grid->addWidget(name, k, 0);
      grid->addWidget(in, k, 1);
      grid->addWidget(out, k, 2);
      grid->addWidget(indicator, k, 3);
    }
    auto* primary = new QPushButton("Set Primary Video");
    connect(primary, &QPushButton::clicked, this, [this] { m_model.SetPrimaryVideo(); });
    QLabel* primaryIndicator = Indicator();
    m_refresh.push_back([this, primaryIndicator] {
      Indicate(primaryIndicator, m_model.State() == CDialogSabrFSQKwikTool::kPrimaryVideo ? "red" : nullptr);
    });
    auto* designer = new QPushButton("Designer");
    connect(designer, &QPushButton::clicked, this, [this] { m_model.Designer(); });
    grid->addWidget(primary, kSqueezeEffects, 0, 1, 2);
    grid->addWidget(primaryIndicator, kSqueezeEffects, 3);
    grid->addWidget(designer, kSqueezeEffects + 1, 0, 1, 2);
    // The widgets are brought up to date first, then painted. With now set, repaint paints before
    // returning, so the change is visible even if the model keeps working; otherwise update leaves
    // it to the event loop.
    m_model.onRepaint = [this](bool now) {
      Show();
      if (now) repaint();
      else update();
    };
    // An out code's waits for the boards, polled without holding the user-interface thread.
    m_waits.setInterval(CDialogSabrFSQKwikTool::kWaitPollMs);
    connect(&m_waits, &QTimer::timeout, this, [this] {
      // The timer stops as soon as the model reports nothing left to wait for. Show starts it
      // again when a new wait appears.
      if (!m_model.PollWaits(CDialogSabrFSQKwikTool::kWaitPollMs)) m_waits.stop();
    });
    Show();
  }
  // The callback captures this window, so it is removed before the window goes; the model lives
  // longer and could otherwise call into a destroyed object.
  ~KwikToolWindow() override { m_model.onRepaint = nullptr; }

  void Show() {
    for (auto& show : m_refresh) show();
    // Refreshing is also what starts the polling. A running timer is left alone, since start would
    // begin its interval anew and frequent refreshes could keep putting the next poll off.
    if (m_model.IsWaiting() && !m_waits.isActive()) m_waits.start();
  }

private:
  CDialogSabrFSQKwikTool& m_model;
  Refresh m_refresh;
  QTimer m_waits;
};

class KwikTool : public ISqueezeQuickKeys {
public:
  // The model is initialised before its window is made, because the window's constructor already
  // shows names and state. The placement callback comes last, once there is a window to place.
  KwikTool(CZirnPanel& zirn, ISqueezeKwikHost* host, SqueezeToolPlacement placement)
      : m_model(&zirn, host), m_placement(std::move(placement)) {
    m_model.OnInitDialog();
    m_window = std::make_unique<KwikToolWindow>(m_model);
    if (m_placement.place) m_placement.place(*m_window);
  }
  ~KwikTool() override {
    // The body of the destructor runs before the members are destroyed, so keep still gets a live
    // window.
    if (m_placement.keep) m_placement.keep(*m_window);
  }
  void Reload(const std::string& path) override {
    m_model.LoadRecords(path);
    m_window->Show();
  }
  // Changes visibility only. KwikToolWindow's own Show, called elsewhere in this class, refreshes
  // the contents and does not bring the window up.
  void Show(bool show) override { m_window->setVisible(show); }
  bool IsVisible() const override { return m_window->isVisible(); }
  void OnGpiTriggered(int gpi) override { m_model.OnGpiTriggered(gpi); }
  bool RunEffectCode(int code) override {
    const bool run = m_model.RunEffectCode(code);
    // Refreshes even when the code was not run. If the code left the model waiting, this call also
    // starts the timer that polls the waits.
    m_window->Show();
    return run;
  }
  void ShowPrimaryVideo() override {
    m_model.ShowPrimaryVideo();
    m_window->Show();
  }

private:
  // Declared before the window and therefore destroyed after it, as the window holds a reference
  // to the model and clears its callback on the way out.
  CDialogSabrFSQKwikTool m_model;
  SqueezeToolPlacement m_placement;
  std::unique_ptr<KwikToolWindow> m_window;
};

}  // namespace

bool RunSqueezeBackPanel(CDialogSabrSqueezeBack& panel, QWidget* parent) {
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);  // the records and the board version are read first
  // Must come before the window is built, which reads tab labels and slots in its constructor. The
  // wait cursor is taken off again before the dialog opens.
  panel.OnInitDialog();
  QGuiApplication::restoreOverrideCursor();
  PanelWindow window(panel, parent);
  return window.exec() == QDialog::Accepted;
}

bool RunSqueezeBackDesigner(CDialogSabrSqueezeBackDesigner& designer, QWidget* parent) {
  // Initialises the model first, as the window takes its line count and first caption from it. The
  // result is true for OK and false for Cancel or closing the window.
  designer.OnInitDialog();
  DesignerWindow window(designer, parent);
  return window.exec() == QDialog::Accepted;
}

// The caller owns the result: dropping it hands the window to the placement's keep callback and
// then destroys window and model. Nothing in the constructor's own code makes the window visible,
// so callers use Show(true).
std::unique_ptr<ISqueezeQuickKeys> MakeSqueezeKwikTool(CZirnPanel& zirn, ISqueezeKwikHost* host,
                                                       SqueezeToolPlacement placement) {
  return std::make_unique<KwikTool>(zirn, host, std::move(placement));
}

}  // namespace kesto
