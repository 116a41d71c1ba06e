/*
 * Builds printf-style error texts and shows them in a box through AskUser. The three levels share
 * one set of box flags and differ in caption, and only the fatal one ends the program. Numbered
 * messages come from a fixed table and serve as the format for the caller's arguments, while a
 * second table gives names to error codes.
 */
#include "platform/ErrorBoxes.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Prompt.h"

namespace kesto {
namespace {

constexpr unsigned kErrorBox = unsigned(MB_OK) | MB_ICONERROR;

// Text past kMaxErrorText characters is cut off; the extra byte holds the terminator. The caller
// owns the va_list, starting it before this call and ending it after.
std::string FormatV(const char* format, va_list args) {
  char text[kMaxErrorText + 1];
  std::vsnprintf(text, sizeof text, format, args);
  return text;
}

struct MessageText {
  int number;
  const char* text;
};

// Each text is a printf format, so its conversions fix what a caller of ShowErrorById must pass:
// 10104 needs an unsigned int, then a C string.
const MessageText kMessages[] = {
    {10001, "Initializing"},
    {10100, "an undocumented error has occurred"},
    {10101, "Error initializing Macro engine."},
    {10102, "Error initializing Macro engine: 0x%x"},
    {10103, "Macro engine unavailable: 0x%x"},
    {10104, "Macro execution failed: 0x%x, %s"},
    {10105, "Macro load failed: 0x%x, %s"},
    {10200, "I/O error: 0x%x"},
};

struct ErrorName {
  uint16_t low;
  const char* name;
};

const ErrorName kErrorNames[] = {
    {0x9000, "Resource Section"},    {0x9100, "MemoryGroup"},          {0x9101, "Out Of Memory"},
    {0x9102, "Overflow"},            {0xA000, "IO Section"},           {0xA100, "FileGroup"},
    {0xA101, "Host Not Found"},      {0xA102, "Drive Not Found"},      {0xA103, "PathNotFound"},
    {0xA104, "FileNotFound"},        {0xA105, "Access Denied"},        {0xA106, "Invalid File Format"},
    {0xA107, "Invalid File Type"},   {0xA108, "Language Filename"},    {0xA109, "Filename Too Long"},
    {0xF000, "Misc Section"},        {0xF100, "MiscGroup"},            {0xF101, "Unknown"},
    {0xF102, "Not Implemented"},     {0xF103, "Internal"},             {0xF104, "Abort"},
    {0xF200, "Macro Group"},         {0xF201, "Macro - No Engine"},    {0xF202, "Macro Warmup Engine"},
    {0xF203, "Macro Engine Disabled"}, {0xF204, "Macro - File Not Found"}, {0xF205, "Macro Exception"},
    {0xF206, "Macro - Regex Failed"}, {0xF207, "Macro - Hot Key Mapping"}, {0xF208, "Macro - Hot Key Assign"},
    {0xF209, "Macro - Duplicate"},   {0xF20A, "Macro - None Selected"}, {0xF20B, "Macro - Not Recording"},
    {0xF20C, "Macro - Invalid Name"}, {0xF20D, "Macro Does Not Exist"}, {0xF20E, "Macro Executing"},
};

const char* FindMessage(int number) {
  for (const MessageText& m : kMessages) {
    if (m.number == number) return m.text;
  }
  // Empty and not null, because LoadMessageString measures it with strlen; the length 0 then tells
  // ShowErrorById that the number is unknown.
  return "";
}

}  // namespace

void FatalError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  AskUser(text, "Kesto Error - Terminating", kErrorBox);
  // Reached once the box call returns. exit destroys static objects but not the locals of the
  // functions still running.
  std::exit(-1);
}

void SevereError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  AskUser(text, "Kesto Severe Error - Unstable", kErrorBox);
}

int ShowError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  return AskUser(text, "Kesto Error", kErrorBox);
}

int ShowErrorById(int number, ...) {
  char format[1024];
  if (LoadMessageString(number, format, sizeof format) == 0) {
    // No message library is loaded on this system, so its name is always empty.
    return ShowError("No resource string for id: %d, lib: %s", number, "");
  }
  va_list args;
  va_start(args, number);
  std::string text = FormatV(format, args);
  va_end(args);
  return AskUser(text, "Kesto Error", kErrorBox);
}

int LoadMessageString(int number, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  const char* text = FindMessage(number);
  // One byte is kept for the terminator: with size 5, "Initializing" is cut to "Init" and the
  // answer is 4.
  size_t count = std::min(std::strlen(text), size_t(size - 1));
  std::memcpy(buffer, text, count);
  buffer[count] = '\0';
  return int(count);
}

std::string GetErrorName(uint32_t code) {
  // The upper half must match the base before the lower half is looked up: there 0x9101 gives "Out
  // Of Memory", and an unlisted value gives an empty string.
  if ((code & 0xFFFF0000u) != kErrorCodeBase) return {};
  uint16_t low = uint16_t(code & 0xFFFF);
  for (const ErrorName& e : kErrorNames) {
    if (e.low == low) return e.name;
  }
  return {};
}

}  // namespace kesto
