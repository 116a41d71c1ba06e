#pragma once
// The AJA family of board discovery, answered from the AJA board kit: the number of Xena boards and
// each board's identity. Without the kit there are no AJA boards. A discovery host forwards to it.

#include <cstdint>

namespace kesto {

class CAjaBoardDiscovery {
public:
  int32_t GetAjaBoardCount();
  // The identity register of the board (0 when no board answers); false without a pointer.
  bool QueryAjaBoard(int32_t index, uint32_t* identity);
};

}  // namespace kesto
