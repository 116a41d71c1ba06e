#include <gtest/gtest.h>

#include "app/Profile.h"
#include "app/WindowLayout.h"
#include "app/tests/TestSupport.h"

namespace kesto {
namespace {

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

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
    EXPECT_TRUE(Same(fitted, c.expected)) << c.stored.left << "," << c.stored.top << "," << c.stored.right << ","
                                          << c.stored.bottom << " -> " << fitted.left << "," << fitted.top << ","
                                          << fitted.right << "," << fitted.bottom;
  }
}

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
    frame.minimised = c.minimised;
    RECT rect = c.rect;
    EXPECT_EQ(IsPlacementOnClient(rect, frame), c.onClient) << c.rect.left << "," << c.rect.top;
    EXPECT_EQ(rect.top, c.top) << c.rect.left << "," << c.rect.top;
  }
  FrameGeometry none;
  none.hasWindow = false;
  RECT any{5, 5, 1, 1};
  EXPECT_TRUE(IsPlacementOnClient(any, none));
}

class WindowLayoutRecordsTest : public ::testing::Test {
protected:
  testing::ConfigFolder m_folder;
};

TEST_F(WindowLayoutRecordsTest, RecordsAreWrittenReadAndTestedBeforeUse) {
  EXPECT_EQ(NumberedRecordName("Browser", 3), "Browser  3");
  EXPECT_EQ(NumberedRecordName("Playlist", 12), "Playlist 12");
  ASSERT_TRUE(SavePlacementRecord("Time Line", RECT{100, 100, 500, 300}, kShowRestore));
  const auto stored = LoadPlacementRecord("Time Line");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->showCommand, kShowRestore);
  EXPECT_FALSE(LoadPlacementRecord("Key Frame").has_value());
  WriteProfileInt("Key Frame", "Left", 1);  // a side missing: not a record
  EXPECT_FALSE(LoadPlacementRecord("Key Frame").has_value());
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
  SavePlacementRecord("Time Line", RECT{100, 1900, 500, 2000});
  rect = RECT{0, 0, 10, 10};
  EXPECT_FALSE(LoadToolPlacement("Time Line", rect, &show, false, frame, &log));
  EXPECT_EQ(rect.left, 0);  // left alone
  EXPECT_EQ(log, "Registry layout for Time Line invalid");
  EXPECT_TRUE(LoadToolPlacement("Time Line", rect, &show, true, frame, &log));  // no check
}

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
  EXPECT_EQ(ReadLayoutTotal("Total Browser"), 1);
  // A missing total is made with 0.
  EXPECT_EQ(ReadLayoutTotal("Total Nothing"), 0);
  EXPECT_TRUE(ProfileSectionExists("Total Nothing"));
}

}  // namespace
}  // namespace kesto

#include "app/LayoutWindows.h"

namespace kesto {
namespace {

TEST(LayoutWindowsTest, DescriptorsInRegistrationOrderFoundInAnyCase) {
  bool flags[7] = {};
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
  EXPECT_EQ(FindLayoutDescriptor(list, "Timeline"), nullptr);
}

}  // namespace
}  // namespace kesto
