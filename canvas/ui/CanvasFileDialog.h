#pragma once
// The graphic file dialog of the canvas's imports: a Qt file dialog with a preview of the picture under
// the cursor and, for pictures, the merge-layers choice of layered files; for 3D objects the second
// choice (triangle strips). It stands in for the program's own graphic file dialog; one is open at a time.

#include <string>

#include "canvas/CanvasInsertHost.h"

class QWidget;

namespace kesto {

// True on OK with the choice filled in.
bool RunCanvasFileDialog(QWidget* parent, CanvasFileType type, const std::string& title, const std::string& folder,
                         CanvasFileChoice* choice);
// A canvas file dialog is open (the imports do nothing meanwhile).
bool IsCanvasFileDialogOpen();
// The name filters of a file type.
std::string CanvasFileFilter(CanvasFileType type);

}  // namespace kesto
