#include "app/ui/ProgramStyleDrop.h"

#include "assets_db/AssetRecords.h"
#include "browser/ui/BrowserFrameWidget.h"
#include "properties/StyleDoc.h"

namespace kesto {

namespace {

constexpr int kFontStyleAsset = 3;

// The browser frame as the style document's request names it.
class FrameApply : public IFontStyleBrowserFrame {
public:
  explicit FrameApply(BrowserFrameWidget& frame) : m_frame(frame) {}
  void ApplyFontStyle(FontStyleRecord& record, bool toScene) override { m_frame.ApplyFontStyle(record, toScene); }

private:
  BrowserFrameWidget& m_frame;
};

bool ApplyDroppedStyle(CStyleDoc& document, int kind, const std::string& name, const std::string& location) {
  if (kind != kFontStyleAsset || name.empty()) return false;
  for (BrowserFrameWidget* frame : BrowserFrameWidget::LiveFrames()) {
    CBrowserDoc& browser = frame->Document();
    // The drop names the browser's font data source; a drop without one takes the first browser's style.
    if (!location.empty() && browser.GetFontDSN() != location) continue;
    FontStyleRecord* record = browser.FindFontStyle(name);
    if (record == nullptr) continue;
    FrameApply apply(*frame);
    BrowserFontStyleRequest request{record, &apply};
    document.ApplyBrowserFontStyle(&request);
    return true;
  }
  return false;
}

}  // namespace

void InstallStyleAssetDrop(bool on) { SetStyleAssetDropHandler(on ? StyleAssetDropHandler(&ApplyDroppedStyle) : nullptr); }

}  // namespace kesto
