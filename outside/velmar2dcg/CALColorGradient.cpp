/*
 * Fills a palette of solid colours and two-colour ramps, and stores ramp pictures so that a
 * repeated request returns the one already drawn. A caller can copy a preset out, derive the
 * drawing case from its anchors and ask for the picture at a size. Pictures are found by the
 * anchors' contents and not by palette position, so changing a preset leaves the stored ones as
 * they are. One mutex guards both presets and pictures.
 */
#include "outside/velmar2dcg/CALColorGradient.h"

#include <tuple>

namespace {

// The sixteen colours of the first palette row.
constexpr COLORREF kBase[16] = {RGB(0, 0, 0),     RGB(255, 255, 255), RGB(255, 0, 0),   RGB(0, 255, 0),
                                RGB(0, 0, 255),   RGB(255, 255, 0),   RGB(0, 255, 255), RGB(255, 0, 255),
                                RGB(128, 128, 128), RGB(192, 192, 192), RGB(128, 0, 0),  RGB(0, 128, 0),
                                RGB(0, 0, 128),   RGB(128, 128, 0),   RGB(0, 128, 128), RGB(128, 0, 128)};

void SetCorner(Anchor& a, COLORREF c) {
  a.m_Color = c;
  a.m_Alpha = 255;
  a.m_Enabled = 1;
}

}  // namespace

CCALColorGradient::CCALColorGradient() {
  for (int c = 0; c < kColumns; ++c) {
    Preset& solid = m_presets[0][c];
    solid.solid = true;
    solid.colour = kBase[c];
    // Rows 1 to 6: ramps from the column's colour to the colours of the following columns, top to
    // bottom (corners 0 and 9 at the top, 3 and 6 at the bottom).
    for (int r = 1; r < kRows; ++r) {
      Preset& p = m_presets[r][c];
      p.solid = false;
      p.colour = kBase[c];
      // The column wraps round: column 15 in row 6 takes colour (15 + 6) % 16 = 5.
      const COLORREF other = kBase[(c + r) % kColumns];
      SetCorner(p.anchors.m_Anchors[0], kBase[c]);
      // Odd rows give both top corners the column's colour and both bottom corners the other one.
      // Even rows put each colour on two diagonally opposite corners, 0 and 6 against 3 and 9.
      SetCorner(p.anchors.m_Anchors[9], r % 2 ? kBase[c] : other);
      SetCorner(p.anchors.m_Anchors[3], other);
      SetCorner(p.anchors.m_Anchors[6], r % 2 ? other : kBase[c]);
    }
  }
}

bool CCALColorGradient::GetPreset(int row, int column, Preset& out) const {
  if (row < 0 || row >= kRows || column < 0 || column >= kColumns) return false;
  std::lock_guard guard(m_lock);
  out = m_presets[row][column];
  return true;
}

bool CCALColorGradient::SetPreset(int row, int column, const Preset& preset) {
  if (row < 0 || row >= kRows || column < 0 || column >= kColumns) return false;
  std::lock_guard guard(m_lock);
  m_presets[row][column] = preset;
  return true;
}

int CCALColorGradient::DrawingCase(const AnchorInformation& anchors) {
  const Anchor* a = anchors.m_Anchors;
  // Only the number of enabled anchors on a side counts, not which of the two it is. With anchors
  // 4, 5 and 1 enabled, v is 2 and h is 1, which gives case 7.
  const int v = (a[4].m_Enabled != 0) + (a[5].m_Enabled != 0);
  const int h = (a[1].m_Enabled != 0) + (a[2].m_Enabled != 0);
  static constexpr int kCase[3][3] = {{0, 3, 4}, {1, 5, 6}, {2, 7, 8}};  // [vertical lines][horizontal lines]
  return kCase[v][h];
}

bool CCALColorGradient::Key::operator<(const Key& o) const {
  return std::tie(anchors, drawingCase, kind, width, height) <
         std::tie(o.anchors, o.drawingCase, o.kind, o.width, o.height);
}

std::shared_ptr<const CDib> CCALColorGradient::GetDib(const AnchorInformation& anchors, int drawingCase, int kind,
                                                      int width, int height) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&anchors);
  // The key copies all 192 bytes of the anchors, so a difference in any field, even an unused
  // byte, makes a separate picture. The kind is not passed to the drawing; it only keeps entries
  // apart.
  Key key{std::vector<uint8_t>(bytes, bytes + sizeof anchors), drawingCase, kind, width, height};
  std::lock_guard guard(m_lock);
  auto it = m_store.find(key);
  if (it != m_store.end()) return it->second;
  auto dib = std::make_shared<CDib>();
  // The lock is held while drawing, so two callers cannot draw the same ramp at once. A failed
  // drawing is not stored, and the next request tries again.
  if (!dib->CreateDibFromAnchor(width, height, anchors, drawingCase)) return nullptr;
  m_store.emplace(std::move(key), dib);
  return dib;
}

int CCALColorGradient::SearchAndResetDib(const AnchorInformation& anchors, int drawingCase, int kind) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&anchors);
  const std::vector<uint8_t> wanted(bytes, bytes + sizeof anchors);
  std::lock_guard guard(m_lock);
  // Returns how many sizes were dropped. Callers that still hold one of these pictures keep it
  // alive through their shared pointer.
  return int(std::erase_if(m_store, [&](const auto& kv) {
    return kv.first.anchors == wanted && kv.first.drawingCase == drawingCase && kv.first.kind == kind;
  }));
}

size_t CCALColorGradient::StoredCount() const {
  std::lock_guard guard(m_lock);
  return m_store.size();
}

CCALColorGradient& CCALColorGradient::Palette() {
  static CCALColorGradient palette;
  return palette;
}
