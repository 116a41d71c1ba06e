/*
 * Checks how stored window rectangles are fitted, accepted, saved and deleted, using plain
 * rectangles and frame values that the tests fill in themselves. The pure geometry tests call one
 * function per table row and compare the resulting sides. The record tests write through the
 * profile functions and read back through the loaders, so the order of calls within a test
 * matters: later expectations rest on earlier writes. Several calls change their arguments in
 * place, which is why many tests put a known value in first and look for it afterwards.
 */
#include <gtest/gtest.h>

#include "platform/Profile.h"
#include "app/tests/TestSupport.h"
#include "platform/WindowLayout.h"

namespace kesto {
namespace {

// Exact match of all four sides with nothing normalised, so an inverted rectangle equals only one
// inverted in the same way.
bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The work area starts at (0, 0), so right and bottom are also its width and height. In the fifth
// row the left becomes 0 but the right stays 1930, 10 past 1920 and more than the 2 pixels
// tolerated, so the whole work area is used.
TEST(WindowLayoutTest, TheMainFrameIsPulledIntoTheWorkArea) {
  const RECT work{0, 0, 1920, 1040};
  struct Case {
    RECT stored, expected;
  };
  const Case cases[] = {
      {{100, 50, 1200, 900}, {100, 50, 1200, 900}},      // inside: kept
      {{-50, 30, 1200, 900}, {0, 0, 1200, 900}},         // a negative left: to (0, 0), right and bottom kept
      {{0, 0, 1922, 1042}, {0, 0, 1922, 1042}},          // 2 pixels larger is still accepted
      {{0, 0, 1923, 1000}, {0, 0, 1920, 1040}},          // 3 pixels wider: the work area
      {{-10, 0, 1930, 1000}, {0, 0, 1920, 1040}},        // moved, and still beyond: the work area
      {{200, 100, -5, 900}, {0, 0, -5, 900}},            // a negative right
  };
  for (const Case& c : cases) {
    const RECT fitted = FitMainFramePlacement(c.stored, work);
    // Same yields only true or false, so the message prints the stored and the fitted sides;
    // without them a failure would not tell which row broke.
    EXPECT_TRUE(Same(fitted, c.expected)) << c.stored.left << "," << c.stored.top << "," << c.stored.right << ","
                                          << c.stored.bottom << " -> " << fitted.left << "," << fitted.top << ","
                                          << fitted.right << "," << fitted.bottom;
  }
}

// Size and position are judged separately: the 1300 wide row has its top-left corner on the client
// area and is still refused, as the client is 1200 wide. In the last row both left 0 and right 5
// lie short of the client's left edge at 10.
TEST(WindowLayoutTest, AToolWindowMustLieOnTheFramesClientArea) {
  FrameGeometry frame;
  frame.mdiOrigin = POINT{10, 60};
  frame.client = RECT{10, 60, 1210, 860};
  frame.captionHeight = 20;
  struct Case {
    RECT rect;
    bool minimised, onClient;
    LONG top;  // the top afterwards
  };
  const Case cases[] = {
      {{100, 100, 400, 300}, false, true, 100},
      {{100, 900, 400, 1000}, false, false, 900},   // wholly below the client area
      {{100, 900, 400, 1000}, true, true, 900},     // accepted while the main frame is minimised
      {{100, 20, 400, 200}, false, true, 60},       // above the MDI client: moved down onto it
      {{1200, 100, 1500, 300}, false, true, 100},   // its top-left corner is on the client area
      {{100, 100, 1400, 300}, false, false, 100},   // wider than the client area
      {{400, 100, 100, 300}, false, false, 100},    // inverted
      {{0, 100, 5, 300}, false, false, 100},        // neither corner on the client area
  };
  for (const Case& c : cases) {
    // The frame is shared by all rows, so the flag is set afresh each time; otherwise the third
    // row's true would carry over and let the refused rows below it pass.
    frame.minimised = c.minimised;
    // The check may rewrite the top (20 becomes 60 in the fourth row), so it gets a copy and the
    // messages can still show the original.
    RECT rect = c.rect;
    EXPECT_EQ(IsPlacementOnClient(rect, frame), c.onClient) << c.rect.left << "," << c.rect.top;
    EXPECT_EQ(rect.top, c.top) << c.rect.left << "," << c.rect.top;
  }
  FrameGeometry none;
  none.hasWindow = false;
  // Inverted both ways, like the row refused above for its sides; accepting it shows that without
  // a window the tests are skipped.
  RECT any{5, 5, 1, 1};
  EXPECT_TRUE(IsPlacementOnClient(any, none));
}

class WindowLayoutRecordsTest : public ::testing::Test {
protected:
  // gtest builds a new fixture object for every test, so each one has its own folder object; the
  // tests below expect to start with no records.
  testing::ConfigFolder m_folder;
};

TEST_F(WindowLayoutRecordsTest, RecordsAreWrittenReadAndTestedBeforeUse) {
  // The number is padded to two places after one space: 3 gives two spaces, 12 gives one. Section
  // names written out by hand must keep that spacing.
  EXPECT_EQ(NumberedRecordName("Browser", 3), "Browser  3");
  EXPECT_EQ(NumberedRecordName("Playlist", 12), "Playlist 12");
  ASSERT_TRUE(SavePlacementRecord("Time Line", RECT{100, 100, 500, 300}, kShowRestore));
  const auto stored = LoadPlacementRecord("Time Line");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->showCommand, kShowRestore);
  EXPECT_FALSE(LoadPlacementRecord("Key Frame").has_value());
  WriteProfileInt("Key Frame", "Left", 1);  // a side missing: not a record
  EXPECT_FALSE(LoadPlacementRecord("Key Frame").has_value());
  // Saved without a show command, the record reads back as kShowNormal.
  SavePlacementRecord("Scene Graph", RECT{1, 2, 3, 4});
  EXPECT_EQ(LoadPlacementRecord("Scene Graph")->showCommand, kShowNormal);

  FrameGeometry frame;
  frame.mdiOrigin = POINT{0, 50};
  frame.client = RECT{0, 50, 1000, 800};
  RECT rect{0, 0, 10, 10};
  int show = kShowNormal;
  std::string log;
  // A window to be restored keeps a place inside the MDI client: tested on the screen.
  EXPECT_TRUE(LoadToolPlacement("Time Line", rect, &show, false, frame, &log));
  EXPECT_EQ(rect.left, 100);
  EXPECT_EQ(show, kShowRestore);
  EXPECT_EQ(log, "Registry layout for Time Line restored");
  // Top 1900 is far below the client's bottom at 800, so this record, which replaces the good one,
  // must be refused.
  SavePlacementRecord("Time Line", RECT{100, 1900, 500, 2000});
  // The successful load left 100 here and the new record's left is also 100, so without this reset
  // the test could not tell an untouched rectangle from an overwritten one.
  rect = RECT{0, 0, 10, 10};
  EXPECT_FALSE(LoadToolPlacement("Time Line", rect, &show, false, frame, &log));
  EXPECT_EQ(rect.left, 0);  // left alone
  EXPECT_EQ(log, "Registry layout for Time Line invalid");
  EXPECT_TRUE(LoadToolPlacement("Time Line", rect, &show, true, frame, &log));  // no check
}

// Deletion counts up to the stored total and does not look for the sections that exist: a total of
// 2 removes Playlist 1 and 2 and leaves 3 behind.
TEST_F(WindowLayoutRecordsTest, DeletingTheLayoutFollowsTheStoredTotals) {
  for (int n = 1; n <= 3; ++n) {
    SavePlacementRecord(NumberedRecordName("Browser", n), RECT{0, 0, 10, 10});
    SavePlacementRecord(NumberedRecordName("Playlist", n), RECT{0, 0, 10, 10});
  }
  SavePlacementRecord("Scene Tree", RECT{0, 0, 10, 10});
  SavePlacementRecord("Canvas", RECT{0, 0, 10, 10});
  WriteLayoutTotal("Total Browser", 150);  // 100 or more counts as 1
  WriteLayoutTotal("Total Playlist", 2);
  DeleteLayoutRecords();
  EXPECT_FALSE(ProfileSectionExists("Browser  1"));
  EXPECT_TRUE(ProfileSectionExists("Browser  2"));
  EXPECT_FALSE(ProfileSectionExists("Playlist  2"));
  EXPECT_TRUE(ProfileSectionExists("Playlist  3"));
  EXPECT_FALSE(ProfileSectionExists("Scene Tree"));
  EXPECT_TRUE(ProfileSectionExists("Canvas"));  // the canvas keeps its record
  // A total that had gone would read as 0, so the 1 also shows that deleting the layout keeps the
  // totals.
  EXPECT_EQ(ReadLayoutTotal("Total Browser"), 1);
  // A missing total is made with 0.
  EXPECT_EQ(ReadLayoutTotal("Total Nothing"), 0);
  // Holds only because of the read just before it: reading a missing total writes its section.
  EXPECT_TRUE(ProfileSectionExists("Total Nothing"));
}

}  // namespace
}  // namespace kesto

#include "app/LayoutWindows.h"

namespace kesto {
namespace {

TEST(LayoutWindowsTest, DescriptorsInRegistrationOrderFoundInAnyCase) {
  bool flags[7] = {};
  // Every slot has its own address, so comparing a descriptor's flag pointer shows which of the
  // seven it was given. The descriptors keep these pointers, not copies of the flags.
  bool* const pointers[7] = {&flags[0], &flags[1], &flags[2], &flags[3], &flags[4], &flags[5], &flags[6]};
  const std::vector<LayoutWindowDescriptor> list = MakeLayoutWindowDescriptors(pointers);
  ASSERT_EQ(list.size(), 12u);
  EXPECT_EQ(list.front().name, "Canvas");
  EXPECT_EQ(list[8].name, "PlayList  1");
  EXPECT_TRUE(list[8].oneShot);
  EXPECT_EQ(list[8].flag, &flags[6]);
  EXPECT_EQ(list.back().title, "2D Object Template");
  const LayoutWindowDescriptor* graph = FindLayoutDescriptor(list, "scene graph");
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->command, 32934u);
  EXPECT_EQ(graph->flag, &flags[3]);
  EXPECT_EQ(FindLayoutDescriptor(list, "TIME LINE")->viewClass, "CTimelineView");
  // Case is ignored but spaces are not, so the name without its space finds nothing.
  EXPECT_EQ(FindLayoutDescriptor(list, "Timeline"), nullptr);
}

// With the bar at 1000 and the canvas bottom at 600, the band runs from 600 + 5 to 1000 - 5.
// Neighbours stand 5 apart: the tree ends at 205, the graph starts at 210.
TEST(WindowLayoutTest, DefaultPlacementsFollowTheCanvasAndTheStatusBar) {
  DefaultPlacementFrame frame;
  frame.statusBar = RECT{0, 1000, 1000, 1020};
  frame.mainFrame = RECT{10, 30, 1010, 1030};
  frame.captionHeight = 22;
  // No canvas frame: the fixed canvas area, far above the bar, so the band sits just below it.
  EXPECT_TRUE(Same(DefaultCanvasArea(frame), RECT{200, 32, 600, 600}));
  struct Case {
    const char* name;
    RECT expected;
  };
  const Case wide[] = {
      {"Scene Tree", {5, 605, 205, 995}},        // gap 400: 5 below the canvas, 390 high
      {"Scene Graph", {210, 605, 410, 985}},     // 10 lower for the scene graph
      {"Time Line", {415, 605, 600, 995}},       // to the canvas area's right
      {"Key Frame", {305, 305, 1000, 1000}},     // from the canvas's middle to the bar
      {"ITV Event", {572, 50, 756, 596}},        // from the main frame's top
      {"Template Update", {562, 153, 756, 679}},
      {"Canvas", {184, 104, 852, 691}},
  };
  for (const Case& c : wide) {
    std::optional<RECT> rect = DefaultPlacement(c.name, frame);
    ASSERT_TRUE(rect) << c.name;
    EXPECT_TRUE(Same(*rect, c.expected)) << c.name << ": " << rect->left << "," << rect->top << "," << rect->right << "," << rect->bottom;
  }
  // A canvas close to the bar (a gap of 105 leaves 100, not more): the band 200 above the bar.
  frame.canvasFrame = RECT{100, 100, 700, 895};
  // The top is now 1000 - 200 = 800, no longer derived from the canvas bottom at 895. The scene
  // graph still ends 10 higher than its neighbours, and the time line's right side follows the
  // canvas to 700.
  EXPECT_TRUE(Same(*DefaultPlacement("Scene Tree", frame), RECT{5, 800, 205, 985}));
  EXPECT_TRUE(Same(*DefaultPlacement("Scene Graph", frame), RECT{210, 800, 410, 975}));
  EXPECT_TRUE(Same(*DefaultPlacement("Time Line", frame), RECT{415, 800, 700, 985}));
  EXPECT_FALSE(DefaultPlacement("Macros", frame).has_value());

  // Docking beside the scene graph, and the board windows' stored places.
  const RECT graph{300, 600, 500, 900};
  // The docked window takes the graph's top and bottom and the given width: 300 - 150 = 150 on the
  // left side, 500 + 150 = 650 on the right.
  EXPECT_TRUE(Same(DockBesideSceneGraph(graph, 150, true), RECT{150, 600, 300, 900}));
  EXPECT_TRUE(Same(DockBesideSceneGraph(graph, 150, false), RECT{500, 600, 650, 900}));
  const RECT current{0, 0, 320, 240}, stored{40, 50, 500, 400};
  EXPECT_TRUE(Same(PlaceAtStoredRect(current, stored, true), stored));
  // Without the size flag only the stored corner is used and the current 320 by 240 is kept: 40 +
  // 320 = 360, 50 + 240 = 290.
  EXPECT_TRUE(Same(PlaceAtStoredRect(current, stored, false), RECT{40, 50, 360, 290}));
  EXPECT_EQ(RestoredShowCommand(kShowRestore), kShowNoActivate);
  EXPECT_EQ(RestoredShowCommand(kShowMinimised), kShowMinimised);
}

TEST_F(WindowLayoutRecordsTest, BrowserValuesKeepTheirRangesAndCountsAreCapped) {
  const std::string browser = NumberedRecordName("Browser", 1);
  int value = -1;
  EXPECT_FALSE(SerializeBrowserValue("AssetType", browser, value, true)) << "no record yet";
  EXPECT_EQ(value, -1);
  const struct {
    const char* name;
    int stored;
    bool accepted;
  } cases[] = {{"AssetType", 6, true},   {"AssetType", 7, false},  {"AssetType", -1, false}, {"ViewType", 2, true},
               {"ViewType", 3, false},   {"AssetSize", 2026, true}, {"AssetSize", 2029, false}, {"AssetSize", 2025, false}};
  for (const auto& c : cases) {
    int stored = c.stored;
    // The last argument chooses the direction, false to store and true to load. Storing succeeds
    // even for values out of range, such as 7; the range is enforced on loading.
    ASSERT_TRUE(SerializeBrowserValue(c.name, browser, stored, false));
    // Lies outside every range in the table, so finding it again proves that a refused load left
    // the variable alone.
    int loaded = 12345;
    EXPECT_EQ(SerializeBrowserValue(c.name, browser, loaded, true), c.accepted) << c.name << " " << c.stored;
    EXPECT_EQ(loaded, c.accepted ? c.stored : 12345) << c.name << " " << c.stored;
  }
  std::string dsn = "Fonts";
  ASSERT_TRUE(SerializeBrowserText("FontDSN", dsn, browser, false));
  std::string read;
  EXPECT_TRUE(SerializeBrowserText("FontDSN", read, browser, true));
  EXPECT_EQ(read, "Fonts");
  EXPECT_FALSE(SerializeBrowserText("BitmapDSN", read, browser, true));
  EXPECT_FALSE(SerializeBrowserText("FontDSN", read, NumberedRecordName("Browser", 2), true));

  int count = 3;
  // A failed load here still writes: the 3 passed in becomes the stored total, which the next load
  // returns over the 0.
  EXPECT_FALSE(SerializeLayoutCount("Total Browser", count, true)) << "a new key takes the count";
  count = 0;
  EXPECT_TRUE(SerializeLayoutCount("Total Browser", count, true));
  EXPECT_EQ(count, 3);
  count = 150;
  SerializeLayoutCount("Total Browser", count, false);
  EXPECT_TRUE(SerializeLayoutCount("Total Browser", count, true));
  EXPECT_EQ(count, 1) << "100 or more counts as one";

  int itv = 7;
  EXPECT_FALSE(SerializeItvVisible(false, itv));
  EXPECT_EQ(itv, 0);
  // Here the first argument true means store, the reverse of the load flag in the calls above. A
  // load that finds nothing also differs: it sets the value to 0 and does not leave the 7.
  EXPECT_TRUE(SerializeItvVisible(true, itv, true));
  EXPECT_TRUE(SerializeItvVisible(false, itv));
  EXPECT_EQ(itv, 1);

  const std::vector<RECT> monitors{{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}};
  EXPECT_TRUE(IntersectsAnyMonitor(RECT{3000, 500, 3200, 700}, monitors));
  // Overlapping by a 10 by 10 corner is enough; the rectangle need not lie wholly on a monitor.
  EXPECT_TRUE(IntersectsAnyMonitor(RECT{-100, -100, 10, 10}, monitors));
  EXPECT_FALSE(IntersectsAnyMonitor(RECT{-300, 0, -10, 100}, monitors));
  EXPECT_FALSE(IntersectsAnyMonitor(RECT{0, 1080, 100, 1200}, monitors)) << "touching is not meeting";
}

}  // namespace
}  // namespace kesto
