/*
 * Reads and writes a browser window's layout in its numbered profile section, and holds small
 * helpers for browser windows: the order of the asset kinds, the number of the window being
 * restored and the title of a file. Loading and saving go through the same serialize calls, with
 * the last argument choosing the direction.
 */
#include "browser/BrowserLayout.h"

#include "platform/Profile.h"
#include "platform/WindowLayout.h"

namespace kesto {

bool LoadBrowserLayout(int number, BrowserLayout& layout) {
  const std::string key = BrowserLayoutSection(number);
  // Leaves before the layout is touched, so the caller's values stand when the section does not
  // exist.
  if (!ProfileSectionExists(key)) return false;
  SerializeBrowserValue("AssetType", key, layout.assetType, true);
  SerializeBrowserValue("ViewType", key, layout.viewType, true);
  SerializeBrowserValue("AssetSize", key, layout.assetSize, true);
  return true;
}

void SaveBrowserLayout(int number, const BrowserLayout& layout, const CBrowserDoc& doc) {
  const std::string key = BrowserLayoutSection(number);
  // The serialize call can also write into its argument, so the const layout is copied first.
  int assetType = layout.assetType, viewType = layout.viewType, assetSize = layout.assetSize;
  SerializeBrowserValue("AssetType", key, assetType, false);
  SerializeBrowserValue("ViewType", key, viewType, false);
  SerializeBrowserValue("AssetSize", key, assetSize, false);
  std::string font = doc.GetFontDSN(), message = doc.GetMessageDSN(), picture = doc.GetBitmapDSN();
  SerializeBrowserText("FontDSN", font, key, false);
  SerializeBrowserText("MessageDSN", message, key, false);
  SerializeBrowserText("BitmapDSN", picture, key, false);
}

int NextBrowserKind(int kind, bool taviskEnabled) {
  switch (kind) {
    case kAssetFonts: return kAssetMessages;
    case kAssetMessages: return kAssetPictures;
    // The flag matters only on leaving the pictures; from the stills the next kind is Morvent
    // either way.
    case kAssetPictures: return taviskEnabled ? kAssetTaviskStills : kAssetMorvent;
    case kAssetTaviskStills: return kAssetMorvent;
    case kAssetMorvent: return kAssetFonts;
    default: return -1;
  }
}

namespace {
int g_restoringBrowser = -1;
}

void SetRestoringBrowser(int number) { g_restoringBrowser = number; }
int RestoringBrowser() { return g_restoringBrowser; }

std::string FileTitleOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Searched in the bare name, so a dot in a folder does not count: "a.b/logo.v2.bmp" gives
  // "logo.v2", and ".cfg" gives an empty title.
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

}  // namespace kesto
