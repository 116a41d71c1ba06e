#pragma once
// The alpha border of a picture: its outermost ring of pixels, kept aside. Nailing swaps the ring of a
// picture with the kept one, so a first nail makes the border transparent (no colour bleeds in from
// the texture's edge when it is filtered) and a second puts the picture's own border back.

#include <cstdint>
#include <vector>

#include "outside/velmar2dcg/RecordIo.h"

class CPixelFrame {
public:
  static constexpr uint32_t kVersion = 1;

  CPixelFrame() = default;
  CPixelFrame(const CPixelFrame&) = default;
  CPixelFrame& operator=(const CPixelFrame&) = default;

  // Keeps a transparent copy of the ring of a 32-bit picture (alpha in the top byte).
  bool Create(const void* pixels, int width, int height);
  // Swaps the ring of `pixels` (rows of `width` pixels, the size given to Create) with the kept ring.
  bool NailTo(uint32_t* pixels, int width);
  // Takes another frame's ring; with `copy` false this frame only forgets its own.
  void Assign(const CPixelFrame& other, bool copy);
  void Clear();

  bool HasPixels() const { return !m_ring.empty(); }
  int Width() const { return m_width; }
  int Height() const { return m_height; }

  template <class Ar>
  void Serialize(Ar& ar);

private:
  template <class Fn>
  void ForEachRingPixel(int width, int height, Fn&& fn) const;

  int m_width = 0;
  int m_height = 0;
  std::vector<uint32_t> m_ring;
};

template <class Ar>
void CPixelFrame::Serialize(Ar& ar) {
  using namespace recordio;
  if (ar.IsStoring()) {
    Put<Ar, uint32_t>(ar, kVersion);
    Put<Ar, int32_t>(ar, m_width);
    Put<Ar, int32_t>(ar, m_height);
    Put<Ar, uint32_t>(ar, uint32_t(m_ring.size()));
    for (uint32_t p : m_ring) Put<Ar, uint32_t>(ar, p);
    return;
  }
  const uint32_t version = Get<uint32_t>(ar);
  if (version == 0 || version > kVersion)
    throw kesto::ArchiveException(kesto::ArchiveException::badSchema, "pixel frame record of an unknown version");
  const int32_t w = Get<int32_t>(ar);
  const int32_t h = Get<int32_t>(ar);
  const uint32_t n = GetCount(ar, 4, 1u << 26);
  const uint64_t expected = (w > 0 && h > 0) ? (w == 1 || h == 1 ? uint64_t(w) * h : 2ull * w + 2ull * (h - 2)) : 0;
  if (w < 0 || h < 0 || n != expected)
    throw kesto::ArchiveException(kesto::ArchiveException::generic, "pixel frame of the wrong size");
  m_width = w;
  m_height = h;
  m_ring.resize(n);
  for (auto& p : m_ring) p = Get<uint32_t>(ar);
}
