#pragma once
// Installs the widgets of the properties pages that have a view of their own (position, loop and render
// pages); the other pages show as their placeholders.

namespace kesto {

void InstallPropertyPageWidgets();

}  // namespace kesto
