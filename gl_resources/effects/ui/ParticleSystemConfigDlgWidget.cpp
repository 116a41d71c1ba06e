/*
 * Edits a particle system effect through spin boxes, check boxes, a source path and a colour
 * button that all stand on one model. The constructor builds the groups, files each spin and check
 * box in an array under its enum value and ends with Refill, which loads the model and shows it.
 * After that a number, check or colour edit runs from the control to the model's setter and on to
 * Changed. The m_filling flag keeps the two directions apart: while Refill writes into the
 * controls, their signals do nothing.
 */
#include "gl_resources/effects/ui/ParticleSystemConfigDlgWidget.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/FillButton.h"

namespace kesto::gl {

namespace {

using Dlg = CParticleSystemConfigDlg;

}  // namespace

CParticleSystemConfigDlgWidget::CParticleSystemConfigDlgWidget(CParticleSystem* effect, QWidget* parent)
    : QWidget(parent), m_model(effect) {
  setObjectName(QString::number(Dlg::kDialogId));
  auto* layout = new QVBoxLayout(this);
  auto spin = [&](QWidget* box, Dlg::Field field) {
    const Dlg::FieldInfo& info = Dlg::Info(field);
    auto* s = new QDoubleSpinBox(box);
    // The range is set before the signal is connected: a minimum above 0 moves the box's initial
    // 0, and a connected box would write that into the effect.
    s->setRange(info.minimum, info.maximum);
    s->setSingleStep(info.step);
    s->setDecimals(info.decimals);
    m_spins[size_t(field)] = s;
    // The field is captured by value because the handler outlives this call of the lambda.
    connect(s, &QDoubleSpinBox::valueChanged, this, [this, field](double value) {
      if (m_filling) return;
      m_model.SetValue(field, value);
      Changed();
    });
    return s;
  };
  auto check = [&](QWidget* box, Dlg::Check which) {
    auto* c = new QCheckBox(QString::fromUtf8(Dlg::CheckLabel(which)), box);
    m_checks[size_t(which)] = c;
    connect(c, &QCheckBox::toggled, this, [this, which](bool on) {
      if (m_filling) return;
      m_model.SetChecked(which, on);
      Changed();
    });
    return c;
  };
  auto label = [](Dlg::Field field) { return QString::fromUtf8(Dlg::Info(field).label); };

  auto* properties = new QGroupBox(QStringLiteral("Properties"), this);
  auto* propertiesForm = new QFormLayout(properties);
  for (Dlg::Field f : {Dlg::Size, Dlg::Decay, Dlg::Count}) propertiesForm->addRow(label(f), spin(properties, f));
  layout->addWidget(properties);

  auto* velocity = new QGroupBox(QStringLiteral("Velocity"), this);
  auto* velocityGrid = new QGridLayout(velocity);
  // Adding the axis to the X enumerator needs X, Y and Z to stay consecutive in both Field and
  // Check; a = 2 gives the Z speed and its sign box.
  for (int a = 0; a < 3; ++a) {
    velocityGrid->addWidget(new QLabel(label(Dlg::Field(Dlg::VelocityX + a)), velocity), a, 0);
    velocityGrid->addWidget(spin(velocity, Dlg::Field(Dlg::VelocityX + a)), a, 1);
    velocityGrid->addWidget(check(velocity, Dlg::Check(Dlg::BothSignsX + a)), a, 2);
  }
  layout->addWidget(velocity);

  auto* force = new QGroupBox(QStringLiteral("External Force"), this);
  auto* forceForm = new QFormLayout(force);
  for (Dlg::Field f : {Dlg::ForceX, Dlg::ForceY, Dlg::ForceZ}) forceForm->addRow(label(f), spin(force, f));
  layout->addWidget(force);

  auto* emitter = new QGroupBox(QStringLiteral("Emitter"), this);
  auto* emitterForm = new QFormLayout(emitter);
  emitterForm->addRow(check(emitter, Dlg::RenderEmitter));
  for (Dlg::Field f : {Dlg::Height, Dlg::Width, Dlg::OffsetX, Dlg::OffsetY, Dlg::OffsetZ})
    emitterForm->addRow(label(f), spin(emitter, f));
  emitterForm->addRow(check(emitter, Dlg::Enabled));
  layout->addWidget(emitter);

  auto* appearance = new QGroupBox(QStringLiteral("Appearance"), this);
  auto* appearanceForm = new QFormLayout(appearance);
  auto* sourceRow = new QHBoxLayout;
  m_source = new QLineEdit(appearance);
  m_browse = new QPushButton(QStringLiteral("..."), appearance);
  sourceRow->addWidget(m_source, 1);
  sourceRow->addWidget(m_browse);
  appearanceForm->addRow(QStringLiteral("Source"), sourceRow);
  m_colour = new CFillButton(appearance);
  m_colour->SetFillType(2);
  m_colour->State().ColorRole = -1;  // a click opens the colour dialog
  appearanceForm->addRow(QStringLiteral("Color"), m_colour);
  appearanceForm->addRow(check(appearance, Dlg::AutoLightColour));
  layout->addWidget(appearance);
  layout->addStretch(1);

  // Qt emits editingFinished on Return and on loss of focus, not on setText, so writing the text
  // back does not call the handler again.
  connect(m_source, &QLineEdit::editingFinished, this, &CParticleSystemConfigDlgWidget::SourceEdited);
  connect(m_browse, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getOpenFileName(this, QString::fromUtf8(Dlg::kBrowseTitle),
                                                      QString::fromStdString(m_model.BrowseStart()));
    // An empty path means the file dialog was cancelled; the model keeps its source.
    if (path.isEmpty()) return;
    m_model.OnBrowsed(path.toStdString());
    m_source->setText(QString::fromStdString(m_model.SourceText()));
  });
  // The button has taken the chosen colour by the time this runs (its own handler is connected first);
  // outside solid-colour mode the effect takes black.
  connect(m_colour, &QPushButton::clicked, this, [this] {
    if (m_filling) return;
    m_model.SetColour(m_colour->State().FillType == 2 ? m_colour->State().Color : RGB(0, 0, 0));
    Changed();
  });
  // Must come last: Refill uses every spin and check box slot without a null test, so a new Field
  // or Check needs its control built above.
  Refill();
}

void CParticleSystemConfigDlgWidget::Refill() {
  // Qt emits valueChanged and toggled for changes made by code too. Without the flag each set
  // below would write the rounded or clamped value back into the model and report a change.
  m_filling = true;
  m_model.Fill();
  // setValue clamps to the range and rounds to the decimals, so a box may show a slightly
  // different number from the one the model holds.
  for (int f = 0; f < Dlg::kFieldCount; ++f) m_spins[size_t(f)]->setValue(m_model.Value(Dlg::Field(f)));
  for (int c = 0; c < Dlg::kCheckCount; ++c) m_checks[size_t(c)]->setChecked(m_model.Checked(Dlg::Check(c)));
  m_checks[Dlg::AutoLightColour]->setVisible(m_model.ShowsAutoLightColour());
  m_source->setText(QString::fromStdString(m_model.SourceText()));
  ShowColour();
  const bool enabled = m_model.ControlsEnabled();
  // Disabling a group box disables the controls inside it, so the groups are enough to lock the
  // whole dialog.
  for (QWidget* child : findChildren<QGroupBox*>()) child->setEnabled(enabled);
  m_filling = false;
}

// The text goes to the model first, then the focus loss is reported, and the field is read back
// last so that it shows what the model ended up with.
void CParticleSystemConfigDlgWidget::SourceEdited() {
  if (m_filling) return;
  m_model.SetSourceText(m_source->text().toStdString());
  m_model.OnSourceFocusLost();
  m_source->setText(QString::fromStdString(m_model.SourceText()));
}

void CParticleSystemConfigDlgWidget::Changed() { m_model.OnMessage(Dlg::Message::Other); }

void CParticleSystemConfigDlgWidget::ShowColour() { m_colour->SetColor(m_model.Colour()); }

}  // namespace kesto::gl
