#pragma once
// The playlist pane's placement, kept as the pane placement "Playlist  1" (two blanks): saved when the
// playlist window closes and restored when it opens again.

namespace kesto {

inline constexpr const char* kPlaylistPaneSection = "Playlist  1";
void InstallPlaylistPlacement(bool on);

}  // namespace kesto
