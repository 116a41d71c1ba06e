#pragma once
// What the texture pool asks of the program: the active scene document's canvas view, whose context
// texture work borrows on a thread without one and whose window the effect dialogs refresh, and where
// stored image names lie on this machine (under the main frame's root for stored Windows paths).

#include <string>

namespace kesto {

void InstallTexturePoolHost(bool on);

// The local file of a stored image name: a path of this machine or a relative name as it stands, a
// stored Windows path under the main frame's root; empty when it would leave the root.
std::string ResolveStoredImagePath(const std::string& name);

}  // namespace kesto
