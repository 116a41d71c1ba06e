/*
 * Allocates and frees chained blocks whose elements lie directly behind the header, as raw memory
 * without constructor or destructor calls.
 */
#include "text_geometry/PlexStr.h"

#include <new>

CPlexStr* CPlexStr::Create(CPlexStr*& head, unsigned nMax, unsigned cbElement) {
  size_t bytes = sizeof(CPlexStr) + size_t(nMax) * cbElement;
  void* memory = ::operator new(bytes);
  auto* block = new (memory) CPlexStr;
  block->nMax = nMax;
  block->nCur = 0;
  block->pNext = head;
  head = block;
  return block;
}

void CPlexStr::FreeDataChain() {
  for (CPlexStr* block = this; block;) {
    // Read before the block is freed, since the link lies inside it.
    CPlexStr* next = block->pNext;
    block->~CPlexStr();
    ::operator delete(block);
    block = next;
  }
}

CPlexStr& CPlexStr::operator=(const CPlexStr& other) {
  pNext = other.pNext;
  nMax = other.nMax;
  nCur = other.nCur;
  return *this;
}
