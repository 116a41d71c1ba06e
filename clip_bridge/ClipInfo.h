#pragma once
// One clip on one track of the player's queue.

#include <cstdint>
#include <string>

namespace tolvex {

struct CClipInfo {
  std::string file;       // empty for filler (black or silence)
  uint32_t in = 0;        // first frame used
  uint32_t out = 0;       // frame after the last one used
  uint32_t duration = 0;  // frames played
  uint32_t leadIn = 0;    // frames of filler ahead of the clip in its cut list
  int filler = 0;
  int loop = 0;           // cue the clip again after it has played
  int cutListId = -1;     // given by the switching source; -1 until loaded
};

}  // namespace tolvex
