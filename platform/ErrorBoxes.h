#pragma once
// Error texts shown to the operator in three gravities, the built-in message texts by number and the
// names of the program's own error codes (high word 0xA001).

#include <cstdint>
#include <string>

namespace kesto {

// Shows the text titled "Kesto Error - Terminating" and ends the process with exit code -1.
[[noreturn]] void FatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Titled "Kesto Severe Error - Unstable".
void SevereError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Titled "Kesto Error"; returns the box's answer.
int ShowError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The built-in text of the number filled with the arguments, or "No resource string for id: ..." when
// the number has none.
int ShowErrorById(int number, ...);

// Copies the built-in text of the number into buffer (cut to size - 1 characters, terminated) and
// returns the characters copied; 0 for a number without text and, without writing, when size <= 0.
int LoadMessageString(int number, char* buffer, int size);

// The name of an error code, or the empty text.
std::string GetErrorName(uint32_t code);

constexpr uint32_t kErrorCodeBase = 0xA0010000u;
constexpr int kMaxErrorText = 1023;

}  // namespace kesto
