/*
 * Loads the timecode board's library at run time, looks for a board, sets it up and reads its time
 * buffer. Loading comes first because all board calls go through pointers taken from the library,
 * and the board check supplies the address those calls need. The board counts as present only
 * after both have succeeded, and reads are refused until then.
 */
#include "devices/clip/PciTimecodeBoard.h"

#include <chrono>
#include <thread>

namespace kesto {

CPciTimecodeBoard::CPciTimecodeBoard() {
  if (Load() && CheckBoard()) {
    Configure();
    m_present = true;
  }
}

CPciTimecodeBoard::~CPciTimecodeBoard() { Unload(); }

bool CPciTimecodeBoard::CheckBoard() {
  if (m_checkBoard == nullptr) return false;
  // The address goes in by pointer, so the library may change it; the member is updated only when
  // the check succeeds.
  uint16_t address = 0x1000;
  if (m_checkBoard(&address) == 0) return false;
  m_address = address;
  return true;
}

bool CPciTimecodeBoard::Reopen() {
  if (!Load()) return false;
  if (!CheckBoard()) {
    m_present = false;
    return false;
  }
  Configure();
  m_present = true;
  return true;
}

// Blocks for at least 400 ms when register 8 can be read. If it cannot, the commands and the mode
// write are skipped and the result is still true.
bool CPciTimecodeBoard::Configure() {
  if (m_read1Byte == nullptr || m_sendCommand == nullptr || m_write1Byte == nullptr) return true;
  uint8_t value = 0;
  uint16_t reg = 1007;
  if (m_read1Byte(&value, &reg, &m_address) != 0) m_boardByte = value;
  reg = 8;
  if (m_read1Byte(&value, &reg, &m_address) == 0) return true;
  // Bits add up: 0xC0 sets both options and m_anyOption, while 0x10 sets m_optionA alone.
  // m_optionB decides below whether command 72 is sent.
  if (value & 0x80) m_optionB = m_anyOption = 1;
  if (value & 0x40) m_optionA = m_anyOption = 1;
  if (value & 0x20) m_optionB = m_anyOption = 1;
  if (value & 0x10) m_optionA = 1;
  auto send = [this](uint8_t command) {
    uint8_t data = 0;
    m_sendCommand(&command, &data, &m_address);
  };
  send(2);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the board settles after its reset
  send(47);
  if (m_optionB != 0) send(72);
  uint8_t mode = 7;
  reg = 46;
  m_write1Byte(&mode, &reg, &m_address);
  return true;
}

bool CPciTimecodeBoard::Load() {
  if (m_library.IsLoaded()) return true;
  if (!m_library.Load("AEC_NTTC.DLL")) return false;
  m_checkBoard = m_library.Entry<AecCheckBoardFn>("AEC_PCTC_CHECK_BOARD");
  m_getIntcode = m_library.Entry<AecGetIntcodeFn>("AEC_PCTC_GET_INTCODE");
  m_readTb = m_library.Entry<AecReadTbFn>("AEC_PCTC_READ_TB");
  m_read1Byte = m_library.Entry<AecRead1ByteFn>("AEC_PCTC_READ_1BYTE");
  m_write1Byte = m_library.Entry<AecWrite1ByteFn>("AEC_PCTC_WRITE_1BYTE");
  m_sendCommand = m_library.Entry<AecSendCommandFn>("AEC_PCTC_SEND_COMMAND");
  // All six entries are required; a partial set is unloaded, so a later call starts afresh.
  if (!m_checkBoard || !m_getIntcode || !m_readTb || !m_read1Byte || !m_write1Byte || !m_sendCommand) {
    Unload();
    return false;
  }
  return true;
}

void CPciTimecodeBoard::Unload() {
  // Pointers are cleared before the library goes, so none is left aimed at unloaded code.
  m_checkBoard = nullptr;
  m_getIntcode = nullptr;
  m_readTb = nullptr;
  m_read1Byte = nullptr;
  m_write1Byte = nullptr;
  m_sendCommand = nullptr;
  m_library.Unload();
  m_present = false;
}

// The value in time is meaningful only when this returns true.
bool CPciTimecodeBoard::ReadTimeBuffer(uint32_t& time) {
  if (!m_present || m_readTb == nullptr) return false;
  return m_readTb(&time, &m_address) != 0;
}

}  // namespace kesto
