/*
 * Fills a font and its effects with one default look, sized by the canvas's line count, and
 * measures the space through a temporary device context.
 */
#include "text2d/DefaultStyle.h"

#include <cstdio>

#include "platform/GlyphOutline.h"

namespace kesto {

int32_t MeasureSpaceWidth(const LOGFONTA& font) {
  HFONT handle = CreateFontIndirectA(&font);
  if (handle == nullptr) return 0;
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) {
    DeleteObject(handle);
    return 0;
  }
  HGDIOBJ previous = SelectObject(dc, handle);
  GLYPHMETRICS metrics;
  const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  const DWORD result = GetGlyphOutlineA(dc, ' ', GGO_METRICS, &metrics, 0, nullptr, &identity);
  const int32_t width = result == GDI_ERROR ? 0 : int32_t(metrics.gmCellIncX);
  // A font still selected into a device context must not be deleted, so the old one goes back
  // first.
  if (previous != nullptr) SelectObject(dc, previous);
  DeleteDC(dc);
  DeleteObject(handle);
  return width;
}

void InitDefaultStyle(LOGFONTA& font, EFFPAR& effects, int32_t lines) {
  const bool large = lines > kDefaultStyleLineLimit;
  font = LOGFONTA{};
  font.lfHeight = large ? 125 : 50;
  font.lfWeight = 400;
  font.lfCharSet = 1;  // the default character set
  std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", "Arial");

  effects.Clear();
  effects.m_FaceColor = 0xFFFFFF;
  effects.m_Aspect = 1.0;
  effects.m_SampleRatio = 4;
  effects.m_AntiAlias = 1;
  effects.m_EdgeSize[0] = large ? 14 : 5;
  effects.m_EdgeAngle[0] = 135;
  effects.m_EdgeColor[0] = 0;
  // Measured last because the font's height, weight and face must already be set; a failed
  // measurement leaves 0.
  effects.m_SpaceWidth = MeasureSpaceWidth(font);
}

}  // namespace kesto
