/*
 * Chooses the editing widget for an effect by trying its dynamic type against one class after
 * another. Some kinds have a widget class of their own; the refraction and sketch panels are put
 * together here over a small model that their signal handlers share; the shadow caster and the
 * toon shader get a line of text. The refraction and sketch models keep a plain pointer to the
 * effect, so it must outlive their dialogs.
 */
#include "gl_resources/effects/ui/ObjectEffectDialogs.h"

#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QColorDialog>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "gl_resources/effects/MetallicPaint.h"
#include "gl_resources/effects/Glow2DWnd.h"
#include "gl_resources/effects/GlowShader.h"
#include "gl_resources/effects/ParticleSystem.h"
#include "gl_resources/effects/RefractionEffect.h"
#include "gl_resources/effects/SketchEffect.h"
#include "gl_resources/effects/ToonShader.h"
#include "gl_resources/effects/ui/GlowDlgWidget.h"
#include "gl_resources/effects/ui/MetallicPaintDlgWidget.h"
#include "gl_resources/effects/ui/ParticleSystemConfigDlgWidget.h"

namespace kesto::gl {

// The caller owns the result. If a parent is given, Qt would delete the widget with it too, so the
// caller has to destroy the widget first or release the pointer to Qt.
std::unique_ptr<QWidget> MakeObjectEffectDialog(CObjectEffect* effect, QWidget* parent) {
  if (auto* glow = dynamic_cast<CGLGlowShader*>(effect)) return std::make_unique<CGLSLGlowDlgWidget>(glow, parent);
  if (auto* border = dynamic_cast<CGlow2DWnd*>(effect)) return std::make_unique<CGlow2DWndDlgWidget>(border, parent);
  if (auto* paint = dynamic_cast<CMetallicPaint*>(effect)) return std::make_unique<CMetallicPaintDlgWidget>(paint, parent);
  if (auto* particles = dynamic_cast<CParticleSystem*>(effect))
    return std::make_unique<CParticleSystemConfigDlgWidget>(particles, parent);
  if (auto* refraction = dynamic_cast<CRefractionEffect*>(effect)) {
    // One spin field over the dialog's model, which lives as long as the window.
    auto dialog = std::make_unique<QWidget>(parent);
    dialog->setObjectName(QString::number(CRefractDlg::kDialogId));
    auto model = std::make_shared<CRefractDlg>(refraction);
    model->Fill();
    auto* layout = new QVBoxLayout(dialog.get());
    auto* box = new QGroupBox(QString::fromUtf8(CRefractDlg::kGroup), dialog.get());
    auto* boxLayout = new QVBoxLayout(box);
    auto* spin = new QDoubleSpinBox(box);
    spin->setRange(CRefractDlg::kMinimum, CRefractDlg::kMaximum);
    spin->setSingleStep(CRefractDlg::kStep);
    spin->setDecimals(2);
    spin->setValue(model->Value());
    boxLayout->addWidget(spin);
    layout->addWidget(box);
    layout->addStretch(1);
    // Connected only after the first setValue. The field rounds to two decimals, so a stored 0.123
    // shows as 0.12, and an earlier connection would write that 0.12 back into the effect.
    QObject::connect(spin, &QDoubleSpinBox::valueChanged, dialog.get(), [model](double value) {
      model->SetValue(value);
      model->OnMessage(false);
    });
    return dialog;
  }
  if (auto* sketch = dynamic_cast<CSketchEffect*>(effect)) {
    auto dialog = std::make_unique<QWidget>(parent);
    dialog->setObjectName(QString::number(CSketchEffectDlg::kDialogId));
    auto model = std::make_shared<CSketchEffectDlg>(sketch);
    // Also fills the model from the effect, so it has to run before LineWidth and Detail are read
    // below.
    const bool enabled = model->UpdateControls();
    auto* layout = new QVBoxLayout(dialog.get());
    auto* box = new QGroupBox(QStringLiteral("Properties"), dialog.get());
    auto* form = new QFormLayout(box);
    auto* width = new QSpinBox(box);
    // The same limits as SetLineWidth, so the box cannot show a width that the model would change.
    width->setRange(1, 10);
    width->setValue(model->LineWidth());
    auto* detail = new QDoubleSpinBox(box);
    detail->setRange(0.0, 1.0);
    detail->setSingleStep(0.001);
    // Three decimals match the precision at which DetectChange compares the detail, so a single
    // step of 0.001 counts as a change.
    detail->setDecimals(3);
    detail->setValue(model->Detail());
    auto* colour = new QPushButton(QStringLiteral("Color"), box);
    form->addRow(QStringLiteral("Line Width"), width);
    form->addRow(QStringLiteral("Detail"), detail);
    form->addRow(QStringLiteral("Color"), colour);
    layout->addWidget(box);
    layout->addStretch(1);
    // Disabling the box disables the three controls inside it; this happens when the owner's frame
    // lies before the first key.
    box->setEnabled(enabled);
    // The handlers hold the shared model, which keeps it alive after this function returns. The
    // dialog is the context object, so destroying it drops the connections.
    QObject::connect(width, &QSpinBox::valueChanged, dialog.get(), [model](int value) {
      model->SetLineWidth(value);
      model->OnMessage(false);
    });
    QObject::connect(detail, &QDoubleSpinBox::valueChanged, dialog.get(), [model](double value) {
      model->SetDetail(value);
      model->OnMessage(false);
    });
    // The unique_ptr is moved out on return, so the handler keeps the bare pointer; it stays valid
    // because the connection ends with the dialog.
    QWidget* owner = dialog.get();
    QObject::connect(colour, &QPushButton::clicked, dialog.get(), [model, owner] {
      // Read at the click, not when the panel is built, so the picker opens on the colour chosen
      // last.
      const COLORREF c = model->Colour();
      const QColor picked = QColorDialog::getColor(QColor(GetRValue(c), GetGValue(c), GetBValue(c)), owner);
      if (!picked.isValid()) return;
      model->SetColour(RGB(BYTE(picked.red()), BYTE(picked.green()), BYTE(picked.blue())));
      model->OnMessage(false);
    });
    return dialog;
  }
  // The cast serves only as a type test, as the text does not depend on the effect's state.
  if (dynamic_cast<CStencilShadowCaster*>(effect)) {
    auto dialog = std::make_unique<QWidget>(parent);
    auto* layout = new QVBoxLayout(dialog.get());
    layout->addWidget(new QLabel(QString::fromUtf8(CStencilShadowCaster::kDialogText), dialog.get()));
    layout->addStretch(1);
    return dialog;
  }
  if (dynamic_cast<CToonShader*>(effect)) {
    // The toon dialog only says that there is nothing to set.
    auto dialog = std::make_unique<QWidget>(parent);
    dialog->setObjectName(QString::number(CToonDlg::kDialogId));
    auto* layout = new QVBoxLayout(dialog.get());
    layout->addWidget(new QLabel(QString::fromUtf8(CToonDlg::kText), dialog.get()));
    layout->addStretch(1);
    return dialog;
  }
  // Reached for an effect of another type and for a null pointer, since dynamic_cast of null gives
  // null; callers must expect no dialog.
  return nullptr;
}

}  // namespace kesto::gl
