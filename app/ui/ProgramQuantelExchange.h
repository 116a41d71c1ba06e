#pragma once
// The program's side of the Quantel settings, import and export: "&Quantel Interface" in the Config
// menu, "Import from &Quantel" (the store's picture into the canvas) and "Export to Q&uantel" in the
// File menu (also the browser's "Save to database" of Quantel images):
// the canvas's current frame written as a ".vpb" picture through the animation export and uploaded.
namespace kesto {

class MainWindow;

void InstallProgramQuantelExchange(MainWindow& window);
// The export of the canvas to a Quantel still store; true when the picture was written (and sent).
bool ExportCanvasToQuantel();

}  // namespace kesto
