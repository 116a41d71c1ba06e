#pragma once
// The CAL colours: the program's palette of eight colours (CAL colours 1 to 8 are slots 0 to 7), each
// with a face colour, an edge colour and an opacity; and the cache of the CAL colour of each style, the
// colour a character of that style shows as (its face colour, and whether the face is something other
// than a solid colour).

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "outside/velmar2dcg/MyElementObj.h"
#include "platform/WinTypes.h"

class CCALPalette {
public:
  static constexpr int kSlots = 8;
  struct Slot {
    COLORREF face = 0, edge = 0;
    int opacity = 255;
  };

  // Red, magenta, blue, cyan, yellow, green, white and black faces with black edges (white for black).
  CCALPalette();

  // Colours are Windows colour values (red in the low byte); a slot outside 0 to 7 reads as black.
  COLORREF FaceColor(int slot) const;
  COLORREF EdgeColor(int slot) const;
  int Opacity(int slot) const;
  // False for a slot outside 0 to 7; the opacity is kept within 0 to 255.
  bool SetFaceColor(int slot, COLORREF colour, int opacity = 255);
  bool SetEdgeColor(int slot, COLORREF colour);

  // The program's palette.
  static CCALPalette& Program();

private:
  mutable std::mutex m_lock;
  std::array<Slot, kSlots> m_slots;
};

// The CAL colour of a style: its face colour, a non-zero `gradient` when the face is a ramp or a
// texture, the first edge's colour and the face's opacity (0 to 255).
struct CALColor {
  COLORREF face = 0;
  int32_t gradient = 0;
  COLORREF edge = 0;
  int32_t opacity = 255;
};

class CCALColorCache {
public:
  // The CAL colour of a character's style (black for an element without one), worked out once per style.
  CALColor GetCALColor(const CMyElementObj& element);
  CALColor GetCALColor(const StylePtr& style);
  size_t Size() const;
  // The cache of the process.
  static CCALColorCache& Cache();

private:
  static CALColor Make(const EFFPAR& effects);
  mutable std::mutex m_lock;
  // Styles that are gone leave their entries, which are dropped when the cache is next filled.
  std::map<const CTextStyle*, std::pair<std::weak_ptr<const CTextStyle>, CALColor>> m_colors;
};
