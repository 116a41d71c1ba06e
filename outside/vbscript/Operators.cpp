/*
 * Evaluates the script language's operators on Variants and turns every failed conversion or range
 * check into a thrown ScriptError. Binary and Unary take an Op, or operator text that OpFromText
 * maps to one, settle most Null cases and pass the rest to Arithmetic, Logical, Compare or Joined.
 * Arithmetic ranks its operands by Kind, computes in 64-bit integers or doubles, and lets
 * MakeIntegral or CheckedReal pick a result type that holds the value. Convert, Text, Real, Long
 * and Truth are the conversions the operators build on.
 */
#include "outside/vbscript/Operators.h"

#include <cmath>
#include <limits>

#include "outside/vbscript/Library.h"
#include "platform/WinTypes.h"

namespace kesto::vbs {
namespace {

// The kinds arithmetic works in, widest last.
enum class Kind { Byte, Integer, Long, Single, Double, Currency, Date };

bool IsIntegral(Kind k) { return k == Kind::Byte || k == Kind::Integer || k == Kind::Long; }

// Only overflow keeps its own error; any other failed conversion, such as reading "abc" as a
// number, is reported as a type mismatch.
int32_t ErrorNumber(HRESULT hr) {
  if (hr == DISP_E_OVERFLOW) return kErrOverflow;
  return kErrTypeMismatch;
}

// Ranks an operand by the narrowest kind that holds its whole type: a signed byte goes to Integer
// because Byte is unsigned, and a 16-bit unsigned value goes to Long because 65535 passes 32767.
// Empty and Boolean count as Integer. Unsigned 32-bit and all 64-bit integers go to Double, since
// they may not fit a Long.
Kind KindOf(const Variant& v) {
  switch (v.Type()) {
    case VT_UI1: return Kind::Byte;
    case VT_EMPTY:
    case VT_BOOL:
    case VT_I1:
    case VT_I2: return Kind::Integer;
    case VT_I4:
    case VT_UI2:
    case VT_INT: return Kind::Long;
    case VT_R4: return Kind::Single;
    case VT_CY: return Kind::Currency;
    case VT_DATE: return Kind::Date;
    case VT_UI4:
    case VT_UINT:
    case VT_I8:
    case VT_UI8: return Kind::Double;
    default: return Kind::Double;  // text reads as a Double
  }
}

// Starts at the operands' kind and widens until the value fits, never narrowing: Byte 200 + 100
// gives Integer 300, Integer 32767 + 1 gives Long 32768, and Long 2147483647 + 1 gives a Double.
// The `<=` test depends on the order in which Kind is declared.
Variant MakeIntegral(Kind kind, int64_t value) {
  if (kind == Kind::Byte && value >= 0 && value <= 255) return Variant::Integer(VT_UI1, value);
  if (kind <= Kind::Integer && value >= -32768 && value <= 32767) return Variant::Integer(VT_I2, value);
  if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()) {
    return Variant(int32_t(value));
  }
  return Variant(double(value));
}

// Infinity and NaN raise overflow for any kind. A Single result too large for a float is not an
// error: it falls through and comes back as a Double.
Variant CheckedReal(double value, Kind kind) {
  if (!std::isfinite(value)) Raise(kErrOverflow);
  if (kind == Kind::Single && std::fabs(value) <= std::numeric_limits<float>::max()) {
    return Variant::Single(float(value));
  }
  // Date arithmetic that leaves the years 100 to 9999 overflows, as a conversion to a date does.
  if (kind == Kind::Date) {
    // The upper bound is exclusive, so a time of day on the last permitted day, such as
    // 2958465.99, still passes.
    if (!(value >= -657434.0 && value < 2958466.0)) Raise(kErrOverflow);
    return Variant::Date(value);
  }
  return Variant(value);
}

// Reads an operand as a whole number in the Long range; a fraction is rounded by the conversion,
// halves going to the even neighbour (2.5 gives 2, 3.5 gives 4). A larger value raises overflow.
// The result is 64 bits wide so that callers can calculate on it without overflowing.
int64_t Whole(const Variant& v) {
  if (v.Type() == VT_EMPTY) return 0;
  if (v.Type() == VT_I2 || v.Type() == VT_I4 || v.Type() == VT_UI1) return v.IntValue();
  Variant out;
  if (HRESULT hr = VariantChangeType(out, v, 0, VT_I4); FAILED(hr)) Raise(ErrorNumber(hr));
  return out.I4();
}

bool IsText(const Variant& v) { return v.Type() == VT_BSTR; }
bool IsNull(const Variant& v) { return v.Type() == VT_NULL; }

// Text in arithmetic reads as a Double, converted into `converted`; any other number is used as it is.
const Variant& AsNumber(const Variant& v, Variant& converted) {
  if (!IsText(v)) {
    if (v.Type() == VT_DISPATCH || v.IsArray() || v.Type() == VT_ERROR) Raise(kErrTypeMismatch);
    return v;
  }
  // The returned reference points either at `v` or at the caller's `converted`, so both must
  // outlive its use.
  converted = Convert(v, VT_R8);
  return converted;
}

// Returns a copy, because a reference to the local `converted` would dangle.
Variant AsNumber(const Variant& v) {
  Variant converted;
  return AsNumber(v, converted);
}

// Expects operands that are not Null; Binary answers Null before calling.
Variant Arithmetic(Op op, const Variant& x, const Variant& y) {
  Variant convertedA, convertedB;
  const Variant& a = AsNumber(x, convertedA);
  const Variant& b = AsNumber(y, convertedB);
  Kind ka = KindOf(a);
  Kind kb = KindOf(b);
  Kind kind = std::max(ka, kb);
  if (op == Op::Divide) {
    const double d = Real(b);
    // Zero over zero raises overflow, while any other number over zero raises division by zero.
    if (d == 0) Raise(Real(a) == 0 ? kErrOverflow : kErrDivisionByZero);
    return CheckedReal(Real(a) / d, kind == Kind::Single ? Kind::Single : Kind::Double);
  }
  if (op == Op::IntDivide || op == Op::Mod) {
    const int64_t l = Whole(a);
    const int64_t r = Whole(b);
    if (r == 0) Raise(kErrDivisionByZero);
    const Kind k = (ka <= Kind::Integer && kb <= Kind::Integer) ? std::max(ka, kb) : Kind::Long;
    return MakeIntegral(k, op == Op::Mod ? l % r : l / r);
  }
  if (op == Op::Power) {
    const double r = std::pow(Real(a), Real(b));
    // NaN, as from -8 ^ 0.5, must be caught here, or CheckedReal would report it as overflow. An
    // infinite result, as from 0 ^ -1, is left for CheckedReal to refuse.
    if (std::isnan(r)) Raise(kErrInvalidCall);
    return CheckedReal(r, Kind::Double);
  }
  if (IsIntegral(ka) && IsIntegral(kb)) {
    const int64_t l = a.Type() == VT_EMPTY ? 0 : a.IntValue();
    const int64_t r = b.Type() == VT_EMPTY ? 0 : b.IntValue();
    // Integral kinds are at most 32 bits wide, so even the largest product fits in 64 bits before
    // MakeIntegral chooses the type.
    const int64_t v = op == Op::Add ? l + r : op == Op::Subtract ? l - r : l * r;
    return MakeIntegral(kind, v);
  }
  const double l = Real(a);
  const double r = Real(b);
  const double v = op == Op::Add ? l + r : op == Op::Subtract ? l - r : l * r;
  // A date plus or minus a number stays a Date, but a product is a plain number, and so is the
  // difference of two dates: 15 January minus 1 January gives the Double 14.
  if (kind == Kind::Date && op == Op::Multiply) kind = Kind::Double;
  if (kind == Kind::Date && op == Op::Subtract && ka == Kind::Date && kb == Kind::Date) kind = Kind::Double;
  if (kind == Kind::Currency) kind = Kind::Double;
  return CheckedReal(v, kind);
}

Variant Logical(Op op, const Variant& a, const Variant& b) {
  if (IsNull(a) || IsNull(b)) {
    const Variant& other = IsNull(a) ? b : a;
    // One operand can decide the result despite a Null: False And Null is False, and True Or Null
    // is True.
    if (op == Op::And && !IsNull(other) && !Truth(other)) return Variant::Bool(false);
    if (op == Op::Or && !IsNull(other) && Truth(other) && other.Type() == VT_BOOL) return Variant::Bool(true);
    return Variant::Null();
  }
  const bool booleans = a.Type() == VT_BOOL && b.Type() == VT_BOOL;
  // True is taken as -1, all bits set, so the same bitwise operations serve both truth values and
  // numbers: 6 And 3 is 2, and True And 6 is 6.
  const int64_t l = a.Type() == VT_BOOL ? (a.BoolValue() ? -1 : 0) : Whole(AsNumber(a));
  const int64_t r = b.Type() == VT_BOOL ? (b.BoolValue() ? -1 : 0) : Whole(AsNumber(b));
  int64_t v = 0;
  if (op == Op::And) v = l & r;
  if (op == Op::Or) v = l | r;
  if (op == Op::Xor) v = l ^ r;
  if (op == Op::Eqv) v = ~(l ^ r);
  if (op == Op::Imp) v = ~l | r;
  if (booleans) return Variant::Bool(v != 0);
  const bool narrow = KindOf(a) <= Kind::Integer && KindOf(b) <= Kind::Integer;
  // The casts lose nothing: bitwise operations on sign-extended 16-bit values stay within 16 bits,
  // and Whole limits the others to 32.
  return narrow ? Variant::Integer(VT_I2, int16_t(v)) : Variant(int32_t(v));
}

}  // namespace

std::string StandardDescription(int32_t number) {
  switch (number) {
    case kErrInvalidCall: return "Invalid procedure call or argument";
    case kErrOverflow: return "Overflow";
    case kErrOutOfMemory: return "Out of memory";
    case kErrSubscript: return "Subscript out of range";
    case kErrArrayFixed: return "This array is fixed or temporarily locked";
    case kErrDivisionByZero: return "Division by zero";
    case kErrTypeMismatch: return "Type mismatch";
    case kErrOutOfStack: return "Out of stack space";
    case kErrPermissionDenied: return "Permission denied";
    case kErrObjectNotSet: return "Object variable not set";
    case kErrInvalidNull: return "Invalid use of Null";
    case kErrCannotCreate: return "ActiveX component can't create object";
    case kErrObjectRequired: return "Object required";
    case kErrNoMember: return "Object doesn't support this property or method";
    case kErrArgumentNotOptional: return "Argument not optional";
    case kErrWrongArguments: return "Wrong number of arguments or invalid property assignment";
    case kErrNotCollection: return "Object not a collection";
    case kErrUndefinedVariable: return "Variable is undefined";
    case kErrIllegalAssignment: return "Illegal assignment";
    case kErrClassNotDefined: return "Class not defined";
    default: return "Unknown runtime error";
  }
}

// Does not return, and callers depend on that by carrying on without a check. A detail is appended
// in quotes, as in "Variable is undefined: 'x'".
void Raise(int32_t number, const std::string& detail) {
  std::string text = StandardDescription(number);
  if (!detail.empty()) text += ": '" + detail + "'";
  throw ScriptError{number, std::move(text), "Microsoft VBScript runtime error", false};
}

bool IsNumber(const Variant& v) {
  switch (v.Type()) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_I8: case VT_UI8:
    case VT_INT: case VT_UINT: case VT_R4: case VT_R8: case VT_CY: case VT_DATE: case VT_BOOL: return true;
    default: return false;
  }
}

// Text counts when a trial conversion to Double succeeds, so "12" is numeric and "abc" is not;
// nothing is raised.
bool IsNumeric(const Variant& v) {
  if (IsNumber(v) || v.Type() == VT_EMPTY) return true;
  if (!IsText(v)) return false;
  Variant out;
  return SUCCEEDED(VariantChangeType(out, v, 0, VT_R8));
}

// Null is refused first so that it gets its own error and not a type mismatch. The flag for text
// makes a Boolean read "True" or "False" rather than a number.
Variant Convert(const Variant& v, VARTYPE vt) {
  if (IsNull(v)) Raise(kErrInvalidNull);
  Variant out;
  if (HRESULT hr = VariantChangeType(out, v, vt == VT_BSTR ? VARIANT_ALPHABOOL : 0, vt); FAILED(hr)) {
    Raise(ErrorNumber(hr));
  }
  return out;
}

// Null and Empty are false without an error, but text that cannot convert to a Boolean raises a
// type mismatch.
bool Truth(const Variant& v) {
  if (IsNull(v) || v.Type() == VT_EMPTY) return false;
  if (v.Type() == VT_BOOL) return v.BoolValue() != 0;
  return Convert(v, VT_BOOL).BoolValue() != 0;
}

// Empty gives an empty text, but Null raises through Convert, so a caller that accepts Null must
// replace it first, as the join in Binary does.
std::string Text(const Variant& v) {
  if (v.Type() == VT_EMPTY) return {};
  if (IsText(v)) return v.Str();
  return Convert(v, VT_BSTR).Str();
}

double Real(const Variant& v) {
  if (v.Type() == VT_EMPTY) return 0;
  if (v.Type() == VT_R8 || v.Type() == VT_R4 || v.Type() == VT_DATE) return v.RealValue();
  if (v.Type() == VT_I2 || v.Type() == VT_I4 || v.Type() == VT_UI1) return double(v.IntValue());
  return Convert(v, VT_R8).R8();
}

int32_t Long(const Variant& v) {
  if (v.Type() == VT_EMPTY) return 0;
  return Convert(v, VT_I4).I4();
}

// The literal flags matter only when text meets a number. Against a literal 10, the text "10" is
// read as a number and is equal; against a literal "10", a variable holding 9 becomes "9" and
// sorts after it. If neither is a literal, the number is less whatever the text says. With two
// literals the numeric comparison wins, being tested first.
Order Compare(const Variant& a, const Variant& b, bool aLiteral, bool bLiteral) {
  if (IsNull(a) || IsNull(b)) return Order::Null;
  if (a.Type() == VT_DISPATCH || b.Type() == VT_DISPATCH || a.IsArray() || b.IsArray()) Raise(kErrTypeMismatch);
  auto order = [](auto l, auto r) { return l < r ? Order::Less : l > r ? Order::Greater : Order::Equal; };
  const bool ta = IsText(a);
  const bool tb = IsText(b);
  // Text is compared by character code, so case matters and "B" comes before "a".
  if (ta && tb) return order(a.Str().compare(b.Str()), 0);
  if (ta || tb) {
    const Variant& text = ta ? a : b;
    const Variant& other = ta ? b : a;
    const bool otherLiteral = ta ? bLiteral : aLiteral;
    const bool textLiteral = ta ? aLiteral : bLiteral;
    Order o;
    if (other.Type() == VT_EMPTY) {
      o = order(text.Str().compare(""), 0);
    } else if (otherLiteral) {
      o = order(Real(text), Real(other));  // the text takes the literal's kind
    } else if (textLiteral) {
      o = order(text.Str().compare(Text(other)), 0);
    } else {
      o = Order::Greater;  // a number is less than any text
    }
    // `o` describes the text against the other value, so it is reversed when the text was the
    // right operand: for 5 against a text variable, Greater becomes Less.
    if (ta) return o;
    return o == Order::Less ? Order::Greater : o == Order::Greater ? Order::Less : o;
  }
  return order(Real(a), Real(b));
}

namespace {

// Joined text is built text: a script that doubles a text in a loop meets the bound, not the end of
// memory.
Variant Joined(std::string left, const std::string& right) {
  if (left.size() + right.size() > kMaxBuiltText) Raise(kErrOutOfMemory);
  left += right;
  return Variant(std::move(left));
}

}  // namespace

// The match is exact, so word operators must arrive in lower case. Unknown text gives Op::None,
// which Binary and Unary refuse as an invalid call. "-" is always Subtract here.
Op OpFromText(const std::string& op) {
  static const std::pair<const char*, Op> kTable[] = {
      {"+", Op::Add},         {"-", Op::Subtract},    {"*", Op::Multiply},      {"/", Op::Divide},
      {"\\", Op::IntDivide},  {"mod", Op::Mod},       {"^", Op::Power},         {"&", Op::Join},
      {"and", Op::And},       {"or", Op::Or},         {"xor", Op::Xor},         {"eqv", Op::Eqv},
      {"imp", Op::Imp},       {"=", Op::Equal},       {"<>", Op::NotEqual},     {"<", Op::Less},
      {">", Op::Greater},     {"<=", Op::LessEqual},  {">=", Op::GreaterEqual}, {"is", Op::Is},
      {"not", Op::Not},       {"()", Op::Paren},
  };
  for (const auto& [text, code] : kTable)
    if (op == text) return code;
  return Op::None;
}

Variant Binary(Op op, const Variant& a, const Variant& b, bool aLiteral, bool bLiteral) {
  switch (op) {
    case Op::Join: {
      if (IsNull(a) && IsNull(b)) return Variant::Null();
      // Texts too long together are refused before either is copied.
      const size_t given = (IsText(a) ? a.Str().size() : 0) + (IsText(b) ? b.Str().size() : 0);
      if (given > kMaxBuiltText) Raise(kErrOutOfMemory);
      // Null joins as empty text when the other side is not Null. Numbers have no text length
      // until Text converts them, so Joined measures the total again.
      return Joined(IsNull(a) ? std::string() : Text(a), IsNull(b) ? std::string() : Text(b));
    }
    case Op::And:
    case Op::Or:
    case Op::Xor:
    case Op::Eqv:
    case Op::Imp: return Logical(op, a, b);
    case Op::Equal:
    case Op::NotEqual:
    case Op::Less:
    case Op::Greater:
    case Op::LessEqual:
    case Op::GreaterEqual: {
      const Order o = Compare(a, b, aLiteral, bLiteral);
      if (o == Order::Null) return Variant::Null();
      bool r = false;
      switch (op) {
        case Op::Equal: r = o == Order::Equal; break;
        case Op::NotEqual: r = o != Order::Equal; break;
        case Op::Less: r = o == Order::Less; break;
        case Op::Greater: r = o == Order::Greater; break;
        case Op::LessEqual: r = o != Order::Greater; break;
        default: r = o != Order::Less; break;
      }
      return Variant::Bool(r);
    }
    case Op::Add:
    case Op::Subtract:
    case Op::Multiply:
    case Op::Divide:
    case Op::IntDivide:
    case Op::Mod:
    case Op::Power:
      if (IsNull(a) || IsNull(b)) return Variant::Null();
      if (op == Op::Add) {
        // "+" joins only when both sides are text or one is text and the other Empty: "1" + "2" is
        // "12", but "1" + 2 goes to Arithmetic and gives 3.
        if (IsText(a) && (IsText(b) || b.Type() == VT_EMPTY)) return Joined(a.Str(), b.Str());
        if (IsText(b) && a.Type() == VT_EMPTY) return b;
      }
      return Arithmetic(op, a, b);
    default: Raise(kErrInvalidCall);
  }
}

Variant Unary(Op op, const Variant& a) {
  if (op != Op::Not && op != Op::Negate) Raise(kErrInvalidCall);
  if (IsNull(a)) return Variant::Null();
  if (op == Op::Not) {
    // Only a Boolean is flipped logically. A number gets its bitwise complement, so Not 5 is -6,
    // which still counts as true.
    if (a.Type() == VT_BOOL) return Variant::Bool(a.BoolValue() == 0);
    const Variant n = AsNumber(a);
    if (KindOf(n) <= Kind::Integer) return Variant::Integer(VT_I2, int16_t(~Whole(n)));
    return Variant(int32_t(~Whole(n)));
  }
  const Variant n = AsNumber(a);
  const Kind kind = KindOf(n);
  // A Byte is treated as Integer because it cannot hold a negative value. Negating the Integer
  // -32768 gives the Long 32768.
  if (IsIntegral(kind)) return MakeIntegral(kind == Kind::Byte ? Kind::Integer : kind, -(n.Type() == VT_EMPTY ? 0 : n.IntValue()));
  // The kind is kept, so a negated Date is still a Date and raises overflow if it falls below the
  // lowest permitted day.
  return CheckedReal(-Real(n), kind);
}

Variant Binary(const std::string& op, const Variant& a, const Variant& b, bool aLiteral, bool bLiteral) {
  return Binary(OpFromText(op), a, b, aLiteral, bLiteral);
}

Variant Unary(const std::string& op, const Variant& a) {
  const Op code = OpFromText(op);
  // The table cannot tell negation from subtraction, so "-" is switched to Negate here. Any text
  // other than "-" and "not" ends in an invalid call.
  return Unary(code == Op::Subtract ? Op::Negate : code, a);
}

}  // namespace kesto::vbs
