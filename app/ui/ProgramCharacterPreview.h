#pragma once
// The character preview's reach into the running program: "&Add" types into the open scene's canvas view,
// "A&pply" gives the face to the open scene's style.

#include <string>

namespace kesto {

class MainWindow;

bool TypeCharacterPreview(MainWindow* window, int code, bool wide);
bool ApplyCharacterPreviewFace(MainWindow* window, const std::string& face);

}  // namespace kesto
