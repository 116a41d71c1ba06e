#pragma once
// The blocks of a text window in key order: the reveal order for type-on, the position along the
// scroll direction for crawls and rolls. Keys need not be unique; equal keys keep their entry order.

#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/WinTypes.h"
#include "text2d/TextBlock.h"

class CGL;

namespace kesto {

class CTextBlockMap {
public:
  using Entries = std::multimap<int, CTextBlock*>;

  CTextBlockMap();
  virtual ~CTextBlockMap();
  CTextBlockMap(const CTextBlockMap&) = delete;
  CTextBlockMap& operator=(const CTextBlockMap&) = delete;

  // Enters a block under a key; the map owns it from then on (unless the map is a view, below).
  void Enter(int key, std::unique_ptr<CTextBlock> block);
  // With release: deletes each block's display list (through the device, the calling thread's when
  // null), empties its element list and clears its sub-map alike; with empty too the blocks are deleted.
  // With empty: removes every entry. Blocks removed without release stay alive, held by the map until
  // they are entered again, so the re-keying steps can put them back. Always drops the vertex array and
  // empties the bounds.
  void Clear(CGL* device = nullptr, bool release = true, bool empty = true);

  RECT ExtendBounds(int left, int top, int right, int bottom);
  RECT Bounds() const { return m_Bounds; }

  void SetRollSwitch(uint8_t on) { m_bRoll = on; }
  void SetCrawlSwitch(uint8_t on) { m_bCrawl = on; }
  uint8_t RollSwitch() const { return m_bRoll; }
  uint8_t CrawlSwitch() const { return m_bCrawl; }

  // Reveal order in random order within each element group (rand(), seeded by the caller).
  void Shuffle();
  const std::vector<int>& RandomOrder() const { return m_RandomOrder; }
  // Re-keys the blocks in the shuffled order from `firstKey`; returns the key after the last.
  int KeyByOrder(int firstKey);
  // Re-keys and links the blocks for a crawl (kind 1) or a roll (kind 2); false for any other kind.
  bool KeyByPosition(int kind);
  // The block at which a crawl or roll starts drawing; null for other kinds or past the last key.
  CTextBlock* FirstAtOffset(int kind, int offset, const RECT& rect) const;
  // A new map viewing (not owning) the first block of each element group, sub-maps included.
  // `groupId` is the group the walk starts in, and comes back as the last group seen.
  std::unique_ptr<CTextBlockMap> FirstBlocksOfGroups(int& groupId) const;

  bool IsEmpty() const { return m_Entries.empty(); }
  size_t Size() const { return m_Entries.size(); }
  const Entries& Blocks() const { return m_Entries; }
  CVertexArray* VertexArray() const { return m_pVertexArray.get(); }
  bool OwnsBlocks() const { return m_bOwns; }

private:
  static bool OverlapsVertically(const CTextBlock& a, const CTextBlock& b);
  static bool OverlapsHorizontally(const CTextBlock& a, const CTextBlock& b);
  void FirstBlocksInto(CTextBlockMap& out, int& groupId) const;
  // Takes every entry out, keeping ownership in m_Detached.
  std::vector<std::pair<int, CTextBlock*>> TakeEntries();
  void Adopt(int key, CTextBlock* block);

  Entries m_Entries;
  std::vector<std::unique_ptr<CTextBlock>> m_Detached;  // removed but kept alive
  RECT m_Bounds{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  std::unique_ptr<CVertexArray> m_pVertexArray;
  uint8_t m_bRoll = 1;
  uint8_t m_bCrawl = 0;
  bool m_bOwns = true;
  std::vector<int> m_RandomOrder;
};

}  // namespace kesto
