// The font selection bar: palettes through a temporary settings folder with the first run's creation,
// the size list and the keyboard filter, the hints with their item numbers, and palette files for
// scripts that may carry foreign keys.
#include "properties/FontDlgBar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "document/TimelineDoc.h"
#include "outside/velmar2dcg/CALColorGradient.h"
#include "properties/ColorDlg.h"
#include "properties/FontBarDispatch.h"
#include "properties/PaletteStore.h"
#include "properties/StyleDoc.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// A scene-less host to begin with: doc stays null until the fixture's Bind sets it, so a test can
// run the bar with no document first. Dialog and focus requests are only counted, which lets a
// test assert that one happened or did not.
class Host : public IFontDlgBarHost {
public:
  CTimelineDoc* GetActiveSceneDoc() override { return doc; }
  std::vector<std::string> TrueTypeFamilies() override { return {"Liberation Sans", "Liberation Serif"}; }
  // A quarter of the height keeps expected space widths easy to work out: lfHeight 40 gives 10 and
  // 80 gives 20.
  int MeasureSpaceWidth(const LOGFONTA& font) override { return font.lfHeight / 4; }
  void ShowColorDialog() override { ++dialogs; }
  void FocusCanvasView() override { ++focus; }
  bool IsCurrentElement3DCharacter() override { return threeD; }
  CTimelineDoc* doc = nullptr;
  int dialogs = 0, focus = 0;
  bool threeD = false;
};

// Keeps hints in arrival order together with the raw object pointer. Some hints carry a number in
// the pointer itself, others point at an int, so the test must know which kind it reads.
class Hints : public IStyleDocView {
public:
  void OnStyleUpdate(ITimelineView*, uint32_t hint, void* object) override { seen.push_back({hint, object}); }
  std::vector<std::pair<uint32_t, void*>> seen;
};

// Member order matters here: store is built on engine and dialog on store, and C++ constructs
// members in declaration order. All of them exist before SetUp runs, while the bars are created
// inside the test bodies, after the settings folder has been redirected.
class FontDlgBarTest : public ::testing::Test {
protected:
  void SetUp() override {
    CTimelineDoc::SetUIThreadId(std::this_thread::get_id());
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a string literal.
    char pattern[] = "/tmp/kesto-fontbar-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
    Registry::SetFolder(m_dir / "settings");
  }
  void TearDown() override {
    // The registry is pointed away from the temporary folder before that folder is deleted.
    Registry::SetFolder({});
    fs::remove_all(m_dir);
  }
  // Hints of the scene document as its views hear them.
  void Bind() {
    host.doc = &scene;
    styleDoc.AddView(&hints);
    styleDoc.SetStyleSource(&scene);
    // Cleared last, so that hints caused by attaching the source are dropped and each test counts
    // from an empty list.
    hints.seen.clear();
  }
  // hints is declared after styleDoc and therefore destroyed before it; the view is taken off
  // while both still exist. host.doc is left pointing at the scene.
  void Unbind() {
    styleDoc.SetStyleSource(nullptr);
    styleDoc.RemoveView(&hints);
  }

  fs::path m_dir;
  CCALColorGradient engine;
  PaletteStore store{engine};
  CColorDlg dialog{&store, 0, 0, 0, 255};
  Host host;
  CTimelineDoc scene;
  CStyleDoc styleDoc;
  Hints hints;
};

TEST_F(FontDlgBarTest, FirstRunCreatesThePalettesAndTheyRoundTrip) {
  {
    CFontDlgBar bar(store, &dialog, host);
    bar.Create();
    // Item 0 the current colour (white), then the store's colours, then "more".
    const SwatchList& face = bar.Swatches(0);
    ASSERT_EQ(face.Count(), CFontDlgBar::kItems);
    EXPECT_EQ(face.data[0], 0xFFFFFF);
    EXPECT_EQ(face.data.back(), kSwatchMoreData);
    EXPECT_EQ(bar.Swatches(1).data[0], 0);
    // The first run wrote every page, so the keys exist.
    for (int page = 0; page < PaletteStore::kPages; ++page) {
      HKEY key = nullptr;
      // Entries count from 0 to 15, so this looks for the highest one of each page. A failed open
      // leaves key null, and then there is nothing to close.
      EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, PaletteStore::PageKey(page) + "\\Entry15", &key), LONG(ERROR_SUCCESS)) << page;
      if (key) RegCloseKey(key);
    }
    ColorPaletteEntry e;
    // The entry is read first so that only the solid flag and the colour change and its other
    // fields go back as they were.
    store.GetEntry(0, 3, e);
    e.bSolidColor = 1;
    e.RGBcolor = RGB(1, 2, 3);
    store.SetEntry(0, 3, e);
    bar.OnDestroy();  // writes the palettes
  }
  // A fresh store reads them back.
  CCALColorGradient engine2;
  // Engine and store are both new, so the edited colour can reach this bar only through what
  // OnDestroy wrote to the registry.
  PaletteStore store2{engine2};
  CFontDlgBar bar(store2, nullptr, host);
  bar.Create();
  // Item 0 is the current colour, which shifts the palette by one: entry 3 appears as item 4,
  // holding RGB(1, 2, 3) = 0x030201.
  EXPECT_EQ(bar.Swatches(0).data[4], int32_t(RGB(1, 2, 3)));
  EXPECT_EQ(bar.FacePaletteColors[3], RGB(1, 2, 3));
  EXPECT_EQ(bar.GetPaletteColors(0)[3], RGB(1, 2, 3));
}

TEST_F(FontDlgBarTest, ReloadFallsBackToTheDefaultColours) {
  CFontDlgBar bar(store, &dialog, host);
  bar.Create();
  // Removes all pages at once, so the reload finds no stored entry and has to fill items 1 to 16
  // from default colours 0 to 15.
  RegDeleteTree(HKEY_CURRENT_USER, PaletteStore::PagesKey());
  bar.ReloadPaletteCombos();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(bar.Swatches(1).data[size_t(i + 1)], int32_t(CFontDlgBar::DefaultColors()[size_t(i)])) << i;
}

TEST_F(FontDlgBarTest, SizeListAndKeyboardFilter) {
  CFontDlgBar bar(store, &dialog, host);
  bar.Create();
  ASSERT_FALSE(bar.SizeList().empty());
  EXPECT_EQ(bar.SizeList().front(), "10");
  EXPECT_EQ(bar.SizeList().back(), "995");
  // Sizes run in steps of 5 with both ends included: 985 / 5 + 1 = 198 items.
  EXPECT_EQ(bar.SizeList().size(), size_t((995 - 10) / 5 + 1));
  using B = CFontDlgBar::Box;
  using R = CFontDlgBar::KeyResult;
  // The same character may be treated differently per box: a digit passes in Size but is swallowed
  // in Face, and a letter the other way round. Escape is reported for Size, Face and Swatch, yet
  // swallowed for Other.
  struct Case {
    B box;
    char32_t c;
    bool escape;
    R expected;
  } cases[] = {
      {B::Size, '1', false, R::Pass},  {B::Size, '2', false, R::Pass},   {B::Size, 'a', false, R::Swallow},
      {B::Size, '.', false, R::Pass},  {B::Size, 8, false, R::Pass},     {B::Size, 27, true, R::Escape},
      {B::Face, 'L', false, R::Pass},  {B::Face, ' ', false, R::Swallow}, {B::Face, '%', false, R::Pass},
      {B::Face, '7', false, R::Swallow}, {B::Swatch, 'x', false, R::Swallow}, {B::Swatch, 27, true, R::Escape},
      {B::Other, 'q', false, R::Swallow}, {B::Other, 27, true, R::Swallow}, {B::Face, 27, true, R::Escape},
  };
  for (const Case& c : cases) EXPECT_EQ(bar.FilterKey(c.box, c.c, c.escape), c.expected) << int(c.c);
  // The keystrokes fed to the Size box above leave this flag set, and the focus test below depends
  // on it.
  EXPECT_TRUE(bar.SizeTyped);
  // A typed size is applied when the box loses the focus; an untyped one is not.
  Bind();
  bar.OnSizeFocusLost("12");
  EXPECT_EQ(bar.FontSize, 12);
  EXPECT_FALSE(bar.SizeTyped);
  ASSERT_FALSE(hints.seen.empty());
  // The item number sits in the high word and the hint kind in the low word: size is item 2, so (2
  // << 16) | 9 = 131081.
  EXPECT_EQ(hints.seen[0].first, (2u << 16) | 9u);
  hints.seen.clear();
  // The previous call cleared SizeTyped, so 40 is ignored although it differs from the current 12.
  bar.OnSizeFocusLost("40");
  EXPECT_TRUE(hints.seen.empty());
  Unbind();
}

TEST_F(FontDlgBarTest, ChoicesBecomeHintsWithTheirItemNumbers) {
  CFontDlgBar bar(store, &dialog, host);
  bar.Create();
  bar.OnFaceSelected("Liberation Sans");  // no scene document: nothing
  EXPECT_EQ(host.focus, 0);
  Bind();
  // Any nonzero link would do; toggling a font attribute must reset it to 0.
  scene.GetStyleEffects().m_BitmapFontLink = 77;
  scene.GetStyleFont().lfHeight = 40;
  // With the stored width already equal to the measured one, ToggleBold sends its own hint and no
  // space-width hint.
  scene.GetStyleEffects().m_SpaceWidth = 10;  // the host measures 40 / 4
  bar.ToggleBold();
  EXPECT_EQ(scene.GetStyleEffects().m_BitmapFontLink, 0u);
  ASSERT_EQ(hints.seen.size(), 1u);
  EXPECT_EQ(hints.seen[0].first, (3u << 16) | 9u);
  EXPECT_EQ(reinterpret_cast<intptr_t>(hints.seen[0].second), 1);
  hints.seen.clear();
  scene.GetStyleFont().lfHeight = 80;  // now the space width changes: a second hint 4 << 16 | 12
  bar.ToggleItalic();
  ASSERT_EQ(hints.seen.size(), 2u);
  EXPECT_EQ(hints.seen[0].first, (4u << 16) | 9u);
  EXPECT_EQ(hints.seen[1].first, (4u << 16) | 12u);
  // 80 / 4 = 20 no longer matches the stored 10. The new width travels by value in the pointer,
  // and the hint keeps item number 4 of the toggle that caused it.
  EXPECT_EQ(reinterpret_cast<intptr_t>(hints.seen[1].second), 20);
  EXPECT_EQ(scene.GetStyleEffects().m_SpaceWidth, 20);
  hints.seen.clear();
  // A solid swatch applies its colour as item 1 (face) or 2 (edge).
  bar.OnSwatchSelected(0, 2);
  ASSERT_EQ(hints.seen.size(), 1u);
  EXPECT_EQ(hints.seen[0].first, (1u << 16) | 12u);
  EXPECT_EQ(COLORREF(reinterpret_cast<uintptr_t>(hints.seen[0].second)), COLORREF(bar.Swatches(0).data[2]));
  EXPECT_EQ(bar.FaceEntry, 1);
  hints.seen.clear();
  // A ramp entry applies its entry number (item 6 for the edge), not on a 3D character.
  bar.UpdatePaletteCombos(1, 4, false, true);
  ASSERT_EQ(hints.seen.size(), 1u);
  EXPECT_EQ(hints.seen[0].first, (6u << 16) | 12u);
  EXPECT_EQ(*static_cast<int*>(hints.seen[0].second), 3);
  hints.seen.clear();
  host.threeD = true;
  bar.OnSwatchSelected(1, 4);
  EXPECT_TRUE(hints.seen.empty());
  // The last item opens the colour dialog in palette mode with the current entry selected.
  bar.EdgeEntry = 5;
  bar.OnSwatchSelected(1, bar.Swatches(1).Count() - 1);
  EXPECT_EQ(host.dialogs, 1);
  EXPECT_FALSE(dialog.bFaceTarget);
  EXPECT_EQ(store.CurrentPage(), 1);
  EXPECT_EQ(store.CurrentEntry(1), 5);
  Unbind();
}

TEST_F(FontDlgBarTest, UpdateComboIgnoresTheLastItemAndAppliesSolidEntries) {
  CFontDlgBar bar(store, &dialog, host);
  bar.Create();
  // A copy, not a reference, since the comparison below needs the colours as they were before the
  // two calls.
  const auto before = bar.Swatches(0).data;
  bar.UpdatePaletteCombos(0, bar.Swatches(0).Count() - 1, true, true);
  bar.UpdatePaletteCombos(0, -1, true, true);
  EXPECT_EQ(bar.Swatches(0).data, before);
  ColorPaletteEntry e;
  store.GetEntry(0, 0, e);
  e.bSolidColor = 1;
  e.RGBcolor = RGB(9, 8, 7);
  // The store has to hold the new colour before the combo is updated, because the call passes only
  // an item index and the bar looks up entry 0 for item 1.
  store.SetEntry(0, 0, e);
  bar.UpdatePaletteCombos(0, 1, true, false);
  EXPECT_EQ(bar.FaceColor, RGB(9, 8, 7));
  EXPECT_EQ(bar.Swatches(0).data[1], int32_t(RGB(9, 8, 7)));
}

TEST_F(FontDlgBarTest, RecallPaletteTakesOnlyThePalettesAndAnswersTheResult) {
  CFontDlgBar bar(store, &dialog, host);
  bar.Create();
  ColorPaletteEntry e;
  store.GetEntry(0, 2, e);
  e.bSolidColor = 1;
  e.RGBcolor = RGB(50, 60, 70);
  store.SetEntry(0, 2, e);
  const fs::path file = m_dir / "palette.reg";
  ASSERT_TRUE(bar.SavePalette(file));
  // A foreign key in the file is not imported.
  {
    // Binary mode keeps the written CR LF pairs as they are, and the enclosing block closes the
    // stream so the section is on disk before the recall reads it.
    std::ofstream out(file, std::ios::app | std::ios::binary);
    out << "\r\n[HKEY_CURRENT_USER\\Software\\Velmar\\Kesto\\Preference]\r\n\"EVIL\"=dword:00000001\r\n";
  }
  // Overwrites the saved colour in memory; otherwise the check after the recall would pass even if
  // nothing had been loaded.
  e.RGBcolor = RGB(1, 1, 1);
  store.SetEntry(0, 2, e);
  EXPECT_TRUE(bar.RecallPalette(file));
  EXPECT_EQ(bar.Swatches(0).data[3], int32_t(RGB(50, 60, 70)));
  HKEY preference = nullptr;
  DWORD value = 0;
  // The key may not exist at all, which also means that the foreign value was not imported, so the
  // value is looked up only when the key opens.
  if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Preference", &preference) == LONG(ERROR_SUCCESS)) {
    EXPECT_NE(RegGetDword(preference, "EVIL", &value), LONG(ERROR_SUCCESS));
    RegCloseKey(preference);
  }
  EXPECT_FALSE(bar.RecallPalette(m_dir / "missing.reg"));
}

TEST_F(FontDlgBarTest, ScenePicksReachTheBarAsTheDocumentsFontBar) {
  CFontDlgBar bar(store, &dialog, host);
  bar.Create();
  bar.SetFont("Liberation Serif", 72, true, false, true);
  // Sets the current face colour, which shows up as item 0 and leaves the palette entries alone.
  bar.SetColour(0, RGB(255, 0, 0));
  bar.ExchangeToControls();
  EXPECT_EQ(bar.FaceName, "Liberation Serif");
  EXPECT_EQ(bar.FontSize, 72);
  EXPECT_EQ(bar.Swatches(0).data[0], int32_t(RGB(255, 0, 0)));
  // 72 is not in the list: it is added first.
  EXPECT_EQ(bar.SizeList().front(), "72");
  AnchorInformation ramp;
  ramp.m_Anchors[0].m_Enabled = 1;
  ramp.m_Anchors[0].m_Color = RGB(4, 5, 6);
  // 0 is the answer for a ramp that is not stored; once it has been stored under 17, the same
  // search returns 17.
  EXPECT_EQ(bar.FindGradient(ramp, 1), 0);
  bar.StoreGradient(17, ramp, 1);
  EXPECT_EQ(bar.FindGradient(ramp, 1), 17);
  bar.SelectGradient(0, 17);
  // Gradient 17 has no swatch of its own, so the last item is selected and marked as not solid.
  EXPECT_EQ(bar.Swatches(0).selected, bar.Swatches(0).Count() - 1);
  EXPECT_FALSE(bar.Swatches(0).solid.back());
}

TEST_F(FontDlgBarTest, ScriptsReachThePalettesThroughTheBarsObject) {
  CFontDlgBar bar(store, &dialog, host);
  bar.Create();
  EXPECT_EQ(MakeFontBarDispatch(nullptr), nullptr);
  DispatchPtr object = DispatchPtr::Attach(MakeFontBarDispatch(&bar));
  const std::string file = (m_dir / "script.reg").string();
  Variant result;
  ASSERT_EQ(InvokeByName(object.Get(), "SavePalette", DISPATCH_METHOD, {Variant(file)}, &result), S_OK);
  EXPECT_NE(result.IntValue(), 0);
  ASSERT_EQ(InvokeByName(object.Get(), "RecallPalette", DISPATCH_METHOD, {Variant(file)}, &result), S_OK);
  EXPECT_NE(result.IntValue(), 0);  // the real result, not always false
  // The call itself still succeeds with S_OK; the failure to read the file shows only in the
  // returned value, 0.
  ASSERT_EQ(InvokeByName(object.Get(), "RecallPalette", DISPATCH_METHOD, {Variant((m_dir / "none.reg").string())}, &result), S_OK);
  EXPECT_EQ(result.IntValue(), 0);
  Variant face;
  ASSERT_EQ(InvokeByName(object.Get(), "Face", DISPATCH_PROPERTYGET, {}, &face), S_OK);
  Variant count;
  // Face answers an object of its own, so the count takes a second call on that object.
  ASSERT_EQ(InvokeByName(face.DispatchValue(), "Count", DISPATCH_PROPERTYGET, {}, &count), S_OK);
  EXPECT_EQ(count.IntValue(), CFontDlgBar::kItems);
}

}  // namespace
}  // namespace kesto
