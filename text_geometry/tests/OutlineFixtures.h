#pragma once
// Native outline buffers for tests: made by hand, or read from an installed face through the
// platform's font layer, and font descriptions of installed faces.

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/GlyphOutline.h"
#include "text_geometry/FontData.h"

namespace fixtures {

inline FIXED Fixed(int v) {
  FIXED f;
  f.value = SHORT(v);
  return f;
}

inline POINTFX Pfx(int x, int y) {
  POINTFX p;
  p.x = Fixed(x);
  p.y = Fixed(y);
  return p;
}

// Builds a buffer in GDI's native layout, polygon by polygon.
class OutlineBuilder {
public:
  OutlineBuilder& Polygon(int x, int y) {
    Close();
    m_start = m_bytes.size();
    TTPOLYGONHEADER h;
    h.dwType = TT_POLYGON_TYPE;
    h.pfxStart = Pfx(x, y);
    Append(&h, sizeof(h));
    return *this;
  }
  OutlineBuilder& Curve(WORD type, const std::vector<std::pair<int, int>>& points) {
    WORD count = WORD(points.size());
    Append(&type, 2);
    Append(&count, 2);
    for (auto [x, y] : points) {
      POINTFX p = Pfx(x, y);
      Append(&p, sizeof(p));
    }
    return *this;
  }
  OutlineBuilder& Line(const std::vector<std::pair<int, int>>& points) { return Curve(TT_PRIM_LINE, points); }
  OutlineBuilder& Spline(const std::vector<std::pair<int, int>>& points) { return Curve(TT_PRIM_QSPLINE, points); }
  // A rectangle as one polygon, corners in the order given by `clockwise` (y up).
  OutlineBuilder& Rectangle(int x0, int y0, int x1, int y1, bool clockwise) {
    Polygon(x0, y0);
    if (clockwise) return Line({{x0, y1}, {x1, y1}, {x1, y0}});
    return Line({{x1, y0}, {x1, y1}, {x0, y1}});
  }
  std::vector<uint8_t> Bytes() {
    Close();
    return m_bytes;
  }

private:
  void Append(const void* p, size_t n) {
    auto* b = static_cast<const uint8_t*>(p);
    m_bytes.insert(m_bytes.end(), b, b + n);
  }
  void Close() {
    if (m_start == SIZE_MAX) return;
    DWORD cb = DWORD(m_bytes.size() - m_start);
    std::memcpy(m_bytes.data() + m_start, &cb, 4);
    m_start = SIZE_MAX;
  }
  std::vector<uint8_t> m_bytes;
  size_t m_start = SIZE_MAX;
};

inline LOGFONTA LogFont(const char* face, LONG height) {
  LOGFONTA lf;
  lf.lfHeight = height;
  std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return lf;
}

// The design em of an installed face.
inline unsigned EmSquare(const char* face) {
  LOGFONTA lf = LogFont(face, -1000);
  kesto::HFONT font = kesto::CreateFontIndirectA(&lf);
  kesto::HDC dc = kesto::CreateCompatibleDC(nullptr);
  kesto::SelectObject(dc, font);
  std::vector<uint8_t> buffer(kesto::GetOutlineTextMetricsA(dc, 0, nullptr));
  unsigned em = 0;
  if (!buffer.empty()) {
    auto* otm = reinterpret_cast<kesto::OUTLINETEXTMETRICA*>(buffer.data());
    if (kesto::GetOutlineTextMetricsA(dc, UINT(buffer.size()), otm)) em = otm->otmEMSquare;
  }
  kesto::DeleteDC(dc);
  kesto::DeleteObject(font);
  return em;
}

struct Outline {
  std::vector<uint8_t> bytes;
  GLYPHMETRICS metrics;
};

// The native outline of one character in design units.
inline Outline ReadOutline(const char* face, unsigned code) {
  Outline out;
  LOGFONTA lf = LogFont(face, -LONG(EmSquare(face)));
  kesto::HFONT font = kesto::CreateFontIndirectA(&lf);
  kesto::HDC dc = kesto::CreateCompatibleDC(nullptr);
  kesto::SelectObject(dc, font);
  MAT2 m;
  m.eM11 = Fixed(1);
  m.eM22 = Fixed(1);
  DWORD size = kesto::GetGlyphOutlineA(dc, code, GGO_NATIVE, &out.metrics, 0, nullptr, &m);
  if (size != GDI_ERROR && size > 0) {
    out.bytes.resize(size);
    kesto::GetGlyphOutlineA(dc, code, GGO_NATIVE, &out.metrics, size, out.bytes.data(), &m);
  }
  kesto::DeleteDC(dc);
  kesto::DeleteObject(font);
  return out;
}

// A font description of an installed face as the font enumeration would give it.
inline std::unique_ptr<CFontData> MakeFontData(const char* face) {
  ENUMLOGFONTA elf;
  elf.elfLogFont = LogFont(face, -12);
  std::strncpy(reinterpret_cast<char*>(elf.elfFullName), face, LF_FULLFACESIZE - 1);
  NEWTEXTMETRICA ntm;
  ntm.ntmSizeEM = EmSquare(face);
  return std::make_unique<CFontData>(&elf, &ntm);
}

}  // namespace fixtures
