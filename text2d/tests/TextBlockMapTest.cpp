/*
 * Checks the keyed map that holds text blocks, and the blocks themselves. Blocks are handed to the
 * map with Enter, which takes ownership, and are then re-keyed either by reveal order, where
 * Shuffle has to run before KeyByOrder, or by position, which also sets the links between
 * neighbours. FirstAtOffset follows those links to find where drawing starts. Clearing is split
 * into giving back display lists and emptying the map, because re-keying empties it and enters the
 * same blocks again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "render_device/GL.h"
#include "text2d/TextBlockMap.h"

namespace kesto {
namespace {

// Records the display lists a map deletes.
class ListDevice : public CGL {
public:
  // Notes the call in place of deleting, so a test can check which lists were given back, in what
  // order and how many at a time.
  void DeleteLists(GLuint list, GLsizei range) override { deleted.push_back({list, range}); }
  std::vector<std::pair<GLuint, GLsizei>> deleted;
};

// The order number doubles as a name tag: the tests pick distinct numbers and later read them back
// to see which block ended up under which key.
std::unique_ptr<CTextBlock> Block(int order, int group, RECT bounds, bool composite = false) {
  auto b = std::make_unique<CTextBlock>(composite);
  b->m_nOrder = order;
  b->m_nGroupId = group;
  b->m_Bounds = bounds;
  return b;
}

std::vector<int> OrdersInKeyOrder(const CTextBlockMap& map) {
  std::vector<int> out;
  for (const auto& [key, block] : map.Blocks()) out.push_back(block->m_nOrder);
  return out;
}

std::vector<int> Keys(const CTextBlockMap& map) {
  std::vector<int> out;
  for (const auto& [key, block] : map.Blocks()) out.push_back(key);
  return out;
}

// The empty rectangle is inverted to the limits of int, so the first rectangle added wins all four
// comparisons and becomes the bounds unchanged.
bool EmptyBounds(const RECT& r) {
  return r.left == INT_MAX && r.top == INT_MAX && r.right == INT_MIN && r.bottom == INT_MIN;
}

TEST(TextBlockMap, NewAndClearedMapsHaveEmptyBounds) {
  CTextBlockMap map;
  EXPECT_TRUE(EmptyBounds(map.Bounds()));
  EXPECT_EQ(map.RollSwitch(), 1);
  EXPECT_EQ(map.CrawlSwitch(), 0);
  ASSERT_NE(map.VertexArray(), nullptr);
  const RECT r = map.ExtendBounds(10, 20, 30, 40);
  EXPECT_EQ(r.left, 10);
  // The union takes the smaller left and top and the larger right and bottom: 5 replaces 10 and 50
  // replaces 30, while top 20 and bottom 40 stay from the first call.
  map.ExtendBounds(5, 25, 50, 35);
  EXPECT_EQ(map.Bounds().left, 5);
  EXPECT_EQ(map.Bounds().top, 20);
  EXPECT_EQ(map.Bounds().right, 50);
  EXPECT_EQ(map.Bounds().bottom, 40);
  // Even with both flags off, Clear resets the bounds and drops the vertex array.
  map.Clear(nullptr, false, false);
  EXPECT_TRUE(EmptyBounds(map.Bounds()));
  EXPECT_EQ(map.VertexArray(), nullptr);
}

TEST(TextBlockMap, ClearWithReleaseDeletesListsAndSubMaps) {
  ListDevice device;
  CTextBlockMap map;
  auto composite = Block(1, 0, {0, 0, 10, 10}, true);
  auto row = Block(2, 0, {0, 0, 10, 10});
  row->m_nDisplayList = 7;
  composite->SubMap()->Enter(0, std::move(row));
  composite->m_nDisplayList = 5;
  map.Enter(0, std::move(composite));
  map.Enter(1, Block(3, 0, {0, 0, 1, 1}));  // never compiled: no list to delete
  map.Clear(&device, true, false);          // release only: blocks stay, lists go
  EXPECT_EQ(map.Size(), 2u);
  // The composite's own list 5 goes before list 7 of the row in its sub-map. The third block has
  // list 0, which stands for none, and is skipped.
  EXPECT_EQ(device.deleted, (std::vector<std::pair<GLuint, GLsizei>>{{5, 1}, {7, 1}}));
  // The number is zeroed once the list is given back. Otherwise the next release would delete
  // lists 5 and 7 a second time, and the count below would not stay at 2.
  EXPECT_EQ(map.Blocks().begin()->second->m_nDisplayList, 0);
  map.Clear(&device, true, true);
  EXPECT_TRUE(map.IsEmpty());
  EXPECT_EQ(device.deleted.size(), 2u);
  // A block set aside by an empty-only clear still gives its list back when the map is released.
  auto kept = Block(4, 0, {0, 0, 1, 1});
  kept->m_nDisplayList = 9;
  map.Enter(0, std::move(kept));
  map.Clear(&device, false, true);
  EXPECT_TRUE(map.IsEmpty());
  EXPECT_EQ(device.deleted.size(), 2u);
  // The map is already empty here, yet list 9 must still arrive at the device, so blocks set aside
  // have to keep their list numbers until a release.
  map.Clear(&device, true, true);
  EXPECT_EQ(device.deleted.back(), (std::pair<GLuint, GLsizei>{9, 1}));
}

TEST(TextBlockMap, ClearWithEmptyOnlyKeepsBlocksForReentry) {
  CTextBlockMap map;
  map.Enter(0, Block(1, 0, {0, 0, 10, 10}));
  map.Enter(1, Block(2, 0, {0, 10, 10, 20}));
  std::vector<CTextBlock*> before;
  for (const auto& [k, b] : map.Blocks()) before.push_back(b);
  // A null element serves as a marker. It is enough to make ElementCount answer 1, which shows
  // later that the list was not emptied along the way.
  before[0]->m_DLElementList.push_back(nullptr);
  map.Shuffle();
  map.KeyByOrder(10);  // clears with empty only and re-enters the same blocks
  ASSERT_EQ(map.Size(), 2u);
  std::vector<CTextBlock*> after;
  for (const auto& [k, b] : map.Blocks()) after.push_back(b);
  // Both blocks share a group, so the shuffle may have swapped them. Sorting the pointers compares
  // which blocks are present and not their order.
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(before, after);
  EXPECT_EQ(Keys(map), (std::vector<int>{10, 11}));
  // The element lists survive an empty-only clear.
  int elements = 0;
  for (const auto& [k, b] : map.Blocks()) elements += b->ElementCount();
  EXPECT_EQ(elements, 1);
}

// Mixing happens inside a group, and a group of one has nothing to mix. The result therefore has
// to be 1 to 6 whatever the random numbers are.
TEST(TextBlockMap, ShuffleOfSingleBlockGroupsKeepsKeyOrder) {
  CTextBlockMap map;
  for (int i = 0; i < 6; ++i) map.Enter(i, Block(i + 1, i, {0, i * 10, 10, i * 10 + 10}));
  std::srand(1234);
  map.Shuffle();
  EXPECT_EQ(map.RandomOrder(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST(TextBlockMap, ShuffleMixesWithinGroupsOnlyAndRepeatsForASeed) {
  auto make = [] {
    auto map = std::make_unique<CTextBlockMap>();
    // Blocks 1 to 4 form group 0 and blocks 5 to 8 group 1, so the first four places may hold only
    // the numbers 1 to 4.
    for (int i = 0; i < 8; ++i) map->Enter(i, Block(i + 1, i < 4 ? 0 : 1, {0, 0, 1, 1}));
    return map;
  };
  auto a = make(), b = make();
  std::srand(77);
  a->Shuffle();
  // Shuffle draws from the global generator, so the seed has to be set again right before the
  // second map; without that it would continue the sequence and come out differently.
  std::srand(77);
  b->Shuffle();
  EXPECT_EQ(a->RandomOrder(), b->RandomOrder());  // canvas and board reveal alike
  const std::vector<int> order = a->RandomOrder();
  ASSERT_EQ(order.size(), 8u);
  for (int i = 0; i < 4; ++i) EXPECT_LE(order[size_t(i)], 4);  // the first group is revealed first
  std::vector<int> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  a->KeyByOrder(1);
  EXPECT_EQ(OrdersInKeyOrder(*a), order);
}

// A composite shares its key with the first block of its sub-map and reserves one key per
// sub-block. Three of them take 100 to 102, the next block gets 103, and 104 is returned as the
// first free key.
TEST(TextBlockMap, KeyByOrderLeavesRoomForSubMaps) {
  CTextBlockMap map;
  auto composite = Block(1, 0, {0, 0, 10, 10}, true);
  for (int i = 0; i < 3; ++i) composite->SubMap()->Enter(i, Block(10 + i, 5, {0, 0, 1, 1}));
  map.Enter(0, std::move(composite));
  map.Enter(1, Block(2, 1, {0, 0, 1, 1}));
  std::srand(1);
  map.Shuffle();
  const int next = map.KeyByOrder(100);
  EXPECT_EQ(Keys(map), (std::vector<int>{100, 103}));
  EXPECT_EQ(Keys(*map.Blocks().begin()->second->SubMap()), (std::vector<int>{100, 101, 102}));
  EXPECT_EQ(next, 104);
}

// Only kinds 1 and 2 are keyed by position. The blocks lie in the reverse of their key order, so a
// re-keying by top would show, and a refusal must leave 5 and 6 as they were.
TEST(TextBlockMap, KeyByPositionRefusesOtherKinds) {
  CTextBlockMap map;
  map.Enter(5, Block(1, 0, {0, 40, 10, 50}));
  map.Enter(6, Block(2, 0, {0, 10, 10, 20}));
  for (int kind : {0, 3, 6, 7}) {
    EXPECT_FALSE(map.KeyByPosition(kind));
    EXPECT_EQ(Keys(map), (std::vector<int>{5, 6}));
    EXPECT_EQ(map.FirstAtOffset(kind, 0, RECT{0, 0, 100, 100}), nullptr);
  }
}

struct PositionCase {
  int kind;
  uint8_t crawlSwitch, rollSwitch;
  std::vector<int> keys;
  std::vector<int> orders;
};

class KeyByPosition : public ::testing::TestWithParam<PositionCase> {};

TEST_P(KeyByPosition, KeysFollowTheScrollDirection) {
  const PositionCase c = GetParam();
  CTextBlockMap map;
  map.SetCrawlSwitch(c.crawlSwitch);
  map.SetRollSwitch(c.rollSwitch);
  // The blocks are entered out of positional order on both axes, so keeping the old order cannot
  // pass for a correct sort.
  map.Enter(0, Block(1, 0, {100, 0, 150, 20}));
  map.Enter(1, Block(2, 0, {0, 40, 40, 60}));
  map.Enter(2, Block(3, 0, {50, 20, 90, 40}));
  ASSERT_TRUE(map.KeyByPosition(c.kind));
  EXPECT_EQ(Keys(map), c.keys);
  EXPECT_EQ(OrdersInKeyOrder(map), c.orders);
  // Links run in key order.
  const CTextBlock* prev = nullptr;
  for (const auto& [k, b] : map.Blocks()) {
    EXPECT_EQ(b->m_pPrev, prev);
    if (prev) {
      EXPECT_EQ(prev->m_pNext, b);
    }
    prev = b;
  }
}

// Kind 1 keys by left edge when its switch is 1 and by the negated right edge when it is 0: right
// edges 150, 90 and 40 become -150, -90 and -40. Kind 2 does the same with top and bottom, so
// bottoms 60, 40 and 20 become -60, -40 and -20. Ascending keys thus follow either direction.
INSTANTIATE_TEST_SUITE_P(Directions, KeyByPosition,
                         ::testing::Values(PositionCase{1, 1, 1, {0, 50, 100}, {2, 3, 1}},
                                           PositionCase{1, 0, 1, {-150, -90, -40}, {1, 3, 2}},
                                           PositionCase{2, 0, 1, {0, 20, 40}, {1, 3, 2}},
                                           PositionCase{2, 0, 0, {-60, -40, -20}, {2, 3, 1}}));

TEST(TextBlockMap, RollOverlapLinksReachBackToTallBlocks) {
  CTextBlockMap map;
  map.Enter(0, Block(1, 0, {0, 0, 10, 100}));   // a tall picture
  map.Enter(1, Block(2, 0, {20, 10, 30, 20}));  // rows beside it
  map.Enter(2, Block(3, 0, {20, 30, 30, 40}));
  map.Enter(3, Block(4, 0, {20, 120, 30, 130}));  // below everything
  ASSERT_TRUE(map.KeyByPosition(2));
  std::vector<CTextBlock*> b;
  for (const auto& [k, block] : map.Blocks()) b.push_back(block);
  EXPECT_EQ(b[0]->m_pOverlap, nullptr);
  EXPECT_EQ(b[1]->m_pOverlap, b[0]);  // overlaps the tall block
  EXPECT_EQ(b[2]->m_pOverlap, b[1]);  // 1 overlaps its own link, so the chain goes through it
  EXPECT_EQ(b[3]->m_pOverlap, b[1]);  // 2 does not overlap its link: the target is inherited
  EXPECT_EQ(b[1]->m_pOverlap->m_pOverlap, nullptr);
  // Scrolled to 25: drawing starts at the tall block, which still reaches into view.
  EXPECT_EQ(map.FirstAtOffset(2, 25, RECT{0, 25, 100, 60}), b[0]);
  // Scrolled past it, the found block is the start.
  EXPECT_EQ(map.FirstAtOffset(2, 110, RECT{0, 110, 100, 140}), b[3]);
  EXPECT_EQ(map.FirstAtOffset(2, 1000, RECT{0, 1000, 100, 1040}), nullptr);
}

TEST(TextBlockMap, FirstBlocksOfGroupsViewsWithoutOwning) {
  CTextBlockMap map;
  auto composite = Block(1, 0, {0, 0, 1, 1}, true);
  composite->SubMap()->Enter(0, Block(5, 0, {0, 0, 1, 1}));
  composite->SubMap()->Enter(1, Block(6, 3, {0, 0, 1, 1}));
  map.Enter(0, std::move(composite));
  map.Enter(1, Block(2, 3, {0, 0, 1, 1}));
  map.Enter(2, Block(3, 4, {0, 0, 1, 1}));
  // The argument carries the last group seen in and out. It starts at -1, which no block here
  // uses, so the first block counts as a new group.
  int group = -1;
  {
    auto firsts = map.FirstBlocksOfGroups(group);
    EXPECT_FALSE(firsts->OwnsBlocks());
    // Block 1 opens group 0 and 5 is skipped as the same group. Inside the sub-map 6 opens group
    // 3, so 2 is skipped back in the outer map, and 3 opens group 4.
    EXPECT_EQ(OrdersInKeyOrder(*firsts), (std::vector<int>{1, 6, 3}));
  }  // the view goes; the blocks stay with their map
  EXPECT_EQ(group, 4);
  EXPECT_EQ(map.Size(), 3u);
  EXPECT_EQ(map.Blocks().begin()->second->m_nOrder, 1);
}

// The second element is wider but shorter than the first, so left and right come from it while top
// and bottom stay with the first.
TEST(TextBlock, BoundsAreTheUnionOfItsElements) {
  CTextBlock block(false);
  EXPECT_EQ(block.m_fAlpha, 1.0f);
  EXPECT_EQ(block.SubMap(), nullptr);
  block.AddElement(nullptr, RECT{10, 10, 20, 30});
  block.AddElement(nullptr, RECT{5, 15, 25, 20});
  EXPECT_EQ(block.m_Bounds.left, 5);
  EXPECT_EQ(block.m_Bounds.top, 10);
  EXPECT_EQ(block.m_Bounds.right, 25);
  EXPECT_EQ(block.m_Bounds.bottom, 30);
  EXPECT_EQ(block.ElementCount(), 2);
  EXPECT_NE(CTextBlock(true).SubMap(), nullptr);
}

}  // namespace
}  // namespace kesto
