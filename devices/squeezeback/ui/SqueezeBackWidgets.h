#pragma once
// The thin Qt windows of the squeezeback panel, its designer and the squeeze quick keys: they show
// their model's values and hand every click and edit to it.

#include <functional>
#include <memory>

#include "boards/zirn/ZirnPanel.h"

class QWidget;

namespace kesto {

class CDialogSabrSqueezeBack;
class CDialogSabrSqueezeBackDesigner;
class ISqueezeKwikHost;

// Runs the panel modally ("Squeezeback Panel", object name "SqueezeBackPanel"); true on OK.
bool RunSqueezeBackPanel(CDialogSabrSqueezeBack& panel, QWidget* parent);
// Runs the designer modally (object name "SqueezeBackDesigner"); true on OK, the values then stored.
bool RunSqueezeBackDesigner(CDialogSabrSqueezeBackDesigner& designer, QWidget* parent);
// The quick-keys tool for the Zirn panel; `place` puts its window where the program keeps it and
// `keep` remembers the place when the tool goes.
struct SqueezeToolPlacement {
  std::function<void(QWidget&)> place;
  std::function<void(const QWidget&)> keep;
};
std::unique_ptr<ISqueezeQuickKeys> MakeSqueezeKwikTool(CZirnPanel& zirn, ISqueezeKwikHost* host,
                                                       SqueezeToolPlacement placement);

}  // namespace kesto
