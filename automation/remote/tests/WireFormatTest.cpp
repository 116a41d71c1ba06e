// The value format of the automation protocol: every kind read back as written, and reads that fail
// on bytes that do not add up.

#include <gtest/gtest.h>

#include "automation/remote/WireFormat.h"
#include "platform/Dispatch.h"

namespace kesto::remote {
namespace {

// The first write has no marker and takes six bytes, two of type and four of number. The second
// write passes true, so its value starts with the by-reference marker. Both carry the 5 itself, so
// the reader never needs the target.
TEST(WireFormatTest, AReferenceTravelsAsWhatItRefersToAndAnArgumentByReferenceIsMarked) {
  Variant target(int32_t(5));
  WireWriter out;
  ASSERT_TRUE(WriteValue(out, Variant::RefTo(&target), nullptr));
  ASSERT_TRUE(WriteValue(out, Variant::RefTo(&target), nullptr, true));
  std::vector<uint8_t> bytes = out.Take();
  WireReader in(bytes);
  Variant first, second;
  // Starts as true so that the first read proves ReadValue clears the flag for a plain value
  // instead of leaving it alone.
  bool reference = true;
  ASSERT_EQ(ReadValue(in, first, nullptr, true, &reference), ReadFault::None);
  EXPECT_FALSE(reference);
  ASSERT_EQ(ReadValue(in, second, nullptr, true, &reference), ReadFault::None);
  EXPECT_TRUE(reference);
  EXPECT_EQ(first, Variant(int32_t(5)));
  EXPECT_EQ(second, Variant(int32_t(5)));
  EXPECT_TRUE(in.AtEnd());
  // Where references are not allowed the marker is no type at all.
  WireReader strict(bytes, 6);
  // Reading starts at offset 6, just past the first value, so the marked one comes first. Without
  // the argument that allows references, the same bytes that were read above are refused.
  EXPECT_EQ(ReadValue(strict, second, nullptr), ReadFault::Malformed);
}

TEST(WireFormatTest, AnObjectWithoutAHandleAndARawReferenceDoNotTravel) {
  WireWriter out;
  // Lives on the stack, so AddRef and Release return a fixed count and never delete.
  struct Null : IDispatch {
    unsigned long AddRef() override { return 1; }
    unsigned long Release() override { return 1; }
    HRESULT GetIDsOfNames(std::string_view, DISPID&) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, WORD, std::span<const Variant>, Variant*, ExcepInfo*, uint32_t*) override { return E_NOTIMPL; }
  } object;
  // An object can travel only as a number. Writing fails with no function to supply a handle, and
  // also when the function returns an empty optional; with handle 4 it succeeds.
  EXPECT_FALSE(WriteValue(out, Variant::Dispatch(&object), nullptr));
  EXPECT_FALSE(WriteValue(out, Variant::Dispatch(&object), [](IDispatch*) { return std::optional<uint32_t>(); }));
  EXPECT_TRUE(WriteValue(out, Variant::Dispatch(&object), [](IDispatch*) { return std::optional<uint32_t>(4); }));
  EXPECT_TRUE(WriteValue(out, Variant::Dispatch(nullptr), nullptr)) << "no object travels as handle 0";
}

// A malformed value and an unknown handle are separate faults. In the handle case the bytes are
// complete and only the lookup of 7 fails. The plain I4 at the end shows that the reader does not
// simply refuse everything.
TEST(WireFormatTest, BytesThatDoNotAddUpAreMalformedAndUnknownHandlesAreBad) {
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    ReadFault fault;
  } cases[] = {
      {"nothing", {}, ReadFault::Malformed},
      {"half a type", {3}, ReadFault::Malformed},
      {"an I4 cut short", {3, 0, 1, 2}, ReadFault::Malformed},
      {"no such type", {0x0E, 0}, ReadFault::Malformed},
      {"a by-reference flag of its own", {0x03, 0x40, 1, 0, 0, 0}, ReadFault::Malformed},
      {"a text past the end", {8, 0, 5, 0, 0, 0, 'a', 'b'}, ReadFault::Malformed},
      {"an array of no dimension", {0x0C, 0x20, 0, 0}, ReadFault::Malformed},
      {"an array of empties", {0x00, 0x20, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, ReadFault::Malformed},
      {"a byte array longer than its bytes", {0x11, 0x20, 1, 0, 9, 0, 0, 0, 0, 0, 0, 0, 1, 2}, ReadFault::Malformed},
      {"a huge element count", {0x0C, 0x20, 2, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
       ReadFault::Malformed},
      {"arrays nested five deep",
       {0x0C, 0x20, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x0C, 0x20, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x0C, 0x20, 1, 0, 1, 0, 0, 0,
        0, 0, 0, 0, 0x0C, 0x20, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x0C, 0x20, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 1, 0, 0, 0},
       ReadFault::Malformed},
      {"an unknown handle", {9, 0, 7, 0, 0, 0}, ReadFault::BadHandle},
      {"an I4", {3, 0, 1, 0, 0, 0}, ReadFault::None},
  };
  for (const auto& c : cases) {
    WireReader in(c.bytes);
    Variant value;
    // The lookup knows no object, so any handle other than 0 that reaches it is unknown. It
    // matters only to the handle case, as the other cases fail earlier or hold no object.
    EXPECT_EQ(ReadValue(in, value, [](uint32_t) -> IDispatch* { return nullptr; }), c.fault) << c.what;
  }
}

}  // namespace
}  // namespace kesto::remote
