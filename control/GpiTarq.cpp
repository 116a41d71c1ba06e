/*
 * Drives a board's output lines by writing text commands from short worker threads. Each thread
 * holds a pin copy and the board pointer, not the device, so the board object must outlive a
 * running pulse.
 */
#include "control/GpiTarq.h"

#include <memory>

#include "platform/Sync.h"

namespace kesto {

// Direction and polarity are not touched, so this suits newly made pins.
void InitNewPin(CGpiPin& pin, int index, CGPI* device) {
  pin.pinIndex = uint8_t(index);
  pin.device = device;
  pin.number = kGpiUnnumbered;
  pin.operations.SetOperation(kGpiPause);
}

CGPITarq::CGPITarq(std::string name, IGpiBoardLines* lines) : CGPI(std::move(name)), m_lines(lines) {
  for (int i = 0; i < kTarqGpiLines; ++i) InitNewPin(m_pins[size_t(i)], i, this);
  SetPinCount(kTarqGpiLines);
}

CGPITarq::~CGPITarq() { ReleasePinResources(); }

std::string CGPITarq::OutputCommand(int line, int level) {
  return "\\GO\\" + std::to_string(line) + "\\" + std::to_string(level) + "\\\\";
}

bool CGPITarq::FireOutput(const CGpiPin& pin, int mode) {
  if (!pin.IsOutput()) return false;
  // The thread works on its own copy of the pin.
  std::shared_ptr<CGpiPin> copy = CopyForOutput(pin);
  IGpiBoardLines* lines = m_lines;
  return StartOutputThread([copy, lines, mode] {
    if (lines == nullptr) return;
    const int line = copy->pinIndex + 1;
    switch (mode) {
      case kGpiPulse: {
        // If the first write fails, there is no wait and no closing command.
        if (!lines->SendCommand(OutputCommand(line, 0))) return;
        const int width = copy->pulseWidth;
        // Widths from 0 to 5000 are used as they are; -1 or 6000 gives 250.
        Sleep(DWORD(width >= 0 && width <= kTarqLongestPulseMs ? width : kTarqDefaultPulseMs));
        lines->SendCommand(OutputCommand(line, 1));
        return;
      }
      case kGpiSet:
        lines->SendCommand(OutputCommand(line, 1));
        return;
      case kGpiClear:
        lines->SendCommand(OutputCommand(line, 0));
        return;
      default:
        return;
    }
  });
}

}  // namespace kesto
