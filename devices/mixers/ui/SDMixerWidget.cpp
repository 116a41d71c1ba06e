/*
 * Builds the mixer window and passes values between its controls and the CSDMixerView it owns. An
 * ordinary edit goes through Changed: Store gathers all controls into the view's settings, Apply
 * acts on them, and Load shows what the view made of them. Level and time moves, Swap and the key
 * settings call their own view method in place of Apply. Initialise must run before the layers
 * have any sources to choose. m_loading is set while controls are filled, so the signals this
 * raises do not start another round.
 */
#include "devices/mixers/ui/SDMixerWidget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "devices/mixers/VideoSettingsDlg.h"
#include "devices/mixers/ui/SliderWithEdit.h"
#include "devices/mixers/ui/VideoSettingsWidget.h"

namespace kesto {

namespace {
constexpr const char* kFileFilter = "Kesto Files (*.kst)";
}

// Creates and connects the controls but leaves the source lists empty and shows no settings;
// Initialise does both.
SDMixerWidget::SDMixerWidget(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(CSDMixerDoc::kTitle);
  setObjectName("VideoMixerControl");
  auto* root = new QVBoxLayout(this);
  auto* layers = new QHBoxLayout;
  root->addLayout(layers);
  for (int i = 0; i < 3; ++i) {
    Layer& l = m_layers[size_t(i)];
    auto* group = new QGroupBox(QString("Layer %1").arg(i + 1), this);
    auto* box = new QVBoxLayout(group);
    l.on = new QCheckBox("On", group);
    l.source = new QComboBox(group);
    l.level = new CSliderWithEdit(group);
    l.level->SetPercentMode(true);
    // The edit box is built around the slider, so the slider has to exist first.
    l.levelEdit = new CEditWithSlider(l.level, group);
    l.outputs = new QLabel(group);
    for (QWidget* w : {static_cast<QWidget*>(l.on), static_cast<QWidget*>(l.source), static_cast<QWidget*>(l.level),
                       static_cast<QWidget*>(l.levelEdit), static_cast<QWidget*>(l.outputs)})
      box->addWidget(w);
    layers->addWidget(group);
    connect(l.on, &QCheckBox::toggled, this, &SDMixerWidget::Changed);
    connect(l.source, &QComboBox::currentIndexChanged, this, &SDMixerWidget::Changed);
    // The slider and its edit box both report the level (100 - position).
    connect(l.level, &CSliderWithEdit::levelMoved, this, [this, i](int level) {
      // Store runs before SetLayerLevel so the other controls' values are kept when Load rewrites
      // the form. Load is needed for all layers, since one level can move others.
      if (m_loading) return;
      Store();
      m_view.SetLayerLevel(i, level);
      Load();
    });
  }

  auto* transition = new QGroupBox("Transition", this);
  auto* grid = new QGridLayout(transition);
  m_from = new QComboBox(transition);
  m_to = new QComboBox(transition);
  m_curve = new QComboBox(transition);
  for (const std::string& name : CSDMixerView::SideNames()) {
    m_from->addItem(QString::fromStdString(name));
    m_to->addItem(QString::fromStdString(name));
  }
  for (const std::string& name : CSDMixerView::CurveNames()) m_curve->addItem(QString::fromStdString(name));
  m_frames = new QSpinBox(transition);
  m_frames->setRange(1, 9999);
  m_time = new QSlider(Qt::Horizontal, transition);
  grid->addWidget(new QLabel("From", transition), 0, 0);
  grid->addWidget(m_from, 0, 1);
  grid->addWidget(new QLabel("To", transition), 0, 2);
  grid->addWidget(m_to, 0, 3);
  grid->addWidget(new QLabel("Curve", transition), 1, 0);
  grid->addWidget(m_curve, 1, 1);
  grid->addWidget(new QLabel("Duration (frames)", transition), 1, 2);
  grid->addWidget(m_frames, 1, 3);
  grid->addWidget(m_time, 2, 0, 1, 4);
  root->addWidget(transition);
  // These are connected only after their items are added. The first item changes the index from -1
  // to 0, and Changed would then read the frame box and mode buttons before they exist.
  for (QComboBox* box : {m_from, m_to, m_curve}) connect(box, &QComboBox::currentIndexChanged, this, &SDMixerWidget::Changed);
  // editingFinished applies a typed duration once, on Enter or loss of focus; with valueChanged,
  // typing 120 would also apply 1 and 12.
  connect(m_frames, &QSpinBox::editingFinished, this, &SDMixerWidget::Changed);
  connect(m_time, &QSlider::valueChanged, this, [this](int v) {
    if (m_loading) return;
    Store();
    m_view.SetTimePosition(v);
    Load();
  });

  auto* modes = new QHBoxLayout;
  m_live = new QRadioButton("Live", this);
  m_transition = new QRadioButton("Transition", this);
  m_cut = new QRadioButton("Cut", this);
  // Modes and key sources need separate groups: all five buttons have the same parent, and Qt
  // would otherwise make them exclude one another, so picking a key source would clear the mode.
  auto* modeGroup = new QButtonGroup(this);
  for (QRadioButton* b : {m_live, m_transition, m_cut}) {
    modeGroup->addButton(b);
    modes->addWidget(b);
    connect(b, &QRadioButton::toggled, this, [this](bool on) {
      // One choice toggles two buttons, the old one off and the new one on; reacting only to the
      // latter applies it once.
      if (on) Changed();
    });
  }
  m_keyBoard = new QRadioButton("Key: Video I/O", this);
  m_keyMixer = new QRadioButton("Key: SD Mixer", this);
  auto* keyGroup = new QButtonGroup(this);
  for (QRadioButton* b : {m_keyBoard, m_keyMixer}) {
    keyGroup->addButton(b);
    modes->addWidget(b);
    connect(b, &QRadioButton::toggled, this, [this](bool on) {
      if (on) Changed();
    });
  }
  root->addLayout(modes);

  auto* buttons = new QHBoxLayout;
  auto button = [&](const char* text, auto slot) {
    auto* b = new QPushButton(text, this);
    buttons->addWidget(b);
    connect(b, &QPushButton::clicked, this, slot);
    return b;
  };
  button("Swap", [this] {
    // The view swaps its own settings, so the controls go in first and the swapped values are then
    // loaded back.
    Store();
    m_view.OnSwap();
    Load();
  });
  button("Settings...", [this] { OnSettings(); });
  button("Save...", [this] { OnSave(); });
  button("Recall...", [this] { OnRecall(); });
  button("Timeline Add", [this] {
    Store();
    m_view.TimelineAdd();
  });
  button("Update Element", [this] {
    Store();
    m_view.UpdateElement();
  });
  m_takeOnRecall = new QCheckBox("Take on Recall", this);
  buttons->addWidget(m_takeOnRecall);
  // This option bypasses Store and Apply. Load sets the box from the same field, so the signal
  // only writes back an equal value.
  connect(m_takeOnRecall, &QCheckBox::toggled, this, [this](bool on) { m_view.takeOnRecall = on; });
  root->addLayout(buttons);
  // The framework's Save and Save As reach the view's Save; opening a file brings the frame up.
  m_doc.saveCommand = [this] { OnSave(); };
  m_doc.activateFrame = [this] {
    // When the widget is embedded its parent is brought up, and when it is a window of its own, or
    // has no parent, the widget itself.
    QWidget* frame = parentWidget() != nullptr && !isWindow() ? parentWidget() : this;
    frame->show();
    frame->raise();
    frame->activateWindow();
  };
}

void SDMixerWidget::OnShowElementMessage(LPARAM element) {
  m_view.OnShowElementMessage(element);
  Load();
}

// Fills each layer's source list from the view's names, then shows the settings. The lists are
// cleared first, so a repeated call does not double the rows.
void SDMixerWidget::Initialise(int32_t frame) {
  m_loading = true;
  m_view.OnInitialUpdate(frame);
  for (Layer& l : m_layers) {
    QSignalBlocker block(l.source);
    l.source->clear();
    for (size_t row = 0; row < m_view.sourceNames.size(); ++row) {
      // The last name is the video input and carries kVideoInSource as its data; the others carry
      // their row. With four names, rows 0 to 2 carry 0 to 2 and row 3 carries kVideoInSource.
      const bool videoIn = row + 1 == m_view.sourceNames.size();
      l.source->addItem(QString::fromStdString(m_view.sourceNames[row]),
                        videoIn ? CSDMixerView::kVideoInSource : int(row));
    }
  }
  m_loading = false;
  Load();
}

// Shows the view's state in the controls. It clears m_loading at the end whatever it was before,
// so it must be the last step of any caller that set the flag.
void SDMixerWidget::Load() {
  m_loading = true;
  const SDMixState& s = m_view.settings;
  for (int i = 0; i < 3; ++i) {
    Layer& l = m_layers[size_t(i)];
    const SDMixerLayer& layer = s.layers[size_t(i)];
    l.on->setChecked(layer.on != 0);
    const int row = l.source->findData(layer.source);
    // A source that is not in the list leaves the shown row unchanged.
    if (row >= 0) l.source->setCurrentIndex(row);
    l.level->ShowLevel(layer.level);
    l.outputs->setText(QString::fromStdString(m_view.OutputLabel(i)));
  }
  m_from->setCurrentIndex(s.from);
  m_to->setCurrentIndex(s.to);
  m_curve->setCurrentIndex(s.curve);
  m_frames->setValue(m_view.Frames());
  // The range goes before the position because a slider limits its value to its range: with an old
  // range of 0 to 29, a position of 50 would become 29.
  m_time->setRange(0, m_view.LastPosition());
  m_time->setValue(s.timePosition);
  // Qt ignores unchecking the checked button of an exclusive group. Going from Live to Cut, the
  // false for Live does nothing, and the true for Cut is what clears it.
  m_live->setChecked(m_view.mode == CSDMixerView::kLive);
  m_transition->setChecked(m_view.mode == CSDMixerView::kTransition);
  m_cut->setChecked(m_view.mode == CSDMixerView::kCut);
  (s.keySource == 1 ? m_keyMixer : m_keyBoard)->setChecked(true);
  m_takeOnRecall->setChecked(m_view.takeOnRecall);
  m_loading = false;
}

// The reverse of Load. It reads all settings controls at once, so the view's settings match the
// form whichever control changed.
void SDMixerWidget::Store() {
  SDMixState& s = m_view.settings;
  for (int i = 0; i < 3; ++i) {
    Layer& l = m_layers[size_t(i)];
    SDMixerLayer& layer = s.layers[size_t(i)];
    layer.on = l.on->isChecked() ? 1 : 0;
    // An empty list has index -1, as before Initialise, and then the layer keeps its source.
    if (l.source->currentIndex() >= 0) layer.source = l.source->currentData().toInt();
    layer.level = l.level->Level();
  }
  // A combo with no current row gives -1, which is stored as 0.
  s.from = std::max(0, m_from->currentIndex());
  s.to = std::max(0, m_to->currentIndex());
  s.curve = std::max(0, m_curve->currentIndex());
  // The duration goes in before LastPosition is asked, so the time is limited by the view's
  // updated state.
  m_view.SetFrames(m_frames->value());
  s.timePosition = std::clamp(m_time->value(), 0, m_view.LastPosition());
  // With none of the mode buttons checked the result is Cut.
  m_view.mode = m_live->isChecked() ? CSDMixerView::kLive
                                    : m_transition->isChecked() ? CSDMixerView::kTransition : CSDMixerView::kCut;
  s.keySource = m_keyBoard->isChecked() ? 0 : 1;
}

void SDMixerWidget::Changed() {
  // Load itself changes controls connected here; without this check, filling the form would store
  // half-filled values and apply them.
  if (m_loading) return;
  Store();
  m_view.Apply();
  Load();
}

// Opens the video settings for the mixer, starting from the current key source. Cancelling returns
// before anything is stored.
void SDMixerWidget::OnSettings() {
  CVideoSettingsDlg dialog;
  dialog.kind = CVideoSettingsDlg::kMixer;
  dialog.sourceIndex = m_view.settings.keySource;
  dialog.transparencyAllowed = false;
  if (!VideoSettingsWidget::Run(dialog, this)) return;
  // Store must come before SetKeySource: it takes the key source from the radio buttons, which
  // still show the old choice, and would overwrite the one made in the dialog.
  Store();
  m_view.SetKeySource(dialog.sourceIndex, dialog.keyCapture, dialog.videoShaping);
  Load();
}

void SDMixerWidget::OnSave() {
  const QString path = QFileDialog::getSaveFileName(this, "Save Mixer Settings To:", {}, kFileFilter);
  if (path.isEmpty()) return;
  // The document is saved from the view, so the controls are gathered first.
  Store();
  m_doc.OnSaveDocument(path.toStdString());
}

void SDMixerWidget::OnRecall() {
  const QString path = QFileDialog::getOpenFileName(this, "Read Mixer Settings From:", {}, kFileFilter);
  if (path.isEmpty()) return;
  // The form is reloaded only when the document opened; otherwise the controls stay as they are.
  if (m_doc.OnOpenDocument(path.toStdString())) Load();
}

}  // namespace kesto
