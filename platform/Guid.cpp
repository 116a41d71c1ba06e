/*
 * Makes random GUIDs and converts them to and from text. Data1 to Data3 are built by shifts, high
 * byte first, so the digits follow the byte order of the text on any host.
 */
#include "platform/Guid.h"

#include <cstdio>
#include <uuid/uuid.h>

namespace kesto {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

GUID NewGuid() {
  uuid_t bytes;
  uuid_generate_random(bytes);
  // libuuid keeps the big-endian byte order of the text form.
  GUID g;
  g.Data1 = DWORD(bytes[0]) << 24 | DWORD(bytes[1]) << 16 | DWORD(bytes[2]) << 8 | DWORD(bytes[3]);
  g.Data2 = WORD(bytes[4] << 8 | bytes[5]);
  g.Data3 = WORD(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i) g.Data4[i] = bytes[8 + i];
  return g;
}

bool IsNullGuid(const GUID& guid) { return guid == GUID_NULL; }

std::string GuidToString(const GUID& g) {
  // The text takes 38 characters and a terminating NUL, which fits in 40.
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(g.Data1),
                unsigned(g.Data2), unsigned(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

bool GuidFromString(std::string_view text, GUID* guid) {
  // Braces come off only as a pair; text with just one is 37 long and fails the size check.
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36) return false;
  BYTE bytes[16];
  int n = 0;
  // Each group holds an even number of digits, so reading i + 1 stays in range: the last pair sits
  // at 34 and 35 and fills bytes[15].
  for (size_t i = 0; i < text.size();) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i++] != '-') return false;
      continue;
    }
    int hi = HexValue(text[i]);
    int lo = HexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[n++] = BYTE(hi << 4 | lo);
    i += 2;
  }
  // A null guid turns the call into a syntax check.
  if (!guid) return true;
  guid->Data1 = DWORD(bytes[0]) << 24 | DWORD(bytes[1]) << 16 | DWORD(bytes[2]) << 8 | DWORD(bytes[3]);
  guid->Data2 = WORD(bytes[4] << 8 | bytes[5]);
  guid->Data3 = WORD(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i) guid->Data4[i] = bytes[8 + i];
  return true;
}

std::string NewGuidText() { return GuidToString(NewGuid()); }

}  // namespace kesto
