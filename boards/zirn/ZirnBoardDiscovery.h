#pragma once
// The Tarq family of board discovery, answered from the Zirn board library: the drivers, loading the
// library, the board count and each board's type. The rest of the discovery host keeps its neutral
// answers. When the host goes, the library is released (it stays while a board object lives).

#include "playout/BoardDiscovery.h"

namespace kesto {

class CZirnBoardDiscovery : public IBoardDiscoveryHost {
public:
  ~CZirnBoardDiscovery() override;
  std::string GetCommandLine() const override;
  bool AreTarqDriversLoaded() override;
  bool LoadZirnLibrary() override;
  int32_t GetTarqBoardCount() override;
  bool QueryTarqBoardType(int32_t index, uint32_t* type) override;
};

}  // namespace kesto
