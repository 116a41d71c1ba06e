/*
 * Works out how each image effect deforms the picture. GridSize chooses how finely the picture is
 * cut, and Shape then alters the flat grid for a progress p from 0 to 1. Effects made of pieces
 * move whole cells, with repeatable noise for scatter and EffectDelayed for staggered starts.
 * Bends work corner by corner from the corner's own position, so corners of neighbouring cells
 * that lie together stay together. The Shape methods expect a freshly built grid centred on the
 * origin, since they read the flat coordinates and add to or multiply what they find.
 * MakeImageEffect creates the effects by type id.
 */
#include "effects/ImageEffects.h"

#include <algorithm>
#include <cmath>

namespace kesto {

namespace {

constexpr double kEffectTwoPi = 2.0 * M_PI;

// A fixed pseudo-random number in [0, 1) for a cell, so that every frame scatters the pieces alike.
double EffectCellNoise(int32_t column, int32_t row, uint32_t salt) {
  // Unsigned arithmetic wraps on overflow by definition, so the same cell and salt give the same
  // number each time. Different salts give one cell several unrelated-looking values.
  uint32_t h = uint32_t(column) * 73856093u ^ uint32_t(row) * 19349663u ^ salt * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  // Keeps the low 24 bits and divides by 2 to the power 24, so the result can be 0 but stays below
  // 1.
  return double(h & 0xFFFFFF) / double(0x1000000);
}

// The progress of a piece that starts late by `delay` (0 to stagger) and still ends at p = 1.
double EffectDelayed(double p, double delay, double stagger) {
  // With a stagger of 0.5 and a delay of 0.25, the piece starts at p = 0.25 and is done at 0.75. A
  // delay above the stagger would leave it unfinished at p = 1. The floor prevents a division by
  // zero at a stagger of 1.
  const double span = std::max(1.0 - stagger, 1e-6);
  return std::clamp((p - delay) / span, 0.0, 1.0);
}

int32_t EffectSettingCount(double value, int32_t low, int32_t high) {
  // Settings are stored as doubles even when they mean a count or a choice, so they are rounded
  // and held in range before use as integers.
  return std::clamp(int32_t(std::lround(value)), low, high);
}

// Every cell of the grid, with its column and row.
template <class F>
void EachEffectCell(EffectGrid& grid, F f) {
  for (int32_t r = 0; r < grid.rows; ++r)
    for (int32_t c = 0; c < grid.columns; ++c) f(c, r);
}

// Pieces flying from their places along (dx, dy, dz) per unit of travel, turning and fading out.
void FlyEffectPieces(EffectGrid& grid, double p, double travel, double spin, uint32_t salt, bool fromCentre) {
  EachEffectCell(grid, [&](int32_t c, int32_t r) {
    float cx = 0, cy = 0;
    grid.CellCentre(c, r, &cx, &cy);
    // Maps the noise from 0..1 to -1..1. The salts salt, salt + 1 and salt + 2 are all used here,
    // so callers keep their salts at least three apart to avoid sharing values.
    double dx = EffectCellNoise(c, r, salt) * 2 - 1, dy = EffectCellNoise(c, r, salt + 1) * 2 - 1;
    if (fromCentre) {
      // Directions become unit vectors away from the centre with up to 0.3 of scatter. For a cell
      // exactly at the centre the floor avoids dividing by zero, and only the scatter remains.
      const double len = std::max(double(std::hypot(cx, cy)), 1e-6);
      dx = cx / len + dx * 0.3;
      dy = cy / len + dy * 0.3;
    }
    // Travel counts in lengths of the picture's longer side, so the scatter looks the same at any
    // display size.
    const double scale = std::max(grid.width, grid.height) * travel * p;
    // The noise term makes each piece turn between 0.5 and 1.5 times the spin: a spin of 90 ends
    // between 45 and 135 degrees. The turning axis alternates like a chequerboard.
    grid.TurnCell(c, r, float(spin * p * (EffectCellNoise(c, r, salt + 2) + 0.5)), (c + r) % 2 == 0);
    grid.MoveCell(c, r, float(dx * scale), float(dy * scale), float(travel * p), float(1 - p));
  });
}

}  // namespace

void CAssembleEffect::GridSize(int32_t* c, int32_t* r) const {
  *c = 12;
  *r = 12;
}
void CBulgeEffect::GridSize(int32_t* c, int32_t* r) const {
  *c = 32;
  *r = 32;
}
void CCrumbleEffect::GridSize(int32_t* c, int32_t* r) const {
  *c = 12;
  *r = 12;
}
// The folds vary only across the width, so the columns are many and the rows few. The even column
// count lets Shape split the curtain into equal halves.
void CCurtainEffect::GridSize(int32_t* c, int32_t* r) const {
  *c = 32;
  *r = 4;
}
void CDetonateEffect::GridSize(int32_t* c, int32_t* r) const {
  *c = 12;
  *r = 12;
}
void CExplosionEffect::GridSize(int32_t* c, int32_t* r) const {
  *c = 12;
  *r = 12;
}
void CFlagEffect::GridSize(int32_t* c, int32_t* r) const {
  *c = 32;
  *r = 8;
}
// A single cell is enough because the picture is only shifted; Shape addresses cell (0, 0) alone
// and relies on this size.
void CFocusEffect::GridSize(int32_t* c, int32_t* r) const {
  *c = 1;
  *r = 1;
}
void CGlobeEffect::GridSize(int32_t* c, int32_t* r) const {
  *c = 32;
  *r = 32;
}
void CLeafEffect::GridSize(int32_t* c, int32_t* r) const {
  *c = 10;
  *r = 10;
}
void CRippleEffect::GridSize(int32_t* c, int32_t* r) const {
  *c = 32;
  *r = 32;
}
// The roll depends only on x, so one row will do, while many narrow columns approximate the round
// of the paper.
void CRollPageEffect::GridSize(int32_t* c, int32_t* r) const {
  *c = 48;
  *r = 1;
}
void CSlideEffect::GridSize(int32_t* c, int32_t* r) const {
  *c = 1;
  *r = 1;
}
void CTurnPageEffect::GridSize(int32_t* c, int32_t* r) const {
  *c = 32;
  *r = 1;
}
// Opacity is set at the corners, so the soft edge of the wipe needs a grid in both directions to
// follow whichever way it runs.
void CWipePageEffect::GridSize(int32_t* c, int32_t* r) const {
  *c = 32;
  *r = 32;
}
void CZoomEffect::GridSize(int32_t* c, int32_t* r) const {
  *c = 1;
  *r = 1;
}
// The same count is used both ways, so 8 tiles give 8 x 8 = 64 cells.
void CFlipboardEffect::GridSize(int32_t* c, int32_t* r) const { *c = *r = EffectSettingCount(tiles, 1, 64); }
void CVenetianEffect::GridSize(int32_t* c, int32_t* r) const {
  // The slats are the cells themselves: columns when vertical is set, rows otherwise. Shape tests
  // the same flag to pick the side it closes.
  const int32_t n = EffectSettingCount(slats, 1, 128);
  *c = vertical != 0 ? n : 1;
  *r = vertical != 0 ? 1 : n;
}

// ---- pieces ----

void CAssembleEffect::Shape(EffectGrid& grid, double p, int32_t) { FlyEffectPieces(grid, p, spread, spin, 11, false); }
// Only this one flies outwards from the centre. CAssembleEffect and CExplosionEffect send their
// pieces in purely random directions.
void CDetonateEffect::Shape(EffectGrid& grid, double p, int32_t) { FlyEffectPieces(grid, p, force, 90, 23, true); }
void CExplosionEffect::Shape(EffectGrid& grid, double p, int32_t) { FlyEffectPieces(grid, p, force, spin, 37, false); }

void CCrumbleEffect::Shape(EffectGrid& grid, double p, int32_t) {
  const double s = std::clamp(stagger, 0.0, 0.95);
  EachEffectCell(grid, [&](int32_t c, int32_t r) {
    // The lower rows give way first.
    const double delay = s * (0.5 * EffectCellNoise(c, r, 5) + 0.5 * (1.0 - double(r) / grid.rows));
    // The weights above add up to 1, so the delay does not exceed s and each piece finishes by p =
    // 1. With s = 0.5 and a delay of 0.375, p = 0.75 gives t = 0.75.
    const double t = EffectDelayed(p, delay, s);
    grid.TurnCell(c, r, float(90 * t), true);
    // The square makes the fall speed up: with gravity 2, a piece at t = 0.5 has dropped half the
    // picture's height, and at t = 1 twice the height.
    grid.MoveCell(c, r, 0, float(-gravity * grid.height * t * t), 0, float(1 - t));
  });
}

void CLeafEffect::Shape(EffectGrid& grid, double p, int32_t) {
  EachEffectCell(grid, [&](int32_t c, int32_t r) {
    // Delay and stagger are both tied to 0.5, so each piece takes half the run, starting somewhere
    // in the first half.
    const double t = EffectDelayed(p, 0.5 * EffectCellNoise(c, r, 7), 0.5);
    // One and a half swings over the fall, starting at a random phase. The shift below is
    // multiplied by t, so a piece still leaves from its own place.
    const double swing = std::sin(t * M_PI * 3 + EffectCellNoise(c, r, 8) * kEffectTwoPi);
    grid.TurnCell(c, r, float(360 * t * swing), EffectCellNoise(c, r, 9) < 0.5);
    grid.MoveCell(c, r, float(swing * sway * grid.width * t), float(-fall * grid.height * t), 0, float(1 - t));
  });
}

void CMatrixEffect::Shape(EffectGrid& grid, double p, int32_t) {
  // The cap of 0.95 leaves each tile at least a twentieth of the run to fall in.
  const double s = std::clamp(stagger, 0.0, 0.95);
  EachEffectCell(grid, [&](int32_t c, int32_t r) {
    // Each column falls on its own, its lowest tiles leading.
    const double delay = s * (0.7 * EffectCellNoise(c, 0, 13) + 0.3 * (1.0 - double(r) / grid.rows));
    const double t = EffectDelayed(p, delay, s);
    grid.MoveCell(c, r, 0, float(-1.2 * grid.height * t), 0, float(1 - t));
  });
}

void CFlipboardEffect::Shape(EffectGrid& grid, double p, int32_t) {
  const double s = std::clamp(stagger, 0.0, 0.95);
  EachEffectCell(grid, [&](int32_t c, int32_t r) {
    // The rows go one after another from row 0: four rows with s = 0.6 start at 0, 0.2, 0.4 and
    // 0.6. A single row has no delay, which also avoids dividing by zero.
    const double delay = grid.rows > 1 ? s * r / (grid.rows - 1) : 0.0;
    const double t = EffectDelayed(p, delay, s);
    grid.TurnCell(c, r, float(90 * t), true);
    grid.MoveCell(c, r, 0, 0, 0, float(1 - t));
  });
}

// ---- bends ----

void CBulgeEffect::Shape(EffectGrid& grid, double p, int32_t) {
  // The radius setting is a share of the picture's longer side; the floor keeps the division below
  // valid.
  const double reach = std::max(radius * std::max(grid.width, grid.height), 1e-6);
  for (EffectVertex& v : grid.corners) {
    const double r = std::hypot(v.x, v.y) / reach;
    if (r >= 1) continue;
    // Strongest at the centre and 0 at the rim, so the bulge joins the untouched part without a
    // step. Amplitude 0.5 at full progress and r = 0.5 gives 0.375; a negative amplitude pinches
    // inwards.
    const double lift = amplitude * p * (1 - r * r);
    v.x = float(v.x * (1 + lift));
    v.y = float(v.y * (1 + lift));
    v.z = float(lift * grid.height * 0.5);
  }
}

void CFlagEffect::Shape(EffectGrid& grid, double p, int32_t) {
  for (EffectVertex& v : grid.corners) {
    // The wave grows from the pole at the left edge.
    const double u = (v.x + grid.width / 2) / grid.width;
    // The waves setting counts crests across the width, while speed counts the cycles that pass
    // during the run. The factor u below holds the left edge still.
    const double wave = std::sin(kEffectTwoPi * (waves * u - p * speed));
    v.z = float(amplitude * p * grid.width * wave * u);
    v.y = float(v.y + amplitude * p * grid.height * wave * u);
  }
}

void CGlobeEffect::Shape(EffectGrid& grid, double p, int32_t) {
  const double radius = grid.height / 2;
  for (EffectVertex& v : grid.corners) {
    // Coverage is the share of the full turn the picture wraps: at 0.5 the right edge lies at 90
    // degrees, on the side of the globe. The height always spans pole to pole.
    const double lon = v.x / grid.width * kEffectTwoPi * std::clamp(coverage, 0.1, 1.0);
    const double lat = v.y / grid.height * M_PI;
    const double sx = radius * std::cos(lat) * std::sin(lon), sy = radius * std::sin(lat);
    // Subtracting the radius puts the front of the globe at z = 0, in the plane of the flat
    // picture. The lines below blend each corner from flat to sphere by p.
    const double sz = radius * std::cos(lat) * std::cos(lon) - radius;
    v.x = float(v.x + (sx - v.x) * p);
    v.y = float(v.y + (sy - v.y) * p);
    v.z = float(sz * p);
  }
}

void CRippleEffect::Shape(EffectGrid& grid, double p, int32_t) {
  const double size = std::max(grid.width, grid.height);
  for (EffectVertex& v : grid.corners) {
    const double r = std::hypot(v.x, v.y) / size;
    // The rings run outwards, three cycles during the effect; their height grows with p, so the
    // picture starts flat.
    const double wave = std::sin(kEffectTwoPi * (waves * r - p * 3));
    v.z = float(amplitude * p * size * wave);
    // The picture swims with the waves.
    v.s += float(amplitude * p * wave * 0.5);
    v.t += float(amplitude * p * wave * 0.5);
  }
}

void CCurtainEffect::Shape(EffectGrid& grid, double p, int32_t) {
  EachEffectCell(grid, [&](int32_t c, int32_t r) {
    // The halves bunch towards their outer edges and draw apart, folding as they go.
    const bool left = c < grid.columns / 2;
    const double edge = left ? -grid.width / 2 : grid.width / 2;
    const double gather = 1 - 0.5 * p;
    EffectVertex* v = grid.Cell(c, r);
    for (int k = 0; k < 4; ++k) {
      const double flat = v[k].x;
      // Each half shrinks to half its width towards its outer edge and moves out by half the
      // picture. For a width of 2, the left half at p = 1 runs from -2 to -1.5, clear of the
      // picture's own area.
      v[k].x = float(edge + (flat - edge) * gather + (left ? -0.5 : 0.5) * grid.width * p);
      // Uses the flat x, not the moved one, so the folds stay fixed to the cloth while it bunches
      // up.
      v[k].z = float(depth * grid.width * p * std::sin(folds * kEffectTwoPi * flat / grid.width));
    }
  });
}

void CRollPageEffect::Shape(EffectGrid& grid, double p, int32_t) {
  // The floor keeps the division by R valid for a tiny radius.
  const double R = std::max(radius * grid.width, 1e-6);
  // The line where the paper leaves the flat: from the right edge to past the left edge with the roll.
  const double line = grid.width / 2 - p * (grid.width + M_PI * R);
  for (EffectVertex& v : grid.corners) {
    const double d = v.x - line;
    if (d <= 0) continue;
    // The distance past the line is treated as arc length, so the paper bends without stretching.
    // Corners left of the line were skipped and stay flat.
    const double a = d / R;
    if (a < M_PI) {
      v.x = float(line + R * std::sin(a));
      v.z = float(R * (1 - std::cos(a)));
    } else {
      // Past a half turn the paper lies flat again, running back at height 2R. At d = pi * R both
      // branches give x = line, so there is no gap.
      v.x = float(line - (d - M_PI * R));
      v.z = float(2 * R);
    }
  }
}

void CTurnPageEffect::Shape(EffectGrid& grid, double p, int32_t) {
  for (EffectVertex& v : grid.corners) {
    // The page swings about its left edge; the far side lags a little, curling the page.
    const double u = (v.x + grid.width / 2) / grid.width;
    // The sine is 0 at both ends, so the curl vanishes when the page starts and when it lands.
    // With curl 1 at p = 0.5, the far edge has reached 45 degrees while the middle stands at 90.
    const double a = M_PI * std::clamp(p + curl * std::sin(M_PI * p) * (u - 0.5) * -0.5, 0.0, 1.0);
    const double reach = u * grid.width;
    v.x = float(-grid.width / 2 + reach * std::cos(a));
    v.z = float(reach * std::sin(a));
    // Lying back beside where it was, the page fades away.
    v.alpha *= float(std::clamp((1 - p) * 4, 0.0, 1.0));
  }
}

// ---- wipes and moves ----

void CSlideEffect::Shape(EffectGrid& grid, double p, int32_t) {
  // Positive y is up, so way 2 moves the picture by a positive dy and way 3 by a negative one.
  const int32_t way = EffectSettingCount(direction, 0, 3);  // 0 left, 1 right, 2 up, 3 down
  // A little past the picture's own size, so that no edge is left standing at the end.
  const double dx = way == 0 ? -1.05 * grid.width : way == 1 ? 1.05 * grid.width : 0;
  const double dy = way == 2 ? 1.05 * grid.height : way == 3 ? -1.05 * grid.height : 0;
  EachEffectCell(grid, [&](int32_t c, int32_t r) { grid.MoveCell(c, r, float(dx * p), float(dy * p), 0, 1); });
}

void CVenetianEffect::Shape(EffectGrid& grid, double p, int32_t) {
  EachEffectCell(grid, [&](int32_t c, int32_t r) {
    EffectVertex* v = grid.Cell(c, r);
    float cx = 0, cy = 0;
    grid.CellCentre(c, r, &cx, &cy);
    // Each slat closes about its own middle.
    for (int k = 0; k < 4; ++k) {
      // A slat shrinks in one direction only: at p = 0.25 it keeps three quarters of its width or
      // height, and at p = 1 it has none left.
      if (vertical != 0) v[k].x = float(cx + (v[k].x - cx) * (1 - p));
      else v[k].y = float(cy + (v[k].y - cy) * (1 - p));
    }
  });
}

void CWipePageEffect::Shape(EffectGrid& grid, double p, int32_t) {
  const double soft = std::clamp(softness, 0.001, 1.0);
  const int32_t way = EffectSettingCount(direction, 0, 3);  // 0 from the left, 1 right, 2 top, 3 bottom
  // The edge starts one softness before the picture and ends one past it, so p = 0 leaves it whole
  // and p = 1 clears it. With softness 0.2 at p = 0.5 the edge is at 0.5, and a corner at u = 0.6
  // is half visible.
  const double edge = -soft + p * (1 + 2 * soft);
  for (EffectVertex& v : grid.corners) {
    // Both run from 0 to 1, with uy measured down from the top because y points up.
    const double ux = (v.x + grid.width / 2) / grid.width, uy = (grid.height / 2 - v.y) / grid.height;
    const double u = way == 0 ? ux : way == 1 ? 1 - ux : way == 2 ? uy : 1 - uy;
    v.alpha *= float(std::clamp((u - edge) / soft, 0.0, 1.0));
  }
}

void CZoomEffect::Shape(EffectGrid& grid, double p, int32_t) {
  // Goes evenly from full size to the scale setting: a scale of 3 at p = 0.5 doubles the picture
  // while it is half faded.
  const double f = 1 + p * (scale - 1);
  for (EffectVertex& v : grid.corners) {
    v.x = float(v.x * f);
    v.y = float(v.y * f);
    v.alpha *= float(1 - p);
  }
}

void CFocusEffect::Shape(EffectGrid& grid, double p, int32_t pass) {
  // Eight copies round a ring; pass k drawn at 1/(k+1) leaves their mean.
  const double a = kEffectTwoPi * pass / 8.0, r = radius * p * grid.width;
  // The ring's radius grows with p, so at p = 0 all copies coincide and the picture is sharp.
  grid.MoveCell(0, 0, float(r * std::cos(a)), float(r * std::sin(a)), 0, float(1.0 / (pass + 1)));
}

// ---- the maker ----

C2DObjectEffect* MakeImageEffect(int32_t typeId, C2DObjectPrimitive* element) {
  switch (typeId) {
    case 1: return new CAssembleEffect(element);
    case 2: return new CBulgeEffect(element);
    case 3: return new CCrumbleEffect(element);
    case 4: return new CCurtainEffect(element);
    case 5: return new CDetonateEffect(element);
    case 6: return new CExplosionEffect(element);
    case 7: return new CFlagEffect(element);
    case 8: return new CFlipboardEffect(element);
    case 9: return new CFocusEffect(element);
    case 10: return new CGlobeEffect(element);
    case 11: return new CLeafEffect(element);
    case 12: return new CMatrixEffect(element);
    case 13: return new CRippleEffect(element);
    case 14: return new CRollPageEffect(element);
    case 15: return new CSlideEffect(element);
    case 16: return new CTurnPageEffect(element);
    case 17: return new CVenetianEffect(element);
    case 18: return new CWipePageEffect(element);
    case 19: return new CZoomEffect(element);
    // This id has no entry in the dialog table, so it gets no settings dialog.
    case 21: return new CStaticImageEffect(element);
    default: return nullptr;
  }
}

void InstallImageEffectCreator() { SetImageEffectCreator(&MakeImageEffect); }

}  // namespace kesto
