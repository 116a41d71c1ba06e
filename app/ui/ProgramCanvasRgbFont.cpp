// Typing on the canvas with the document style's RGB bitmap font: each character is the picture the
// font keeps for its code.

#include "app/ui/ProgramHosts.h"
#include "document/TimelineDoc.h"
#include "outside/velmar2dcg/BitmapFontRecord.h"
#include "outside/velmar2dcg/Effpar.h"

namespace kesto {

std::string ProgramCanvasViewHost::RgbCharacterFile(CTimelineDoc* document, uint32_t code, bool* hasFont) {
  const BitmapFontRecord* font = document ? document->GetStyleEffects().GetBitmapFontPointer() : nullptr;
  *hasFont = font != nullptr;
  return font ? font->PathAndFile(code) : std::string();
}

}  // namespace kesto
