/*
 * Turns the typed paste offset into a checked number and builds the message that names the allowed
 * range.
 */
#include "document/AddTimelineOffset.h"

#include <cctype>
#include <cstdio>

namespace kesto {

// Surrounding spaces and one leading plus are accepted: " +25 " gives 25, while "+", "-5" and
// "2.5" give none.
std::optional<uint32_t> AddTimelineOffset::ParseOffset(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  if (begin == end) return std::nullopt;
  if (text[begin] == '+') ++begin;
  uint64_t value = 0;
  for (size_t i = begin; i < end; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    value = value * 10 + uint64_t(text[i] - '0');
    // Checked after each digit, so value never exceeds 10009 and a long input cannot overflow.
    if (value > kMaximumOffset) return std::nullopt;
  }
  if (begin == end) return std::nullopt;
  return uint32_t(value);
}

std::string AddTimelineOffset::RangeMessage() {
  char text[80];
  std::snprintf(text, sizeof text, "Please enter an integer between %u and %u.", unsigned(kMinimumOffset),
                unsigned(kMaximumOffset));
  return text;
}

}  // namespace kesto
