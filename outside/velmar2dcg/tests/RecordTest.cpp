/*
 * Stores a filled window through Serialize, loads the bytes into a new window with the same method
 * and compares the two; damaged records must raise an exception. Fill builds text, a picture and a
 * template field, and ExpectSame walks both windows by region, paragraph and entry. An empty
 * ByteArchive stores and one built over bytes loads, so the tests can cut or patch the record in
 * between. Some offsets are added up by hand from the record's layout and must change with it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "outside/velmar2dcg/Velmar2dCGWnd.h"
#include "FakeArchive.h"

#ifdef VELMAR_WITH_ARCHIVE
#include "platform/Archive.h"
#endif

namespace {

// A window with a bit of everything a record holds.
void Fill(CVelmar2dCGWnd& w, int& picture) {
  w.Create(nullptr, 320, 240);
  w.m_nWindowKind = 2;
  w.m_nBkgMode = CVelmar2dCGWnd::bkgRamp;
  w.m_DefaultEff.m_Kerning = 4;
  CVelmar2dCGDLObject& dl = w.DLObject();
  // The \r ends a row, so the free text, region 0, gets paragraph 0 "Top" and paragraph 1 with the
  // tab and "line". The bold text and the movie then go into paragraph 1, which the lines below
  // set up further.
  dl.AddWideText(u"Top\r\tline");
  LOGFONTA bold = dl.GetFont();
  bold.lfWeight = 700;
  dl.SetFont(bold);
  dl.AddWideText(u" bold");
  dl.AddBmp(CMyElementObj::kMovie, &picture, 64, 48, "clip.avi");
  dl.RowJustifyEx(3, 0);
  const int f = dl.AddTemplate(RECT{10, 20, 110, 60}, 7);
  CLegacyRowBased& field = *dl.Elements().GetTextRegionPtr(f);
  field.m_Name = "Headline";
  field.m_Settings.m_bSizeToFit = true;
  field.m_Settings.m_bCapitalsOnly = true;
  field.m_Settings.m_Priority = 3;
  field.m_PropertyGUID[0] = 0xAB;
  field.SetText(u"field");
  field.m_DBLink.dataSource = "Scores";
  field.m_DBLink.table = "Games";
  field.m_DBLink.field = "Home";
  field.m_DBLink.recordNumber = 9;
  field.m_DBLink.settings = 0x01020301;
  field.m_nUseTemplateRect = 1;
  field.m_DefaultContent = {"HOME", "AWAY", ""};
  field.m_nAutoFollow = 120;
  field.m_nInputLanguage = 0x40C;
  dl.Elements().GetTextRegionPtr(0)->GetParagraph(1)->rowColor = 0x00AABBCC;
  dl.Elements().GetTextRegionPtr(0)->GetParagraph(1)->selectedRowColor = 0x00112233;
  dl.Elements().GetTextRegionPtr(0)->GetParagraph(1)->propertyGUID = "{0A1B2C3D-0000-4000-8000-00000000000F}";
  // The movie moved from its place in the row.
  for (const CLegacyRowEntry& e : dl.Elements().GetTextRegionPtr(0)->Paragraphs()[1].entries)
    if (auto* movie = dynamic_cast<CLegacy2DElement*>(e.m_Element.get())) movie->MoveBy(-7, 12);
  // Erasing keeps the entries and tags them with the new generation, here 1, so ExpectSame has
  // non-zero erase tags to compare.
  dl.EraseAllText();
  dl.Elements().m_wEraseGeneration = 0;  // erase undone: tagged entries are live again and must stay tagged
}

// The size checks are ASSERTs because the loops index b by a's counts. A failed ASSERT leaves just
// this helper; the calling test goes on.
void ExpectSame(CVelmar2dCGWnd& a, CVelmar2dCGWnd& b) {
  EXPECT_EQ(b.m_nWindowKind, a.m_nWindowKind);
  EXPECT_EQ(b.m_nBkgMode, a.m_nBkgMode);
  EXPECT_EQ(b.m_rcTextArea.right, a.m_rcTextArea.right);
  EXPECT_EQ(b.m_DefaultEff, a.m_DefaultEff);
  CMyElementOL& x = a.DLObject().Elements();
  CMyElementOL& y = b.DLObject().Elements();
  ASSERT_EQ(y.GetNumberOfTextRegions(), x.GetNumberOfTextRegions());
  for (int i = 0; i < x.GetNumberOfTextRegions(); ++i) {
    SCOPED_TRACE(i);
    const CLegacyRowBased& r = *x.GetTextRegionPtr(i);
    const CLegacyRowBased& s = *y.GetTextRegionPtr(i);
    EXPECT_EQ(s.GetText(), r.GetText());
    EXPECT_EQ(s.m_Name, r.m_Name);
    EXPECT_EQ(s.m_nNumber, r.m_nNumber);
    EXPECT_EQ(s.m_Settings.m_bSizeToFit, r.m_Settings.m_bSizeToFit);
    EXPECT_EQ(s.m_Settings.m_bCapitalsOnly, r.m_Settings.m_bCapitalsOnly);
    EXPECT_EQ(s.m_Settings.m_Priority, r.m_Settings.m_Priority);
    EXPECT_EQ(std::memcmp(s.m_PropertyGUID, r.m_PropertyGUID, 16), 0);
    EXPECT_EQ(s.GetRect().left, r.GetRect().left);
    EXPECT_EQ(s.m_DBLink.dataSource, r.m_DBLink.dataSource);
    EXPECT_EQ(s.m_DBLink.table, r.m_DBLink.table);
    EXPECT_EQ(s.m_DBLink.field, r.m_DBLink.field);
    EXPECT_EQ(s.m_DBLink.recordNumber, r.m_DBLink.recordNumber);
    EXPECT_EQ(s.m_DBLink.settings, r.m_DBLink.settings);
    EXPECT_EQ(s.m_nUseTemplateRect, r.m_nUseTemplateRect);
    EXPECT_EQ(s.m_DefaultContent, r.m_DefaultContent);
    EXPECT_EQ(s.m_nAutoFollow, r.m_nAutoFollow);
    EXPECT_EQ(s.m_nInputLanguage, r.m_nInputLanguage);
    ASSERT_EQ(s.Paragraphs().size(), r.Paragraphs().size());
    for (size_t p = 0; p < r.Paragraphs().size(); ++p) {
      EXPECT_EQ(s.Paragraphs()[p].justification, r.Paragraphs()[p].justification);
      EXPECT_EQ(s.Paragraphs()[p].rowColor, r.Paragraphs()[p].rowColor);
      EXPECT_EQ(s.Paragraphs()[p].selectedRowColor, r.Paragraphs()[p].selectedRowColor);
      EXPECT_EQ(s.Paragraphs()[p].propertyGUID, r.Paragraphs()[p].propertyGUID);
      ASSERT_EQ(s.Paragraphs()[p].entries.size(), r.Paragraphs()[p].entries.size());
      for (size_t k = 0; k < r.Paragraphs()[p].entries.size(); ++k) {
        const CLegacyRowEntry& e = r.Paragraphs()[p].entries[k];
        const CLegacyRowEntry& f = s.Paragraphs()[p].entries[k];
        EXPECT_EQ(f.m_EraseTag, e.m_EraseTag);
        EXPECT_EQ(f.m_Element->GetKind(), e.m_Element->GetKind());
        EXPECT_EQ(f.m_Element->GetCode(), e.m_Element->GetCode());
        EXPECT_TRUE(*f.m_Element->GetStyle() == *e.m_Element->GetStyle());
      }
    }
  }
}

TEST(EngineRecord, WindowRoundTrips) {
  int picture = 0;
  CVelmar2dCGWnd a;
  Fill(a, picture);
  ByteArchive out;
  a.Serialize(out);
  ByteArchive in(out.Bytes());
  CVelmar2dCGWnd b;
  b.Serialize(in);
  // Nothing left over means that the load took as many bytes as the store wrote.
  EXPECT_EQ(in.Remaining(), 0u);
  ExpectSame(a, b);
  // The picture comes back by id and size, without the pointer: the text window binds it again.
  const auto& para = b.DLObject().Elements().GetTextRegionPtr(0)->Paragraphs()[1];
  // The movie was added last to paragraph 1, after five entries for "\tline" and five for " bold",
  // so it is the eleventh and last.
  const auto* movie = dynamic_cast<const CLegacy2DElement*>(para.entries.back().m_Element.get());
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->GetName(), "clip.avi");
  EXPECT_EQ(movie->GetPictureWidth(), 64);
  EXPECT_EQ(movie->GetObject(), nullptr);
  EXPECT_EQ(movie->GetOffsetX(), -7);
  EXPECT_EQ(movie->GetOffsetY(), 12);
  EXPECT_EQ(para.propertyGUID, "{0A1B2C3D-0000-4000-8000-00000000000F}");
  EXPECT_NE(b.DLObject().Elements().FindAnimatedElement(movie->GetId()), nullptr);
  const CLegacyRowBased& field = *b.DLObject().Elements().GetTextRegionPtr(1);
  EXPECT_EQ(field.m_DefaultContent, (std::vector<std::string>{"HOME", "AWAY", ""}));
  EXPECT_EQ(field.m_nAutoFollow, 120);
  EXPECT_EQ(field.m_nInputLanguage, 0x40Cu);
  // Styles are stored once each, however many characters use them.
  EXPECT_LT(out.Bytes().size(), 6 * (sizeof(LOGFONTA) + EFFPAR::kSize));
}

TEST(EngineRecord, EveryCutShortRecordRaises) {
  int picture = 0;
  CVelmar2dCGWnd a;
  Fill(a, picture);
  ByteArchive out;
  a.Serialize(out);
  const std::vector<uint8_t>& bytes = out.Bytes();
  // The first cut leaves nothing and the last loses one byte of the two-byte erase generation that
  // ends the record. The iterator sum needs a record of at least 100 bytes.
  for (size_t cut : {size_t(0), size_t(3), size_t(100), bytes.size() / 2, bytes.size() - 1}) {
    SCOPED_TRACE(cut);
    ByteArchive in(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
    CVelmar2dCGWnd b;
    EXPECT_THROW(b.Serialize(in), kesto::ArchiveException);
  }
}

TEST(EngineRecord, NewerVersionAndHostileIndexesAreRefused) {
  int picture = 0;
  CVelmar2dCGWnd a;
  Fill(a, picture);
  ByteArchive out;
  a.Serialize(out);
  std::vector<uint8_t> newer = out.Bytes();
  // The version's low byte stands first, so one patched byte is enough while kRecordVersion + 1
  // fits in it.
  newer[0] = CVelmar2dCGWnd::kRecordVersion + 1;
  ByteArchive in(newer);
  CVelmar2dCGWnd b;
  // EXPECT_THROW could not look at the exception's cause. If Serialize returns normally, FAIL ends
  // the test.
  try {
    b.Serialize(in);
    FAIL() << "a newer record was read";
  } catch (const kesto::ArchiveException& e) {
    EXPECT_EQ(e.m_cause, kesto::ArchiveException::badSchema);
  }
  // A style count far larger than the bytes that follow is refused before anything is allocated.
  std::vector<uint8_t> hostile = out.Bytes();
  const size_t styleCountAt = 4 + 4 + 16 + sizeof(LOGFONTA) + EFFPAR::kSize + 4 + 1;
  // Top byte of a little-endian 32-bit count, which makes the count at least 0x7F000000.
  hostile[styleCountAt + 3] = 0x7F;
  ByteArchive hin(hostile);
  CVelmar2dCGWnd c;
  EXPECT_THROW(c.Serialize(hin), kesto::ArchiveException);
  // So is a default-content count above the bar's 999 lines: the last field's count sits before its
  // three lines, auto-follow amount, language and the erase generation.
  std::vector<uint8_t> lines = out.Bytes();
  const size_t countAt = lines.size() - 2 - 4 - 4 - (4 + 4) - (4 + 4) - (4 + 0) - 4;
  // The count starts 34 bytes before the end: 2 + 4 + 4 for the closing numbers, 8 each for HOME
  // and AWAY with their lengths, 4 for the empty string's length and 4 for the count itself.
  // Finding 3 here shows that the patch hits the right place.
  ASSERT_EQ(lines[countAt], 3);
  lines[countAt] = 0xE8;
  lines[countAt + 1] = 0x03;  // 1000
  ByteArchive lin(lines);
  CVelmar2dCGWnd d;
  EXPECT_THROW(d.Serialize(lin), kesto::ArchiveException);
}

#ifdef VELMAR_WITH_ARCHIVE
// The lone style stored after the window also tests where the window's load stops: one byte too
// many or too few and the style would be read from the wrong place. Loads must follow the order of
// the stores.
TEST(EngineRecord, GoesThroughTheProgramArchive) {
  int picture = 0;
  CVelmar2dCGWnd a;
  Fill(a, picture);
  kesto::MemoryStream stream;
  {
    kesto::Archive ar(stream, kesto::Archive::store);
    a.Serialize(ar);
    EFFPAR style;
    style.m_EdgeType[5] = 3;
    style.Serialize(ar);
    ar.Flush();
  }
  stream.SeekToBegin();
  kesto::Archive ar(stream, kesto::Archive::load);
  CVelmar2dCGWnd b;
  b.Serialize(ar);
  ExpectSame(a, b);
  EFFPAR style;
  style.Serialize(ar);
  EXPECT_EQ(style.m_EdgeType[5], 3);
  EXPECT_EQ(ar.Remaining(), 0u);
}
#endif

}  // namespace
