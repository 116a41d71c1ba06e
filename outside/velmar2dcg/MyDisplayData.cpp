/*
 * Moves drawing snapshots between threads by passing on references. A block starts with one
 * reference; Post gives it to the pending slot, InstallPending moves it to the drawing thread's
 * own slot, and whoever replaces a block releases it. The thread slot is shared by all
 * CMyDisplayData objects used on that thread.
 */
#include "outside/velmar2dcg/MyDisplayData.h"

#include "outside/velmar2dcg/LegacyRowBased.h"
#include "outside/velmar2dcg/MyElementOL.h"

namespace {
std::atomic<int> g_live{0};
std::atomic<uint64_t> g_serial{0};
// The block a thread draws from: the thread holds one reference to it, given up when the block is
// replaced or when the thread ends.
struct CurrentBlock {
  CDioTlsData* data = nullptr;
  ~CurrentBlock() {
    if (data) data->Release();
  }
};
thread_local CurrentBlock t_current;
}  // namespace

std::atomic<double> CMyDisplayData::M_dPixelAspect{1.0};

// The aspect is copied here, so a later change reaches only blocks made after it.
CDioTlsData::CDioTlsData(int flags) : m_Flags(flags), m_PixelAspect(CMyDisplayData::M_dPixelAspect) {
  m_Serial = ++g_serial;
  ++g_live;
}

CDioTlsData::~CDioTlsData() { --g_live; }

void CDioTlsData::Release() {
  // fetch_sub returns the count before the drop, so 1 means this was the last reference.
  if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

int CDioTlsData::LiveCount() { return g_live.load(); }

void CDioTlsData::Capture(const CMyElementOL& elements) {
  m_Items.clear();
  for (int r = 0; r < elements.GetNumberOfTextRegions(); ++r) {
    const CLegacyRowBased* region = elements.GetTextRegionPtr(r);
    if (!region) continue;
    for (const CLegacyRow& row : region->Rows())
      for (const CLegacyRowEntry& entry : row.Entries()) {
        if (!entry.IsLive(elements.m_wEraseGeneration) || !entry.m_Element) continue;
        const CMyElementObj& e = *entry.m_Element;
        // Position and size are copied by value, while the element itself is shared and kept alive
        // by the item.
        m_Items.push_back({entry.m_Element, e.GetX0(), e.GetY0(), e.GetWidth(), e.GetHeight()});
      }
  }
}

CMyDisplayData::~CMyDisplayData() {
  if (CDioTlsData* p = m_pending.exchange(nullptr)) p->Release();
}

CDioTlsData* CMyDisplayData::NewTlsData(int flags) { return new CDioTlsData(flags); }

// No reference is added: the slot takes over the caller's, and the returned block's reference
// passes to the caller.
CDioTlsData* CMyDisplayData::SetTlsData(CDioTlsData* data) {
  CDioTlsData* previous = t_current.data;
  t_current.data = data;
  return previous;
}

CDioTlsData* CMyDisplayData::GetTlsData() { return t_current.data; }

void CMyDisplayData::Post(CDioTlsData* data) {
  // If A and then B are posted between two draws, A is released here and only B is drawn.
  if (CDioTlsData* old = m_pending.exchange(data, std::memory_order_acq_rel)) old->Release();
}

CDioTlsData* CMyDisplayData::InstallPending() {
  CDioTlsData* fresh = m_pending.exchange(nullptr, std::memory_order_acq_rel);
  // With nothing new the thread keeps its present block, which is null before the first install.
  if (!fresh) return t_current.data;
  if (CDioTlsData* previous = SetTlsData(fresh)) previous->Release();
  return fresh;
}

bool CMyDisplayData::GetFontEffect(const CMyElementObj& element, LOGFONTA& font, EFFPAR& eff) {
  const StylePtr& s = element.GetStyle();
  if (!s) return false;
  font = s->m_Font;
  eff = s->m_Eff;
  return true;
}
