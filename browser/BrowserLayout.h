#pragma once
// A browser window's saved layout in its "Browser %2d" key: the asset kind, the presentation, the icon
// size and the document's three data-source names. Stored values out of range keep the defaults.

#include "browser/BrowserDoc.h"

namespace kesto {

struct BrowserLayout {
  int assetType = kAssetFonts;
  int viewType = 1;  // 0 text, 1 icons, 2 icons and text
  int assetSize = 2027;  // the hint of the icon size (medium)
};

// True when the key exists; each value that is missing or out of range keeps what `layout` held.
bool LoadBrowserLayout(int number, BrowserLayout& layout);
void SaveBrowserLayout(int number, const BrowserLayout& layout, const CBrowserDoc& doc);

// The kind Ctrl+Tab shows next: fonts, messages, pictures, then the Tavisk stills when the Tavisk browser
// is enabled (else the Morvent fonts), the Morvent fonts after the stills, fonts after Morvent; -1 where
// Ctrl+Tab is not taken (Tavisk clips, Quantel).
int NextBrowserKind(int kind, bool taviskEnabled);

// The saved browser window the main frame restores now (1..N), -1 while it restores none. The main frame
// sets it around its restore messages; frames and documents made meanwhile read the section of it.
void SetRestoringBrowser(int number);
int RestoringBrowser();

// The file name of a path (after its last '\\' or '/') without the part from its last dot on.
std::string FileTitleOf(const std::string& path);

}  // namespace kesto
