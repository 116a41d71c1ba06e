#pragma once
// The emulated Quon board, shared by the three board libraries (libvlmgl.so, libvlmglu.so and
// libPeltra.so) and read by tests. A board context is an EGL context on the board's raster; the board's
// GL and GLU entries draw into the calling thread's current board context. The video side (outputs,
// mixer, keyer, registers, video type, timecode) is state advanced by a field clock that moves only when
// the program waits for a field or swaps, or a test advances it, so runs are deterministic.
//
// Field animations: each holds a list of fields; a playing animation steps one field per field tick
// and, after its last field, signals the named event whose UTF-16 name came as the play call's text.
// Play record words used: word 0 is -1 (at once) or how many further times to loop (0: play once);
// with flag 0x02 in word 2, word 0 is the handle of the animation after whose end this one starts.
//
// Live video: the board has three video inputs, and bits 12 and 13 of the video input/output control
// register choose the one that streams into the live-video texture: 0 eight colour bars, 1 the same bars
// in reverse order, 2 eight grey steps from white down, 3 black. Every input carries a key that is
// opaque over the middle half of the picture (across and down) and clear outside it. With the
// key-capture bit (0x800) the key becomes the texture's alpha, else alpha is opaque; with the shaper
// bit (0x80) the colour is multiplied by the key, as a shaped fill is. A streaming texture takes the new
// picture when the register changes on the thread whose board context streams it, else when that
// context is next made current; the pixel read-back always gives the picture the register asks for.
//
// Every entry call is journalled. Each swap reads the raster into an output frame kept in memory; when
// the setting HKEY_CURRENT_USER\Software\Velmar\Kesto\QuonEmulator\FrameFolder or the environment
// variable KESTO_QUON_FRAMES names a folder, the frame is also written there as frame-NNNNNN.png.
//
// Video output of the field animations: the board has two picture buffers and a key layer. A field's
// lists for key 1 or 2 replace that buffer's picture, lists for any other key draw into the key layer.
// Mixer register 144 takes a mix mode in bits 0-1, as does MixerControl. A
// buffer drawn while the mix mode is 0 goes on air at once; while a mix mode is set the output is the
// picture on air mixed towards the buffer drawn last by the key layer's red value, and that buffer is
// on air once the key is white all over or the mode returns to 0. A field of several lists at once (the
// buffer fill of a board context made current) sets the pictures but puts none on air. Every field that moves while an animation plays (and the start
// of an animation) gives one output frame, kept apart from the swapped frames and written to the same
// folder as field-NNNNNN.png.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace quon_emulator {

struct Call {
  std::string name;
  std::vector<int64_t> args;   // integer arguments, handles as numbers
  std::vector<uint8_t> bytes;  // a record the call carried (escape records, field records)
};

struct Frame {
  int width = 0;
  int height = 0;
  uint64_t field = 0;          // field clock at the swap
  std::vector<uint8_t> rgba;   // bottom row first
};

// ---- test controls and observations ----
void Reset();  // journal, frames, video state and animations back to start; contexts stay
std::vector<Call> Journal();
std::vector<Call> JournalOf(const std::string& name);
void ClearJournal();
size_t FrameCount();       // frames swapped since Reset
Frame LastFrame();
size_t FieldFrameCount();  // output frames of the field animations since Reset
Frame LastFieldFrame();
std::vector<Frame> RecentFieldFrames();  // the last 64, oldest first
void AdvanceFields(unsigned count);
uint64_t FieldClock();
void SetVideoType(int type);  // 0 NTSC, 1 PAL, 2 progressive, 3 interlaced HD, 4 24 fps segmented
void SetRasterSize(int width, int height);
void SetHighDefinitionInput(bool on);
void SetVideoInput(bool present);
// Picture memory of the board in bytes (0: unlimited); a larger texture image or drawn picture (the frames
// of a field animation) fails with out-of-memory.
void SetTextureMemory(int64_t bytes);
// The live picture at a pixel of a width x height texture, RGBA packed little-endian: as the control
// register `csr` selects and shapes it, or (PatternPixel) as the board's register does now.
constexpr uint32_t kCsrShaper = 0x80;
constexpr uint32_t kCsrKeyCapture = 0x800;
constexpr uint32_t kCsrInputShift = 12;
constexpr uint32_t kCsrInputMask = 0x3u << kCsrInputShift;
uint32_t InputPixel(int x, int y, int width, int height, uint32_t csr);
uint32_t PatternPixel(int x, int y, int width, int height);

// ---- used by the board libraries ----
void Record(const char* name, std::vector<int64_t> args = {}, std::vector<uint8_t> bytes = {});
void Tick(unsigned fields);
bool TextureFits(int64_t bytes);  // false leaves out-of-memory pending for the board's error query
unsigned TakeBoardError();

// Binds the thread's current board context for one GL call and restores what was current before.
class BoardScope {
public:
  explicit BoardScope(const char* call);
  ~BoardScope();
  BoardScope(const BoardScope&) = delete;
  BoardScope& operator=(const BoardScope&) = delete;
  bool Ok() const { return m_ok; }

private:
  bool m_ok = false;
  bool m_switched = false;
  void* m_display = nullptr;
  void* m_draw = nullptr;
  void* m_read = nullptr;
  void* m_context = nullptr;
};

// A host GL or GLU function by name, resolved past the board libraries' own exports.
void* RealGl(const char* name);
void* RealGlu(const char* name);

}  // namespace quon_emulator
