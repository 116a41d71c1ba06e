/*
 * Supplies the text shown for a wait, storing the kind's default in an empty text field so that it
 * can be returned by reference.
 */
#include "playlist/PlayListWaitParams.h"

namespace kesto {

const char* CPlayListWaitParams::DefaultText(int32_t kind) {
  switch (kind) {
    case kWaitKey: return "Waiting for Keypress";
    case kWaitGpi: return "Waiting for GPI";
    case kWaitTimecode: return "Waiting for Timecode";
    case kWaitDelay: return "Waiting for Delay";
    default: return "";
  }
}

const std::string& CPlayListWaitParams::GetWaitText() {
  if (text.empty()) text = DefaultText(kind);
  return text;
}

}  // namespace kesto
