// The canvas's right-button menus on a scene built in the test: which menu each kind of object shows,
// how its items are named, checked, grayed and removed, the main menu on empty canvas, the update rules
// of the context-menu commands, and renaming objects with their macro line.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "canvas/CanvasContextMenus.h"
#include "canvas/tests/CanvasEditFixture.h"
#include "elements/2DObjectPrimitive.h"
#include "text2d/Window2D.h"

namespace kesto::canvas_testing {
namespace {

// An element of a given type with its own type name and description.
class NamedElement : public CPrimitive {
public:
  // The constructor lets a test pose as any kind of object: the canvas sees the type and kind
  // given here, whatever the real class is.
  NamedElement(int32_t type, int32_t elementKind, std::string typeName, std::string description = {})
      : m_typeName(std::move(typeName)), m_description(std::move(description)) {
    typeId = type;
    kind = elementKind;
  }
  std::string GetTypeName() const override { return m_typeName; }
  std::string GetDescription() const override { return m_description; }
  // A fixed, non-zero size in both directions, independent of the type the element claims.
  void GetExtent(double* w, double* h) override { *w = *h = 0.5; }

private:
  std::string m_typeName;
  std::string m_description;
};

// The program's side as the canvas sees it: the menus it would open, and the dialogs' answers.
class RecordingMenuHost : public ICanvasMenuHost {
public:
  bool HasMainWindow() const override { return true; }
  // Stores a copy of the menu and opens nothing, so a test can examine it after the click has been
  // handled.
  void TrackMenu(CMfcglView&, const CanvasMenu& menu, POINT, bool mainWindowOwner) override {
    shown = menu;
    mainOwner = mainWindowOwner;
  }
  // Leaves `shown` alone. A click that leads to the main menu is thus told from one that opens an
  // object's menu.
  void TrackMainMenu(POINT, int32_t pluginObjectType) override { mainMenuType = pluginObjectType; }
  bool GetShow3DObjectDlg() const override { return true; }
  // The prompt and limit are stored before the answer is chosen, so they can be checked after a
  // cancel too. No typed text stands for Cancel and leaves `text` as it was; an empty string is a
  // confirmed, empty name.
  bool RunStringEntry(const std::string& prompt, std::string& text, int32_t limit) override {
    asked = prompt;
    limitAsked = limit;
    if (!typed) return false;
    text = *typed;
    return true;
  }
  bool GetClipLoadState(CPrimitive* clip, ClipLoadState* state) override {
    // Elements other than clips have no load state, and `state` is left untouched for them.
    if (clip->GetTypeId() != TypeClip) return false;
    *state = clipState;
    return true;
  }

  std::optional<CanvasMenu> shown;
  bool mainOwner = false;
  // -1 means that the main menu was not asked for.
  int32_t mainMenuType = -1;
  std::optional<std::string> typed;
  std::string asked;
  int32_t limitAsked = 0;
  ClipLoadState clipState;
};

class ContextMenuTest : public CanvasEditFixture {
protected:
  void SetUp() override {
    CanvasEditFixture::SetUp();
    if (HasFatalFailure()) return;
    // Installed after the base set-up has succeeded; TearDown takes it out again before the base
    // fixture goes, because the host is a member of this one.
    canvas::SetMenuHost(&menus);
  }
  void TearDown() override {
    canvas::SetMenuHost(nullptr);
    CanvasEditFixture::TearDown();
  }

  CNode* AddElement(CPrimitive* element, const std::string& name) {
    auto* node = new CNode(element, graph, true);
    node->SetName(name);
    graph->AddNode(node, nullptr, -1, true);
    return node;
  }
  CWindow2D* AddWindow(const std::string& name, int kind) { return AddTextWindow(name, 300, 120, kind); }
  // The right button on the current object; the menu the program was asked to open.
  std::optional<CanvasMenu> RightClick() {
    // Forgets the menu of the previous click, so that a click which opens nothing returns empty
    // and not an old menu.
    menus.shown.reset();
    view->OnRButtonDown(CMfcglView::kMouseRight, POINT{40, 30});
    return menus.shown;
  }
  // Sends the update request for a command through the view's command routing and reads back the
  // state. The command itself is not run. The check state is stored only if the caller passes a
  // place for it.
  bool Enabled(UINT id, int32_t* check = nullptr) {
    CCmdUI cmd(id);
    view->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &cmd);
    if (check) *check = cmd.check;
    return cmd.enabled;
  }

  RecordingMenuHost menus;
};

// The clip is the one row whose menu is owned by the main window. The elements stay in the scene
// from row to row, so the menu has to follow the selection and not, say, the first node.
TEST_F(ContextMenuTest, EachKindOfObjectShowsItsMenu) {
  struct Case {
    const char* name;
    int32_t type;
    int32_t kind;
    int32_t resource;
    bool mainOwner;
  };
  const Case cases[] = {
      {"group", TypeGroup, 0, CanvasMenu::kGenericObject, false},
      {"model", TypeWavefront, Kind3DObject, CanvasMenu::kObject, false},
      {"camera", TypePerspectiveCamera, KindCamera, CanvasMenu::kObject, false},
      {"movie", TypeMovie, 0, CanvasMenu::kObject, false},
      {"clip", TypeClip, KindClip, CanvasMenu::kClip, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Select(AddElement(new NamedElement(c.type, c.kind, c.name), c.name));
    std::optional<CanvasMenu> menu = RightClick();
    // The menu is dereferenced next, which is undefined for an empty optional.
    ASSERT_TRUE(menu.has_value());
    EXPECT_EQ(menu->resource, c.resource);
    EXPECT_EQ(menus.mainOwner, c.mainOwner);
    EXPECT_EQ(view->GetRightClickPoint().x, 40);
  }
  // The text window's menu is tested with a real CWindow2D, not with a NamedElement that claims a
  // type.
  CWindow2D* window = AddWindow("words", CWindow2D::kText);
  Select(window->GetNode());
  ASSERT_TRUE(RightClick().has_value());
  EXPECT_EQ(menus.shown->resource, CanvasMenu::kTextWindow);
}

TEST_F(ContextMenuTest, EmptyCanvasShowsTheMainMenuBar) {
  // Nothing was added or selected, so no object menu may be opened; the program is asked for the
  // main menu with object type 7 instead.
  EXPECT_FALSE(RightClick().has_value());
  EXPECT_EQ(menus.mainMenuType, 7);
}

// The rename item reads as the node's name followed by the type name in brackets. "Logo" with "2D
// Object" gives "Logo (2D Object)", and an empty type name still leaves the brackets, as in "Plain
// ()".
TEST_F(ContextMenuTest, ObjectMenusAreNamedAndTrimmedByElement) {
  struct Case {
    const char* node;
    int32_t type;
    int32_t kind;
    const char* typeName;
    const char* description;
    const char* item;
    std::vector<UINT> present;
    std::vector<UINT> absent;
  };
  const Case cases[] = {
      {"Logo", Type2DObject, 0, "2D Object", "", "Logo (2D Object)", {33234, 41115}, {41114, 41137}},
      {"Ship", TypeWavefront, Kind3DObject, "3D Object", "", "Ship (3D Object)", {41114}, {33234, 41137}},
      {"Plain", TypeGroup, 0, "", "a note", "Plain ()", {41019}, {}},
      {"Letters", Type3DTemplate, Kind3DTemplate, "3D Template", "", "Letters (3D Template)", {41137}, {41114, 33234}},
      {"Flip", TypeFlipbook, 0, "Flipbook", "", "Flip (Flipbook)", {33252}, {33234, 33260}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    Select(AddElement(new NamedElement(c.type, c.kind, c.typeName, c.description), c.node));
    std::optional<CanvasMenu> menu = RightClick();
    ASSERT_TRUE(menu.has_value());
    // Find is dereferenced on the next line, so the item has to be there.
    ASSERT_TRUE(menu->Has(CMfcglView::kCmdRenameObject));
    EXPECT_EQ(menu->Find(CMfcglView::kCmdRenameObject)->text, c.item);
    for (UINT id : c.present) EXPECT_TRUE(menu->Has(id)) << id;
    for (UINT id : c.absent) EXPECT_FALSE(menu->Has(id)) << id;
    // A description names 41019; without one the item goes.
    EXPECT_EQ(menu->Has(41019), *c.description != '\0');
    if (*c.description) {
      EXPECT_EQ(menu->Find(41019)->text, c.description);
    }
  }
}

TEST_F(ContextMenuTest, TheThreeDObjectItemIsCheckedByTheMainFrameAndTheGroupGetsTheFramePopup) {
  Select(AddElement(new NamedElement(TypeWavefront, Kind3DObject, "3D Object"), "Ship"));
  // The host's GetShow3DObjectDlg answers true here, and the check mark is expected to follow it.
  EXPECT_TRUE(RightClick()->IsChecked(41114));
  Select(AddElement(new NamedElement(TypeGroup, 0, "Group"), "Folder"));
  const CanvasMenu menu = *RightClick();
  ASSERT_FALSE(menu.items.empty());
  // The frame popup has to be the last item of the group's menu, so items appended after it would
  // fail this test.
  EXPECT_EQ(menu.items.back().kind, CanvasMenuItem::Kind::FramePopup);
  EXPECT_EQ(menu.items.back().id, 32877u);
}

TEST_F(ContextMenuTest, AClipWithoutVideoGraysItsLoadOptions) {
  for (bool video : {true, false}) {
    SCOPED_TRACE(video);
    // The first three flags are the check marks of 41058, 41110 and 41111 in that order, and the
    // fourth says whether there is video. The check marks are the same in both passes: without
    // video the items are grayed but keep their marks.
    menus.clipState = {true, false, true, video};
    Select(AddElement(new NamedElement(TypeClip, KindClip, "Clip"), "Reel"));
    const CanvasMenu menu = *RightClick();
    EXPECT_TRUE(menu.IsChecked(41058));
    EXPECT_FALSE(menu.IsChecked(41110));
    EXPECT_TRUE(menu.IsChecked(41111));
    for (UINT id : {41058u, 41110u, 41111u}) EXPECT_EQ(menu.IsEnabled(id), video) << id;
  }
}

TEST_F(ContextMenuTest, TheTextWindowMenuShowsTheWindowsState) {
  CWindow2D* window = AddWindow("Lower third", CWindow2D::kText);
  // The window's state is set before the click, because the menu is a copy made at that moment and
  // does not follow later changes.
  window->m_bNormalSpace = 0;
  window->SetPositionLock(true);
  window->SetMaskBits(1u << 3);
  Select(window->GetNode());
  CanvasMenu menu = *RightClick();
  EXPECT_EQ(menu.Find(CMfcglView::kCmdRenameObject)->text, "Lower third (" + window->GetTypeName() + ")");
  EXPECT_FALSE(menu.IsChecked(CMfcglView::kCmdNormalSpace));
  // The two spacing items mirror one flag: with m_bNormalSpace at 0 the normal one is clear and
  // the modified one checked.
  EXPECT_TRUE(menu.IsChecked(CMfcglView::kCmdModifiedSpace));
  EXPECT_TRUE(menu.IsChecked(33235));
  EXPECT_TRUE(menu.IsChecked(41003));
  EXPECT_FALSE(menu.IsChecked(41002));
  // A plain text window shows no effect progress and has no pause to edit; a crawl has progress.
  EXPECT_FALSE(menu.IsEnabled(CMfcglView::kCmdShowEffectProgress));
  EXPECT_FALSE(menu.IsEnabled(33494));
  EXPECT_TRUE(menu.IsEnabled(CMfcglView::kCmdAdvancedTextEffects));
  CWindow2D* crawl = AddWindow("Crawl", CWindow2D::kCrawl);
  Select(crawl->GetNode());
  EXPECT_TRUE(RightClick()->IsEnabled(CMfcglView::kCmdShowEffectProgress));
  // A clock neither animates its elements nor takes text effects.
  CWindow2D* clock = AddWindow("Clock", CWindow2D::kClock);
  Select(clock->GetNode());
  menu = *RightClick();
  EXPECT_FALSE(menu.IsEnabled(33193));
  EXPECT_FALSE(menu.IsEnabled(CMfcglView::kCmdAdvancedTextEffects));
  EXPECT_FALSE(menu.IsEnabled(CMfcglView::kCmdInsertRow));
  // Without the mask items the layer popup and Mask Inside are grayed.
  menu = *view->BuildTextWindowMenu(window, false);
  // Built directly with false as the second argument, not by a click. The popup is found by its
  // full label, so the ampersand is part of the search text.
  EXPECT_FALSE(menu.FindPopup("Mask&-To Layer")->enabled);
  EXPECT_FALSE(menu.IsEnabled(41009));
}

// Commands 41115, 41108, 33511 and 41003 appear with an element that enables them and one that
// does not, so a rule that ignored the element would fail. 41009 is off for the unmasked model and
// on for the masked one at the end.
TEST_F(ContextMenuTest, UpdateRulesFollowTheCurrentElement) {
  struct Case {
    const char* name;
    int32_t type;
    int32_t kind;
    UINT id;
    bool enabled;
  };
  const Case cases[] = {
      {"image", Type2DObject, 0, 41115, true},     {"model", TypeWavefront, Kind3DObject, 41115, false},
      {"model", TypeWavefront, Kind3DObject, 41108, true}, {"image", Type2DObject, 0, 41108, false},
      {"image", Type2DObject, 0, 33511, true},     {"movie", TypeMovie, 0, 41010, true},
      {"model", TypeWavefront, Kind3DObject, 33511, false}, {"camera", TypeOrthoCamera, KindCamera, 41003, false},
      {"model", TypeWavefront, Kind3DObject, 41003, true},  {"model", TypeWavefront, Kind3DObject, 41009, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.id));
    Select(AddElement(new NamedElement(c.type, c.kind, c.name), c.name));
    EXPECT_EQ(Enabled(c.id), c.enabled);
  }
  // A masking element reports its mask: Mask Inside opens up.
  auto* masked = new NamedElement(TypeWavefront, Kind3DObject, "model");
  // The bits are set before the element is selected and its command state is asked for.
  masked->SetMaskBits(1u << 2);
  Select(AddElement(masked, "masked"));
  EXPECT_TRUE(Enabled(41009));
}

// The third case traces the quoting. The line break is dropped from the name, leaving Say "hi"End,
// and the macro line doubles each inner quote. An undoubled quote would end the string early, and
// a kept line break would split the macro statement.
TEST_F(ContextMenuTest, RenameTakesTheTypedNameAndRecordsItSafely) {
  struct Case {
    const char* typed;
    const char* name;
    const char* line;
  };
  const Case cases[] = {
      {"Title", "Title", "ActiveCanvas.Scene.ActiveObject.Name \"Title\"\r\n"},
      {"", "", "ActiveCanvas.Scene.ActiveObject.Name \"\"\r\n"},
      {"Say \"hi\"\r\nEnd", "Say \"hi\"End", "ActiveCanvas.Scene.ActiveObject.Name \"Say \"\"hi\"\"End\"\r\n"},
  };
  // Needed for lines to be recorded at all. It stays on for the cancelled rename too, so the empty
  // list there means something.
  macros.recording = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    CNode* node = AddElement(new NamedElement(TypeGroup, 0, "Group"), "Old");
    Select(node);
    menus.typed = std::string(c.typed);
    macros.macroLines.clear();
    // Cleared after the selection, so that hint 13 can only come from the rename.
    hints.hints.clear();
    ASSERT_TRUE(view->OnCmdMsg(CMfcglView::kCmdRenameObject, CN_COMMAND, nullptr));
    EXPECT_EQ(menus.asked, CMfcglView::kRenamePrompt);
    EXPECT_EQ(menus.limitAsked, 128);
    EXPECT_EQ(node->GetName(), c.name);
    EXPECT_TRUE(hints.Has(13));
    // The whole list is compared: one rename must record exactly one line.
    EXPECT_EQ(macros.macroLines, std::vector<std::string>{c.line});
  }
  // Cancel changes nothing and records nothing.
  CNode* kept = AddElement(new NamedElement(TypeGroup, 0, "Group"), "Kept");
  Select(kept);
  // With no typed text the host answers like a cancelled dialog, which is not the same as the
  // empty name accepted above.
  menus.typed.reset();
  macros.macroLines.clear();
  view->OnCmdMsg(CMfcglView::kCmdRenameObject, CN_COMMAND, nullptr);
  EXPECT_EQ(kept->GetName(), "Kept");
  EXPECT_TRUE(macros.macroLines.empty());
}

}  // namespace
}  // namespace kesto::canvas_testing
