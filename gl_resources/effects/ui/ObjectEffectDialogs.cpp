#include "gl_resources/effects/ui/ObjectEffectDialogs.h"

#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "gl_resources/effects/MetallicPaint.h"
#include "gl_resources/effects/RefractionEffect.h"
#include "gl_resources/effects/ToonShader.h"
#include "gl_resources/effects/ui/MetallicPaintDlgWidget.h"

namespace kesto::gl {

std::unique_ptr<QWidget> MakeObjectEffectDialog(CObjectEffect* effect, QWidget* parent) {
  if (auto* paint = dynamic_cast<CMetallicPaint*>(effect)) return std::make_unique<CMetallicPaintDlgWidget>(paint, parent);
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
    QObject::connect(spin, &QDoubleSpinBox::valueChanged, dialog.get(), [model](double value) {
      model->SetValue(value);
      model->OnMessage(false);
    });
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
  return nullptr;
}

}  // namespace kesto::gl
