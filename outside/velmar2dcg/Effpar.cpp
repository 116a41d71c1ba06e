/*
 * Repairs, compares and edits effect records and Windows font records. The repair functions force
 * fields into range and return true only when nothing had to change; Validate includes
 * BoundLayout, which can also be used alone. Comparison works on the raw bytes of the record,
 * except that texture paths count as text, so it depends on the order of the fields. The edge
 * queries clamp the edge count and normalise angles themselves, and so also work on a record that
 * has not been validated.
 */
#include "outside/velmar2dcg/Effpar.h"

#include <algorithm>
#include <cmath>

#include "outside/velmar2dcg/BitmapFontRecord.h"

namespace {

template <class T>
void ClampTo(T& v, T lo, T hi, bool& ok) {
  // The flag is only ever cleared, so one flag can gather the result of many calls. NaN passes
  // through std::clamp, so callers must deal with it first.
  const T c = std::clamp(v, lo, hi);
  if (c != v) ok = false;
  v = c;
}

void Terminate(char* s, size_t size, bool& ok) {
  if (strnlen(s, size) == size) {
    s[size - 1] = 0;
    ok = false;
  }
}

void CopyPath(char* dst, const std::string& src) {
  // Clearing the whole field guarantees a terminator even for a path cut to kTexturePathSize - 1
  // bytes.
  std::memset(dst, 0, kTexturePathSize);
  std::memcpy(dst, src.data(), std::min<size_t>(src.size(), kTexturePathSize - 1));
}

bool TextEqual(const char* a, const char* b, size_t size) { return std::strncmp(a, b, size) == 0; }

// Compares [from, to) of two records, treating the texture paths as texts.
bool RangeEqual(const EFFPAR& a, const EFFPAR& b, size_t from, size_t to) {
  constexpr size_t edgeTex = offsetof(EFFPAR, m_EdgeTexture);
  constexpr size_t edgeTexEnd = edgeTex + sizeof(EFFPAR::m_EdgeTexture);
  constexpr size_t faceTex = offsetof(EFFPAR, m_FaceTexture);
  constexpr size_t faceTexEnd = faceTex + sizeof(EFFPAR::m_FaceTexture);
  size_t i = from;
  while (i < to) {
    if (i == edgeTex) {
      for (int e = 0; e < kEdgeCount; ++e)
        if (!TextEqual(a.m_EdgeTexture[e], b.m_EdgeTexture[e], kTexturePathSize)) return false;
      i = edgeTexEnd;
      continue;
    }
    if (i == faceTex) {
      if (!TextEqual(a.m_FaceTexture, b.m_FaceTexture, kTexturePathSize)) return false;
      i = faceTexEnd;
      continue;
    }
    size_t end = to;
    // Each block stops at the next path, so the loop reaches its exact offset and the tests above
    // catch it.
    if (i < edgeTex) end = std::min(end, edgeTex);
    else if (i < faceTex) end = std::min(end, faceTex);
    if (std::memcmp(a.Bytes() + i, b.Bytes() + i, end - i) != 0) return false;
    i = end;
  }
  return true;
}

}  // namespace

void EFFPAR::SetDefaults(int lines) {
  // Clearing must come first, or it would wipe the values set below.
  Clear();
  m_FaceColor = 0xFFFFFF;
  m_Aspect = 1.0;
  m_SampleRatio = 4;
  m_AntiAlias = 1;
  // Picture height picks the size: 1080 lines give 14, 720 give 5.
  m_EdgeSize[0] = lines > 800 ? 14 : 5;
  m_EdgeAngle[0] = 135;
  m_EdgeColor[0] = 0;
}

void EFFPAR::SetBitmapFontPointer(BitmapFontRecord* record) { m_BitmapFontLink = record ? record->Key() : 0; }

BitmapFontRecord* EFFPAR::GetBitmapFontPointer() const { return BitmapFontRecord::FromKey(m_BitmapFontLink); }

void EFFPAR::AntiFlicker(int horizontal, int vertical) {
  // The horizontal value goes in bits 8 to 15 and the vertical one in bits 0 to 7: (2, 300) is
  // stored as 0x02FF.
  m_Filter = (std::clamp(horizontal, 0, 255) << 8) | std::clamp(vertical, 0, 255);
}

bool EFFPAR::BoundLayout() {
  bool ok = true;
  ClampTo(m_Kerning, -kMaxLayoutPixels, kMaxLayoutPixels, ok);
  ClampTo(m_Leading, -kMaxLayoutPixels, kMaxLayoutPixels, ok);
  ClampTo(m_SpaceWidth, 0, kMaxLayoutPixels, ok);
  auto shear = [&](double& v) {
    // Infinities become 0 here too, not the nearest limit.
    if (!std::isfinite(v)) {
      v = 0.0;
      ok = false;
      return;
    }
    ClampTo(v, -kMaxShear, kMaxShear, ok);
  };
  shear(m_HShear);
  shear(m_VShear);
  for (int e = 0; e < kEdgeCount; ++e) {
    shear(m_EdgeHShear[e]);
    shear(m_EdgeVShear[e]);
  }
  return ok;
}

bool EFFPAR::Validate() {
  bool ok = BoundLayout();
  ClampTo(m_NumEdges, 0, kEdgeCount, ok);
  ClampTo(m_Transparency, 0, 100, ok);
  ClampTo(m_FaceBlur, 0, 100, ok);
  ClampTo(m_EdgeBlur, 0, 100, ok);
  // Written as a negated test so that NaN is also reset to 1.
  if (!(m_Aspect > 0.0) || m_Aspect > 1000.0) {
    m_Aspect = 1.0;
    ok = false;
  }
  for (int e = 0; e < kEdgeCount; ++e) {
    ClampTo(m_EdgeType[e], 0, 3, ok);
    ClampTo(m_EdgeSize[e], 0, 200, ok);
    ClampTo(m_EdgeTransparency[e], 0, 100, ok);
    ClampTo(m_EdgeSoftness[e], 0, 100, ok);
    if (m_EdgeAngle[e] < 0 || m_EdgeAngle[e] > 359) {
      // The remainder of a negative angle is negative, so a full turn is added before the second
      // one: -45 becomes 315 and 405 becomes 45.
      m_EdgeAngle[e] = ((m_EdgeAngle[e] % 360) + 360) % 360;
      ok = false;
    }
    Terminate(m_EdgeTexture[e], kTexturePathSize, ok);
  }
  Terminate(m_FaceTexture, kTexturePathSize, ok);
  for (int c = 0; c < kComponentCount; ++c) {
    if (m_HasTexture[c] > 1) { m_HasTexture[c] = 1; ok = false; }
    if (m_HasRamp[c] != 0 && m_HasRamp[c] != 1) { m_HasRamp[c] = 1; ok = false; }
  }
  ClampTo(m_FaceDrawingCase, 0, 8, ok);
  for (int e = 0; e < kEdgeCount; ++e) ClampTo(m_EdgeDrawingCase[e], 0, 8, ok);
  return ok;
}

bool EFFPAR::operator==(const EFFPAR& other) const { return RangeEqual(*this, other, 0, kSize); }

bool EFFPAR::IsBasicallyTheSame(const EFFPAR& other) const {
  // Compares everything except the 4-byte marker, the 16-byte GUID and the 4-byte apply request.
  // The ranges assume these fields lie in this order, so moving or resizing one means changing the
  // ranges.
  constexpr size_t marker = offsetof(EFFPAR, m_AutomationMarker);
  constexpr size_t guid = offsetof(EFFPAR, m_StyleGuid);
  constexpr size_t apply = offsetof(EFFPAR, m_ApplyRequest);
  return RangeEqual(*this, other, 0, marker) && RangeEqual(*this, other, marker + 4, guid) &&
         RangeEqual(*this, other, guid + 16, apply) && RangeEqual(*this, other, apply + 4, kSize);
}

bool EFFPAR::IsAnyEdgeToTheLeft() const {
  const int n = std::clamp(m_NumEdges, 0, kEdgeCount);
  for (int e = 0; e < n; ++e) {
    if (m_EdgeType[e] == 0 || m_EdgeSize[e] <= 0) continue;
    if (m_EdgeType[e] == 1) return true;  // a border grows on every side
    const int a = ((m_EdgeAngle[e] % 360) + 360) % 360;
    // Straight up (90) and straight down (270) do not count as left; the default angle of 135
    // does.
    if (a > 90 && a < 270) return true;  // 0 degrees points right, angles run counter-clockwise
  }
  return false;
}

int EFFPAR::EdgeExtent() const {
  int extent = 0;
  const int n = std::clamp(m_NumEdges, 0, kEdgeCount);
  for (int e = 0; e < n; ++e)
    if (m_EdgeType[e] != 0) extent += std::max(0, m_EdgeSize[e]);
  return extent;
}

std::string EFFPAR::EdgeTexture(int edge) const {
  if (edge < 0 || edge >= kEdgeCount) return {};
  return std::string(m_EdgeTexture[edge], strnlen(m_EdgeTexture[edge], kTexturePathSize));
}

void EFFPAR::SetFaceTexture(const std::string& path) { CopyPath(m_FaceTexture, path); }

// An edge index out of range is ignored. Only the path changes; m_HasTexture stays as it was.
void EFFPAR::SetEdgeTexture(int edge, const std::string& path) {
  if (edge >= 0 && edge < kEdgeCount) CopyPath(m_EdgeTexture[edge], path);
}

bool BoundFont(LOGFONTA& font) {
  bool ok = true;
  ClampTo(font.lfHeight, -kMaxFontPixels, kMaxFontPixels, ok);
  ClampTo(font.lfWidth, -kMaxFontPixels, kMaxFontPixels, ok);
  ClampTo(font.lfWeight, LONG(0), LONG(1000), ok);
  for (LONG* angle : {&font.lfEscapement, &font.lfOrientation}) {
    // Angles are in tenths of a degree, and whole turns are dropped with the sign kept: 3700
    // becomes 100, -3700 becomes -100.
    if (*angle > -3600 && *angle < 3600) continue;
    *angle %= 3600;
    ok = false;
  }
  if (font.lfFaceName[LF_FACESIZE - 1] != 0) {
    font.lfFaceName[LF_FACESIZE - 1] = 0;
    ok = false;
  }
  return ok;
}

bool LogFontsEqual(const LOGFONTA& a, const LOGFONTA& b) {
  // The face name is compared as text, so bytes after its terminator do not matter, but letter
  // case does.
  return std::memcmp(&a, &b, offsetof(LOGFONTA, lfFaceName)) == 0 &&
         std::strncmp(a.lfFaceName, b.lfFaceName, LF_FACESIZE) == 0;
}

bool FontStylesDifferent(const LOGFONTA& fontA, const EFFPAR& effA, const LOGFONTA& fontB, const EFFPAR& effB) {
  // This uses the strict comparison, so records differing only in a field that IsBasicallyTheSame
  // skips still count as different.
  return !LogFontsEqual(fontA, fontB) || effA != effB;
}
