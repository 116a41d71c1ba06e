#pragma once
// A chain of raw blocks: a small header followed by room for a fixed number of elements.

#include <cstddef>

struct CPlexStr {
  CPlexStr* pNext = nullptr;
  unsigned nMax = 0;  // capacity in elements
  unsigned nCur = 0;  // elements in use

  // Allocates a block for nMax elements of cbElement bytes, links it in front of head and returns it.
  static CPlexStr* Create(CPlexStr*& head, unsigned nMax, unsigned cbElement);
  void* data() { return this + 1; }
  // Frees this block and every block linked after it.
  void FreeDataChain();
  CPlexStr& operator=(const CPlexStr& other);
};
