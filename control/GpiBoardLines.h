#pragma once
// The GPIO lines of the board behind an output channel, as the GPI devices use them: the board's
// numbers, how many lines it has, its command writer and the board library's input registration.
// The board back-ends (the Tarq channel) implement it; without them no board device is found.

#include <cstdint>
#include <string>

#include "platform/MessageHub.h"

namespace kesto {

class IGpiBoardLines {
public:
  virtual ~IGpiBoardLines() = default;
  // The board index as the board library numbers boards.
  virtual int32_t GetBoardIndex() const = 0;
  // The channel's 0-based board ordinal (the device is "Board%d" with it + 1).
  virtual int32_t GetBoardOrdinal() const = 0;
  // The number of GPIO lines of the board; 0 for a board without them.
  virtual int32_t GetGPICount() const = 0;
  // Writes one backslash command into the board; false when it was not written (no board interface).
  virtual bool SendCommand(const std::string& command) = 0;
};

// The boards of the output channels, in channel order, and the board library's registration entry.
class IGpiBoardSource {
public:
  virtual ~IGpiBoardSource() = default;
  // How many boards there are (the channel count -1 stands for this).
  virtual int32_t GetBoardCount() const { return 0; }
  // The lines of output channel `channel` (1-based); null when it is no board channel.
  virtual IGpiBoardLines* GetChannelLines(int32_t channel) {
    (void)channel;
    return nullptr;
  }
  // The board library has its "DRegisterGPIOCallBack" entry.
  virtual bool HasRegistrationEntry() const { return false; }
  // "DRegisterGPIOCallBack"(board index, window, message, GPI number, 0): afterwards the library posts
  // `message` to `window` when the board's input fires.
  virtual bool RegisterGPIOCallBack(int32_t boardIndex, ReceiverId window, UINT message, int32_t number,
                                    int32_t reserved) {
    (void)boardIndex;
    (void)window;
    (void)message;
    (void)number;
    (void)reserved;
    return false;
  }
};

}  // namespace kesto
