// The board drivers' devices: the SDTI device of each DigiServer card set, which takes the output
// connection requests. Requests are kept, in order, for tests; a malformed one is refused.

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "outside/matrox/MtxEmulator.h"
#include "outside/matrox/MtxInternal.h"

namespace mtx {
namespace {

constexpr uint32_t kSdtiConnect = 0x830021C0;
constexpr uint32_t kSdtiRequestSize = 488;

struct Device {
  int board = 0;
};

std::mutex g_lock;
std::vector<emu::SdtiRequest> g_requests;

uint32_t Word(const uint8_t* bytes, size_t offset) {
  return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
         uint32_t(bytes[offset + 3]) << 24;
}

}  // namespace

HRESULT OpenDevice(const char* name, void** device) {
  if (!name || !device) return E_INVALIDARG;
  *device = nullptr;
  int board = -1;
  char tail = 0;
  if (std::sscanf(name, "\\\\.\\DigiSuiteSDTI%d%c", &board, &tail) != 1 || board < 0) return int32_t(0x80070002);
  const auto sets = ConfiguredCardSets();
  if (size_t(board) >= sets.size() || sets[size_t(board)].flags != kCardSetDigiServer) return int32_t(0x80070002);
  *device = new Device{board};
  return S_OK;
}

HRESULT DeviceControl(void* device, uint32_t code, const void* input, uint32_t inputSize) {
  if (!device || !input) return E_INVALIDARG;
  const auto* bytes = static_cast<const uint8_t*>(input);
  // Only the connection request with its fixed words; everything else is refused as the driver would.
  if (code != kSdtiConnect || inputSize != kSdtiRequestSize || Word(bytes, 0) != 0 || Word(bytes, 4) != 1 ||
      Word(bytes, 248) != 0x2010 || Word(bytes, 252) != 0x2983800)
    return E_INVALIDARG;
  const uint32_t selector = Word(bytes, 8);
  if (selector != 0 && selector != 0x2000 && selector != 0x800) return E_INVALIDARG;
  std::lock_guard lock(g_lock);
  g_requests.push_back({static_cast<Device*>(device)->board, code, std::vector<uint8_t>(bytes, bytes + inputSize)});
  return S_OK;
}

void CloseDevice(void* device) { delete static_cast<Device*>(device); }

}  // namespace mtx

std::vector<mtx::emu::SdtiRequest> mtx::emu::Emulator::SdtiRequests() {
  std::lock_guard lock(mtx::g_lock);
  return mtx::g_requests;
}

void mtx::emu::Emulator::ClearSdtiRequests() {
  std::lock_guard lock(mtx::g_lock);
  mtx::g_requests.clear();
}
