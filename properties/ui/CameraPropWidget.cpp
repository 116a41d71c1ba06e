/*
 * Builds the camera page's controls and moves values between them and a page object. Choosing a
 * projection or a lens value writes the page, calls its Edit with a code, and reloads the controls
 * through ShowPage if the page still exists. The page can trigger the same reload through its
 * listener. While ShowPage runs, m_showing keeps the controls' own signals from coming back as
 * edits.
 */
#include "properties/ui/CameraPropWidget.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include "properties/ObjectPages.h"
#include "widgets/SpinEdit.h"

namespace kesto {

CameraPropWidget::CameraPropWidget(CCameraPropPage& page, QWidget* parent) : QWidget(parent), m_page(page) {
  auto* layout = new QVBoxLayout(this);
  auto* projection = new QGroupBox("Projection");
  auto* projectionRow = new QHBoxLayout(projection);
  orthographicRadio = new QRadioButton("Orthographic");
  perspectiveRadio = new QRadioButton("Perspective");
  projectionRow->addWidget(orthographicRadio);
  projectionRow->addWidget(perspectiveRadio);

  auto* values = new QGroupBox;
  auto* form = new QFormLayout(values);
  lensEdit = new CSpinEdit;
  lensEdit->SetDecimals(1);
  lensEdit->SetRange(0.0, 180.0, 45.0, 0.5, 1.0);
  lensTrack = new QSlider(Qt::Horizontal);
  // The track has whole steps only, while the edit beside it shows one decimal.
  lensTrack->setRange(0, 180);
  auto* lensRow = new QHBoxLayout;
  lensRow->addWidget(lensEdit);
  lensRow->addWidget(lensTrack);
  form->addRow("Lens", lensRow);
  aspectEdit = new CSpinEdit;
  aspectEdit->SetDecimals(3);
  aspectEdit->SetRange(0.001, 2.0, 1.0, 0.05, 0.5);
  nearEdit = new CSpinEdit;
  nearEdit->SetDecimals(3);
  nearEdit->SetRange(0.001, 10000.0, 0.001, 0.05, 1.0);
  farEdit = new CSpinEdit;
  farEdit->SetDecimals(3);
  farEdit->SetRange(0.001, 10000.0, 100.0, 0.05, 1.0);
  form->addRow("Aspect", aspectEdit);
  form->addRow("Near Clip", nearEdit);
  form->addRow("Far Clip", farEdit);
  // Aspect and clipping are shown, not edited.
  for (CSpinEdit* edit : {aspectEdit, nearEdit, farEdit}) edit->setEnabled(false);

  layout->addWidget(projection);
  layout->addWidget(values);
  layout->addStretch();

  // Both radios share this handler and the edit code 0; the stored projection is 0 for
  // orthographic and 1 for perspective.
  auto projectionChosen = [this](int chosen) {
    if (m_showing) return;
    m_page.projection = chosen;
    m_page.Edit(0);
    if (!m_pageAlive.expired()) ShowPage();
  };
  connect(orthographicRadio, &QRadioButton::clicked, this, [projectionChosen] { projectionChosen(0); });
  connect(perspectiveRadio, &QRadioButton::clicked, this, [projectionChosen] { projectionChosen(1); });
  // Taking a double lets the edit connect directly and the track convert its position, so moving
  // the track always stores a whole lens value.
  auto lensChosen = [this](double lens) {
    if (m_showing) return;
    m_page.lens = lens;
    m_page.Edit(2);
    if (!m_pageAlive.expired()) ShowPage();
  };
  connect(lensEdit, &CSpinEdit::changed, this, lensChosen);
  connect(lensTrack, &QSlider::valueChanged, this, [lensChosen](int position) { lensChosen(double(position)); });
  // The liveness token outlasts neither side's needs: the handlers and the destructor ask it
  // whether m_page may still be used.
  m_pageAlive = m_page.Liveness();
  m_page.SetReloadListener([this] { ShowPage(); });
  ShowPage();
}

// The listener captures this widget, so it is removed while the page lives; an expired token means
// there is nothing to remove it from.
CameraPropWidget::~CameraPropWidget() {
  if (!m_pageAlive.expired()) m_page.SetReloadListener({});
}

void CameraPropWidget::ShowPage() {
  m_showing = true;
  orthographicRadio->setChecked(m_page.projection == 0);
  perspectiveRadio->setChecked(m_page.projection == 1);
  lensEdit->SetValue(m_page.lens);
  // Rounds to the nearest step: a lens of 45.5 puts the track at 46. With m_showing unset, that 46
  // would be written back over the 45.5.
  lensTrack->setValue(int(m_page.lens + 0.5));
  aspectEdit->SetValue(double(m_page.aspect));
  nearEdit->SetValue(double(m_page.nearClip));
  farEdit->SetValue(double(m_page.farClip));
  // Set on every reload, because a change of projection can change whether the lens may be edited.
  lensEdit->setEnabled(m_page.LensEnabled());
  lensTrack->setEnabled(m_page.LensEnabled());
  m_showing = false;
}

}  // namespace kesto
