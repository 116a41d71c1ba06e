#pragma once
// The Quon board take's animation and video effects: the scene's board field animation over
// CVlmAnimation, and the Obel dissolve and wipes made with CreateObelEffect.

namespace kesto {

// On: board channels take through the Obel animation and effects; off: they take only cuts.
void InstallObelBoardTake(bool on);

}  // namespace kesto
