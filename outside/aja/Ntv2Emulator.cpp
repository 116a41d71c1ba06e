/*
 * Emulates video output boards in memory, with registers, frame buffers and a frame queue for each
 * board. Kit entries turn a handle into a board, record most calls in a journal and change the
 * board; a tick, from a background thread or from a test, raises the interrupt and moves queued
 * frames to the output. Test controls read and alter the same state. One mutex guards it all, and
 * functions ending in Locked expect it to be held already. Boards are created lazily from a preset
 * or the environment, and a condition variable links ticks with threads waiting for an interrupt.
 */
#include "outside/aja/Ntv2Emulator.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "outside/aja/Ntv2Abi.h"
#include "platform/PngFile.h"
#include "platform/Registry.h"

namespace ntv2_emulator {
namespace {

constexpr uint32_t kRegisters = 64;
constexpr uint32_t kXenaIdentity = 0x10148300u;
constexpr int32_t kDefaultFormat = 2;  // 1080 interlaced 59.94
// A waiter that sees no interrupt this long gives up (a manual test forgot to tick, or the board went).
constexpr auto kInterruptWaitBound = std::chrono::milliseconds(250);

// One row ties a format number to its raster, its register 0 codes and its tick length. For a
// progressive format the tick lasts a whole frame, not a field.
struct FormatInfo {
  int32_t format;
  int width;
  int height;
  uint32_t rateCode;  // register 0 bits 0-2
  uint32_t standard;  // register 0 bits 7-9
  bool interlaced;
  int fieldMicroseconds;
};

// InitBoard takes its register codes from the second row, so that row must stay the one for
// kDefaultFormat.
constexpr FormatInfo kFormats[] = {
    {1, 1920, 1080, 5, 0, true, 20000},  {2, 1920, 1080, 4, 0, true, 16683}, {3, 1920, 1080, 3, 0, true, 16667},
    {4, 1280, 720, 2, 1, false, 16683},  {5, 1280, 720, 1, 1, false, 16667}, {6, 1920, 1080, 7, 0, true, 20854},
    {7, 1920, 1080, 6, 0, true, 20833},  {32, 720, 486, 4, 2, true, 16683},  {33, 720, 576, 5, 3, true, 20000},
};

// Returns null for an unlisted number, and callers rely on that to refuse the format or fall back
// to a default.
const FormatInfo* FindFormat(int32_t format) {
  for (const FormatInfo& info : kFormats)
    if (info.format == format) return &info;
  return nullptr;
}

struct Board {
  // Register 3 holds the frame on air, register 4 the frame captured into, and bit 23 of register
  // 21 the current field.
  uint32_t regs[kRegisters] = {};
  int32_t format = kDefaultFormat;
  std::vector<std::shared_ptr<std::vector<uint8_t>>> frames;  // none: black
  AutoCirculateState ac;
  // Frames transferred but not yet shown, oldest first. Its size is the true buffer level.
  std::deque<int> queue;
  // The buffer the next transfer fills; it runs from the first to the last frame of the ring and
  // wraps.
  int nextWrite = 0;
  uint32_t repeats = 0;  // frame boundaries without a new frame since the last one
  // Keeps boundaries before the first queued frame from counting as repeats, so a slow start adds
  // no drops.
  bool shownOnce = false;
  uint64_t interrupts = 0;
  int waiters = 0;
  // Interrupt count seen by the latest waiter. The start value can't match a real count, so no
  // waiter is reported before one arrives.
  uint64_t waitFrom = ~uint64_t(0);
  int handles = 0;
  std::vector<int> shown;
  std::vector<int> transfers;
  // One hash for each accepted transfer, in step with transfers, so tests can compare contents
  // after a buffer was reused.
  std::vector<uint64_t> transferHashes;
  uint64_t framesWritten = 0;
  bool liveInput = false;
  // Registers 9 to 11 as they were before live input, valid only while liveInput is set.
  uint32_t savedProcessor[3] = {};
  uint32_t savedReference = 0;
};

struct Handle {
  int board = -1;
};

struct State {
  std::mutex lock;
  std::condition_variable ticked;
  // Cleared to make the next access build the boards anew.
  bool loaded = false;
  int presetCount = -1;  // SetBoards; -1: from the environment
  int presetFrameBuffers = 8;
  std::vector<Board> boards;
  // Handles currently open. Membership is what makes a handle valid, and this set owns the memory.
  std::set<Handle*> handles;
  std::vector<Call> journal;
  std::map<std::string, int> failures;
  std::vector<std::string> messages;
  bool manual = false;
  std::thread ticker;
  // Atomic because StopTicker clears it without the lock while the ticker thread polls it.
  std::atomic<bool> tickerRunning{false};

  // The ticker uses this object, so it must be joined before the members go; destroying a joinable
  // std::thread would also end the process.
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
  return kesto::RegReadString(kesto::HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\AjaEmulator", name);
}

std::string FromEnvOrSetting(const char* env, const char* setting) {
  if (const char* value = std::getenv(env); value && *value) return value;
  return Setting(setting);
}

void InitBoard(Board& b, int frameBuffers) {
  // For the default format this gives 4 | (0 << 7), so register 0 starts as 4.
  b.regs[0] = kFormats[1].rateCode | (kFormats[1].standard << 7);
  b.regs[1] = 1u << 10;
  b.regs[50] = kXenaIdentity;
  b.format = kDefaultFormat;
  // At least three buffers exist whatever the preset asks for, and null entries stand for black.
  b.frames.assign(size_t(std::max(3, frameBuffers)), nullptr);
}

void LoadBoardsLocked(State& s) {
  if (s.loaded) return;
  s.loaded = true;
  s.boards.clear();
  int count = s.presetCount;
  // Base 0 accepts hexadecimal as well as decimal, so "0x2" gives two boards; text that is not a
  // number gives none.
  if (count < 0) count = int(std::strtol(FromEnvOrSetting("KESTO_AJA_BOARDS", "Boards").c_str(), nullptr, 0));
  count = std::clamp(count, 0, 10);
  s.boards.resize(size_t(count));
  for (Board& b : s.boards) InitBoard(b, s.presetFrameBuffers);
}

// Uses up one planned failure for this name, if any is left. Where a caller places this test
// decides which earlier refusals leave the count alone.
bool TakeFailure(State& s, const char* entry) {
  auto it = s.failures.find(entry);
  if (it == s.failures.end() || it->second <= 0) return false;
  --it->second;
  return true;
}

void JournalLocked(State& s, const char* name, int board, std::vector<int64_t> args) {
  s.journal.push_back(Call{name, board, std::move(args)});
}

// Turns a caller's handle into its board, or null. The pointer is looked up in the set before it
// is dereferenced, so one already closed or dropped by Reset is refused without touching freed
// memory. The index is also checked, because SetBoards may have left fewer boards.
Board* BoardOf(State& s, void* handle, int* index = nullptr) {
  auto* h = static_cast<Handle*>(handle);
  if (!h || !s.handles.count(h) || h->board < 0 || h->board >= int(s.boards.size())) return nullptr;
  if (index) *index = h->board;
  return &s.boards[size_t(h->board)];
}

// Test controls come in by index and may run before any Open, so this loads the boards first.
Board* BoardAt(State& s, int board) {
  LoadBoardsLocked(s);
  if (board < 0 || board >= int(s.boards.size())) return nullptr;
  return &s.boards[size_t(board)];
}

size_t FrameBytes(const Board& b) {
  const FormatInfo* info = FindFormat(b.format);
  return info ? size_t(info->width) * size_t(info->height) * 4 : 0;
}

// Copies a buffer out as a full raster. A black or short buffer is padded with zeros, and an
// unknown format or index gives an empty frame, which callers can tell by its empty pixel data.
Frame FrameLocked(const Board& b, int frame) {
  Frame out;
  const FormatInfo* info = FindFormat(b.format);
  if (!info || frame < 0 || frame >= int(b.frames.size())) return out;
  out.width = info->width;
  out.height = info->height;
  out.bgra.assign(FrameBytes(b), 0);
  if (const auto& data = b.frames[size_t(frame)]) std::memcpy(out.bgra.data(), data->data(), std::min(data->size(), out.bgra.size()));
  return out;
}

void WritePngLocked(Board& b, int index) {
  const std::string folder = FromEnvOrSetting("KESTO_AJA_FRAMES", "FrameFolder");
  if (folder.empty()) return;
  // Takes the picture from register 3, so the caller must have set that register first.
  const Frame frame = FrameLocked(b, int(b.regs[3]));
  if (frame.bgra.empty()) return;
  // The PNG writer takes RGBA with the bottom row first.
  std::vector<uint8_t> rgba(frame.bgra.size());
  const size_t row = size_t(frame.width) * 4;
  for (int y = 0; y < frame.height; ++y) {
    const uint8_t* from = frame.bgra.data() + size_t(y) * row;
    // Flips the rows: at height 1080, source row 0 lands in row 1079.
    uint8_t* to = rgba.data() + size_t(frame.height - 1 - y) * row;
    for (int x = 0; x < frame.width; ++x) {
      // Swaps blue and red, as the buffers hold B, G, R, A.
      to[x * 4 + 0] = from[x * 4 + 2];
      to[x * 4 + 1] = from[x * 4 + 1];
      to[x * 4 + 2] = from[x * 4 + 0];
      to[x * 4 + 3] = from[x * 4 + 3];
    }
  }
  char name[64];
  // The counter moves only when a file is attempted, so board 0 starts with aja0-000000.png
  // whatever was shown before the folder was set.
  std::snprintf(name, sizeof name, "aja%d-%06llu.png", index, static_cast<unsigned long long>(b.framesWritten++));
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  kesto::WriteRgbaPng(std::filesystem::path(folder) / name, rgba.data(), frame.width, frame.height);
}

// Puts a frame on air. The register is set before the file is written because WritePngLocked reads
// it back.
void ShowLocked(Board& b, int index, int frame) {
  b.regs[3] = uint32_t(frame);
  b.shown.push_back(frame);
  WritePngLocked(b, index);
}

// Advances all boards by the given number of interrupts. For an interlaced format only the second
// of two ticks is a frame boundary, so queued frames leave at half the tick rate; for a
// progressive one each tick is a boundary.
void TickLocked(State& s, unsigned count) {
  for (unsigned n = 0; n < count; ++n)
    for (size_t i = 0; i < s.boards.size(); ++i) {
      Board& b = s.boards[i];
      ++b.interrupts;
      const FormatInfo* info = FindFormat(b.format);
      bool boundary = true;
      if (info && info->interlaced) {
        // Read before the flip: with bit 23 at 0 it becomes 1 and the frame goes on; at 1 it
        // returns to 0 and a new frame is due.
        const bool second = (b.regs[21] >> 23) & 1u;
        b.regs[21] = (b.regs[21] & ~(1u << 23)) | (second ? 0u : 1u << 23);
        boundary = second;  // the next field is field 0 again: a new frame starts
      }
      // The interrupt and field bit above advance even when no queue is running, as waiters depend
      // on them.
      if (!boundary || !b.ac.running) continue;
      if (!b.queue.empty()) {
        const int frame = b.queue.front();
        b.queue.pop_front();
        ++b.ac.processed;
        b.ac.active = frame;
        b.shownOnce = true;
        ShowLocked(b, int(i), frame);
      } else if (b.shownOnce) {
        // Held back rather than counted as dropped at once, since an empty queue may just mean
        // playback has ended. The next transfer settles it.
        ++b.repeats;
      }
      b.ac.level = uint32_t(b.queue.size());
    }
  // Wakes waiters after all ticks are applied, so they see the final counts.
  s.ticked.notify_all();
}

// All boards share one ticker, and the first board's format sets its pace.
int FieldMicroseconds(const State& s) {
  if (s.boards.empty()) return 20000;
  const FormatInfo* info = FindFormat(s.boards.front().format);
  return info ? info->fieldMicroseconds : 20000;
}

void StartTickerLocked(State& s) {
  // Called from each Open, so it must do nothing when a ticker already runs or a test drives the
  // ticks.
  if (s.manual || s.tickerRunning.load()) return;
  if (s.ticker.joinable()) s.ticker.join();
  s.tickerRunning.store(true);
  s.ticker = std::thread([&s] {
    auto next = std::chrono::steady_clock::now();
    while (s.tickerRunning.load()) {
      int period = 20000;
      {
        std::lock_guard guard(s.lock);
        period = FieldMicroseconds(s);
        TickLocked(s, 1);
      }
      // Adds to the planned time instead of the current time, so delays don't pile up; after a
      // late tick the sleep is shorter or skipped.
      next += std::chrono::microseconds(period);
      std::this_thread::sleep_until(next);
    }
  });
}

// Must be called without the lock: the ticker takes it for each tick, and joining while holding it
// could wait forever.
void StopTicker(State& s) {
  s.tickerRunning.store(false);
  if (s.ticker.joinable()) s.ticker.join();
}

void FillStatus(const Board& b, Ntv2AutoCirculateStatus* status) {
  if (!status) return;
  status->running = b.ac.running ? 1 : 0;
  status->activeFrame = b.ac.active;
  status->framesProcessed = b.ac.processed;
  status->framesDropped = b.ac.dropped;
  // Taken from the queue, because ac.level is refreshed only at frame boundaries and would miss
  // transfers made since.
  status->bufferLevel = uint32_t(b.queue.size());
  status->firstFrame = b.ac.first;
  status->lastFrame = b.ac.last;
}

// FNV-1a over the bytes, eight at a time (the tail byte by byte).
uint64_t HashBytes(const uint8_t* bytes, size_t size) {
  uint64_t hash = 1469598103934665603ull;
  size_t i = 0;
  // A size of 20 gives two 8-byte steps and four single bytes. The result differs from plain
  // byte-wise FNV-1a, so compare it only with hashes made here.
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    hash = (hash ^ word) * 1099511628211ull;
  }
  for (; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  return hash;
}

}  // namespace

// ---- test controls ----

void Reset() {
  State& s = S();
  // Before the lock is taken, as StopTicker requires.
  StopTicker(s);
  std::lock_guard guard(s.lock);
  // The preset from SetBoards survives a reset, so the next access builds the same number of
  // boards again.
  s.loaded = false;
  s.boards.clear();
  for (Handle* h : s.handles) delete h;
  s.handles.clear();
  s.journal.clear();
  s.failures.clear();
  s.messages.clear();
  s.manual = false;
}

void SetBoards(int count, int frameBuffers) {
  State& s = S();
  std::lock_guard guard(s.lock);
  s.presetCount = count;
  s.presetFrameBuffers = frameBuffers;
  // Forces a rebuild even if boards exist, so registers, frames and histories start over. A
  // negative count goes back to the environment or stored setting.
  s.loaded = false;
  LoadBoardsLocked(s);
}

std::vector<Call> Journal() {
  std::lock_guard guard(S().lock);
  return S().journal;
}

std::vector<Call> JournalOf(const std::string& name) {
  std::vector<Call> out;
  // Journal takes the lock itself and returns a copy. Taking the lock here too would deadlock, as
  // the mutex is not recursive.
  for (const Call& call : Journal())
    if (call.name == name) out.push_back(call);
  return out;
}

void ClearJournal() {
  std::lock_guard guard(S().lock);
  S().journal.clear();
}

void ManualTicks(bool manual) {
  State& s = S();
  // Joins the ticker before locking, so that after this call only Tick moves the boards.
  if (manual) StopTicker(s);
  std::lock_guard guard(s.lock);
  s.manual = manual;
  // With no handle open nothing starts here; the next Open starts the ticker.
  if (!manual && !s.handles.empty()) StartTickerLocked(s);
}

void Tick(unsigned count) {
  std::lock_guard guard(S().lock);
  TickLocked(S(), count);
}

uint64_t InterruptCount(int board) {
  std::lock_guard guard(S().lock);
  Board* b = BoardAt(S(), board);
  return b ? b->interrupts : 0;
}

// Lets a test tick only once the program is really waiting. It returns true when a waiter exists
// that has not yet seen an interrupt since it began, and false after ms milliseconds or for a
// missing board.
bool WaitForInterruptWaiter(int board, int ms) {
  State& s = S();
  std::unique_lock guard(s.lock);
  Board* b = BoardAt(s, board);
  if (!b) return false;
  return s.ticked.wait_for(guard, std::chrono::milliseconds(ms), [&] {
    // Looked up afresh on each wake-up, because the lock is released while waiting and the boards
    // may have been rebuilt.
    Board* now = BoardAt(s, board);
    return now && now->waiters > 0 && now->waitFrom == now->interrupts;
  });
}

uint32_t Register(int board, uint32_t reg) {
  std::lock_guard guard(S().lock);
  Board* b = BoardAt(S(), board);
  return b && reg < kRegisters ? b->regs[reg] : 0;
}

void SetRegister(int board, uint32_t reg, uint32_t value) {
  std::lock_guard guard(S().lock);
  // Writes the raw value with no journal entry, and setting register 3 this way neither extends
  // the shown history nor writes a picture.
  if (Board* b = BoardAt(S(), board); b && reg < kRegisters) b->regs[reg] = value;
}

int FrameBufferCount(int board) {
  std::lock_guard guard(S().lock);
  Board* b = BoardAt(S(), board);
  return b ? int(b->frames.size()) : 0;
}

Frame FrameBuffer(int board, int frame) {
  std::lock_guard guard(S().lock);
  Board* b = BoardAt(S(), board);
  return b ? FrameLocked(*b, frame) : Frame{};
}

Frame FrameOnAir(int board) {
  std::lock_guard guard(S().lock);
  Board* b = BoardAt(S(), board);
  // An index beyond the buffers gives an empty frame, which FrameLocked takes care of.
  return b ? FrameLocked(*b, int(b->regs[3])) : Frame{};
}

std::vector<int> ShownHistory(int board) {
  std::lock_guard guard(S().lock);
  Board* b = BoardAt(S(), board);
  return b ? b->shown : std::vector<int>{};
}

std::vector<int> TransferHistory(int board) {
  std::lock_guard guard(S().lock);
  Board* b = BoardAt(S(), board);
  return b ? b->transfers : std::vector<int>{};
}

std::vector<uint64_t> TransferHashes(int board) {
  std::lock_guard guard(S().lock);
  Board* b = BoardAt(S(), board);
  return b ? b->transferHashes : std::vector<uint64_t>{};
}

AutoCirculateState AutoCirculate(int board) {
  std::lock_guard guard(S().lock);
  Board* b = BoardAt(S(), board);
  if (!b) return {};
  AutoCirculateState state = b->ac;
  // The stored level may lag behind transfers, so the queue size replaces it in the copy.
  state.level = uint32_t(b->queue.size());
  return state;
}

int32_t VideoFormat(int board) {
  std::lock_guard guard(S().lock);
  Board* b = BoardAt(S(), board);
  return b ? b->format : -1;
}

int OpenHandles(int board) {
  std::lock_guard guard(S().lock);
  Board* b = BoardAt(S(), board);
  return b ? b->handles : 0;
}

void FailNext(const std::string& entry, int count) {
  std::lock_guard guard(S().lock);
  // Adds to what is pending, so two calls with 1 make two failures. The name must match the string
  // given to TakeFailure; for transfers that is "transfer".
  S().failures[entry] += count;
}

void InjectDrops(int board, uint32_t count) {
  std::lock_guard guard(S().lock);
  if (Board* b = BoardAt(S(), board)) {
    // Both counters grow, since a dropped frame also counts as processed, just as for late frames
    // in a transfer.
    b->ac.dropped += count;
    b->ac.processed += count;
  }
}

uint32_t TestPatternPixel(int x, int y, int width) {
  // Eight vertical colour bars at 75 %, alpha 0x80 (the input carries no key of its own).
  static constexpr uint32_t kBars[8] = {0xBFBFBF, 0xBFBF00, 0x00BFBF, 0x00BF00, 0xBF00BF, 0xBF0000, 0x0000BF, 0x000000};
  (void)y;
  // At width 1920 a bar is 240 pixels wide: x = 300 gives 2400 / 1920 = 1, the second bar. The
  // clamp keeps an x outside the row within the table.
  const int bar = width > 0 ? std::clamp(x * 8 / width, 0, 7) : 0;
  // As B, G, R, A bytes: the RGB value's blue lands in the low byte.
  const uint32_t rgb = kBars[bar];
  const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  // The second bar, 0xBFBF00, becomes 0x80BFBF00, stored on a little-endian machine as 00 BF BF
  // 80.
  return b | (g << 8) | (r << 16) | (0x80u << 24);
}

void RasterOf(int32_t format, int* width, int* height) {
  const FormatInfo* info = FindFormat(format);
  if (width) *width = info ? info->width : 0;
  if (height) *height = info ? info->height : 0;
}

std::vector<std::string> Messages() {
  std::lock_guard guard(S().lock);
  return S().messages;
}

// ---- the kit entries ----

int32_t Open(uint32_t board, uint32_t boardType, void** handle) {
  State& s = S();
  std::lock_guard guard(s.lock);
  LoadBoardsLocked(s);
  if (!handle) return kNtv2BadArgument;
  *handle = nullptr;
  // The planned failure is tested first, so it is used up even when the board number is out of
  // range. A failed open leaves the handle null and adds no journal entry.
  if (TakeFailure(s, "NTV2Open") || board >= s.boards.size()) return kNtv2Failed;
  auto* h = new Handle{int(board)};
  s.handles.insert(h);
  ++s.boards[board].handles;
  JournalLocked(s, "NTV2Open", int(board), {int64_t(boardType)});
  *handle = h;
  // The new thread's first tick needs the lock held here, so it can't happen before this call is
  // done.
  StartTickerLocked(s);
  return kNtv2Ok;
}

int32_t Close(void* handle) {
  State& s = S();
  std::lock_guard guard(s.lock);
  int index = -1;
  Board* b = BoardOf(s, handle, &index);
  if (!b) return kNtv2BadHandle;
  --b->handles;
  // Removed from the set before the delete, so later use of the pointer is refused. The ticker
  // keeps running even after the last handle closes.
  s.handles.erase(static_cast<Handle*>(handle));
  delete static_cast<Handle*>(handle);
  return kNtv2Ok;
}

int32_t ReadRegister(void* handle, uint32_t reg, uint32_t* value) {
  State& s = S();
  std::lock_guard guard(s.lock);
  Board* b = BoardOf(s, handle);
  if (!b) return kNtv2BadHandle;
  if (!value || reg >= kRegisters) return kNtv2BadArgument;
  *value = b->regs[reg];
  return kNtv2Ok;
}

int32_t WriteRegister(void* handle, uint32_t reg, uint32_t value) {
  State& s = S();
  std::lock_guard guard(s.lock);
  int index = -1;
  Board* b = BoardOf(s, handle, &index);
  if (!b) return kNtv2BadHandle;
  // Register 50 holds the board identity and can't be written; such a call is refused before it
  // reaches the journal.
  if (reg >= kRegisters || reg == 50) return kNtv2BadArgument;
  JournalLocked(s, "NTV2WriteRegister", index, {int64_t(reg), int64_t(value)});
  if (reg == 3) {
    // This refusal comes after the journal entry, so the journal shows attempts as well as
    // successful writes.
    if (value >= b->frames.size()) return kNtv2BadArgument;
    // Rewriting the frame already on air adds nothing to the history. The empty check lets the
    // very first write count even when it selects frame 0, the register's start value.
    if (b->regs[3] != value || b->shown.empty()) {
      ShowLocked(*b, index, int(value));
      return kNtv2Ok;
    }
  }
  b->regs[reg] = value;
  return kNtv2Ok;
}

int32_t GetNumFrameBuffers(void* handle, uint32_t* count) {
  State& s = S();
  std::lock_guard guard(s.lock);
  Board* b = BoardOf(s, handle);
  if (!b) return kNtv2BadHandle;
  if (!count) return kNtv2BadArgument;
  *count = uint32_t(b->frames.size());
  return kNtv2Ok;
}

int32_t GetFrameSize(void* handle, uint32_t* width, uint32_t* height) {
  State& s = S();
  std::lock_guard guard(s.lock);
  Board* b = BoardOf(s, handle);
  if (!b) return kNtv2BadHandle;
  const FormatInfo* info = FindFormat(b->format);
  if (!info || !width || !height) return kNtv2BadArgument;
  *width = uint32_t(info->width);
  *height = uint32_t(info->height);
  return kNtv2Ok;
}

namespace {
// Stores a frame; all-zero frames are kept as black without memory.
void StoreFrameLocked(Board& b, uint32_t frame, const void* data, uint32_t bytes) {
  // Bytes beyond the raster are ignored. At 1920 by 1080 the limit is 1920 * 1080 * 4 = 8294400
  // bytes.
  const size_t size = std::min<size_t>(bytes, FrameBytes(b));
  const auto* p = static_cast<const uint8_t*>(data);
  // Also true for zero bytes, so an empty write turns the buffer black.
  if (std::all_of(p, p + size, [](uint8_t v) { return v == 0; })) {
    b.frames[frame] = nullptr;
    return;
  }
  // Allocated at full raster size and zeroed, so a short write leaves the rest black instead of
  // keeping the old picture.
  auto memory = std::make_shared<std::vector<uint8_t>>(FrameBytes(b), 0);
  std::memcpy(memory->data(), p, size);
  b.frames[frame] = std::move(memory);
}
}  // namespace

int32_t DmaWrite(void* handle, uint32_t frame, const void* data, uint32_t bytes) {
  State& s = S();
  std::lock_guard guard(s.lock);
  int index = -1;
  Board* b = BoardOf(s, handle, &index);
  if (!b) return kNtv2BadHandle;
  if (!data || frame >= b->frames.size()) return kNtv2BadArgument;
  JournalLocked(s, "NTV2DmaWrite", index, {int64_t(frame), int64_t(bytes)});
  StoreFrameLocked(*b, frame, data, bytes);
  // Changing the buffer on air changes the picture, so a new file is due, though the shown history
  // stays as it is.
  if (frame == b->regs[3]) WritePngLocked(*b, index);
  return kNtv2Ok;
}

int32_t DmaRead(void* handle, uint32_t frame, void* data, uint32_t bytes) {
  State& s = S();
  std::lock_guard guard(s.lock);
  int index = -1;
  Board* b = BoardOf(s, handle, &index);
  if (!b) return kNtv2BadHandle;
  if (!data || frame >= b->frames.size()) return kNtv2BadArgument;
  JournalLocked(s, "NTV2DmaRead", index, {int64_t(frame), int64_t(bytes)});
  auto* out = static_cast<uint8_t*>(data);
  // Clears the whole destination first, so black buffers and any bytes past the stored frame read
  // as zero.
  std::memset(out, 0, bytes);
  if (const auto& memory = b->frames[frame]) std::memcpy(out, memory->data(), std::min<size_t>(bytes, memory->size()));
  return kNtv2Ok;
}

int32_t AutoCirculateCommand(void* handle, void* argument) {
  State& s = S();
  std::lock_guard guard(s.lock);
  int index = -1;
  Board* b = BoardOf(s, handle, &index);
  if (!b) return kNtv2BadHandle;
  auto* args = static_cast<Ntv2AutoCirculateArgs*>(argument);
  if (!args || args->channel != 0) return kNtv2BadArgument;
  switch (args->command) {
    case kNtv2AcInit:
      JournalLocked(s, "AutoCirculateInit", index, {args->firstFrame, args->lastFrame, args->withAudio});
      // Both ends are inclusive, so the last frame must be a real buffer; first equal to last
      // makes a ring of one.
      if (args->firstFrame < 0 || args->lastFrame >= int(b->frames.size()) || args->firstFrame > args->lastFrame)
        return kNtv2BadArgument;
      // A new init drops the counters, the queue and the running state, so a start must follow
      // before frames move.
      b->ac = AutoCirculateState{};
      b->ac.initialised = true;
      b->ac.first = args->firstFrame;
      b->ac.last = args->lastFrame;
      b->queue.clear();
      b->nextWrite = args->firstFrame;
      b->repeats = 0;
      b->shownOnce = false;
      return kNtv2Ok;
    case kNtv2AcStart:
      JournalLocked(s, "AutoCirculateStart", index, {});
      if (!b->ac.initialised) return kNtv2Failed;
      b->ac.running = true;
      return kNtv2Ok;
    case kNtv2AcStop:
      JournalLocked(s, "AutoCirculateStop", index, {});
      b->ac.running = false;
      // Start and transfer are refused until the next init. Register 3 is left alone, so the last
      // frame stays on air.
      b->ac.initialised = false;
      b->queue.clear();
      return kNtv2Ok;
    case kNtv2AcStatus:
      if (!b->ac.initialised) {
        // The status is filled in even though the call fails, so the caller still sees the last
        // counters.
        FillStatus(*b, args->status);
        return kNtv2Failed;
      }
      FillStatus(*b, args->status);
      return kNtv2Ok;
    case kNtv2AcTransfer: {
      if (!b->ac.initialised || !args->transfer) return kNtv2Failed;
      // Tested before the ring is checked, so a planned failure wins over a busy answer. The
      // journal marks it with -1 in place of a frame.
      if (TakeFailure(s, "transfer")) {
        JournalLocked(s, "AutoCirculateTransfer", index, {-1});
        FillStatus(*b, args->status);
        return kNtv2Failed;
      }
      // Frames 2 to 4 make a ring of 3. Three transfers fill 2, 3 and 4; a fourth is answered
      // busy, with no journal entry, until a boundary takes one from the queue.
      const int ring = b->ac.last - b->ac.first + 1;
      if (int(b->queue.size()) >= ring) {
        FillStatus(*b, args->status);
        return kNtv2Busy;
      }
      const Ntv2TransferRecord& record = *args->transfer;
      if (!record.videoBuffer) return kNtv2BadArgument;
      const int frame = b->nextWrite;
      StoreFrameLocked(*b, uint32_t(frame), reinterpret_cast<const void*>(record.videoBuffer), record.videoSize);
      JournalLocked(s, "AutoCirculateTransfer", index, {frame, record.videoSize, record.pixelFormat});
      b->transfers.push_back(frame);
      // Hashes the host's full videoSize bytes, even those beyond the raster that were not stored.
      b->transferHashes.push_back(HashBytes(reinterpret_cast<const uint8_t*>(record.videoBuffer), record.videoSize));
      b->nextWrite = frame + 1 > b->ac.last ? b->ac.first : frame + 1;
      b->queue.push_back(frame);
      // The repeats since the last frame were frames the host delivered too late.
      b->ac.dropped += b->repeats;
      b->ac.processed += b->repeats;
      b->repeats = 0;
      FillStatus(*b, args->status);
      return kNtv2Ok;
    }
    default:
      return kNtv2BadArgument;
  }
}

int32_t WaitForVerticalInterrupt(void* handle, uint32_t) {
  State& s = S();
  std::unique_lock guard(s.lock);
  Board* b = BoardOf(s, handle);
  if (!b) return kNtv2BadHandle;
  // Copied now because the handle may be closed and freed while the wait has released the lock.
  const int index = static_cast<Handle*>(handle)->board;
  const uint64_t from = b->interrupts;
  ++b->waiters;
  b->waitFrom = from;
  // Wakes a test blocked in WaitForInterruptWaiter, which shares this condition variable.
  s.ticked.notify_all();
  // Compares counts instead of trusting the wake-up, since other waiters also notify and wake-ups
  // can be spurious.
  const bool ticked = s.ticked.wait_for(guard, kInterruptWaitBound, [&] {
    Board* now = index < int(s.boards.size()) ? &s.boards[size_t(index)] : nullptr;
    return !now || now->interrupts != from;
  });
  if (index < int(s.boards.size())) --s.boards[size_t(index)].waiters;
  return ticked ? kNtv2Ok : kNtv2Failed;
}

int32_t SubscribeInterrupt(void* handle, uint32_t on) {
  State& s = S();
  std::lock_guard guard(s.lock);
  int index = -1;
  if (!BoardOf(s, handle, &index)) return kNtv2BadHandle;
  JournalLocked(s, "NTV2SubscribeInterrupt", index, {on});
  return kNtv2Ok;
}

int32_t GetVersionText(void* handle, char* text, uint32_t size) {
  State& s = S();
  std::lock_guard guard(s.lock);
  int index = -1;
  if (!BoardOf(s, handle, &index)) return kNtv2BadHandle;
  if (!text || size == 0) return kNtv2BadArgument;
  std::snprintf(text, size, "Xena HD board %d: driver 5.0.2 (emulated), firmware 3.1", index);
  return kNtv2Ok;
}

int32_t GetVideoFormat(void* handle, int32_t* format) {
  State& s = S();
  std::lock_guard guard(s.lock);
  Board* b = BoardOf(s, handle);
  if (!b) return kNtv2BadHandle;
  if (!format) return kNtv2BadArgument;
  *format = b->format;
  return kNtv2Ok;
}

int32_t SetVideoFormat(void* handle, int32_t format) {
  State& s = S();
  std::lock_guard guard(s.lock);
  int index = -1;
  Board* b = BoardOf(s, handle, &index);
  if (!b) return kNtv2BadHandle;
  JournalLocked(s, "NTV2SetVideoFormat", index, {format});
  const FormatInfo* info = FindFormat(format);
  // An unlisted format leaves the board as it was, adds a message and doesn't use up a planned
  // failure.
  if (!info) {
    s.messages.push_back("Unsupported video standard requested.");
    return kNtv2Failed;
  }
  if (TakeFailure(s, "NTV2SetVideoFormat")) return kNtv2Failed;
  // Stored buffers have the old raster's size and layout, so they turn black on a real change;
  // setting the same format again keeps them.
  if (b->format != format) std::fill(b->frames.begin(), b->frames.end(), nullptr);
  b->format = format;
  // The mask 0x387 covers bits 0-2 and 7-9. Format 4 puts in 2 | (1 << 7) = 0x82, and the
  // reference in bits 10-11 is kept.
  b->regs[0] = (b->regs[0] & ~0x387u) | info->rateCode | (info->standard << 7);
  return kNtv2Ok;
}

int32_t SetLiveInput(void* handle, uint32_t on) {
  State& s = S();
  std::lock_guard guard(s.lock);
  int index = -1;
  Board* b = BoardOf(s, handle, &index);
  if (!b) return kNtv2BadHandle;
  JournalLocked(s, "NTV2SetLiveInput", index, {on});
  // Acts only on a change of state. A second "on" would otherwise save the live values over the
  // original ones.
  if (on && !b->liveInput) {
    b->savedProcessor[0] = b->regs[9];
    b->savedProcessor[1] = b->regs[10];
    b->savedProcessor[2] = b->regs[11];
    b->savedReference = (b->regs[0] >> 10) & 3u;
    b->regs[9] = (b->regs[9] & ~0x3Fu) | 0x3Fu;  // the input straight to the output
    b->regs[0] = (b->regs[0] & ~(3u << 10)) | (1u << 10);  // locked to the input
    b->liveInput = true;
  } else if (!on && b->liveInput) {
    b->regs[9] = b->savedProcessor[0];
    b->regs[10] = b->savedProcessor[1];
    b->regs[11] = b->savedProcessor[2];
    // Puts back only the two reference bits, so a format set during live input survives. Registers
    // 9 to 11 return whole, dropping writes made meanwhile.
    b->regs[0] = (b->regs[0] & ~(3u << 10)) | (b->savedReference << 10);
    b->liveInput = false;
  }
  return kNtv2Ok;
}

int32_t Capture(void* handle, uint32_t mode, uint32_t format, uint32_t remaining, void* buffer, uint32_t width,
                uint32_t height, uint32_t pitch) {
  State& s = S();
  std::lock_guard guard(s.lock);
  int index = -1;
  Board* b = BoardOf(s, handle, &index);
  if (!b) return kNtv2BadHandle;
  JournalLocked(s, "NTV2Capture", index, {mode, format, remaining, width, height, pitch});
  if (TakeFailure(s, "NTV2Capture")) return kNtv2Failed;
  // A row may be padded but not shorter than its pixels: width 1920 needs a pitch of at least
  // 7680.
  if (!buffer || pitch < width * 4) return kNtv2BadArgument;
  auto* rows = static_cast<uint8_t*>(buffer);
  for (uint32_t y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(rows + size_t(y) * pitch);
    for (uint32_t x = 0; x < width; ++x) row[x] = TestPatternPixel(int(x), int(y), int(width));
  }
  // The frames captured into: channel 1's input frame, and channel 2's with both inputs.
  const uint32_t frame = b->regs[4];
  // Stored only when rows have no padding, because StoreFrameLocked copies one unbroken block.
  // With a wider pitch the caller's buffer is filled and the board's frame stays unchanged.
  if (frame < b->frames.size() && width * 4 == pitch) StoreFrameLocked(*b, frame, buffer, pitch * height);
  return kNtv2Ok;
}

}  // namespace ntv2_emulator
