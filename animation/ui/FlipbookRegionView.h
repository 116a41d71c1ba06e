#pragma once
// The flipbook region dialog's window over CFlipbookRegionDlg: the first and last file boxes with their
// browse buttons and the option boxes. OK closes only when the two files make one sequence; otherwise
// the reason is shown and the entries stay as they are.

#include "animation/ui/FlipbookRegionDlg.h"

class QWidget;

namespace kesto {

// Modal; true on OK with the region's results filled from the dialog. The browse buttons open `pictures`.
bool RunFlipbookRegionDialog(QWidget* parent, CanvasFlipbookRegion* region, IFlipbookPictureDialog& pictures);

}  // namespace kesto
