#pragma once
// The font enumeration records a font description is stored with, in Windows' own layouts so that the
// 156 and 72 bytes go to and from files unchanged.

#include <cstddef>

#include "platform/WinTypes.h"

constexpr int LF_FULLFACESIZE = 64;

struct ENUMLOGFONTA {
  LOGFONTA elfLogFont;
  BYTE elfFullName[LF_FULLFACESIZE] = {};
  BYTE elfStyle[LF_FACESIZE] = {};
};

struct NEWTEXTMETRICA {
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
  DWORD ntmFlags = 0;
  UINT ntmSizeEM = 0;
  UINT ntmCellHeight = 0;
  UINT ntmAvgWidth = 0;
};

static_assert(sizeof(ENUMLOGFONTA) == 156);
static_assert(sizeof(NEWTEXTMETRICA) == 72);
static_assert(offsetof(NEWTEXTMETRICA, ntmFlags) == 56);
static_assert(offsetof(NEWTEXTMETRICA, ntmSizeEM) == 60);
