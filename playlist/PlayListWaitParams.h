#pragma once
// One wait of a playlist line, as the executor hands it to the playlist window: its kind, the event
// that ends it (none: INVALID_HANDLE_VALUE), the target time or length of a timecode or delay wait,
// and the text shown for it (empty: the kind's default text).

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Sync.h"
#include "playlist/PlayListTimeCode.h"

namespace kesto {

enum PlayListWaitKind : int32_t { kWaitKey = 1, kWaitGpi = 2, kWaitTimecode = 3, kWaitDelay = 4 };

class CPlayListWaitParams {
public:
  CPlayListWaitParams(int32_t kind, HANDLE event, std::unique_ptr<PlayListTimeCode> timecode = nullptr)
      : kind(kind), event(event), timecode(std::move(timecode)) {}
  virtual ~CPlayListWaitParams() = default;

  // The text, or the kind's default text when it is empty.
  const std::string& GetWaitText();
  static const char* DefaultText(int32_t kind);

  int32_t kind;
  HANDLE event;
  std::unique_ptr<PlayListTimeCode> timecode;  // kinds 3 and 4
  std::string text;
  int32_t gpiNumber = -1;  // kind 2: the GPI input that ends the wait
};

}  // namespace kesto
