#pragma once
// What was made in a channel's old off-screen rendering context (the transitions of playlist lines on
// that channel) must be set up again once the channel has made a new one. The program installs the hook;
// it is called on the thread that made the context, with the channel's number.

#include <cstdint>

namespace kesto {

using ChannelContextHook = void (*)(int32_t channel);
void SetChannelContextHook(ChannelContextHook hook);  // null: none
void NotifyChannelContextCreated(int32_t channel);

}  // namespace kesto
