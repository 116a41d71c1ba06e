#pragma once
// The font of one style replaced across a canvas's scene: every text window whose text carries the
// effects' style GUID takes this font and these effects (one undo step a window), and the clocks and
// timers of that style take the effects again. A bitmap font of the effects is then kept by the view (it
// takes a share). True when anything changed.

#include "platform/WinTypes.h"

struct EFFPAR;

namespace kesto {

class CMfcglView;

bool ReplaceStyleFont(CMfcglView& view, const EFFPAR& effects, const LOGFONTA& font);

}  // namespace kesto
