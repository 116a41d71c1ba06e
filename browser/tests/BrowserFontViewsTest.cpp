// The font views: menus 617 and 620 with their greying per list, the info lines of ordinary and RGB
// styles, the grid's click and type-ahead rules, and over a fixture database one question for several
// deletes, Update's question for an RGB font, a Morvent font file dropped as a new style and "Load from
// database" applying the current style.
#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <cstring>
#include <fstream>

#include "browser/BrowserFontViews.h"
#include "browser/BrowserTextView.h"
#include "browser/tests/BrowserTestScratch.h"
#include "browser/ui/BrowserFrameWidget.h"
#include "browser/ui/IconGridWidget.h"
#include "document/TimelineDoc.h"
#include "properties/StyleDoc.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

FontStyleRecord Style(const std::string& name, int32_t rgb = 0) {
  FontStyleRecord r;
  r.styleName = name;
  r.typeface = "Arial";
  r.rgbFontNumber = rgb;
  return r;
}

// The enabled state of the menu's items, in order ('+' enabled, '-' greyed, '|' a separator).
std::string Pattern(const CBrowserPopupMenu& menu) {
  std::string pattern;
  for (const auto& item : menu.items) pattern += item.separator ? '|' : item.enabled ? '+' : '-';
  return pattern;
}

TEST(BrowserFontMenus, GreyingPerListAndRecord) {
  const FontStyleRecord plain = Style("Banner"), rgb = Style("Sprites", 3);
  struct Case {
    const char* what;
    const FontStyleRecord* record;
    int selected;
    FontMenuSite site;
    int menu;
    const char* pattern;
  } cases[] = {
      // 617: Edit, Delete, Update, |, Create, Import, |, Style, Typeface, Comments, Keywords.
      {"ordinary", &plain, 1, FontMenuSite::IconList, 617, "+++|+-|----"},
      {"ordinary, several", &plain, 3, FontMenuSite::IconList, 617, "-+-|+-|----"},
      {"ordinary report, several", &plain, 3, FontMenuSite::Report, 617, "-+-|+-|----"},
      {"ordinary report", &plain, 1, FontMenuSite::Report, 617, "+++|++|----"},
      // 620: Font Browser, Custom Font Editor, Delete, Update, Add/Modify Char, |, Create, Import.
      {"rgb", &rgb, 1, FontMenuSite::IconList, 620, "+++++|++"},
      {"rgb, several", &rgb, 2, FontMenuSite::IconTextList, 620, "-++-+|--"},
      {"rgb report, several", &rgb, 2, FontMenuSite::Report, 620, "-+--+|--"},
      {"beside the grid's records", nullptr, 0, FontMenuSite::IconList, 620, "-+---|+-"},
      {"beside the rows", nullptr, 0, FontMenuSite::IconTextList, 620, "-+-++|+-"},
  };
  for (const Case& c : cases) {
    CBrowserPopupMenu menu;
    EXPECT_EQ(BuildFontMenu(c.record, c.selected, c.site, menu), c.menu) << c.what;
    EXPECT_EQ(Pattern(menu), c.pattern) << c.what;
  }
  CBrowserPopupMenu menu;
  BuildFontMenu(&plain, 1, FontMenuSite::IconList, menu);
  EXPECT_EQ(menu.items[0].text, "&Edit...");
  EXPECT_EQ(menu.items[7].text, "Style: Banner");
  BuildFontMenu(&rgb, 1, FontMenuSite::IconList, menu);
  EXPECT_EQ(menu.items[0].text, "&Font Browser");
  EXPECT_EQ(menu.items[0].id, 32814u);
}

TEST(BrowserFontMenus, InfoLinesOfOrdinaryAndRgbStyles) {
  FontStyleRecord r = Style("Sprites", 4);
  r.comments = "big";
  r.keywords = " red.";
  r.hotKey = "Alt + 2";
  r.height = "50";
  r.edge = "Border";
  const auto rgb = FontInfoLines(r);
  EXPECT_EQ(rgb[0], "Bitmap Font");
  EXPECT_EQ(rgb[1], "Comments: big");
  EXPECT_EQ(rgb[2], "Keywords: red");
  EXPECT_EQ(rgb[3], "Name : Sprites");
  EXPECT_EQ(rgb[4], "Hot Key : Alt + 2");
  EXPECT_EQ(rgb[5].rfind("Last Modified: ", 0), 0u);
  r.rgbFontNumber = 0;
  const auto plain = FontInfoLines(r);
  EXPECT_EQ(plain[0], "Typeface: Arial");
  EXPECT_EQ(plain[3], "Height:   50");
  EXPECT_EQ(plain[4], "Edge Type: Border");
}

TEST(BrowserFontReport, ColumnsAndNumericHeights) {
  CFontStyleList list;
  FontStyleRecord tall = Style("Tall"), small = Style("small"), sprites = Style("Sprites", 2);
  tall.height = "120";
  small.height = "9";
  sprites.height = "50";
  for (FontStyleRecord* r : {&tall, &small, &sprites}) list.Add(std::make_unique<FontStyleRecord>(*r));
  CBrowserFontTextView report;
  report.SetRecordList(&list);
  EXPECT_EQ(report.ColumnNames(), (std::vector<std::string>{"Typeface", "Style", "Height", "Edge Type", "Comments",
                                                            "Keywords", "Modified", "Hot Key"}));
  EXPECT_EQ(report.CellText(2, 0), "Bitmap Font");
  EXPECT_EQ(report.CellText(2, 2), "") << "an RGB font shows no height";
  EXPECT_EQ(report.CellText(0, 0), "Arial");
  report.Sort(2);  // by height, ascending: as numbers, not texts
  EXPECT_EQ(report.RecordAt(0), 2) << "the RGB font's empty height sorts as 0";
  EXPECT_EQ(report.RecordAt(1), 1);
  EXPECT_EQ(report.RecordAt(2), 0);
  report.Sort(1);  // by style, ignoring case
  EXPECT_EQ(report.RecordAt(0), 1);
}

TEST(BrowserFontGrid, ClickRulesAndTypeAhead) {
  CFontStyleList list;
  for (const char* name : {"Alpha", "Bravo", "Beta", "Charlie", ""}) list.Add(std::make_unique<FontStyleRecord>(Style(name)));
  CBrowserFontIconList grid;
  grid.SetRecordList(&list);

  EXPECT_TRUE(grid.ClickSelect(1, kClickPlain));
  EXPECT_EQ(grid.Selection(), std::vector<int>{1});
  EXPECT_TRUE(grid.ClickSelect(3, kClickCtrl));
  EXPECT_EQ(grid.Selection(), (std::vector<int>{1, 3}));
  // Ctrl on a selected record takes it out; taking the last out leaves no current record.
  EXPECT_FALSE(grid.ClickSelect(1, kClickCtrl));
  EXPECT_EQ(grid.Selection(), std::vector<int>{3});
  EXPECT_FALSE(grid.ClickSelect(3, kClickCtrl));
  EXPECT_TRUE(grid.Selection().empty());
  EXPECT_EQ(grid.CurrentIndex(), -1);
  // Shift: from the clicked record towards the anchor.
  grid.ClickSelect(0, kClickPlain);
  grid.ClickSelect(2, kClickShift);
  EXPECT_EQ(grid.Selection(), (std::vector<int>{2, 1, 0}));
  EXPECT_EQ(grid.Anchor(), 0);

  // Type-ahead: after the current record, wrapping; nothing matching leaves everything as it was.
  grid.ClickSelect(1, kClickPlain);
  EXPECT_EQ(grid.SelectByInitial('b'), 2);
  EXPECT_EQ(grid.SelectByInitial('B'), 1);
  EXPECT_EQ(grid.SelectByInitial('z'), -1);
  EXPECT_EQ(grid.CurrentIndex(), 1);
  EXPECT_EQ(grid.Selection(), std::vector<int>{1});
}

class BrowserFontViewsTest : public testing::BrowserScratchTest {
protected:
  void SetUp() override {
    BrowserScratchTest::SetUp();
    AddBlankSource("Fonts");
    for (const char* name : {"Banner", "Caption", "Title"}) AddFontStyle(name, "", name[0]);
    BrowserDocHost host;
    host.fontPreference = [] { return std::string("Fonts"); };
    host.messagePreference = [] { return std::string("Fonts"); };
    m_doc = std::make_unique<CBrowserDoc>(host);
    ASSERT_TRUE(m_doc->OnNewDocument());
    m_host.styleDocument = [this] { return &m_style; };
  }
  void TearDown() override {
    delete m_window;
    m_area.reset();
    m_doc.reset();
    BrowserScratchTest::TearDown();
  }
  BrowserFrameWidget* OpenFrame() {
    m_area = std::make_unique<QMdiArea>();
    BrowserDocHost host;
    host.fontPreference = [] { return std::string("Fonts"); };
    host.messagePreference = [] { return std::string("Fonts"); };
    BrowserFrameHost frameHost;
    frameHost.fontApply.sceneDocument = [this] { return &m_scene; };
    frameHost.fontApply.styleDocument = [this] { return &m_style; };
    m_window = OpenBrowserWindow(*m_area, host, frameHost);
    return m_window ? static_cast<BrowserFrameWidget*>(m_window->widget()) : nullptr;
  }

  std::unique_ptr<CBrowserDoc> m_doc;
  CStyleDoc m_style;
  CTimelineDoc m_scene;
  FontCommandHost m_host;
  std::unique_ptr<QMdiArea> m_area;
  QMdiSubWindow* m_window = nullptr;
};

TEST_F(BrowserFontViewsTest, SeveralDeletesAskOneQuestion) {
  m_prompt.Answer(IDOK);
  ASSERT_TRUE(RunFontCommand(*m_doc, kCmdDeleteRecord, m_doc->GetFontStyleAt(0), {0, 1, 2}, FontMenuSite::IconList, m_host));
  ASSERT_EQ(m_prompt.Asked().size(), 1u);
  EXPECT_EQ(m_prompt.Asked()[0].text, "Do you want to delete these 3 items?");
  EXPECT_EQ(m_doc->fontStyles.GetSize(), 0);
}

TEST_F(BrowserFontViewsTest, UpdateAsksForAnRgbFontAndKeepsTheStyleIdentity) {
  FontStyleRecord* record = m_doc->GetFontStyleAt(0);
  record->rgbFontNumber = 7;
  std::strcpy(m_style.StyleFont().lfFaceName, "Times");
  m_prompt.Answer(IDNO);
  RunFontCommand(*m_doc, kCmdUpdateRecord, record, {0}, FontMenuSite::IconList, m_host);
  EXPECT_EQ(m_prompt.Asked().back().text, "Replace RGB Font \"Banner\"?");
  EXPECT_STRNE(record->font.lfFaceName, "Times") << "No changes nothing";

  // The rows ask nothing; the record keeps its GUID and hands it to the current style.
  int applied = 0;
  m_host.applyToCanvas = [&](const FontStyleRecord&) { ++applied; };
  const size_t asked = m_prompt.Asked().size();
  RunFontCommand(*m_doc, kCmdUpdateRecord, m_doc->GetFontStyleAt(0), {0}, FontMenuSite::IconTextList, m_host);
  EXPECT_EQ(m_prompt.Asked().size(), asked);
  EXPECT_EQ(applied, 1);
  const FontStyleRecord* stored = m_doc->FindFontStyle("Banner");
  ASSERT_NE(stored, nullptr);
  EXPECT_STREQ(stored->font.lfFaceName, "Times");
  EXPECT_EQ(stored->typeface, "Times");
  EXPECT_EQ(stored->effects.m_StyleGuid[0], 'B');
  EXPECT_EQ(m_style.StyleEffects().m_StyleGuid[0], 'B');

  // Without a properties document Update does nothing.
  m_host.styleDocument = [] { return static_cast<CStyleDoc*>(nullptr); };
  RunFontCommand(*m_doc, kCmdUpdateRecord, m_doc->FindFontStyle("Caption"), {1}, FontMenuSite::Report, m_host);
  EXPECT_EQ(applied, 1);
}

TEST_F(BrowserFontViewsTest, LookUpOfTheCurrentStyleTouchesNothing) {
  BrowserFrameWidget* frame = OpenFrame();
  ASSERT_NE(frame, nullptr);
  CBrowserDoc& doc = frame->Document();
  FontStyleRecord* title = doc.FindFontStyle("Title");
  frame->Grid(kAssetFonts)->List().SetCurrentIndex(doc.FindFontStyleIndexById(title->id));
  title->font.lfHeight = 91;
  const LOGFONTA before = m_scene.GetStyleFont();
  uint8_t guid[16];
  std::memcpy(guid, title->effects.m_StyleGuid, 16);
  EXPECT_EQ(frame->WindowProc(kMsgFontByGuid, WPARAM(guid), 0), 1);
  EXPECT_EQ(std::memcmp(&m_scene.GetStyleFont(), &before, sizeof before), 0);
  EXPECT_NE(m_style.StyleFont().lfHeight, 91);
  // By hot key without a place for the record: applied to both documents.
  std::memset(guid, 0, 16);
  EXPECT_EQ(frame->WindowProc(kMsgFontByHotKey, WPARAM("Alt + 7"), 0), 0);
  title->hotKey = "Alt + 7";
  EXPECT_EQ(frame->WindowProc(kMsgFontByHotKey, WPARAM("alt + 7"), 0), 1);
  EXPECT_EQ(m_scene.GetStyleFont().lfHeight, 91);
  EXPECT_EQ(m_style.StyleFont().lfHeight, 91);
}

TEST_F(BrowserFontViewsTest, FrameTakesMorventFontFilesAndAppliesTheCurrentStyle) {
  BrowserFrameWidget* frame = OpenFrame();
  ASSERT_NE(frame, nullptr);
  // Load from database applies the grid's current style to the scene and properties documents.
  frame->Grid(kAssetFonts)->List().SetCurrentIndex(frame->Document().FindFontStyleIndexById(frame->Document().FindFontStyle("Title")->id));
  frame->Document().FindFontStyle("Title")->font.lfHeight = 77;
  frame->SendToActiveView(kCmdLoadFromDatabase);
  EXPECT_EQ(m_scene.GetStyleFont().lfHeight, 77);
  EXPECT_EQ(m_style.StyleFont().lfHeight, 77);

  // A Morvent font file dropped: a new style remembering its file, its GUID given to the current style.
  std::vector<char> file(136, 0);
  const uint8_t head[] = {0, 0, 0x01, 0xF4, 0, 0, 0, 136};
  std::memcpy(file.data(), head, sizeof head);
  std::memcpy(&file[8], "Block", 5);
  const std::string path = (m_folder / "block.fnt").string();
  std::ofstream(path, std::ios::binary).write(file.data(), std::streamsize(file.size()));
  EXPECT_EQ(frame->OnDropNotice(kMsgMorventFontDropped, 0, LPARAM(&path)), 0);
  ASSERT_EQ(frame->Document().fontStyles.GetSize(), 4);
  const FontStyleRecord* added = nullptr;
  for (int i = 0; i < 4; ++i)
    if (frame->Document().GetFontStyleAt(i)->morventFontFile == path) added = frame->Document().GetFontStyleAt(i);
  ASSERT_NE(added, nullptr);
  EXPECT_STREQ(added->font.lfFaceName, "Morvent (0) Block");
  EXPECT_EQ(std::memcmp(added->effects.m_StyleGuid, m_style.StyleEffects().m_StyleGuid, 16), 0);

  // A file that is no Morvent font adds nothing.
  const std::string bad = (m_folder / "bad.fnt").string();
  std::ofstream(bad) << "nonsense";
  frame->OnDropNotice(kMsgMorventFontDropped, 0, LPARAM(&bad));
  EXPECT_EQ(frame->Document().fontStyles.GetSize(), 4);
}

}  // namespace
}  // namespace kesto
