#pragma once
// The emulated rsgpio boards behind librsgpio.so, read and driven by tests. How many boards exist (0-4)
// comes from KESTO_RSGPIO_BOARDS, else the setting
// HKEY_CURRENT_USER\Software\Velmar\Kesto\RsgpioEmulator\Boards; none means no board.
//
// Every call is kept in the journal. A serial port mapped to a serial device (KESTO_RSGPIO_PORT<b><p>,
// else the setting "Port<b><p>", a device path) also writes each DDR command there as a Sony 9-pin
// frame: two command bytes, the data bytes and a checksum (the sum of the bytes, low 8 bits). Timecodes
// go as four BCD bytes frames, seconds, minutes, hours. The port's timecode lives in the board's shared
// memory; a GPI input fired by a test sets the event registered with RsgpioGpiInput.
#include <cstdint>
#include <string>
#include <vector>

namespace rsgpio_emulator {

struct Call {
  std::string name;
  int board = -1;  // -1 for calls that name no board
  std::vector<int64_t> args;
  std::vector<int32_t> record;  // the record handed in (port, GPI, timecode information)
  bool operator==(const Call&) const = default;
};

void Reset();  // everything back to start; the board count and port mappings are read again
std::vector<Call> Journal();
std::vector<Call> JournalOf(const std::string& name);
void ClearJournal();
// The next `count` calls of an entry fail with `status`.
void FailNext(const std::string& entry, int count = 1, int32_t status = 9);
int BoardCount();
// The packed timecode of a serial port in the board's shared memory.
void SetPortTimecode(int board, int port, uint32_t packed);
void SetPortName(int board, int port, const std::string& name);
// The interface the board reports for a port (0 Rs232, 1 Rs422, ...).
void SetPortInterface(int board, int port, int32_t value);
// The system timecode reader's drop-frame word (offset 16 of its information record).
void SetSystemDropFrame(int board, bool on);
// Fires a GPI input: sets the registered event; false when none is registered.
bool FireGpiInput(int board, int gpi);
// Connections open now on a board.
int OpenConnections(int board);

}  // namespace rsgpio_emulator
