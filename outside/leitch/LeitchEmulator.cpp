/*
 * Keeps emulated graphics boards in memory, so callers can write, show and read back pictures
 * without hardware. GfxWrite decodes pixels into a framestore, SetFramestore queues that store for
 * a channel, and the next field tick puts it on air, keeps a snapshot and may write a PNG; Capture
 * encodes the stored picture again. Fields come from a real-time thread that starts with an opened
 * device, or from TickFields when they are manual. Boards, handles and journal live in one State
 * under one mutex, and a condition variable wakes those who wait for a field. Entries that act on
 * a board need a handle from OpenDevice.
 */
#include "outside/leitch/LeitchEmulator.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>
#include <utility>

#include "outside/leitch/LeitchAbi.h"
#include "platform/PngFile.h"
#include "platform/Registry.h"

namespace leitch_emulator {
namespace {

constexpr int32_t kOk = 0;
constexpr int32_t kFail = int32_t(0x80004005u);
constexpr int32_t kAbort = int32_t(0x80004004u);
constexpr int32_t kBadHandle = int32_t(0x80070006u);
constexpr int32_t kBadArgument = int32_t(0x80070057u);
constexpr int32_t kBadPointer = int32_t(0x80004003u);
constexpr uint32_t kGraphicsChannels = 2;
constexpr uint32_t kFramestores = 4;
constexpr uint32_t kVideoInputs = 2;
// A waiter that sees no field this long gives up (a manual test forgot to tick, or the board stopped).
constexpr auto kFieldWaitBound = std::chrono::milliseconds(250);

// Where the calling thread's last top-of-field wait gave up.
struct GaveUp {
  int board = -1;
  uint64_t field = 0;
};
// Per thread, so one thread's missed field can't satisfy another thread's wait.
thread_local GaveUp t_gaveUp;

using Key = std::tuple<uint32_t, uint32_t, uint32_t>;  // channel, framestore index, bank

// One emulated board. SetFramestore fills next and sets pending; a tick moves next to onAir and
// stores the picture in shown, so shown keeps the pixels of that tick even if the framestore is
// written later. Read and changed under State's lock.
struct Board {
  int32_t standard = 0;
  int handles = 0;
  uint64_t fields = 0;
  uint64_t vbi = 0;
  int waiters = 0;
  uint64_t waitFrom = ~uint64_t(0);  // the field the latest waiter waits to pass
  std::map<Key, std::vector<uint8_t>> framestores;  // RGBA, first row on top
  OnAir onAir[kGraphicsChannels];
  bool pending[kGraphicsChannels] = {false, false};
  OnAir next[kGraphicsChannels];
  Frame shown[kGraphicsChannels];
  std::vector<OnAir> history;
  uint64_t framesWritten = 0;
  uint32_t genlock[6] = {0, 0, 1, 0, 0, 0};
  uint32_t mux[16][2] = {};
};

// What a caller holds as the device pointer. It names its board by index, which BoardOf checks
// against the vector on each call.
struct Handle {
  int board = -1;
};

// State shared by the entries, the test controls and the ticker thread. The lock guards its data;
// functions named Locked, and also TakeFailure and BoardOf, expect it to be held already, as one
// thread can't take this mutex twice.
struct State {
  std::mutex lock;
  std::condition_variable fieldTicked;
  bool loaded = false;
  std::vector<Board> boards;
  std::set<Handle*> handles;
  std::vector<Call> journal;
  std::map<std::string, int> failures;
  std::set<std::pair<uint32_t, uint32_t>> refusedLayers;  // (layer, word 0)
  std::string version = "4.2 Build 17";
  bool manual = false;
  std::thread ticker;
  std::atomic<bool> tickerRunning{false};

  // The thread is stopped and joined first, while the mutex and boards it uses still exist; a
  // std::thread destroyed while joinable would end the program.
  ~State() {
    tickerRunning.store(false);
    if (ticker.joinable()) ticker.join();
    for (Handle* h : handles) delete h;
  }
};

State& S() {
  static State state;
  return state;
}

std::string Setting(const char* name) {
  return kesto::RegReadString(kesto::HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\LeitchEmulator", name);
}

// An empty variable counts as unset and falls through to the setting.
std::string FromEnvOrSetting(const char* env, const char* setting) {
  if (const char* value = std::getenv(env); value && *value) return value;
  return Setting(setting);
}

// Reads the list once; later calls return at once until Reset clears loaded. An item is a board's
// video standard in a base strtol detects, so "150, 0xE1" makes boards of 150 and 225. Blank items
// are skipped, and one that is no number gives standard 0, a board with no raster.
void LoadBoardsLocked(State& s) {
  if (s.loaded) return;
  s.loaded = true;
  s.boards.clear();
  std::stringstream list(FromEnvOrSetting("KESTO_LEITCH_BOARDS", "Boards"));
  std::string item;
  while (std::getline(list, item, ',')) {
    if (item.find_first_not_of(" \t") == std::string::npos) continue;
    Board board;
    board.standard = int32_t(std::strtol(item.c_str(), nullptr, 0));
    s.boards.push_back(std::move(board));
  }
}

// Uses up one failure armed by FailNext. A call that returns for a bad handle or pointer before it
// gets here leaves the count alone.
bool TakeFailure(State& s, const char* entry) {
  auto it = s.failures.find(entry);
  if (it == s.failures.end() || it->second <= 0) return false;
  --it->second;
  return true;
}

void RecordLocked(State& s, const char* name, int board, std::vector<int64_t> args) {
  s.journal.push_back(Call{name, board, std::move(args)});
}

Board* BoardOf(State& s, void* dev) {
  auto* handle = static_cast<Handle*>(dev);
  // Membership is tested on the pointer value before anything is read through it, so a handle that
  // is not in the set is refused without reading its memory.
  if (!handle || !s.handles.count(handle)) return nullptr;
  if (handle->board < 0 || handle->board >= int(s.boards.size())) return nullptr;
  return &s.boards[size_t(handle->board)];
}

int BoardNumber(State& s, const Board* b) { return b ? int(b - s.boards.data()) : -1; }

// Bytes one pixel takes in a type's rows. Zero marks a type the emulator doesn't know, which
// GfxWrite and Capture refuse.
int BytesPerPixel(uint32_t type) {
  switch (type) {
    case 0: case 17: case 22: return 4;
    case 1: return 3;
    case 2: case 3: case 4: case 16: case 21: case 64: case 513: return 2;
    case 23: return 6;
    case 128: case 129: return 8;
    case 260: case 261: case 512: return 1;
    default: return 0;
  }
}

bool IsKeyType(uint32_t type) { return type == 260 || type == 261 || type == 512; }
bool IsFillType(uint32_t type) { return type == 0 || type == 1 || type == 16 || type == 17 || type == 513; }

// Adding 0.5 before the cast drops the fraction rounds to the nearest value: 127.6 becomes 128.
// The clamp is needed because converting an out-of-range double to uint8_t is undefined.
uint8_t Clamp(double v) { return uint8_t(std::clamp(v + 0.5, 0.0, 255.0)); }

// BT.709, studio range.
void ToYuv(const uint8_t* rgb, double* y, double* cb, double* cr) {
  // White gives y 235 with cb and cr at 128; pure blue has l 0.0722, so cb is 128 + 224 * 0.9278 /
  // 1.8556 = 240. The divisors are twice one minus the blue and red weights, which keeps chroma
  // within 16 to 240.
  const double r = rgb[0] / 255.0, g = rgb[1] / 255.0, b = rgb[2] / 255.0;
  const double l = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  *y = 16 + 219 * l;
  *cb = 128 + 224 * (b - l) / 1.8556;
  *cr = 128 + 224 * (r - l) / 1.5748;
}

void ToRgb(double y, double cb, double cr, uint8_t* rgb) {
  const double l = (y - 16) / 219, pb = (cb - 128) / 224, pr = (cr - 128) / 224;
  const double r = l + 1.5748 * pr, b = l + 1.8556 * pb, g = (l - 0.2126 * r - 0.0722 * b) / 0.7152;
  rgb[0] = Clamp(r * 255);
  rgb[1] = Clamp(g * 255);
  rgb[2] = Clamp(b * 255);
}

// Type 512 carries the key in studio range: 16 becomes 0, 235 becomes 255, and 126 becomes 110 *
// 255 / 219, rounded to 128. Other types pass unchanged.
uint8_t KeyFromByte(uint32_t type, uint8_t v) {
  if (type == 512) return Clamp((v - 16) * 255.0 / 219.0);
  return v;
}

// The inverse of KeyFromByte: in type 512 alpha 128 gives 16 + 109.9, rounded to 126, which reads
// back as 128.
uint8_t KeyToByte(uint32_t type, uint8_t alpha) {
  if (type == 512) return Clamp(16 + alpha * 219.0 / 255.0);
  return alpha;
}

// One row of a fill type into RGBA (alpha 255 unless the type carries it).
void DecodeRow(uint32_t type, const uint8_t* in, int width, uint8_t* rgba) {
  for (int x = 0; x < width; ++x) {
    uint8_t* out = rgba + 4 * x;
    switch (type) {
      case 0: out[0] = in[4 * x + 2], out[1] = in[4 * x + 1], out[2] = in[4 * x], out[3] = in[4 * x + 3]; break;
      case 1: out[0] = in[3 * x + 2], out[1] = in[3 * x + 1], out[2] = in[3 * x], out[3] = 255; break;
      case 17: ToRgb(in[4 * x + 1], in[4 * x], in[4 * x + 2], out), out[3] = KeyFromByte(512, in[4 * x + 3]); break;
      case 513: case 16: {
        // Pairs of pixels: 513 Cb Y0 Cr Y1, 16 Y0 Cb Y1 Cr.
        const uint8_t* pair = in + 4 * (x / 2);
        const bool uyvy = type == 513;
        const double y = uyvy ? pair[x % 2 ? 3 : 1] : pair[x % 2 ? 2 : 0];
        ToRgb(y, uyvy ? pair[0] : pair[1], uyvy ? pair[2] : pair[3], out);
        out[3] = 255;
        break;
      }
      default: out[0] = out[1] = out[2] = 0, out[3] = 255;
    }
  }
}

void EncodeRow(uint32_t type, const uint8_t* rgba, int width, uint8_t* out) {
  // A key type takes just the alpha, one byte per pixel, and skips the colour conversion.
  if (IsKeyType(type)) {
    for (int x = 0; x < width; ++x) out[x] = KeyToByte(type, rgba[4 * x + 3]);
    return;
  }
  for (int x = 0; x < width; ++x) {
    const uint8_t* in = rgba + 4 * x;
    double y, cb, cr;
    ToYuv(in, &y, &cb, &cr);
    switch (type) {
      case 0: out[4 * x] = in[2], out[4 * x + 1] = in[1], out[4 * x + 2] = in[0], out[4 * x + 3] = in[3]; break;
      case 1: out[3 * x] = in[2], out[3 * x + 1] = in[1], out[3 * x + 2] = in[0]; break;
      case 17:
        out[4 * x] = Clamp(cb), out[4 * x + 1] = Clamp(y), out[4 * x + 2] = Clamp(cr);
        out[4 * x + 3] = KeyToByte(512, in[3]);
        break;
      case 513: case 16: {
        uint8_t* pair = out + 4 * (x / 2);
        const bool uyvy = type == 513;
        pair[uyvy ? (x % 2 ? 3 : 1) : (x % 2 ? 2 : 0)] = Clamp(y);
        // Two pixels share one cb and cr; they are taken from the even pixel, and the odd one's
        // chroma is dropped, not averaged in. Its luma is still kept.
        if (x % 2 == 0) {
          pair[uyvy ? 0 : 1] = Clamp(cb);
          pair[uyvy ? 2 : 3] = Clamp(cr);
        }
        break;
      }
      default: break;
    }
  }
}

// Finds or makes the store for the board's present raster. A new one, or one of another size,
// becomes zeros: at 1920 x 1080 that is 8294400 bytes. The reference stays good while other stores
// are added to the map, until SetStandard or Reset clears it.
std::vector<uint8_t>& FramestoreLocked(Board& b, Key key) {
  int width = 0, height = 0;
  RasterOf(b.standard, &width, &height);
  std::vector<uint8_t>& pixels = b.framestores[key];
  if (pixels.size() != size_t(width) * size_t(height) * 4) pixels.assign(size_t(width) * size_t(height) * 4, 0);
  return pixels;
}

// Copies a whole bank; the line offset only picks which one. With 1080 lines, offsets 0 to 1079
// give bank 0, and 1080 and up bank 1. A store never written comes back as zeros, and an unknown
// raster as an empty frame.
Frame SnapshotLocked(Board& b, const OnAir& air) {
  Frame frame;
  RasterOf(b.standard, &frame.width, &frame.height);
  if (frame.height == 0) return frame;
  const uint32_t bank = air.lineOffset >= uint32_t(frame.height) ? 1 : 0;
  frame.rgba = FramestoreLocked(b, Key{air.channel, air.framestore, bank});
  return frame;
}

void WritePngLocked(State& s, Board& b, const Frame& frame) {
  const std::string folder = FromEnvOrSetting("KESTO_LEITCH_FRAMES", "FrameFolder");
  if (folder.empty() || frame.rgba.empty()) return;
  // The PNG writer takes the bottom row first.
  std::vector<uint8_t> flipped(frame.rgba.size());
  const size_t row = size_t(frame.width) * 4;
  for (int y = 0; y < frame.height; ++y)
    std::memcpy(flipped.data() + size_t(frame.height - 1 - y) * row, frame.rgba.data() + size_t(y) * row, row);
  char name[64];
  std::snprintf(name, sizeof name, "leitch%d-%06llu.png", BoardNumber(s, &b),
                static_cast<unsigned long long>(b.framesWritten++));
  // With the error code, a folder that can't be made throws nothing here; an exception leaving the
  // ticker thread would end the program.
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  kesto::WriteRgbaPng(std::filesystem::path(folder) / name, frame.rgba.data() ? flipped.data() : nullptr, frame.width,
                      frame.height);
}

// Moves the boards on by count fields. Per field, fields grows by one but vbi by vbiStep, so a
// test can show a caller a jump in the interrupt count. Waiters are woken once, after the last
// field, so a count of 3 looks to them like a single wake-up.
void TickLocked(State& s, unsigned count, unsigned vbiStep) {
  for (unsigned i = 0; i < count; ++i)
    for (Board& b : s.boards) {
      ++b.fields;
      b.vbi += vbiStep;
      for (uint32_t c = 0; c < kGraphicsChannels; ++c) {
        // Only the last SetFramestore before the tick reaches the air, since next holds one entry
        // per channel; without a new one the channel stays as it is and adds no history.
        if (!b.pending[c]) continue;
        b.pending[c] = false;
        b.onAir[c] = b.next[c];
        b.history.push_back(b.next[c]);
        b.shown[c] = SnapshotLocked(b, b.next[c]);
        WritePngLocked(s, b, b.shown[c]);
      }
    }
  s.fieldTicked.notify_all();
}

// Field length in microseconds: 16683 is about 59.94 fields a second; 20000 is exactly 50 and also
// the answer for an unknown standard.
int FieldMicroseconds(int32_t standard) {
  if (standard >= 523 && standard <= 529) return 16683;
  if (standard == 159 || standard == 160 || standard == 359 || standard == 360) return 16683;
  return 20000;
}

// Does nothing while fields are manual or a ticker already runs, so opening more devices doesn't
// speed up the fields.
void StartTickerLocked(State& s) {
  if (s.manual || s.tickerRunning.load()) return;
  if (s.ticker.joinable()) s.ticker.join();
  s.tickerRunning.store(true);
  s.ticker = std::thread([&s] {
    auto next = std::chrono::steady_clock::now();
    while (s.tickerRunning.load()) {
      int period = 20000;
      {
        std::lock_guard guard(s.lock);
        // The boards tick together, at the first board's rate.
        if (!s.boards.empty()) period = FieldMicroseconds(s.boards.front().standard);
        TickLocked(s, 1, 1);
      }
      // The next time is counted from the last planned one, not from now, so time spent on PNG
      // files doesn't build up as drift.
      next += std::chrono::microseconds(period);
      std::this_thread::sleep_until(next);
    }
  });
}

// Must be called without the lock: the ticker takes it on every round, and joining while holding
// it could wait forever.
void StopTicker(State& s) {
  s.tickerRunning.store(false);
  if (s.ticker.joinable()) s.ticker.join();
}

}  // namespace

// An unknown standard gives 0 x 0, which callers use as a refusal: SetStandard rejects such a
// standard, and GfxWrite rejects writes on a board that has one. The sets share no number, so at
// most one raster applies.
void RasterOf(int32_t standard, int* width, int* height) {
  static const std::set<int32_t> hd1080 = {150, 159, 160, 223, 224, 225, 229, 230};
  static const std::set<int32_t> hd720 = {323, 324, 325, 329, 330, 350, 359, 360};
  static const std::set<int32_t> sd525 = {523, 524, 525, 529};
  static const std::set<int32_t> sd625 = {624, 625, 626};
  *width = *height = 0;
  if (hd1080.count(standard)) *width = 1920, *height = 1080;
  if (hd720.count(standard)) *width = 1280, *height = 720;
  if (sd525.count(standard)) *width = 720, *height = 486;
  if (sd625.count(standard)) *width = 720, *height = 576;
}

// ---- test controls ----

void Reset() {
  State& s = S();
  // Stopped before the lock is taken, as StopTicker needs. The manual setting survives a reset,
  // and the ticker stays off until something such as OpenDevice starts it again.
  StopTicker(s);
  std::lock_guard guard(s.lock);
  s.loaded = false;
  for (Handle* h : s.handles) delete h;
  s.handles.clear();
  s.boards.clear();
  s.journal.clear();
  s.failures.clear();
  s.refusedLayers.clear();
  s.version = "4.2 Build 17";
  LoadBoardsLocked(s);
}

std::vector<Call> Journal() {
  std::lock_guard guard(S().lock);
  return S().journal;
}

std::vector<Call> JournalOf(const std::string& name) {
  std::vector<Call> calls;
  for (Call& call : Journal())
    if (call.name == name) calls.push_back(std::move(call));
  return calls;
}

void ClearJournal() {
  std::lock_guard guard(S().lock);
  S().journal.clear();
}

void ManualFields(bool manual) {
  State& s = S();
  if (manual) StopTicker(s);
  std::lock_guard guard(s.lock);
  s.manual = manual;
  // Back in real time, the ticker starts at once only if a device is open; otherwise the next
  // OpenDevice starts it.
  if (!manual && !s.handles.empty()) StartTickerLocked(s);
}

void TickFields(unsigned count, unsigned vbiStep) {
  std::lock_guard guard(S().lock);
  TickLocked(S(), count, vbiStep);
}

// Runs the answer on a board under the lock and returns its result by value. An unknown number
// gets a blank Board, remade each time so that nothing an earlier answer left in it shows.
template <class Answer>
auto OnBoard(int board, Answer answer) {
  State& s = S();
  std::lock_guard guard(s.lock);
  LoadBoardsLocked(s);
  static Board none;
  none = Board{};
  return answer(board >= 0 && board < int(s.boards.size()) ? s.boards[size_t(board)] : none);
}

uint64_t FieldCount(int board) {
  return OnBoard(board, [](Board& b) { return b.fields; });
}

int FieldWaiters(int board) {
  return OnBoard(board, [](Board& b) { return b.waiters; });
}

// Lets a test tick only once a thread really waits. Requiring waitFrom to equal fields leaves out
// a waiter whose field has come but who hasn't yet woken to lower waiters. WaitForTopOfField
// notifies when it starts, which makes this condition be tested again.
bool WaitForFieldWaiter(int board, int ms) {
  State& s = S();
  std::unique_lock guard(s.lock);
  LoadBoardsLocked(s);
  return s.fieldTicked.wait_for(guard, std::chrono::milliseconds(ms), [&] {
    if (board < 0 || board >= int(s.boards.size())) return false;
    const Board& b = s.boards[size_t(board)];
    return b.waiters > 0 && b.waitFrom == b.fields;
  });
}

OnAir CurrentOnAir(int board, uint32_t channel) {
  return OnBoard(board, [&](Board& b) { return channel < kGraphicsChannels ? b.onAir[channel] : OnAir{}; });
}

Frame FrameOnAir(int board, uint32_t channel) {
  return OnBoard(board, [&](Board& b) { return channel < kGraphicsChannels ? b.shown[channel] : Frame{}; });
}

std::vector<OnAir> OnAirHistory(int board) {
  return OnBoard(board, [](Board& b) { return b.history; });
}

// Reads the store as it is now, unlike FrameOnAir, which gives the picture kept at the last
// switch.
Frame Framestore(int board, uint32_t channel, uint32_t framestore, uint32_t lineOffset) {
  return OnBoard(board, [&](Board& b) { return SnapshotLocked(b, OnAir{channel, framestore, lineOffset}); });
}

int OpenHandles(int board) {
  return OnBoard(board, [](Board& b) { return b.handles; });
}

void SetVersionText(const std::string& text) {
  std::lock_guard guard(S().lock);
  S().version = text;
}

void RefuseMixLayer(uint32_t layer, uint32_t word0) {
  std::lock_guard guard(S().lock);
  S().refusedLayers.insert({layer, word0});
}

// Replaces a count still left rather than adding to it. The name must match the text the entry
// passes to TakeFailure, so the transcode call needs "LtvGfxTransCodeImage61".
void FailNext(const std::string& entry, int count) {
  std::lock_guard guard(S().lock);
  S().failures[entry] = count;
}

// ---- the library entries ----

int32_t QueryNumDevices(uint32_t* count) {
  State& s = S();
  std::lock_guard guard(s.lock);
  LoadBoardsLocked(s);
  if (!count) return kBadPointer;
  if (TakeFailure(s, "LtvDdrQueryNumDevices")) return kFail;
  *count = uint32_t(s.boards.size());
  return kOk;
}

int32_t OpenDevice(uint32_t index, void** dev) {
  State& s = S();
  std::lock_guard guard(s.lock);
  LoadBoardsLocked(s);
  if (!dev) return kBadPointer;
  // The index is tested first, so a bad one doesn't use up an armed failure; failed opens aren't
  // journaled.
  if (index >= s.boards.size() || TakeFailure(s, "LtvDdrOpenDevice")) return kFail;
  auto* handle = new Handle{int(index)};
  s.handles.insert(handle);
  ++s.boards[index].handles;
  *dev = handle;
  RecordLocked(s, "LtvDdrOpenDevice", int(index), {});
  StartTickerLocked(s);
  return kOk;
}

// Ends the handle, not the board: its framestores, what is on air and the ticker carry on.
int32_t Dereference(void* dev) {
  State& s = S();
  std::lock_guard guard(s.lock);
  Board* b = BoardOf(s, dev);
  if (!b) return kBadHandle;
  --b->handles;
  RecordLocked(s, "LtvObjDereference", BoardNumber(s, b), {});
  auto* handle = static_cast<Handle*>(dev);
  s.handles.erase(handle);
  delete handle;
  return kOk;
}

int32_t GetFramestore(void* dev, uint32_t channel, uint32_t* record) {
  State& s = S();
  std::lock_guard guard(s.lock);
  Board* b = BoardOf(s, dev);
  if (!b) return kBadHandle;
  if (!record) return kBadPointer;
  if (channel >= kGraphicsChannels) return kBadArgument;
  if (TakeFailure(s, "LtvGfxGetFramestore")) return kFail;
  record[0] = b->onAir[channel].framestore;
  record[1] = 0;
  record[2] = 0;
  record[3] = b->onAir[channel].lineOffset;
  return kOk;
}

int32_t SetFramestore(void* dev, uint32_t channel, const uint32_t* record) {
  State& s = S();
  std::lock_guard guard(s.lock);
  Board* b = BoardOf(s, dev);
  if (!b) return kBadHandle;
  if (!record) return kBadPointer;
  int width = 0, height = 0;
  RasterOf(b->standard, &width, &height);
  // Offsets run over both banks, so 1080 lines allow 0 to 2159. An unknown raster has height 0 and
  // refuses every offset.
  if (channel >= kGraphicsChannels || record[0] >= kFramestores || record[3] >= uint32_t(2 * height))
    return kBadArgument;
  RecordLocked(s, "LtvGfxSetFramestore", BoardNumber(s, b), {channel, record[0], record[1], record[2], record[3],
                                                             record[4]});
  // Only queued: GetFramestore keeps reporting the old store until a field ticks.
  b->next[channel] = OnAir{channel, record[0], record[3]};
  b->pending[channel] = true;
  return kOk;
}

int32_t GetStandard(void* dev, int32_t* standard) {
  State& s = S();
  std::lock_guard guard(s.lock);
  Board* b = BoardOf(s, dev);
  if (!b) return kBadHandle;
  if (!standard) return kBadPointer;
  if (TakeFailure(s, "LtvVideoGetStandard")) return kFail;
  *standard = b->standard;
  return kOk;
}

int32_t SetStandard(void* dev, int32_t standard) {
  State& s = S();
  std::lock_guard guard(s.lock);
  Board* b = BoardOf(s, dev);
  if (!b) return kBadHandle;
  int width = 0, height = 0;
  RasterOf(standard, &width, &height);
  RecordLocked(s, "LtvVideoSetStandard", BoardNumber(s, b), {standard});
  if (standard == -1) return kOk;  // the board keeps the standard it runs
  if (width == 0) return kBadArgument;
  b->standard = standard;
  // Every stored picture goes, even when the same standard is set again.
  b->framestores.clear();
  return kOk;
}

int32_t QueryDeviceCaps(void* dev, uint32_t* caps) {
  State& s = S();
  std::lock_guard guard(s.lock);
  Board* b = BoardOf(s, dev);
  if (!b) return kBadHandle;
  if (!caps) return kBadPointer;
  std::fill(caps, caps + 7, 0u);
  caps[2] = kVideoInputs;
  caps[3] = kGraphicsChannels;
  return kOk;
}

int32_t GfxWrite(void* dev, uint32_t channel, uint32_t framestore, const void* data) {
  State& s = S();
  std::lock_guard guard(s.lock);
  Board* b = BoardOf(s, dev);
  if (!b) return kBadHandle;
  const auto* r = static_cast<const LtvGfxWriteRecord*>(data);
  if (!r || r->data == 0) return kBadPointer;
  // Journaled ahead of the armed failure and the argument checks, so tests see refused writes too.
  RecordLocked(s, "LtvGfxWrite", BoardNumber(s, b),
               {channel, framestore, int64_t(r->size), r->pixelType, r->scan, r->word4, r->width, r->height,
                r->lineOffset, r->flags});
  if (TakeFailure(s, "LtvGfxWrite")) return kFail;
  int width = 0, height = 0;
  RasterOf(b->standard, &width, &height);
  const int bpp = BytesPerPixel(r->pixelType);
  const bool key = (r->flags & kLtvWriteKey) != 0;
  if (channel >= kGraphicsChannels || framestore >= kFramestores || height == 0 || bpp == 0) return kBadArgument;
  if (int(r->width) != width || r->lineOffset >= uint32_t(2 * height)) return kBadArgument;
  if (key ? !IsKeyType(r->pixelType) : !IsFillType(r->pixelType)) return kBadArgument;
  const uint32_t bank = r->lineOffset >= uint32_t(height) ? 1 : 0;
  const uint32_t first = r->lineOffset - bank * uint32_t(height);
  const uint32_t lines = std::min(r->height, uint32_t(height) - first);
  const size_t rowBytes = size_t(width) * size_t(bpp);
  if (size_t(r->size) < rowBytes * lines) return kBadArgument;
  std::vector<uint8_t>& pixels = FramestoreLocked(*b, Key{channel, framestore, bank});
  const auto* in = reinterpret_cast<const uint8_t*>(r->data);
  std::vector<uint8_t> row(size_t(width) * 4);
  for (uint32_t y = 0; y < lines; ++y) {
    uint8_t* out = pixels.data() + size_t(first + y) * size_t(width) * 4;
    if (key) {
      // A key touches just the alpha, so the colour written earlier stays.
      for (int x = 0; x < width; ++x) out[4 * x + 3] = KeyFromByte(r->pixelType, in[size_t(y) * rowBytes + x]);
      continue;
    }
    DecodeRow(r->pixelType, in + size_t(y) * rowBytes, width, row.data());
    // A fill that is followed by its key keeps the alpha the key brings.
    for (int x = 0; x < width; ++x) {
      std::memcpy(out + 4 * x, row.data() + 4 * x, 3);
      if (!(r->flags & kLtvWriteKeyFollows)) out[4 * x + 3] = row[4 * x + 3];
    }
  }
  return kOk;
}

int32_t WaitForTopOfField(void* dev, uint32_t flags) {
  State& s = S();
  std::unique_lock guard(s.lock);
  Board* b = BoardOf(s, dev);
  if (!b) return kBadHandle;
  (void)flags;
  // Waiting frees the lock, and a Reset may rebuild the boards meanwhile, so after the wait the
  // board is found by this number with a range check, not through b.
  const int number = BoardNumber(s, b);
  // A field that came while this thread was between a wait that gave up and this one is its field: a slow
  // machine must not lose a manual test's tick there.
  const GaveUp missed = std::exchange(t_gaveUp, GaveUp{});
  // If a wait gave up at field 7 and a tick then made it 8, this thread's next wait returns at
  // once. The exchange has already cleared the note, so it serves one wait at most.
  if (missed.board == number && b->fields != missed.field) return kOk;
  const uint64_t start = b->fields;
  ++b->waiters;
  b->waitFrom = start;
  s.fieldTicked.notify_all();
  const bool ticked = s.fieldTicked.wait_for(guard, kFieldWaitBound, [&] {
    return number < int(s.boards.size()) && s.boards[size_t(number)].fields != start;
  });
  if (number < int(s.boards.size())) --s.boards[size_t(number)].waiters;
  s.fieldTicked.notify_all();
  if (!ticked) t_gaveUp = {number, start};
  return ticked ? kOk : kAbort;
}

int32_t GetVbiCount(void* dev, uint64_t* count) {
  State& s = S();
  std::lock_guard guard(s.lock);
  Board* b = BoardOf(s, dev);
  if (!b) return kBadHandle;
  if (!count) return kBadPointer;
  *count = b->vbi;
  return kOk;
}

int32_t TransCode(void* data) {
  State& s = S();
  auto* c = static_cast<LtvTranscodeControl*>(data);
  if (!c || !c->source || !c->fill || c->source->data == 0 || c->fill->data == 0) return kBadPointer;
  const LtvImageDescriptor& src = *c->source;
  {
    // The lock covers just the journal and the failure count; the conversion works on the caller's
    // memory and holds up no field. The call names no device, hence board -1.
    std::lock_guard guard(s.lock);
    RecordLocked(s, "LtvGfxTransCodeImage61", -1,
                 {src.pixelType, src.width, src.height, c->fill->pixelType, c->key ? c->key->pixelType : -1,
                  c->flags});
    if (TakeFailure(s, "LtvGfxTransCodeImage61")) return kFail;
  }
  // Leaves 0, 1 and 17 as sources. Type 1 carries no alpha, so its key comes out opaque: 255, or
  // 235 in type 512.
  if (!IsFillType(src.pixelType) || src.pixelType == 513 || src.pixelType == 16) return kBadArgument;
  if (c->fill->pixelType != 513 && c->fill->pixelType != 16) return kBadArgument;
  if (c->key && (!IsKeyType(c->key->pixelType) || c->key->data == 0)) return kBadArgument;
  const int width = int(src.width), height = int(src.height);
  const int inBpp = BytesPerPixel(src.pixelType);
  std::vector<uint8_t> rgba(size_t(width) * 4);
  for (int y = 0; y < height; ++y) {
    DecodeRow(src.pixelType, reinterpret_cast<const uint8_t*>(src.data) + size_t(y) * size_t(width) * inBpp, width,
              rgba.data());
    EncodeRow(c->fill->pixelType, rgba.data(), width, reinterpret_cast<uint8_t*>(c->fill->data) + size_t(y) * width * 2);
    if (c->key) EncodeRow(c->key->pixelType, rgba.data(), width, reinterpret_cast<uint8_t*>(c->key->data) + size_t(y) * width);
  }
  // For 1920 x 1080 the fill takes 4147200 bytes and the key 2073600. The caller's buffers must
  // hold that much, as the sizes are only written, not read.
  c->fill->size = uint32_t(width) * uint32_t(height) * 2;
  if (c->key) c->key->size = uint32_t(width) * uint32_t(height);
  return kOk;
}

int32_t Capture(void* dev, uint32_t input, void* data) {
  State& s = S();
  std::lock_guard guard(s.lock);
  Board* b = BoardOf(s, dev);
  if (!b) return kBadHandle;
  auto* r = static_cast<LtvCaptureRecord*>(data);
  if (!r || r->data == 0) return kBadPointer;
  RecordLocked(s, "LtvVideoCaptureImage", BoardNumber(s, b),
               {input, r->source, r->word1, r->word2, r->word3, r->fieldOption, r->pixelType, r->scan, r->flags});
  // The picture captured is the frame on air of graphics channel 0, in the record's pixel type.
  const Frame frame = SnapshotLocked(*b, b->onAir[0]);
  const int bpp = BytesPerPixel(r->pixelType);
  if (frame.rgba.empty() || bpp == 0) return kBadArgument;
  for (int y = 0; y < frame.height; ++y)
    EncodeRow(r->pixelType, frame.rgba.data() + size_t(y) * frame.width * 4, frame.width,
              reinterpret_cast<uint8_t*>(r->data) + size_t(y) * size_t(frame.width) * bpp);
  return kOk;
}

int32_t GetSimpleMux(void* dev, uint32_t bus, uint32_t* source) {
  State& s = S();
  std::lock_guard guard(s.lock);
  Board* b = BoardOf(s, dev);
  if (!b) return kBadHandle;
  if (!source || bus >= 16) return kBadArgument;
  source[0] = b->mux[bus][0];
  source[1] = b->mux[bus][1];
  return kOk;
}

int32_t SetSimpleMux(void* dev, uint32_t bus, const uint32_t* source) {
  State& s = S();
  std::lock_guard guard(s.lock);
  Board* b = BoardOf(s, dev);
  if (!b) return kBadHandle;
  if (!source || bus >= 16) return kBadArgument;
  RecordLocked(s, "LtvMixSetSimpleMux", BoardNumber(s, b), {bus, source[0], source[1]});
  // An injected failure is journaled yet leaves the routing as it was.
  if (TakeFailure(s, "LtvMixSetSimpleMux")) return kFail;
  b->mux[bus][0] = source[0];
  b->mux[bus][1] = source[1];
  return kOk;
}

int32_t GetGenlock(void* dev, uint32_t* record) {
  State& s = S();
  std::lock_guard guard(s.lock);
  Board* b = BoardOf(s, dev);
  if (!b) return kBadHandle;
  if (!record) return kBadPointer;
  std::copy(b->genlock, b->genlock + 6, record);
  return kOk;
}

int32_t SetGenlock(void* dev, const uint32_t* record) {
  State& s = S();
  std::lock_guard guard(s.lock);
  Board* b = BoardOf(s, dev);
  if (!b) return kBadHandle;
  if (!record) return kBadPointer;
  RecordLocked(s, "LtvVideoSetGenlock", BoardNumber(s, b),
               {record[0], record[1], record[2], record[3], record[4], record[5]});
  // The six words are kept as given, and GetGenlock returns them unchanged.
  std::copy(record, record + 6, b->genlock);
  return kOk;
}

int32_t FileVersion(char* text, uint32_t size) {
  State& s = S();
  std::lock_guard guard(s.lock);
  if (!text || size == 0) return kBadPointer;
  // A text that is too long is cut and still ends in a zero, and the status then reports the cut.
  // The 12 characters of "4.2 Build 17" need size 13.
  std::snprintf(text, size, "%s", s.version.c_str());
  return s.version.size() < size ? kOk : kBadArgument;
}

int32_t SetMixLayer(const char* name, void* dev, uint32_t layer, const uint32_t* record) {
  // Journaled locks for itself, so the lock is taken here only after it returns. A refused pair of
  // layer and word 0 is therefore in the journal as well, and the record must hold 20 words.
  const int32_t status = Journaled(name, dev, {layer}, record, 20);
  if (status < 0 || !record) return status;
  std::lock_guard guard(S().lock);
  return S().refusedLayers.count({layer, record[0]}) ? kBadArgument : kOk;
}

int32_t SystemInfo(void* dev, uint32_t* record) {
  if (!record) return kBadPointer;
  int board = -1;
  {
    State& s = S();
    std::lock_guard guard(s.lock);
    Board* b = BoardOf(s, dev);
    if (!b) return kBadHandle;
    board = BoardNumber(s, b);
  }
  // Called after the block above has freed the lock, since Journaled takes it again.
  const int32_t status = Journaled("LtvDdrGetSystemInfo", dev, {}, nullptr, 0);
  if (status < 0) return status;
  // 37 bytes: a version word, then from byte 16 the board's serial text.
  auto* bytes = reinterpret_cast<char*>(record);
  std::memset(bytes, 0, 37);
  record[0] = 1;
  // Starting at 16 with room for 21 ends exactly at the 37 bytes; board 2 reads LTV-EMU-0002.
  std::snprintf(bytes + 16, 21, "LTV-EMU-%04d", board);
  return kOk;
}

// The shared path of SetMixLayer and SystemInfo. A null record adds no words, a bad handle isn't
// journaled, and a failure armed under name is taken only after the call is recorded.
int32_t Journaled(const char* name, void* dev, std::vector<int64_t> args, const uint32_t* record, int words) {
  State& s = S();
  std::lock_guard guard(s.lock);
  Board* b = BoardOf(s, dev);
  if (!b) return kBadHandle;
  for (int i = 0; record && i < words; ++i) args.push_back(record[i]);
  RecordLocked(s, name, BoardNumber(s, b), std::move(args));
  if (TakeFailure(s, name)) return kFail;
  return kOk;
}

}  // namespace leitch_emulator
