#pragma once
// One font as the font enumeration reported it: the logical font with full name and style, the font
// type word and the text metrics. Text objects point at one; glyphs are read in its construction font.

#include <memory>

#include "text_geometry/Font.h"
#include "text_geometry/FontRecords.h"
#include "text_geometry/NamedObject.h"

class CFontData : public CNamedObject {
public:
  static constexpr UINT kSchema = 1;

  CFontData() { CommonConstruct(); }
  // Copies both records and takes the full name as the name; stays empty when either is null.
  CFontData(const ENUMLOGFONTA* font, const NEWTEXTMETRICA* metrics);
  CFontData(const CFontData& other) : CNamedObject(other) { Copy(other); }
  CFontData& operator=(const CFontData& other);

  void CommonConstruct();
  // The font records and the type word, not the names.
  void Copy(const CFontData& other);

  const char* GetName() const { return m_name.c_str(); }
  const ENUMLOGFONTA* GetEnumLogFont() const { return &m_font; }
  ENUMLOGFONTA* GetEnumLogFont() { return &m_font; }
  const NEWTEXTMETRICA* GetTextMetricsA() const { return &m_metrics; }
  NEWTEXTMETRICA* GetTextMetricsA() { return &m_metrics; }
  DWORD GetFontType() const { return m_fontType; }
  void SetFontType(DWORD type) { m_fontType = type; }
  static constexpr unsigned kMaxEMSquare = 16384;
  unsigned GetEMSquare() const { return m_metrics.ntmSizeEM; }

  // Equal when the logical fonts match (sizes, weight, the byte fields and the face name); names,
  // metrics and the type word take no part.
  bool operator==(const CFontData& other) const;
  bool operator!=(const CFontData& other) const { return !(*this == other); }

  // The font glyph outlines are read in: height minus the em square, width 0. Caller owns it; null when
  // the face cannot be resolved.
  CFont* CreateConstructionFont() const;
  // The same at the given height (sign kept), for font lists.
  CFont* CreateDisplayFont(int height) const;
  // The logical font either of the above asks for.
  LOGFONTA ConstructionLogFont() const;

  // Record: schema word 1, the named-object record, 156 bytes of font, the type word, 72 bytes of metrics.
  void Serialize(kesto::Archive& ar) override;
  void DeserializeVersion1(kesto::Archive& ar);

  static const kesto::ArchiveClass& RuntimeClass();
  const kesto::ArchiveClass& GetRuntimeClass() const override { return RuntimeClass(); }
  static kesto::ArchiveObject* CreateObject() { return new CFontData; }

private:
  static CFont* MakeFont(const LOGFONTA& logFont);

  ENUMLOGFONTA m_font;
  DWORD m_fontType = 0;
  NEWTEXTMETRICA m_metrics;
};
