#pragma once
// The edge-border panel's "Edge Color": a private "Color Select" dialog run modally, opened in solid
// mode or with the border's four corners as the ramp's corners, and read back after OK.

class QWidget;

namespace kesto {

namespace gl {
struct EdgeColourChoice;
}

// The dialog's object name while it runs.
inline constexpr const char* kEdgeColourDialogName = "EdgeColorDialog";

// Runs the dialog over the choice; false when it was cancelled (the choice is then unchanged).
bool RunEdgeColourDialog(QWidget* parent, gl::EdgeColourChoice& choice);
// Makes the edge-border panels open it (on) or their plain colour picker again (off).
void InstallEdgeColourDialog(bool on);

}  // namespace kesto
