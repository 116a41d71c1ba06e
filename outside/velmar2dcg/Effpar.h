#pragma once
// EFFPAR: the effect half of a text style (the other half is a LOGFONTA). The record is stored raw in
// message files, style documents and the font-style database, so every field sits at a fixed byte
// offset and the record is exactly 3680 bytes. Integers are 32-bit little-endian.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "outside/velmar2dcg/AnchorInformation.h"
#include "platform/Archive.h"
#include "platform/WinTypes.h"

class BitmapFontRecord;

constexpr int kEdgeCount = 6;       // edges 0 to 5
constexpr int kComponentCount = 7;  // component 0 is the face, 1 to 6 the edges
constexpr int kTexturePathSize = 255;

struct EFFPAR {
  // Face (the body of the characters).
  COLORREF m_FaceColor;          // 0x000
  int32_t m_PaletteMode;         // 0x004
  double m_HShear;               // 0x008
  double m_VShear;               // 0x010
  int32_t m_Rotation;            // 0x018 degrees
  int32_t m_HFlip;               // 0x01C
  int32_t m_VFlip;               // 0x020
  int32_t m_Reserved24;          // 0x024
  double m_Aspect;               // 0x028
  int32_t m_SampleRatio;         // 0x030 supersampling of glyph rendering (default 4)
  int32_t m_Filter;              // 0x034 horizontal filter × 256 + vertical filter
  int32_t m_AntiAlias;           // 0x038 (default 1)
  int32_t m_Transparency;        // 0x03C 0 to 100
  int32_t m_EdgeBlur;            // 0x040 the blur of the edge last edited
  int32_t m_FaceBlur;            // 0x044 0 to 100
  int32_t m_Leading;             // 0x048
  int32_t m_Kerning;             // 0x04C
  int32_t m_SpaceWidth;          // 0x050 pixels
  int32_t m_AutomationMarker;    // 0x054 set while automation applies the style
  // Edges.
  double m_EdgeHShear[kEdgeCount];          // 0x058
  double m_EdgeVShear[kEdgeCount];          // 0x088
  int32_t m_EdgeHFlip[kEdgeCount];          // 0x0B8
  int32_t m_EdgeVFlip[kEdgeCount];          // 0x0D0
  int32_t m_EdgeSize[kEdgeCount];           // 0x0E8 0 to 200
  int32_t m_EdgeAngle[kEdgeCount];          // 0x100 degrees
  int32_t m_EdgeFilter[kEdgeCount];         // 0x118
  int32_t m_EdgeType[kEdgeCount];           // 0x130 0 none, 1 border, 2 drop shadow, 3 offset
  COLORREF m_EdgeColor[kEdgeCount];         // 0x148
  int32_t m_EdgeTransparency[kEdgeCount];   // 0x160 0 to 100
  int32_t m_EdgeTransparencyDO[kEdgeCount]; // 0x178
  int32_t m_EdgeSoftness[kEdgeCount];       // 0x190 blur, 0 to 100
  int32_t m_EdgeExtra[5];                   // 0x1A8
  uint32_t m_BitmapFontLink;                // 0x1BC key of the linked BitmapFontRecord, 0 for none
  int32_t m_NumEdges;                       // 0x1C0 0 to 6
  BYTE m_StyleGuid[16];                     // 0x1C4
  int32_t m_Reserved1D4;                    // 0x1D4
  char m_EdgeTexture[kEdgeCount][kTexturePathSize];  // 0x1D8
  BYTE m_Pad7D2[2];                         // 0x7D2
  int32_t m_ApplyRequest;                   // 0x7D4
  char m_FaceTexture[kTexturePathSize];     // 0x7D8
  BYTE m_HasTexture[kComponentCount];       // 0x8D7 face, then edges 0 to 5
  BYTE m_Pad8DE[2];                         // 0x8DE
  // Texture section (copied whole to and from the font-style database).
  AnchorInformation m_FaceRamp;             // 0x8E0
  int32_t m_FaceDrawingCase;                // 0x9A0
  AnchorInformation m_EdgeRamp[kEdgeCount]; // 0x9A4
  int32_t m_EdgeDrawingCase[kEdgeCount];    // 0xE24
  int32_t m_HasRamp[kComponentCount];       // 0xE3C face, then edges 0 to 5
  BYTE m_Tail[8];                           // 0xE58

  static constexpr size_t kSize = 3680;
  static constexpr size_t kTextureSectionOffset = 0x8E0;
  static constexpr size_t kTextureSectionSize = 1400;
  static constexpr size_t kVersion1Offset = 8;   // a version-1 style held only these bytes
  static constexpr size_t kVersion1Size = 96;

  // The engine's default look: white face, aspect 1, edge 0 a 5-pixel black outline at 135 degrees.
  EFFPAR() { SetDefaults(0); }
  // Defaults for a canvas of `lines` lines: above 800 lines edge 0 is 14 pixels.
  void SetDefaults(int lines);
  void Clear() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

  // Raw bytes, as stored.
  const BYTE* Bytes() const { return reinterpret_cast<const BYTE*>(this); }
  BYTE* Bytes() { return reinterpret_cast<BYTE*>(this); }

  void SetBitmapFontPointer(BitmapFontRecord* record);
  BitmapFontRecord* GetBitmapFontPointer() const;

  // Sets the horizontal and vertical filter at once.
  void AntiFlicker(int horizontal, int vertical);
  int FilterH() const { return (m_Filter >> 8) & 0xFF; }
  int FilterV() const { return m_Filter & 0xFF; }

  // Brings every field into its range and terminates the texts; true when nothing had to change. Every
  // read of a stored style (a message, a style document, a database row) runs it.
  bool Validate();
  // Bounds the fields the layout of glyphs is worked out from: kerning and leading within ±1000 and
  // the space width within 0 to 1000 (pixels: the largest font size), the shears within ±5 (the style
  // page's range; NaN becomes 0). Every read of a stored style runs it; true when nothing changed.
  bool BoundLayout();
  static constexpr int32_t kMaxLayoutPixels = 1000;
  static constexpr double kMaxShear = 5.0;
  // Same look: every field but the identifiers (GUID, apply request, automation marker) equal.
  bool IsBasicallyTheSame(const EFFPAR& other) const;
  // Every field equal; texts compared up to their terminator.
  bool operator==(const EFFPAR& other) const;
  bool operator!=(const EFFPAR& other) const { return !(*this == other); }
  // True when an active edge throws the characters to the left (for the left margin of a row).
  bool IsAnyEdgeToTheLeft() const;
  // Pixels the edges add on each side of a glyph.
  int EdgeExtent() const;

  std::string FaceTexture() const { return std::string(m_FaceTexture, strnlen(m_FaceTexture, kTexturePathSize)); }
  std::string EdgeTexture(int edge) const;
  void SetFaceTexture(const std::string& path);
  void SetEdgeTexture(int edge, const std::string& path);

  // Stored form: the 3680 bytes. The bitmap-font link goes out as its key; on reading the key is kept as
  // read, for the caller to resolve through BitmapFontRecord::GetBitmapFont.
  template <class Ar>
  void Serialize(Ar& ar);
  // A version-1 style: 96 bytes from offset 8, everything else zero.
  template <class Ar>
  void SerializeVersion1(Ar& ar);
};

static_assert(sizeof(EFFPAR) == EFFPAR::kSize);
static_assert(std::is_trivially_copyable_v<EFFPAR>, "stored and copied as raw bytes");
static_assert(offsetof(EFFPAR, m_Aspect) == 0x28);
static_assert(offsetof(EFFPAR, m_SpaceWidth) == 0x50);
static_assert(offsetof(EFFPAR, m_EdgeSize) == 0xE8);
static_assert(offsetof(EFFPAR, m_EdgeAngle) == 0x100);
static_assert(offsetof(EFFPAR, m_EdgeType) == 0x130);
static_assert(offsetof(EFFPAR, m_EdgeColor) == 0x148);
static_assert(offsetof(EFFPAR, m_EdgeTransparency) == 0x160);
static_assert(offsetof(EFFPAR, m_EdgeSoftness) == 0x190);
static_assert(offsetof(EFFPAR, m_BitmapFontLink) == 0x1BC);
static_assert(offsetof(EFFPAR, m_NumEdges) == 0x1C0);
static_assert(offsetof(EFFPAR, m_StyleGuid) == 0x1C4);
static_assert(offsetof(EFFPAR, m_EdgeTexture) == 0x1D8);
static_assert(offsetof(EFFPAR, m_ApplyRequest) == 0x7D4);
static_assert(offsetof(EFFPAR, m_FaceTexture) == 0x7D8);
static_assert(offsetof(EFFPAR, m_HasTexture) == 0x8D7);
static_assert(offsetof(EFFPAR, m_FaceRamp) == 0x8E0);
static_assert(offsetof(EFFPAR, m_FaceDrawingCase) == 0x9A0);
static_assert(offsetof(EFFPAR, m_EdgeRamp) == 0x9A4);
static_assert(offsetof(EFFPAR, m_EdgeDrawingCase) == 0xE24);
static_assert(offsetof(EFFPAR, m_HasRamp) == 0xE3C);
static_assert(offsetof(EFFPAR, m_HasRamp) + sizeof(EFFPAR::m_HasRamp) ==
              EFFPAR::kTextureSectionOffset + EFFPAR::kTextureSectionSize);

// Brings a style's font into the range glyphs can be laid out in: a height and width of at most 1000
// pixels either way (the largest font size), angles within a turn, a weight within 0 to 1000, the face
// name terminated. Every read of a stored style runs it; true when nothing had to change.
bool BoundFont(LOGFONTA& font);
inline constexpr LONG kMaxFontPixels = 1000;

// Two LOGFONTA bytes-wise, the face name up to its terminator.
bool LogFontsEqual(const LOGFONTA& a, const LOGFONTA& b);
// True when the two font and effect pairs differ in anything.
bool FontStylesDifferent(const LOGFONTA& fontA, const EFFPAR& effA, const LOGFONTA& fontB, const EFFPAR& effB);

template <class Ar>
void EFFPAR::Serialize(Ar& ar) {
  if (ar.IsStoring()) {
    ar.Write(Bytes(), kSize);
    return;
  }
  if (ar.Remaining() < kSize) throw kesto::ArchiveException(kesto::ArchiveException::endOfFile, "style record cut short");
  ar.Read(Bytes(), kSize);
  Validate();
}

template <class Ar>
void EFFPAR::SerializeVersion1(Ar& ar) {
  if (ar.IsStoring()) {
    ar.Write(Bytes() + kVersion1Offset, kVersion1Size);
    return;
  }
  if (ar.Remaining() < kVersion1Size) throw kesto::ArchiveException(kesto::ArchiveException::endOfFile, "style record cut short");
  Clear();
  ar.Read(Bytes() + kVersion1Offset, kVersion1Size);
  Validate();
}
