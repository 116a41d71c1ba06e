#pragma once
// The request protocol of the automation socket, as both ends speak it. A frame is a 32-bit
// little-endian length, then a 16-bit type and the payload (the length counts type and payload). An
// answer carries its request's type with the answer bit and starts with a 32-bit result code.
//
//   HELLO       -> result, protocol version
//   CREATE_ROOT -> result, handle of a new root object
//   GET_IDS     handle, text name -> result, member id
//   INVOKE      handle, member id, 16-bit flags, 16-bit count, values
//               -> result; on success the value, a 16-bit count and (16-bit position, value) for each
//                  argument passed by reference; on DISP_E_EXCEPTION the 16-bit code, source and text;
//                  otherwise the 32-bit position of the argument at fault
//   RELEASE     handle -> result
//   ADVISE      16-bit count, method names (none: every event method) -> result
//   UNADVISE    -> result
//   SHUTDOWN    -> result
//   SET_CLIENT  process id (0: the connection itself) -> result, the watched process
//   EVENT       (server to client, never answered) text method, 16-bit count, values
//
// A value is a 16-bit VARIANT type and its payload (WireFormat.h); objects travel as handles of the
// connection's table, texts as UTF-8.

#include <cstdint>

namespace kesto::remote {

constexpr uint16_t kHello = 1;
constexpr uint16_t kCreateRoot = 2;
constexpr uint16_t kGetIds = 3;
constexpr uint16_t kInvoke = 4;
constexpr uint16_t kRelease = 5;
constexpr uint16_t kAdvise = 6;
constexpr uint16_t kUnadvise = 7;
constexpr uint16_t kShutdown = 8;
constexpr uint16_t kEvent = 9;
constexpr uint16_t kSetClient = 10;
constexpr uint16_t kAnswer = 0x8000;
constexpr uint16_t kError = 0xFFFF;

constexpr uint32_t kProtocolVersion = 1;
constexpr uint32_t kFrameBound = 64u << 20;

}  // namespace kesto::remote
