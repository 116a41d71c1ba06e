#pragma once
// The program's side of a transfer to a Sabr or Tarq board's own player: the active scene document's
// canvas view (its rendering hold and its projection), the main frame's status line and its playlists.

namespace kesto {

void InstallZirnTransferHost(bool on);

}  // namespace kesto
