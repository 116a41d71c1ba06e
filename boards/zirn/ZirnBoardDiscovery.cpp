/*
 * Forwards the Tarq board queries to the board library; count and type first check that it is
 * loaded and has the entry point, so without it they report zero boards or no type.
 */
#include "boards/zirn/ZirnBoardDiscovery.h"

#include "boards/zirn/ZirnLibrary.h"

namespace kesto {

CZirnBoardDiscovery::~CZirnBoardDiscovery() { FreeZirnLibrary(); }

std::string CZirnBoardDiscovery::GetCommandLine() const { return ZirnHost().GetCommandLine(); }

bool CZirnBoardDiscovery::AreTarqDriversLoaded() { return CheckZirnDrivers(); }

// The qualifier picks the free function; unqualified, the call would be this member itself.
bool CZirnBoardDiscovery::LoadZirnLibrary() { return kesto::LoadZirnLibrary() == kZirnLoaded; }

int32_t CZirnBoardDiscovery::GetTarqBoardCount() {
  if (!IsZirnLibraryLoaded() || !Zirn().DGetNumpcZIRN) return 0;
  return Zirn().DGetNumpcZIRN();
}

bool CZirnBoardDiscovery::QueryTarqBoardType(int32_t index, uint32_t* type) {
  if (!type || !IsZirnLibraryLoaded() || !Zirn().DGetZIRNType) return false;
  *type = uint32_t(Zirn().DGetZIRNType(index));
  return true;
}

}  // namespace kesto
