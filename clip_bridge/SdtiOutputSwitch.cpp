/*
 * Packs a connection request into bytes and sends it to a board's SDTI device through the SDK
 * entry table. Open must succeed before SetBlack, SetPassThrough or SetPlayback can; these three
 * differ in selector and failure text and share Send. The handle in m_device belongs to this
 * object and is given back by Close, which also runs on reopening and on destruction.
 */
#include "clip_bridge/SdtiOutputSwitch.h"

#include <cstdio>

#include "clip_bridge/MQFilterGraph.h"

namespace tolvex {

std::array<uint8_t, 488> SdtiConnectionRequest::Pack() const {
  std::array<uint8_t, 488> bytes{};
  // Stores the low byte first whatever the host's byte order: 0x02983800 at offset 252 becomes 00
  // 38 98 02.
  auto put = [&bytes](size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[offset + size_t(i)] = uint8_t(v >> (8 * i));
  };
  put(0, reserved0), put(4, one), put(8, selector), put(12, reserved12);
  for (size_t i = 0; i < 58; ++i) put(16 + 4 * i, zeros16[i]);
  put(248, word248), put(252, word252);
  for (size_t i = 0; i < 58; ++i) put(256 + 4 * i, zeros256[i]);
  return bytes;
}

CSdtiOutputSwitch::~CSdtiOutputSwitch() { Close(); }

bool CSdtiOutputSwitch::Open(int board) {
  // Releases a handle from an earlier Open, so a failed reopening leaves the switch closed, not on
  // the old board.
  Close();
  const mtx::SdkEntry* sdk = CMQFilterGraph::Sdk();
  if (!sdk || !sdk->OpenDevice || board < 0) return false;
  char name[64];
  std::snprintf(name, sizeof name, "\\\\.\\DigiSuiteSDTI%d", board);
  void* device = nullptr;
  if (sdk->OpenDevice(name, &device) < 0) return false;
  m_device = device;
  return true;
}

void CSdtiOutputSwitch::Close() {
  if (!m_device) return;
  if (const mtx::SdkEntry* sdk = CMQFilterGraph::Sdk(); sdk && sdk->CloseDevice) sdk->CloseDevice(m_device);
  m_device = nullptr;
}

bool CSdtiOutputSwitch::Send(uint32_t selector, const char* failure) {
  SdtiConnectionRequest request;
  request.selector = selector;
  const auto bytes = request.Pack();
  const mtx::SdkEntry* sdk = CMQFilterGraph::Sdk();
  // The tests run left to right, so a closed device or an absent SDK entry fails here before the
  // call is made.
  const bool ok = m_device && sdk && sdk->DeviceControl &&
                  sdk->DeviceControl(m_device, SdtiConnectionRequest::kControlCode, bytes.data(), uint32_t(bytes.size())) >= 0;
  if (!ok) SetError(failure, true);
  return ok;
}

bool CSdtiOutputSwitch::SetBlack() { return Send(SdtiConnectionRequest::kBlack, "Set Black Connection Failed"); }
bool CSdtiOutputSwitch::SetPassThrough() {
  return Send(SdtiConnectionRequest::kPassThrough, "Set PassThrough Connection Failed");
}
bool CSdtiOutputSwitch::SetPlayback() { return Send(SdtiConnectionRequest::kPlayback, "Set Playback Connection Failed"); }

void CSdtiOutputSwitch::SetError(const std::string& text, bool decorate) {
  m_error = decorate ? "Internal DigiServer ShowBlack Error\n\n" + text : text;
}

}  // namespace tolvex
