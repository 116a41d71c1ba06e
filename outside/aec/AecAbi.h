#pragma once
// The C interface of the Adrienne PCI timecode reader library (libAEC_NTTC.so, "AEC_NTTC.DLL"). Every
// argument goes by reference; the last is always the board address. Entries answer nonzero for
// success; AEC_PCTC_CHECK_BOARD answers nonzero when a board answers at the address it is given (it
// writes the board's address back).
#include <cstdint>

extern "C" {
using AecCheckBoardFn = int32_t (*)(uint16_t* address);
using AecGetIntcodeFn = int32_t (*)(uint8_t* code, uint16_t* address);
using AecReadTbFn = int32_t (*)(uint32_t* time, uint16_t* address);
using AecRead1ByteFn = int32_t (*)(uint8_t* value, uint16_t* reg, uint16_t* address);
using AecWrite1ByteFn = int32_t (*)(uint8_t* value, uint16_t* reg, uint16_t* address);
using AecSendCommandFn = int32_t (*)(uint8_t* command, uint8_t* data, uint16_t* address);
}
