/*
 * Makes an output channel from a board kind and keeps that mapping installed in the channel
 * manager for as long as a BoardChannels object lives.
 */
#include "boards/BoardChannels.h"

#include "boards/aja/FrameBufferAja.h"
#include "boards/dvi/FrameBufferDVI.h"
#include "boards/leitch/FrameBufferLeitch.h"
#include "boards/zirn/FrameBufferTarq.h"
#include "playout/FrameBufferMgr.h"

namespace kesto {
namespace {
constexpr int32_t kHighDefinitionStandard = 2;
constexpr int32_t kPalStandard = 1;
}  // namespace

std::unique_ptr<CFrameBuffer> MakeBoardChannel(int32_t kind, IChannelManager* manager) {
  if (kind == kBoardKindAja) return std::make_unique<CFrameBufferAja>(manager, kHighDefinitionStandard);
  if (kind == kBoardKindDVI) return std::make_unique<CFrameBufferDVI>(manager, kHighDefinitionStandard);
  if (kind == kBoardKindLeitch) return std::make_unique<CFrameBufferLeitch>(manager, kHighDefinitionStandard);
  // The one channel made with the PAL standard.
  if (kind == kBoardKindTarq) return std::make_unique<CFrameBufferTarq>(manager, kPalStandard);
  return nullptr;
}

BoardChannels::BoardChannels() : m_previous(CFrameBufferMgr::SetChannelFactory(&MakeBoardChannel)) {}

// Objects that overlap must end in reverse order, or an older factory is put back too early.
BoardChannels::~BoardChannels() { CFrameBufferMgr::SetChannelFactory(m_previous); }

}  // namespace kesto
