#pragma once
// What the TrueType character preview does outside itself: "&Add" types the chosen character into the
// canvas view, "A&pply" gives the face to the active scene's style.

#include <functional>
#include <string>

#include "platform/WinTypes.h"

namespace kesto {

class CMfcglView;
class CTimelineDoc;

// Types one character into the canvas view (repeat count 1); a wide character goes in the view's
// wide-character input mode, which is restored afterwards.
void TypePreviewCharacter(CMfcglView& view, int code, bool wide);

// The scene's current style loses its bitmap-font link, its views take the face (hint 0x10009), and the
// style takes the space width of its font when that changed. False without a document.
bool ApplyPreviewFaceToScene(CTimelineDoc* doc, const std::string& face,
                             const std::function<int(const LOGFONTA& font)>& spaceWidth);

}  // namespace kesto
