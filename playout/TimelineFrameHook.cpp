/*
 * Holds one atomic callback and passes frames to it, dropping them while it is null.
 */
#include "playout/TimelineFrameHook.h"

#include <atomic>

namespace kesto {

namespace {
std::atomic<TimelineFrameHook> g_hook{nullptr};
}

void SetTimelineFrameHook(TimelineFrameHook hook) { g_hook.store(hook); }

void NotifyTimelineFrame(int32_t frame) {
  if (TimelineFrameHook hook = g_hook.load()) hook(frame);
}

}  // namespace kesto
