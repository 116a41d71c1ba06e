/*
 * Builds the controls for the global light and six numbered lights and keeps them in step with a
 * CLightsPropPage. User input runs through Apply, which changes the page and then has ShowPage
 * copy the page's state back into the controls, so they show what the page accepted rather than
 * what was clicked. The m_showing flag keeps signals raised by that copying from reaching the page
 * again. The page can also ask for a redisplay through its reload listener, and m_pageAlive tells
 * whether the page still exists.
 */
#include "properties/ui/LightsPropWidget.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include "properties/LightsPropPage.h"
#include "widgets/ColorSphere.h"
#include "widgets/SpinEdit.h"

namespace kesto {
namespace {

// Stores the numeric control id as the Qt object name, so a control can be found with findChild
// and a string such as "1327". It returns the same pointer type, which lets creation and naming
// share one expression.
template <typename W>
W* Named(W* widget, int id) {
  widget->setObjectName(QString::number(id));
  return widget;
}

// Starts at 0 with steps of 1 and 5. The matching Track must be given the same maximum, or the two
// halves of a pair could not show the same values.
CSpinEdit* Level(int id, int maximum) {
  auto* edit = Named(new CSpinEdit, id);
  edit->SetRange(0, maximum, 0, 1, 5);
  return edit;
}

QSlider* Track(int id, int maximum) {
  auto* track = Named(new QSlider(Qt::Horizontal), id);
  track->setRange(0, maximum);
  return track;
}

CColorSphere* Sphere(int id) {
  auto* sphere = Named(new CColorSphere, id);
  sphere->setFixedSize(40, 40);
  return sphere;
}

// Both setters can emit change signals, so this is to be called only while m_showing is set, as
// ShowPage does.
void ShowLevel(CSpinEdit* edit, QSlider* track, int value) {
  edit->SetValue(value);
  track->setValue(value);
}

}  // namespace

// Most controls are created without a parent; they get one when their layout is attached to a
// group or to this widget.
LightsPropWidget::LightsPropWidget(CLightsPropPage& page, QWidget* parent) : QWidget(parent), m_page(page) {
  auto* layout = new QVBoxLayout(this);

  auto* global = new QGroupBox("Global Light");
  auto* globalGrid = new QGridLayout(global);
  globalIntensityEdit = Level(1327, CLightsPropPage::kMaxLevel);
  globalIntensityTrack = Track(1329, CLightsPropPage::kMaxLevel);
  globalSphere = Sphere(1330);
  globalGrid->addWidget(new QLabel("Intensity"), 0, 0);
  globalGrid->addWidget(globalIntensityEdit, 0, 1);
  globalGrid->addWidget(globalIntensityTrack, 0, 2);
  globalGrid->addWidget(new QLabel("Color"), 1, 0);
  globalGrid->addWidget(globalSphere, 1, 1);
  layout->addWidget(global);

  auto* lights = new QGroupBox;
  auto* grid = new QGridLayout(lights);
  for (int i = 0; i < 6; ++i) {
    // Ids follow the index: i = 2 gives switch 1265, and button 1336 labelled "3".
    auto* on = Named(new QRadioButton, 1263 + i);
    on->setAutoExclusive(false);  // each light is switched on its own
    onButtons[size_t(i)] = on;
    auto* number = Named(new QPushButton(QString::number(i + 1)), 1334 + i);
    // A click on the button of the current light unchecks it in Qt, and the ShowPage call after
    // the click checks it again.
    number->setCheckable(true);
    numberButtons[size_t(i)] = number;
    grid->addWidget(on, 0, i);
    grid->addWidget(number, 1, i);
  }
  // These two share a parent and are auto-exclusive by default, so they form a pair of their own;
  // the six switches in the same group box were taken out of that grouping.
  floodRadio = Named(new QRadioButton("Flood Light"), CLightsPropPage::kFloodLightId);
  spotRadio = Named(new QRadioButton("Spot Light"), CLightsPropPage::kSpotLightId);
  grid->addWidget(floodRadio, 2, 0, 1, 3);
  grid->addWidget(spotRadio, 2, 3, 1, 3);
  sphere = Sphere(1282);
  intensityEdit = Level(1304, CLightsPropPage::kMaxLevel);
  intensityTrack = Track(1260, CLightsPropPage::kMaxLevel);
  auto* colourRow = new QHBoxLayout;
  colourRow->addWidget(new QLabel("Color"));
  colourRow->addWidget(sphere);
  colourRow->addWidget(new QLabel("Intensity"));
  colourRow->addWidget(intensityEdit);
  colourRow->addWidget(intensityTrack);
  grid->addLayout(colourRow, 3, 0, 1, 6);

  spotGroup = Named(new QGroupBox("Spotlight"), 1362);
  auto* spotGrid = new QGridLayout(spotGroup);
  attenuationLabel = Named(new QLabel("Attenuation"), 1366);
  attenuationEdit = Level(1305, CLightsPropPage::kMaxLevel);
  attenuationTrack = Track(1258, CLightsPropPage::kMaxLevel);
  angleLabel = Named(new QLabel("Angle"), 1364);
  angleEdit = Level(1219, CLightsPropPage::kMaxAngle);
  angleTrack = Track(1276, CLightsPropPage::kMaxAngle);
  spotGrid->addWidget(attenuationLabel, 0, 0);
  spotGrid->addWidget(attenuationEdit, 0, 1);
  spotGrid->addWidget(attenuationTrack, 0, 2);
  spotGrid->addWidget(angleLabel, 1, 0);
  spotGrid->addWidget(angleEdit, 1, 1);
  spotGrid->addWidget(angleTrack, 1, 2);
  grid->addWidget(spotGroup, 4, 0, 1, 6);
  iconBox = Named(new QCheckBox("Icon Visible"), 1360);
  grid->addWidget(iconBox, 5, 0, 1, 6);
  layout->addWidget(lights);
  layout->addStretch();

  ConnectPair(globalIntensityEdit, globalIntensityTrack, &CLightsPropPage::SetGlobalIntensity);
  ConnectPair(intensityEdit, intensityTrack, &CLightsPropPage::SetLightIntensity);
  ConnectPair(attenuationEdit, attenuationTrack, &CLightsPropPage::SetAttenuation);
  ConnectPair(angleEdit, angleTrack, &CLightsPropPage::SetAngle);
  // The sphere's own click has chosen the colour by now (it connected first).
  connect(globalSphere, &QPushButton::clicked, this, [this] {
    Apply([this] {
      m_page.TakeGlobalSphere(globalSphere->State().Color, globalSphere->State().FillType == 2, globalSphere->Brightness());
    });
  });
  connect(sphere, &QPushButton::clicked, this, [this] {
    Apply([this] { m_page.TakeLightSphere(sphere->State().Color, sphere->State().FillType == 2, sphere->Brightness()); });
  });
  connect(iconBox, &QCheckBox::clicked, this, [this](bool on) { Apply([this, on] { m_page.SetIconVisible(on); }); });
  connect(floodRadio, &QRadioButton::clicked, this,
          [this] { Apply([this] { m_page.ChooseType(CLightsPropPage::kFloodLightId); }); });
  connect(spotRadio, &QRadioButton::clicked, this,
          [this] { Apply([this] { m_page.ChooseType(CLightsPropPage::kSpotLightId); }); });
  for (int i = 0; i < 6; ++i) {
    // The index is captured by value, since the loop variable is gone by the time of a click. The
    // page flips the light, and the button then takes its state from the page's On field.
    connect(onButtons[size_t(i)], &QRadioButton::clicked, this, [this, i] { Apply([this, i] { m_page.ToggleLight(i); }); });
    connect(numberButtons[size_t(i)], &QPushButton::clicked, this, [this, i] { Apply([this, i] { m_page.ChooseLight(i); }); });
  }
  // The liveness token is taken before the listener is set, so the destructor can tell whether
  // there is still a page to detach from.
  m_pageAlive = m_page.Liveness();
  m_page.SetReloadListener([this] { ShowPage(); });
  ShowPage();
}

// The page may be destroyed before this widget. If it still exists, the listener has to go,
// because it captures this.
LightsPropWidget::~LightsPropWidget() {
  if (!m_pageAlive.expired()) m_page.SetReloadListener({});
}

// Runs one change on the page and then redisplays it. Calls made while ShowPage is filling the
// controls return at once, which ends the loop between a control and the page. The page is tested
// again after the change, because the change may have led to its destruction.
template <typename Change>
void LightsPropWidget::Apply(Change change) {
  if (m_showing) return;
  change();
  if (!m_pageAlive.expired()) ShowPage();
}

// A spin field and its slider: either sets the page's value; the other follows when the page shows.
// The inner changes capture the page, not `this`: GCC 12 with -fsanitize=undefined miscompiles a
// member-pointer call through a `this` captured in a lambda nested in another.
void LightsPropWidget::ConnectPair(CSpinEdit* edit, QSlider* track, void (CLightsPropPage::*set)(int32_t)) {
  // Typing 40 calls the setter with 40, and ShowPage then moves the slider to the page's value;
  // the slider's own signal stops in Apply because m_showing is set. The cast drops any fraction,
  // so 12.7 is passed as 12.
  connect(edit, &CSpinEdit::changed, this,
          [this, set](double value) { Apply([&page = m_page, set, value] { (page.*set)(int32_t(value)); }); });
  connect(track, &QSlider::valueChanged, this,
          [this, set](int value) { Apply([&page = m_page, set, value] { (page.*set)(value); }); });
}

// Fills the controls from the page without changing it. The flag covers the whole run, since Qt
// delivers these signals directly, inside the setter calls.
void LightsPropWidget::ShowPage() {
  m_showing = true;
  ShowLevel(globalIntensityEdit, globalIntensityTrack, m_page.ShownGlobalIntensity());
  globalSphere->SetColor(m_page.GlobalColor);
  // Without a current light, the colour, intensity, icon and type controls keep what they last
  // showed.
  const LightRecord* light = m_page.Current();
  if (light != nullptr) {
    ShowLevel(intensityEdit, intensityTrack, m_page.ShownIntensity());
    sphere->SetColor(light->Color);
    iconBox->setChecked(light->IconVisible != 0);
    // Qt ignores unchecking the checked button of an exclusive pair, but checking the other one
    // clears it. Setting both from the type therefore works in either direction.
    floodRadio->setChecked(light->Type == CLightsPropPage::kFloodLight);
    spotRadio->setChecked(light->Type == CLightsPropPage::kSpotLight);
    if (light->Type != CLightsPropPage::kFloodLight && light->Type != CLightsPropPage::kSpotLight) {
      // Neither type: both buttons show unchecked.
      floodRadio->setAutoExclusive(false);
      floodRadio->setChecked(false);
      spotRadio->setChecked(false);
      floodRadio->setAutoExclusive(true);
    }
  }
  for (int i = 0; i < 6; ++i) {
    onButtons[size_t(i)]->setChecked(m_page.Lights[size_t(i)].On != 0);
    numberButtons[size_t(i)]->setChecked(i == m_page.CurrentLight);
  }
  const bool spot = m_page.SpotControlsEnabled();
  for (QWidget* control : std::initializer_list<QWidget*>{spotGroup, attenuationLabel, attenuationEdit, attenuationTrack,
                                                          angleLabel, angleEdit, angleTrack})
    control->setEnabled(spot);
  // SpotControlsEnabled may be true only while there is a current light, because the record is
  // read here. Otherwise the disabled fields keep their last numbers.
  if (spot) {
    ShowLevel(attenuationEdit, attenuationTrack, light->Attenuation);
    ShowLevel(angleEdit, angleTrack, light->Angle);
  }
  m_showing = false;
}

}  // namespace kesto
