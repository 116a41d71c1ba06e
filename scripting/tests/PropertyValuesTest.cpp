/*
 * Sends property values and sets through an in-memory archive and back, and feeds the readers
 * handmade records of older, unknown and damaged forms. Store runs a writer over a fresh stream
 * and returns its bytes, which each test then loads through an archive of its own. A value's
 * record holds version, property type, options and name in that order, then the value, so the
 * handmade records have to keep to it. The last test needs no archive and covers reading, writing
 * and removing by name.
 */
#include <gtest/gtest.h>

#include "automation/CustProps.h"
#include "platform/Archive.h"

namespace kesto {
namespace {

template <typename Fn>
std::vector<uint8_t> Store(Fn&& fn) {
  MemoryStream stream;
  {
    Archive ar(stream, Archive::store);
    fn(ar);
    ar.Flush();
  }
  return stream.Bytes();
}

CCustProps RoundTrip(const CCustProps& set) {
  // Serialize handles both directions and so is not const; the cast lets a constant set be
  // written.
  std::vector<uint8_t> bytes = Store([&](Archive& ar) { const_cast<CCustProps&>(set).Serialize(ar); });
  MemoryStream in(bytes);
  Archive ar(in, Archive::load);
  CCustProps copy;
  copy.Serialize(ar);
  // Catches a reader that takes fewer bytes than the writer produced, even when the values look
  // right.
  EXPECT_EQ(in.Remaining(), 0u);
  return copy;
}

TEST(PropertyValues, EveryKindSurvivesASaveAndTheSetStaysInStep) {
  CCustProps set;
  // Includes zero and bytes from 0x80 up, which would suffer if they were treated as text or
  // widened with their sign.
  const std::vector<BYTE> bytes = {0x00, 0x7F, 0x80, 0xFF, 0x10};
  set.Put(std::make_unique<CCustPropVal>("Blob", PropPlain, PropertyValue::Bytes(bytes, true)));
  // An array with no bytes must stay distinct from "Unset" below, which has no value at all.
  set.Put(std::make_unique<CCustPropVal>("Empty Blob", PropPlain, PropertyValue::Bytes({}, false)));
  set.Put(std::make_unique<CCustPropVal>("Raw Blob", PropPlain, PropertyValue::Bytes({1, 2, 3}, false)));
  set.Put(std::make_unique<CCustPropVal>("Count", PropInteger, Variant(int32_t(-42))));
  set.Put(std::make_unique<CCustPropVal>("Ratio", PropDouble, Variant(0.125)));
  set.Put(std::make_unique<CCustPropVal>("On", PropChoice, Variant::Bool(true), "1"));
  set.Put(std::make_unique<CCustPropVal>("Title", PropPlain, Variant("Zürich \xE2\x82\xAC")));
  set.Put(std::make_unique<CCustPropVal>("Unset", PropPlain, PropertyValue()));
  CCustProps copy = RoundTrip(set);
  ASSERT_EQ(copy.values.size(), set.values.size());
  for (const auto& [name, v] : set.values) {
    const CCustPropVal* read = copy.Find(name);
    ASSERT_NE(read, nullptr) << name;
    // The kind is compared on its own, so that a signed array read back as unsigned is noticed.
    EXPECT_EQ(read->value.Type(), v->value.Type()) << name;
    EXPECT_TRUE(read->value == v->value) << name;
    EXPECT_EQ(read->type, v->type) << name;
    EXPECT_EQ(read->options, v->options) << name;
  }
  EXPECT_EQ(copy.Find("Blob")->value.Type(), kSignedByteArray);
  EXPECT_EQ(copy.Find("Blob")->value.value.Bytes(), bytes);
  EXPECT_EQ(copy.Find("Raw Blob")->value.Type(), kUnsignedByteArray);
}

TEST(PropertyValues, OlderRecords) {
  // Version 1: the value as text, converted by the property type; bars in names become dots.
  std::vector<uint8_t> bytes = Store([](Archive& ar) {
    ar << LONG(1) << LONG(PropDouble) << std::string("a|b") << std::string("Font|Size") << std::string("12.5");
  });
  {
    MemoryStream in(bytes);
    Archive ar(in, Archive::load);
    CCustPropVal v;
    v.Serialize(ar);
    EXPECT_EQ(v.name, "Font.Size");
    EXPECT_EQ(v.options, "a.b");
    EXPECT_EQ(v.value.Type(), VT_R8);
    EXPECT_DOUBLE_EQ(v.value.value.R8(), 12.5);
  }
  // Version 2: the variant form with no separate type word.
  bytes = Store([](Archive& ar) {
    ar << LONG(2) << LONG(PropInteger) << std::string() << std::string("N");
    WriteVariantForm(ar, PropertyValue(Variant(int32_t(7))));
  });
  {
    MemoryStream in(bytes);
    Archive ar(in, Archive::load);
    CCustPropVal v;
    v.Serialize(ar);
    EXPECT_EQ(v.value.value.I4(), 7);
  }
  // A version-1 set wrote bars where names now have dots.
  bytes = Store([](Archive& ar) {
    ar << LONG(1);
    ar.WriteCount(1);
    ar << std::string("Edge|Width");
    // The bar stands both in the set's key and in the value's own name. Both must be converted, or
    // the entry would be found under one name and carry another.
    CCustPropVal v("Edge|Width", PropInteger, Variant(int32_t(3)));
    ar.WriteObject(&v);
  });
  MemoryStream in(bytes);
  Archive ar(in, Archive::load);
  CCustProps set;
  set.Serialize(ar);
  ASSERT_NE(set.Find("Edge.Width"), nullptr);
  EXPECT_EQ(set.Find("Edge.Width")->name, "Edge.Width");
}

TEST(PropertyValues, NewerVersionsAreRefused) {
  // Values are written up to version 3, so 4 is too new, while 0 lies below the first version.
  for (LONG version : {4, 0}) {
    std::vector<uint8_t> bytes = Store([&](Archive& ar) { ar << version << LONG(0) << std::string() << std::string(); });
    MemoryStream in(bytes);
    Archive ar(in, Archive::load);
    CCustPropVal v;
    try {
      v.Serialize(ar);
      // Without this line a reader that accepts the version would pass unnoticed, since the check
      // of the cause runs only after a throw.
      ADD_FAILURE() << "version " << version << " was read";
    } catch (const ArchiveException& e) {
      EXPECT_EQ(e.m_cause, ArchiveException::badSchema);
    }
  }
  // Sets and values count their versions separately: 3 is valid for a value but refused for a set.
  std::vector<uint8_t> bytes = Store([](Archive& ar) { ar << LONG(3); });
  MemoryStream in(bytes);
  Archive ar(in, Archive::load);
  CCustProps set;
  EXPECT_THROW(set.Serialize(ar), ArchiveException);
}

TEST(PropertyValues, ByteArrayLongerThanTheFileIsAFormatError) {
  std::vector<uint8_t> bytes = Store([](Archive& ar) {
    // The record announces a million bytes and then ends. The reader must report that as an
    // archive error, not return a short or padded array.
    ar << LONG(3) << LONG(0) << std::string() << std::string("B") << WORD(kSignedByteArray) << DWORD(1000000);
  });
  MemoryStream in(bytes);
  Archive ar(in, Archive::load);
  CCustPropVal v;
  EXPECT_THROW(v.Serialize(ar), ArchiveException);
}

TEST(PropertyValues, ReadsAndWritesByName) {
  CCustProps set;
  set.Put(std::make_unique<CCustPropVal>("Number", PropPlain, Variant("42")));
  set.Put(std::make_unique<CCustPropVal>("Word", PropPlain, Variant("abc")));
  set.Put(std::make_unique<CCustPropVal>("Nothing", PropPlain, PropertyValue()));
  // The value passed in chooses the result type: an integer 0 turns the stored text "42" into the
  // integer 42, while "abc" cannot be converted and fails.
  PropertyValue wanted{Variant(int32_t(0))};
  EXPECT_TRUE(set.GetPropertyValue("Number", wanted));
  EXPECT_EQ(wanted.Type(), VT_I4);
  EXPECT_EQ(wanted.value.I4(), 42);
  PropertyValue asNumber{Variant(int32_t(0))};
  EXPECT_FALSE(set.GetPropertyValue("Word", asNumber));
  // An empty value accepts any kind, so "Nothing" fails only because what is stored there is
  // empty.
  PropertyValue any;
  EXPECT_FALSE(set.GetPropertyValue("Nothing", any));
  EXPECT_FALSE(set.GetPropertyValue("Missing", any));
  EXPECT_TRUE(set.GetPropertyValue("Word", any));
  EXPECT_EQ(any.value.Str(), "abc");

  // Setting by name changes existing properties only; for a missing one it adds nothing, and
  // reading it gives an empty value.
  set.SetValue("Missing", PropertyValue(Variant(int32_t(1))));
  EXPECT_FALSE(set.Has("Missing"));
  EXPECT_TRUE(set.GetValue("Missing").IsEmpty());
  // The new value replaces the old one with its type: the text becomes the double 2.5 and is not
  // converted to text.
  EXPECT_TRUE(set.SetPropertyValue("Word", PropertyValue(Variant(2.5))));
  EXPECT_DOUBLE_EQ(set.GetValue("Word").value.R8(), 2.5);
  EXPECT_TRUE(set.RemoveProperty("Word"));
  EXPECT_FALSE(set.RemoveProperty("Word"));
}

}  // namespace
}  // namespace kesto
