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
// The total samples per line and lines per frame of a library standard (0 for an unknown one).
int32_t LeitchSamplesPerLine(int32_t standard);
int32_t LeitchLinesPerFrame(int32_t standard);

// The clip player of the Mako boards: the plug-in named "Sorrel Mako" and its clip device, as the
// program finds them among its loaded plug-ins.
class IMakoClipPlugin {
public:
  virtual ~IMakoClipPlugin() = default;
  // Whether the plug-in is loaded, and whether it has a clip device and its per-frame method.
  virtual bool IsLoaded() const = 0;
  virtual bool HasClipDevice() const = 0;
  virtual bool HasKestoFrame() const = 0;
  // The clip device's Clear for a board; false when the device refused or is missing.
  virtual bool Clear(int32_t board) = 0;
};
void SetMakoClipPlugin(IMakoClipPlugin* plugin);  // not owned
IMakoClipPlugin* MakoClipPlugin();

// The board's renderer; with create, a renderer without owner is made when there is none.
CLeitchRenderer* GetLeitchRenderer(int32_t board, bool create);
// A board without a channel is opened by its renderer alone (one handle).
bool OpenLeitchBoard(int32_t board);
// Deletes the board's renderer and its registry entry.
void RemoveLeitchRenderer(int32_t board);
void ReleaseAllLeitchRenderers();
// Erases the framestore on air of every board that has a renderer, then clears the boards' clips.
void EraseAllLeitchBoards();
// The Mako clip device's Clear for every board; false without the plug-in or its device, or when a
// board refused.
bool ClearLeitchClipDevices();
// The genlock source of a board as the channel's index (0 Ref In, 1 Video In, 3 Free Run, 4 HD
// Trilevel; -1 for another library source), and written back (an index without a source writes -1).
bool GetLeitchGenlockSource(int32_t board, int32_t* index);
bool SetLeitchGenlockSource(int32_t board, int32_t index);
// Puts the board into the library standard of a format code; false for a refused code.
bool SetLeitchVideoFormat(int32_t board, int32_t code);
constexpr int32_t kLeitchGenlockSourceMask = 27;  // sources 0, 1, 3 and 4
inline int32_t GetLeitchGenlockSourceMask(uint32_t boardId) {
  (void)boardId;
  return kLeitchGenlockSourceMask;
}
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
