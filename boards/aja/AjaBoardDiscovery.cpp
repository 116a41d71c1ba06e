/*
 * Answers board discovery by passing both questions unchanged to the Xena functions, keeping no
 * state itself.
 */
#include "boards/aja/AjaBoardDiscovery.h"

#include "boards/aja/FrameBufferAja.h"
#include "boards/aja/XenaSink.h"

namespace kesto {

int32_t CAjaBoardDiscovery::GetAjaBoardCount() { return GetXenaBoardCount(); }

bool CAjaBoardDiscovery::QueryAjaBoard(int32_t index, uint32_t* identity) { return GetAjaBoardId(index, identity); }

}  // namespace kesto
