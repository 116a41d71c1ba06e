#pragma once
// The output connection of a DigiServer board's SDTI device, switched directly through the board driver:
// open the board's device, send one connection request, close it again. The facade's black switch on a
// DigiServer uses it; the DigiSuite LE switches black inside its graph.

#include <array>
#include <cstdint>
#include <string>

namespace tolvex {

// The connection request as the driver reads it: 488 bytes of little-endian 32-bit words.
struct SdtiConnectionRequest {
  static constexpr uint32_t kControlCode = 0x830021C0;
  static constexpr uint32_t kBlack = 0x0, kPassThrough = 0x2000, kPlayback = 0x800;
  uint32_t reserved0 = 0;
  uint32_t one = 1;
  uint32_t selector = kBlack;
  uint32_t reserved12 = 0;
  uint32_t zeros16[58] = {};  // bytes 16 to 247
  uint32_t word248 = 0x2010;
  uint32_t word252 = 0x2983800;
  uint32_t zeros256[58] = {};  // bytes 256 to 487
  // The bytes sent, written word by word so the layout does not rest on the compiler's.
  std::array<uint8_t, 488> Pack() const;
};
static_assert(sizeof(SdtiConnectionRequest) == 488);

class CSdtiOutputSwitch {
public:
  CSdtiOutputSwitch() = default;
  virtual ~CSdtiOutputSwitch();  // closes a device still open
  CSdtiOutputSwitch(const CSdtiOutputSwitch&) = delete;
  CSdtiOutputSwitch& operator=(const CSdtiOutputSwitch&) = delete;

  // The device of a board (0-based): "\\.\DigiSuiteSDTI<board>".
  bool Open(int board);
  void Close();
  bool SetBlack();
  bool SetPassThrough();
  bool SetPlayback();
  std::string GetError() const { return m_error; }
  void SetError(const std::string& text, bool decorate);

private:
  bool Send(uint32_t selector, const char* failure);

  std::string m_error;
  void* m_device = nullptr;
};

}  // namespace tolvex
