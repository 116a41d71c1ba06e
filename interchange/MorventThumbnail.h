#pragma once
// The picture a Morvent font slot shows in the asset browser: the slot's glyphs of "A" and "a" drawn
// from its palette indices (face white, edge black, the blends between them, index 0 the background).

#include "outside/velmar2dcg/Dib.h"

namespace kesto {

class CMorventFontSet;

// False, leaving `out` as it was, for a slot without a font or without either glyph.
bool MakeMorventSlotThumbnail(const CMorventFontSet& set, int slot, CDib& out);

}  // namespace kesto
