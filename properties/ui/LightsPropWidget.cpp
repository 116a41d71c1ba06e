#include "properties/ui/LightsPropWidget.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "properties/ObjectPages.h"
#include "widgets/ColorButton.h"

namespace kesto {
namespace {

constexpr int kFloodLight = 2;
constexpr int kSpotLight = 3;

void ShowColour(CColorButton* button, uint32_t colour) {
  button->SetColors(0, colour, 0, colour);
  button->update();
}

bool AskColour(QWidget* parent, uint32_t& colour) {
  const QColor chosen = QColorDialog::getColor(CColorButton::ToQColor(colour), parent, "Color");
  if (!chosen.isValid()) return false;
  colour = uint32_t(chosen.red()) | uint32_t(chosen.green()) << 8 | uint32_t(chosen.blue()) << 16;
  return true;
}

}  // namespace

LightsPropWidget::LightsPropWidget(CLightsPropPage& page, QWidget* parent) : QWidget(parent), m_page(page) {
  chooseColour = [this](uint32_t& colour) { return AskColour(this, colour); };
  auto* layout = new QVBoxLayout(this);
  auto* global = new QGroupBox("Global Light");
  auto* globalForm = new QFormLayout(global);
  globalColourButton = new CColorButton;
  globalForm->addRow("Color", globalColourButton);

  auto* lights = new QGroupBox("Lights");
  auto* grid = new QGridLayout(lights);
  for (int i = 0; i < 6; ++i) {
    onBoxes[size_t(i)] = new QCheckBox;
    numberButtons[size_t(i)] = new QPushButton(QString::number(i + 1));
    numberButtons[size_t(i)]->setCheckable(true);
    grid->addWidget(onBoxes[size_t(i)], 0, i);
    grid->addWidget(numberButtons[size_t(i)], 1, i);
  }
  floodRadio = new QRadioButton("Flood Light");
  spotRadio = new QRadioButton("Spot Light");
  grid->addWidget(floodRadio, 2, 0, 1, 3);
  grid->addWidget(spotRadio, 2, 3, 1, 3);
  auto* currentForm = new QFormLayout;
  colourButton = new CColorButton;
  currentForm->addRow("Color", colourButton);
  grid->addLayout(currentForm, 3, 0, 1, 6);
  auto* spot = new QGroupBox("Spotlight");
  auto* spotForm = new QFormLayout(spot);
  attenuationEdit = new QSpinBox;
  attenuationEdit->setRange(0, 100);
  angleEdit = new QSpinBox;
  angleEdit->setRange(0, 90);
  spotForm->addRow("Attenuation", attenuationEdit);
  spotForm->addRow("Angle", angleEdit);
  grid->addWidget(spot, 4, 0, 1, 6);

  layout->addWidget(global);
  layout->addWidget(lights);
  layout->addStretch();

  connect(globalColourButton, &QPushButton::clicked, this, [this] {
    uint32_t colour = m_page.globalColour;
    if (m_showing || !chooseColour || !chooseColour(colour)) return;
    m_page.globalColour = colour;
    Report(2);
  });
  for (int i = 0; i < 6; ++i) {
    connect(onBoxes[size_t(i)], &QCheckBox::toggled, this, [this, i](bool on) {
      if (m_showing) return;
      m_page.chosenLight = i;
      m_page.lights[size_t(i)].icon = on;
      Report(4);
    });
    connect(numberButtons[size_t(i)], &QPushButton::clicked, this, [this, i] {
      if (m_showing) return;
      m_page.chosenLight = i;
      m_page.currentLight = i;
      Report(1);
    });
  }
  auto typeChosen = [this](int type) {
    if (m_showing) return;
    m_page.lights[size_t(m_page.currentLight)].type = type;
    Report(5);
  };
  connect(floodRadio, &QRadioButton::clicked, this, [typeChosen] { typeChosen(kFloodLight); });
  connect(spotRadio, &QRadioButton::clicked, this, [typeChosen] { typeChosen(kSpotLight); });
  connect(colourButton, &QPushButton::clicked, this, [this] {
    uint32_t colour = m_page.lights[size_t(m_page.currentLight)].colour;
    if (m_showing || !chooseColour || !chooseColour(colour)) return;
    m_page.lights[size_t(m_page.currentLight)].colour = colour;
    Report(3);
  });
  connect(attenuationEdit, &QSpinBox::valueChanged, this, [this](int value) {
    if (m_showing) return;
    m_page.lights[size_t(m_page.currentLight)].shine = value;
    Report(6);
  });
  connect(angleEdit, &QSpinBox::valueChanged, this, [this](int value) {
    if (m_showing) return;
    m_page.lights[size_t(m_page.currentLight)].focus = value;
    Report(7);
  });
  m_pageAlive = m_page.Liveness();
  m_page.SetReloadListener([this] { ShowPage(); });
  ShowPage();
}

LightsPropWidget::~LightsPropWidget() {
  if (!m_pageAlive.expired()) m_page.SetReloadListener({});
}

void LightsPropWidget::Report(int code) {
  m_page.adjusting = true;  // the reload this edit causes keeps the colour to restore
  m_page.Edit(code);
  if (!m_pageAlive.expired()) ShowPage();
}

void LightsPropWidget::ShowPage() {
  m_showing = true;
  const int current = m_page.currentLight >= 0 && m_page.currentLight < 6 ? m_page.currentLight : 0;
  const LightEntry& entry = m_page.lights[size_t(current)];
  ShowColour(globalColourButton, m_page.globalColour);
  for (int i = 0; i < 6; ++i) {
    onBoxes[size_t(i)]->setChecked(m_page.lights[size_t(i)].icon);
    numberButtons[size_t(i)]->setChecked(i == current);
  }
  floodRadio->setChecked(entry.type != kSpotLight);
  spotRadio->setChecked(entry.type == kSpotLight);
  ShowColour(colourButton, entry.colour);
  attenuationEdit->setValue(entry.shine);
  angleEdit->setValue(entry.focus);
  const bool spot = entry.type == kSpotLight;
  attenuationEdit->setEnabled(spot);
  angleEdit->setEnabled(spot);
  m_showing = false;
}

}  // namespace kesto
