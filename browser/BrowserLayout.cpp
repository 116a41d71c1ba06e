#include "browser/BrowserLayout.h"

#include "app/Profile.h"
#include "app/WindowLayout.h"

namespace kesto {

bool LoadBrowserLayout(int number, BrowserLayout& layout) {
  const std::string key = BrowserLayoutSection(number);
  if (!ProfileSectionExists(key)) return false;
  SerializeBrowserValue("AssetType", key, layout.assetType, true);
  SerializeBrowserValue("ViewType", key, layout.viewType, true);
  SerializeBrowserValue("AssetSize", key, layout.assetSize, true);
  return true;
}

void SaveBrowserLayout(int number, const BrowserLayout& layout, const CBrowserDoc& doc) {
  const std::string key = BrowserLayoutSection(number);
  int assetType = layout.assetType, viewType = layout.viewType, assetSize = layout.assetSize;
  SerializeBrowserValue("AssetType", key, assetType, false);
  SerializeBrowserValue("ViewType", key, viewType, false);
  SerializeBrowserValue("AssetSize", key, assetSize, false);
  std::string font = doc.GetFontDSN(), message = doc.GetMessageDSN(), picture = doc.GetBitmapDSN();
  SerializeBrowserText("FontDSN", font, key, false);
  SerializeBrowserText("MessageDSN", message, key, false);
  SerializeBrowserText("BitmapDSN", picture, key, false);
}

}  // namespace kesto
