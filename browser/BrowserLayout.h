#pragma once
// A browser window's saved layout in its "Browser %2d" key: the asset kind, the presentation, the icon
// size and the document's three data-source names. Stored values out of range keep the defaults.

#include "browser/BrowserDoc.h"

namespace kesto {

struct BrowserLayout {
  int assetType = kAssetFonts;
  int viewType = 0;  // 0 icons
  int assetSize = 2026;  // the hint of the icon size
};

// True when the key exists; each value that is missing or out of range keeps what `layout` held.
bool LoadBrowserLayout(int number, BrowserLayout& layout);
void SaveBrowserLayout(int number, const BrowserLayout& layout, const CBrowserDoc& doc);

}  // namespace kesto
