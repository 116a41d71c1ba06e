/*
 * Shows the playlist configuration model in a modal Qt dialog and carries the user's input back to
 * it. The constructor initialises the model and then builds the widgets from it. While the dialog
 * is open, the handlers pass input to the model first and then redraw from it through the Show
 * methods, so the rules stay in the model. What has no handler, such as the modifier boxes, is
 * collected on OK. Keys for the take key come through a watcher that is registered with the input
 * state only while the key edit has the focus.
 */
#include "playlist/ui/PlayListConfigView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include "platform/InputState.h"

namespace kesto {

// While the key edit has the focus, every key of the interface thread reaches the dialog first.
class PlayListConfigView::KeyWatcher : public IKeyWatcher {
public:
  explicit KeyWatcher(PlayListConfigView& view) : m_view(view) {}
  // The modifiers are read from the input state at the time of the key and count as up if there is
  // none. The model decides whether the key is swallowed, and only then can the shown key have
  // changed.
  bool OnKey(const KeyEvent& key) override {
    InputState* input = GetInputState();
    const bool ctrl = input && input->IsKeyDown(VK_CONTROL);
    const bool alt = input && input->IsKeyDown(VK_MENU);
    const bool shift = input && input->IsKeyDown(VK_SHIFT);
    const bool swallowed = m_view.m_model.OnKeyEditKey(key, ctrl, alt, shift);
    if (swallowed) m_view.ShowKey();
    return swallowed;
  }
  // True while the watcher is registered. The event filter and the destructor rely on it to add
  // and remove it once each.
  bool installed = false;

private:
  PlayListConfigView& m_view;
};

namespace {

QLineEdit* ReadOnlyEdit(const std::string& text, QWidget* parent) {
  auto* edit = new QLineEdit(QString::fromStdString(text), parent);
  edit->setReadOnly(true);
  return edit;
}

}  // namespace

PlayListConfigView::PlayListConfigView(CPlayListConfig& model, QWidget* parent)
    : QDialog(parent), m_model(model), m_watcher(new KeyWatcher(*this)) {
  setWindowTitle("Playlist Configuration");
  // Has to run before the widgets are made, since they take their texts, entries and states from
  // the model in this constructor and most are not filled again.
  m_model.OnInitDialog();

  auto* gpis = new QGroupBox("GPIs", this);
  auto* gpiGrid = new QGridLayout(gpis);
  const char* captions[3] = {"Take &GPI:", "Line &Up GPI:", "Line &Down GPI:"};
  for (int i = 0; i < 3; ++i) {
    // One index picks the caption, the model's text and the Gpi value, so the order of the
    // captions has to match the enum.
    const auto which = CPlayListConfig::Gpi(i);
    m_captions[i] = new QLabel(captions[i], gpis);
    m_combos[i] = new QComboBox(gpis);
    // Must come before setCurrentText: an editable box shows a text that is not in its list, while
    // a fixed list would ignore it.
    m_combos[i]->setEditable(true);
    for (const std::string& entry : m_model.GpiEntries()) m_combos[i]->addItem(QString::fromStdString(entry));
    m_combos[i]->setCurrentText(QString::fromStdString(m_model.gpiText[i]));
    m_combos[i]->installEventFilter(this);
    m_labels[i] = new QLabel(gpis);
    m_captions[i]->setBuddy(m_combos[i]);
    gpiGrid->addWidget(m_captions[i], i, 0);
    gpiGrid->addWidget(m_combos[i], i, 1);
    gpiGrid->addWidget(m_labels[i], i, 2);
    // The activated signal comes only from a choice by the user, so filling the box does not call
    // the model. The lambda copies which, as the loop variable is gone by the time it runs.
    connect(m_combos[i], QOverload<int>::of(&QComboBox::activated), this, [this, which](int index) {
      m_model.OnGpiSelected(which, index);
      ShowGpiLabels();
    });
    const bool enabled = m_model.GpiEnabled();
    m_combos[i]->setEnabled(enabled);
    m_labels[i]->setEnabled(enabled);
    m_captions[i]->setEnabled(enabled);
  }
  ShowGpiLabels();

  auto* key = new QGroupBox("Take Key", this);
  auto* keyRow = new QGridLayout(key);
  m_keyEdit = new QLineEdit(key);
  // Read-only because the text is the model's name for the key. Presses arrive through the
  // watcher, which the event filter below switches with the focus.
  m_keyEdit->setReadOnly(true);
  m_keyEdit->installEventFilter(this);
  m_ctrl = new QCheckBox("Ctrl", key);
  m_alt = new QCheckBox("Alt", key);
  m_shift = new QCheckBox("Shift", key);
  auto* clear = new QPushButton("Clea&r", key);
  keyRow->addWidget(m_keyEdit, 0, 0, 1, 3);
  keyRow->addWidget(clear, 0, 3);
  keyRow->addWidget(m_ctrl, 1, 0);
  keyRow->addWidget(m_alt, 1, 1);
  keyRow->addWidget(m_shift, 1, 2);
  connect(clear, &QPushButton::clicked, this, [this] {
    m_model.OnClear();
    ShowKey();
  });
  ShowKey();

  auto* defaults = new QGroupBox("Default Line", this);
  auto* defaultGrid = new QGridLayout(defaults);
  // Points at the model's strings instead of copying them. They are read once in the loop below,
  // and the fields are for display only.
  const std::pair<const char*, const std::string*> lines[] = {{"Effect", &m_model.defaults.effect},
                                                              {"Control", &m_model.defaults.control},
                                                              {"Parameter", &m_model.defaults.parameter},
                                                              {"Speed", &m_model.defaults.speed},
                                                              {"Channel", &m_model.defaults.channel}};
  int column = 0;
  for (const auto& [caption, text] : lines) {
    defaultGrid->addWidget(new QLabel(caption, defaults), 0, column);
    defaultGrid->addWidget(ReadOnlyEdit(*text, defaults), 1, column++);
  }

  m_cueClip = new QCheckBox("&Cue Clip", this);
  m_cueClip->setChecked(m_model.cueClip);
  // The preview options are kept but not offered.
  auto* preview = new QGroupBox("Preview Options", this);
  m_autoPreview = new QCheckBox(preview);
  m_enablePreview = new QCheckBox(preview);
  // Although hidden, the boxes need the model's values: accept reads them back, and unset boxes
  // would turn both options off on OK.
  m_autoPreview->setChecked(m_model.autoPreview);
  m_enablePreview->setChecked(m_model.enablePreview);
  preview->setEnabled(false);
  preview->hide();

  auto* scroll = new QGroupBox("Scroll Offset", this);
  auto* scrollGrid = new QGridLayout(scroll);
  m_slider = new QSlider(Qt::Horizontal, scroll);
  m_offset = new QLineEdit(scroll);
  m_offset->setReadOnly(true);
  m_lines = new QRadioButton("&Lines", scroll);
  m_percent = new QRadioButton("Percen&t", scroll);
  (m_model.scrollUnit == CPlayListConfig::kPercent ? m_percent : m_lines)->setChecked(true);
  scrollGrid->addWidget(m_slider, 0, 0, 1, 2);
  scrollGrid->addWidget(m_offset, 0, 2);
  scrollGrid->addWidget(m_lines, 1, 0);
  scrollGrid->addWidget(m_percent, 1, 1);
  ShowOffset();
  // Only the text is refreshed here. The slider already stands where the user put it, and setting
  // it again from its own signal is not needed.
  connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
    m_model.OnSliderMoved(position);
    m_offset->setText(QString::fromStdString(m_model.OffsetText()));
  });
  // Uses clicked, which setChecked does not emit, so the initial selection above does not count as
  // a change of unit. A new unit may change both the range and the offset, hence the full refresh.
  connect(m_lines, &QRadioButton::clicked, this, [this] {
    m_model.OnUnitChosen(CPlayListConfig::kLines);
    ShowOffset();
  });
  connect(m_percent, &QRadioButton::clicked, this, [this] {
    m_model.OnUnitChosen(CPlayListConfig::kPercent);
    ShowOffset();
  });

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // accept is virtual, so connecting the base class method still runs the override below, which
  // collects the widgets first.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  // The order here is the order on screen. The preview group is left out on purpose of the layout,
  // as it stays hidden.
  for (QWidget* part : {static_cast<QWidget*>(gpis), static_cast<QWidget*>(key), static_cast<QWidget*>(defaults),
                        static_cast<QWidget*>(m_cueClip), static_cast<QWidget*>(scroll), static_cast<QWidget*>(buttons)})
    layout->addWidget(part);
}

PlayListConfigView::~PlayListConfigView() {
  // The dialog can close while the key edit still has the focus. The watcher has to be
  // unregistered before it is deleted, or the input state would keep a dangling pointer.
  if (m_watcher->installed) {
    if (InputState* input = GetInputState()) input->RemoveKeyWatcher(m_watcher);
  }
  delete m_watcher;
}

// Redraws the key name and the three modifier boxes together, since a key press or Clear can
// change them all. This overwrites boxes the user has ticked by hand.
void PlayListConfigView::ShowKey() {
  m_keyEdit->setText(QString::fromStdString(m_model.KeyText()));
  m_ctrl->setChecked(m_model.ctrl);
  m_alt->setChecked(m_model.alt);
  m_shift->setChecked(m_model.shift);
}

void PlayListConfigView::ShowOffset() {
  // A smaller range clamps the slider: at 50 with a new maximum of 20, setRange alone would emit
  // valueChanged(20) and hand that to the model before scrollOffset is read in the next step. The
  // signals stay blocked until the method returns.
  const QSignalBlocker quiet(m_slider);
  m_slider->setRange(0, m_model.SliderMaximum());
  m_slider->setValue(m_model.scrollOffset);
  m_offset->setText(QString::fromStdString(m_model.OffsetText()));
}

void PlayListConfigView::ShowGpiLabels() {
  for (int i = 0; i < 3; ++i) m_labels[i]->setText(QString::fromStdString(m_model.GpiLabel(CPlayListConfig::Gpi(i))));
}

// The same path as the watcher's, for a caller that already knows the modifier states and does not
// need the result.
void PlayListConfigView::OnKeyEditKey(const KeyEvent& key, bool ctrlDown, bool altDown, bool shiftDown) {
  if (m_model.OnKeyEditKey(key, ctrlDown, altDown, shiftDown)) ShowKey();
}

// Watches focus changes only and passes them all on to the base class, so the widgets still handle
// them as usual.
bool PlayListConfigView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_keyEdit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    InputState* input = GetInputState();
    const bool in = event->type() == QEvent::FocusIn;
    // The flag keeps a repeated FocusIn from adding the watcher twice, and a FocusOut without a
    // registration from removing it.
    if (input && in && !m_watcher->installed) input->AddKeyWatcher(m_watcher);
    if (input && !in && m_watcher->installed) input->RemoveKeyWatcher(m_watcher);
    m_watcher->installed = input && in;
  }
  for (int i = 0; i < 3; ++i) {
    // Typed text has no activated signal, so it is handed over when the box loses the focus, and
    // the labels follow.
    if (watched == m_combos[i] && event->type() == QEvent::FocusOut) {
      m_model.OnGpiEdited(CPlayListConfig::Gpi(i), m_combos[i]->currentText().toStdString());
      ShowGpiLabels();
    }
  }
  return QDialog::eventFilter(watched, event);
}

void PlayListConfigView::accept() {
  // The boxes are read again because Enter can accept the dialog while one still has the focus and
  // its FocusOut has not come.
  for (int i = 0; i < 3; ++i) m_model.gpiText[i] = m_combos[i]->currentText().toStdString();
  m_model.cueClip = m_cueClip->isChecked();
  m_model.autoPreview = m_autoPreview->isChecked();
  m_model.enablePreview = m_enablePreview->isChecked();
  // The modifier boxes have no handlers, so their states reach the model only here. The call comes
  // last, after the other fields have been copied, so the model finishes with complete values.
  m_model.OnOK(m_ctrl->isChecked(), m_alt->isChecked(), m_shift->isChecked());
  QDialog::accept();
}

// Blocks until the dialog is closed and returns true only for OK. The model is used by reference
// and gets calls while the dialog is open, so it has to outlive this call.
bool RunPlayListConfig(CPlayListConfig& model, QWidget* parent) {
  PlayListConfigView view(model, parent);
  return view.exec() == QDialog::Accepted;
}

}  // namespace kesto
