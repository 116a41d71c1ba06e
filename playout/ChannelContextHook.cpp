/*
 * Keeps one process-wide callback in an atomic pointer, so installing and notifying may happen on
 * different threads.
 */
#include "playout/ChannelContextHook.h"

#include <atomic>

namespace kesto {

namespace {
std::atomic<ChannelContextHook> g_hook{nullptr};
}

void SetChannelContextHook(ChannelContextHook hook) { g_hook.store(hook); }

void NotifyChannelContextCreated(int32_t channel) {
  if (ChannelContextHook hook = g_hook.load()) hook(channel);
}

}  // namespace kesto
