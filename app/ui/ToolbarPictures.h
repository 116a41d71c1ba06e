#pragma once
// The main frame's toolbar pictures, drawn by the program: one picture for every image index of the seven
// toolbars' bitmaps (the Standard Tools 200, the Velmar Tools 237, the Frame Buffer Toolbar 343, the Transform
// Tools 222, the Alignment Tools 239, the HTML Browse Tools 389 and the Playout Mode Button 703).

#include <QPixmap>
#include <QSize>

namespace kesto {

// A null pixmap for an image index the bitmap does not have.
QPixmap ToolbarPicture(int bitmap, int image, QSize size);

}  // namespace kesto
