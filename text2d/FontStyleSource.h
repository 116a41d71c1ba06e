#pragma once
// Where a text window's RTF finds the operator's font styles by hot key or by name (the asset
// browser's font-style database), and where the unsolicited frame-event lines go (the remote-control
// link). Neither is there until the program installs it.

#include <string>

#include "outside/velmar2dcg/Effpar.h"
#include "platform/WinTypes.h"

class BitmapFontRecord;

namespace kesto {

struct FontStyleMatch {
  LOGFONTA font{};
  EFFPAR eff;
  bool hasBrowserFrame = false;                 // the style's look applies only with the browser frame
  ::BitmapFontRecord* bitmapFont = nullptr;     // the frame's bitmap font for the style, or none
};

class IFontStyleSource {
public:
  virtual ~IFontStyleSource() = default;
  // hotKey as the database keeps it: "Alt + 3", "Alt + Shift + 2".
  virtual bool FindByHotKey(const std::string& hotKey, FontStyleMatch& out) = 0;
  virtual bool FindByName(const std::string& name, FontStyleMatch& out) = 0;
};

void SetFontStyleSource(IFontStyleSource* source);
IFontStyleSource* GetFontStyleSource();

// Sends a frame event of a text window to the remote-control peers: the scene's message number, the
// window's node name (control characters and backslashes already taken out) and the event number.
using FrameEventLineSender = void (*)(const std::string& messageNumber, const std::string& nodeName, int event);
void SetFrameEventLineSender(FrameEventLineSender sender);

}  // namespace kesto
