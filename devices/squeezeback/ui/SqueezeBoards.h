#pragma once
// The squeeze boards as the squeezeback panel, its designer and the quick keys reach them: the board
// slot of each of the four tabs, the Tarq channel that plays on a slot and its board interface, the
// "\SQ\" commands of an effect, and the firing of an effect from a set of records.

#include <array>
#include <memory>
#include <string>

#include "boards/zirn/SqueezeBackSettings.h"

namespace kesto {

class CFrameBuffer;
class CFrameBufferTarq;
class CZirnPanel;

using SqueezeTabs = std::array<int, kSqueezeBoards>;  // board slot of each tab, -1 none

constexpr int kSqueezeLinesNtsc = 486;
constexpr int kSqueezeLinesPal = 577;
constexpr int kSqueezeWidth = 720;

// The Tarq channel that plays on the board slot in the active scene document, or none.
CFrameBufferTarq* FindSqueezeTarq(CZirnPanel* panel, int slot, std::shared_ptr<CFrameBuffer>* keep);
// False when the text is empty, the slot negative, or the slot has no Tarq channel with a board.
bool SendSqueezeCommand(CZirnPanel* panel, int slot, const std::string& text);
// 577 when the slot's board works in the 625-line standard, else 486.
int SqueezeLines(CZirnPanel* panel, int slot);
// Each tab takes the next board slot after the previous tab's (the first after -1); -1 when none.
SqueezeTabs BindSqueezeTabs(CZirnPanel* panel);
// The board library can write and read the boards' graphic plane.
bool HasBoardPixels();

// The settings file exists in the messages folder: before the first save there is none, and the
// records read as cleared without an error box.
bool SqueezeSettingsFileExists(CZirnPanel* panel, const char* fileName);

// Record index of tab b, effect e.
inline int SqueezeIndex(int tab, int effect) { return tab * kSqueezeEffects + effect; }
// The two "\SQ\S\" commands of one board's record for effect e (1-10), Video A first.
std::string SqueezeParameterCommands(const SqueezeRecord& record, int effect);

// Fires effect (0-9) from the records: the parameters to every tab whose record has the effect
// active; firing in, the stored graphic to its board and the forward play; firing out, the reverse
// play. Does nothing without the board library's pixel entry.
void FireSqueezeEffect(CZirnPanel* panel, const SqueezeTabs& tabs, const SqueezeRecord* records, int lines, bool out,
                       int effect, bool play);

}  // namespace kesto
