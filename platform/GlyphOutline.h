#pragma once
// The GDI font calls glyph geometry is read through: fonts from logical fonts, memory device contexts,
// glyph outlines in GDI's native buffer layout (polygon headers with 16.16 points, then line,
// quadratic and cubic curve records), glyph metrics, glyph indices and text metrics.
//
// Faces come from fontconfig (which substitutes as GDI does: Arial becomes Liberation Sans) and are
// read by FreeType. Outlines are unhinted. A font whose em height equals the face's design em
// (lfHeight = -unitsPerEm) gives outlines in exact design units.
//
// Handles are numbers, never pointers: a deleted or made-up handle is refused (GDI_ERROR, FALSE, null).
// Every call is safe from any thread; one device context should be used by one thread at a time.

#include <cstdint>
#include <string>

#include "platform/WinTypes.h"

namespace kesto {

using HGDIOBJ = void*;
using HFONT = HGDIOBJ;
using HDC = void*;

constexpr UINT GGO_GLYPH_INDEX = 0x80;
constexpr UINT GGO_UNHINTED = 0x100;

struct TEXTMETRICA {
  LONG tmHeight = 0;
  LONG tmAscent = 0;
  LONG tmDescent = 0;
  LONG tmInternalLeading = 0;
  LONG tmExternalLeading = 0;
  LONG tmAveCharWidth = 0;
  LONG tmMaxCharWidth = 0;
  LONG tmWeight = 0;
  LONG tmOverhang = 0;
  LONG tmDigitizedAspectX = 0;
  LONG tmDigitizedAspectY = 0;
  BYTE tmFirstChar = 0;
  BYTE tmLastChar = 0;
  BYTE tmDefaultChar = 0;
  BYTE tmBreakChar = 0;
  BYTE tmItalic = 0;
  BYTE tmUnderlined = 0;
  BYTE tmStruckOut = 0;
  BYTE tmPitchAndFamily = 0;
  BYTE tmCharSet = 0;
};
static_assert(sizeof(TEXTMETRICA) == 56);

// tmPitchAndFamily bits.
constexpr BYTE TMPF_FIXED_PITCH = 0x01;  // set when the font is NOT fixed pitch, as in GDI
constexpr BYTE TMPF_VECTOR = 0x02;
constexpr BYTE TMPF_TRUETYPE = 0x04;

struct PANOSE {
  BYTE bytes[10] = {};
};

// The outline text metrics. As in GDI the four name fields hold byte offsets from the start of the
// record to NUL-terminated strings that follow it in the caller's buffer.
struct OUTLINETEXTMETRICA {
  UINT otmSize = 0;
  TEXTMETRICA otmTextMetrics;
  BYTE otmFiller = 0;
  PANOSE otmPanoseNumber;
  UINT otmfsSelection = 0;
  UINT otmfsType = 0;
  int otmsCharSlopeRise = 0;
  int otmsCharSlopeRun = 0;
  int otmItalicAngle = 0;
  UINT otmEMSquare = 0;
  int otmAscent = 0;
  int otmDescent = 0;
  UINT otmLineGap = 0;
  UINT otmsCapEmHeight = 0;
  UINT otmsXHeight = 0;
  RECT otmrcFontBox;
  int otmMacAscent = 0;
  int otmMacDescent = 0;
  UINT otmMacLineGap = 0;
  UINT otmusMinimumPPEM = 0;
  POINT otmptSubscriptSize;
  POINT otmptSubscriptOffset;
  POINT otmptSuperscriptSize;
  POINT otmptSuperscriptOffset;
  UINT otmsStrikeoutSize = 0;
  int otmsStrikeoutPosition = 0;
  int otmsUnderscoreSize = 0;
  int otmsUnderscorePosition = 0;
  uintptr_t otmpFamilyName = 0;
  uintptr_t otmpFaceName = 0;
  uintptr_t otmpStyleName = 0;
  uintptr_t otmpFullName = 0;
};

struct GCP_RESULTSW {
  DWORD lStructSize = sizeof(GCP_RESULTSW);
  WCHAR* lpOutString = nullptr;
  UINT* lpOrder = nullptr;
  int* lpDx = nullptr;
  int* lpCaretPos = nullptr;
  char* lpClass = nullptr;
  WCHAR* lpGlyphs = nullptr;
  UINT nGlyphs = 0;
  int nMaxFit = 0;
};

// Resolves the face through fontconfig; null when no font file serves it.
HFONT CreateFontIndirectA(const LOGFONTA* logFont);
// The same for a face already resolved to a file (and face index inside it); null when FreeType
// cannot read it.
HFONT CreateFontFromFile(const LOGFONTA& logFont, const std::string& file, int faceIndex);
// The file and face index a font was made from; false for a bad handle.
bool GetFontFile(HFONT font, std::string* file, int* faceIndex);

HDC CreateCompatibleDC(HDC reference);
BOOL DeleteDC(HDC dc);
// Selects a font into the context and answers the one selected before (null the first time); null
// and no change for a bad handle.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// A font still selected into a context stays usable there until it is replaced.
BOOL DeleteObject(HGDIOBJ object);

// GGO_METRICS or GGO_NATIVE, optionally with GGO_GLYPH_INDEX and GGO_UNHINTED. With no buffer (or a
// size of 0) answers the bytes the outline needs; otherwise fills the buffer and answers the bytes
// written. GDI_ERROR for a bad context, no selected font, a null metrics pointer or matrix, an unknown
// format, an unknown glyph index or a buffer too small. Codes of the A form below 256 are
// Windows-1252 characters; larger codes are taken as UTF-16 units.
DWORD GetGlyphOutlineA(HDC dc, UINT code, UINT format, GLYPHMETRICS* metrics, DWORD bufferSize, void* buffer,
                       const MAT2* matrix);
DWORD GetGlyphOutlineW(HDC dc, UINT code, UINT format, GLYPHMETRICS* metrics, DWORD bufferSize, void* buffer,
                       const MAT2* matrix);

// Glyph indices (results->lpGlyphs, up to nGlyphs) and advances (lpDx) for the characters; answers the
// extent as MAKELONG(width, height), 0 on failure. A character the face lacks gets glyph index 0.
DWORD GetCharacterPlacementW(HDC dc, const WCHAR* text, int count, int maxExtent, GCP_RESULTSW* results,
                             DWORD flags);

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);
// With no buffer answers the bytes needed (record and names); 0 on failure.
UINT GetOutlineTextMetricsA(HDC dc, UINT bufferSize, OUTLINETEXTMETRICA* metrics);

}  // namespace kesto
