#pragma once
// The program's timeline window, when it is open, hears the frame changes of loop mode through this
// hook (the frame-change message 0x806B); the program installs it.

#include <cstdint>

namespace kesto {

using TimelineFrameHook = void (*)(int32_t frame);
void SetTimelineFrameHook(TimelineFrameHook hook);  // null: none
void NotifyTimelineFrame(int32_t frame);

}  // namespace kesto
