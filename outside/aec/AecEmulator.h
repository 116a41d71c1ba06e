#pragma once
// The emulated Adrienne PCI timecode reader behind libAEC_NTTC.so, read and driven by tests. A board
// exists when KESTO_AEC_BOARD (else the setting HKEY_CURRENT_USER\Software\Velmar\Kesto\AecEmulator
// \Board) is a nonzero number; it answers at address 0x1000. It keeps byte registers, a log of the
// commands sent and a settable time word (packed BCD timecode).
#include <cstdint>
#include <string>
#include <vector>

namespace aec_emulator {

struct Command {
  uint8_t command = 0;
  uint8_t data = 0;
  bool operator==(const Command&) const = default;
};

void Reset();  // registers, log and time back to start; the board setting read again
bool BoardPresent();
void SetRegister(uint16_t reg, uint8_t value);
uint8_t Register(uint16_t reg);
std::vector<Command> Commands();
// Register writes in order, as (register, value).
std::vector<std::pair<uint16_t, uint8_t>> Writes();
void SetTimeWord(uint32_t bcd);
// The next `count` reads of a register fail.
void FailReads(uint16_t reg, int count = 1);

}  // namespace aec_emulator
