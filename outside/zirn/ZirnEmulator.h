#pragma once
// The emulated Zirn boards (Sabr and Tarq), behind the emulated board library libDpcZirnDCAL.so and
// read by tests. Which boards exist comes from the environment variable KESTO_ZIRN_BOARDS, else the
// setting HKEY_CURRENT_USER\Software\Velmar\Kesto\ZirnEmulator\Boards: a comma-separated list of board
// type codes ("0x900,0xB00"); none means no board.
//
// A board boots from a firmware file that must exist and be readable; it then reports busy for a few
// status reads and is ready. When KESTO_ZIRN_BOOT_WAIT (or the setting BootWait) names a file, every
// boot first reads that file to its end: a named pipe there holds the boot until its writer closes it. Every command write is kept in the journal. Replies come from a scripted
// queue per board; a serial-number request with nothing scripted answers the board's serial text.
// Board memory is an arena of blocks reached by pointer-sized handles (the firmware version word, the
// flipbook hand-over word, the transfer state, the field memory). DBltPixels writes the board's output
// frame (its last two arguments 1, 1 read the output instead); each one is kept in memory and, when
// KESTO_ZIRN_FRAMES (or the setting FrameFolder) names a folder, written there as
// zirn<board>-NNNNNN.png (RGBA, or BGRA once a "\BA\B" command said so), as are the frames a field
// playback shows. Registered field events are set on every field tick:
// by hand in tests (ManualFields), else by a ticker at the board's field rate. After a "\BA\" start the
// locked field buffers go to the output one field a tick, until a break. "\VZ\S\" grabs the video
// input (a colour-bar test pattern), "\VZ\F\" shows the grab, "\VB\0\" shows the live input. The board's
// own player (ZirnPlayer.h) runs a roll or crawl started by "\ME\RB\" or "\ME\CB\" from the program's
// transfer files, and flipbooks put in the memory "\AA\" gives and started by "\PA\", one step a field
// tick, until a break, "\VM\B\F\1\" or "\UA\0\".
// The F32, F64 and F64A boards have 16 GPI lines (the FSQ none): an input that fires on one is told to the
// callback DRegisterGPIOCallBack gave for the board, on the thread that fired it.

#include <cstdint>
#include <string>
#include <vector>

#include "outside/zirn/ZirnAbi.h"

namespace zirn_emulator {

struct Call {
  std::string name;
  int board = -1;
  std::vector<int64_t> args;
  std::string text;  // the firmware path of a boot, the bytes of a command write
};

struct Frame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgra;  // as the program wrote it, first row first
};

// ---- test controls ----
// Journal, replies, memory, frames and injected failures back to start; the board list is read again.
void Reset();
std::vector<Call> Journal();
std::vector<Call> JournalOf(const std::string& name);
// The command texts written to a board, in order (a write that carried several commands is one text).
std::vector<std::string> Commands(int board);
void ClearJournal();
void QueueReply(int board, const std::string& text);
void SetSerialNumber(int board, const std::string& text);
void SetFirmwareVersion(int board, uint32_t version);
// Status reads a board stays busy after a boot (default 3); -1: it never becomes ready.
void SetBootBusyReads(int board, int reads);
// The next `count` calls of an entry fail (a write then takes only half the bytes; an index read
// leaves its out value as it was, an address translation gives none).
void FailNext(const std::string& entry, int count = 1);
// Field events tick only through TickFields (true) or in real time (false, the default).
void ManualFields(bool manual);
void TickFields(unsigned count);
uint64_t FieldCount(int board);
size_t FrameCount(int board);
Frame LastFrame(int board);
bool IsBooted(int board);
// What the board shows now: the last frame written, the field playback's fields, or the video input.
Frame Output(int board);
// Whether a field playback started by "\BA\" runs (until a break or the fields are unlocked), and the
// fields it has shown.
bool IsFieldPlaying(int board);
uint64_t FieldsShown(int board);
// The board reports busy for that many status reads from now (-1: until told otherwise).
void SetBusyReads(int board, int reads);
// The board's GPI input `line` (0-based) fires with `state` (1 active): the registered callback hears
// it. False when the board has no such line or nothing is registered for it.
bool FireGpiInput(int board, int line, int state = 1);
constexpr int kGpiLines = 16;
int GpiLines(int type);

// ---- the library entries ----
int NumBoards();
int Boot(int board, const char* path, int cw);
int Close(int board);
int Type(int board);
int Info(int board, uint8_t* status);
int WriteMem(int board, int count, const char* bytes);
int HasMessage(int board);
int MessageSize(int board);
int ReadMem(int board, int size, char* buffer);
int Break(int board);
int BufPtr(int board, uintptr_t* value, int index);
void* Translate(int board, uintptr_t address);
int SetSsi(int board, int value);
// read: the output is read into the pixels instead of written.
int BltPixels(int board, int x, int y, int lines, int width, const void* pixels, int read = 0);
int FieldAlloc(int count, uintptr_t* first, uintptr_t* second, int pal);
int LockFields(int board, int count, uintptr_t* fields, int pal, uint32_t** control, uintptr_t* lock);
int UnlockFields(int count, uintptr_t* fields, int boardAndPal, uintptr_t* lock);
int FreeFields(int count, uintptr_t* fields);
int RegisterEvent(int board, const char* name, void* event, uintptr_t* registration);
int RegisterGpioCallback(int board, ZirnGpioCallback callback);
void Record(const char* name, int board, std::vector<int64_t> args = {}, std::string text = {});

}  // namespace zirn_emulator
