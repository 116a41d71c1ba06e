#pragma once
// The 16 GPIO lines of a Quon Sabr or Tarq board that drives an output channel. Outputs are board
// commands "\GO\<line>\<level>\\" written on a short worker thread.

#include <array>
#include <string>

#include "control/Gpi.h"
#include "control/GpiBoardLines.h"

namespace kesto {

constexpr int kTarqGpiLines = 16;
constexpr int kTarqDefaultPulseMs = 250;
constexpr int kTarqLongestPulseMs = 5000;

class CGPITarq : public CGPI {
public:
  // `lines` is the board of the channel (not owned; may be null).
  CGPITarq(std::string name, IGpiBoardLines* lines);
  ~CGPITarq() override;

  int GetKind() const override { return kGpiKindBoard; }
  bool FireOutput(const CGpiPin& pin, int mode) override;
  // The channel's board index; -1 without a channel.
  int GetBoardIndex() const { return m_lines ? m_lines->GetBoardIndex() : -1; }
  IGpiBoardLines* GetChannel() const { return m_lines; }

  // "\GO\%d\%d\\" with the 1-based line and the level.
  static std::string OutputCommand(int line, int level);

protected:
  CGpiPin* PinAt(int index) override { return &m_pins[size_t(index)]; }

private:
  IGpiBoardLines* m_lines;
  std::array<CGpiPin, kTarqGpiLines> m_pins;
};

// A pin as every device starts it: its index, input, active low, not numbered, operation Pause.
void InitNewPin(CGpiPin& pin, int index, CGPI* device);

}  // namespace kesto
