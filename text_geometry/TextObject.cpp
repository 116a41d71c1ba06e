/*
 * Keeps the settings that extruded text is built from, marks the geometry stale when they change,
 * and archives them. The geometry setters return early when nothing changes; otherwise they store
 * the value and raise the invalid flag in m_textFlags, and nothing here rebuilds the mesh.
 * GetExtrusionData turns the settings into construction parameters on request. The font is held by
 * a plain pointer that this class does not free, and one process-wide switch decides whether
 * stored records carry meshes.
 */
#include "text_geometry/TextObject.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

namespace {
std::atomic<int> g_saveMeshes{0};

// NaN counts as equal, so SetCornerDepth treats a NaN depth as no change and ignores it.
bool EqualOrNaN(double a, double b) { return std::isnan(a) || std::isnan(b) || a == b; }
}  // namespace

CTextObject::CTextObject() {
  // Takes the flags from 0x10000000 to 0x10000001, so a new object starts out invalid and is due
  // its first build.
  SetAdjustSpacingForCorners();
  SetScale(CVector(0.5, 0.5, 0));
  CalculateMaximumCornerDepth();
}

CTextObject::CTextObject(const CTextObject& other) : CMeshObject(other) {
  Copy(other);
}

CTextObject& CTextObject::operator=(const CTextObject& other) {
  if (this == &other) return *this;
  CMeshObject::operator=(other);
  Copy(other);
  return *this;
}

const kesto::ArchiveClass& CTextObject::RuntimeClass() {
  static const kesto::ArchiveClass cls{"CTextObject", kSchema, &CTextObject::CreateObject,
                                       &CMeshObject::RuntimeClass()};
  return cls;
}

void CTextObject::SetSaveMeshes() { g_saveMeshes = 1; }

int CTextObject::ShouldSaveMeshes() { return g_saveMeshes; }

// The flags are copied whole, so the other object's invalid bit comes along; the font pointer is
// shared, not cloned.
void CTextObject::Copy(const CTextObject& other) {
  m_cornerDepth = other.m_cornerDepth;
  m_cornerLocation = other.m_cornerLocation;
  m_cornerStyle = other.m_cornerStyle;
  m_curveSmoothness = other.m_curveSmoothness;
  m_fontData = other.m_fontData;
  m_interCharacterSpacing = other.m_interCharacterSpacing;
  m_interLineSpacing = other.m_interLineSpacing;
  m_justification = other.m_justification;
  m_maximumCornerDepth = other.m_maximumCornerDepth;
  m_textFlags = other.m_textFlags;
  m_unicode = other.m_unicode;
}

void CTextObject::SetCornerDepth(float depth) {
  if (EqualOrNaN(depth, m_cornerDepth)) return;
  m_cornerDepth = depth;
  SetGeometryInvalid();
}

void CTextObject::SetCornerLocation(int location) {
  if (location == m_cornerLocation) return;
  m_cornerLocation = location;
  SetGeometryInvalid();
}

void CTextObject::SetCornerStyle(int style) {
  if (style == m_cornerStyle) return;
  m_cornerStyle = style;
  SetGeometryInvalid();
}

void CTextObject::SetCurveSmoothness(unsigned smoothness) {
  // Clamped before comparing, so 40 given while 32 is stored changes nothing.
  smoothness = std::min(smoothness, kMaxCurveSmoothness);
  if (smoothness == m_curveSmoothness) return;
  m_curveSmoothness = smoothness;
  SetGeometryInvalid();
}

// Compares pointers only: a change inside the same font has to be announced with
// SetGeometryInvalid.
void CTextObject::SetFontData(CFontData* font) {
  if (font == m_fontData) return;
  m_fontData = font;
  SetGeometryInvalid();
}

void CTextObject::SetScale(const CVector& scale) {
  // A stored NaN would match anything, so the last test lets a new scale replace it.
  bool same = EqualOrNaN(scale.x, m_scale.x) && EqualOrNaN(scale.y, m_scale.y) &&
              EqualOrNaN(scale.z, m_scale.z) && !m_scale.IsNaN();
  if (same) return;
  m_scale = scale;
  SetGeometryInvalid();
}

void CTextObject::SetName(const std::string& name, bool unicode) {
  if (name == m_name) return;
  SetGeometryInvalid();
  m_name = name;
  m_unicode = unicode;
  if (unicode)
    m_textFlags |= UnicodeFlag;
  else
    m_textFlags &= ~uint32_t(UnicodeFlag);
}

void CTextObject::ChangeTextFlag(uint32_t bit, bool on) {
  bool isOn = (m_textFlags & bit) != 0;
  if (isOn == on) return;
  if (on)
    m_textFlags |= bit;
  else
    m_textFlags &= ~bit;
  SetGeometryInvalid();
}

// A scale of (0.5, 0.5, 0.2) gives 0.1. SetScale leaves the stored value alone, so call this again
// after changing the scale.
int CTextObject::CalculateMaximumCornerDepth() {
  m_maximumCornerDepth = float(std::min({m_scale.x / 2, m_scale.y / 2, m_scale.z / 2}));
  return 1;
}

float CTextObject::GetAllowableCornerDepth() const {
  if (ShouldSquareCorners()) return 0;
  // Depth 0.03 with z 0.04 and corners on both faces: the limit is 0.02, so 0.02 is returned.
  double limit = m_scale.z;
  if (IsBothFaces()) limit /= 2;
  return float(std::min(double(m_cornerDepth), limit));
}

// Also true for an empty name; a tab counts as text.
bool CTextObject::IsNameEmpty() const {
  return m_name.find_first_not_of("\r\n ") == std::string::npos;
}

ExtrusionData CTextObject::GetExtrusionData() const {
  ExtrusionData data;
  data.m_scale = CSVector(float(m_scale.x), float(m_scale.y), float(m_scale.z));
  data.m_cornerDepth = GetAllowableCornerDepth();
  if (ShouldScaleCorners()) data.SetScaleCorners();
  data.CalculateHeights();
  return data;
}

void CTextObject::Serialize(kesto::Archive& ar) {
  using kesto::ArchiveException;
  if (ar.IsStoring()) {
    // Checked first so that a refused record leaves nothing half written.
    if (!m_fontData) throw ArchiveException(ArchiveException::generic, "a text object is stored without a font");
    ar << DWORD(kSchema);
    // Settled before the mesh record is written, since what that record holds depends on this
    // flag.
    if (ShouldSaveMeshes())
      SetSaveMesh();
    else
      ClearSaveMesh();
    CMeshObject::Serialize(ar);
    ar << m_cornerDepth << LONG(m_cornerLocation) << LONG(m_cornerStyle) << DWORD(m_curveSmoothness);
    m_fontData->Serialize(ar);
    ar << m_maximumCornerDepth << DWORD(m_textFlags) << m_interCharacterSpacing << m_interLineSpacing
       << LONG(m_justification);
    return;
  }
  DWORD schema = 0;
  ar >> schema;
  ExpectSchema(schema, kSchema, "CTextObject");
  DeserializeVersion1(ar);
}

// The read order must mirror the storing branch of Serialize field by field. A throw part way
// leaves the fields read so far changed.
void CTextObject::DeserializeVersion1(kesto::Archive& ar) {
  CMeshObject::Serialize(ar);
  LONG location = 0, style = 0, justification = 0;
  DWORD smoothness = 0, flags = 0;
  ar >> m_cornerDepth >> location >> style >> smoothness;
  m_cornerLocation = location;
  m_cornerStyle = style;
  // Every curve of every glyph is cut into this many steps: more is a broken record, not a finer letter.
  if (smoothness > kMaxCurveSmoothness)
    throw kesto::ArchiveException(kesto::ArchiveException::badFormat, "bad format: curve smoothness out of range");
  m_curveSmoothness = smoothness;
  // Held by unique_ptr so that a throw while reading frees the new font; m_fontData changes only
  // after the font has been read.
  auto font = std::make_unique<CFontData>();
  font->Serialize(ar);
  m_fontData = font.release();  // the caller owns it, as every font a text object points at
  ar >> m_maximumCornerDepth >> flags >> m_interCharacterSpacing >> m_interLineSpacing >> justification;
  m_textFlags = flags;
  m_justification = justification;
  // m_unicode has no field of its own in the record, so it is derived from the flag.
  m_unicode = (m_textFlags & UnicodeFlag) != 0;
}
