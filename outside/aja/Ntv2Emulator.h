#pragma once
// The emulated AJA Xena boards behind the emulated kit libntv2kit.so, read by tests. How many boards
// exist comes from KESTO_AJA_BOARDS (a count), else the setting
// HKEY_CURRENT_USER\Software\Velmar\Kesto\AjaEmulator\Boards; none means no board.
//
// A board keeps its registers, N frame buffers (8 unless a test says otherwise) and the AutoCirculate
// state of channel 0. Vertical interrupts tick by hand in tests (ManualTicks, Tick) and in real time at
// the format's field rate otherwise. On each frame boundary (every interrupt of a progressive format,
// field 0 of an interlaced one) a running AutoCirculate takes the oldest transferred frame and makes it
// the frame shown by channel 1 (register 3); with none waiting it repeats the frame, and the repeats
// count as dropped frames once a late frame arrives. The frame shown is kept in memory and, when
// KESTO_AJA_FRAMES (or the setting FrameFolder) names a folder, written there as
// aja<board>-NNNNNN.png whenever it changes. Frame memory holds 32-bit pixels, line 0 first, in the
// byte order the program writes (B, G, R, A).

#include <cstdint>
#include <string>
#include <vector>

namespace ntv2_emulator {

struct Call {
  std::string name;
  int board = -1;
  std::vector<int64_t> args;
};

struct Frame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgra;  // line 0 first
};

struct AutoCirculateState {
  bool initialised = false;
  bool running = false;
  int first = 0;
  int last = 0;
  int active = -1;
  uint32_t processed = 0;
  uint32_t dropped = 0;
  uint32_t level = 0;
};

// ---- test controls ----
void Reset();  // everything back to start; the board list is read again
// Boards from now on (instead of the environment), each with `frameBuffers` frame buffers.
void SetBoards(int count, int frameBuffers = 8);
std::vector<Call> Journal();
std::vector<Call> JournalOf(const std::string& name);
void ClearJournal();
void ManualTicks(bool manual);
// Ticks every board's output vertical interrupt.
void Tick(unsigned count = 1);
uint64_t InterruptCount(int board);
// Waits up to `ms` until a thread waits for the board's next vertical interrupt; true when one does.
bool WaitForInterruptWaiter(int board, int ms);
uint32_t Register(int board, uint32_t reg);
void SetRegister(int board, uint32_t reg, uint32_t value);
int FrameBufferCount(int board);
// The frame buffer's memory (zero pixels where nothing was written).
Frame FrameBuffer(int board, int frame);
// What channel 1 shows now (register 3).
Frame FrameOnAir(int board);
// Frames channel 1 showed since the reset, in order (register 3 values as they changed).
std::vector<int> ShownHistory(int board);
// The ring frames AutoCirculate transferred into, in order.
std::vector<int> TransferHistory(int board);
// A number folded from each of those transfers' pixels, in the same order.
std::vector<uint64_t> TransferHashes(int board);
AutoCirculateState AutoCirculate(int board);
int32_t VideoFormat(int board);
int OpenHandles(int board);
// The next `count` calls of an entry ("NTV2Open", "transfer", "NTV2SetVideoFormat", "NTV2Capture")
// fail.
void FailNext(const std::string& entry, int count = 1);
// Adds dropped frames to the board's AutoCirculate count (a late host as the board sees it).
void InjectDrops(int board, uint32_t count);
// The input test pattern pixel (B, G, R, A bytes as a little-endian word) at x, y of a width-pixel raster.
uint32_t TestPatternPixel(int x, int y, int width);
// The raster of a kit format (0 x 0 for an unknown one).
void RasterOf(int32_t format, int* width, int* height);
// Messages the kit wrote ("Unsupported video standard requested.").
std::vector<std::string> Messages();

// ---- the kit entries (see Ntv2Abi.h) ----
int32_t Open(uint32_t board, uint32_t boardType, void** handle);
int32_t Close(void* handle);
int32_t ReadRegister(void* handle, uint32_t reg, uint32_t* value);
int32_t WriteRegister(void* handle, uint32_t reg, uint32_t value);
int32_t GetNumFrameBuffers(void* handle, uint32_t* count);
int32_t GetFrameSize(void* handle, uint32_t* width, uint32_t* height);
int32_t DmaWrite(void* handle, uint32_t frame, const void* data, uint32_t bytes);
int32_t DmaRead(void* handle, uint32_t frame, void* data, uint32_t bytes);
int32_t AutoCirculateCommand(void* handle, void* args);
int32_t WaitForVerticalInterrupt(void* handle, uint32_t channel);
int32_t SubscribeInterrupt(void* handle, uint32_t on);
int32_t GetVersionText(void* handle, char* text, uint32_t size);
int32_t GetVideoFormat(void* handle, int32_t* format);
int32_t SetVideoFormat(void* handle, int32_t format);
int32_t SetLiveInput(void* handle, uint32_t on);
int32_t Capture(void* handle, uint32_t mode, uint32_t format, uint32_t remaining, void* buffer, uint32_t width,
                uint32_t height, uint32_t pitch);

}  // namespace ntv2_emulator
