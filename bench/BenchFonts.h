#pragma once
// The font record of a face at a 1000-unit height with its em square, as the 3D text builders take it.

#include <cstring>
#include <memory>
#include <vector>

#include "platform/GlyphOutline.h"
#include "text_geometry/FontData.h"

inline std::unique_ptr<CFontData> BenchFontData(const char* face) {
  LOGFONTA lf;
  lf.lfHeight = -1000;
  std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  kesto::HFONT font = kesto::CreateFontIndirectA(&lf);
  kesto::HDC dc = kesto::CreateCompatibleDC(nullptr);
  kesto::SelectObject(dc, font);
  std::vector<uint8_t> buffer(kesto::GetOutlineTextMetricsA(dc, 0, nullptr));
  NEWTEXTMETRICA ntm;
  if (!buffer.empty()) {
    auto* otm = reinterpret_cast<kesto::OUTLINETEXTMETRICA*>(buffer.data());
    if (kesto::GetOutlineTextMetricsA(dc, UINT(buffer.size()), otm)) ntm.ntmSizeEM = otm->otmEMSquare;
  }
  kesto::DeleteDC(dc);
  kesto::DeleteObject(font);
  ENUMLOGFONTA elf;
  elf.elfLogFont = lf;
  return std::make_unique<CFontData>(&elf, &ntm);
}
