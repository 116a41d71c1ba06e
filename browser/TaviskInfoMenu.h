#pragma once
// The right-click menus of the Tavisk grids: the record commands of a still (only "Update", which sends
// the canvas to the store, stays enabled) followed by what the store keeps of it, and what the recorder
// keeps of a clip. Each asks the server on the calling thread (the user-interface thread).

#include <string>

#include "browser/BrowserIconTextList.h"

struct TaviskFileInfo;
struct tagTaviskEventInfo;

namespace kesto {

// The still menu of the still named `name`: the three record commands, a separator and the store's
// "Descr" and "Field1" to "Field4" lines (empty values when the store does not answer).
void BuildTaviskStillMenu(const std::string& name, CBrowserPopupMenu& menu);
// The clip menu of the clip named `name`; false (no menu) when the recorder knows no such clip.
bool BuildTaviskClipMenu(const std::string& name, CBrowserPopupMenu& menu);
// The information lines alone, as the menus add them.
void AddTaviskStillInfo(const TaviskFileInfo& info, CBrowserPopupMenu& menu);
void AddTaviskClipInfo(const tagTaviskEventInfo& info, CBrowserPopupMenu& menu);
// A frame count at 30 frames a second in the short timecode form: "hh:mm:ss:ff" with hours,
// "mm:ss:ff" with minutes, "ss:ff" with seconds, else "0:ff".
std::string ShortTimecode(long frames);

}  // namespace kesto
