#pragma once
// The gradient palette: 7 rows of 16 preset fills (solid colours and colour ramps), the drawing case a
// ramp's anchors call for, and a store of ramp pictures made from anchors, shared by every style that
// uses the same ramp.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "outside/velmar2dcg/Dib.h"

class CCALColorGradient {
public:
  static constexpr int kRows = 7;
  static constexpr int kColumns = 16;

  struct Preset {
    bool solid = true;
    COLORREF colour = 0;
    int alpha = 255;  // 0 to 255
    AnchorInformation anchors;
  };

  CCALColorGradient();

  // The preset at row, column; false outside the palette.
  bool GetPreset(int row, int column, Preset& out) const;
  bool SetPreset(int row, int column, const Preset& preset);

  // The drawing case that the enabled side anchors give: vertical lines from anchors 4 and 5,
  // horizontal lines from anchors 1 and 2.
  static int DrawingCase(const AnchorInformation& anchors);

  // The ramp picture for anchors, case and component kind (0 face, 1 edge) at a size, made once.
  std::shared_ptr<const CDib> GetDib(const AnchorInformation& anchors, int drawingCase, int kind, int width, int height);
  // Drops the stored pictures of that ramp (every size), so the next use draws it again.
  int SearchAndResetDib(const AnchorInformation& anchors, int drawingCase, int kind);
  size_t StoredCount() const;

  // The palette of the process.
  static CCALColorGradient& Palette();

private:
  struct Key {
    std::vector<uint8_t> anchors;
    int drawingCase, kind, width, height;
    bool operator<(const Key& o) const;
  };
  mutable std::mutex m_lock;
  Preset m_presets[kRows][kColumns];
  std::map<Key, std::shared_ptr<const CDib>> m_store;
};
