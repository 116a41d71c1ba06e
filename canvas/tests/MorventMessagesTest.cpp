// The translator's message series on a canvas: the translation takes the place of the selected text
// window, the new window shows the application's Morvent set and palette, the field records become
// template fields, the caret report finds its row and the palette becomes the program's CAL colours.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <vector>

#include "canvas/tests/CanvasEditFixture.h"
#include "document/UndoList.h"
#include "elements/Background.h"
#include "outside/velmar2dcg/Velmar2dCGWnd.h"
#include "playout/FrameBuffer.h"
#include "interchange/MorventFontSet.h"
#include "interchange/MorventTranslation.h"
#include "outside/mvttrans/MvtMessageFile.h"
#include "outside/mvttrans/MvtTransExport.h"
#include "outside/velmar2dcg/CALPalette.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "platform/testing/PtyPair.h"
#include "text2d/Window2D.h"

namespace kesto::canvas_testing {
namespace {

// The low byte goes out first, so 300 (0x012C) becomes 2C 01 and -2 becomes FE FF.
void PutLe16(std::vector<uint8_t>& out, int16_t v) {
  out.push_back(uint8_t(v & 0xFF));
  out.push_back(uint8_t(uint16_t(v) >> 8));
}

// One 30-byte field record as the translator lays it out.
void AddFieldRecord(std::vector<uint8_t>& out, RECT r, int number, const char* name, uint32_t attributes) {
  // The record stores left, right, top, bottom, which is not the member order of RECT. Each side
  // is narrowed to 16 bits, so coordinates must lie between -32768 and 32767.
  for (LONG v : {r.left, r.right, r.top, r.bottom}) PutLe16(out, int16_t(v));
  // The field number is stored plus 1: field 3 goes out as 4 and is read back as 3.
  out.push_back(uint8_t(number + 1));
  // The buffer starts zeroed and at most 16 characters are copied, so the 17th byte stays a
  // terminator even for a name that is too long. Shorter names are padded with zeros, which keeps
  // the record's length fixed.
  char text[17] = {};
  std::strncpy(text, name, 16);
  out.insert(out.end(), text, text + 17);
  // The attribute word goes out low byte first and completes the record: 8 bytes of rectangle, 1
  // of number, 17 of name and 4 here make 30.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(attributes >> shift));
}

// The block has 4 leading bytes, then entries of 128 bytes, that is 32 values of 4 bytes. Entry 4,
// index 1 lands at 4 + 512 + 4 = 520. An index above 31 would run into the next entry.
void SetPaletteValue(MvtPaletteBlock& palette, int entry, int index, uint32_t value) {
  std::memcpy(palette.bytes + 4 + entry * 128 + index * 4, &value, 4);
}

// Fixture that drives the view through the messages it gets from the translator. The CAL palette,
// the font set and the view's hooks are shared by the whole program, so SetUp records or creates
// them and TearDown puts them back for the next test.
class MorventMessagesTest : public CanvasEditFixture {
protected:
  void SetUp() override {
    CanvasEditFixture::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be asked for
    // here before the setup goes on.
    if (HasFatalFailure()) return;
    set = &CreateMorventFontSet();
    // The colours are saved before a test can send a palette message, which overwrites them for
    // the whole program.
    for (int slot = 0; slot < CCALPalette::kSlots; ++slot)
      saved[size_t(slot)] = {CCALPalette::Program().FaceColor(slot), CCALPalette::Program().EdgeColor(slot),
                             CCALPalette::Program().Opacity(slot)};
  }
  void TearDown() override {
    for (int slot = 0; slot < CCALPalette::kSlots; ++slot) {
      // Opacity has no setter call of its own here: it is restored together with the face colour,
      // and the edge colour follows separately.
      CCALPalette::Program().SetFaceColor(slot, saved[size_t(slot)].face, saved[size_t(slot)].opacity);
      CCALPalette::Program().SetEdgeColor(slot, saved[size_t(slot)].edge);
    }
    // The tests install lambdas that capture their own local variables by reference. Left in
    // place, a later call would reach variables that no longer exist.
    CMfcglView::s_onMorventSwatch = nullptr;
    CMfcglView::s_onMorventWarning = nullptr;
    DestroyMorventFontSet();
    CanvasEditFixture::TearDown();
  }
  // Sends to the view's receiver and returns its answer, which the tests read as 1 for done and 0
  // for refused. The data travels in the parameter block; lParam stays 0.
  LRESULT Send(UINT message, WPARAM wParam, ParamBlock block) {
    return SendMessage(view->Receiver(), message, wParam, 0, std::move(block));
  }
  // A text window with two rows of text that the view edits without it being the document's selection.
  CWindow2D* EditedWindow() {
    // The checks in this helper are EXPECT, not ASSERT, because googletest's fatal assertions can
    // only be used in functions that return void.
    CWindow2D* window = AddTextWindow("edited", 400, 200);
    EXPECT_TRUE(view->MakeCurrent());
    window->Engine().DLObject().SetText("AB\rCD");
    view->ReleaseCurrent(false);
    // The window is only remembered as the current node, not selected. A selected window would be
    // removed by the start of a translation, while this one is kept and translated into.
    view->RememberCurrentNode(window->GetNode());
    return window;
  }

  // Valid from SetUp until TearDown destroys the set; the tests compare this address with the one
  // a window holds.
  CMorventFontSet* set = nullptr;
  // Face colour, edge colour and opacity of each CAL slot as they were before the test, indexed by
  // slot.
  std::array<CCALPalette::Slot, CCALPalette::kSlots> saved{};
};

// An undo entry of a given kind that undoes nothing.
class KindEvent : public CUndoEvent {
public:
  explicit KindEvent(int32_t kind) { SetKind(kind); }
  bool Undo() override { return true; }
  bool Redo() override { return true; }
};

// Here the window is really selected, so the start message removes it. The test then follows the
// side effects of that removal: the object counter, the template bar's sample font and the undo
// list.
TEST_F(MorventMessagesTest, TheTranslationTakesThePlaceOfTheSelectedWindow) {
  CWindow2D* window = AddTextWindow("selected", 400, 200);
  Select(window->GetNode());
  // Read after the window was added, so the drop by one that is checked below belongs to the
  // message alone.
  const int16_t counter = document->GetObjectCounter(0);
  CUndoList* undo = document->GetUndoList();
  ASSERT_NE(undo, nullptr);
  // One entry of each kind goes in, to show that the message drops the modify entry and leaves the
  // add entry alone.
  undo->Push(new KindEvent(CUndoEvent::kKindModKF));
  undo->Push(new KindEvent(CUndoEvent::kKindAddKF));
  int samples = 0;
  // Starts out as the set, so a null pointer at the end can only come from the hook being called
  // with null.
  const CMorventFontSet* sample = set;
  CMfcglView::s_setTemplateSampleFont = [&](const CMorventFontSet* font) {
    ++samples;
    sample = font;
  };
  // Nothing on this canvas opens a new window for the text, so no window is left to translate into.
  EXPECT_EQ(Send(kMsgMvtTranslationBegin, 0, ParamBlock::Make<MvtTranslationStart>()), 0);
  // TearDown does not clear this hook, and it refers to local variables, so it is taken out here
  // before any check can leave the test.
  CMfcglView::s_setTemplateSampleFont = nullptr;
  EXPECT_EQ(graph->FindNodeByName("selected"), nullptr);
  EXPECT_EQ(document->GetObjectCounter(0), counter - 1);
  EXPECT_EQ(samples, 1);
  EXPECT_EQ(sample, nullptr) << "the template bar's sample is cleared";
  int modified = 0, added = 0;
  for (const CUndoEvent* event : undo->GetEvents()) {
    modified += event->GetKind() == CUndoEvent::kKindModKF;
    added += event->GetKind() == CUndoEvent::kKindAddKF;
  }
  EXPECT_EQ(modified, 0);
  EXPECT_EQ(added, 1);
}

// The rectangle of the second row is measured from its characters and sent back as a field record.
// The characters under it must then move from the main text into the field.
TEST_F(MorventMessagesTest, AFieldTakesTheCharactersTypedUnderIt) {
  CWindow2D* window = EditedWindow();
  ASSERT_EQ(Send(kMsgMvtTranslationBegin, 0, ParamBlock::Make<MvtTranslationStart>()), 1);
  CVelmar2dCGDLObject& dl = window->Engine().DLObject();
  // Region 0 is the main text; the template fields follow from region 1 on.
  CLegacyRowBased* text = dl.Elements().GetTextRegionPtr(0);
  ASSERT_NE(text, nullptr);
  // The rows and the element rectangles are read from the layout, so it is brought up to date
  // first.
  text->UpdateIfNeeded();
  const CLegacyRow* row = text->GetRow(1);
  ASSERT_NE(row, nullptr);
  // An inside-out rectangle to start the union from: left and top begin at 1048576, right and
  // bottom at -1048576, so the first character replaces all four sides.
  RECT under{1 << 20, 1 << 20, -(1 << 20), -(1 << 20)};
  for (const CLegacyRowEntry& entry : row->Entries()) {
    const RECT r = entry.m_Element->GetRect();
    under = RECT{std::min(under.left, r.left), std::min(under.top, r.top), std::max(under.right, r.right),
                 std::max(under.bottom, r.bottom)};
  }
  // The translator's rectangle lies 2 to the right of the characters and may be 3 shorter at each end.
  std::vector<uint8_t> records;
  AddFieldRecord(records, RECT{under.left + 2, under.top + 3, under.right + 2, under.bottom - 3}, 1, "ROW2", 1u);
  ASSERT_EQ(Send(kMsgMvtTemplateFields, 1, ParamBlock::Make<std::vector<uint8_t>>(records)), 1);
  const CLegacyRowBased* field = dl.Elements().GetTextRegionPtr(1);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->GetText(), u"CD");
  EXPECT_EQ(field->m_Name, "ROW2");
  // The carriage return stays behind in the main text; only C and D have moved.
  EXPECT_EQ(dl.GetWideText(), u"AB\r");
  // A field over nothing takes nothing.
  records.clear();
  AddFieldRecord(records, RECT{300, 150, 380, 190}, 2, "EMPTY", 0u);
  ASSERT_EQ(Send(kMsgMvtTemplateFields, 1, ParamBlock::Make<std::vector<uint8_t>>(records)), 1);
  // The second message adds its field behind the first one's, so the new field is region 2 and
  // ROW2 remains region 1.
  EXPECT_EQ(dl.Elements().GetTextRegionPtr(2)->GetText(), u"");
  EXPECT_EQ(dl.GetWideText(), u"AB\r");
}

// Checks what the start message leaves behind: the remembered window is reused, it points at the
// application's font set and shows its palette, and the rectangle sent becomes the program's
// display area.
TEST_F(MorventMessagesTest, TheTranslationPointsTheActiveWindowAtTheSetAndKeepsTheDisplayArea) {
  CWindow2D* edited = EditedWindow();
  MvtTranslationStart start;
  start.left = 40;
  start.top = 30;
  start.right = 680;
  start.bottom = 510;
  // The offset skips the 4 leading bytes, entry 0 with its 128 bytes and the first value of entry
  // 1. The four bytes are read back as the little-endian value 0x44332211, and at 32 values per
  // entry the same place in the window's table is 32 + 1.
  std::memcpy(set->Palette() + 4 + 128 + 4, "\x11\x22\x33\x44", 4);
  ASSERT_EQ(Send(kMsgMvtTranslationBegin, 0, ParamBlock::Make<MvtTranslationStart>(start)), 1);
  CWindow2D* window = view->GetActiveTextWindow(false);
  ASSERT_EQ(window, edited);
  EXPECT_EQ(window->m_pMvtFont, set);
  EXPECT_TRUE(window->UsesMorventFont());
  EXPECT_EQ(uint32_t(window->m_MvtTable[32 + 1]), 0x44332211u);  // entry 1's face colour
  const MorventDisplayArea& area = ProgramMorventDisplayArea();
  EXPECT_EQ(area.left, 40);
  EXPECT_EQ(area.top, 30);
  // The message gives edges, the display area keeps sizes: 680 - 40 = 640 wide and 510 - 30 = 480
  // high.
  EXPECT_EQ(area.width, 640);
  EXPECT_EQ(area.height, 480);
}

// Two records differ in row, justification and option bits, so each setting can be traced to its
// own record. Bit 21 must come out as size-to-fit and bit 23 as numeric-only.
TEST_F(MorventMessagesTest, FieldRecordsBecomeTemplateFieldsWithTheirOptionsAndTheFirstIsActive) {
  CWindow2D* window = EditedWindow();
  ASSERT_EQ(Send(kMsgMvtTranslationBegin, 0, ParamBlock::Make<MvtTranslationStart>()), 1);
  std::vector<uint8_t> records;
  // Row 1, justification code 1 (field justification 2), the first option; then code 3 (1), the fourth.
  AddFieldRecord(records, RECT{10, 20, 110, 50}, 3, "NAME", 1u | 1u << 6 | 1u << 21);
  AddFieldRecord(records, RECT{10, 60, 210, 90}, 4, "TITLE", 0u | 3u << 6 | 1u << 23);
  ASSERT_EQ(Send(kMsgMvtTemplateFields, 2, ParamBlock::Make<std::vector<uint8_t>>(records)), 1);
  CVelmar2dCGDLObject& dl = window->Engine().DLObject();
  // The count covers the template fields only, without the main text in region 0.
  ASSERT_EQ(dl.TemplateCount(), 2);
  const CLegacyRowBased* first = dl.Elements().GetTextRegionPtr(1);
  const CLegacyRowBased* second = dl.Elements().GetTextRegionPtr(2);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->m_nNumber, 3);
  // Justification codes are translated, not copied: code 1 from bit 6 on becomes 2 here, and code
  // 3 becomes 1 in the second field.
  EXPECT_EQ(first->m_Settings.m_Justification, 2);
  EXPECT_TRUE(first->m_Settings.m_bSizeToFit);
  EXPECT_EQ(second->m_nNumber, 4);
  EXPECT_EQ(second->m_Settings.m_Justification, 1);
  EXPECT_TRUE(second->m_Settings.m_bNumericOnly);
  EXPECT_FALSE(second->m_Settings.m_bSizeToFit);
  EXPECT_EQ(dl.ActiveTemplate(), first);
  EXPECT_EQ(view->GetTemplateFieldCount(), 2);
  // A count beyond what the block holds reads only the whole records.
  ASSERT_EQ(Send(kMsgMvtTemplateFields, 5, ParamBlock::Make<std::vector<uint8_t>>(records)), 1);
  // The block still holds 60 bytes, two records of 30, although the message claims five. Two more
  // fields are added to the two already there.
  EXPECT_EQ(dl.TemplateCount(), 4);
}

// A composition left open while the fields are built is ended: the next one does not take back the
// characters it typed from the new fields.
TEST_F(MorventMessagesTest, TheFieldsEndAnOpenComposition) {
  (void)EditedWindow();
  ASSERT_EQ(Send(kMsgMvtTranslationBegin, 0, ParamBlock::Make<MvtTranslationStart>()), 1);
  (void)view->OnImeComposition(0, u"xy", false, false);
  // Makes sure a composition really is open; otherwise the last check would pass without the
  // message having done anything.
  ASSERT_TRUE(view->IsImeComposing());
  std::vector<uint8_t> records;
  AddFieldRecord(records, RECT{300, 150, 380, 190}, 1, "LATER", 0u);
  ASSERT_EQ(Send(kMsgMvtTemplateFields, 1, ParamBlock::Make<std::vector<uint8_t>>(records)), 1);
  EXPECT_FALSE(view->IsImeComposing());
}

// The text has rows 0 and 1 only. A report for row 5 is answered with 0, one for row 1 with 1, and
// the caret is then in the main text and not in a field.
TEST_F(MorventMessagesTest, TheCaretReportFindsItsRowOrMovesNothing) {
  CWindow2D* window = EditedWindow();
  ASSERT_EQ(Send(kMsgMvtTranslationBegin, 0, ParamBlock::Make<MvtTranslationStart>()), 1);
  MvtCaretReport report;
  report.column = 0;
  report.row = 5;
  EXPECT_EQ(Send(kMsgMvtCaret, 0, ParamBlock::Make<MvtCaretReport>(report)), 0);
  report.row = 1;
  EXPECT_EQ(Send(kMsgMvtCaret, 0, ParamBlock::Make<MvtCaretReport>(report)), 1);
  EXPECT_FALSE(window->Engine().DLObject().InTemplate());
}

// Entries and CAL colours are numbered differently, so two of them are checked. Index 1 of an
// entry is the face colour and index 2 the edge colour; CAL colour 1 is slot 0 of the program's
// palette and CAL colour 8 is slot 7.
TEST_F(MorventMessagesTest, ThePaletteBecomesTheCalColoursInTheProgramsForm) {
  MvtPaletteBlock palette;
  // CAL colour 1 takes entry 4, CAL colour 8 entry 0.
  SetPaletteValue(palette, 4, 1, 0x00AABBCC);
  SetPaletteValue(palette, 4, 2, 0x11223344);
  SetPaletteValue(palette, 0, 1, 0x01020304);
  std::vector<std::pair<int, int>> swatches;
  CMfcglView::s_onMorventSwatch = [&](int which, int slot) { swatches.emplace_back(which, slot); };
  ASSERT_EQ(Send(kMsgMvtPalette, 0, ParamBlock::Make<MvtPaletteBlock>(palette)), 1);
  const CCALPalette& program = CCALPalette::Program();
  EXPECT_EQ(program.FaceColor(0), ProgramColourOfMorvent(0x00AABBCC, 0));
  EXPECT_EQ(program.EdgeColor(0), ProgramColourOfMorvent(0x11223344, 0));
  // The face value sent has 00 in its top byte, yet the slot becomes fully opaque.
  EXPECT_EQ(program.Opacity(0), 255);
  EXPECT_EQ(program.FaceColor(7), ProgramColourOfMorvent(0x01020304, 0));
  EXPECT_EQ(swatches.size(), 16u);
}

// A translated window whose two rows are typed in the font of Morvent slot 0.
class MorventExportTest : public MorventMessagesTest {
protected:
  // Gives the export tests a window that has been through the start message, with text typed in a
  // Morvent face. Callers choose the text; a carriage return starts a new row.
  CWindow2D* TranslatedWindow(const char* text) {
    CWindow2D* window = EditedWindow();
    EXPECT_EQ(Send(kMsgMvtTranslationBegin, 0, ParamBlock::Make<MvtTranslationStart>()), 1);
    EXPECT_TRUE(view->MakeCurrent());
    CVelmar2dCGDLObject& dl = window->Engine().DLObject();
    LOGFONTA font = dl.GetFont();
    std::strcpy(font.lfFaceName, "Morvent (0)");
    // The order matters: the text from EditedWindow is removed first, then the font is set, and
    // only then is the new text added, so that it is typed in that font.
    dl.SetText("");
    dl.SetFont(font);
    dl.AddText(text);
    view->ReleaseCurrent(false);
    return window;
  }
  MvtExportedMessage Exported(unsigned number) {
    MvtExportedMessage message;
    std::string error;
    // The name has three fixed zeros before the number, as in .0007 for message 7, so this helper
    // fits numbers of one digit only.
    const auto path = folder.Path() / (".000" + std::to_string(number));
    // When reading fails, the reader's own error text is shown and an empty message is returned,
    // so the caller's size checks fail too.
    EXPECT_TRUE(ReadMvtExportedMessage(path.string(), message, &error)) << error;
    return message;
  }
  // The message number travels in wParam and the target folder as a string in the block. The
  // answer is 1 when the file was written.
  LRESULT ExportNumbered(unsigned number) {
    return Send(kMsgMvtNumberedExport, number, ParamBlock::Make<std::string>(folder.Path().string()));
  }
  // googletest builds a new fixture object for each test, so each test starts with a folder of its
  // own.
  kesto::testing::ScratchFolder folder;
};

// The whole way round: a message file is written, read by the translator, typed into the window
// through the view's messages and exported again.
TEST_F(MorventExportTest, TheTranslatorsMessageSeriesBuildsTheExpectedTextWindow) {
  CWindow2D* window = EditedWindow();
  ASSERT_TRUE(view->MakeCurrent());
  // EditedWindow has put AB and CD in the window. They are removed so that the text found later is
  // the message's alone.
  window->Engine().DLObject().SetText("");
  view->ReleaseCurrent(false);
  MorventMessage message;
  message.number = 7;
  // The first number of a row is its Morvent slot: the export below must give back 2 for this row
  // and 5 for the next.
  message.rows.push_back({2, 10, 20, u"AB"});
  message.rows.push_back({5, 10, 60, u"C"});
  ASSERT_TRUE(WriteMorventMessageFile((folder.Path() / "7.mvt").string(), message));
  // The receivers for typed characters must be in place before the file is read; they are replaced
  // by empty ones as soon as it has been.
  CMfcglView::InstallMorventCharacterReceivers({});
  // A colour unlike the default, so that finding red afterwards proves the palette message
  // arrived.
  CCALPalette::Program().SetFaceColor(0, 0x00123456, 255);

  ASSERT_TRUE(CMvtTransExport::ReadMorventMessage(view->Receiver(), folder.Path().string(), "7.mvt"));
  Register_GLV_OnChar({}, {}, {});
  EXPECT_EQ(view->GetActiveTextWindow(false), window);
  EXPECT_EQ(window->m_pMvtFont, set);
  EXPECT_EQ(window->Engine().DLObject().GetWideText(), u"AB\rC");
  // The translator's palette is the Morvent machines' default until a font file brings one: CAL
  // colour 1 (Morvent entry 4) is red again.
  EXPECT_EQ(CCALPalette::Program().FaceColor(0), 0x000000BFu);

  // What was typed exports as Morvent cells of the rows' slots.
  ASSERT_EQ(ExportNumbered(7), 1);
  const MvtExportedMessage exported = Exported(7);
  ASSERT_EQ(exported.rows.size(), 2u);
  ASSERT_EQ(exported.rows[0].cells.size(), 2u);
  EXPECT_EQ(exported.rows[0].cells[0].code, 'A');
  // The slot has survived the whole trip: from the file to the face of the typed characters and
  // back into the exported cell.
  EXPECT_EQ(exported.rows[0].cells[0].slot, 2);
  EXPECT_EQ(exported.rows[0].cells[1].code, 'B');
  ASSERT_EQ(exported.rows[1].cells.size(), 1u);
  EXPECT_EQ(exported.rows[1].cells[0].code, 'C');
  EXPECT_EQ(exported.rows[1].cells[0].slot, 5);
}

TEST_F(MorventExportTest, TheBatchWritesTheNumberedFileWithTheRowsInXOrder) {
  (void)TranslatedWindow("AB\rC");
  ASSERT_EQ(ExportNumbered(7), 1);
  const MvtExportedMessage message = Exported(7);
  // A message of text alone has kind 702; with a picture it is 715, as the background test below
  // shows.
  EXPECT_EQ(message.kind, 702u);
  EXPECT_EQ(message.description, "Kesto Message");
  ASSERT_EQ(message.rows.size(), 2u);
  ASSERT_EQ(message.rows[0].cells.size(), 2u);
  EXPECT_EQ(message.rows[0].cells[0].code, 'A');
  EXPECT_EQ(message.rows[0].cells[1].code, 'B');
  EXPECT_LT(message.rows[0].cells[0].x, message.rows[0].cells[1].x);
  // The flag marks the final cell of a row, here the B.
  EXPECT_TRUE(message.rows[0].cells[1].last);
  ASSERT_EQ(message.rows[1].cells.size(), 1u);
  EXPECT_EQ(message.rows[1].cells[0].code, 'C');
  EXPECT_TRUE(message.tabs.empty());
}

// Exports three times from one window: plain text with the caret behind it, then with a field over
// the second row, then with another field typing in a Morvent face. Each export has its own
// number, so the files do not overwrite each other.
TEST_F(MorventExportTest, TheCaretAndTheFieldsCharactersAreWritten) {
  CWindow2D* window = TranslatedWindow("AB\rCD");
  CVelmar2dCGDLObject& dl = window->Engine().DLObject();
  CLegacyRowBased* text = dl.Elements().GetTextRegionPtr(0);
  text->UpdateIfNeeded();
  RECT under{1 << 20, 1 << 20, -(1 << 20), -(1 << 20)};
  // The row is measured now, because the field sent later takes C and D out of the main text.
  for (const CLegacyRowEntry& entry : text->GetRow(1)->Entries()) {
    const RECT r = entry.m_Element->GetRect();
    under = RECT{std::min(under.left, r.left), std::min(under.top, r.top), std::max(under.right, r.right),
                 std::max(under.bottom, r.bottom)};
  }
  // The caret ends the text: row 1, behind the D.
  ASSERT_EQ(ExportNumbered(4), 1);
  const MvtExportedMessage typed = Exported(4);
  ASSERT_EQ(typed.rows.size(), 2u);
  ASSERT_EQ(typed.rows[1].cells.size(), 2u);
  // Entry 9 of the text header is the caret's row and entry 8 its x position, which must lie to
  // the right of the D.
  EXPECT_EQ(typed.textHeader[9], 1);
  EXPECT_GT(typed.textHeader[8], typed.rows[1].cells[1].x);

  // A field over C and D takes them; they are still written on row 1, and its tab names that row.
  std::vector<uint8_t> records;
  AddFieldRecord(records, RECT{under.left + 2, under.top, under.right + 2, under.bottom}, 0, "CD", 1u);
  ASSERT_EQ(Send(kMsgMvtTemplateFields, 1, ParamBlock::Make<std::vector<uint8_t>>(records)), 1);
  ASSERT_EQ(dl.Elements().GetTextRegionPtr(1)->GetText(), u"CD");
  ASSERT_EQ(ExportNumbered(5), 1);
  const MvtExportedMessage fielded = Exported(5);
  ASSERT_EQ(fielded.rows.size(), 2u);
  ASSERT_EQ(fielded.rows[1].cells.size(), 2u);
  EXPECT_EQ(fielded.rows[1].cells[0].code, 'C');
  EXPECT_EQ(fielded.rows[1].cells[1].code, 'D');
  ASSERT_EQ(fielded.tabs.size(), 1u);
  EXPECT_EQ(fielded.tabs[0].name, "CD");
  // The top 6 bits of the packed word hold the row, taken from the record's attribute value 1.
  EXPECT_EQ(fielded.tabs[0].packed >> 26, 1u);
  // Five bits from bit 17 on hold the slot. Real slots run from 0 to 15, so 16 stands for none.
  EXPECT_EQ(fielded.tabs[0].packed >> 17 & 0x1F, 16u) << "a field typing in no Morvent font has no slot";

  // A field typing in slot 3's face names that slot.
  std::strcpy(document->GetStyleFont().lfFaceName, "Morvent (3)");
  records.clear();
  AddFieldRecord(records, RECT{300, 150, 380, 190}, 1, "SLOT", 0u);
  ASSERT_EQ(Send(kMsgMvtTemplateFields, 1, ParamBlock::Make<std::vector<uint8_t>>(records)), 1);
  ASSERT_EQ(ExportNumbered(8), 1);
  const MvtExportedMessage slotted = Exported(8);
  ASSERT_EQ(slotted.tabs.size(), 2u);
  EXPECT_EQ(slotted.tabs[1].name, "SLOT");
  EXPECT_EQ(slotted.tabs[1].packed >> 17 & 0x1F, 3u);
}

TEST_F(MorventExportTest, AWindowWithABackgroundAddsThePictureOfTheScene) {
  CWindow2D* window = TranslatedWindow("A");
  CBackground colour(0, COLORREF(0x0000FF), 1.0f);
  // Any background makes the export add a picture of the scene; a plain red one is enough here.
  window->SetBackground(&colour, CVelmar2dCGWnd::bkgColour);
  ASSERT_EQ(ExportNumbered(6), 1);
  // The background is taken off while the local object it was set from still exists.
  window->SetBackground(nullptr, 0);
  const MvtExportedMessage message = Exported(6);
  EXPECT_EQ(message.kind, 715u);
  EXPECT_EQ(message.description, "Kesto Text & Graphics Message");
  const SceneRaster raster = view->GetCurrentFrameBuffer()->GetSceneRaster();
  EXPECT_EQ(message.pictureWidth, raster.width);
  EXPECT_EQ(message.pictureHeight, raster.height);
  // The picture has 4 bytes per pixel: a raster of 720 by 576 would give 1658880 bytes.
  EXPECT_EQ(message.picture.size(), size_t(raster.width) * size_t(raster.height) * 4);
  EXPECT_TRUE(message.endWord);
  EXPECT_TRUE(window->IsActive()) << "the window is drawn again";
  ASSERT_EQ(message.rows.size(), 1u);
  // The letter is still exported as a cell beside the picture.
  EXPECT_EQ(message.rows[0].cells.size(), 1u);
}

TEST_F(MorventExportTest, WithoutAMorventWindowOrAFolderNothingIsWritten) {
  ASSERT_EQ(ExportNumbered(3), 0);  // no window was translated
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / ".0003"));
  (void)TranslatedWindow("A");
  // The window is translated by now, so the refusal comes from the folder, which was never
  // created. The next call sends a block without any folder name.
  EXPECT_EQ(Send(kMsgMvtNumberedExport, 3, ParamBlock::Make<std::string>((folder.Path() / "gone").string())), 0);
  EXPECT_EQ(Send(kMsgMvtNumberedExport, 3, ParamBlock()), 0);
}

TEST_F(MorventExportTest, ARowBeyondTheLimitIsDroppedWithItsWarning) {
  std::string text;
  // The first row has no carriage return before it, which gives 26 rows with one X each. The
  // export keeps 24 and drops two.
  for (int row = 0; row < 26; ++row) text += row ? "\rX" : "X";
  (void)TranslatedWindow(text.c_str());
  std::vector<std::string> warnings;
  CMfcglView::s_onMorventWarning = [&](const std::string& warning) { warnings.push_back(warning); };
  // Dropped rows do not make the export fail: it still answers 1 and reports the loss through the
  // warning hook.
  ASSERT_EQ(ExportNumbered(1), 1);
  EXPECT_EQ(Exported(1).rows.size(), 24u);
  ASSERT_FALSE(warnings.empty());
  EXPECT_NE(warnings.back().find("Maximum number of Morvent rows exceeded"), std::string::npos);
}

TEST_F(MorventExportTest, EveryTemplateFieldBecomesATabRecord) {
  (void)TranslatedWindow("AB");
  std::vector<uint8_t> records;
  AddFieldRecord(records, RECT{10, 20, 110, 50}, 3, "NAME", 0);
  AddFieldRecord(records, RECT{120, 20, 210, 50}, 4, "TITLE", 0);
  ASSERT_EQ(Send(kMsgMvtTemplateFields, 2, ParamBlock::Make<std::vector<uint8_t>>(records)), 1);
  ASSERT_EQ(ExportNumbered(2), 1);
  const MvtExportedMessage message = Exported(2);
  ASSERT_EQ(message.tabs.size(), 2u);
  EXPECT_EQ(message.tabs[0].fieldNumber, 4);  // stored as the number plus 1
  EXPECT_EQ(message.tabs[1].fieldNumber, 5);
  // The tabs follow the order of the records, with NAME starting left of TITLE.
  EXPECT_LT(message.tabs[0].left, message.tabs[1].left);
}

// Follows the slot, colour and attribute bits through three layouts: the translator's record, the
// field's own attribute word and the exported tab.
TEST_F(MorventExportTest, ATranslatedFieldKeepsItsRecordsOverridesForTheExport) {
  CWindow2D* window = TranslatedWindow("AB");
  std::vector<uint8_t> records;
  // Slot 20 with colour 5 and the attribute bit (bit 20); slot 3 with colour 2 and no option.
  AddFieldRecord(records, RECT{10, 20, 110, 50}, 1, "OVER", 20u << 10 | 5u << 15 | 1u << 20);
  AddFieldRecord(records, RECT{120, 20, 210, 50}, 2, "PLAIN", 3u << 10 | 2u << 15);
  ASSERT_EQ(Send(kMsgMvtTemplateFields, 2, ParamBlock::Make<std::vector<uint8_t>>(records)), 1);
  CVelmar2dCGDLObject& dl = window->Engine().DLObject();
  ASSERT_EQ(dl.TemplateCount(), 2);
  // The override is repacked with the slot from bit 16, the colour from bit 24 and the attribute
  // bit at bit 0: slot 20 and colour 5 give 0x05140001.
  EXPECT_EQ(dl.Elements().GetTextRegionPtr(1)->m_nMvtAttributes, 20u << 16 | 5u << 24 | 1u);
  EXPECT_EQ(dl.Elements().GetTextRegionPtr(2)->m_nMvtAttributes, 2u << 24) << "a slot below 16 is no override";
  ASSERT_EQ(ExportNumbered(3), 1);
  const MvtExportedMessage message = Exported(3);
  ASSERT_EQ(message.tabs.size(), 2u);
  // In the tab the slot has 5 bits from bit 17, the colour 4 bits from bit 13 and the attribute
  // bit is bit 11.
  const auto slot = [](uint32_t packed) { return packed >> 17 & 0x1F; };
  const auto colour = [](uint32_t packed) { return packed >> 13 & 0xF; };
  EXPECT_EQ(slot(message.tabs[0].packed), 20u);
  EXPECT_EQ(message.tabs[0].packed >> 11 & 1, 1u) << "the attribute bit";
  EXPECT_EQ(colour(message.tabs[0].packed), 8u) << "a field without a colour of its own writes none";
  EXPECT_EQ(slot(message.tabs[1].packed), 16u);
  EXPECT_EQ(message.tabs[1].packed >> 11 & 1, 0u);
}

}  // namespace
}  // namespace kesto::canvas_testing

namespace kesto::canvas_testing {
namespace {

// The picture form renders the canvas at the Morvent size of the channel's format.
TEST_F(MorventExportTest, ThePictureFormTakesTheMorventSizeOfTheFormat) {
  struct Case {
    int width, height;
    float rate;
    uint16_t pictureWidth, pictureHeight, lines;
  };
  // The frame rate decides as well as the raster: 720 by 576 becomes 706 by 576 at 25 frames but
  // 711 by 480 at 29.97.
  const Case cases[] = {
      {720, 576, 25.0f, 706, 576, 0x25},
      {720, 486, 29.97f, 711, 480, 0x18},
      {720, 576, 29.97f, 711, 480, 0x18},
  };
  CFrameBuffer* channel = view->GetCurrentFrameBuffer();
  ASSERT_NE(channel, nullptr);
  // Each case starts from this copy and changes only size and rate; the channel gets it back after
  // the loop.
  const SceneRaster kept = channel->GetSceneRaster();
  for (const Case& c : cases) {
    SceneRaster raster = kept;
    raster.width = c.width;
    raster.height = c.height;
    raster.frameRate = c.rate;
    ASSERT_TRUE(channel->SetCurrentSceneRaster(raster));
    const std::string path = (folder.Path() / "still.rgba").string();
    ASSERT_TRUE(view->ExportMorventPicture(path, "Still")) << c.height;
    MvtRgbaPicture picture;
    std::string error;
    ASSERT_TRUE(ReadMvtRgbaPicture(path, picture, &error)) << error;
    EXPECT_EQ(picture.description, "Kesto RGBA:Still");
    EXPECT_EQ(picture.width, c.pictureWidth);
    EXPECT_EQ(picture.height, c.pictureHeight);
    EXPECT_EQ(picture.lines, c.lines);
    // Four bytes per pixel of the Morvent size, not of the canvas: 706 x 576 x 4 = 1626624.
    EXPECT_EQ(picture.pixels.size(), size_t(c.pictureWidth) * c.pictureHeight * 4);
  }
  (void)channel->SetCurrentSceneRaster(kept);
  // Without a folder to write in nothing is written, and the answer says so.
  EXPECT_FALSE(view->ExportMorventPicture((folder.Path() / "gone" / "still.rgba").string(), {}));
}

}  // namespace
}  // namespace kesto::canvas_testing
