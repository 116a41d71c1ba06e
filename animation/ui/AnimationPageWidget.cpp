/*
 * Builds the animation page and keeps its controls in step with a CAnimationDlg, which holds the
 * values. A user action calls one step on the model, and ShowPage then copies the model's state
 * back into the controls, so a change to one timing value can show up in the others. Filling the
 * controls fires some of the same signals, so m_showing marks that time and the handlers drop out.
 * The model is held by reference and must outlive the widget.
 */
#include "animation/ui/AnimationPageWidget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "animation/AnimationDlg.h"

namespace kesto {

// Creates the controls, connects them, then refreshes the model and draws it. The widgets are left
// unparented here and get their owner when they are added to a layout.
AnimationPageWidget::AnimationPageWidget(CAnimationDlg& page, QWidget* parent) : QWidget(parent), m_page(page) {
  setObjectName("AnimationPage");
  auto* layout = new QVBoxLayout(this);
  objects = new QComboBox;
  layout->addWidget(new QLabel("Object"));
  layout->addWidget(objects);
  auto* timeline = new QGroupBox("Modify Timeline");
  auto* grid = new QGridLayout(timeline);
  start = new QSpinBox;
  end = new QSpinBox;
  duration = new QSpinBox;
  // Frame values run from 0 to 1 << 24, which is 16777216.
  for (QSpinBox* box : {start, end, duration}) box->setRange(0, 1 << 24);
  speed = new QSpinBox;
  speed->setRange(0, 10);
  rate = new QDoubleSpinBox;
  rate->setRange(0.0, 100.0);
  rate->setDecimals(1);
  rate->setSingleStep(0.1);
  rateLabel = new QLabel("Rate");
  auto* modeGroup = new QButtonGroup(this);
  const char* labels[5] = {"Start Frame", "End Frame", "Duration", "Speed Number", nullptr};
  QWidget* edits[5] = {start, end, duration, speed, rate};
  // The index i is at once the grid row, the button id passed to SetRateMode and the position in
  // modes that ShowPage looks up by rateMode. Reordering the rows therefore breaks the match with
  // the model's mode numbers.
  for (int i = 0; i < 5; ++i) {
    modes[i] = new QRadioButton;
    modeGroup->addButton(modes[i], i);
    grid->addWidget(modes[i], i, 0);
    // Row 4 has no fixed text and takes rateLabel, because ShowPage rewrites that label from the
    // model.
    grid->addWidget(labels[i] != nullptr ? new QLabel(labels[i]) : rateLabel, i, 1);
    grid->addWidget(edits[i], i, 2);
  }
  proportional = new QCheckBox("&Proportional Scaling");
  grid->addWidget(proportional, 5, 0, 1, 3);
  layout->addWidget(timeline);
  options = new QGroupBox("Options");
  auto* optionsLayout = new QGridLayout(options);
  pause = new QCheckBox("Pause");
  pauseOptions = new QPushButton("Options...");
  pauseInfo = new QPlainTextEdit;
  pauseInfo->setReadOnly(true);
  pauseInfo->setMaximumHeight(48);
  soft = new QCheckBox("Soft");
  random = new QCheckBox("Random");
  optionsLayout->addWidget(pause, 0, 0);
  optionsLayout->addWidget(pauseOptions, 0, 1);
  optionsLayout->addWidget(pauseInfo, 1, 0, 1, 2);
  optionsLayout->addWidget(soft, 2, 0);
  optionsLayout->addWidget(random, 2, 1);
  layout->addWidget(options);
  auto* buttons = new QGridLayout;
  apply = new QPushButton("Apply");
  applyAll = new QPushButton("Apply All");
  reset = new QPushButton("Reset");
  buttons->addWidget(apply, 0, 0);
  buttons->addWidget(applyAll, 0, 1);
  buttons->addWidget(reset, 0, 2);
  layout->addLayout(buttons);
  layout->addStretch();

  // Wraps a model step into a slot that skips while ShowPage is filling, else runs the step and
  // redraws. It passes exactly one argument on, so the button steps take a bool even though they
  // ignore it.
  auto changed = [this](auto step) {
    return [this, step](auto value) {
      if (m_showing) return;
      step(value);
      ShowPage();
    };
  };
  connect(objects, &QComboBox::activated, this, changed([this](int row) { m_page.SelectObject(row); }));
  connect(modeGroup, &QButtonGroup::idClicked, this, changed([this](int mode) { m_page.SetRateMode(mode); }));
  connect(start, &QSpinBox::valueChanged, this, changed([this](int v) { m_page.SetStart(v); }));
  connect(end, &QSpinBox::valueChanged, this, changed([this](int v) { m_page.SetEnd(v); }));
  connect(duration, &QSpinBox::valueChanged, this, changed([this](int v) { m_page.SetDuration(v); }));
  connect(speed, &QSpinBox::valueChanged, this, changed([this](int v) { m_page.SetSpeed(v); }));
  connect(rate, &QDoubleSpinBox::valueChanged, this, changed([this](double v) { m_page.SetRate(v); }));
  // Stored straight in the model with no redraw.
  connect(proportional, &QCheckBox::clicked, this, [this](bool on) { m_page.proportional = on; });
  connect(pause, &QCheckBox::clicked, this, changed([this](bool on) { m_page.ClickPause(on); }));
  connect(pauseOptions, &QPushButton::clicked, this, changed([this](bool) { m_page.PauseOptions(); }));
  connect(soft, &QCheckBox::clicked, this, changed([this](bool on) { m_page.ClickSoft(on); }));
  connect(random, &QCheckBox::clicked, this, changed([this](bool on) { m_page.ClickRandom(on); }));
  connect(apply, &QPushButton::clicked, this, changed([this](bool) { m_page.Apply(false); }));
  connect(applyAll, &QPushButton::clicked, this, changed([this](bool) { m_page.Apply(true); }));
  connect(reset, &QPushButton::clicked, this, changed([this](bool) { m_page.Reset(); }));
  m_page.Refresh();
  ShowPage();
}

// Rereads the model each time the page appears, so changes made while it was hidden are picked up.
void AnimationPageWidget::showEvent(QShowEvent* event) {
  m_page.Refresh();
  ShowPage();
  QWidget::showEvent(event);
}

// Copies the whole model state into the controls. Spin boxes clamp and round what they show: a
// speed of 12 would appear as 10 and a rate of 2.34 as 2.3, while the model keeps its own number.
void AnimationPageWidget::ShowPage() {
  // setValue emits valueChanged when the value differs. Without this flag, showing a new end frame
  // would call SetEnd and start another ShowPage inside this one.
  m_showing = true;
  objects->clear();
  // Items keep the order of Objects(), so the row given to SelectObject is an index into that
  // list.
  for (const auto& item : m_page.Objects()) objects->addItem(QString::fromStdString(item.name));
  objects->setCurrentIndex(m_page.SelectedObject());
  start->setValue(m_page.start);
  end->setValue(m_page.end);
  duration->setValue(m_page.duration);
  speed->setValue(m_page.speed);
  rate->setValue(m_page.rate);
  start->setEnabled(m_page.rateMode == CAnimationDlg::kModeStart);
  end->setEnabled(m_page.rateMode == CAnimationDlg::kModeEnd);
  duration->setEnabled(m_page.rateMode == CAnimationDlg::kModeDuration);
  speed->setEnabled(m_page.SpeedEnabled());
  rate->setEnabled(m_page.RateEnabled());
  modes[3]->setEnabled(m_page.SpeedRadiosEnabled());
  modes[4]->setEnabled(m_page.SpeedRadiosEnabled());
  // rateMode indexes an array of five and must stay within 0 to 4.
  modes[m_page.rateMode]->setChecked(true);
  rateLabel->setText(QString::fromStdString(m_page.RateLabel()));
  proportional->setChecked(m_page.proportional);
  options->setTitle(QString::fromStdString(m_page.OptionsCaption()));
  pause->setEnabled(m_page.IsAnimatedText());
  pause->setChecked(m_page.PauseChecked());
  pauseOptions->setEnabled(m_page.OptionsEnabled());
  pauseInfo->setPlainText(QString::fromStdString(m_page.PauseInformation()));
  soft->setEnabled(m_page.SoftEnabled());
  soft->setChecked(m_page.soft);
  random->setEnabled(m_page.RandomEnabled());
  random->setChecked(m_page.random);
  m_showing = false;
}

}  // namespace kesto
