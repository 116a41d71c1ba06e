#pragma once
// Display data of a text window and the per-thread display context its drawing uses.
//
// The user-interface thread edits the text; a channel's render thread draws it. The render thread draws
// from a CDioTlsData block: a snapshot of what to draw. A new block reaches the drawing thread through
// one atomically exchanged pointer (Post / InstallPending), and each thread has its own installed block
// (SetTlsData), so neither side ever sees a half-made block.

#include <atomic>
#include <cstdint>
#include <vector>

#include "outside/velmar2dcg/MyElementObj.h"

class CMyElementOL;

class CDioTlsData {
public:
  struct DrawItem {
    ElementPtr element;
    double x = 0, y = 0, width = 0, height = 0;
  };

  explicit CDioTlsData(int flags = 0);
  CDioTlsData(const CDioTlsData&) = delete;
  CDioTlsData& operator=(const CDioTlsData&) = delete;

  void AddRef() { m_refs.fetch_add(1, std::memory_order_relaxed); }
  // Drops one reference; the block is freed with its last.
  void Release();

  // Takes the laid-out elements of the text (all regions) as they are now.
  void Capture(const CMyElementOL& elements);

  int m_Flags;
  double m_PixelAspect = 1.0;
  uint64_t m_Serial = 0;  // increases with every block made
  std::vector<DrawItem> m_Items;

  static int LiveCount();  // blocks not yet freed, for leak checks

private:
  ~CDioTlsData();
  std::atomic<int> m_refs{1};
};

class CMyDisplayData {
public:
  CMyDisplayData() = default;
  ~CMyDisplayData();
  CMyDisplayData(const CMyDisplayData&) = delete;
  CMyDisplayData& operator=(const CMyDisplayData&) = delete;

  // A fresh block (one reference, the caller's).
  static CDioTlsData* NewTlsData(int flags);
  // Installs a block as the calling thread's current one (none allowed) and gives back the one it
  // replaces; the caller releases that.
  static CDioTlsData* SetTlsData(CDioTlsData* data);
  static CDioTlsData* GetTlsData();

  // User-interface side: hands a block to the drawing thread, dropping one that was never taken.
  void Post(CDioTlsData* data);
  // Drawing side, at the start of each draw: installs the block posted since the last draw (if any) and
  // releases the one it replaces. Returns the block the draw uses.
  CDioTlsData* InstallPending();

  // Font and effects of an element, false for an element without style.
  static bool GetFontEffect(const CMyElementObj& element, LOGFONTA& font, EFFPAR& eff);

  // Width of a display pixel over its height; set from the user-interface thread, read while drawing.
  static std::atomic<double> M_dPixelAspect;

private:
  std::atomic<CDioTlsData*> m_pending{nullptr};
};
