#pragma once
// The Adrienne PCI timecode reader board, through the vendor's library "AEC_NTTC.DLL" loaded by name.
// The main frame keeps one from its construction and offers it (GetTimecodeBoard) while a board is
// present; the playlist's timecode display reads its time when the timecode source is external.

#include <cstdint>

#include "outside/aec/AecAbi.h"
#include "platform/DynamicLibrary.h"

namespace kesto {

class CPciTimecodeBoard {
public:
  // Loads the library and, when a board answers, configures it.
  CPciTimecodeBoard();
  virtual ~CPciTimecodeBoard();
  CPciTimecodeBoard(const CPciTimecodeBoard&) = delete;
  CPciTimecodeBoard& operator=(const CPciTimecodeBoard&) = delete;

  // Loads the library, checks for a board and configures it; false when either fails.
  virtual bool Reopen();
  // Reads the board's option byte, sends its start-up commands and sets its mode; true.
  virtual bool Configure();
  virtual bool IsPresent() const { return m_present; }
  // True when already loaded; else loads the library and its six entries (none kept when one is
  // missing).
  virtual bool Load();
  virtual void Unload();

  // The packed BCD time (hours in bits 31-24 ... frames 7-0); false without a board.
  bool ReadTimeBuffer(uint32_t& time);

  uint16_t Address() const { return m_address; }
  uint16_t BoardByte() const { return m_boardByte; }
  bool OptionA() const { return m_optionA != 0; }
  bool OptionB() const { return m_optionB != 0; }
  bool AnyOption() const { return m_anyOption != 0; }

private:
  bool CheckBoard();

  DynamicLibrary m_library;
  AecCheckBoardFn m_checkBoard = nullptr;
  AecGetIntcodeFn m_getIntcode = nullptr;
  AecReadTbFn m_readTb = nullptr;
  AecRead1ByteFn m_read1Byte = nullptr;
  AecWrite1ByteFn m_write1Byte = nullptr;
  AecSendCommandFn m_sendCommand = nullptr;
  bool m_present = false;
  uint16_t m_address = 0;
  uint16_t m_boardByte = 0;
  int32_t m_optionA = 0, m_optionB = 0, m_anyOption = 0;
};

}  // namespace kesto
