#pragma once
// Font styles dropped from the asset browser on a style page (the font page's sample): the style of the
// browser whose font source the drop names is applied at once, RGB fonts included.

namespace kesto {

void InstallStyleAssetDrop(bool on);

}  // namespace kesto
