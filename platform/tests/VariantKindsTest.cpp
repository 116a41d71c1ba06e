// The automation kinds beyond the basic ones: integer widths, single, currency, dates, errors,
// dispatch values, arrays and references.
#include "platform/Dispatch.h"
#include "platform/Variant.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace kesto;

namespace {

// One row of the conversion table; rows that expect a failure leave the expected value empty,
// because the output must then stay as it was.
struct Conversion {
  const char* what;
  Variant from;
  VARTYPE to;
  HRESULT hr;
  Variant expected;  // when hr is S_OK
};

// A dispatch object whose default member answers a fixed value.
class ValueObject : public DispatchObject {
public:
  explicit ValueObject(Variant value) : m_value(std::move(value)) {}
  Variant Get(const DispatchArgs&) { return m_value; }

protected:
  // The table is a function-local static, built on first use and shared by all instances; the
  // value itself is reached through Get on each object.
  const DispatchTable& Table() const override {
    static const DispatchTable table =
        MemberList<ValueObject>().ReadOnly("Value", VT_VARIANT, &ValueObject::Get).Default("Value").Build();
    return table;
  }

private:
  Variant m_value;
};

}  // namespace

TEST(VariantKindsTest, ChangeTypeFollowsTheAutomationRules) {
  IDispatch* seven = new ValueObject(Variant(7));
  // Its default member answers a null object, so there is no plain value for a conversion to end
  // at.
  IDispatch* noDefault = new ValueObject(Variant::Dispatch(nullptr));
  // Currency counts ten-thousandths: 1.23456 becomes 12345.6 and rounds to 12346, while 25000
  // stands for 2.5 and rounds half to even to 2. Dates count days from 1899-12-30 with the time as
  // a fraction, so 36526.25 is 2000-01-01 06:00. Variant::Integer takes a signed 64-bit value, so
  // the largest UI8 is written as -1.
  const Conversion cases[] = {
      // Each integer width has its own range; reals round half to even on the way in.
      {"I2 top", Variant(32767), VT_I2, S_OK, Variant::Integer(VT_I2, 32767)},
      {"I2 past top", Variant(32768), VT_I2, DISP_E_OVERFLOW, {}},
      {"I2 from text", Variant("-32768"), VT_I2, S_OK, Variant::Integer(VT_I2, -32768)},
      {"I1 past bottom", Variant(-129), VT_I1, DISP_E_OVERFLOW, {}},
      {"UI1 negative", Variant(-1), VT_UI1, DISP_E_OVERFLOW, {}},
      {"UI1 2.5", Variant(2.5), VT_UI1, S_OK, Variant::Integer(VT_UI1, 2)},
      {"UI2 top", Variant(65535.4), VT_UI2, S_OK, Variant::Integer(VT_UI2, 65535)},
      {"UI4 from text", Variant("4294967295"), VT_UI4, S_OK, Variant::Integer(VT_UI4, 4294967295LL)},
      {"I8 exact from text", Variant("9223372036854775807"), VT_I8, S_OK,
       Variant::Integer(VT_I8, std::numeric_limits<int64_t>::max())},
      {"UI8 to text", Variant::Integer(VT_UI8, -1), VT_BSTR, S_OK, Variant("18446744073709551615")},
      {"INT is I4 wide", Variant(2147483648.0), VT_INT, DISP_E_OVERFLOW, {}},
      {"BOOL to I2", Variant::Bool(true), VT_I2, S_OK, Variant::Integer(VT_I2, -1)},
      // Single, currency and dates.
      {"R4 from R8", Variant(0.5), VT_R4, S_OK, Variant::Single(0.5f)},
      {"R4 overflow", Variant(1e39), VT_R4, DISP_E_OVERFLOW, {}},
      {"R4 to text", Variant::Single(0.1f), VT_BSTR, S_OK, Variant("0.1")},
      {"CY from R8", Variant(1.23456), VT_CY, S_OK, Variant::Currency(12346)},
      {"CY from a negative R8", Variant(-0.125), VT_CY, S_OK, Variant::Currency(-1250)},
      {"CY range", Variant(1e15), VT_CY, DISP_E_OVERFLOW, {}},
      {"CY to I4 rounds", Variant::Currency(25000), VT_I4, S_OK, Variant(2)},
      {"CY to text", Variant::Currency(-125000), VT_BSTR, S_OK, Variant("-12.5")},
      {"CY from text", Variant("3.25"), VT_CY, S_OK, Variant::Currency(32500)},
      {"CY to I8 exactly", Variant::Currency(std::numeric_limits<int64_t>::max()), VT_I8, S_OK,
       Variant::Integer(VT_I8, 922337203685478)},
      {"I8 to CY past its range", Variant::Integer(VT_I8, std::numeric_limits<int64_t>::max()), VT_CY,
       DISP_E_OVERFLOW, {}},
      {"UI8 top from text", Variant("18446744073709551615"), VT_UI8, S_OK, Variant::Integer(VT_UI8, -1)},
      {"DATE from text", Variant("2000-01-01"), VT_DATE, S_OK, Variant::Date(36526.0)},
      {"DATE with time", Variant("1899-12-30 12:00"), VT_DATE, S_OK, Variant::Date(0.5)},
      {"DATE to text", Variant::Date(36526.25), VT_BSTR, S_OK, Variant("2000-01-01 06:00:00")},
      {"DATE out of range", Variant(3e6), VT_DATE, DISP_E_OVERFLOW, {}},
      {"DATE bad text", Variant("2000-13-01"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
      // Errors, nulls and objects convert to nothing else.
      {"ERROR to I4", Variant::Missing(), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {"ERROR to text", Variant::Error(5), VT_BSTR, DISP_E_TYPEMISMATCH, {}},
      {"NULL to I4", Variant::Null(), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {"I4 to ERROR", Variant(1), VT_ERROR, DISP_E_TYPEMISMATCH, {}},
      {"text to DISPATCH", Variant("x"), VT_DISPATCH, DISP_E_TYPEMISMATCH, {}},
      {"object by its default member", Variant::Dispatch(seven), VT_BSTR, S_OK, Variant("7")},
      {"object to I2", Variant::Dispatch(seven), VT_I2, S_OK, Variant::Integer(VT_I2, 7)},
      {"object without a value", Variant::Dispatch(noDefault), VT_I4, DISP_E_TYPEMISMATCH, {}},
      // Unknown kinds and references as targets.
      {"unknown kind", Variant(1), VARTYPE(14), DISP_E_BADVARTYPE, {}},
      {"by-reference target", Variant(1), VARTYPE(VT_I4 | VT_BYREF), DISP_E_BADVARTYPE, {}},
  };
  for (const Conversion& c : cases) {
    // Starts with a recognisable value so that a failed conversion can be shown to leave the
    // output alone.
    Variant out("untouched");
    HRESULT hr = VariantChangeType(out, c.from, 0, c.to);
    EXPECT_EQ(hr, c.hr) << c.what;
    EXPECT_EQ(out, c.hr == S_OK ? c.expected : Variant("untouched")) << c.what;
  }
  // Gives up the reference from new; the rows in cases hold their own until the test returns.
  seven->Release();
  noDefault->Release();
}

TEST(VariantKindsTest, ReferencesAreReadAndWrittenThroughToTheEnd) {
  int16_t shortValue = 12;
  std::string text = "abc";
  Variant target(5);
  Variant middle = Variant::RefTo(&target);
  // The chain runs outer to middle to target, so reading the 5 takes two steps.
  Variant outer = Variant::RefTo(&middle);

  // A conversion reads what a reference points at, through a chain of VARIANT references.
  Variant out;
  ASSERT_EQ(VariantChangeType(out, outer, 0, VT_BSTR), S_OK);
  EXPECT_EQ(out, Variant("5"));
  ASSERT_EQ(VariantChangeType(out, Variant::ByRef(VT_I2, &shortValue), 0, VT_I4), S_OK);
  EXPECT_EQ(out, Variant(12));
  // Comparing addresses shows that the end of the chain itself is returned, not a copy of it.
  EXPECT_EQ(&FollowReferences(outer), &target);
  EXPECT_EQ(Variant::ByRef(VT_BSTR, &text).Dereferenced(), Variant("abc"));

  // Writing through a chain lands at its end, converted to the referenced kind.
  ASSERT_EQ(outer.AssignThroughRef(Variant(2.5)), S_OK);
  // The end of this chain is a whole Variant, so it takes the 2.5 unchanged instead of converting
  // it to the integer kind it held before.
  EXPECT_EQ(target, Variant(2.5));
  EXPECT_EQ(middle.Type(), VT_VARIANT | VT_BYREF) << "the chain itself stays";
  ASSERT_EQ(Variant::ByRef(VT_I2, &shortValue).AssignThroughRef(Variant("-3")), S_OK);
  EXPECT_EQ(shortValue, -3);
  // 70000 does not fit 16 bits, and the failed write must leave the earlier -3 in place.
  EXPECT_EQ(Variant::ByRef(VT_I2, &shortValue).AssignThroughRef(Variant(70000)), DISP_E_OVERFLOW);
  EXPECT_EQ(shortValue, -3);
  // A plain value refers to nothing, so there is nowhere to write.
  EXPECT_EQ(Variant(1).AssignThroughRef(Variant(2)), DISP_E_TYPEMISMATCH);

  // A chain that loops back on itself ends instead of running for ever.
  Variant a, b;
  a = Variant::RefTo(&b);
  b = Variant::RefTo(&a);
  // With a and b pointing at each other there is no final value, so the result is still a
  // reference. The conversion below treats that as empty, which gives 0 for VT_I4.
  EXPECT_EQ(FollowReferences(a).Type(), VT_VARIANT | VT_BYREF);
  EXPECT_EQ(VariantChangeType(out, a, 0, VT_I4), S_OK) << "an endless chain reads as empty";
  EXPECT_EQ(out, Variant(0));
}

TEST(VariantKindsTest, SafeArrayIndexesColumnMajorWithinItsBounds) {
  // Each pair is an element count and a lower bound: {2, 1} covers indices 1 to 2 and {3, -1}
  // covers -1 to 1, giving 2 * 3 = 6 elements.
  std::optional<SafeArray> made = SafeArray::Create(VT_I4, {{2, 1}, {3, -1}});
  ASSERT_TRUE(made);
  SafeArray& array = *made;
  EXPECT_EQ(array.Dimensions(), 2u);
  EXPECT_EQ(array.TotalElements(), 6u);
  int32_t lower = 0, upper = 0;
  // Dimensions are numbered from 1, so 2 is the last one here and 3 is refused.
  EXPECT_EQ(array.GetLBound(2, lower), S_OK);
  EXPECT_EQ(array.GetUBound(2, upper), S_OK);
  EXPECT_EQ(lower, -1);
  EXPECT_EQ(upper, 1);
  EXPECT_EQ(array.GetLBound(3, lower), DISP_E_BADINDEX);

  // The first index runs fastest: (2, -1) is the second element, (1, 0) the third.
  const int32_t second[] = {2, -1};
  // The flat position is (first - 1) + (second + 1) * 2, so (2, -1) lands at 1 and (1, 0) at 2.
  // GetAt below takes these zero-based positions.
  const int32_t third[] = {1, 0};
  ASSERT_EQ(array.PutElement(second, Variant("42")), S_OK);
  ASSERT_EQ(array.PutElement(third, Variant(7.0)), S_OK);
  Variant element;
  ASSERT_EQ(array.GetAt(1, element), S_OK);
  EXPECT_EQ(element, Variant(42)) << "elements are kept in the array's kind";
  ASSERT_EQ(array.GetAt(2, element), S_OK);
  EXPECT_EQ(element, Variant(7));

  // Indices out of bounds, a wrong count, and values that do not convert change nothing.
  const int32_t belowBound[] = {0, 0};
  // The first index is valid but the second is one above its upper bound of 1; in belowBound it is
  // the first index that lies under its lower bound.
  const int32_t pastBound[] = {1, 2};
  const int32_t oneIndex[] = {1};
  EXPECT_EQ(array.GetElement(belowBound, element), DISP_E_BADINDEX);
  EXPECT_EQ(array.GetElement(pastBound, element), DISP_E_BADINDEX);
  EXPECT_EQ(array.GetElement(oneIndex, element), DISP_E_BADINDEX);
  EXPECT_EQ(array.PutElement(third, Variant("seven")), DISP_E_TYPEMISMATCH);
  // Flat positions run from 0 to 5, so 6 is the first one past the end.
  EXPECT_EQ(array.GetAt(6, element), DISP_E_BADINDEX);
  ASSERT_EQ(array.GetElement(third, element), S_OK);
  EXPECT_EQ(element, Variant(7));

  // Shapes the layer refuses.
  EXPECT_FALSE(SafeArray::Create(VT_I4, {}));
  EXPECT_FALSE(SafeArray::Create(VT_I4, {{1, 0}, {1, 0}, {1, 0}, {1, 0}}));
  EXPECT_FALSE(SafeArray::Create(VT_EMPTY, {{1, 0}}));
  // The three counts multiply to nearly 2^96, more than a 64-bit size can hold.
  EXPECT_FALSE(SafeArray::Create(VT_UI1, {{0xFFFFFFFF, 0}, {0xFFFFFFFF, 0}, {0xFFFFFFFF, 0}}));
  // Two elements from the largest 32-bit lower bound would need an upper bound one past what
  // int32_t can hold.
  EXPECT_FALSE(SafeArray::Create(VT_I4, {{2, std::numeric_limits<int32_t>::max()}}));
}

TEST(VariantKindsTest, ByteArraysKeepBytesAndReadAsValues) {
  std::optional<SafeArray> made = SafeArray::Create(VT_UI1, {{4, 0}, {2, 0}});
  ASSERT_TRUE(made);
  // Both dimensions start at 0, so this is flat position 3 + 1 * 4 = 7, the last of the eight
  // bytes.
  const int32_t at[] = {3, 1};
  ASSERT_EQ(made->PutElement(at, Variant(200)), S_OK);
  // 256 is one more than a byte holds; the refused write must leave the 200 that is checked below.
  EXPECT_EQ(made->PutElement(at, Variant(256)), DISP_E_OVERFLOW);
  EXPECT_EQ(made->Bytes().size(), 8u);
  EXPECT_EQ(made->Bytes()[7], 200);
  Variant element;
  ASSERT_EQ(made->GetElement(at, element), S_OK);
  EXPECT_EQ(element, Variant::Integer(VT_UI1, 200));

  // The byte array of the older callers is the same one-dimensional array.
  Variant bytes(std::vector<BYTE>{1, 2, 3});
  ASSERT_NE(bytes.ArrayValue(), nullptr);
  EXPECT_EQ(bytes.ArrayValue()->ElementCount(1), 3u);
  Variant copy = bytes;
  // Writes through the copy, so a buffer shared between the two values would show up in the
  // original.
  copy.ArrayValue()->Bytes()[0] = 9;
  EXPECT_EQ(bytes.Bytes()[0], 1) << "a copied value has its own array";
}

TEST(VariantKindsTest, DispatchValuesHoldOneReference) {
  IDispatch* object = new ValueObject(Variant(1));
  object->AddRef();  // the test's own, to watch the count
  {
    Variant held = Variant::Dispatch(object);
    Variant copy = held;
    Variant moved = std::move(copy);
    // One reference from new, one for the test, one in held and one in moved make 4, and this
    // AddRef makes 5. The move hands over the reference of copy instead of adding one.
    EXPECT_EQ(object->AddRef(), 5u);
    object->Release();
  }
  // Leaving the scope dropped the references of held and moved, taking the count to 2; this gives
  // back the test's own, and the last Release the one from new.
  EXPECT_EQ(object->Release(), 1u);
  object->Release();
}
