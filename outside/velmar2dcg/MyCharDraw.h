#pragma once
// Single characters built for previews: the face and edges of one character as 8-bit coverage masks,
// coded as runs, with the colours, pictures and texture switches the caller draws them with.

#include <cstdint>
#include <memory>
#include <vector>

#include "outside/velmar2dcg/Effpar.h"
#include "platform/WinTypes.h"

class CDib;

// One coverage mask: `rowLength` bytes per row (the row step), `height` rows, `bytesPerPixel` 1. Made
// raw; CompressData codes it as runs (the 8-bit run-length scheme of Windows bitmaps, the value being
// the coverage): n v for n pixels of v; 0 0 end of row; 0 1 end of mask; 0 n (n >= 3) for n literal
// bytes, padded to an even count.
class CVlm2dCGCharPByte {
public:
  CVlm2dCGCharPByte(int rowLength, int height, std::vector<uint8_t> coverage);

  void CompressData();
  bool IsCompressed() const { return m_compressed; }
  // The coverage decoded from runs (or the raw bytes), rowLength × height; empty for a malformed code.
  static std::vector<uint8_t> DecodeRuns(const std::vector<uint8_t>& runs, int rowLength, int height);

  int m_rowLength;
  int m_height;
  int m_byteCount;
  int m_bytesPerPixel = 1;
  std::vector<uint8_t> m_bytes;
  int m_left = 0, m_top = 0;  // the mask's corner relative to the pen on the baseline

private:
  bool m_compressed = false;
};

// The edge masks of a character, innermost first.
class CVlm2dCGCharPByteArray {
public:
  int GetSize() const { return int(m_masks.size()); }
  CVlm2dCGCharPByte* GetAt(int i) const { return i >= 0 && i < GetSize() ? m_masks[size_t(i)].get() : nullptr; }
  void Add(std::unique_ptr<CVlm2dCGCharPByte> mask) { m_masks.push_back(std::move(mask)); }

private:
  std::vector<std::unique_ptr<CVlm2dCGCharPByte>> m_masks;
};

// A list of characters (UTF-16 units) a caller collects.
class CUnicodes {
public:
  void Add(char16_t code) { m_codes.push_back(code); }
  void Clear() { m_codes.clear(); }
  const std::vector<char16_t>& Codes() const { return m_codes; }

private:
  std::vector<char16_t> m_codes;
};

class CMyCharDraw {
public:
  static constexpr int kEdges = 6;
  explicit CMyCharDraw(void* dc) : m_dc(dc) {}

  void SetColors(COLORREF face, COLORREF background, const COLORREF edges[kEdges]);
  // Pictures (not owned) the face and the edges are filled with; `flag` switches them on.
  void SetFaceDibsection(CDib* picture, bool flag);
  void SetEdgeDibsection(CDib* picture, bool flag);
  void SetTextureFlag(bool face, bool edges);

  // Builds one character (a Windows-1252 byte unless `utf16`): the face mask and the edge masks, run
  // coded, which the caller deletes. `rect` in: the cell the character may use (unused when empty);
  // out: the union of the masks relative to the pen. `origin` gets the face mask's corner, `advance` the
  // pen's step. The character goes to `unicodes` when one is given. False with no face mask.
  bool create_char(unsigned code, bool utf16, const LOGFONTA& font, const EFFPAR& eff, CVlm2dCGCharPByte** face,
                   CVlm2dCGCharPByteArray** edges, RECT* rect, POINT* origin, POINT* advance, CUnicodes* unicodes);

  COLORREF FaceColor() const { return m_face; }
  COLORREF BackgroundColor() const { return m_background; }
  COLORREF EdgeColor(int i) const { return i >= 0 && i < kEdges ? m_edges[i] : 0; }
  CDib* FacePicture() const { return m_faceDibOn ? m_faceDib : nullptr; }
  CDib* EdgePicture() const { return m_edgeDibOn ? m_edgeDib : nullptr; }
  bool FaceTextured() const { return m_faceTexture; }
  bool EdgesTextured() const { return m_edgeTexture; }

private:
  void* m_dc;
  COLORREF m_face = 0xFFFFFF, m_background = 0;
  COLORREF m_edges[kEdges] = {};
  CDib* m_faceDib = nullptr;
  CDib* m_edgeDib = nullptr;
  bool m_faceDibOn = false, m_edgeDibOn = false;
  bool m_faceTexture = false, m_edgeTexture = false;
};
