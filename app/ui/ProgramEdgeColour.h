#pragma once
// The edge-border panel's "Edge Color": a private "Color Select" dialog run modally on the Edge page of
// the program's palettes, opened in solid mode or with the border's four corners as the ramp's corners,
// and read back after OK.

class QWidget;

namespace kesto {

class PaletteStore;

namespace gl {
struct EdgeColourChoice;
}

// The dialog's object name while it runs.
inline constexpr const char* kEdgeColourDialogName = "EdgeColorDialog";

// The palette page the dialog opens on.
inline constexpr int kEdgePalettePage = 1;

// Runs the dialog over the choice; false when it was cancelled (the choice is then unchanged). Without
// palettes the palette swatches stay empty.
bool RunEdgeColourDialog(QWidget* parent, gl::EdgeColourChoice& choice, PaletteStore* palettes);
// Makes the edge-border panels open it over the program's palettes, or (null) their plain colour
// picker again.
void InstallEdgeColourDialog(PaletteStore* palettes);

}  // namespace kesto
