#pragma once
// The program's side of the application object's documents: the readers the file types go to (the
// scene document of the main window, its key-frame files, the playlist windows), the document
// manager's file dialog, and the opening of a file by its type from the shell, the command line and
// automation.

#include <string>

class QWidget;

namespace kesto {

class CKestoApp;
class MainWindow;

void InstallProgramDocuments(CKestoApp& app, MainWindow& window);
void RemoveProgramDocuments(CKestoApp& app);

// Opens the file by its type; a scene message first gets its scene document. `byAutomation` marks
// an open that automation drives. True when something opened.
bool OpenFileInProgram(MainWindow& window, const std::string& path, bool hold, bool byAutomation);

}  // namespace kesto
