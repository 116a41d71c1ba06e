/*
 * Puts Qt controls over two dialog models, one for the glow effect and one for the edge border. An
 * edit goes from the control into the model, which is then told to pass it on; RefreshFromEffect
 * runs the other way, from the effect through the model to the controls. While it runs, m_filling
 * makes the edit handlers return at once, because Qt also emits change signals for values set by
 * code. Edge colours come from a replaceable dialog function, with Qt's own picker as the
 * fallback.
 */
#include "gl_resources/effects/ui/GlowDlgWidget.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "widgets/FillButton.h"

namespace kesto::gl {

namespace {

// A local static is constructed on first use, so a dialog can be installed even during static
// initialisation. Until then the function object is empty, which EditEdgeColour tests for.
EdgeColourDialog& InstalledEdgeDialog() {
  static EdgeColourDialog dialog;
  return dialog;
}

// Without the program's colour dialog: one solid colour with its transparency as the alpha.
bool PlainEdgeColourDialog(QWidget* parent, EdgeColourChoice& choice) {
  const COLORREF c = choice.colour;
  // Transparency runs opposite to alpha: 0 opens the picker at alpha 255, fully opaque, and 55
  // opens it at 200, which comes back as 255 - 200 = 55.
  const QColor start(GetRValue(c), GetGValue(c), GetBValue(c), 255 - choice.transparency);
  const QColor picked = QColorDialog::getColor(start, parent, QStringLiteral("Edge Color"), QColorDialog::ShowAlphaChannel);
  // A cancelled picker returns an invalid colour; the choice has not been touched by then.
  if (!picked.isValid()) return false;
  choice.solid = true;
  choice.colour = RGB(BYTE(picked.red()), BYTE(picked.green()), BYTE(picked.blue()));
  choice.transparency = 255 - picked.alpha();
  return true;
}

QDoubleSpinBox* MakeSpin(QWidget* parent, const CGLSLGlowDlg::FieldInfo& info) {
  auto* s = new QDoubleSpinBox(parent);
  s->setRange(info.minimum, info.maximum);
  s->setSingleStep(info.step);
  s->setDecimals(info.decimals);
  return s;
}

CFillButton* MakeSolidButton(QWidget* parent, const QString& text, int role) {
  auto* button = new CFillButton(parent);
  button->setText(text);
  // Fill type 2 is the value the click handlers take to mean a solid colour.
  button->SetFillType(2);
  button->State().ColorRole = role;
  button->setEnabled(true);
  return button;
}

}  // namespace

void SetEdgeColourDialog(EdgeColourDialog dialog) { InstalledEdgeDialog() = std::move(dialog); }

CGLSLGlowDlgWidget::CGLSLGlowDlgWidget(CGLGlowShader* effect, QWidget* parent) : QWidget(parent), m_model(effect) {
  using Dlg = CGLSLGlowDlg;
  setObjectName(QString::number(Dlg::kDialogId));
  auto* layout = new QVBoxLayout(this);
  auto* properties = new QGroupBox(QStringLiteral("Properties"), this);
  auto* form = new QFormLayout(properties);
  for (Dlg::Field f : {Dlg::Softness, Dlg::StrengthField, Dlg::SpecBiasField}) {
    QDoubleSpinBox* s = MakeSpin(properties, Dlg::Info(f));
    m_spins[size_t(f)] = s;
    // The field is captured by value because the loop variable is gone by the time the signal
    // fires.
    connect(s, &QDoubleSpinBox::valueChanged, this, [this, f](double value) {
      if (m_filling) return;
      m_model.SetValue(f, value);
      Changed();
    });
    // The hidden spin box still has to exist: RefreshFromEffect fills all three entries of m_spins
    // without a null check.
    if (f == Dlg::SpecBiasField) {
      s->hide();
      form->addRow(s);
    } else {
      form->addRow(QString::fromUtf8(Dlg::Info(f).label), s);
    }
  }
  auto* note = new QLabel(QString::fromUtf8(Dlg::kSoftnessNote).replace(QStringLiteral(" be "), QStringLiteral("\nbe ")),
                          properties);
  form->addRow(note);
  layout->addWidget(properties);

  auto* colourBox = new QGroupBox(QStringLiteral("Color"), this);
  auto* colourLayout = new QVBoxLayout(colourBox);
  m_colour = MakeSolidButton(colourBox, QString(), -1);
  colourLayout->addWidget(m_colour);
  m_gleam = new QCheckBox(QStringLiteral("Gleam"), colourBox);
  m_specular = new QCheckBox(QStringLiteral("Gleam"), colourBox);
  // Both boxes stay hidden but are still set on every refresh. Only m_gleam has a handler, so
  // m_specular never changes the model.
  m_gleam->hide();
  m_specular->hide();
  colourLayout->addWidget(m_gleam);
  colourLayout->addWidget(m_specular);
  layout->addWidget(colourBox);
  layout->addStretch(1);

  // The button has taken the chosen colour by the time this runs (its own handler is connected first).
  connect(m_colour, &QPushButton::clicked, this, [this] {
    if (m_filling) return;
    m_model.SetColour(m_colour->State().Color);
    m_model.SetSolidColour(m_colour->State().FillType == 2);
    Changed();
  });
  connect(m_gleam, &QCheckBox::toggled, this, [this](bool on) {
    if (m_filling) return;
    m_model.SetGleam(on);
    m_model.OnGleamClicked();
    Changed();
  });
  // Has to come last, since it uses the spin boxes, the button and both check boxes created above.
  RefreshFromEffect();
}

void CGLSLGlowDlgWidget::RefreshFromEffect() {
  m_filling = true;
  m_model.RefreshFromEffect();
  const bool enabled = m_model.ControlsEnabled();
  // The search is recursive, so the group boxes and the controls nested in them are switched
  // together.
  for (QWidget* child : findChildren<QWidget*>()) child->setEnabled(enabled);
  // Relies on the fields being numbered 0 to 2. setValue also rounds to the box's decimals;
  // without m_filling that rounded number would go back into the model as an edit.
  for (int f = 0; f < 3; ++f) m_spins[size_t(f)]->setValue(m_model.Value(CGLSLGlowDlg::Field(f)));
  m_colour->SetColor(m_model.Colour());
  m_gleam->setChecked(m_model.Gleam());
  m_specular->setChecked(m_model.SpecularShown());
  m_filling = false;
}

void CGLSLGlowDlgWidget::Changed() { m_model.OnMessage(false); }

CGlow2DWndDlgWidget::CGlow2DWndDlgWidget(CGlow2DWnd* effect, QWidget* parent) : QWidget(parent), m_model(effect) {
  using Dlg = CGlow2DWndDlg;
  setObjectName(QString::number(Dlg::kDialogId));
  auto* layout = new QVBoxLayout(this);
  auto* properties = new QGroupBox(QStringLiteral("Properties"), this);
  auto* form = new QFormLayout(properties);
  m_edge = MakeSolidButton(properties, QStringLiteral("Edge Color"), 4);
  m_face = MakeSolidButton(properties, QStringLiteral("Face Color"), -1);
  form->addRow(QStringLiteral("Edge Color"), m_edge);
  form->addRow(QStringLiteral("Face Color"), m_face);
  for (Dlg::Field f : {Dlg::BlurSteps, Dlg::StrengthField, Dlg::OffsetX, Dlg::OffsetY}) {
    QDoubleSpinBox* s = MakeSpin(properties, Dlg::Info(f));
    m_spins[size_t(f)] = s;
    form->addRow(QString::fromUtf8(Dlg::Info(f).label), s);
    connect(s, &QDoubleSpinBox::valueChanged, this, [this, f](double value) {
      if (m_filling) return;
      m_model.SetValue(f, value);
      Changed();
    });
  }
  layout->addWidget(properties);
  layout->addStretch(1);
  // The face colour is passed on through OnFaceColour, not through Changed as the spin boxes do.
  connect(m_face, &QPushButton::clicked, this, [this] {
    if (m_filling) return;
    m_model.SetFaceColour(m_face->State().Color);
    m_model.SetSolidFace(m_face->State().FillType == 2);
    m_model.OnFaceColour();
  });
  connect(m_edge, &QPushButton::clicked, this, [this] { EditEdgeColour(); });
  RefreshFromEffect();
}

// Unlike the glow panel, this one leaves the enabled state of its controls alone.
void CGlow2DWndDlgWidget::RefreshFromEffect() {
  m_filling = true;
  m_model.RefreshFromEffect();
  for (int f = 0; f < 4; ++f) m_spins[size_t(f)]->setValue(m_model.Value(CGlow2DWndDlg::Field(f)));
  m_edge->SetColor(m_model.EdgeColour());
  m_face->SetColor(m_model.FaceColour());
  m_filling = false;
}

void CGlow2DWndDlgWidget::EditEdgeColour() {
  // The dialog edits a local copy, so cancelling leaves the model as it was.
  EdgeColourChoice choice = m_model.EdgeDialogStart();
  const EdgeColourDialog& installed = InstalledEdgeDialog();
  const bool chosen = installed ? installed(window(), choice) : PlainEdgeColourDialog(window(), choice);
  if (!chosen) return;
  m_model.OnEdgeColourChosen(choice);
  // Reads the effect back so that the buttons and spin boxes show what it holds after the choice.
  RefreshFromEffect();
}

void CGlow2DWndDlgWidget::Changed() { m_model.OnMessage(false); }

}  // namespace kesto::gl
