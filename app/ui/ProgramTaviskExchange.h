#pragma once
// The program's side of the exchange with a Tavisk server: "&Tavisk Interface" in the Config menu,
// "I&mport from Tavisk" and "&Export to Tavisk" in the File menu, and the dialogs' runners over the
// canvas of the open scene document.
#include <string>

namespace kesto {

class MainWindow;

void InstallProgramTaviskExchange(MainWindow& window);
// "Tavisk Export" over the canvas, run modally; with `needCanvas` nothing happens without one (the
// browser's "Save to database" and the still menu's "Update"). True when a picture was sent.
bool ExportCanvasToTavisk(bool needCanvas);
// "Tavisk Import" over the canvas, run modally.
void ImportFromTavisk();
// A still or channel of the store (its name or code) into the canvas as an image element or as the
// background; false when the store has no such picture or there is no canvas.
bool ImportTaviskStillToCanvas(const std::string& code, bool asObject);

}  // namespace kesto
