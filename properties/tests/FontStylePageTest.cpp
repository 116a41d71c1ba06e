// The font page: faces and styles of the Liberation fonts with their underlined variants, the record
// fields it writes, the size track bar and rotation slider, and the refusal of underline on rotated
// text.
#include "properties/FontStylePage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <thread>

#include "document/TimelineDoc.h"
#include "outside/velmar2dcg/CALColorGradient.h"
#include "properties/ColorDlg.h"
#include "properties/FontDlgBar.h"
#include "properties/PaletteStore.h"
#include "properties/StyleDoc.h"
#include "properties/StyleView.h"

namespace kesto {
namespace {

// Stands in for the page's owner: each call is kept in order in a list or counter, and the two
// calls that return an answer take it from fields a test sets beforehand.
class Host : public IFontStylePageHost {
public:
  void SetStatusText(const std::string& text) override { status.push_back(text); }
  // Caption and text are joined into one string, so a test checks both with a single comparison
  // such as "Error: " followed by the message.
  void ShowMessageBox(const std::string& text, const std::string& caption) override { boxes.push_back(caption + ": " + text); }
  // The request is recorded even when view is false, which is the answer for having no canvas view
  // to switch.
  bool SelectTextEntryMode(bool twoD) override {
    modes.push_back(twoD);
    return view;
  }
  void SendApplyToMainWindow() override { ++applies; }
  // The three references carry the page's current values in and the chosen ones out. They are
  // logged before being overwritten, so previews shows what the page asked with. An empty
  // previewFace plays a cancelled dialog: it returns false and leaves all three alone.
  bool OpenCharacterPreview(std::string& face, int& first, int& last) override {
    previews.push_back(face + " " + std::to_string(first) + "-" + std::to_string(last));
    if (!previewFace) return false;
    face = *previewFace;
    first = 48;
    last = 57;
    return true;
  }
  std::optional<std::string> previewFace;
  std::vector<std::string> previews;
  std::vector<std::string> status, boxes;
  std::vector<bool> modes;
  bool view = true;
  int applies = 0;
};

class FontStylePageTest : public ::testing::Test {
protected:
  // The record is filled before the page receives it, so every test starts from an upright,
  // regular Liberation Sans of height 40. The UI thread id is set first, to the thread that runs
  // the test.
  void SetUp() override {
    CTimelineDoc::SetUIThreadId(std::this_thread::get_id());
    std::strcpy(doc.StyleFont().lfFaceName, "Liberation Sans");
    doc.StyleFont().lfHeight = 40;
    doc.StyleFont().lfWeight = 400;
    doc.StyleEffects().m_Aspect = 1.0;
    page.SetStyleDoc(&doc);
    page.CreateWindow();
  }
  // The whole text must match, so "Bold" does not find "Bold Italic". The result is -1 when the
  // current face has no such style, and an index goes stale once another face refills the list.
  int ItemOf(const std::string& text) const {
    const auto& items = page.StyleItems();
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i].text == text) return int(i);
    return -1;
  }
  Host host;
  CStyleDoc doc;
  // Declared last because it is given pointers to host and doc: members are destroyed in reverse
  // order, so the page goes before both.
  CFontStylePage page{&host};
};

TEST_F(FontStylePageTest, FacesAndStylesWithTheirUnderlinedVariants) {
  const auto& faces = page.FaceList();
  EXPECT_NE(std::find(faces.begin(), faces.end(), "Liberation Sans"), faces.end());
  EXPECT_NE(std::find(faces.begin(), faces.end(), "Liberation Serif"), faces.end());
  EXPECT_TRUE(page.FaceSelected());
  const auto& items = page.StyleItems();
  // Four styles, each with an underlined variant, make eight. A face may offer more, but the
  // indexing below needs the list not to be empty.
  ASSERT_GE(items.size(), 8u);
  EXPECT_EQ(items[0].text, "Regular");
  EXPECT_EQ(items[1].text, "Regular Underline");
  // The item data packs the weight into the high word and the italic flag into the low one: 400 *
  // 65536 is 26214400 for Regular, and 700 * 65536 + 1 is 45875201 for Bold Italic. Underline is
  // not looked for in these numbers.
  EXPECT_EQ(items[0].data, 400 * 65536);
  const int boldItalic = ItemOf("Bold Italic");
  ASSERT_GE(boldItalic, 0);
  EXPECT_EQ(items[size_t(boldItalic)].data, 700 * 65536 + 1);
  // The underlined variant sits directly after its plain style, so adding one to a plain style's
  // index reaches it.
  EXPECT_EQ(items[size_t(boldItalic) + 1].text, "Bold Italic Underline");
  EXPECT_EQ(page.SelectedStyle(), 0);
}

// With no installed face to list styles for, the page builds one item from the record's own flags:
// weight 700, italic and underline give "Bold Italic Underline". The name stays in the record and
// only the status line complains.
TEST_F(FontStylePageTest, AFaceTheSystemLacksKeepsItsNameWithAStyleFromTheRecord) {
  std::strcpy(doc.StyleFont().lfFaceName, "Missing Face");
  doc.StyleFont().lfWeight = 700;
  doc.StyleFont().lfItalic = 1;
  doc.StyleFont().lfUnderline = 1;
  page.LoadFromStyle(false);
  EXPECT_FALSE(page.FaceSelected());
  ASSERT_EQ(page.StyleItems().size(), 1u);
  EXPECT_EQ(page.StyleItems()[0].text, "Bold Italic Underline");
  EXPECT_EQ(host.status.back(), "Font Missing Face does not exist");
  // A record that links a bitmap font shows "RGB Font".
  doc.StyleEffects().m_BitmapFontLink = 5;
  page.LoadFromStyle(false);
  EXPECT_EQ(page.StyleItems()[0].text, "RGB Font");
}

TEST_F(FontStylePageTest, TheRecordFieldsAreWritten) {
  page.OnFaceSelected("Liberation Serif");
  page.OnStyleSelected(ItemOf("Bold"));
  page.OnAspect(1.5);
  page.OnHShear(0.25);
  page.OnVShear(-0.5);
  // A fraction is cut off, not rounded: 3.9 is stored as 3, and the rotation of 12.7 below as 12.
  page.OnKerning(3.9);
  page.OnLeading(-7);
  page.OnFilterH(2);
  page.OnFilterV(3);
  page.OnRotationEdit(12.7);
  // Both marks are set by hand just before the last edit, so finding them at zero afterwards shows
  // that an edit through the page drops the bitmap link and takes back a pending apply request.
  doc.StyleEffects().m_BitmapFontLink = 9;
  doc.StyleEffects().m_ApplyRequest = 1;
  page.OnSpaceWidth(11);
  const EFFPAR& e = doc.StyleEffects();
  EXPECT_STREQ(doc.StyleFont().lfFaceName, "Liberation Serif");
  EXPECT_EQ(doc.StyleFont().lfWeight, 700);
  EXPECT_DOUBLE_EQ(e.m_Aspect, 1.5);
  EXPECT_DOUBLE_EQ(e.m_HShear, 0.25);
  EXPECT_DOUBLE_EQ(e.m_VShear, -0.5);
  EXPECT_EQ(e.m_Kerning, 3);
  EXPECT_EQ(e.m_Leading, -7);
  // The horizontal filter is held in the high byte and the vertical one in the low byte, so 2 and
  // 3 give 515.
  EXPECT_EQ(e.m_Filter, 2 * 256 + 3);
  EXPECT_EQ(e.m_Rotation, 12);
  EXPECT_EQ(e.m_SpaceWidth, 11);
  EXPECT_EQ(e.m_BitmapFontLink, 0u);
  EXPECT_EQ(e.m_ApplyRequest, 0);
  page.OnApply();
  EXPECT_EQ(doc.StyleEffects().m_ApplyRequest, 1);
  // A count of exactly one also shows that none of the edits above sent an apply by itself.
  EXPECT_EQ(host.applies, 1);
  // Choosing a face measures its space width.
  page.OnFaceSelected("Liberation Sans");
  EXPECT_GT(doc.StyleEffects().m_SpaceWidth, 0);
}

// The rest of the choice is still taken: "Italic Underline" on text turned by 45 falls back to
// "Italic", so the italic flag is set, the underline stays off and the selected item agrees with
// the record.
TEST_F(FontStylePageTest, UnderlineIsRefusedOnRotatedText) {
  page.OnRotationEdit(45);
  page.OnStyleSelected(ItemOf("Italic Underline"));
  EXPECT_EQ(page.StyleText, "Italic");
  EXPECT_EQ(page.StyleItems()[size_t(page.SelectedStyle())].text, "Italic");
  EXPECT_EQ(doc.StyleFont().lfUnderline, 0);
  EXPECT_EQ(doc.StyleFont().lfItalic, 1);
  ASSERT_FALSE(host.boxes.empty());
  EXPECT_EQ(host.boxes.back(), std::string("Kesto: ") + kUnderlineRotatedText);
  // A rotated, underlined record loses its underline when it is loaded.
  doc.StyleFont().lfUnderline = 1;
  // The rotation is written straight into the record, past the page's handlers, so it is the load
  // alone that has to notice the combination.
  doc.StyleEffects().m_Rotation = 30;
  page.LoadFromStyle(false);
  EXPECT_EQ(doc.StyleFont().lfUnderline, 0);
}

TEST_F(FontStylePageTest, StyleChoicesSetTheFontBarsUnderline) {
  CCALColorGradient engine;
  PaletteStore store(engine);
  class BarHost : public IFontDlgBarHost {
  public:
    CTimelineDoc* GetActiveSceneDoc() override { return nullptr; }
  } barHost;
  CFontDlgBar bar(store, nullptr, barHost);
  // The program-wide pointer now refers to a local bar, so it has to be cleared before this test
  // returns.
  SetFontDlgBar(&bar);
  page.OnStyleSelected(ItemOf("Bold Underline"));
  EXPECT_TRUE(bar.Underline);
  EXPECT_EQ(doc.StyleFont().lfUnderline, 1);
  page.OnStyleSelected(ItemOf("Bold Italic"));
  EXPECT_FALSE(bar.Underline);
  SetFontDlgBar(nullptr);
}

// Each row gives a scroll code, a thumb position, and the height before and after. Only the thumb
// row uses its position. A line up stops at 1, and from 40 the page codes land on the same 8 and
// 42 as the top and bottom codes.
TEST_F(FontStylePageTest, SizeTrackBarAndRotationSlider) {
  struct Case {
    int code, position, before, after;
  } cases[] = {{SB_LINEUP, 0, 40, 39}, {SB_LINEUP, 0, 1, 1},  {SB_LINEDOWN, 0, 40, 41}, {SB_PAGEUP, 0, 40, 8},
               {SB_TOP, 0, 40, 8},     {SB_PAGEDOWN, 0, 40, 42}, {SB_BOTTOM, 0, 40, 42}, {SB_THUMBTRACK, 77, 40, 77},
               {SB_ENDSCROLL, 0, 40, 40}};
  for (const Case& c : cases) {
    // Set on the page directly so that rows do not build on each other; the record's height below
    // then shows that the scroll wrote its result through.
    page.FontHeight = c.before;
    page.OnSizeScroll(c.code, c.position);
    EXPECT_EQ(page.FontHeight, c.after) << c.code;
    EXPECT_EQ(doc.StyleFont().lfHeight, c.after);
  }
  // The rotation is 90 minus the slider value, brought into 0 to 359: -30 gives 120, -300 gives
  // 390 and so 30, and 100 gives -10 and so 350. Going back, 90 - 350 is -260, one full turn away
  // from the 100 that was set.
  page.OnRotationSlider(-30);
  EXPECT_EQ(page.Rotation, 120);
  page.OnRotationSlider(-300);
  EXPECT_EQ(page.Rotation, 30);
  page.OnRotationSlider(100);
  EXPECT_EQ(page.Rotation, 350);
  EXPECT_DOUBLE_EQ(page.SliderValue(), -260);
}

TEST_F(FontStylePageTest, TextEntryModeNeedsACanvasView) {
  page.On3D();
  EXPECT_FALSE(page.TwoD);
  // From here the host reports no view, so the switch to 2D must leave TwoD as it was and show a
  // message instead.
  host.view = false;
  page.On2D();
  EXPECT_FALSE(page.TwoD);
  EXPECT_EQ(host.boxes.back(), std::string("Error: ") + kNoAvailableView);
}

// The properties view's page loader reaches the page through its loading and committing interface.
TEST_F(FontStylePageTest, ThePageLoaderLoadsAndCommitsThePage) {
  CStyleDoc other;
  std::strcpy(other.StyleFont().lfFaceName, "Liberation Serif");
  other.StyleFont().lfHeight = 30;
  other.StyleEffects().m_Aspect = 1.0;
  other.StyleEffects().m_Kerning = 7;
  IStyleFontPage& loaded = page;
  loaded.LoadFromDocument(other);
  EXPECT_EQ(page.StyleDoc(), &other);
  EXPECT_EQ(page.Kerning, 7);
  EXPECT_EQ(page.FaceName, "Liberation Serif");
  // Changed on the page's member only, without a handler, so the commit below must read the page's
  // own values and not the document's record.
  page.Leading = 5;
  LOGFONTA font{};
  EFFPAR effects;
  loaded.CommitToStyle(font, effects);
  EXPECT_STREQ(font.lfFaceName, "Liberation Serif");
  EXPECT_EQ(effects.m_Leading, 5);
  EXPECT_EQ(effects.m_Kerning, 7);
  EXPECT_STREQ(other.StyleFont().lfFaceName, "Liberation Serif") << "committing writes only the records given";
}

// Draws nothing; counts the renders the page asks of its sample.
class CountingSample : public IFontSample {
public:
  // Keeps copies of what was last drawn, so the getters answer with the latest font and effects.
  // The text pointer is ignored.
  void RenderSample(const LOGFONTA& f, const EFFPAR& e, const std::string*) override {
    ++renders;
    font = f;
    effects = e;
  }
  const LOGFONTA& GetSampleFont() const override { return font; }
  const EFFPAR& GetSampleEffects() const override { return effects; }
  void Invalidate() override {}
  int renders = 0;
  LOGFONTA font{};
  EFFPAR effects;
};

// A Morvent face shows its single item, and the status complains only while the font set lacks it.
TEST_F(FontStylePageTest, AMorventFaceIsShownAndItsLoadingChecked) {
  CMvtFont fonts;
  SetProgramMorventFonts(&fonts);
  std::strcpy(doc.StyleFont().lfFaceName, "Morvent (3) Block");
  // Drops whatever the set-up reported, so that the comparison below sees this load's messages
  // alone.
  host.status.clear();
  page.LoadFromStyle(false);
  EXPECT_FALSE(page.FaceSelected());
  ASSERT_EQ(page.StyleItems().size(), 1u);
  EXPECT_EQ(page.StyleItems()[0].text, "Morvent Machine Font");
  EXPECT_EQ(host.status, (std::vector<std::string>{"Morvent (3) Block not loaded!"}));
  // Slot 3 matches the number in the face name; once it holds that name, the same load stays
  // quiet.
  fonts.SetFontName(3, "Morvent (3) Block");
  host.status.clear();
  page.LoadFromStyle(false);
  EXPECT_EQ(page.StyleItems()[0].text, "Morvent Machine Font");
  EXPECT_TRUE(host.status.empty());
  SetProgramMorventFonts(nullptr);
}

TEST_F(FontStylePageTest, CharacterPreviewTakesTheFaceAndRangeOnOk) {
  page.FaceName = "Liberation Sans";
  page.OnCharacterPreview();  // cancelled: nothing changes
  EXPECT_EQ(page.FirstChar, 32);
  EXPECT_EQ(page.LastChar, 255);
  host.previewFace = "Liberation Serif";
  page.OnCharacterPreview();
  // Both calls asked with the same face and range, which shows that the cancelled one changed
  // nothing.
  EXPECT_EQ(host.previews, (std::vector<std::string>{"Liberation Sans 32-255", "Liberation Sans 32-255"}));
  EXPECT_EQ(page.FaceName, "Liberation Serif");
  EXPECT_EQ(page.FirstChar, 48);
  EXPECT_EQ(page.LastChar, 57);
  EXPECT_TRUE(page.FaceSelected());
  EXPECT_STREQ(doc.StyleFont().lfFaceName, "Liberation Serif");
}

// An asset dropped on the page goes to the document's handler and the sample is drawn again, forced;
// an input-language change redraws it too, but not for a bitmap font.
TEST_F(FontStylePageTest, DroppedAssetsAndInputLanguageRedrawTheSample) {
  CountingSample sample;
  page.SetSample(&sample);
  std::vector<std::string> drops;
  // The handler is program-wide and captures a local list by reference, so it is removed again
  // before the list goes away.
  SetStyleAssetDropHandler([&drops](CStyleDoc&, int kind, const std::string& name, const std::string& location) {
    drops.push_back(std::to_string(kind) + " " + name + " " + location);
    return true;
  });
  // Taken after the sample is attached, so that drawing done while attaching does not count.
  const int before = sample.renders;
  page.OnAssetDropped(3, "Title Style", "/styles/title");
  EXPECT_EQ(drops, (std::vector<std::string>{"3 Title Style /styles/title"}));
  EXPECT_EQ(sample.renders, before + 1);
  SetStyleAssetDropHandler({});
  // This goes to the document and not through the page, so it adds no render; without a handler
  // the drop is reported as not taken.
  EXPECT_FALSE(doc.OnDropAsset(3, "x", "y"));
  page.OnInputLangChange();
  EXPECT_EQ(sample.renders, before + 2);
  doc.StyleEffects().m_BitmapFontLink = 7;
  page.OnInputLangChange();
  EXPECT_EQ(sample.renders, before + 2);
  // The page belongs to the fixture and outlives this local sample, so it must let go of it here.
  page.SetSample(nullptr);
}

}  // namespace
}  // namespace kesto
