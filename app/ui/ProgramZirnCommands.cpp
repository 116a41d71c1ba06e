/*
 * Sends an automation command to a channel's Zirn interface, found by way of manager, channel and
 * Tarq buffer; a gap in that chain gives nullopt, which callers can tell from the interface's own
 * answer.
 */
#include "app/ui/ProgramZirnCommands.h"

#include "boards/zirn/FrameBufferTarq.h"
#include "boards/zirn/ZirnInterface.h"
#include "playout/FrameBufferMgr.h"

namespace kesto {

std::optional<bool> ProgramAutomationServices::SendZirnCommand(int32_t channel, const std::string& command) {
  CFrameBufferMgr* channels = ChannelManager();
  CFrameBufferMgr::ChannelPtr output = channels != nullptr ? channels->GetChannel(channel) : nullptr;
  auto* tarq = dynamic_cast<CFrameBufferTarq*>(output.get());
  CZirnInterface* zirn = tarq != nullptr ? tarq->GetZirnInterface() : nullptr;
  if (zirn == nullptr) return std::nullopt;
  return zirn->SendCommand(command);
}

}  // namespace kesto
