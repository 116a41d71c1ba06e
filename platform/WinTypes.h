/*
 * Gives non-Windows code the fixed-width types, packed-value helpers, GDI records and result codes
 * it needs to exchange data in Windows' binary form. The integer aliases name exact widths because
 * long is 64 bits on 64-bit Linux, which would change every record that holds a LONG or DWORD. The
 * assertions at the end stop the build if a record's size drifts, so a field may not be added,
 * reordered or widened without breaking stored data.
 */
#pragma once
// The plain Windows records and codes that stored files, board libraries and outline buffers use.
// Sizes and layouts are Windows' own so records read and write byte for byte.

#include <cstddef>
#include <cstdint>

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using INT = int32_t;
using UINT = uint32_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using CHAR = char;
using WCHAR = char16_t;
using BOOL = int32_t;
using BOOLEAN = uint8_t;
using FLOAT = float;
using HRESULT = int32_t;
using COLORREF = DWORD;
using LPARAM = intptr_t;
using WPARAM = uintptr_t;
using LRESULT = intptr_t;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Colour words are 0x00BBGGRR.
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) { return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16); }
// Red sits in the lowest byte: for 0x00332211 the red, green and blue values are 0x11, 0x22 and
// 0x33.
constexpr BYTE GetRValue(COLORREF c) { return BYTE(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return BYTE((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return BYTE((c >> 16) & 0xFF); }

constexpr WORD LOWORD(DWORD v) { return WORD(v & 0xFFFF); }
constexpr WORD HIWORD(DWORD v) { return WORD(v >> 16); }
// The low half comes first in the arguments: MAKELONG(0x5678, 0x1234) is 0x12345678, and LOWORD
// and HIWORD take it apart again.
constexpr DWORD MAKELONG(WORD lo, WORD hi) { return DWORD(lo) | (DWORD(hi) << 16); }

struct POINT {
  LONG x = 0;
  LONG y = 0;
};

struct SIZE {
  LONG cx = 0;
  LONG cy = 0;
};

// The right and bottom edges are exclusive, so the width is right - left with no 1 added.
struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
};

constexpr int LF_FACESIZE = 32;

// Five 4-byte fields and eight single bytes put the face name at offset 28, and its 32 bytes bring
// the record to 60.
struct LOGFONTA {
  LONG lfHeight = 0;
  LONG lfWidth = 0;
  LONG lfEscapement = 0;
  LONG lfOrientation = 0;
  LONG lfWeight = 0;
  BYTE lfItalic = 0;
  BYTE lfUnderline = 0;
  BYTE lfStrikeOut = 0;
  BYTE lfCharSet = 0;
  BYTE lfOutPrecision = 0;
  BYTE lfClipPrecision = 0;
  BYTE lfQuality = 0;
  BYTE lfPitchAndFamily = 0;
  // The terminating zero takes one of the 32 bytes, leaving 31 for the name.
  CHAR lfFaceName[LF_FACESIZE] = {};
};

// Font weights and character sets the records store.
constexpr LONG FW_DONTCARE = 0;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE SYMBOL_CHARSET = 2;

// Glyph outlines in GDI's native buffer layout.
struct FIXED {
  // The fraction comes first, so on a little-endian machine the pair reads as one 16.16 number.
  // The value is value + fract / 65536: 1.5 is value 1 with fract 0x8000, and -0.25 is value -1
  // with fract 0xC000.
  WORD fract = 0;
  SHORT value = 0;
};

struct MAT2 {
  FIXED eM11, eM12, eM21, eM22;
};

struct POINTFX {
  FIXED x, y;
};

// Opens one contour; cb counts the bytes of the header and the curves after it, so adding it to
// the header's address reaches the next contour.
struct TTPOLYGONHEADER {
  DWORD cb = 0;
  DWORD dwType = 0;
  POINTFX pfxStart;
};

struct TTPOLYCURVE {
  WORD wType = 0;
  WORD cpfx = 0;
  // Stands for cpfx points, not one. A curve takes 4 + 8 * cpfx bytes, 28 for three points, so
  // sizeof must not be used to step to the next curve.
  POINTFX apfx[1];
};

struct GLYPHMETRICS {
  UINT gmBlackBoxX = 0;
  UINT gmBlackBoxY = 0;
  POINT gmptGlyphOrigin;
  SHORT gmCellIncX = 0;
  SHORT gmCellIncY = 0;
};

constexpr DWORD TT_POLYGON_TYPE = 24;
constexpr WORD TT_PRIM_LINE = 1;
constexpr WORD TT_PRIM_QSPLINE = 2;
constexpr WORD TT_PRIM_CSPLINE = 3;
constexpr UINT GGO_METRICS = 0;
constexpr UINT GGO_BITMAP = 1;
constexpr UINT GGO_NATIVE = 2;
constexpr UINT GGO_BEZIER = 3;
constexpr DWORD GDI_ERROR = 0xFFFFFFFF;

// Result codes, with Windows' values.
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
// The cast turns the unsigned literal into a negative number, and that sign is what SUCCEEDED and
// FAILED test.
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001);
constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002);
constexpr HRESULT E_POINTER = HRESULT(0x80004003);
constexpr HRESULT E_ABORT = HRESULT(0x80004004);
constexpr HRESULT E_FAIL = HRESULT(0x80004005);
constexpr HRESULT E_UNEXPECTED = HRESULT(0x8000FFFF);
constexpr HRESULT E_ACCESSDENIED = HRESULT(0x80070005);
constexpr HRESULT E_HANDLE = HRESULT(0x80070006);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000E);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = HRESULT(0x80020003);
constexpr HRESULT DISP_E_TYPEMISMATCH = HRESULT(0x80020005);
constexpr HRESULT DISP_E_UNKNOWNNAME = HRESULT(0x80020006);
constexpr HRESULT DISP_E_EXCEPTION = HRESULT(0x80020009);
constexpr HRESULT DISP_E_BADPARAMCOUNT = HRESULT(0x8002000E);
// S_FALSE is 1 and therefore counts as success; compare with S_OK where the two must be told
// apart.
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// Wait results and time-outs, as the Win32 wait calls give them.
constexpr DWORD INFINITE = 0xFFFFFFFF;
// A wait on several objects returns this plus the index of the object, so a range has to be
// tested, not just equality.
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_ABANDONED_0 = 0x80;
constexpr DWORD WAIT_TIMEOUT = 0x102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

static_assert(sizeof(POINT) == 8);
static_assert(sizeof(SIZE) == 8);
static_assert(sizeof(RECT) == 16);
static_assert(sizeof(LOGFONTA) == 60);
static_assert(sizeof(FIXED) == 4);
static_assert(sizeof(MAT2) == 16);
static_assert(sizeof(POINTFX) == 8);
static_assert(sizeof(TTPOLYGONHEADER) == 16);
static_assert(sizeof(TTPOLYCURVE) == 12);
static_assert(sizeof(GLYPHMETRICS) == 20);
static_assert(offsetof(LOGFONTA, lfFaceName) == 28);
