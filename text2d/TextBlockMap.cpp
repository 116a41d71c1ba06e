/*
 * Holds the blocks of a text window in a multimap and re-keys them for reveal or scrolling:
 * Shuffle draws a random sequence that KeyByOrder turns into keys, while KeyByPosition sorts by
 * edge and builds the links FirstAtOffset walks. So Shuffle comes before KeyByOrder, and
 * KeyByPosition before FirstAtOffset. Entries are raw pointers; m_bOwns decides whether this map
 * may delete them, and m_Detached owns the blocks that are out of the entries for a while.
 */
#include "text2d/TextBlockMap.h"

#include <algorithm>
#include <cstdlib>

#include "render_device/GL.h"

namespace kesto {

CTextBlockMap::CTextBlockMap() : m_pVertexArray(std::make_unique<CVertexArray>()) {}

CTextBlockMap::~CTextBlockMap() { Clear(nullptr, true, true); }

void CTextBlockMap::Enter(int key, std::unique_ptr<CTextBlock> block) {
  if (!block) return;
  m_Entries.emplace(key, block.release());
}

// The pointer is released before its slot is erased, as erasing a filled slot would delete the
// block that is about to be entered. A view finds nothing in m_Detached and only makes the entry.
void CTextBlockMap::Adopt(int key, CTextBlock* block) {
  auto it = std::find_if(m_Detached.begin(), m_Detached.end(), [&](const auto& p) { return p.get() == block; });
  if (it != m_Detached.end()) {
    it->release();
    m_Detached.erase(it);
  }
  m_Entries.emplace(key, block);
}

std::vector<std::pair<int, CTextBlock*>> CTextBlockMap::TakeEntries() {
  std::vector<std::pair<int, CTextBlock*>> out(m_Entries.begin(), m_Entries.end());
  m_Entries.clear();
  if (m_bOwns)
    for (auto& [key, block] : out) m_Detached.emplace_back(block);
  return out;
}

void CTextBlockMap::Clear(CGL* device, bool release, bool empty) {
  if (release && !m_Entries.empty()) {
    for (auto& [key, block] : m_Entries) {
      if (!m_bOwns) break;  // a view leaves its blocks to their owner
      if (block->m_nDisplayList != 0) {
        if (!device) device = GL(-1);
        if (device) device->DeleteLists(GLuint(block->m_nDisplayList), 1);
        block->m_nDisplayList = 0;
      }
      block->m_DLElementList.clear();
      if (CTextBlockMap* sub = block->SubMap()) sub->Clear(device, release, empty);
      if (empty) {
        delete block;
        block = nullptr;
      }
    }
  }
  if (empty) {
    // Entries can simply go when their blocks were deleted above or belong to another map.
    // Otherwise TakeEntries parks them, or the blocks would leak.
    if (release || !m_bOwns) {
      m_Entries.clear();
      // Blocks set aside by an earlier empty-only clear go too, with their lists.
      for (auto& block : m_Detached) {
        if (!release) break;
        if (block->m_nDisplayList != 0) {
          if (!device) device = GL(-1);
          if (device) device->DeleteLists(GLuint(block->m_nDisplayList), 1);
        }
        if (CTextBlockMap* sub = block->SubMap()) sub->Clear(device, true, true);
      }
      if (release) m_Detached.clear();
    } else {
      TakeEntries();
    }
  }
  m_pVertexArray.reset();
  m_Bounds = RECT{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
}

RECT CTextBlockMap::ExtendBounds(int left, int top, int right, int bottom) {
  m_Bounds.left = std::min(m_Bounds.left, left);
  m_Bounds.top = std::min(m_Bounds.top, top);
  m_Bounds.right = std::max(m_Bounds.right, right);
  m_Bounds.bottom = std::max(m_Bounds.bottom, bottom);
  return m_Bounds;
}

void CTextBlockMap::Shuffle() {
  m_RandomOrder.clear();
  std::vector<CTextBlock*> group;
  auto drawGroup = [&] {
    // Each pick replaces the picked entry by the last one, as the reveal order of the board must match.
    while (!group.empty()) {
      const size_t pick = size_t(std::rand()) % group.size();
      CTextBlock* block = group[pick];
      group[pick] = group.back();
      group.pop_back();
      m_RandomOrder.push_back(block->m_nOrder);
      if (CTextBlockMap* sub = block->SubMap()) sub->Shuffle();
    }
  };
  // A group is a run of neighbouring entries with the same id, so ids 1, 1, 2, 1 make three runs,
  // each shuffled by itself.
  for (auto& [key, block] : m_Entries) {
    if (!group.empty() && group.front()->m_nGroupId != block->m_nGroupId) drawGroup();
    group.push_back(block);
  }
  drawGroup();
}

int CTextBlockMap::KeyByOrder(int firstKey) {
  std::vector<CTextBlock*> order;
  std::vector<std::pair<int, CTextBlock*>> old(m_Entries.begin(), m_Entries.end());
  for (int number : m_RandomOrder)
    for (auto& [key, block] : old)
      if (block && block->m_nOrder == number) {
        order.push_back(block);
        block = nullptr;  // each block once, even when order numbers repeat
        break;
      }
  // Blocks the list does not name (entered after the shuffle) follow in key order rather than vanish.
  for (auto& [key, block] : old)
    if (block) order.push_back(block);
  TakeEntries();
  int key = firstKey;
  for (CTextBlock* block : order) {
    Adopt(key, block);
    int next = key + 1;
    // A sub-map starts at its parent's key. With key 5 and three plain nested blocks, these get 5,
    // 6 and 7, and the next outer block gets 8; an empty sub-map returns 5, and the maximum still
    // moves on to 6.
    if (CTextBlockMap* sub = block->SubMap()) next = std::max(next, sub->KeyByOrder(key));
    key = next;
  }
  return key;
}

bool CTextBlockMap::OverlapsVertically(const CTextBlock& a, const CTextBlock& b) {
  return a.m_Bounds.top < b.m_Bounds.bottom && b.m_Bounds.top < a.m_Bounds.bottom;
}

bool CTextBlockMap::OverlapsHorizontally(const CTextBlock& a, const CTextBlock& b) {
  return a.m_Bounds.left < b.m_Bounds.right && b.m_Bounds.left < a.m_Bounds.right;
}

bool CTextBlockMap::KeyByPosition(int kind) {
  if (kind != 1 && kind != 2) return false;
  const bool crawl = kind == 1;
  auto keyOf = [&](const CTextBlock& b) {
    // Keys sort ascending, so the negated right edge puts the rightmost block first: right edges
    // 200 and 300 give -200 and -300, and the block at 300 leads.
    if (crawl) return m_bCrawl ? b.m_Bounds.left : -b.m_Bounds.right;
    return m_bRoll ? b.m_Bounds.top : -b.m_Bounds.bottom;
  };
  auto overlaps = [&](const CTextBlock& a, const CTextBlock& b) {
    return crawl ? OverlapsHorizontally(a, b) : OverlapsVertically(a, b);
  };
  Entries fresh;
  for (auto& [key, block] : m_Entries) fresh.emplace(keyOf(*block), block);
  CTextBlock* prev = nullptr;
  for (auto& [key, block] : fresh) {
    block->m_pPrev = prev;
    block->m_pNext = nullptr;
    block->m_pOverlap = nullptr;
    if (prev) {
      prev->m_pNext = block;
      // The link leads back to an earlier block that may still be visible beside this one. Without
      // an overlap here, a predecessor that itself overlaps its link is kept as a stop; otherwise
      // its link is passed on, which skips it.
      if (overlaps(*block, *prev))
        block->m_pOverlap = prev;
      else if (prev->m_pOverlap && overlaps(*prev, *prev->m_pOverlap))
        block->m_pOverlap = prev;
      else
        block->m_pOverlap = prev->m_pOverlap;
    }
    if (CTextBlockMap* sub = block->SubMap()) sub->KeyByPosition(kind);
    prev = block;
  }
  m_Entries = std::move(fresh);
  return true;
}

CTextBlock* CTextBlockMap::FirstAtOffset(int kind, int offset, const RECT& rect) const {
  if (kind != 1 && kind != 2) return nullptr;
  auto it = m_Entries.lower_bound(offset);
  if (it == m_Entries.end()) return nullptr;
  auto meets = [&](const CTextBlock& b) {
    return b.m_Bounds.left < rect.right && rect.left < b.m_Bounds.right && b.m_Bounds.top < rect.bottom &&
           rect.top < b.m_Bounds.bottom;
  };
  CTextBlock* found = it->second;
  CTextBlock* result = found;
  int guard = int(m_Entries.size());  // links only point backwards; this bounds a damaged chain
  // The search starts at the first key not below the offset and follows the links back. The
  // farthest linked block that meets the rectangle wins; if none does, the block found by key is
  // returned, even if it lies outside.
  for (CTextBlock* b = found->m_pOverlap; b && guard-- > 0; b = b->m_pOverlap)
    if (meets(*b)) result = b;
  return result;
}

void CTextBlockMap::FirstBlocksInto(CTextBlockMap& out, int& groupId) const {
  for (const auto& [key, block] : m_Entries) {
    // The group id is shared through the recursion, so a nested block of its parent's group is not
    // entered again. Starting with 0, groups 0, 1, 1, 2 enter the first 1 and the 2, and leave 2
    // in groupId.
    if (block->m_nGroupId != groupId) {
      out.m_Entries.emplace(key, block);
      groupId = block->m_nGroupId;
    }
    if (const CTextBlockMap* sub = block->SubMap()) sub->FirstBlocksInto(out, groupId);
  }
}

std::unique_ptr<CTextBlockMap> CTextBlockMap::FirstBlocksOfGroups(int& groupId) const {
  auto out = std::make_unique<CTextBlockMap>();
  out->m_bOwns = false;
  FirstBlocksInto(*out, groupId);
  return out;
}

}  // namespace kesto
