#pragma once
// A logical font resolved to a font file: the face that glyph outlines and metrics are read from.
// Face names go through fontconfig, which substitutes as GDI does (Arial becomes Liberation Sans).

#include <string>

#include "platform/GlyphOutline.h"
#include "platform/WinTypes.h"

class CFont {
public:
  CFont() = default;
  ~CFont();
  CFont(const CFont&) = delete;
  CFont& operator=(const CFont&) = delete;

  // Resolves the face; false when no font file can be found for it.
  bool CreateFontIndirect(const LOGFONTA& logFont);
  bool IsCreated() const { return !m_file.empty(); }

  const LOGFONTA& GetLogFont() const { return m_logFont; }
  const std::string& GetFile() const { return m_file; }
  int GetFaceIndex() const { return m_faceIndex; }
  // The family fontconfig picked, which differs from the asked face when it substituted.
  const std::string& GetFamily() const { return m_family; }
  // The font handle device contexts select; null until the face is resolved.
  kesto::HFONT GetSafeHandle() const { return m_handle; }

private:
  LOGFONTA m_logFont;
  std::string m_file;
  std::string m_family;
  int m_faceIndex = 0;
  kesto::HFONT m_handle = nullptr;
};
