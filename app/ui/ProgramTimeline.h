#pragma once
// The program's timeline window: opened from the Window menu on the open scene document, registered
// with the time display, and sent the frame changes (0x806B) of the time display and of loop mode.

#include <cstdint>

class QRect;
class QWidget;

namespace kesto {

class CTimelineDoc;
class TimelineWindow;

// Opens (or raises) the timeline window on the document; null without a document.
TimelineWindow* ShowTimelineWindow(CTimelineDoc* doc, QWidget* parent);
// The open timeline window, or null.
TimelineWindow* GetTimelineWindow();
// Closes it (the document is closing).
void CloseTimelineWindow();
// The scene-graph window (when shown and not minimised) moves beside the timeline's frame: its right
// edge at the frame's left edge, the frame's top and height, its own width.
void FollowTimelineFrame(const QRect& timeline);
// Sends the frame change to the timeline window when it is open; false when none is.
bool SendTimelineFrameChange(int32_t frame);

}  // namespace kesto
