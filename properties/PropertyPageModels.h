#pragma once
// Installs the makers of the properties pages that have models of their own (position, lights,
// bevel, camera, loop and render pages), so that every properties view made afterwards holds them
// instead of placeholders.

namespace kesto {

void InstallPropertyPageModels();

}  // namespace kesto
