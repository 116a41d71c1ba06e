// Playlist groups: line numbers and heads through inserts and removes inside, before and after
// groups, joining the anchor, the undo copy and the stored part.
#include <gtest/gtest.h>

#include "platform/testing/ArchiveBytes.h"
#include "playlist/PlayListGroupManager.h"

namespace kesto {
namespace {

// Builds groups by sizes over positions 0, 1, 2, ...
CPlayListGroupManager Grouped(std::initializer_list<int> sizes) {
  CPlayListGroupManager groups;
  int32_t total = 0;
  for (int size : sizes) total += size;
  for (int32_t i = 0; i < total; ++i) groups.InsertLine(i);
  int32_t at = 0;
  for (int size : sizes) {
    groups.SetAnchor(at);
    for (int k = 1; k < size; ++k) groups.JoinAnchor(at + k);
    at += size;
  }
  return groups;
}

std::vector<PlayListGroup> GroupsOf(const CPlayListGroupManager& groups) { return groups.Groups(); }

TEST(PlayListGroups, ANewPlaylistHasOneGroupPerLine) {
  CPlayListGroupManager groups;
  for (int32_t i = 0; i < 500; ++i) groups.InsertLine(0);
  ASSERT_EQ(groups.GroupCount(), 500);
  for (int32_t row : {0, 1, 250, 499}) {
    bool head = false;
    EXPECT_EQ(groups.GetLineNumber(row, &head), row);
    EXPECT_TRUE(head);
    EXPECT_FALSE(groups.IsGrouped(row));
  }
  bool head = false;
  EXPECT_EQ(groups.GetLineNumber(500, &head), 500);  // absent: the group count, a head
  EXPECT_TRUE(head);
}

TEST(PlayListGroups, InsertsInsideBeforeAndAfterGroups) {
  struct Case {
    int32_t position;
    std::vector<PlayListGroup> after;
  };
  // Groups {0} {1,2,3} {4}.
  const Case cases[] = {
      {2, {{0}, {1, 2, 3, 4}, {5}}},      // inside: joins the group
      {1, {{0}, {1}, {2, 3, 4}, {5}}},    // at a head: a new group before it
      {0, {{0}, {1}, {2, 3, 4}, {5}}},    // before everything
      {5, {{0}, {1, 2, 3}, {4}, {5}}},    // past the end: a new last group
      {4, {{0}, {1, 2, 3}, {4}, {5}}},    // right after a group: before the next one
  };
  for (const Case& c : cases) {
    CPlayListGroupManager groups = Grouped({1, 3, 1});
    groups.InsertLine(c.position);
    EXPECT_EQ(GroupsOf(groups), c.after) << "insert at " << c.position;
  }
}

TEST(PlayListGroups, RemovesRenumberAndDropEmptyGroups) {
  struct Case {
    int32_t position;
    std::vector<PlayListGroup> after;
  };
  const Case cases[] = {
      {0, {{0, 1, 2}, {3}}},   // the last of its group: the group goes, later numbers move down
      {1, {{0}, {1, 2}, {3}}}, // the head of a group: the next member heads it
      {2, {{0}, {1, 2}, {3}}},
      {4, {{0}, {1, 2, 3}}},
      {9, {{0}, {1, 2, 3}, {4}}},  // absent: nothing changes
  };
  for (const Case& c : cases) {
    CPlayListGroupManager groups = Grouped({1, 3, 1});
    groups.RemoveLine(c.position);
    EXPECT_EQ(GroupsOf(groups), c.after) << "remove " << c.position;
  }
  CPlayListGroupManager groups = Grouped({1, 3, 1});
  groups.RemoveLine(0);
  bool head = false;
  EXPECT_EQ(groups.GetLineNumber(3, &head), 1);
  EXPECT_TRUE(head);
  EXPECT_EQ(groups.GetLineNumber(1, &head), 0);
  EXPECT_FALSE(head);
}

TEST(PlayListGroups, JoinAnchorSplitsOffAndMovesTheLine) {
  CPlayListGroupManager groups = Grouped({2, 3});  // {0,1} {2,3,4}
  groups.SetAnchor(0);
  groups.JoinAnchor(3);  // out of the middle of the second group
  EXPECT_EQ(GroupsOf(groups), (std::vector<PlayListGroup>{{0, 1, 3}, {2, 4}}));
  groups.JoinAnchor(2);  // a head: its group loses it, the next member heads
  EXPECT_EQ(GroupsOf(groups), (std::vector<PlayListGroup>{{0, 1, 3, 2}, {4}}));
  groups.JoinAnchor(4);  // the last of its group: the group goes
  EXPECT_EQ(GroupsOf(groups), (std::vector<PlayListGroup>{{0, 1, 3, 2, 4}}));
}

TEST(PlayListGroups, TheUndoCopyRestoresNumbersAndHeads) {
  CPlayListGroupManager groups = Grouped({1, 3, 1});
  groups.SetAnchor(1);
  auto copy = std::make_unique<PlayListGroups>();
  groups.CopyTo(*copy);
  EXPECT_EQ(copy->anchor, 1);
  groups.InsertLine(0);
  groups.RemoveLine(3);
  groups.ReplaceAll(std::move(copy));
  EXPECT_EQ(GroupsOf(groups), (std::vector<PlayListGroup>{{0}, {1, 2, 3}, {4}}));
  bool head = true;
  EXPECT_EQ(groups.GetLineNumber(2, &head), 1);
  EXPECT_FALSE(head);
  EXPECT_TRUE(groups.IsGrouped(3));
  EXPECT_EQ(groups.GetAnchor(), 1);
}

TEST(PlayListGroups, TheStoredPartIsEmptyAndAReadPartRegroups) {
  CPlayListGroupManager stored = Grouped({1, 3, 1});
  const auto bytes = testing::Store([&](Archive& ar) { stored.Serialize(ar, 5); });
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0\n");

  CPlayListGroupManager read = Grouped({1, 1, 1, 1, 1});
  const std::string part = "1\n3\n1\n2\n4\n";
  testing::Load(std::vector<uint8_t>(part.begin(), part.end()), [&](Archive& ar) { read.Serialize(ar, 5); });
  EXPECT_EQ(GroupsOf(read), (std::vector<PlayListGroup>{{0}, {1, 2, 4}, {3}}));
}

TEST(PlayListGroups, ABadStoredPartIsABadFormat) {
  for (const std::string part : {"7\n", "1\n2\n0\n9\n", "1\n-1\n", "x\n", "1\n1\n"}) {
    CPlayListGroupManager groups = Grouped({1, 1, 1});
    const auto cause = testing::CauseOf(std::vector<uint8_t>(part.begin(), part.end()),
                                        [&](Archive& ar) { groups.Serialize(ar, 3); });
    EXPECT_TRUE(cause == ArchiveException::badFormat || cause == ArchiveException::badSchema) << part;
  }
}

}  // namespace
}  // namespace kesto
