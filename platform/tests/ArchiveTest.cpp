/*
 * Pins the archive's file format byte by byte and checks that reading gives the values back. Most
 * tests write through storeBytes, compare the result with bytes spelled out by hand or with B, and
 * then load those bytes through a second archive. Damaged input goes through loadCause, which
 * turns a thrown ArchiveException into a value to compare. Shape and Circle are the sample
 * objects; the fixture registers their classes so that a reader can find them by name. The last
 * test repeats the round trip on a real file.
 */
#include "platform/Archive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kesto {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds expected file bytes.
struct B {
  Bytes bytes;
  B& b(BYTE v) { bytes.push_back(v); return *this; }
  // The low byte goes first: w(0x1234) appends 34 12. d is built from w and q from d, so the wider
  // values come out little-endian as well.
  B& w(WORD v) { return b(BYTE(v)).b(BYTE(v >> 8)); }
  B& d(DWORD v) { return w(WORD(v)).w(WORD(v >> 16)); }
  B& q(uint64_t v) { return d(DWORD(v)).d(DWORD(v >> 32)); }
  B& raw(const std::string& s) { bytes.insert(bytes.end(), s.begin(), s.end()); return *this; }
  // The form of a class met for the first time: the tag 0xFFFF, the schema, the name's length as a
  // word, then the name without a terminator. newClass(2, "CTestShape") is 6 + 10 = 16 bytes.
  B& newClass(WORD schema, const std::string& name) { return w(0xFFFF).w(schema).w(WORD(name.size())).raw(name); }
};

Bytes storeBytes(const std::function<void(Archive&)>& write) {
  MemoryStream stream;
  Archive ar(stream, Archive::store);
  write(ar);
  ar.Flush();
  return stream.Bytes();
}

// Runs `read` over `bytes` and returns the cause it threw, or none.
ArchiveException::Cause loadCause(const Bytes& bytes, const std::function<void(Archive&)>& read) {
  MemoryStream stream(bytes);
  Archive ar(stream, Archive::load);
  // Only ArchiveException is turned into a result; an exception of another type leaves this
  // function and fails the test.
  try {
    read(ar);
  } catch (const ArchiveException& e) {
    return e.m_cause;
  }
  return ArchiveException::none;
}

// Two serialisable classes, the second derived from the first. Shape gained `extra` in schema 2.
struct Shape : ArchiveObject {
  // Constructions minus destructions, Circles included since their base constructor runs too. The
  // bad input test expects 0 at its end, which shows that half-read objects were deleted.
  static inline int live = 0;
  Shape() { ++live; }
  ~Shape() override { --live; }
  static const ArchiveClass& Class() {
    // A function-local static gives the class one address for the whole run. The tests compare
    // these addresses to tell classes apart.
    static const ArchiveClass cls{"CTestShape", 2, [] { return new Shape; }};
    return cls;
  }
  const ArchiveClass& GetRuntimeClass() const override { return Class(); }
  void Serialize(Archive& ar) override {
    if (ar.IsStoring()) {
      ar << value << extra;
      return;
    }
    // Asked twice on purpose: the first answer is the file's schema, the second must be UINT(-1),
    // because asking uses the value up.
    schemaSeen = ar.GetObjectSchema();
    schemaSeenAgain = ar.GetObjectSchema();
    ar >> value;
    // Files of schema 0 and 1 hold no `extra`; reading it anyway would swallow the next object's
    // tag.
    if (schemaSeen >= 2) ar >> extra;
  }
  LONG value = 0;
  WORD extra = 0;
  UINT schemaSeen = 0;
  UINT schemaSeenAgain = 0;
};

struct Circle : Shape {
  static const ArchiveClass& Class() {
    // The last value links to the base class, which is what lets ReadObject(&Shape::Class())
    // accept a Circle.
    static const ArchiveClass cls{"CTestCircle", 1, [] { return new Circle; }, &Shape::Class()};
    return cls;
  }
  const ArchiveClass& GetRuntimeClass() const override { return Class(); }
  // The base Serialize is not called, so `extra` is not stored for a Circle. Its data is 5 bytes:
  // the 4 of value and the 1 of radius.
  void Serialize(Archive& ar) override {
    if (ar.IsStoring())
      ar << value << radius;
    else
      ar >> value >> radius;
  }
  BYTE radius = 0;
};

class ArchiveTest : public ::testing::Test {
protected:
  // GoogleTest also calls this for the derived file fixture, so the same classes may be registered
  // twice; the first registration of a name stays.
  static void SetUpTestSuite() {
    RegisterArchiveClass(&Shape::Class());
    RegisterArchiveClass(&Circle::Class());
  }
};

// --- strings --------------------------------------------------------------------------------------

struct LengthCase {
  size_t length;
  Bytes prefix;
};

// The lengths sit on both sides of each change of form. Up to 254 takes one byte; up to 65533
// takes 0xFF and a word; from 65534 on it is 0xFF, 0xFFFF and a double word. So 70000, which is
// 0x00011170, ends in 70 11 01 00.
const std::vector<LengthCase>& lengthCases() {
  static const std::vector<LengthCase> cases = {
      {0, {0x00}},
      {254, {0xFE}},
      {255, {0xFF, 0xFF, 0x00}},
      {65533, {0xFF, 0xFD, 0xFF}},
      {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},  // 0xFFFE would be the Unicode marker
      {65535, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
      {65536, {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}},
      {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
  };
  return cases;
}

TEST_F(ArchiveTest, ByteStringsRoundTripWithExactPrefixAtEveryLengthForm) {
  for (const LengthCase& c : lengthCases()) {
    SCOPED_TRACE(c.length);
    std::string text(c.length, '\0');
    // The pattern runs through all 256 byte values before it repeats. Index 73 gives 512, a zero
    // byte, so code that stopped at a terminator would fail on the longer strings.
    for (size_t i = 0; i < c.length; ++i) text[i] = char(i * 7 + 1);
    // The word after the string shows that reading stops exactly at the string's end; a wrong
    // length would shift it.
    const Bytes bytes = storeBytes([&](Archive& ar) { ar << text << WORD(0xBEEF); });
    ASSERT_EQ(bytes.size(), c.prefix.size() + c.length + 2);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + long(c.prefix.size())), c.prefix);
    EXPECT_EQ(0, std::memcmp(bytes.data() + c.prefix.size(), text.data(), c.length));

    MemoryStream stream(bytes);
    Archive ar(stream, Archive::load);
    std::string back;
    WORD tail = 0;
    ar >> back >> tail;
    EXPECT_EQ(back, text);
    EXPECT_EQ(tail, 0xBEEF);
    EXPECT_EQ(ar.Remaining(), 0u);
  }
}

TEST_F(ArchiveTest, UnicodeStringsCarryTheMarkerThenTheSameLengthForms) {
  for (const LengthCase& c : lengthCases()) {
    SCOPED_TRACE(c.length);
    std::u16string text(c.length, u'\0');
    // The units stay within 0x0400 to 0x06FF, clear of the surrogates, and the first one is stored
    // as 00 04.
    for (size_t i = 0; i < c.length; ++i) text[i] = char16_t(0x0400 + i % 0x300);
    const Bytes bytes = storeBytes([&](Archive& ar) { ar << text; });
    // After the marker the length counts UTF-16 units, not bytes. That is why the same prefix
    // table serves here while the data takes twice the length.
    Bytes prefix = {0xFF, 0xFE, 0xFF};
    prefix.insert(prefix.end(), c.prefix.begin(), c.prefix.end());
    ASSERT_EQ(bytes.size(), prefix.size() + 2 * c.length);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + long(prefix.size())), prefix);
    if (c.length > 0) {
      EXPECT_EQ(bytes[prefix.size()], 0x00);  // UTF-16LE: low byte first
      EXPECT_EQ(bytes[prefix.size() + 1], 0x04);
    }

    MemoryStream stream(bytes);
    Archive ar(stream, Archive::load);
    std::u16string back;
    ar >> back;
    EXPECT_EQ(back, text);
  }
}

TEST_F(ArchiveTest, StringsConvertBetweenTheTwoFormsOnRead) {
  struct Case {
    const char* name;
    Bytes file;
    std::string asBytes;       // what std::string receives
    std::u16string asUnits;    // what std::u16string receives
  };
  // Each file is read into both string types. Single bytes reach std::string unchanged and are
  // decoded as Windows-1252 for UTF-16, so 0x80 becomes U+20AC. In the second case the units D83D
  // DE00 join to U+1F600, four bytes of UTF-8. A lone surrogate has no UTF-8 form and becomes
  // U+FFFD, EF BF BD, but stays as it is in UTF-16.
  const std::vector<Case> cases = {
      {"windows-1252 bytes", B().b(5).raw("A\x80\xE9\x9F\x81").bytes, "A\x80\xE9\x9F\x81", u"A\u20AC\u00E9\u0178\u0081"},
      {"unicode to utf-8", B().b(0xFF).w(0xFFFE).b(4).w(u'A').w(0x00E9).w(0xD83D).w(0xDE00).bytes,
       "A\xC3\xA9\xF0\x9F\x98\x80", u"A\u00E9\U0001F600"},
      {"lone surrogate", B().b(0xFF).w(0xFFFE).b(2).w(0xD800).w(u'x').bytes, "\xEF\xBF\xBDx",
       std::u16string{char16_t(0xD800), u'x'}},
      {"empty unicode", B().b(0xFF).w(0xFFFE).b(0).bytes, "", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStream narrowStream(c.file);
    Archive narrow(narrowStream, Archive::load);
    std::string s;
    narrow >> s;
    EXPECT_EQ(s, c.asBytes);
    MemoryStream wideStream(c.file);
    Archive wide(wideStream, Archive::load);
    std::u16string u;
    wide >> u;
    EXPECT_EQ(u, c.asUnits);
  }
}

// --- primitives and counts --------------------------------------------------------------------------

TEST_F(ArchiveTest, PrimitivesAreLittleEndianAndRoundTrip) {
  const Bytes bytes = storeBytes([](Archive& ar) {
    ar << BYTE(0xAB) << int8_t(-2) << WORD(0x1234) << SHORT(-2) << DWORD(0x89ABCDEF) << LONG(-3)
       << uint64_t(0x0102030405060708ull) << int64_t(-4) << 1.5f << -2.0 << true << false;
  });
  // Negative integers are in two's complement, so SHORT(-2) is 0xFFFE and LONG(-3) is 0xFFFFFFFD.
  // The floating values are their IEEE 754 bits: 1.5f is 0x3FC00000. A bool takes one byte.
  const Bytes expected = B().b(0xAB).b(0xFE).w(0x1234).w(0xFFFE).d(0x89ABCDEF).d(0xFFFFFFFD)
                             .q(0x0102030405060708ull).q(0xFFFFFFFFFFFFFFFCull).d(0x3FC00000)
                             .q(0xC000000000000000ull).b(1).b(0).bytes;
  EXPECT_EQ(bytes, expected);

  MemoryStream stream(bytes);
  Archive ar(stream, Archive::load);
  BYTE b; int8_t c; WORD w; SHORT s; DWORD d; LONG l; uint64_t q; int64_t i; float f; double g; bool t, u;
  ar >> b >> c >> w >> s >> d >> l >> q >> i >> f >> g >> t >> u;
  EXPECT_EQ(b, 0xAB); EXPECT_EQ(c, -2); EXPECT_EQ(w, 0x1234); EXPECT_EQ(s, -2); EXPECT_EQ(d, 0x89ABCDEFu);
  EXPECT_EQ(l, -3); EXPECT_EQ(q, 0x0102030405060708ull); EXPECT_EQ(i, -4); EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(g, -2.0); EXPECT_TRUE(t); EXPECT_FALSE(u);
}

TEST_F(ArchiveTest, CountsUseAWordBelow0xFFFFAndAnEscapedDwordFrom0xFFFF) {
  // The word 0xFFFF is the escape, so 0xFFFE is the largest count that fits the short form. The
  // count 0xFFFF itself already needs six bytes: the escape, then FF FF 00 00.
  const struct { DWORD count; Bytes encoded; } cases[] = {
      {0, {0x00, 0x00}},
      {0xFFFE, {0xFE, 0xFF}},
      {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
      {0x10000, {0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    Bytes bytes = storeBytes([&](Archive& ar) { ar.WriteCount(c.count); });
    EXPECT_EQ(bytes, c.encoded);
    bytes.resize(bytes.size() + c.count);  // one byte per element, so the count fits exactly
    MemoryStream stream(bytes);
    Archive ar(stream, Archive::load);
    EXPECT_EQ(ar.ReadCount(1), c.count);
  }
}

// --- objects ------------------------------------------------------------------------------------------

TEST_F(ArchiveTest, ClassTagsAndBackReferencesAreByteExact) {
  Shape a, b;
  Circle c, d;
  a.value = 1; b.value = 2; c.value = 3; d.value = 4;
  a.extra = 0x11; b.extra = 0x22; c.radius = 9; d.radius = 8;
  const Bytes bytes = storeBytes([&](Archive& ar) {
    ar.WriteObject(&a);        // class 1, object 2
    ar.WriteObject(&b);        // object 3
    ar.WriteObject(&a);        // back reference
    ar.WriteObject(nullptr);
    ar.WriteObject(&c);        // class 4, object 5
    ar.WriteObject(&d);        // object 6
    ar.WriteObject(&c);
  });
  // Classes and objects draw their indices from one sequence. A tag with the top bit set names a
  // known class and starts a new object, so 0x8001 is another object of class 1 and 0x8004 one of
  // class 4. Without that bit it refers back to an object, and 0 is null.
  const Bytes expected = B().newClass(2, "CTestShape").d(1).w(0x11)
                             .w(0x8001).d(2).w(0x22)
                             .w(0x0002)
                             .w(0x0000)
                             .newClass(1, "CTestCircle").d(3).b(9)
                             .w(0x8004).d(4).b(8)
                             .w(0x0005).bytes;
  EXPECT_EQ(bytes, expected);

  MemoryStream stream(bytes);
  Archive ar(stream, Archive::load);
  // The caller owns what ReadObject creates, but a back reference returns a pointer already handed
  // out. Only first appearances go in here; adding a repeated one would delete it twice.
  std::vector<std::unique_ptr<ArchiveObject>> owned;
  ArchiveObject* ra = ar.ReadObject(&Shape::Class());
  owned.emplace_back(ra);
  ArchiveObject* rb = ar.ReadObject();
  owned.emplace_back(rb);
  EXPECT_EQ(ar.ReadObject(), ra);
  EXPECT_EQ(ar.ReadObject(), nullptr);
  ArchiveObject* rc = ar.ReadObject(&Shape::Class());  // a circle is a shape
  owned.emplace_back(rc);
  ArchiveObject* rd = ar.ReadObject(&Circle::Class());
  owned.emplace_back(rd);
  EXPECT_EQ(ar.ReadObject(&Circle::Class()), rc);
  EXPECT_EQ(ar.Remaining(), 0u);

  ASSERT_EQ(&ra->GetRuntimeClass(), &Shape::Class());
  EXPECT_EQ(static_cast<Shape*>(rb)->value, 2);
  EXPECT_EQ(static_cast<Shape*>(rb)->extra, 0x22);
  ASSERT_EQ(&rd->GetRuntimeClass(), &Circle::Class());
  EXPECT_EQ(static_cast<Circle*>(rd)->value, 4);
  EXPECT_EQ(static_cast<Circle*>(rd)->radius, 8);
}

TEST_F(ArchiveTest, MappedObjectsTakeAnIndexOnBothSides) {
  // Mapping gives the object index 1 and writes nothing, so the later WriteObject leaves just the
  // word 0x0001. The reader has to map its own object at the same point, or the indices would not
  // agree.
  Shape outside;
  const Bytes bytes = storeBytes([&](Archive& ar) {
    ar.MapObject(&outside);
    ar.WriteObject(&outside);
  });
  EXPECT_EQ(bytes, B().w(0x0001).bytes);
  Shape stand_in;
  MemoryStream stream(bytes);
  Archive ar(stream, Archive::load);
  ar.MapObject(&stand_in);
  EXPECT_EQ(ar.ReadObject(), &stand_in);
}

TEST_F(ArchiveTest, IndicesFrom0x7FFFUseTheBigTags) {
  // Class 1, then objects 2..0x7FFF, so the next class takes index 0x8000.
  std::vector<Shape> shapes(0x7FFE);
  Circle first, second;
  const Bytes bytes = storeBytes([&](Archive& ar) {
    for (const Shape& s : shapes) ar.WriteObject(&s);
    ar.WriteObject(&shapes[shapes.size() - 2]);  // index 0x7FFE, the last small one
    ar.WriteObject(&shapes.back());              // index 0x7FFF
    ar.WriteObject(&first);                      // class 0x8000, object 0x8001
    ar.WriteObject(&second);                     // big class reference
  });
  // The first shape takes 16 bytes of class header and 6 of data; each later one takes a 2-byte
  // tag and 6 of data. That is 22 + 32765 * 8 = 262142 bytes before the part compared below.
  const size_t shapeBytes = B().newClass(2, "CTestShape").bytes.size() + 6 + (shapes.size() - 1) * 8;
  const Bytes tail(bytes.begin() + long(shapeBytes), bytes.end());
  // 0x7FFE still fits a word. From 0x7FFF on, the word 0x7FFF announces a double word with the
  // index, and a class reference sets that one's top bit: 0x80000000 with 0x8000 gives 0x80008000.
  const Bytes expected = B().w(0x7FFE)
                             .w(0x7FFF).d(0x7FFF)
                             .newClass(1, "CTestCircle").d(0).b(0)
                             .w(0x7FFF).d(0x80008000).d(0).b(0).bytes;
  EXPECT_EQ(tail, expected);

  MemoryStream stream(bytes);
  Archive ar(stream, Archive::load);
  std::vector<std::unique_ptr<ArchiveObject>> owned;
  for (size_t i = 0; i < shapes.size(); ++i) owned.emplace_back(ar.ReadObject());
  EXPECT_EQ(ar.ReadObject(), owned[owned.size() - 2].get());
  EXPECT_EQ(ar.ReadObject(), owned.back().get());
  owned.emplace_back(ar.ReadObject(&Circle::Class()));
  owned.emplace_back(ar.ReadObject(&Circle::Class()));
  EXPECT_EQ(&owned.back()->GetRuntimeClass(), &Circle::Class());
  EXPECT_EQ(ar.Remaining(), 0u);
}

TEST_F(ArchiveTest, ObjectSchemaIsTheFilesAnsweredOnceAndRestoredAfter) {
  const struct { WORD fileSchema; ArchiveException::Cause cause; } cases[] = {
      {0, ArchiveException::none},
      {1, ArchiveException::none},
      {2, ArchiveException::none},
      {3, ArchiveException::badSchema},  // written by a newer program
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileSchema);
    B file = B().newClass(c.fileSchema, "CTestShape").d(7);
    // The bytes must match what Shape reads for this schema: the extra word is there only from
    // schema 2 on, otherwise the next tag would be misread.
    if (c.fileSchema >= 2) file.w(0x55);
    file.w(0x8001).d(8);  // the second object keeps the schema its class was read with
    if (c.fileSchema >= 2) file.w(0x66);

    std::vector<std::unique_ptr<ArchiveObject>> owned;
    const auto cause = loadCause(file.bytes, [&](Archive& ar) {
      // An arbitrary value of the caller's, set to see whether ReadObject puts it back after using
      // the field for the object's own schema.
      ar.SetObjectSchema(42);
      owned.emplace_back(ar.ReadObject());
      EXPECT_EQ(ar.GetObjectSchema(), 42u);  // the caller's value is back after the object's Serialize
      owned.emplace_back(ar.ReadObject());
      EXPECT_EQ(ar.Remaining(), 0u);
    });
    ASSERT_EQ(cause, c.cause);
    // The refused file threw before anything was added to `owned`, so the index below would be out
    // of range.
    if (c.cause != ArchiveException::none) continue;
    for (const auto& object : owned) {
      const auto* shape = static_cast<const Shape*>(object.get());
      EXPECT_EQ(shape->schemaSeen, c.fileSchema);
      EXPECT_EQ(shape->schemaSeenAgain, UINT(-1));
    }
    EXPECT_EQ(static_cast<const Shape*>(owned[1].get())->value, 8);
  }
}

TEST_F(ArchiveTest, ReadClassSetsTheObjectSchemaUnlessAskedToReturnIt) {
  // Two class tags with no object data, as ReadClass reads only the tag. The first call leaves
  // schema 1 in the archive for one GetObjectSchema. The second is given a pointer, so the schema
  // goes there and the archive still answers UINT(-1).
  const Bytes file = B().newClass(1, "CTestShape").w(0x8001).bytes;
  MemoryStream stream(file);
  Archive ar(stream, Archive::load);
  EXPECT_EQ(ar.GetObjectSchema(), UINT(-1));
  EXPECT_EQ(ar.ReadClass(&Shape::Class()), &Shape::Class());
  EXPECT_EQ(ar.GetObjectSchema(), 1u);
  EXPECT_EQ(ar.GetObjectSchema(), UINT(-1));
  UINT schema = 0;
  EXPECT_EQ(ar.ReadClass(nullptr, &schema), &Shape::Class());
  EXPECT_EQ(schema, 1u);
  EXPECT_EQ(ar.GetObjectSchema(), UINT(-1));
}

TEST_F(ArchiveTest, BadInputRaisesTheRightCause) {
  using C = ArchiveException;
  // The temporary unique_ptr deletes an object that is read against expectation, which keeps the
  // live count right.
  const auto readObject = [](Archive& ar) { std::unique_ptr<ArchiveObject>(ar.ReadObject()); };
  // For tags that are wrong only once something has been read. The first object fills indices 1
  // (the class) and 2 (itself); then 0x0001 uses a class as an object, and 0x8002 uses an object
  // as a class.
  const auto readTwo = [](Archive& ar) {
    std::unique_ptr<ArchiveObject> first(ar.ReadObject());
    std::unique_ptr<ArchiveObject>(ar.ReadObject());
  };
  const auto readString = [](Archive& ar) { std::string s; ar >> s; };
  const auto readUnits = [](Archive& ar) { std::u16string s; ar >> s; };
  // Two kinds of shortage are told apart. A tag or plain value that runs out is endOfFile: the cut
  // shape has 4 of its 6 bytes. A length or count larger than the remaining bytes is generic: 3
  // elements of 4 bytes need 12 where 8 are left, and 2 UTF-16 units need 4 where 3 are left.
  const struct {
    const char* name;
    Bytes file;
    std::function<void(Archive&)> read;
    C::Cause cause;
  } cases[] = {
      {"unknown class", B().newClass(1, "CNoSuchThing").d(0).bytes, readObject, C::badClass},
      {"class name too long", B().newClass(1, std::string(64, 'C')).bytes, readObject, C::badClass},
      {"not the expected class", B().newClass(2, "CTestShape").d(0).w(0).bytes,
       [](Archive& ar) { std::unique_ptr<ArchiveObject>(ar.ReadObject(&Circle::Class())); }, C::badClass},
      {"back reference to nothing", B().w(0x0005).bytes, readObject, C::badIndex},
      {"big back reference to nothing", B().w(0x7FFF).d(0x12345).bytes, readObject, C::badIndex},
      {"class reference to nothing", B().w(0x8003).bytes, readObject, C::badIndex},
      {"class reference to null", B().w(0x8000).bytes, readObject, C::badIndex},
      {"object reference to a class", B().newClass(2, "CTestShape").d(0).w(0).w(0x0001).bytes, readTwo, C::badIndex},
      {"class reference to an object", B().newClass(2, "CTestShape").d(0).w(0).w(0x8002).bytes, readTwo, C::badIndex},
      {"empty input", {}, readObject, C::endOfFile},
      {"half a tag", {0xFF}, readObject, C::endOfFile},
      {"object cut short", B().newClass(2, "CTestShape").d(0).bytes, readObject, C::endOfFile},
      {"class name cut short", B().w(0xFFFF).w(1).w(10).raw("CTe").bytes, readObject, C::generic},
      {"string cut short", B().b(10).raw("abc").bytes, readString, C::generic},
      {"huge 32-bit length", B().b(0xFF).w(0xFFFF).d(0xFFFFFFFE).raw("abcd").bytes, readString, C::generic},
      {"huge 64-bit length", B().b(0xFF).w(0xFFFF).d(0xFFFFFFFF).q(~0ull).raw("abcd").bytes, readString, C::generic},
      {"huge unicode length", B().b(0xFF).w(0xFFFE).b(0xFF).w(0xFFFF).d(0x7FFFFFFF).w(1).bytes, readUnits,
       C::generic},
      {"odd bytes for unicode", B().b(0xFF).w(0xFFFE).b(2).b('a').b(0).b('b').bytes, readUnits, C::generic},
      {"huge count", B().w(0xFFFF).d(0xFFFFFFFF).d(0).d(0).bytes,
       [](Archive& ar) { ar.ReadCount(4); }, C::generic},
      {"count over element size", B().w(3).d(0).d(0).bytes, [](Archive& ar) { ar.ReadCount(4); }, C::generic},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(loadCause(c.file, c.read), c.cause);
  }
  EXPECT_EQ(Shape::live, 0);  // objects whose reading failed are not leaked
}

TEST_F(ArchiveTest, WrongDirectionAndUnstorableClassesAreRefused) {
  // The archive's direction decides, not the stream: there are four bytes here, yet writing a
  // DWORD must raise readOnly. FAIL returns from the test when no exception comes.
  MemoryStream loadStream(Bytes{1, 2, 3, 4});
  Archive loading(loadStream, Archive::load);
  try {
    loading << DWORD(1);
    FAIL() << "wrote into a loading archive";
  } catch (const ArchiveException& e) {
    EXPECT_EQ(e.m_cause, ArchiveException::readOnly);
  }
  MemoryStream storeStream;
  Archive storing(storeStream, Archive::store);
  DWORD v = 0;
  try {
    storing >> v;
    FAIL() << "read from a storing archive";
  } catch (const ArchiveException& e) {
    EXPECT_EQ(e.m_cause, ArchiveException::writeOnly);
  }
  // A name of 64 characters is refused when storing, just as the bad input test has it refused
  // when loading. Otherwise a file could be written that cannot be read back.
  struct Unnamed : ArchiveObject {
    const ArchiveClass& GetRuntimeClass() const override {
      static const ArchiveClass cls{std::string(64, 'X'), 1, nullptr};
      return cls;
    }
    void Serialize(Archive&) override {}
  } unnamed;
  try {
    storing.WriteObject(&unnamed);
    FAIL() << "stored a class no reader can find";
  } catch (const ArchiveException& e) {
    EXPECT_EQ(e.m_cause, ArchiveException::badClass);
  }
}

TEST_F(ArchiveTest, RegisteringANameTwiceKeepsTheFirst) {
  // Had this entry replaced the real one, the lookup would return its address. Its null factory
  // could not create a Shape for other tests in the same process either.
  static const ArchiveClass impostor{"CTestShape", 9, nullptr};
  RegisterArchiveClass(&impostor);
  EXPECT_EQ(FindArchiveClass("CTestShape"), &Shape::Class());
  EXPECT_EQ(FindArchiveClass("ctestshape"), nullptr);  // names match exactly
}

// --- files ----------------------------------------------------------------------------------------------

class ArchiveFileTest : public ArchiveTest {
protected:
  void SetUp() override {
    // mkdtemp writes the final name into this array, so it cannot be a string literal.
    char pattern[] = "/tmp/kesto-archive-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    m_dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }
  std::filesystem::path m_dir;
};

TEST_F(ArchiveFileTest, FileStreamRoundTripsAndReportsItsSizeAndErrors) {
  const std::string path = (m_dir / "message.msg").string();
  Circle circle;
  circle.value = -12;
  circle.radius = 3;
  {
    // The inner block closes the file before its size is taken. The archive is declared after the
    // stream it uses and is therefore destroyed first.
    FileStream file(path, FileStream::write);
    Archive ar(file, Archive::store);
    ar << std::string(300, 'x') << std::u16string(u"\u00C5ngstr\u00F6m");
    ar.WriteCount(2);
    ar.WriteObject(&circle);
    ar.WriteObject(&circle);
    ar.Flush();
  }
  const uint64_t size = std::filesystem::file_size(path);
  // In order: the prefix and text of 300 bytes, the Unicode marker, its length byte, 8 units of 2
  // bytes, the count, the new class header (6 + 11), the circle's data and the back reference. The
  // sum is 349.
  EXPECT_EQ(size, 3u + 300 + 3 + 1 + 16 + 2 + 17 + 5 + 2);
  {
    FileStream file(path, FileStream::read);
    EXPECT_EQ(file.Remaining(), size);
    Archive ar(file, Archive::load);
    std::string narrow;
    std::string wide;
    ar >> narrow >> wide;
    EXPECT_EQ(narrow, std::string(300, 'x'));
    EXPECT_EQ(wide, "\xC3\x85ngstr\xC3\xB6m");
    // An object takes at least its 2-byte tag, so 2 is passed as the smallest element size: 4
    // bytes are needed and 24 are left.
    EXPECT_EQ(ar.ReadCount(2), 2u);
    std::unique_ptr<ArchiveObject> object(ar.ReadObject(&Shape::Class()));
    // The second read returns the same object, so it is only compared and not given a second
    // owner.
    EXPECT_EQ(ar.ReadObject(), object.get());
    ASSERT_EQ(&object->GetRuntimeClass(), &Circle::Class());
    EXPECT_EQ(static_cast<Circle*>(object.get())->value, -12);
    EXPECT_EQ(static_cast<Circle*>(object.get())->radius, 3);
    EXPECT_EQ(ar.Remaining(), 0u);
    DWORD past = 0;
    try {
      ar >> past;
      FAIL() << "read past the end";
    } catch (const ArchiveException& e) {
      EXPECT_EQ(e.m_cause, ArchiveException::endOfFile);
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
    }
  }
  const std::string missing = (m_dir / "absent.msg").string();
  try {
    FileStream file(missing, FileStream::read);
    FAIL() << "opened a missing file";
  } catch (const ArchiveException& e) {
    EXPECT_EQ(e.m_cause, ArchiveException::generic);
    EXPECT_NE(std::string(e.what()).find(missing), std::string::npos);
  }
  try {
    // On Linux a folder can be opened for reading, so a failed open alone would not catch this.
    // The constructor itself has to throw, as FAIL comes right after it.
    FileStream folder(m_dir.string(), FileStream::read);
    FAIL() << "opened a folder as a file";
  } catch (const ArchiveException& e) {
    EXPECT_EQ(e.m_cause, ArchiveException::generic);
  }
}

}  // namespace
}  // namespace kesto
