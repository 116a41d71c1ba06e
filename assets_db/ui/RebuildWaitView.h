#pragma once
// The window shown while old bitmap-font tables are rebuilt: a modeless box with the rebuild's caption
// and text over the active window, for as long as the rebuild runs.

namespace kesto {

// Installs (true) or takes out (false) the view of every rebuild wait.
void InstallRebuildWaitView(bool on);

}  // namespace kesto
