#pragma once
// What the fill buttons of the program reach: pictures through the engine's picture reader (Magick++),
// movies through the movie readers, Tavisk clips, colour ramps, the font bar's palettes as custom
// colours and its colour and palette dialog, the open scene document and the properties sheet.

#include <functional>

namespace kesto {

class CFillButton;
class CStylePropSheet;
class CTimelineDoc;

// Installs (or removes) the program's fill-button services. `sceneOpen` answers whether a scene
// document is open; `sheet` gives the properties view's sheet (messages 1629 and 1241 go there) and
// `sceneDoc` the open scene document (the background role edits its current node's element).
void InstallFillButtonServices(bool on, std::function<bool()> sceneOpen = {},
                               std::function<CStylePropSheet*()> sheet = {},
                               std::function<CTimelineDoc*()> sceneDoc = {});

}  // namespace kesto
