/*
 * Checks two value helpers through their public functions: conversion and equality of tagged
 * Variant values, and the text form of GUIDs. Conversions run from one table whose rows carry the
 * source, the target type, the flags and the outcome, and a single loop judges both the result
 * code and what happened to the destination. The GUID tests work in both directions, formatting a
 * record, parsing text back and comparing, with malformed texts mixed in. The tests share no
 * state, so their order does not matter.
 */
#include "platform/Guid.h"
#include "platform/Variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

using namespace kesto;

namespace {

std::string Describe(const Variant& v) {
  switch (v.Type()) {
    case VT_EMPTY: return "empty";
    case VT_I4: return "I4 " + std::to_string(v.I4());
    case VT_R8: return "R8 " + std::to_string(v.R8());
    case VT_BOOL: return "BOOL " + std::to_string(v.BoolValue());
    case VT_BSTR: return "BSTR \"" + v.Str() + "\"";
    default: return "bytes x" + std::to_string(v.Bytes().size());
  }
}

// One row of the conversion table. Failing rows leave expected as {}, and the loop does not look
// at it for them.
struct Conversion {
  Variant from;
  VARTYPE to;
  uint16_t flags;
  HRESULT hr;
  Variant expected;  // when hr is S_OK
};

// The int32 limits combine range and rounding. 2147483647.5 ties to the even 2147483648, which no
// longer fits, so it overflows, while -2147483648.5 ties to the even -2147483648 and succeeds.
// Underflow is not treated like overflow: "1e-400" becomes 0 with S_OK, but "1e400" fails.
TEST(VariantTest, ChangeTypeFollowsTheAutomationRules) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const VARTYPE bytes = VT_ARRAY | VT_UI1;
  const Conversion cases[] = {
      // Text to numbers: blanks, signs, fractions and exponents; R8 to I4 rounds half to even.
      {Variant("12"), VT_I4, 0, S_OK, Variant(12)},
      {Variant(" 1.5"), VT_R8, 0, S_OK, Variant(1.5)},
      {Variant("\t-3e2 "), VT_R8, 0, S_OK, Variant(-300.0)},
      {Variant("+7"), VT_I4, 0, S_OK, Variant(7)},
      {Variant(".5"), VT_R8, 0, S_OK, Variant(0.5)},
      {Variant("2.5"), VT_I4, 0, S_OK, Variant(2)},
      {Variant("3.5"), VT_I4, 0, S_OK, Variant(4)},
      {Variant("-2147483648"), VT_I4, 0, S_OK, Variant(std::numeric_limits<int32_t>::min())},
      {Variant("2147483647"), VT_I4, 0, S_OK, Variant(std::numeric_limits<int32_t>::max())},
      {Variant("2147483648"), VT_I4, 0, DISP_E_OVERFLOW, {}},
      {Variant("3000000000"), VT_I4, 0, DISP_E_OVERFLOW, {}},
      {Variant("1e400"), VT_R8, 0, DISP_E_OVERFLOW, {}},
      {Variant("1e-400"), VT_R8, 0, S_OK, Variant(0.0)},
      {Variant("abc"), VT_I4, 0, DISP_E_TYPEMISMATCH, {}},
      {Variant(""), VT_I4, 0, DISP_E_TYPEMISMATCH, {}},
      {Variant("  "), VT_R8, 0, DISP_E_TYPEMISMATCH, {}},
      {Variant("12abc"), VT_I4, 0, DISP_E_TYPEMISMATCH, {}},
      {Variant("1.2.3"), VT_R8, 0, DISP_E_TYPEMISMATCH, {}},
      {Variant("1e"), VT_R8, 0, DISP_E_TYPEMISMATCH, {}},
      {Variant("."), VT_R8, 0, DISP_E_TYPEMISMATCH, {}},
      {Variant("nan"), VT_R8, 0, DISP_E_TYPEMISMATCH, {}},
      {Variant("inf"), VT_R8, 0, DISP_E_TYPEMISMATCH, {}},
      {Variant("0x10"), VT_I4, 0, DISP_E_TYPEMISMATCH, {}},
      // Text to BOOL.
      {Variant("True"), VT_BOOL, 0, S_OK, Variant::Bool(true)},
      {Variant("false"), VT_BOOL, 0, S_OK, Variant::Bool(false)},
      {Variant(" TRUE "), VT_BOOL, 0, S_OK, Variant::Bool(true)},
      {Variant("0"), VT_BOOL, 0, S_OK, Variant::Bool(false)},
      {Variant("-1"), VT_BOOL, 0, S_OK, Variant::Bool(true)},
      {Variant("yes"), VT_BOOL, 0, DISP_E_TYPEMISMATCH, {}},
      // R8 to I4.
      {Variant(0.5), VT_I4, 0, S_OK, Variant(0)},
      {Variant(1.5), VT_I4, 0, S_OK, Variant(2)},
      {Variant(-1.5), VT_I4, 0, S_OK, Variant(-2)},
      {Variant(-2.5), VT_I4, 0, S_OK, Variant(-2)},
      {Variant(2.4999), VT_I4, 0, S_OK, Variant(2)},
      {Variant(2147483647.4), VT_I4, 0, S_OK, Variant(2147483647)},
      {Variant(2147483647.5), VT_I4, 0, DISP_E_OVERFLOW, {}},
      {Variant(-2147483648.5), VT_I4, 0, S_OK, Variant(std::numeric_limits<int32_t>::min())},
      {Variant(-2147483648.6), VT_I4, 0, DISP_E_OVERFLOW, {}},
      {Variant(1e10), VT_I4, 0, DISP_E_OVERFLOW, {}},
      {Variant(nan), VT_I4, 0, DISP_E_OVERFLOW, {}},
      // Numbers to text.
      {Variant(42), VT_BSTR, 0, S_OK, Variant("42")},
      {Variant(-7), VT_BSTR, 0, S_OK, Variant("-7")},
      {Variant(1.5), VT_BSTR, 0, S_OK, Variant("1.5")},
      {Variant(0.1), VT_BSTR, 0, S_OK, Variant("0.1")},
      {Variant(1.0 / 3), VT_BSTR, 0, S_OK, Variant("0.333333333333333")},
      {Variant(100.0), VT_BSTR, 0, S_OK, Variant("100")},
      {Variant(1e20), VT_BSTR, 0, S_OK, Variant("1E+20")},
      {Variant(-0.0), VT_BSTR, 0, S_OK, Variant("0")},
      // BOOL both ways.
      {Variant::Bool(true), VT_I4, 0, S_OK, Variant(-1)},
      {Variant::Bool(true), VT_R8, 0, S_OK, Variant(-1.0)},
      {Variant::Bool(true), VT_BSTR, 0, S_OK, Variant("-1")},
      {Variant::Bool(false), VT_BSTR, 0, S_OK, Variant("0")},
      {Variant::Bool(true), VT_BSTR, VARIANT_ALPHABOOL, S_OK, Variant("True")},
      {Variant::Bool(false), VT_BSTR, VARIANT_ALPHABOOL, S_OK, Variant("False")},
      {Variant(0), VT_BOOL, 0, S_OK, Variant::Bool(false)},
      {Variant(5), VT_BOOL, 0, S_OK, Variant::Bool(true)},
      {Variant(0.25), VT_BOOL, 0, S_OK, Variant::Bool(true)},
      // Empty is every kind's zero.
      {Variant(), VT_I4, 0, S_OK, Variant(0)},
      {Variant(), VT_R8, 0, S_OK, Variant(0.0)},
      {Variant(), VT_BOOL, 0, S_OK, Variant::Bool(false)},
      {Variant(), VT_BSTR, 0, S_OK, Variant("")},
      {Variant(12), VT_EMPTY, 0, S_OK, Variant()},
      // Byte arrays.
      {Variant(std::vector<BYTE>{'h', 'i'}), VT_BSTR, 0, S_OK, Variant("hi")},
      {Variant("hi"), bytes, 0, S_OK, Variant(std::vector<BYTE>{'h', 'i'})},
      {Variant(std::vector<BYTE>{1}), VT_I4, 0, DISP_E_TYPEMISMATCH, {}},
      {Variant(1), bytes, 0, DISP_E_TYPEMISMATCH, {}},
      {Variant(1), VARTYPE(15), 0, DISP_E_BADVARTYPE, {}},
  };
  for (const Conversion& c : cases) {
    // The start value matches no expected result in the table. It therefore exposes both a failed
    // conversion that wrote something and a successful one that wrote nothing.
    Variant out(int32_t(-12345));
    HRESULT hr = VariantChangeType(out, c.from, c.flags, c.to);
    std::string what = Describe(c.from) + " to vt " + std::to_string(c.to);
    EXPECT_EQ(hr, c.hr) << what;
    if (c.hr == S_OK) {
      EXPECT_EQ(out, c.expected) << what << ": got " << Describe(out) << ", want " << Describe(c.expected);
    } else {
      EXPECT_EQ(out, Variant(int32_t(-12345))) << what << ": a failed conversion leaves the destination";
    }
  }
}

// Source and destination are the same object here, so the conversion has to finish reading the
// text before it replaces it. The blanks are lost on the way: "  12 " becomes 12, and that becomes
// "12".
TEST(VariantTest, ConvertsInPlace) {
  Variant v("  12 ");
  EXPECT_EQ(VariantChangeType(v, v, 0, VT_I4), S_OK);
  EXPECT_EQ(v, Variant(12));
  EXPECT_EQ(VariantChangeType(v, v, 0, VT_BSTR), S_OK);
  EXPECT_EQ(v.Str(), "12");
}

TEST(VariantTest, EqualityNeedsTheSameKindAndValue) {
  EXPECT_EQ(Variant(), Variant());
  EXPECT_EQ(Variant("a"), Variant(std::string("a")));
  EXPECT_EQ(Variant::Bool(true), Variant::Bool(true));
  // Equality does not convert. 1 and 1.0 differ by kind, and so do true and -1, although
  // converting true to I4 yields -1.
  EXPECT_NE(Variant(1), Variant(1.0));
  EXPECT_NE(Variant::Bool(true), Variant(-1));
  EXPECT_NE(Variant("1"), Variant(1));
  EXPECT_NE(Variant(), Variant(0));
  EXPECT_NE(Variant(std::vector<BYTE>{'a'}), Variant("a"));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN compares unequal to itself as a double, and wrapping it in a Variant must keep that.
  EXPECT_NE(Variant(nan), Variant(nan));
  // VARIANT_TRUE is -1, not 1, so code comparing BoolValue() with 1 would miss a true value.
  EXPECT_EQ(Variant::Bool(true).BoolValue(), VARIANT_TRUE);
  // An array without elements keeps its array type and does not collapse to VT_EMPTY.
  EXPECT_EQ(Variant(std::vector<BYTE>{}).Type(), VT_ARRAY | VT_UI1);
}

TEST(GuidTest, NewGuidsHaveTheRegistryTextForm) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    std::string text = NewGuidText();
    // 32 hex digits, 4 hyphens and 2 braces make 38. This is an ASSERT because the fixed indices
    // below would otherwise run past a shorter text.
    ASSERT_EQ(text.size(), 38u) << text;
    EXPECT_EQ(text.front(), '{');
    EXPECT_EQ(text.back(), '}');
    for (size_t p = 1; p < 37; ++p) {
      // The groups have 8, 4, 4, 4 and 12 digits. With the brace at 0, the first hyphen falls at 1
      // + 8 = 9, and the next three follow 5 places apart.
      if (p == 9 || p == 14 || p == 19 || p == 24) {
        EXPECT_EQ(text[p], '-') << text;
      } else {
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(text[p])) || (text[p] >= 'A' && text[p] <= 'F')) << text;
      }
    }
    EXPECT_EQ(text[15], '4') << "random GUIDs are version 4: " << text;
    // Index 20 is the first digit of the fourth group. Its top two bits are fixed at binary 10,
    // which leaves 8, 9, A or B.
    EXPECT_NE(std::string("89AB").find(text[20]), std::string::npos) << text;
    GUID parsed;
    ASSERT_TRUE(GuidFromString(text, &parsed));
    EXPECT_EQ(GuidToString(parsed), text);
    seen.insert(text);
  }
  // The set drops duplicates, so a size of 20 means that no text came up twice.
  EXPECT_EQ(seen.size(), 20u);
}

TEST(GuidTest, TextMatchesTheRecordLayout) {
  const GUID g{0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
  // The first three fields print as numbers, but the last eight bytes print in array order and are
  // split after the second: 0x01, 0x23 give the group 0123 and the other six the final group.
  EXPECT_EQ(GuidToString(g), "{01234567-89AB-CDEF-0123-456789ABCDEF}");
  EXPECT_EQ(GuidToString(GUID_NULL), "{00000000-0000-0000-0000-000000000000}");
  EXPECT_TRUE(IsNullGuid(GUID{}));
  EXPECT_FALSE(IsNullGuid(g));
  EXPECT_FALSE(IsNullGuid(NewGuid()));

  // Braces must come as a pair or not at all, and letters may be in either case. In
  // "{0123456-789AB-..." the total length is right but the first hyphen is one place early, so
  // checking the length alone would not be enough.
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"{01234567-89AB-CDEF-0123-456789ABCDEF}", true},
      {"{01234567-89ab-cdef-0123-456789abcdef}", true},
      {"01234567-89AB-CDEF-0123-456789ABCDEF", true},
      {"", false},
      {"{}", false},
      {"{01234567-89AB-CDEF-0123-456789ABCDEF", false},
      {"01234567-89AB-CDEF-0123-456789ABCDEF}", false},
      {"{01234567-89AB-CDEF-0123-456789ABCDEF}}", false},
      {"{0123456-789AB-CDEF-0123-456789ABCDEF}", false},
      {"{01234567-89AB-CDEF-0123-456789ABCDEG}", false},
      {"{01234567+89AB-CDEF-0123-456789ABCDEF}", false},
      {"(01234567-89AB-CDEF-0123-456789ABCDEF)", false},
  };
  for (const Case& c : cases) {
    // Filled with a recognisable value beforehand, so that a parser storing fields as it goes and
    // failing halfway would be noticed.
    GUID parsed{1, 2, 3, {}};
    EXPECT_EQ(GuidFromString(c.text, &parsed), c.ok) << c.text;
    const GUID untouched{1, 2, 3, {}};
    EXPECT_EQ(parsed, c.ok ? g : untouched) << c.text;
  }
}

}  // namespace
