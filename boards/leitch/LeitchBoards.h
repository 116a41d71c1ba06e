#pragma once
// The Leitch boards of the process: one renderer per board number (0-based), made on demand and kept
// until the channel manager goes, and the Mako answers of board discovery (count, identity, library
// version text, the set-up once every board has its channel or renderer).

#include <cstdint>
#include <string>

#include "playout/BoardDiscovery.h"

namespace kesto {

class CLeitchRenderer;

// The format code of a library standard (-1 for a standard without one), the library standard of a
// format code (the plain standards 0-3 too; -1 for a refused code), and frames per second.
int32_t LeitchStandardToFormatCode(int32_t standard);
int32_t LeitchFormatCodeToStandard(int32_t code);
double LeitchFrameRateOf(int32_t standard);

// The board's renderer; with create, a renderer without owner is made when there is none.
CLeitchRenderer* GetLeitchRenderer(int32_t board, bool create);
// A board without a channel is opened by its renderer alone (one handle).
bool OpenLeitchBoard(int32_t board);
// Deletes the board's renderer and its registry entry.
void RemoveLeitchRenderer(int32_t board);
void ReleaseAllLeitchRenderers();
// Erases the framestore on air of every board that has a renderer.
void EraseAllLeitchBoards();
int32_t GetLeitchBoardCount();
// The library's file version, "4.2 Build 17" read as "4.2.17"; true when read.
bool GetLeitchLibraryVersionText(std::string* text);
bool GetLeitchBoardId(uint32_t* id);
std::string GetSorrelMakoBoardName();
std::string GetMakoModelName();

// The Mako family of board discovery, for a discovery host to forward to.
class CLeitchBoardDiscovery {
public:
  int32_t GetMakoBoardCount() { return GetLeitchBoardCount(); }
  bool QueryMakoBoard(int32_t index, uint32_t* identity);
  std::string GetMakoVersionText();
  void FinishMakoSetup() { EraseAllLeitchBoards(); }
  void OpenMakoRenderer(int32_t device) { OpenLeitchBoard(device); }
};

}  // namespace kesto
