#pragma once
// What the fill buttons of the program reach: pictures through the engine's picture reader (Magick++),
// movies through the movie readers, Tavisk clips, colour ramps, the font bar's palettes as custom
// colours and its colour and palette dialog, and the open scene document.

#include <functional>

namespace kesto {

class CFillButton;

// Installs (or removes) the program's fill-button services. `sceneOpen` answers whether a scene
// document is open; `sheetFileRequest` carries message 1629 to the properties sheet.
void InstallFillButtonServices(bool on, std::function<bool()> sceneOpen = {},
                               std::function<void(CFillButton&)> sheetFileRequest = {});

}  // namespace kesto
