/*
 * Takes one picture from the first AJA board by opening a temporary card, capturing through the
 * kit and copying the card's buffer into the caller's frame.
 */
#include "boards/aja/HdCaptureInput.h"

#include "boards/aja/AjaBoardDiscovery.h"
#include "boards/aja/Ntv2Kit.h"

namespace kesto {

bool HasHdCaptureInput() { return LoadNtv2Kit() && CAjaBoardDiscovery().GetAjaBoardCount() > 0; }

bool GrabHdCaptureInput(HdCaptureFrame& frame) {
  if (!HasHdCaptureInput()) return false;
  CNTV2Card card(0);
  if (!card.IsOpen()) return false;
  card.SetCaptureMode(0);  // channel 1's input alone
  if (!card.Capture() || card.GetCaptureBuffer() == nullptr) return false;
  frame.width = int32_t(card.GetCaptureWidth());
  frame.height = int32_t(card.GetCaptureHeight());
  const uint8_t* first = card.GetCaptureBuffer();
  // Copied because the card's buffer goes away with the card; 1920 x 1080 gives 7680 x 1080 =
  // 8,294,400 bytes.
  frame.pixels.assign(first, first + size_t(card.GetCapturePitch()) * size_t(frame.height));
  return frame.width > 0 && frame.height > 0;
}

}  // namespace kesto
