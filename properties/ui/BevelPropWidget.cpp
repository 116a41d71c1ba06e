/*
 * Builds the bevel page's controls in code and keeps them in step with a page object that holds
 * the values. A user change is written into the page, passed to Report with an edit code, and then
 * ShowPage reloads every control from the page. The page can also ask for a reload through the
 * listener set in the constructor. Because ShowPage moves the same controls that report edits,
 * m_showing mutes the handlers meanwhile. The page is held by reference and may go first, so a
 * weak token is checked before it is touched late.
 */
#include "properties/ui/BevelPropWidget.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include "properties/ObjectPages.h"
#include "widgets/SpinEdit.h"

namespace kesto {
namespace {

struct BevelType {
  const char* caption;
  const char* tip;
};
// The index in this table is the value stored in bevelType, so reordering the rows changes what
// each button selects.
constexpr BevelType kTypes[6] = {
    {"Square", "No special corner treatment"},
    {"45-degree bevel", "Corners beveled at 45 degrees"},
    {"Outer rounded", "Corners rounded toward the outside"},
    {"Inner-rounded", "Corners rounded toward the inside"},
    {"Step down", "Corners step down one from face to edge"},
    {"Step up", "Corners step up one from face to edge"},
};

// Made without a parent: the layout that receives the track gives it one, and with it an owner.
QSlider* Track(int minimum, int maximum) {
  auto* track = new QSlider(Qt::Horizontal);
  track->setRange(minimum, maximum);
  return track;
}

}  // namespace

BevelPropWidget::BevelPropWidget(CBevelPropPage& page, QWidget* parent) : QWidget(parent), m_page(page) {
  auto* layout = new QVBoxLayout(this);
  auto* character = new QGroupBox("Character Depth");
  auto* characterRow = new QHBoxLayout(character);
  characterDepthEdit = new CSpinEdit;
  characterDepthEdit->SetDecimals(2);
  characterDepthEdit->SetRange(0.0, 2.0, 0.0, 0.05, 0.5);
  characterDepthTrack = Track(0, 40);
  characterRow->addWidget(characterDepthEdit);
  characterRow->addWidget(characterDepthTrack);

  auto* types = new QGroupBox("Types");
  auto* typeGrid = new QGridLayout(types);
  // Three buttons to a row: type 4 lands in row 1, column 1.
  for (int i = 0; i < 6; ++i) {
    typeButtons[size_t(i)] = new QPushButton(kTypes[i].caption);
    typeButtons[size_t(i)]->setCheckable(true);
    typeButtons[size_t(i)]->setToolTip(kTypes[i].tip);
    typeGrid->addWidget(typeButtons[size_t(i)], i / 3, i % 3);
  }

  auto* mode = new QGroupBox("Mode");
  auto* modeRow = new QHBoxLayout(mode);
  const char* modes[3] = {"Front", "Back", "Both"};
  for (int i = 0; i < 3; ++i) {
    modeRadios[size_t(i)] = new QRadioButton(modes[i]);
    modeRow->addWidget(modeRadios[size_t(i)]);
  }

  auto* bevel = new QGroupBox("Bevel Depth");
  auto* bevelRow = new QHBoxLayout(bevel);
  bevelDepthEdit = new CSpinEdit;
  bevelDepthEdit->SetDecimals(2);
  bevelDepthEdit->SetRange(0.0, 1.0, 0.0, 0.01, 0.1);
  bevelDepthTrack = Track(0, 40);
  bevelRow->addWidget(bevelDepthEdit);
  bevelRow->addWidget(bevelDepthTrack);

  auto* smoothness = new QGroupBox("Curve Smoothness");
  auto* smoothnessRow = new QHBoxLayout(smoothness);
  smoothnessEdit = new CSpinEdit;
  smoothnessEdit->SetRange(1.0, 10.0, 5.0, 1.0, 2.0);
  smoothnessTrack = Track(1, 10);
  smoothnessRow->addWidget(smoothnessEdit);
  smoothnessRow->addWidget(smoothnessTrack);

  for (QWidget* group : {static_cast<QWidget*>(character), static_cast<QWidget*>(types), static_cast<QWidget*>(mode),
                         static_cast<QWidget*>(bevel), static_cast<QWidget*>(smoothness)})
    layout->addWidget(group);
  layout->addStretch();

  // The edit and the track of a pair write the same page field and report the same code. The track
  // goes through the page's static conversion, since its positions are whole numbers.
  connect(characterDepthEdit, &CSpinEdit::changed, this, [this](double value) {
    if (m_showing) return;
    m_page.characterDepth = value;
    Report(3);
  });
  connect(characterDepthTrack, &QSlider::valueChanged, this, [this](int position) {
    if (m_showing) return;
    m_page.characterDepth = CBevelPropPage::TrackToCharacterDepth(position);
    Report(3);
  });
  connect(bevelDepthEdit, &CSpinEdit::changed, this, [this](double value) {
    if (m_showing) return;
    m_page.bevelDepth = value;
    Report(1);
  });
  connect(bevelDepthTrack, &QSlider::valueChanged, this, [this](int position) {
    if (m_showing) return;
    m_page.bevelDepth = CBevelPropPage::TrackToBevelDepth(position);
    Report(1);
  });
  connect(smoothnessEdit, &CSpinEdit::changed, this, [this](double value) {
    if (m_showing) return;
    // The cast drops any fraction, so 4.9 would be stored as 4.
    m_page.curveSmoothness = int(value);
    Report(28);
  });
  connect(smoothnessTrack, &QSlider::valueChanged, this, [this](int position) {
    if (m_showing) return;
    m_page.curveSmoothness = position;
    Report(28);
  });
  // A click toggles a checkable button by itself, even the current one. The ShowPage that follows
  // in Report pushes the right one again and releases the others.
  for (int i = 0; i < 6; ++i)
    connect(typeButtons[size_t(i)], &QPushButton::clicked, this, [this, i] {
      if (m_showing) return;
      m_page.bevelType = i;
      Report(2);
    });
  for (int i = 0; i < 3; ++i)
    connect(modeRadios[size_t(i)], &QRadioButton::clicked, this, [this, i] {
      if (m_showing) return;
      m_page.bevelMode = i;
      Report(0);
    });
  // The token must be held before the listener is set, as the destructor uses it to decide whether
  // the listener, which captures this widget, can still be removed.
  m_pageAlive = m_page.Liveness();
  m_page.SetReloadListener([this] { ShowPage(); });
  ShowPage();
}

BevelPropWidget::~BevelPropWidget() {
  if (!m_pageAlive.expired()) m_page.SetReloadListener({});
}

// The page's edit, then the controls show the page again (the other of a pair follows).
void BevelPropWidget::Report(int code) {
  // Edit runs code outside this widget, so the page is tested again before ShowPage reads it.
  m_page.Edit(code);
  if (!m_pageAlive.expired()) ShowPage();
}

void BevelPropWidget::ShowPage() {
  // Setting a value emits the change signals. Without this flag each one would write back into the
  // page and report an edit the user never made.
  m_showing = true;
  characterDepthEdit->SetValue(m_page.characterDepth);
  characterDepthTrack->setValue(CBevelPropPage::CharacterDepthToTrack(m_page.characterDepth));
  bevelDepthEdit->SetValue(m_page.bevelDepth);
  bevelDepthTrack->setValue(CBevelPropPage::BevelDepthToTrack(m_page.bevelDepth));
  smoothnessEdit->SetValue(m_page.curveSmoothness);
  smoothnessTrack->setValue(m_page.curveSmoothness);
  for (int i = 0; i < 6; ++i) typeButtons[size_t(i)]->setChecked(i == m_page.bevelType);
  // Radios in one group box exclude each other, so checking the current mode also clears the
  // former one.
  for (int i = 0; i < 3; ++i) modeRadios[size_t(i)]->setChecked(i == m_page.bevelMode);
  const bool bevelled = m_page.BevelControlsEnabled();
  bevelDepthEdit->setEnabled(bevelled);
  bevelDepthTrack->setEnabled(bevelled);
  for (QRadioButton* radio : modeRadios) radio->setEnabled(bevelled);
  m_showing = false;
}

}  // namespace kesto
