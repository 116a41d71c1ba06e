#include "gl_resources/effects/ui/ObjectEffectDialogs.h"

#include <QLabel>
#include <QVBoxLayout>

#include "gl_resources/effects/MetallicPaint.h"
#include "gl_resources/effects/ToonShader.h"
#include "gl_resources/effects/ui/MetallicPaintDlgWidget.h"

namespace kesto::gl {

std::unique_ptr<QWidget> MakeObjectEffectDialog(CObjectEffect* effect, QWidget* parent) {
  if (auto* paint = dynamic_cast<CMetallicPaint*>(effect)) return std::make_unique<CMetallicPaintDlgWidget>(paint, parent);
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
