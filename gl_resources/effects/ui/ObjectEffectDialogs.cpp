#include "gl_resources/effects/ui/ObjectEffectDialogs.h"

#include "gl_resources/effects/MetallicPaint.h"
#include "gl_resources/effects/ui/MetallicPaintDlgWidget.h"

namespace kesto::gl {

std::unique_ptr<QWidget> MakeObjectEffectDialog(CObjectEffect* effect, QWidget* parent) {
  if (auto* paint = dynamic_cast<CMetallicPaint*>(effect)) return std::make_unique<CMetallicPaintDlgWidget>(paint, parent);
  return nullptr;
}

}  // namespace kesto::gl
