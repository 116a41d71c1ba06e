#pragma once
// The enumerations scripts see as constants: thirteen name tables, each name equal to its position
// (an empty name has no constant but still takes its value). The script host publishes them when the
// engine starts; objects use the look-ups to turn argument values into names and back, and recorders
// to write enumeration values the way a script would.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kesto {

enum class ScriptEnum {
  ShiftState,
  KeyFrameParameter,
  KeyFrameInterpolation,
  Offset,
  ObjectType,
  EraseMode,
  PlayMode,
  PlayWait,
  ElementType,
  ElementObjectKind,
  RollDirection,
  TextDirection,
  MatchType,
};
inline constexpr int kScriptEnumCount = 13;

// The names of one enumeration in value order.
std::span<const char* const> ScriptEnumNames(ScriptEnum table);
// The name of a value; empty for an unnamed value or one outside the table.
std::string ScriptEnumName(ScriptEnum table, int32_t value);
// The value of a name, matched without regard to case; none for a name the table lacks.
std::optional<int32_t> ScriptEnumValue(ScriptEnum table, std::string_view name);

// The error constants scripts compare result codes with, in the order they are published.
struct ScriptErrorConstant {
  const char* name;
  uint32_t value;
};
std::span<const ScriptErrorConstant> ScriptErrorConstants();

// The script constant of a key combination: empty for none, "scCtrl" ... "scCtrlAltShift".
std::string GetModifierConstantName(bool ctrl, bool alt, bool shift);
// A text as it goes inside a recorded string literal: every double quote doubled.
std::string QuoteScriptText(std::string_view text);

// The code the script host adds when the engine starts: one "Public Const" line per named value of
// every table in table order, the error constants in hexadecimal, and the ActiveCanvas function.
std::string BuildScriptConstants();

}  // namespace kesto
