// The properties view model: building the sheet, tab enabling, the "Go to:" menu, layout and
// scrolling, the hint table, the window messages, the modes and the order pages go in.
#include "properties/StyleView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "document/TimelineDoc.h"
#include "document/UndoList.h"
#include "outside/velmar2dcg/CALColorGradient.h"
#include "properties/ColorDlg.h"
#include "properties/EffectsStylePage.h"
#include "properties/FontDlgBar.h"
#include "properties/PaletteStore.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

// Every answer is a plain field a test can change between calls, and the calls made by the view
// are counted or logged. A test can therefore switch modes under a running view and see what the
// view asked for.
class Host : public IStyleViewHost {
public:
  // The returned frame becomes the view's current frame, which is why a freshly built view reports
  // 12. The counter goes up here and down in UnregisterTimeWindow, so 0 after the view is gone
  // means the two calls were balanced.
  int32_t RegisterTimeWindow(CStyleView&) override {
    ++registered;
    return frame;
  }
  void UnregisterTimeWindow(CStyleView&) override { --registered; }
  CTimelineDoc* GetActiveSceneDoc() override { return scene; }
  bool IsPlayoutMode() const override { return playout; }
  bool IsServerMode() const override { return server; }
  bool IsServerRestricted() const override { return restricted; }
  // On false the rectangle is left as the caller passed it, so the view's own computed placement
  // stands.
  bool RestorePlacement(RECT& rect) override {
    if (!saved) return false;
    rect = placement;
    return true;
  }
  RECT GetFrameRect() const override { return RECT{0, 0, 300, 200}; }
  // Only the face name is kept. That is enough to tell whether the font was read before or after
  // the loader's commit.
  void SendStyleToMainFrame(const LOGFONTA& font, const EFFPAR&) override { sentFaces.push_back(font.lfFaceName); }
  void ClosePalettePreview() override { ++paletteClosed; }
  void RedrawSheet() override { ++sheetRedraws; }

  int32_t frame = 12;
  int registered = 0;
  CTimelineDoc* scene = nullptr;
  bool playout = false, server = false, restricted = false, saved = false;
  RECT placement{};
  std::vector<std::string> sentFaces;
  int paletteClosed = 0;
  int sheetRedraws = 0;
};

// Records every reload the view asks for.
class Loader : public IStylePageLoader {
public:
  // The entry holds both arguments: the tab reset as text and "@scene" when a record came along.
  // "pages(true)@scene" is a reset reload with a scene, "pages(false)" a plain reload without one.
  void ReloadPages(CStyleView&, bool tabReset, CSceneElements* scene) override {
    log.push_back(std::string(tabReset ? "pages(true)" : "pages(false)") + (scene ? "@scene" : ""));
  }
  void ReloadLoopPage(CStyleView&) override { log.push_back("loop"); }
  void LoadLights(CStyleView&) override { log.push_back("lights"); }
  void LoadLight(CStyleView&, int32_t light) override { log.push_back("light " + std::to_string(light)); }
  void ClearLight(CStyleView&, CNode*) override { log.push_back("clear light"); }
  void ReloadCameraControls(CStyleView&) override { log.push_back("camera"); }
  void ReloadFontPages(CStyleView&, CPrimitive* element) override {
    log.push_back(element ? "font pages(element)" : "font pages");
  }
  void ReloadEffectsStyleControls(CStyleView&) override { log.push_back("effects style"); }
  void ApplyFaceName(CStyleView&, const std::string& face) override { log.push_back("face " + face); }
  // Writes a recognisable face into the document's font. A host that later receives "Committed"
  // proves that the commit ran before the style was sent.
  void CommitPagesToStyle(CStyleView& view) override {
    log.push_back("commit");
    std::snprintf(view.GetDocument().StyleFont().lfFaceName, LF_FACESIZE, "%s", "Committed");
  }
  // The 7 has no meaning of its own; a test checks that the view hands the loader's result back
  // unchanged.
  LRESULT OnPageEdit(CStyleView&, IStylePage* page, LPARAM code) override {
    log.push_back("edit " + std::to_string(int(page->Kind())) + " " + std::to_string(code));
    return 7;
  }
  std::vector<std::string> log;
};

// Gives an element a type and a kind mask and nothing else, which is all that the selection and
// hint tests need from it.
class Element : public CPrimitive {
public:
  Element(int32_t type, int32_t mask) {
    typeId = type;
    kind = mask;
  }
};

// Its undo and redo change nothing; the test only needs an object that the view can hold and then
// drop.
class KeyUndo : public CUndoEvent {
public:
  bool Undo() override { return true; }
  bool Redo() override { return true; }
};

const RECT kClient{0, 0, 1600, 900};

// The host, loader and document are declared before the view and so outlive it, which matters
// because the view is built with references to them.
class StyleViewTest : public ::testing::Test {
protected:
  // The document is told which thread counts as the UI thread before a test creates any scene or
  // view.
  void SetUp() override { CTimelineDoc::SetUIThreadId(std::this_thread::get_id()); }
  void TearDown() override {
    // The view goes first because its sheet still lists the shared clock and timer page. Freeing
    // that dialog earlier would leave the sheet with a dead page.
    view.reset();
    FreeSharedClockTimerDialog();
  }
  // Builds a view with the recording loader. The loader is set before OnInitialUpdate so that the
  // opening reloads reach it, and the log is cleared afterwards so that a test sees only what it
  // caused itself. On a second call the new view is constructed before the old one is destroyed,
  // because the assignment evaluates its right side first.
  CStyleView& Build(const RECT* canvas = nullptr) {
    view = std::make_unique<CStyleView>(doc, &host);
    view->SetLoader(&loader);
    frame = view->OnInitialUpdate(kClient, canvas);
    loader.log.clear();
    return *view;
  }
  CStylePropSheet& Sheet() { return *view->GetSheet(); }

  Host host;
  Loader loader;
  CStyleDoc doc;
  std::unique_ptr<CStyleView> view;
  RECT frame{};
};

TEST_F(StyleViewTest, SheetHoldsTheFourteenPagesInTabOrder) {
  Build();
  ASSERT_EQ(Sheet().GetPageCount(), kStylePageCount);
  for (int i = 0; i < kStylePageCount; ++i) {
    IStylePage* page = Sheet().GetPage(i);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(int(page->Kind()), i);
    // The table decides which pages are created before they are first shown, and the page must
    // carry the matching PSP_PREMATURE flag. Comparing both as booleans also catches a page that
    // has the flag without the table entry.
    const bool early = GetStylePageInfo(page->Kind()).createdEarly;
    EXPECT_EQ((page->GetFlags() & PSP_PREMATURE) != 0, early) << i;
    EXPECT_EQ(Sheet().TabCtrl().GetItemText(i), GetStylePageInfo(page->Kind()).caption);
  }
  // Spells the early pages out by index, so that a change in the table itself is noticed and not
  // just a mismatch between table and page.
  const std::vector<int> early{3, 4, 6, 7, 8, 10, 12, 13};
  for (int i : early) EXPECT_TRUE(GetStylePageInfo(StylePage(i)).createdEarly) << i;
  // The last tab is not a page of the view's own but the shared dialog, so the very same pointer
  // must be in the sheet.
  EXPECT_EQ(Sheet().GetPage(13), GetSharedClockTimerDialog(false));
  EXPECT_EQ(Sheet().GetActiveIndex(), 0);  // the font page comes up last
  EXPECT_EQ(view->GetCurrentFrame(), 12);
  EXPECT_EQ(host.registered, 1);
  view.reset();
  EXPECT_EQ(host.registered, 0);
  EXPECT_NE(GetSharedClockTimerDialog(false), nullptr);  // shared: survives the view
}

TEST_F(StyleViewTest, FrameOpensBesideTheCanvasOrAtItsSavedPlacement) {
  const SIZE measured = GetStylePageInfo(StylePage::Surface).templateSize;
  const StyleViewMetrics m;
  Build();
  // The frame has to fit the surface page, a vertical scroll bar and a sizing border on both
  // sides. It then stands 5 pixels off the right edge of the client area.
  const int32_t width = measured.cx + m.scrollBarWidth + 2 * m.sizingFrameWidth;
  EXPECT_EQ(frame.left, kClient.right - width - 5);
  EXPECT_EQ(frame.top, 10);
  // The height follows the page template but is capped by the client height, 900 here.
  EXPECT_EQ(frame.bottom - frame.top, std::min(measured.cy, kClient.bottom));
  // A canvas frame leaves less room: the frame takes the room less 5 pixels.
  const RECT canvas{0, 0, 1450, 600};
  Build(&canvas);
  // 1600 - 1450 leaves 150 pixels, less 5 gives a width of 145. The left edge is then 1600 - 145 -
  // 5 = 1450, exactly where the canvas ends.
  EXPECT_EQ(frame.right - frame.left, 1600 - 1450 - 5);
  EXPECT_EQ(frame.left, kClient.right - (1600 - 1450 - 5) - 5);
  // A saved placement wins over the computed one even though a canvas rectangle is still passed
  // in.
  host.saved = true;
  host.placement = RECT{40, 50, 440, 650};
  Build(&canvas);
  EXPECT_EQ(frame.left, 40);
  EXPECT_EQ(frame.bottom, 650);
}

TEST_F(StyleViewTest, TabEnablingByElementKindAndBinding) {
  struct Case {
    const char* name;
    SelectionFacts facts;
    std::vector<int> disabled;
  };
  // Without a bound scene, tabs 2, 5 and 7 to 12 are off. Binding one brings 7 to 12 back, and the
  // selected element then decides about 2, 3 and 5: a 3D object gets all of them, a text window
  // loses 2, a control object or clip loses 2, 3 and 5.
  const std::vector<Case> cases{
      {"unbound, nothing", {false, false, 0, 0}, {2, 5, 7, 8, 9, 10, 11, 12}},
      {"bound, nothing", {true, false, 0, 0}, {2, 5}},
      {"3D object", {true, true, Kind3DObject, 3}, {}},
      {"text window", {true, true, KindTextWindow, 1}, {2}},
      {"control object", {true, true, KindControl, 0}, {2, 3, 5}},
      {"clip", {true, true, KindClip, 0}, {2, 3, 5}},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < kStylePageCount; ++i) {
      // Tabs missing from the list are checked as well: they must be enabled, so a tab disabled by
      // mistake fails the test too.
      const bool off = std::find(c.disabled.begin(), c.disabled.end(), i) != c.disabled.end();
      EXPECT_EQ(IsTabEnabledFor(StylePage(i), c.facts), !off) << c.name << " tab " << i;
    }
  }
}

TEST_F(StyleViewTest, SelectionLoaderEnablesTabsOutsidePlayoutMode) {
  CTimelineDoc scene;
  host.scene = &scene;
  // Build is bypassed because it would install the recording loader, and here the tabs must really
  // be switched by the selection.
  view = std::make_unique<CStyleView>(doc, &host);  // its own loader
  view->OnInitialUpdate(kClient, nullptr);
  EXPECT_EQ(doc.GetStyleSource(), &scene);
  EXPECT_FALSE(Sheet().IsTabEnabled(5));  // no element: no surfaces
  EXPECT_TRUE(Sheet().IsTabEnabled(7));
  auto* node = new CNode(new Element(TypeCharacter3D, Kind3DObject), scene.GetSceneGraph(), true);
  scene.GetSceneGraph()->AddNode(node, nullptr, -1, false);
  // The hint is sent through the scene, not to the view directly, so this also needs the view to
  // have attached itself to the scene during its initial update.
  scene.NotifyViews(nullptr, kHintSelectNode, node);
  EXPECT_TRUE(Sheet().IsTabEnabled(2));
  EXPECT_TRUE(Sheet().IsTabEnabled(5));
  // In playout mode the selection leaves the tabs alone.
  EXPECT_TRUE(view->SetPlayoutMode(true));
  // The host's flag is what the rest of the program reports, separate from the view's own switch.
  // Both are set here, so that the selection hint below arrives with the program fully in playout
  // mode.
  host.playout = true;
  scene.NotifyViews(nullptr, kHintSelectNode, node);
  EXPECT_EQ(Sheet().GetActiveIndex(), 12);
  // Page 12 is the only one left enabled, although the selected 3D object would otherwise turn on
  // all the tabs.
  for (int i = 0; i < kStylePageCount; ++i) EXPECT_EQ(Sheet().IsTabEnabled(i), i == 12) << i;
  host.playout = false;
  EXPECT_TRUE(view->SetPlayoutMode(false));
  EXPECT_TRUE(Sheet().IsTabEnabled(5));
  // The scene is a local and dies at the end of this body, before TearDown runs. The view is bound
  // to it and must be gone by then.
  view.reset();
}

TEST_F(StyleViewTest, PlayoutModeAndServerRestriction) {
  Build();
  host.server = true;
  Sheet().SetActivePage(1);
  EXPECT_TRUE(view->SetPlayoutMode(true));
  EXPECT_EQ(Sheet().GetActiveIndex(), 12);  // moved off the disabled tab, not activated by server mode
  // Switching playout mode on asks for no reload; switching it off reloads the pages with a tab
  // reset.
  EXPECT_EQ(loader.log, std::vector<std::string>{});
  EXPECT_TRUE(view->SetPlayoutMode(false));
  EXPECT_EQ(loader.log, (std::vector<std::string>{"pages(true)"}));

  host.restricted = true;
  // Under the restriction a request to enable a tab is honoured only for 0, 1, 2, 5 and 8. For the
  // other tabs the same call leaves the tab disabled.
  for (int i = 0; i < kStylePageCount; ++i) Sheet().EnableTab(Sheet().GetPage(i), true);
  for (int i = 0; i < kStylePageCount; ++i)
    EXPECT_EQ(Sheet().IsTabEnabled(i), i == 0 || i == 1 || i == 2 || i == 5 || i == 8) << i;
  host.restricted = false;
  // Enables all tabs while unrestricted, so that the next call has something to take away.
  for (int i = 0; i < kStylePageCount; ++i) Sheet().EnableTab(Sheet().GetPage(i), true);
  host.restricted = true;
  // A null page applies the restriction to the whole sheet at once: tab 8 is on the permitted list
  // and stays, tab 13 is not and goes off.
  Sheet().EnableTab(nullptr, true);
  EXPECT_TRUE(Sheet().IsTabEnabled(8));
  EXPECT_FALSE(Sheet().IsTabEnabled(13));

  host.restricted = false;
  for (int i = 0; i < kStylePageCount; ++i) Sheet().EnableTab(Sheet().GetPage(i), true);
  // Turns off the same tabs as an unbound view in the tab table above. Tab 6 does not depend on an
  // object and stays on.
  view->EnableObjectTabs(false);
  for (int i : {2, 5, 7, 8, 9, 10, 11, 12}) EXPECT_FALSE(Sheet().IsTabEnabled(i)) << i;
  EXPECT_TRUE(Sheet().IsTabEnabled(6));
  // The last page is found by its position in the sheet, 13, which EnableObjectTabs left enabled.
  view->SelectLastPage();
  EXPECT_EQ(Sheet().GetActiveIndex(), 13);
}

TEST_F(StyleViewTest, GoToMenuSkipsTheActivePageAndGraysDisabledTabs) {
  Build();
  Sheet().SetActivePage(4);
  Sheet().EnableTab(view->GetPage(StylePage::Render), false);
  const std::vector<GoToMenuItem> menu = Sheet().BuildGoToMenu();
  // The active page is left out and the label takes its place in the count: 14 - 1 + 1 = 14 items.
  ASSERT_EQ(menu.size(), size_t(kStylePageCount));  // the label and 13 pages
  EXPECT_EQ(menu[0].text, "Go to:");
  EXPECT_EQ(menu[0].command, 0u);
  for (size_t i = 1; i < menu.size(); ++i) {
    EXPECT_NE(menu[i].command, kFirstGoToCommand + 4);
    // A command is the first command plus the page index, not the position in the menu. The two
    // differ after the skipped page, so the index has to be worked out from the command.
    const int page = int(menu[i].command - kFirstGoToCommand);
    EXPECT_EQ(menu[i].grayed, page == 11) << page;
    EXPECT_EQ(menu[i].text, std::string("   ") + GetStylePageInfo(StylePage(page)).caption);
  }
  EXPECT_TRUE(Sheet().OnGoToCommand(kFirstGoToCommand + 6));
  EXPECT_EQ(Sheet().GetActiveIndex(), 6);
  // A grayed entry is refused here as well, so a command that arrives some other way cannot open a
  // disabled page. A command below the first one is not a page at all, and both leave page 6
  // active.
  EXPECT_FALSE(Sheet().OnGoToCommand(kFirstGoToCommand + 11));  // disabled
  EXPECT_FALSE(Sheet().OnGoToCommand(kFirstGoToCommand - 1));
  EXPECT_EQ(Sheet().GetActiveIndex(), 6);
}

TEST_F(StyleViewTest, LayoutNarrowsTheTabsUnderAScrollBar) {
  Build();
  Sheet().SetActivePage(int(StylePage::Surface));
  // 500 pixels are too few for the page plus the tab strip, so the vertical bar appears. It takes
  // its width from the tabs only: the sheet stays 400 wide, and the scroll range covers the page
  // and the strip.
  view->OnSize(400, 500);
  const SIZE page = GetStylePageInfo(StylePage::Surface).templateSize;
  const StyleViewMetrics& m = view->GetMetrics();
  EXPECT_EQ(view->GetScroll().range[1], page.cy + m.tabStripHeight);
  EXPECT_EQ(view->GetScroll().range[0], page.cx);
  EXPECT_EQ(view->GetTabCtrlSize().cx, 400 - m.scrollBarWidth);
  EXPECT_EQ(view->GetSheetSize().cx, 400);
  EXPECT_EQ(view->GetSheetRect().bottom, page.cy + m.tabStripHeight);
  // With 2000 pixels everything fits, so the tabs get the full width back and there is nothing to
  // scroll.
  view->OnSize(400, 2000);
  EXPECT_EQ(view->GetTabCtrlSize().cx, 400);
  EXPECT_EQ(view->ScrollLimit(ScrollBar::Vertical), 0);
}

TEST_F(StyleViewTest, ScrollStepsLimitsAndWheel) {
  Build();
  Sheet().SetActivePage(int(StylePage::Surface));
  view->OnSize(400, 500);
  const int32_t limit = view->ScrollLimit(ScrollBar::Vertical);
  // The steps below go to 10, and limit - 1 must lie beyond them; a shorter page would make these
  // expectations meaningless.
  ASSERT_GT(limit, 20);
  auto at = [&] { return view->GetScroll().position[1]; };
  view->OnScroll(ScrollBar::Vertical, SB_LINEUP, 0);
  EXPECT_EQ(at(), 0);
  view->OnScroll(ScrollBar::Vertical, SB_LINEDOWN, 0);
  EXPECT_EQ(at(), 5);
  // A page step moves by 5, the same as a line step.
  view->OnScroll(ScrollBar::Vertical, SB_PAGEDOWN, 0);
  EXPECT_EQ(at(), 10);
  // One pixel short of the end, a line step of 5 would overshoot. The step is then dropped, not
  // shortened, and the position stays at limit - 1.
  view->OnScroll(ScrollBar::Vertical, SB_THUMBTRACK, limit - 1);
  view->OnScroll(ScrollBar::Vertical, SB_LINEDOWN, 0);
  EXPECT_EQ(at(), limit - 1);
  // The jump to the bottom must end at the limit from any start, including the limit itself. The
  // page offset is checked because it is what moves the page, with the opposite sign of the
  // position.
  for (int32_t from : {0, 7, limit - 1, limit}) {
    view->OnScroll(ScrollBar::Vertical, SB_THUMBPOSITION, from);
    view->OnScroll(ScrollBar::Vertical, SB_BOTTOM, 0);
    EXPECT_EQ(view->GetPageOffset().y, -limit) << from;
  }
  view->OnScroll(ScrollBar::Vertical, SB_ENDSCROLL, 0);
  EXPECT_EQ(at(), limit);
  view->OnScroll(ScrollBar::Vertical, SB_TOP, 0);
  EXPECT_EQ(at(), 0);
  // One notch of -120 moves 30 pixels down. The 240 that follows would move 60 up from 30 and
  // stops at 0; unlike the line step, the wheel is clamped to the ends of the range.
  view->OnMouseWheel(-120);
  EXPECT_EQ(at(), 30);
  view->OnMouseWheel(240);
  EXPECT_EQ(at(), 0);
  view->OnMouseWheel(-100000);
  EXPECT_EQ(at(), limit);
  // Changing the tab scrolls the page back first.
  Sheet().TabCtrl().SelectTab(0);
  EXPECT_EQ(at(), 0);
}

TEST_F(StyleViewTest, HintsAgainstTheReloadsAPageSees) {
  CTimelineDoc scene;
  // Set before Build, since the view binds to the active scene during its initial update.
  host.scene = &scene;
  Build();
  auto* light = new CNode(new Element(TypeSpotLight, KindLight), scene.GetSceneGraph(), true);
  auto* event = new CNode(new Element(TypeEvent, KindControl), scene.GetSceneGraph(), true);
  auto* text = new CNode(new Element(TypeWindow2D, KindTextWindow), scene.GetSceneGraph(), true);
  for (CNode* node : {light, event, text}) scene.GetSceneGraph()->AddNode(node, nullptr, -1, false);
  auto* record = reinterpret_cast<CSceneElements*>(scene.GetActiveScene());
  struct Case {
    uint32_t hint;
    void* object;
    std::vector<std::string> reloads;
    int palette;
  };
  // The low 16 bits of a hint are its number and the high 16 bits its argument: 0x40006 is hint 6
  // with frame 4, 0x30008 is hint 8 with light 3. The object matters too. An event node under hint
  // 4 skips the loop page, and a light under hint 5 is only cleared, where other nodes reload the
  // pages.
  const std::vector<Case> cases{
      {1, nullptr, {"pages(true)", "loop"}, 0},
      {2, nullptr, {"pages(false)", "loop"}, 0},
      {3, nullptr, {"pages(false)", "loop"}, 0},
      {4, text, {"pages(false)", "loop"}, 0},
      {4, event, {"pages(false)"}, 0},
      {5, light, {"clear light"}, 1},
      {5, text, {"pages(false)"}, 1},
      {5, nullptr, {"pages(false)"}, 1},
      {0x40006, nullptr, {"pages(false)"}, 0},
      {7, nullptr, {"camera"}, 0},
      {0x30008, nullptr, {"light 3"}, 0},
      {9, nullptr, {"font pages"}, 0},
      {10, nullptr, {}, 0},
      {11, nullptr, {"pages(false)", "loop"}, 0},
      {12, nullptr, {"font pages"}, 0},
      {13, nullptr, {}, 0},
      {14, nullptr, {}, 0},
      {15, nullptr, {}, 0},
      {16, nullptr, {}, 0},
      {17, record, {"pages(false)@scene", "loop"}, 1},
      {18, record, {"pages(true)@scene", "lights", "loop"}, 0},
      {19, nullptr, {"pages(false)", "loop"}, 0},
  };
  // The camera page is made early, so its controls reload.
  ASSERT_TRUE(view->GetPage(StylePage::Camera)->WindowExists());
  // All cases run on one view in table order, so the log and the palette counter are reset each
  // time while the view's frame carries over.
  for (const Case& c : cases) {
    loader.log.clear();
    host.paletteClosed = 0;
    view->OnUpdate(nullptr, c.hint, c.object);
    EXPECT_EQ(loader.log, c.reloads) << "hint " << std::hex << c.hint;
    EXPECT_EQ(host.paletteClosed, c.palette) << "hint " << std::hex << c.hint;
  }
  // The frame came from 0x40006 and the later hints left it alone.
  EXPECT_EQ(view->GetCurrentFrame(), 4);

  // 9 and 12 take the scene's current style into the document.
  scene.GetStyleEffects().m_FaceColor = 0x00AA00;
  view->OnUpdate(nullptr, kHintStyleFont, nullptr);
  EXPECT_EQ(doc.StyleEffects().m_FaceColor, 0x00AA00u);
  // A batch drops the pending key-frame undo.
  view->SetPendingKeyframeUndo(std::make_unique<KeyUndo>());
  view->OnUpdate(nullptr, kHintBatchBegin, nullptr);
  EXPECT_EQ(view->GetPendingKeyframeUndo(), nullptr);
  view.reset();
}

TEST_F(StyleViewTest, WindowMessages) {
  CTimelineDoc scene;
  host.scene = &scene;
  Build();
  // A frame change with the current frame does nothing; wParam set stores it without reloading.
  view->OnFrameChange(0, 12);
  EXPECT_TRUE(loader.log.empty());
  view->OnFrameChange(1, 30);
  EXPECT_TRUE(loader.log.empty());
  EXPECT_EQ(view->GetCurrentFrame(), 30);
  view->OnFrameChange(0, 31);
  EXPECT_EQ(loader.log, (std::vector<std::string>{"pages(true)", "loop"}));

  loader.log.clear();
  // The order matters: the face goes to the pages, the pages are committed to the style, and only
  // then is the font sent. The host therefore gets "Committed" and not the name passed in.
  view->OnFaceNameMessage("Liberation Mono");
  EXPECT_EQ(loader.log, (std::vector<std::string>{"face Liberation Mono", "commit"}));
  EXPECT_EQ(host.sentFaces, std::vector<std::string>{"Committed"});

  loader.log.clear();
  view->OnReloadEffectsStyle();  // the page was shown once while the window was built
  EXPECT_EQ(loader.log, std::vector<std::string>{"effects style"});

  // The page kind and the code must both arrive unchanged: 0x50002 is 5 * 65536 + 2 = 327682, and
  // the surface page is kind 5.
  EXPECT_EQ(view->OnPageEdit(view->GetPage(StylePage::Surface), 0x50002), 7);
  EXPECT_EQ(loader.log.back(), "edit 5 327682");

  const int redraws = host.sheetRedraws;  // binding redrew the view once
  EXPECT_EQ(redraws, 1);
  // Nothing is saved yet, so the result is 0 and no redraw happens. Once a placement is saved the
  // result is 1, but only a nonzero first argument also redraws the sheet.
  EXPECT_EQ(view->OnRestorePlacement(1, 0), 0);
  host.saved = true;
  EXPECT_EQ(view->OnRestorePlacement(0, 0), 1);
  EXPECT_EQ(host.sheetRedraws, redraws);
  EXPECT_EQ(view->OnRestorePlacement(1, 0), 1);
  EXPECT_EQ(host.sheetRedraws, redraws + 1);

  // Without an effects-style page that takes them, Cut, Copy and Paste are disabled.
  EXPECT_FALSE(view->IsEditCommandEnabled(kPasteCommand));
  EXPECT_FALSE(view->OnEditCommand(kCopyCommand));
  // F6 acts only with the first flag set; the second flag merely reverses the direction.
  EXPECT_EQ(Sheet().PreTranslateKeyDown(VK_F6, true, false), SheetKeyAction::NextWindow);
  EXPECT_EQ(Sheet().PreTranslateKeyDown(VK_F6, true, true), SheetKeyAction::PreviousWindow);
  EXPECT_EQ(Sheet().PreTranslateKeyDown(VK_F6, false, false), SheetKeyAction::None);
  view.reset();
}

TEST(TabCtrlEx, DisablingTheSelectedTabMovesOffItWithNotifications) {
  CTabCtrlEx tabs;
  std::vector<std::string> log;
  // Each callback logs the selection at the moment it runs, so the log shows that "changing" still
  // sees the old tab and "changed" already the new one.
  tabs.AttachToSheet({[&] { log.push_back("changing " + std::to_string(tabs.GetCurSel())); },
                      [&] { log.push_back("changed " + std::to_string(tabs.GetCurSel())); }});
  for (const char* text : {"a", "b", "c"}) tabs.InsertItem(text);
  // SetCurSel moves the selection without notifying, as the empty log after the next step
  // confirms.
  tabs.SetCurSel(2);
  tabs.EnableTab(0, false);
  EXPECT_TRUE(log.empty());  // not the selected one
  tabs.EnableTab(2, false);
  EXPECT_EQ(tabs.GetCurSel(), 1);  // wraps past the disabled first tab
  EXPECT_EQ(log, (std::vector<std::string>{"changing 2", "changed 1"}));
  // Neither way of selecting accepts a disabled tab, whether it notifies or not.
  EXPECT_FALSE(tabs.SelectTab(0));
  EXPECT_FALSE(tabs.SetCurSel(2));
  tabs.EnableTab(1, false);  // nothing left to move to
  EXPECT_EQ(tabs.GetCurSel(), 1);
  EXPECT_FALSE(tabs.IsTabEnabled(1));
  // An index beyond the last tab counts as disabled and is not an error.
  EXPECT_FALSE(tabs.IsTabEnabled(7));
}

// Records which page goes when.
std::vector<StylePage>* g_destroyed = nullptr;
// Logs its kind when destroyed. The list is reached through a global pointer because the page
// makers are lambdas without captures; with the pointer null nothing is logged.
class CountedPage : public CPlaceholderPage {
public:
  using CPlaceholderPage::CPlaceholderPage;
  ~CountedPage() override {
    if (g_destroyed) g_destroyed->push_back(Kind());
  }
};

TEST_F(StyleViewTest, PagesGoInTheirOrderAndAPageNotMadeIsLeftOut) {
  std::vector<StylePage> destroyed;
  g_destroyed = &destroyed;
  // Every page gets the logging type except the camera page, whose maker returns null. The sheet
  // must then close the gap and hold one page fewer, with no null entry.
  for (const StylePageInfo& info : StylePageTable())
    SetStylePageMaker(info.page, [](StylePage page, CStyleView&) -> std::unique_ptr<IStylePage> {
      if (page == StylePage::Camera) return nullptr;
      return std::make_unique<CountedPage>(page);
    });
  Build();
  EXPECT_EQ(Sheet().GetPageCount(), kStylePageCount - 1);
  EXPECT_EQ(view->GetPage(StylePage::Camera), nullptr);
  destroyed.clear();  // the measuring page of the first size went already
  view.reset();
  std::vector<StylePage> expected;
  // The expected order comes from the view's own list, less the page that was never made.
  for (StylePage page : CStyleView::DestructionOrder())
    if (page != StylePage::Camera) expected.push_back(page);
  EXPECT_EQ(destroyed, expected);
  // The makers are global. Left in place they would hand these pages to later tests, so they are
  // emptied before the pointer to the local list is cleared.
  for (const StylePageInfo& info : StylePageTable()) SetStylePageMaker(info.page, {});
  g_destroyed = nullptr;
}

// Messages of a page's controls (a fill button's 1629 and 1241) reach the sheet's active page only.
std::vector<std::pair<StylePage, uint32_t>>* g_messages = nullptr;
// Only the surface page claims to handle a message, so the result of SendPageMessage shows which
// page answered.
class MessagePage : public CPlaceholderPage {
public:
  using CPlaceholderPage::CPlaceholderPage;
  bool OnSheetMessage(uint32_t message) override {
    if (g_messages) g_messages->emplace_back(Kind(), message);
    return Kind() == StylePage::Surface;
  }
};

TEST_F(StyleViewTest, SheetPassesControlMessagesToTheActivePage) {
  std::vector<std::pair<StylePage, uint32_t>> messages;
  g_messages = &messages;
  for (const StylePageInfo& info : StylePageTable())
    SetStylePageMaker(info.page, [](StylePage page, CStyleView&) -> std::unique_ptr<IStylePage> {
      return std::make_unique<MessagePage>(page);
    });
  Build();
  ASSERT_TRUE(Sheet().SetActivePage(view->GetPage(StylePage::Surface)));
  EXPECT_TRUE(Sheet().SendPageMessage(1629));
  ASSERT_TRUE(Sheet().SetActivePage(view->GetPage(StylePage::Font)));
  EXPECT_FALSE(Sheet().SendPageMessage(1241));
  // Exactly two entries: each message reached the page active at that time and no other.
  EXPECT_EQ(messages, (std::vector<std::pair<StylePage, uint32_t>>{{StylePage::Surface, 1629u}, {StylePage::Font, 1241u}}));
  // The state value is a number the sheet merely keeps, starting at 0.
  EXPECT_EQ(Sheet().GetStateValue(), 0);
  Sheet().SetStateValue(4);
  EXPECT_EQ(Sheet().GetStateValue(), 4);
  view.reset();
  for (const StylePageInfo& info : StylePageTable()) SetStylePageMaker(info.page, {});
  g_messages = nullptr;
}

// A ramp the colour dialog gave the style's face reaches the face and edge page, which hands it to the
// style document; a ramp of the edges does not while the page shows the face.
TEST_F(StyleViewTest, ARampOfTheColourDialogReachesTheFaceAndEdgePage) {
  struct BarHost : IFontDlgBarHost {
    CTimelineDoc* GetActiveSceneDoc() override { return nullptr; }
  } barHost;
  CCALColorGradient engine;
  PaletteStore store{engine};
  CColorDlg dialog{&store, 0, 0, 0, 255};
  CFontDlgBar bar(store, &dialog, barHost);
  SetFontDlgBar(&bar);
  ColorPaletteEntry ramp;
  // Marks the entry as a ramp and not a solid colour. One enabled anchor with an unusual colour
  // and drawing case 3 are enough to recognise it in the document later.
  ramp.bSolidColor = 0;
  ramp.anchors.m_Anchors[0].m_Color = RGB(9, 8, 7);
  ramp.anchors.m_Anchors[0].m_Enabled = 1;
  ramp.DrawCase = 3;
  // Stored under both 0 and 1, so a missing entry cannot be the reason why the first hint below
  // changes nothing.
  ASSERT_TRUE(store.SetEntry(0, PaletteStore::kWorkingEntry, ramp));
  ASSERT_TRUE(store.SetEntry(1, PaletteStore::kWorkingEntry, ramp));
  SetStylePageMaker(StylePage::EffectsStyle, [](StylePage, CStyleView& owner) -> std::unique_ptr<IStylePage> {
    auto page = std::make_unique<CEffectsStylePage>(&owner);
    page->SetStyleDoc(&owner.GetDocument());
    return page;
  });
  Build();
  auto* page = dynamic_cast<CEffectsStylePage*>(view->GetPage(StylePage::EffectsStyle));
  ASSERT_NE(page, nullptr);
  if (!page->WindowExists()) page->CreateWindow();
  // Row 0 is the face, which is the condition for the second hint to be taken and the first to be
  // ignored.
  ASSERT_EQ(page->SelectedRow(), 0);
  int column = PaletteStore::kWorkingEntry;
  // The high word says what the ramp belongs to: 6 is refused while the page shows the face, 5 is
  // accepted. The object points to the palette column to read.
  view->OnUpdate(nullptr, (6u << 16) | kHintStyleEffects, &column);
  EXPECT_FALSE(doc.RampChanged());
  view->OnUpdate(nullptr, (5u << 16) | kHintStyleEffects, &column);
  EXPECT_TRUE(doc.RampChanged());
  EXPECT_EQ(doc.StyleEffects().m_FaceRamp.m_Anchors[0].m_Color, RGB(9, 8, 7));
  EXPECT_EQ(doc.StyleEffects().m_FaceDrawingCase, 3);
  // The view goes before its maker is reset and before the global bar is cleared, because the bar,
  // the store and the dialog are locals of this test.
  view.reset();
  SetStylePageMaker(StylePage::EffectsStyle, {});
  SetFontDlgBar(nullptr);
}

}  // namespace
}  // namespace kesto
