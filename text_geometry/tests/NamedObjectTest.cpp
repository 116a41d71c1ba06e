/*
 * Tests named objects and font descriptions: names turned into file names and back, ordering,
 * copying, equality, construction, font lookup and stored records. Font builds the ENUMLOGFONTA
 * inputs that the font tests pair with a NEWTEXTMETRICA and hand to CFontData. The record tests
 * pass a Serialize call to Store, check the byte layout, then Load the same bytes into another
 * object. Table loops build a fresh object for each row, so one row cannot affect the next.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Archive.h"
#include "platform/testing/ArchiveBytes.h"
#include "text_geometry/FontData.h"
#include "text_geometry/NamedObject.h"

using kesto::Archive;
using kesto::ArchiveException;
using kesto::MemoryStream;

using kesto::testing::Load;
using kesto::testing::Store;

namespace {

// The sign of height matters to GDI: a negative value asks for an em height, a positive one for a
// cell height. The weight stays FW_NORMAL even when fullName says Bold.
ENUMLOGFONTA Font(const char* face, LONG height, const char* fullName) {
  ENUMLOGFONTA f;
  std::strncpy(f.elfLogFont.lfFaceName, face, LF_FACESIZE - 1);
  f.elfLogFont.lfHeight = height;
  f.elfLogFont.lfWeight = FW_NORMAL;
  std::strncpy(reinterpret_cast<char*>(f.elfFullName), fullName, LF_FULLFACESIZE - 1);
  return f;
}

TEST(NamedObject, ValidFilenamesFromNames) {
  struct Case {
    const char* name;
    char replacement;
    const char* expected;
  };
  // The first row holds 16 characters, all of them replaced, so 16 underscores come back. Spaces
  // and digits pass through unchanged.
  const Case cases[] = {
      {".\\\"/[]:;|=,?*+<>", '_', "________________"},
      {"Logo Spin 2", '_', "Logo Spin 2"},
      {"a.b/c", '-', "a-b-c"},
      {"x*y", '*', "x*y"},  // a replacement from the set itself still ends
  };
  for (const auto& c : cases) {
    CNamedObject object(c.name);
    // ValidFilenameFromName only returns the converted text, so the name is checked before
    // ConvertNameToValidFilename, which overwrites it.
    EXPECT_EQ(object.ValidFilenameFromName(c.replacement), c.expected) << c.name;
    EXPECT_EQ(object.GetName(), c.name);
    EXPECT_EQ(object.ConvertNameToValidFilename(c.replacement), c.expected);
    EXPECT_EQ(object.GetName(), c.expected);
  }
}

TEST(NamedObject, NamesFromFilenames) {
  struct Case {
    const char* filename;
    int result;
    const char* name;
  };
  // Only the last extension is dropped, so b.c.txt gives b.c. Backslash, slash and colon all end
  // the directory part. When nothing is left before the last dot, as in .hidden, the result is 0
  // and the old name stays.
  const Case cases[] = {
      {"C:\\a\\b.c.txt", 1, "b.c"},
      {"D:font", 1, "font"},
      {"\\dir\\.hidden", 0, "kept"},
      {"plain", 1, "plain"},
      {"", 0, "kept"},
      {"media/logos/spin.kst", 1, "spin"},
  };
  for (const auto& c : cases) {
    CNamedObject object("kept");
    object.SetFilename(c.filename);
    EXPECT_EQ(object.MakeNameFromFilename(), c.result) << c.filename;
    EXPECT_EQ(object.GetName(), c.name) << c.filename;
  }
}

TEST(NamedObject, ComparisonAndCopies) {
  // The byte 0xE9 is 233 unsigned but -23 as a signed char, so a signed comparison would put high
  // before b.
  CNamedObject a("Apple"), b("apple"), c("App"), high("\xE9t\xE9");
  EXPECT_TRUE(a < b);  // 'A' before 'a'
  EXPECT_TRUE(c < a);  // a prefix is the smaller
  EXPECT_TRUE(b < high);  // bytes compare unsigned
  EXPECT_TRUE(a <= a && a >= a && !(a < a));
  EXPECT_TRUE(b > a);
  EXPECT_TRUE(a == CNamedObject("Apple"));

  a.SetDisplayName("Shown");
  a.SetFilename("C:\\x.kst");
  CNamedObject copy(a);
  EXPECT_EQ(copy.GetDisplayName(), "Shown");
  EXPECT_EQ(copy.GetFilename(), "");  // never copied
  // Duplicate hands ownership to the caller, hence the unique_ptr.
  std::unique_ptr<CNamedObject> duplicate(a.Duplicate());
  EXPECT_EQ(duplicate->GetName(), "Apple");
  CNamedObject assigned;
  assigned = a;
  EXPECT_EQ(assigned.GetDisplayName(), "Shown");
}

TEST(NamedObject, RecordRoundTrip) {
  CNamedObject object("Name");
  object.SetDisplayName("Display");
  auto bytes = Store([&](Archive& ar) { object.Serialize(ar); });
  // Four schema bytes, then one extra byte per string beside its 7 and 4 characters: 17 in all.
  EXPECT_EQ(bytes.size(), 4u + 1 + 7 + 1 + 4);
  CNamedObject back;
  EXPECT_EQ(Load(bytes, [&](Archive& ar) { back.Serialize(ar); }), 0u);
  EXPECT_EQ(back.GetDisplayName(), "Display");
  EXPECT_EQ(back.GetName(), "Name");

  // Overwrites the low byte of the stored schema; the rest of the record stays valid, so only the
  // schema can cause the refusal.
  bytes[0] = 2;
  try {
    Load(bytes, [&](Archive& ar) { back.Serialize(ar); });
    FAIL() << "schema 2 was accepted";
  } catch (const ArchiveException& e) {
    EXPECT_EQ(e.m_cause, ArchiveException::badSchema);
  }
}

TEST(FontData, EqualityLooksAtTheLogicalFontOnly) {
  ENUMLOGFONTA base = Font("Arial", -20, "Arial");
  NEWTEXTMETRICA metrics;
  metrics.ntmSizeEM = 2048;
  CFontData reference(&base, &metrics);

  struct Case {
    const char* name;
    std::function<void(ENUMLOGFONTA&, NEWTEXTMETRICA&)> change;
    bool equal;
  };
  // The face name is compared as a string: "Arial" ends at index 5, so a change at index 20 is not
  // seen. The numeric fields tried here do count, even a height one unit off.
  const Case cases[] = {
      {"full name", [](ENUMLOGFONTA& f, NEWTEXTMETRICA&) { f.elfFullName[0] = 'Z'; }, true},
      {"style", [](ENUMLOGFONTA& f, NEWTEXTMETRICA&) { f.elfStyle[0] = 'B'; }, true},
      {"metrics", [](ENUMLOGFONTA&, NEWTEXTMETRICA& m) { m.ntmSizeEM = 1000; }, true},
      {"bytes after the face name's end",
       [](ENUMLOGFONTA& f, NEWTEXTMETRICA&) { f.elfLogFont.lfFaceName[20] = 'q'; }, true},
      {"quality", [](ENUMLOGFONTA& f, NEWTEXTMETRICA&) { f.elfLogFont.lfQuality = 4; }, false},
      {"height", [](ENUMLOGFONTA& f, NEWTEXTMETRICA&) { f.elfLogFont.lfHeight = -21; }, false},
      {"pitch and family", [](ENUMLOGFONTA& f, NEWTEXTMETRICA&) { f.elfLogFont.lfPitchAndFamily = 2; }, false},
      {"face", [](ENUMLOGFONTA& f, NEWTEXTMETRICA&) { f.elfLogFont.lfFaceName[0] = 'B'; }, false},
  };
  for (const auto& c : cases) {
    // Each row alters its own copies, so other differs from reference in that one change alone.
    ENUMLOGFONTA font = base;
    NEWTEXTMETRICA m = metrics;
    c.change(font, m);
    CFontData other(&font, &m);
    EXPECT_EQ(reference == other, c.equal) << c.name;
    EXPECT_EQ(reference != other, !c.equal) << c.name;
  }
}

TEST(FontData, ConstructionFromTheEnumeration) {
  ENUMLOGFONTA font = Font("Times New Roman", -12, "Times New Roman Bold");
  NEWTEXTMETRICA metrics;
  metrics.ntmSizeEM = 2048;
  CFontData data(&font, &metrics);
  EXPECT_STREQ(data.GetName(), "Times New Roman Bold");
  EXPECT_EQ(data.GetEMSquare(), 2048u);
  EXPECT_STREQ(data.GetEnumLogFont()->elfLogFont.lfFaceName, "Times New Roman");

  // Without a logical font the metrics are ignored too: the em square is 0 although 2048 was
  // passed in.
  CFontData empty(nullptr, &metrics);
  EXPECT_STREQ(empty.GetName(), "");
  EXPECT_EQ(empty.GetEMSquare(), 0u);
  const auto* raw = reinterpret_cast<const uint8_t*>(empty.GetEnumLogFont());
  for (size_t i = 0; i < sizeof(ENUMLOGFONTA); ++i) ASSERT_EQ(raw[i], 0) << i;

  CFontData copy(data);
  EXPECT_STREQ(copy.GetName(), "Times New Roman Bold");
  EXPECT_EQ(copy.GetEMSquare(), 2048u);
  CFontData assigned;
  assigned = data;
  EXPECT_TRUE(assigned == data);
  // Equality ignores the full name, so it needs a check of its own after the assignment.
  EXPECT_STREQ(assigned.GetName(), "Times New Roman Bold");
}

TEST(FontData, FontsResolveToFontFiles) {
  ENUMLOGFONTA font = Font("Arial", -30, "Arial");
  font.elfLogFont.lfWidth = 12;
  NEWTEXTMETRICA metrics;
  metrics.ntmSizeEM = 2048;
  CFontData data(&font, &metrics);

  // The construction font is as high as the em square, so one logical unit matches one design
  // unit. The enumerated height of -30 and width of 12 are both dropped; a width of 0 keeps the
  // face's natural proportions.
  LOGFONTA asked = data.ConstructionLogFont();
  EXPECT_EQ(asked.lfHeight, -2048);
  EXPECT_EQ(asked.lfWidth, 0);

  // The caller owns the returned font. The test needs a system where Arial resolves to Liberation
  // Sans.
  std::unique_ptr<CFont> construction(data.CreateConstructionFont());
  ASSERT_NE(construction, nullptr);
  EXPECT_EQ(construction->GetLogFont().lfHeight, -2048);
  EXPECT_EQ(construction->GetFamily(), "Liberation Sans");
  EXPECT_NE(construction->GetFile().find("LiberationSans"), std::string::npos);

  std::unique_ptr<CFont> display(data.CreateDisplayFont(24));
  ASSERT_NE(display, nullptr);
  // The display height is passed on as given, without the sign change made for construction.
  EXPECT_EQ(display->GetLogFont().lfHeight, 24);
  EXPECT_EQ(display->GetLogFont().lfWidth, 0);

  ENUMLOGFONTA serif = Font("Times New Roman", -30, "Times New Roman");
  CFontData serifData(&serif, &metrics);
  std::unique_ptr<CFont> serifFont(serifData.CreateConstructionFont());
  ASSERT_NE(serifFont, nullptr);
  EXPECT_EQ(serifFont->GetFamily(), "Liberation Serif");
}

TEST(FontData, RecordRoundTrip) {
  ENUMLOGFONTA font = Font("DejaVu Sans", -40, "DejaVu Sans Book");
  font.elfLogFont.lfItalic = 1;
  NEWTEXTMETRICA metrics;
  metrics.ntmSizeEM = 2048;
  metrics.tmAscent = 1901;
  CFontData data(&font, &metrics);
  data.SetDisplayName("Body");
  data.SetFontType(4);

  auto bytes = Store([&](Archive& ar) { data.Serialize(ar); });
  // Schema, then one extra byte each for "Body" (4) and "DejaVu Sans Book" (16), which makes 26.
  // With the outer schema, 156 bytes of ENUMLOGFONTA, the font type and the metrics, the record is
  // 262 bytes.
  const size_t named = 4 + 1 + 4 + 1 + 16;
  ASSERT_EQ(bytes.size(), 4 + named + 156 + 4 + 72);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[4], 1);  // the named object's own schema

  CFontData back;
  EXPECT_EQ(Load(bytes, [&](Archive& ar) { back.Serialize(ar); }), 0u);
  // This covers the logical font only; the names, type and metrics are checked one by one below.
  EXPECT_TRUE(back == data);
  EXPECT_STREQ(back.GetName(), "DejaVu Sans Book");
  EXPECT_EQ(back.GetDisplayName(), "Body");
  EXPECT_EQ(back.GetFontType(), 4u);
  EXPECT_EQ(back.GetTextMetricsA()->tmAscent, 1901);
  EXPECT_EQ(back.GetEMSquare(), 2048u);

  // Cut short inside the 72 bytes of metrics: the archive's own end-of-file error.
  bytes.resize(bytes.size() - 10);
  EXPECT_THROW(Load(bytes, [&](Archive& ar) { back.Serialize(ar); }), ArchiveException);
}

}  // namespace
