#pragma once
// The font bar as scripts see it ("FontBar" of the application object): the properties "Face" and
// "Edge" (the swatch lists as objects with their "Count" and "Item"), and the methods "SavePalette",
// "RecallPalette" and "UpdateCombo".

#include "platform/Dispatch.h"

namespace kesto {

class CFontDlgBar;

// A new object over the bar (one reference for the caller); none without a bar.
IDispatch* MakeFontBarDispatch(CFontDlgBar* bar);

}  // namespace kesto
