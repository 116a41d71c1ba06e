#pragma once
// The C interface of the rsgpio library (librsgpio.so, "rsgpio.dll"): the Quon boards' serial device
// control ports, GPI lines and system timecode reader. Every entry answers 0 for success, else a
// status code. Up to four boards (0-3); on a board the serial ports are channels 0-3 and GPI g is
// channel g + 4; the rsgpio device id of a channel is board * 16 + channel.
//
// The board's shared memory is reached through an address word (RsgpioGetInfo, word 1 of the board
// information record) and RsgpioReadShared: 32-bit word 257 + id holds the packed timecode (BCD,
// hours in bits 31-24 ... frames in 7-0) of serial port `id`, and the bytes at 65872 + 256 * port hold
// the port's name text.
#include <cstdint>

extern "C" {

constexpr int32_t kRsgpioBoardInfoWords = 128;  // the board information record
constexpr int32_t kRsgpioPortRecordWords = 11;  // a serial port record (RsgpioInitDev)
constexpr int32_t kRsgpioGpiRecordWords = 7;    // a GPI record (RsgpioGpiInit)
constexpr int32_t kRsgpioTimecodeInfoBytes = 256;
constexpr int32_t kRsgpioDDRStatBytes = 60;
constexpr uint32_t kRsgpioSharedBytes = 131072;
constexpr uint32_t kRsgpioPortNameOffset = 65872;

// Status codes of the emulated library.
constexpr int32_t kRsgpioNoBoard = 2;
constexpr int32_t kRsgpioBadDevice = 3;
constexpr int32_t kRsgpioNotConnected = 4;
constexpr int32_t kRsgpioBadArgument = 5;
constexpr int32_t kRsgpioFailed = 9;

using RsgpioBdInitFn = int32_t (*)(int32_t board, int32_t* info);
using RsgpioGetInfoFn = int32_t (*)(int32_t board, int32_t* info);
using RsgpioUnmapFn = int32_t (*)(int32_t board, void* boardRecord);
using RsgpioGetUartDevFn = int32_t (*)(int32_t board, int32_t port, int32_t* id);
using RsgpioGetGpiDevFn = int32_t (*)(int32_t board, int32_t channel, int32_t* id);
using RsgpioDevConnectFn = int32_t (*)(int32_t id, int32_t* connection);
using RsgpioDevDisconnectFn = int32_t (*)(int32_t connection, int32_t id);
using RsgpioInitDevFn = int32_t (*)(int32_t connection, int32_t id, const int32_t* portRecord);
using RsgpioGpiInitFn = int32_t (*)(int32_t connection, int32_t id, const int32_t* gpiRecord);
using RsgpioDDRComFn = int32_t (*)(int32_t connection, int32_t id, int32_t command, int32_t a, int32_t b);
using RsgpioDDRComAtFn = int32_t (*)(int32_t connection, int32_t id, int32_t command, int32_t t1, int32_t t2,
                                     int32_t t3);
using RsgpioGetDDRStatFn = int32_t (*)(int32_t connection, int32_t id, uint8_t* status);
using RsgpioGpiComFn = int32_t (*)(int32_t connection, int32_t id, int32_t command, int32_t a, int32_t b);
using RsgpioGpiInputFn = int32_t (*)(int32_t connection, int32_t id, const char16_t* eventName);
using RsgpioTCGetInfoFn = int32_t (*)(int32_t board, uint8_t* info);
using RsgpioTCConnectFn = int32_t (*)(int32_t board, int32_t* connection);
using RsgpioTCInitFn = int32_t (*)(int32_t board, int32_t connection, const uint8_t* info);
using RsgpioTCDisconnectFn = int32_t (*)(int32_t connection, int32_t board);
using RsgpioReadSharedFn = int32_t (*)(uint32_t address, uint32_t offset, void* out, uint32_t size);
}
