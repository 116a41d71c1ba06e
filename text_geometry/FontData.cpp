/*
 * Keeps an enumerated font's records as raw blocks, compares and archives them, and makes fonts
 * from them. Both font makers start from the stored logical font, change its height and width, and
 * pass it to MakeFont. Storing and loading use the same field order, so a change to one side needs
 * the same change on the other.
 */
#include "text_geometry/FontData.h"

#include <cstring>

using kesto::Archive;

CFontData::CFontData(const ENUMLOGFONTA* font, const NEWTEXTMETRICA* metrics) {
  // Zeroing comes first so that the early return on a null argument still leaves defined records.
  CommonConstruct();
  if (!font || !metrics) return;
  std::memcpy(&m_font, font, sizeof(m_font));
  std::memcpy(&m_metrics, metrics, sizeof(m_metrics));
  m_name.assign(reinterpret_cast<const char*>(m_font.elfFullName),
                strnlen(reinterpret_cast<const char*>(m_font.elfFullName), LF_FULLFACESIZE));
}

CFontData& CFontData::operator=(const CFontData& other) {
  if (this == &other) return *this;
  // The base assignment is needed because Copy leaves the named-object part alone.
  CNamedObject::operator=(other);
  Copy(other);
  return *this;
}

void CFontData::CommonConstruct() {
  // Clears padding too, so the raw bytes written by Serialize do not start out indeterminate.
  std::memset(static_cast<void*>(&m_font), 0, sizeof(m_font));
  m_fontType = 0;
  std::memset(static_cast<void*>(&m_metrics), 0, sizeof(m_metrics));
}

void CFontData::Copy(const CFontData& other) {
  std::memcpy(&m_font, &other.m_font, sizeof(m_font));
  m_fontType = other.m_fontType;
  std::memcpy(&m_metrics, &other.m_metrics, sizeof(m_metrics));
}

bool CFontData::operator==(const CFontData& other) const {
  // The face name comparison is case-sensitive and stops at the terminator, so leftover bytes
  // behind it do not matter.
  const LOGFONTA& a = m_font.elfLogFont;
  const LOGFONTA& b = other.m_font.elfLogFont;
  return a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth && a.lfEscapement == b.lfEscapement &&
         a.lfOrientation == b.lfOrientation && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
         a.lfUnderline == b.lfUnderline && a.lfStrikeOut == b.lfStrikeOut && a.lfCharSet == b.lfCharSet &&
         a.lfOutPrecision == b.lfOutPrecision && a.lfClipPrecision == b.lfClipPrecision &&
         a.lfQuality == b.lfQuality && a.lfPitchAndFamily == b.lfPitchAndFamily &&
         strncmp(a.lfFaceName, b.lfFaceName, LF_FACESIZE) == 0;
}

LOGFONTA CFontData::ConstructionLogFont() const {
  LOGFONTA lf = m_font.elfLogFont;
  // A negative height asks for the em size rather than the cell height: an em square of 2048 gives
  // -2048, one pixel per font unit. The cast comes before the minus because the em square is
  // unsigned.
  lf.lfHeight = -LONG(GetEMSquare());
  lf.lfWidth = 0;
  return lf;
}

CFont* CFontData::MakeFont(const LOGFONTA& logFont) {
  auto font = std::make_unique<CFont>();
  // On failure the unique_ptr frees the font; on success release hands it to the caller.
  if (!font->CreateFontIndirect(logFont)) return nullptr;
  return font.release();
}

CFont* CFontData::CreateConstructionFont() const { return MakeFont(ConstructionLogFont()); }

CFont* CFontData::CreateDisplayFont(int height) const {
  LOGFONTA lf = m_font.elfLogFont;
  lf.lfHeight = height;
  lf.lfWidth = 0;
  return MakeFont(lf);
}

void CFontData::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    ar << DWORD(kSchema);
    CNamedObject::Serialize(ar);
    ar.Write(&m_font, sizeof(m_font));
    ar << m_fontType;
    ar.Write(&m_metrics, sizeof(m_metrics));
    return;
  }
  DWORD schema = 0;
  ar >> schema;
  // The schema is checked before the body is read, since the layout that follows depends on it.
  ExpectSchema(schema, 1, "CFontData");
  DeserializeVersion1(ar);
}

void CFontData::DeserializeVersion1(Archive& ar) {
  CNamedObject::Serialize(ar);
  ar.Read(&m_font, sizeof(m_font));
  ar >> m_fontType;
  // The em square is validated after the whole record is read; 16384 itself passes and 16385
  // throws, with the fields already overwritten by then.
  ar.Read(&m_metrics, sizeof(m_metrics));
  // Outline fonts have at most 16384 units to the em; the font is made that many pixels high.
  if (m_metrics.ntmSizeEM > kMaxEMSquare)
    throw kesto::ArchiveException(kesto::ArchiveException::badFormat, "bad format: font em square out of range");
}

const kesto::ArchiveClass& CFontData::RuntimeClass() {
  // Built on first use, which avoids depending on the initialisation order of static objects
  // across source files.
  static const kesto::ArchiveClass cls{"CFontData", kSchema, &CFontData::CreateObject, &CNamedObject::RuntimeClass()};
  return cls;
}
