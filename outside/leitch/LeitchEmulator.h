#pragma once
// The emulated Leitch DDR boards behind the emulated library libLtvDdr.so, read by tests. Which boards
// exist comes from KESTO_LEITCH_BOARDS, else the setting
// HKEY_CURRENT_USER\Software\Velmar\Kesto\LeitchEmulator\Boards: a comma-separated list of the boards'
// video standard codes ("150,625"); none means no board.
//
// A board keeps graphics framestores in memory, addressed by graphics channel, framestore index and
// line offset (two banks: line 0 and line `height`). Writes are decoded into 8-bit RGBA; the key plane
// lands in alpha. The framestore set with LtvGfxSetFramestore goes on air at the next top of field; the
// frame on air is kept in memory and, when KESTO_LEITCH_FRAMES (or the setting FrameFolder) names a
// folder, written there as leitch<board>-NNNNNN.png whenever a new framestore goes on air. Fields tick
// by hand in tests (ManualFields, TickFields) and in real time otherwise. Every set-up call (mixer,
// routing, genlock, ancillary data, outputs, captures) is kept in the journal with its record words.

#include <cstdint>
#include <string>
#include <vector>

namespace leitch_emulator {

struct Call {
  std::string name;
  int board = -1;
  std::vector<int64_t> args;
};

struct Frame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // first row on top
};

struct OnAir {
  uint32_t channel = 0;
  uint32_t framestore = 0;
  uint32_t lineOffset = 0;
};

// ---- test controls ----
void Reset();  // everything back to start; the board list is read again
std::vector<Call> Journal();
std::vector<Call> JournalOf(const std::string& name);
void ClearJournal();
void ManualFields(bool manual);
// Ticks every board's top of field (and its vertical-interval counter by `vbiStep` each).
void TickFields(unsigned count, unsigned vbiStep = 1);
uint64_t FieldCount(int board);
// Waiters blocked in LtvDdrWaitForTopOfField right now.
int FieldWaiters(int board);
// Waits up to `ms` until a thread waits in LtvDdrWaitForTopOfField for the board's next field (one
// that has not seen the latest tick yet); true when one does.
bool WaitForFieldWaiter(int board, int ms);
OnAir CurrentOnAir(int board, uint32_t channel = 0);
Frame FrameOnAir(int board, uint32_t channel = 0);
// Framestores put on air since the last reset, in order, as (framestore index, line offset).
std::vector<OnAir> OnAirHistory(int board);
Frame Framestore(int board, uint32_t channel, uint32_t framestore, uint32_t lineOffset);
int OpenHandles(int board);
void SetVersionText(const std::string& text);
// The board refuses mix-layer records for `layer` whose word 0 is `word0` (as a board without that mode).
void RefuseMixLayer(uint32_t layer, uint32_t word0);
// The next `count` calls of an entry fail with E_FAIL.
void FailNext(const std::string& entry, int count = 1);
// Raster of a standard code (0 x 0 for an unknown one).
void RasterOf(int32_t standard, int* width, int* height);

// ---- the library entries (see LeitchAbi.h) ----
int32_t QueryNumDevices(uint32_t* count);
int32_t OpenDevice(uint32_t index, void** dev);
int32_t Dereference(void* dev);
int32_t GetFramestore(void* dev, uint32_t channel, uint32_t* record);
int32_t SetFramestore(void* dev, uint32_t channel, const uint32_t* record);
int32_t GetStandard(void* dev, int32_t* standard);
int32_t SetStandard(void* dev, int32_t standard);
int32_t QueryDeviceCaps(void* dev, uint32_t* caps);
int32_t GfxWrite(void* dev, uint32_t channel, uint32_t framestore, const void* record);
int32_t WaitForTopOfField(void* dev, uint32_t flags);
int32_t GetVbiCount(void* dev, uint64_t* count);
int32_t TransCode(void* control);
int32_t Capture(void* dev, uint32_t input, void* record);
int32_t GetSimpleMux(void* dev, uint32_t bus, uint32_t* source);
int32_t SetSimpleMux(void* dev, uint32_t bus, const uint32_t* source);
int32_t GetGenlock(void* dev, uint32_t* record);
int32_t SetGenlock(void* dev, const uint32_t* record);
int32_t FileVersion(char* text, uint32_t size);
int32_t SetMixLayer(const char* name, void* dev, uint32_t layer, const uint32_t* record);
// The system text of a board ("LTV-EMU-0000"), at byte 16 of a 37-byte record.
int32_t SystemInfo(void* dev, uint32_t* record);
// A set-up call kept in the journal with `words` words of its record; the device must be open.
int32_t Journaled(const char* name, void* dev, std::vector<int64_t> args, const uint32_t* record, int words);

}  // namespace leitch_emulator
