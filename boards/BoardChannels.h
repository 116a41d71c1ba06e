#pragma once
// The channels of the output board back-ends, made by board kind for the channel manager: kind 4 is
// the AJA output channel (Xena boards), kind 8 the Tarq output channel (Sabr and Tarq boards), kind 16
// the DVI output channel, kind 32 the Leitch output channel (Sorrel boards). BoardChannels
// installs the factory for its life and puts back the one it replaced.

#include <cstdint>
#include <memory>

#include "playout/FrameBufferMgrHooks.h"

namespace kesto {

class CFrameBuffer;
class IChannelManager;

// None for a kind without a back-end here.
std::unique_ptr<CFrameBuffer> MakeBoardChannel(int32_t kind, IChannelManager* manager);

class BoardChannels {
public:
  BoardChannels();
  ~BoardChannels();
  BoardChannels(const BoardChannels&) = delete;
  BoardChannels& operator=(const BoardChannels&) = delete;

private:
  ChannelFactory m_previous = nullptr;
};

}  // namespace kesto
