#include "app/ui/ProgramBrowserFonts.h"

#include <QWidget>

#include "assets_db/AssetRecords.h"
#include "browser/ui/BrowserFrameWidget.h"
#include "canvas/CanvasStyleFonts.h"
#include "canvas/MfcglView.h"

namespace kesto {

namespace {

// The active scene's canvas view, looked up at each call (views come and go with the documents).
class ActiveCanvasStyleFonts : public IStyleFontCanvas {
public:
  void ReplaceStyleFont(const EFFPAR& effects, const LOGFONTA& font) override {
    if (CMfcglView* view = GetActiveCanvasView()) kesto::ReplaceStyleFont(*view, effects, font);
  }
};

}  // namespace

void InstallProgramBrowserFonts(BrowserFrameHost& host, std::function<QWidget*()> canvasWindow) {
  static ActiveCanvasStyleFonts canvas;
  host.fontApply.canvasView = [] { return GetActiveCanvasView() ? static_cast<IStyleFontCanvas*>(&canvas) : nullptr; };
  host.applyStyleToCanvas = [](const FontStyleRecord& record) { canvas.ReplaceStyleFont(record.effects, record.font); };
  host.fontApply.raiseCanvasFrame = [canvasWindow = std::move(canvasWindow)] {
    QWidget* window = canvasWindow ? canvasWindow() : nullptr;
    // The child frame is the canvas widget's top-level inside the window area.
    while (window != nullptr && window->parentWidget() != nullptr && !window->inherits("QMdiSubWindow"))
      window = window->parentWidget();
    if (window != nullptr) window->raise();
  };
}

}  // namespace kesto
