/*
 * Turns one character into run-coded coverage masks and measures it. create_char maps the code to
 * UTF-16, renders it through the shared rasterizer, joins the mask rectangles, then codes each
 * mask and hands the results over as raw pointers. CompressData and DecodeRuns are the two
 * directions of the same byte code and must change together. The colours, pictures and texture
 * flags are only stored for the getters; create_char does not read them.
 */
#include "outside/velmar2dcg/MyCharDraw.h"

#include <algorithm>

#include "outside/velmar2dcg/FontMetrics.h"
#include "outside/velmar2dcg/GlyphRasterizer.h"
#include "outside/velmar2dcg/MyElementObj.h"

namespace {

// Only 0x80 to 0x9F need the table, as the other byte values equal their Unicode code: 0x80 gives
// 0x20AC, while 0x41 stays 0x41. Bits above the low eight are dropped.
char16_t CharFromAnsiByte(unsigned byte) {
  static const char16_t k80[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  byte &= 0xFF;
  return byte >= 0x80 && byte < 0xA0 ? k80[byte - 0x80] : char16_t(byte);
}

std::unique_ptr<CVlm2dCGCharPByte> CodedMask(const CoverageMask& mask) {
  auto coded = std::make_unique<CVlm2dCGCharPByte>(mask.width, mask.height, mask.pixels);
  coded->m_left = mask.left;
  coded->m_top = mask.top;
  coded->CompressData();
  return coded;
}

void Widen(RECT& r, const CoverageMask& m, bool& any) {
  if (m.IsEmpty()) return;
  const RECT own{m.left, m.top, m.left + m.width, m.top + m.height};
  // The first non-empty mask replaces the rectangle instead of joining it. Otherwise the initial
  // 0,0,0,0 would count as a point, and a mask spanning 5 to 15 would come out as 0 to 15.
  if (!any) {
    r = own;
    any = true;
    return;
  }
  r.left = std::min(r.left, own.left);
  r.top = std::min(r.top, own.top);
  r.right = std::max(r.right, own.right);
  r.bottom = std::max(r.bottom, own.bottom);
}

}  // namespace

CVlm2dCGCharPByte::CVlm2dCGCharPByte(int rowLength, int height, std::vector<uint8_t> coverage)
    : m_rowLength(std::max(rowLength, 0)), m_height(std::max(height, 0)), m_bytes(std::move(coverage)) {
  // Pads short coverage with zeros and cuts long coverage, so CompressData can read every row in
  // full.
  m_bytes.resize(size_t(m_rowLength) * size_t(m_height));
  m_byteCount = int(m_bytes.size());
}

void CVlm2dCGCharPByte::CompressData() {
  // A second pass would take the codes for coverage and code them again.
  if (m_compressed) return;
  std::vector<uint8_t> out;
  for (int y = 0; y < m_height; ++y) {
    const uint8_t* row = m_bytes.data() + size_t(y) * size_t(m_rowLength);
    int x = 0;
    while (x < m_rowLength) {
      // A repeat of two or more (or a lone byte) is a run; three or more differing bytes are literal.
      int run = 1;
      while (x + run < m_rowLength && row[x + run] == row[x] && run < 255) ++run;
      // Counts stop at 255 to fit one byte, so 300 equal pixels become runs of 255 and 45. The row
      // 5 5 5 7 8 9 9 is coded as 3 5, 1 7, 1 8, 2 9, then 0 0.
      if (run >= 2 || x + 1 >= m_rowLength) {
        out.push_back(uint8_t(run));
        out.push_back(row[x]);
        x += run;
        continue;
      }
      int literal = 1;
      // Stops before a byte that starts a repeat, leaving the pair to be coded as a run: 7 8 9 4 4
      // gives a literal of three, then 2 4.
      while (x + literal < m_rowLength && literal < 255 &&
             !(x + literal + 1 < m_rowLength && row[x + literal] == row[x + literal + 1]))
        ++literal;
      // One or two bytes can't be literal, because 0 1 means end of mask and 0 2 a delta; they go
      // out as runs of one.
      if (literal < 3) {
        for (int i = 0; i < literal; ++i) {
          out.push_back(1);
          out.push_back(row[x + i]);
        }
      } else {
        out.push_back(0);
        out.push_back(uint8_t(literal));
        out.insert(out.end(), row + x, row + x + literal);
        // The pad byte keeps the codes aligned in pairs; DecodeRuns skips it by the same parity
        // test.
        if (literal & 1) out.push_back(0);
      }
      x += literal;
    }
    out.push_back(0);
    out.push_back(0);
  }
  out.push_back(0);
  out.push_back(1);
  m_bytes = std::move(out);
  m_byteCount = int(m_bytes.size());
  m_compressed = true;
}

// Rows or pixels the codes don't reach stay 0. A mask of zero size also decodes to an empty
// vector, so an empty result alone does not prove a malformed code.
std::vector<uint8_t> CVlm2dCGCharPByte::DecodeRuns(const std::vector<uint8_t>& runs, int rowLength, int height) {
  std::vector<uint8_t> out(size_t(std::max(rowLength, 0)) * size_t(std::max(height, 0)), 0);
  int x = 0, y = 0;
  size_t i = 0;
  auto put = [&](uint8_t v) {
    // Refuses a pixel past the row or the last row, which makes the whole decode fail rather than
    // wrap into the next row.
    if (y >= height || x >= rowLength) return false;
    out[size_t(y) * size_t(rowLength) + size_t(x++)] = v;
    return true;
  };
  while (i + 1 < runs.size()) {
    const uint8_t a = runs[i], b = runs[i + 1];
    i += 2;
    if (a != 0) {
      for (int k = 0; k < a; ++k)
        if (!put(b)) return {};
      continue;
    }
    if (b == 0) {
      ++y;
      x = 0;
    } else if (b == 1) {
      return out;
    } else if (b == 2) {
      i += 2;  // a delta: its parameters are skipped without moving
    } else {
      // The literal bytes must all be present before any is read.
      if (i + b > runs.size()) return {};
      for (int k = 0; k < b; ++k)
        if (!put(runs[i + size_t(k)])) return {};
      i += size_t(b) + (b & 1);
    }
  }
  return {};  // no end of mask
}

void CMyCharDraw::SetColors(COLORREF face, COLORREF background, const COLORREF edges[kEdges]) {
  m_face = face;
  m_background = background;
  for (int i = 0; i < kEdges; ++i) m_edges[i] = edges != nullptr ? edges[i] : 0;
}

void CMyCharDraw::SetFaceDibsection(CDib* picture, bool flag) {
  m_faceDib = picture;
  // A null picture stays off even when the flag is set.
  m_faceDibOn = flag && picture != nullptr;
}

void CMyCharDraw::SetEdgeDibsection(CDib* picture, bool flag) {
  m_edgeDib = picture;
  m_edgeDibOn = flag && picture != nullptr;
}

void CMyCharDraw::SetTextureFlag(bool face, bool edges) {
  m_faceTexture = face;
  m_edgeTexture = edges;
}

bool CMyCharDraw::create_char(unsigned code, bool utf16, const LOGFONTA& font, const EFFPAR& eff, CVlm2dCGCharPByte** face,
                              CVlm2dCGCharPByteArray** edges, RECT* rect, POINT* origin, POINT* advance,
                              CUnicodes* unicodes) {
  // Cleared before anything can fail, so the caller may delete both pointers after a false return.
  // The rectangle, origin and advance are left untouched in that case.
  if (face != nullptr) *face = nullptr;
  if (edges != nullptr) *edges = nullptr;
  const char16_t character = utf16 ? char16_t(code & 0xFFFF) : CharFromAnsiByte(code);
  CTextStyle style;
  style.m_Font = font;
  style.m_Eff = eff;
  GlyphImage glyph;
  if (!CGlyphRasterizer::Shared().Render(character, style, glyph) || glyph.face.IsEmpty()) return false;
  if (unicodes != nullptr) unicodes->Add(character);

  RECT bounds{0, 0, 0, 0};
  bool any = false;
  Widen(bounds, glyph.face, any);
  for (const CoverageMask& e : glyph.edges) Widen(bounds, e, any);
  if (rect != nullptr) *rect = bounds;
  if (origin != nullptr) *origin = POINT{glyph.face.left, glyph.face.top};
  // Adding 0.5 before the cast rounds a positive advance to the nearest pixel, 12.6 to 13.
  if (advance != nullptr) {
    static CFontMetrics metrics;
    *advance = POINT{LONG(metrics.Measure(character, style).advance + 0.5), 0};
  }
  if (face != nullptr) *face = CodedMask(glyph.face).release();
  if (edges != nullptr) {
    auto list = std::make_unique<CVlm2dCGCharPByteArray>();
    // Empty edge masks are added too, so an index in the list matches the one in glyph.edges.
    for (const CoverageMask& e : glyph.edges) list->Add(CodedMask(e));
    *edges = list.release();
  }
  return true;
}
