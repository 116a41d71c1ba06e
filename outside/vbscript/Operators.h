#pragma once
// VBScript's value rules: the operators with their coercions and result kinds, comparisons, and the
// conversions the built-in functions and conditions use. Operands arrive read through references and
// with objects already turned into their default values.

#include <cstdint>
#include <string>

#include "platform/Variant.h"

namespace kesto::vbs {

// A run-time error as Err sees it: its number (a dispatch member's code arrives with 0xA001 in the high
// word), its text and where it came from. An abort request is no error a script may trap.
struct ScriptError {
  int32_t number = 0;
  std::string description;
  std::string source;
  bool abort = false;
  int line = 0;  // of the statement that raised it; 0 until known
};

// The engine's own run-time error numbers.
enum : int32_t {
  kErrInvalidCall = 5,
  kErrOverflow = 6,
  kErrOutOfMemory = 7,
  kErrSubscript = 9,
  kErrArrayFixed = 10,
  kErrDivisionByZero = 11,
  kErrTypeMismatch = 13,
  kErrOutOfStack = 28,
  kErrPermissionDenied = 70,
  kErrObjectNotSet = 91,
  kErrInvalidNull = 94,
  kErrCannotCreate = 429,
  kErrObjectRequired = 424,
  kErrNoMember = 438,
  kErrArgumentNotOptional = 449,
  kErrWrongArguments = 450,
  kErrNotCollection = 451,
  kErrUndefinedVariable = 500,
  kErrIllegalAssignment = 501,
  kErrClassNotDefined = 506,
};

std::string StandardDescription(int32_t number);
[[noreturn]] void Raise(int32_t number, const std::string& detail = {});

// The ordering of a comparison; Null when either side is Null.
enum class Order { Less, Equal, Greater, Null };

// literal: the operand was written as a literal, which makes the other side convert to its kind.
Order Compare(const Variant& a, const Variant& b, bool aLiteral = false, bool bLiteral = false);

// The operators, resolved from their text once, when the parser meets them: evaluating one never
// compares text. Paren is a parenthesised operand (an argument passed by value), Is the object test.
enum class Op : uint8_t {
  None, Add, Subtract, Multiply, Divide, IntDivide, Mod, Power, Join,
  And, Or, Xor, Eqv, Imp,
  Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual,
  Is, Negate, Not, Paren,
};
// op: lower case ("+", "mod", "and", "=", "is", "not", "()"; "-" is Subtract); None for any other text.
Op OpFromText(const std::string& op);

// Raises the engine's errors (type mismatch, overflow, division by zero).
Variant Binary(Op op, const Variant& a, const Variant& b, bool aLiteral = false, bool bLiteral = false);
Variant Unary(Op op, const Variant& a);  // Negate or Not
// The same by the operator's text, as above.
Variant Binary(const std::string& op, const Variant& a, const Variant& b, bool aLiteral = false,
               bool bLiteral = false);
Variant Unary(const std::string& op, const Variant& a);

// A condition: Null and Empty are false; text must read as a number or True/False.
bool Truth(const Variant& v);
// Text of a value (True/False for booleans); Null is an invalid use of Null.
std::string Text(const Variant& v);
double Real(const Variant& v);
int32_t Long(const Variant& v);
// The value converted to kind vt or the engine's error for the conversion.
Variant Convert(const Variant& v, VARTYPE vt);
bool IsNumber(const Variant& v);
bool IsNumeric(const Variant& v);  // numbers and text that reads as one

}  // namespace kesto::vbs
