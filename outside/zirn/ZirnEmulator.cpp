/*
 * Emulates video boards in memory: text commands written to a board change its state, and a field
 * clock moves its playbacks on, keeps finished frames and sets the program's events. The clock is
 * a background thread or, in manual mode, the test's own ticks. Everything shared sits in one
 * State behind one mutex, and functions whose names end in Locked expect the caller to hold it.
 * For field playback the program allocates two field buffers, locks them, then sends the start
 * command; a break or an unlock ends it. PNG files are written after the mutex is released, so
 * slow disks do not hold up callers.
 */
#include "outside/zirn/ZirnEmulator.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "outside/zirn/ZirnAbi.h"
#include "outside/zirn/ZirnPlayer.h"
#include "platform/PngFile.h"
#include "platform/Registry.h"
#include "platform/Sync.h"

namespace zirn_emulator {
namespace {

// Status reads that report busy after a boot: with 3, the first three Info calls say busy and the
// fourth says idle.
constexpr int kDefaultBusyReads = 3;
constexpr int kLinesPal = 625;
constexpr int kLinesNtsc = 525;
constexpr int kFrameWidth = 720;
// Board memory starts above zero, so address 0 is free to mean "no block", as in lockedFields.
constexpr uintptr_t kFirstAddress = 0x10000;
constexpr uintptr_t kAddressStep = 0x1000000;  // one block never reaches the next
constexpr size_t kMaxReply = 1024 * 1024;  // the largest scripted reply

struct Registration {
  kesto::HANDLE event = nullptr;
};

struct Board {
  int type = 0;
  bool booted = false;
  // Busy status reads still to come. A positive count drops by one with each successful Info; a
  // negative one stays, so the board remains busy.
  int busyReads = 0;
  int busyAfterBoot = kDefaultBusyReads;
  int lines = kLinesPal;
  // Replies wait here in order. MessageSize moves the front one to pending, and ReadMem takes
  // bytes from there.
  std::deque<std::string> replies;
  std::string pending;  // the reply being read
  std::string serial;
  uint32_t version = 2005;
  uintptr_t versionAddress = 0;
  uintptr_t flipbookAddress = 0;
  uint32_t transferState = 0;
  // Fields ticked so far; the players keep a frame when this is even.
  uint64_t fields = 0;
  std::vector<Registration> events;
  ZirnGpioCallback gpio = nullptr;  // DRegisterGPIOCallBack's callback: told of every input that fires
  // The latest four frames, oldest first. framesWritten goes on counting and gives each frame its
  // number.
  std::vector<Frame> frames;
  uint64_t framesWritten = 0;
  // The output the board shows now (720 x active lines, BGRA, first row first), what the video input
  // grabbed, and the field playback: the locked field buffers and whether "\BA\" started them.
  std::vector<uint8_t> output;
  std::vector<uint8_t> captured;
  uintptr_t lockedFields[2] = {0, 0};
  bool fieldsPal = true;
  bool fieldPlay = false;
  bool bgraPixels = false;  // the program's frames are BGRA (told by "\BA\B"), else RGBA
  int64_t fieldPlayFields = 0;  // the start command's field count (-1: no limit)
  uint64_t fieldsShown = 0;
  // The board's own player: the roll or crawl it runs, how far along, the passes made, and the frame
  // it draws over.
  std::optional<Scroll> scroll;
  double scrollOffset = 0;
  int scrollPasses = 0;
  std::vector<uint8_t> playerBase;
  std::map<int, Flipbook> flipbooks;  // by slot, from 1
  std::vector<FlipbookPlay> flipbookPlays;
  int64_t flipbookBytes = 0;
};

// A frame copied out with its board, number and pixel order, so that it can be written later
// without looking at the board again.
struct PendingFrame {
  int board = 0;
  uint64_t number = 0;
  Frame frame;
  bool bgra = false;
};

// The whole emulator's state. The mutex guards the members below it except the ticker thread and
// its atomic run flag, which have to be usable without it: stopping the clock means joining a
// thread that takes this mutex.
struct State {
  std::mutex lock;
  std::vector<PendingFrame> pendingFrames;  // completed field frames for the frame folder
  bool writeFrames = false;                 // a frame folder was named when the boards were read
  bool loaded = false;
  std::vector<Board> boards;
  std::vector<Call> journal;
  std::map<uintptr_t, std::vector<uint8_t>> memory;  // board memory blocks by address
  uintptr_t nextAddress = kFirstAddress;
  std::map<std::string, int> failures;
  bool manualFields = false;
  std::thread ticker;
  std::atomic<bool> tickerRunning{false};

  // The thread uses this object, so it has to end before the members go. Destroying a std::thread
  // that is still joinable would also terminate the program.
  ~State() {
    tickerRunning.store(false);
    if (ticker.joinable()) ticker.join();
  }
};

State& S() {
  static State state;
  return state;
}

void WritePendingFrames(State& s);

// The registry value is the fallback for the three settings below: a non-empty environment
// variable wins over it.
std::string Setting(const char* name) {
  return kesto::RegReadString(kesto::HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\ZirnEmulator", name);
}

std::string BoardList() {
  if (const char* env = std::getenv("KESTO_ZIRN_BOARDS"); env && *env) return env;
  return Setting("Boards");
}

// A file the boot reads to its end before the board answers: a named pipe holds the boot until its
// writer closes it, as a board slow to take its firmware does.
std::string BootWait() {
  if (const char* env = std::getenv("KESTO_ZIRN_BOOT_WAIT"); env && *env) return env;
  return Setting("BootWait");
}

std::string FrameFolder() {
  if (const char* env = std::getenv("KESTO_ZIRN_FRAMES"); env && *env) return env;
  return Setting("FrameFolder");
}

// Hands out a zero-filled block and returns its board address, which is a map key and not a host
// pointer. Addresses advance in whole steps: 4 bytes use one step of 0x1000000, and 0x1000001
// bytes use two. The max makes an empty block take a step as well, so two blocks cannot share an
// address. Map entries stay where they are while others are added, so host pointers into a block
// hold until it is erased.
uintptr_t AllocateLocked(State& s, size_t bytes) {
  const uintptr_t address = s.nextAddress;
  s.nextAddress += std::max<uintptr_t>(kAddressStep, (bytes + kAddressStep - 1) / kAddressStep * kAddressStep);
  s.memory[address].assign(bytes, 0);
  return address;
}

// Writes the word in host byte order at the start of a block. An unknown address or a block under
// 4 bytes is silently left alone.
void StoreWord(State& s, uintptr_t address, uint32_t value) {
  auto it = s.memory.find(address);
  if (it != s.memory.end() && it->second.size() >= 4) std::memcpy(it->second.data(), &value, 4);
}

// Reads the board list once; later calls return at the first line until Reset clears the mark. The
// list "0x900,,0x800" gives board 0 with type 0x900 and board 1 with type 0x800, because blank
// items take no number. Base 0 lets strtol accept decimal as well as 0x notation.
void LoadBoardsLocked(State& s) {
  if (s.loaded) return;
  s.loaded = true;
  s.writeFrames = !FrameFolder().empty();
  s.boards.clear();
  std::stringstream list(BoardList());
  std::string item;
  while (std::getline(list, item, ',')) {
    if (item.find_first_not_of(" \t") == std::string::npos) continue;
    Board board;
    board.type = int(std::strtol(item.c_str(), nullptr, 0));
    const int number = int(s.boards.size());
    board.serial = "ZS" + std::to_string(1000 + number);
    board.versionAddress = AllocateLocked(s, 4);
    board.flipbookAddress = AllocateLocked(s, 4);
    s.boards.push_back(std::move(board));
    StoreWord(s, s.boards.back().versionAddress, s.boards.back().version);
  }
}

// Loads the boards on first use and returns null for a number out of range. The pointer leads into
// the vector, so it must not be kept after the mutex is released: a Reset rebuilds the list.
Board* BoardLocked(State& s, int board) {
  LoadBoardsLocked(s);
  if (board < 0 || board >= int(s.boards.size())) return nullptr;
  return &s.boards[size_t(board)];
}

// Uses up one scripted failure. After FailNext("DClose", 2) two closes fail and the third works.
// Callers test the board first, so a call with a bad board number does not use one up.
bool TakeFailure(State& s, const char* entry) {
  auto it = s.failures.find(entry);
  if (it == s.failures.end() || it->second <= 0) return false;
  --it->second;
  return true;
}

void RecordLocked(State& s, const char* name, int board, std::vector<int64_t> args, std::string text) {
  s.journal.push_back(Call{name, board, std::move(args), std::move(text)});
}

int ActiveLines(const Board& b) { return b.lines == kLinesPal ? 576 : 486; }

// The video input: eight vertical colour bars (BGRA), white to black.
std::vector<uint8_t> TestPattern(const Board& b) {
  static const uint32_t kBars[8] = {0xFFFFFFFF, 0xFF00FFFF, 0xFFFFFF00, 0xFF00FF00,
                                    0xFFFF00FF, 0xFF0000FF, 0xFFFF0000, 0xFF000000};
  // The integer division picks the bar: each is 90 pixels wide, so x = 89 gives bar 0 and x = 90
  // gives bar 1.
  const int lines = ActiveLines(b);
  std::vector<uint8_t> pixels(size_t(kFrameWidth) * size_t(lines) * 4);
  for (int y = 0; y < lines; ++y)
    for (int x = 0; x < kFrameWidth; ++x)
      std::memcpy(&pixels[(size_t(y) * kFrameWidth + size_t(x)) * 4], &kBars[x * 8 / kFrameWidth], 4);
  return pixels;
}

// The board memory flipbooks may take (the larger board has more).
int64_t FlipbookMemory(const Board& b) { return b.type == 0x900 ? 0x2F00000 : 0xF00000; }

// Ends roll, crawl and flipbooks and reports the transfer as finished. The output keeps its last
// picture, and field playback is a separate state that this leaves alone.
void StopPlayerLocked(Board& b) {
  b.scroll.reset();
  b.flipbookPlays.clear();
  b.transferState = 0;
}

void DropFlipbooksLocked(State& s, Board& b) {
  for (const auto& [slot, book] : b.flipbooks) {
    (void)slot;
    // The frames of a flipbook share one block, and the first frame's address is that block's key.
    if (!book.pixels.empty()) s.memory.erase(book.pixels.front());
  }
  b.flipbooks.clear();
  b.flipbookBytes = 0;
}

// Reads the numbers after the four-character command name. "\AA\1\8\100\200\\" gives 1, 8, 100,
// 200: after 200 the position is on the second closing backslash, which ends the loop. An empty
// field therefore ends the list, and text that is not a number reads as 0.
std::vector<int64_t> NumberFields(const std::string& command, size_t skip) {
  std::vector<int64_t> values;
  size_t at = 4 + skip;
  while (at < command.size() && command[at] != '\\') {
    values.push_back(std::strtoll(command.c_str() + at, nullptr, 10));
    const size_t next = command.find('\\', at);
    if (next == std::string::npos) break;
    at = next + 1;
  }
  return values;
}

// "\AA\<slot>\<frames>\<height>\<width>\\": memory for a flipbook, a descriptor table (two words a
// frame, the second the frame's pixels) announced through the hand-over word; -1 when it does not fit.
void AllocateFlipbookLocked(State& s, Board& b, const std::string& command) {
  const std::vector<int64_t> v = NumberFields(command, 0);
  // The refusal value stands until a request has passed the range and memory checks.
  uint32_t answer = 0xFFFFFFFFu;
  if (v.size() == 4 && v[0] >= 1 && v[0] <= 10 && v[1] > 0 && v[2] > 0 && v[3] > 0 && v[2] <= 2048 && v[3] <= 2048) {
    const int64_t bytes = v[1] * v[2] * v[3] * 4;
    // The limit covers the board's flipbooks together. A 720 x 576 frame takes 1,658,880 bytes, so
    // with 0xF00000 (15,728,640) nine such frames fit and a tenth is refused.
    if (b.flipbookBytes + bytes <= FlipbookMemory(b)) {
      // The command gives height before width, while the flipbook is built with width first, hence
      // v[3] before v[2].
      Flipbook book{int(v[1]), int(v[3]), int(v[2]), {}};
      const uintptr_t pixels = AllocateLocked(s, size_t(bytes));
      const uintptr_t table = AllocateLocked(s, size_t(v[1]) * 8);
      for (int i = 0; i < book.frames; ++i) {
        const uintptr_t frame = pixels + uintptr_t(i) * uintptr_t(book.width) * uintptr_t(book.height) * 4;
        book.pixels.push_back(frame);
        const uint32_t words[2] = {uint32_t(i), uint32_t(frame)};
        std::memcpy(s.memory[table].data() + size_t(i) * 8, words, 8);
      }
      b.flipbooks[int(v[0])] = std::move(book);
      b.flipbookBytes += bytes;
      answer = uint32_t(table);
    }
  }
  // Stored last, when the table is already filled in, and on refusal too, so each request gets an
  // answer in the word.
  StoreWord(s, b.flipbookAddress, answer);
}

// "\PA\<flipbook>\<play>\0\<repeat>\<x>\<y>\1\0\0\\": plays a flipbook from its first frame; y counts
// from the bottom of the output to the picture's lower edge.
void PlayFlipbookLocked(Board& b, const std::string& command) {
  const std::vector<int64_t> v = NumberFields(command, 0);
  // A short command or a slot without a flipbook is ignored, and whatever is playing goes on.
  if (v.size() < 6 || !b.flipbooks.count(int(v[0]))) return;
  // The background is captured only when no player is drawing. Taken later, it would contain the
  // pictures of the running plays, and they would stay behind as they move on.
  if (b.flipbookPlays.empty() && !b.scroll) {
    b.playerBase = b.output;
    // An output that is still empty becomes a full black background, so the drawing has all its
    // rows.
    b.playerBase.resize(size_t(kFrameWidth) * size_t(ActiveLines(b)) * 4, 0);
  }
  b.flipbookPlays.push_back(FlipbookPlay{int(v[0]), int(v[3]), int(v[4]), int(v[5]), 0, 0});
  b.transferState = 1;
}

void DrawFlipbooksLocked(State& s, Board& b) {
  const int lines = ActiveLines(b);
  for (const FlipbookPlay& p : b.flipbookPlays) {
    const Flipbook& book = b.flipbooks[p.flipbook];
    auto it = s.memory.find(book.pixels.front());
    if (it == s.memory.end()) continue;
    const size_t frameBytes = size_t(book.width) * size_t(book.height) * 4;
    const uint8_t* words = it->second.data() + size_t(p.frame) * frameBytes;
    // Turns the bottom-based y into a top row: with 576 lines, y = 50 and a height of 100, the
    // picture starts at row 426.
    DrawPicture(words, book.width, book.height, p.x, lines - p.y - book.height, b.output, lines, b.bgraPixels);
  }
}

void KeepFrameLocked(State& s, int board, Board& b, const std::vector<uint8_t>& pixels, int lines);

// One frame of the flipbooks every second field; a flipbook that made its passes stops on its last frame.
void PlayFlipbooksLocked(State& s, int board, Board& b) {
  if (b.flipbookPlays.empty() || b.fields % 2 != 0) return;
  // Drawing starts again from the background, otherwise the previous frame would show through
  // transparent parts of the new one.
  b.output = b.playerBase;
  DrawFlipbooksLocked(s, b);
  KeepFrameLocked(s, board, b, b.output, ActiveLines(b));
  bool running = false;
  for (FlipbookPlay& p : b.flipbookPlays) {
    const Flipbook& book = b.flipbooks[p.flipbook];
    if (p.repeat >= 0 && p.passes >= p.repeat) continue;
    // The step comes after the drawing. With 3 frames and repeat 1, frames 0, 1 and 2 are shown;
    // then the counter reaches 3, the pass is counted and the frame stays at 2. A negative repeat
    // starts over at 0 without end, and repeat 0 stays on the first frame.
    if (++p.frame >= book.frames) {
      ++p.passes;
      p.frame = p.repeat >= 0 && p.passes >= p.repeat ? book.frames - 1 : 0;
    }
    running = running || p.repeat < 0 || p.passes < p.repeat;
  }
  // The finished plays stay in the list and go on being drawn; this state is what tells the
  // program that the transfer is over.
  if (!running) b.transferState = 0;
}

// "\ME\RB\" or "\ME\CB\": the board's player takes the roll or crawl from the transfer files and draws it
// over what the output shows now.
void StartScrollLocked(Board& b, const std::string& command) {
  std::optional<Scroll> scroll = ReadScroll(command);
  // When the transfer files give no scroll, the current one keeps running.
  if (!scroll) return;
  b.scroll = std::move(scroll);
  b.scrollOffset = 0;
  b.scrollPasses = 0;
  b.playerBase = b.output;
  b.playerBase.resize(size_t(kFrameWidth) * size_t(ActiveLines(b)) * 4, 0);
  b.transferState = 1;
}

// One field of the player: the text moves on by its speed; a pass ends once the text has left the window.
void PlayScrollLocked(State& s, int board, Board& b) {
  if (!b.scroll) return;
  Scroll& scroll = *b.scroll;
  const int lines = ActiveLines(b);
  // The way from entering the window to having left it. A roll 424 high in a window extent of 576
  // travels 1000; at speed 2 it is drawn for 500 fields, and field 501 passes the end.
  const double passLength = double((scroll.roll ? scroll.height : scroll.width) + scroll.extent);
  b.scrollOffset += scroll.speed;
  if (b.scrollOffset > passLength) {
    // scrollPasses counts the runs completed before the current one, so repeat 0 plays the text
    // once and repeat 1 twice. A repeat of 1000 is treated as endless.
    if (scroll.repeat != 1000 && b.scrollPasses >= scroll.repeat) {
      b.output = b.playerBase;
      KeepFrameLocked(s, board, b, b.output, lines);
      // This destroys the Scroll that the local reference points to, so nothing may use it
      // afterwards and the function returns at once.
      StopPlayerLocked(b);
      return;
    }
    ++b.scrollPasses;
    b.scrollOffset = 0;
  }
  b.output = b.playerBase;
  DrawScroll(scroll, b.scrollOffset, b.output, lines, b.bgraPixels);
  if (b.fields % 2 == 0) KeepFrameLocked(s, board, b, b.output, lines);
}

// A write may carry several commands, each ended by two backslashes.
std::vector<std::string> SplitCommands(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t at = text.find("\\\\"); at != std::string::npos; at = text.find("\\\\", start)) {
    out.push_back(text.substr(start, at + 2 - start));
    start = at + 2;
  }
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

// The firmware answers a serial request with its serial text unless a reply is scripted.
void AnswerLocked(State& s, Board& b, const std::string& command) {
  if (command.rfind("\\ME\\RB\\", 0) == 0 || command.rfind("\\ME\\CB\\", 0) == 0) StartScrollLocked(b, command);
  if (command == "\\VM\\B\\F\\1\\\\") StopPlayerLocked(b);
  if (command == "\\UA\\0\\\\") {
    // The player stops before its flipbooks go, because a play still in the list would look up a
    // slot that no longer exists.
    StopPlayerLocked(b);
    DropFlipbooksLocked(s, b);
  }
  if (command.rfind("\\AA\\", 0) == 0) AllocateFlipbookLocked(s, b, command);
  if (command.rfind("\\PA\\", 0) == 0) PlayFlipbookLocked(b, command);
  // A reply already waiting is left as the answer, so a test can replace the serial text by
  // queueing its own.
  if (command.find("\\SN\\") != std::string::npos && b.replies.empty() && !b.serial.empty()) b.replies.push_back(b.serial);
  if (command.find("\\S5\\") != std::string::npos) b.lines = kLinesNtsc;
  if (command.find("\\S6\\") != std::string::npos) b.lines = kLinesPal;
  if (command.rfind("\\BA\\", 0) == 0) {
    // "\BA\<fields>\<count>\\" or "\BA\B<fields>\<count>\\": play from the locked fields.
    // "\BA\B\\" alone only tells the board that the frames it gets are BGRA.
    size_t at = 4;
    // Set by every "\BA\" command, so one without the B switches the board back to RGBA.
    b.bgraPixels = at < command.size() && command[at] == 'B';
    if (b.bgraPixels) ++at;
    if (at < command.size() && (std::isdigit(static_cast<unsigned char>(command[at])) || command[at] == '-')) {
      const size_t second = command.find('\\', at);
      // The limit is the second number; the first is not used. "\BA\B2\-1\\" plays without limit,
      // and a missing second number counts as 0, which shows no field.
      b.fieldPlayFields = second == std::string::npos ? 0 : std::strtoll(command.c_str() + second + 1, nullptr, 10);
      b.fieldPlay = true;
      // Counting from zero makes playback begin with buffer 0.
      b.fieldsShown = 0;
      StopPlayerLocked(b);  // the board plays one thing at a time
    }
  }
  // Grabbing and showing are two commands: "\VZ\S\" stores the input picture and "\VZ\F\" puts it
  // on the output. Without an earlier grab the second changes nothing.
  if (command.rfind("\\VZ\\S\\", 0) == 0) b.captured = TestPattern(b);
  if (command.rfind("\\VZ\\F\\", 0) == 0 && !b.captured.empty()) b.output = b.captured;
  if (command == "\\VB\\0\\\\") b.output = TestPattern(b);
}

void KeepFrameLocked(State& s, int board, Board& b, const std::vector<uint8_t>& pixels, int lines) {
  Frame frame;
  frame.width = kFrameWidth;
  frame.height = lines;
  frame.bgra = pixels;
  // Queued only when a frame folder was set at loading, so that frames do not pile up with nowhere
  // to go. The number is taken before the counter moves, so the first frame is 0.
  if (s.writeFrames) s.pendingFrames.push_back(PendingFrame{board, b.framesWritten, frame, b.bgraPixels});
  b.frames.push_back(std::move(frame));
  if (b.frames.size() > 4) b.frames.erase(b.frames.begin());
  ++b.framesWritten;
}

// Field memory is read out while the program writes the next field into it, as a board's own memory
// is: each 32-bit word is read whole, as the program writes it.
void ReadBoardRow(uint8_t* into, uint8_t* from, size_t bytes) {
  auto* words = reinterpret_cast<uint32_t*>(from);
  for (size_t i = 0; i < bytes / 4; ++i) {
    // Relaxed order is enough because just the single word has to be whole; a row may still mix
    // pixels of the old and the new field. The row pointer is not const because atomic_ref needs a
    // modifiable word here.
    const uint32_t word = std::atomic_ref<uint32_t>(words[i]).load(std::memory_order_relaxed);
    std::memcpy(into + i * 4, &word, 4);
  }
}

// One field buffer of a field playback on the output: its rows on every second output line (PAL:
// buffer 0 on lines 0, 2, 4, ..., buffer 1 on 1, 3, 5, ...; NTSC: buffer 0 on 1, 3, 5, ..., buffer 1 on
// 2, 4, 6, ...).
void CopyFieldLocked(State& s, Board& b, int buffer, int lines) {
  const size_t row = size_t(kFrameWidth) * 4;
  if (b.output.size() != row * size_t(lines)) b.output.assign(row * size_t(lines), 0);
  auto it = s.memory.find(b.lockedFields[buffer]);
  // Looked up by address each time, so a field freed while still locked is skipped and not read.
  if (it == s.memory.end()) return;
  const int first = b.fieldsPal ? buffer : buffer + 1;
  for (int line = first, r = 0; line < lines && (size_t(r) + 1) * row <= it->second.size(); line += 2, ++r)
    ReadBoardRow(&b.output[size_t(line) * row], &it->second[size_t(r) * row], row);
}

// One field a tick while "\BA\" plays, the buffer of the field's parity; after the second field the
// frame is kept.
void ShowFieldLocked(State& s, int board, Board& b) {
  if (!b.fieldPlay || b.lockedFields[0] == 0) return;
  // With a count of 50, PAL playback shows one second of fields and then rests on the last
  // picture; fieldPlay stays true.
  if (b.fieldPlayFields >= 0 && int64_t(b.fieldsShown) >= b.fieldPlayFields) return;
  const int lines = b.fieldsPal ? 576 : 486;
  CopyFieldLocked(s, b, int(b.fieldsShown % 2), lines);
  ++b.fieldsShown;
  if (b.fieldsShown % 2 == 0) KeepFrameLocked(s, board, b, b.output, lines);
}

// Each board's field number goes up first, since the players test its parity. The events come
// after the drawing, so a woken program finds the new field already on the output.
void TickLocked(State& s, unsigned count) {
  for (unsigned i = 0; i < count; ++i)
    for (size_t n = 0; n < s.boards.size(); ++n) {
      Board& b = s.boards[n];
      ++b.fields;
      ShowFieldLocked(s, int(n), b);
      PlayScrollLocked(s, int(n), b);
      PlayFlipbooksLocked(s, int(n), b);
      for (const Registration& r : b.events) kesto::SetEvent(r.event);
    }
}

void StartTickerLocked(State& s) {
  if (s.manualFields || s.tickerRunning.load()) return;
  // Assigning to a std::thread that is still joinable terminates the program, so a stopped one is
  // joined first.
  if (s.ticker.joinable()) s.ticker.join();
  s.tickerRunning.store(true);
  s.ticker = std::thread([&s] {
    auto next = std::chrono::steady_clock::now();
    while (s.tickerRunning.load()) {
      int lines = kLinesPal;
      {
        // The lock covers just the tick. It must be free again before WritePendingFrames, which
        // takes it itself.
        std::lock_guard guard(s.lock);
        if (!s.boards.empty()) lines = s.boards.front().lines;
        TickLocked(s, 1);
      }
      WritePendingFrames(s);
      // The next time is derived from the previous target and not from the present, so small
      // delays do not add up and a late tick is followed by a shorter wait. The first board's
      // standard sets the pace for all: 20 ms for 625 lines, about 16.7 ms otherwise.
      next += lines == kLinesPal ? std::chrono::microseconds(20000) : std::chrono::microseconds(16683);
      std::this_thread::sleep_until(next);
    }
  });
}

// Call this without holding the state mutex: the thread needs it to finish its tick, and the join
// would wait forever.
void StopTicker(State& s) {
  s.tickerRunning.store(false);
  if (s.ticker.joinable()) s.ticker.join();
}

// Writes a board frame (first row first) as zirn<board>-NNNNNN.png; the PNG writer takes RGBA bottom
// row first.
void WriteFramePng(const std::string& folder, int board, uint64_t number, const Frame& frame, bool bgra) {
  std::vector<uint8_t> rgba(frame.bgra.size());
  const size_t row = size_t(frame.width) * 4;
  for (int r = 0; r < frame.height && (size_t(r) + 1) * row <= frame.bgra.size(); ++r) {
    const uint8_t* from = frame.bgra.data() + size_t(r) * row;
    uint8_t* to = rgba.data() + size_t(frame.height - 1 - r) * row;
    for (size_t p = 0; p < row; p += 4) {
      to[p] = bgra ? from[p + 2] : from[p];
      to[p + 1] = from[p + 1];
      to[p + 2] = bgra ? from[p] : from[p + 2];
      to[p + 3] = from[p + 3];
    }
  }
  char name[64];
  std::snprintf(name, sizeof name, "zirn%d-%06llu.png", board, static_cast<unsigned long long>(number));
  std::error_code error;
  // The error code form does not throw for a folder that cannot be made, which matters on the
  // ticker thread, where an escaping exception would end the program.
  std::filesystem::create_directories(folder, error);
  kesto::WriteRgbaPng(std::filesystem::path(folder) / name, rgba.data(), frame.width, frame.height);
}

// The frames a field playback completed, written to the frame folder outside the state lock.
void WritePendingFrames(State& s) {
  std::vector<PendingFrame> pending;
  {
    std::lock_guard guard(s.lock);
    // Swapping takes the whole queue at once, and the slow file work then runs on a private list.
    pending.swap(s.pendingFrames);
  }
  if (pending.empty()) return;
  const std::string folder = FrameFolder();
  if (folder.empty()) return;
  for (const PendingFrame& p : pending) WriteFramePng(folder, p.board, p.number, p.frame, p.bgra);
}

}  // namespace

// ---- test controls ----

void Reset() {
  State& s = S();
  StopTicker(s);
  std::lock_guard guard(s.lock);
  s.loaded = false;
  s.boards.clear();
  s.journal.clear();
  s.memory.clear();
  s.nextAddress = kFirstAddress;
  s.failures.clear();
  s.pendingFrames.clear();
  LoadBoardsLocked(s);
}

std::vector<Call> Journal() {
  std::lock_guard guard(S().lock);
  return S().journal;
}

std::vector<Call> JournalOf(const std::string& name) {
  std::vector<Call> out;
  for (Call& call : Journal())
    if (call.name == name) out.push_back(std::move(call));
  return out;
}

// One text per write, so a write carrying several commands is a single entry, and a write made to
// fail appears with its first half.
std::vector<std::string> Commands(int board) {
  std::vector<std::string> out;
  for (Call& call : JournalOf("DWriteMemPCZIRNRT"))
    if (call.board == board) out.push_back(std::move(call.text));
  return out;
}

void ClearJournal() {
  std::lock_guard guard(S().lock);
  S().journal.clear();
}

void QueueReply(int board, const std::string& text) {
  std::lock_guard guard(S().lock);
  if (Board* b = BoardLocked(S(), board)) b->replies.push_back(text.substr(0, kMaxReply));
}

void SetSerialNumber(int board, const std::string& text) {
  std::lock_guard guard(S().lock);
  if (Board* b = BoardLocked(S(), board)) b->serial = text;
}

void SetFirmwareVersion(int board, uint32_t version) {
  std::lock_guard guard(S().lock);
  if (Board* b = BoardLocked(S(), board)) {
    b->version = version;
    // The program reads the version from board memory, through the address from BufPtr and the
    // pointer from Translate, so the stored word has to change along with the member.
    StoreWord(S(), b->versionAddress, version);
  }
}

// Takes effect at the next Boot, while SetBusyReads changes the current count at once.
void SetBootBusyReads(int board, int reads) {
  std::lock_guard guard(S().lock);
  if (Board* b = BoardLocked(S(), board)) b->busyAfterBoot = reads;
}

// Replaces the remaining count for that entry instead of adding to it; 0 cancels.
void FailNext(const std::string& entry, int count) {
  std::lock_guard guard(S().lock);
  S().failures[entry] = count;
}

void ManualFields(bool manual) {
  State& s = S();
  // Joined before the mutex is taken, as the thread may be waiting for it.
  if (manual) StopTicker(s);
  std::lock_guard guard(s.lock);
  s.manualFields = manual;
  bool registered = false;
  for (const Board& b : s.boards) registered = registered || !b.events.empty();
  // Back in automatic mode, the clock is needed only if some board has an event registered.
  if (!manual && registered) StartTickerLocked(s);
}

void TickFields(unsigned count) {
  {
    std::lock_guard guard(S().lock);
    TickLocked(S(), count);
  }
  WritePendingFrames(S());
}

uint64_t FieldCount(int board) {
  std::lock_guard guard(S().lock);
  Board* b = BoardLocked(S(), board);
  return b ? b->fields : 0;
}

size_t FrameCount(int board) {
  std::lock_guard guard(S().lock);
  Board* b = BoardLocked(S(), board);
  return b ? size_t(b->framesWritten) : 0;
}

Frame LastFrame(int board) {
  std::lock_guard guard(S().lock);
  Board* b = BoardLocked(S(), board);
  return b && !b->frames.empty() ? b->frames.back() : Frame{};
}

Frame Output(int board) {
  std::lock_guard guard(S().lock);
  Board* b = BoardLocked(S(), board);
  Frame frame;
  if (!b || b->output.empty()) return frame;
  frame.width = kFrameWidth;
  // The output is stored as bare bytes, so the height comes from its size: 1,658,880 bytes at
  // 2,880 a row are 576 rows.
  frame.height = int(b->output.size() / (size_t(kFrameWidth) * 4));
  frame.bgra = b->output;
  return frame;
}

bool IsFieldPlaying(int board) {
  std::lock_guard guard(S().lock);
  Board* b = BoardLocked(S(), board);
  return b && b->fieldPlay;
}

uint64_t FieldsShown(int board) {
  std::lock_guard guard(S().lock);
  Board* b = BoardLocked(S(), board);
  return b ? b->fieldsShown : 0;
}

void SetBusyReads(int board, int reads) {
  std::lock_guard guard(S().lock);
  if (Board* b = BoardLocked(S(), board)) b->busyReads = reads;
}

bool IsBooted(int board) {
  std::lock_guard guard(S().lock);
  Board* b = BoardLocked(S(), board);
  return b && b->booted;
}

bool FireGpiInput(int board, int line, int state) {
  ZirnGpioCallback callback = nullptr;
  {
    State& s = S();
    std::lock_guard guard(s.lock);
    Board* b = BoardLocked(s, board);
    if (!b || line < 0 || line >= GpiLines(b->type)) return false;
    callback = b->gpio;
  }
  if (callback == nullptr) return false;
  // Called after the mutex is released, because the callback may call library entries that take
  // it, and a std::mutex cannot be locked twice by one thread.
  callback(board, line, state);
  return true;
}

int GpiLines(int type) { return type == 0x800 || type == 0x900 || type == 0x950 ? kGpiLines : 0; }

int RegisterGpioCallback(int board, ZirnGpioCallback callback) {
  State& s = S();
  std::lock_guard guard(s.lock);
  // Journaled before the checks, so refused calls show up too. A null callback on a board with
  // inputs removes the earlier one.
  RecordLocked(s, "DRegisterGPIOCallBack", board, {callback != nullptr}, {});
  Board* b = BoardLocked(s, board);
  if (!b || GpiLines(b->type) == 0) return 0;
  b->gpio = callback;
  return 1;
}

// Takes the mutex itself; code that already holds it has to use RecordLocked.
void Record(const char* name, int board, std::vector<int64_t> args, std::string text) {
  std::lock_guard guard(S().lock);
  RecordLocked(S(), name, board, std::move(args), std::move(text));
}

// ---- the library entries ----

int NumBoards() {
  std::lock_guard guard(S().lock);
  LoadBoardsLocked(S());
  // Board -1 in the journal marks a call that is not about one board.
  RecordLocked(S(), "DGetNumpcZIRN", -1, {}, {});
  return int(S().boards.size());
}

int Boot(int board, const char* path, int cw) {
  State& s = S();
  // The wait happens before the mutex is taken, so a held boot blocks its own caller while other
  // entries and the clock go on. A file that cannot be opened causes no wait.
  if (const std::string wait = BootWait(); !wait.empty()) {
    std::ifstream held(wait, std::ios::binary);
    held.ignore(std::numeric_limits<std::streamsize>::max());
  }
  std::lock_guard guard(s.lock);
  RecordLocked(s, "do_DBoot", board, {cw}, path ? path : "");
  Board* b = BoardLocked(s, board);
  if (!b || !path || TakeFailure(s, "do_DBoot")) return 0;
  // The firmware only has to open; its contents are not read.
  std::ifstream firmware(path, std::ios::binary);
  if (!firmware) return 0;
  b->booted = true;
  b->busyReads = b->busyAfterBoot;
  return 1;
}

int Close(int board) {
  State& s = S();
  std::lock_guard guard(s.lock);
  RecordLocked(s, "DClose", board, {}, {});
  Board* b = BoardLocked(s, board);
  if (!b || TakeFailure(s, "DClose")) return 0;
  b->booted = false;
  return 1;
}

int Type(int board) {
  std::lock_guard guard(S().lock);
  Board* b = BoardLocked(S(), board);
  return b ? b->type : 0;
}

// Returns 1 on success, 0 for an unknown board or a scripted failure, and 8 for a null status. The
// buffer needs the full kZirnStatusBytes, since it is cleared before the two words are set.
int Info(int board, uint8_t* status) {
  State& s = S();
  std::lock_guard guard(s.lock);
  Board* b = BoardLocked(s, board);
  if (!b) return 0;
  if (!status) return 8;
  if (TakeFailure(s, "DGetZIRNInfo")) return 0;
  std::memset(status, 0, kZirnStatusBytes);
  const uint16_t busy = b->busyReads != 0 ? 1 : 0;
  if (b->busyReads > 0) --b->busyReads;
  const auto lines = uint16_t(b->lines);
  std::memcpy(status + 4, &busy, 2);
  std::memcpy(status + 6, &lines, 2);
  return 1;
}

int WriteMem(int board, int count, const char* bytes) {
  State& s = S();
  std::lock_guard guard(s.lock);
  Board* b = BoardLocked(s, board);
  if (!b || !bytes || count <= 0) return 0;
  std::string text(bytes, size_t(count));
  // A scripted failure takes half the bytes: of 9, it reports 4. The journal keeps that half, and
  // none of the commands run, not even those that arrived complete.
  const int written = TakeFailure(s, "DWriteMemPCZIRNRT") ? count / 2 : count;
  RecordLocked(s, "DWriteMemPCZIRNRT", board, {count}, text.substr(0, size_t(written)));
  if (written == count)
    for (const std::string& command : SplitCommands(text)) AnswerLocked(s, *b, command);
  return written;
}

int HasMessage(int board) {
  std::lock_guard guard(S().lock);
  Board* b = BoardLocked(S(), board);
  return b && (!b->pending.empty() || !b->replies.empty()) ? 1 : 0;
}

// Fetches the next reply once the current one is read out, so asking twice gives the same size. It
// has to come before ReadMem, which sees only the fetched reply.
int MessageSize(int board) {
  std::lock_guard guard(S().lock);
  Board* b = BoardLocked(S(), board);
  if (!b) return 0;
  if (b->pending.empty() && !b->replies.empty()) {
    b->pending = b->replies.front();
    b->replies.pop_front();
  }
  return int(b->pending.size());
}

// Takes the reply in pieces: 10 bytes read 4 at a time return 1, 1 and then 0 with the last 2
// bytes. No terminator is added, so the caller goes by the size from MessageSize.
int ReadMem(int board, int size, char* buffer) {
  std::lock_guard guard(S().lock);
  Board* b = BoardLocked(S(), board);
  if (!b || !buffer || size <= 0) return 0;
  const size_t n = std::min(size_t(size), b->pending.size());
  std::memcpy(buffer, b->pending.data(), n);
  b->pending.erase(0, n);
  // More to read while the current reply has bytes left.
  return b->pending.empty() ? 0 : 1;
}

// The fields stay locked after a break, so a new start command can play them without another
// LockFields. An unknown board also gets 1.
int Break(int board) {
  State& s = S();
  std::lock_guard guard(s.lock);
  RecordLocked(s, "DBreakPCZIRN", board, {}, {});
  if (Board* b = BoardLocked(s, board)) {
    StopPlayerLocked(*b);
    // A break ends the playback with both fields of its memory on the output: the board goes on
    // showing what it played last.
    if (b->fieldPlay && b->lockedFields[0] != 0) {
      const int lines = b->fieldsPal ? 576 : 486;
      CopyFieldLocked(s, *b, 0, lines);
      CopyFieldLocked(s, *b, 1, lines);
      KeepFrameLocked(s, board, *b, b->output, lines);
    }
    b->fieldPlay = false;
  }
  return 1;
}

// The three values differ in kind: the hand-over word is a host pointer to use directly, the
// version a board address that needs Translate, and the transfer state the value itself.
int BufPtr(int board, uintptr_t* value, int index) {
  State& s = S();
  std::lock_guard guard(s.lock);
  Board* b = BoardLocked(s, board);
  if (!b || !value || TakeFailure(s, "DGetZIRNBufPtr")) return 0;
  switch (index) {
    case kZirnBufFlipbookWord:
      *value = reinterpret_cast<uintptr_t>(s.memory[b->flipbookAddress].data());
      return 1;
    case kZirnBufTransferState:
      *value = b->transferState;
      return 1;
    case kZirnBufVersion:
      *value = b->versionAddress;
      return 1;
    default:
      *value = 0;
      return 0;
  }
}

void* Translate(int board, uintptr_t address) {
  State& s = S();
  std::lock_guard guard(s.lock);
  if (!BoardLocked(s, board) || TakeFailure(s, "DTranslateMemPtr")) return nullptr;
  // The block holding the address (blocks never overlap: each starts a step apart).
  auto it = s.memory.upper_bound(address);
  if (it == s.memory.begin()) return nullptr;
  --it;
  const uintptr_t offset = address - it->first;
  if (offset >= it->second.size()) return nullptr;
  return it->second.data() + offset;
}

int SetSsi(int board, int value) {
  Record("DSetSSI", board, {value});
  return 1;
}

int BltPixels(int board, int x, int y, int lines, int width, const void* pixels, int read) {
  State& s = S();
  std::string folder;
  Frame frame;
  uint64_t number = 0;
  bool bgra = false;
  {
    std::lock_guard guard(s.lock);
    RecordLocked(s, "DBltPixels", board, {x, y, lines, width}, read != 0 ? "read" : "");
    Board* b = BoardLocked(s, board);
    // A negative line count stands for the same number of rows, so -576 is handled as 576.
    const int height = lines < 0 ? -lines : lines;
    if (!b || !pixels || width <= 0 || width > kFrameWidth * 4 || height <= 0 || height > 2048) return 0;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    if (read != 0) {
      // The output as it stands now, as many rows as asked; rows the output does not have read black.
      // The library's read shares the write's pointer argument, so the buffer is the caller's own.
      auto* into = static_cast<uint8_t*>(const_cast<void*>(pixels));
      std::memset(into, 0, bytes);
      if (!b->output.empty()) std::memcpy(into, b->output.data(), std::min(bytes, b->output.size()));
      return 1;
    }
    frame.width = width;
    frame.height = height;
    const auto* bytesIn = static_cast<const uint8_t*>(pixels);
    frame.bgra.assign(bytesIn, bytesIn + bytes);
    b->output = frame.bgra;
    bgra = b->bgraPixels;
    b->frames.push_back(frame);
    if (b->frames.size() > 4) b->frames.erase(b->frames.begin());
    // Number and pixel order are taken under the mutex together with the frame, so the file
    // written afterwards matches it even if another call comes in between.
    number = b->framesWritten++;
  }
  folder = FrameFolder();
  if (!folder.empty()) WriteFramePng(folder, board, number, frame, bgra);
  return 1;
}

int FieldAlloc(int count, uintptr_t* first, uintptr_t* second, int pal) {
  State& s = S();
  std::lock_guard guard(s.lock);
  RecordLocked(s, "DVideoFieldAlloc", -1, {count, pal}, {});
  if (count != 2 || !first || !second || TakeFailure(s, "DVideoFieldAlloc")) return 0;
  // One field is half a frame: 720 x 288 x 4 = 829,440 bytes for PAL and 720 x 243 x 4 = 699,840
  // otherwise. The handles are board addresses, which Translate turns into host pointers.
  const size_t bytes = size_t(kFrameWidth) * size_t(pal ? 288 : 243) * 4;
  *first = AllocateLocked(s, bytes);
  *second = AllocateLocked(s, bytes);
  return 1;
}

int LockFields(int board, int count, uintptr_t* fields, int pal, uint32_t** control, uintptr_t* lock) {
  State& s = S();
  std::lock_guard guard(s.lock);
  RecordLocked(s, "DLockAndLoadFieldMemory", board, {count, pal}, {});
  Board* b = BoardLocked(s, board);
  if (!b || !fields || !control || !lock || TakeFailure(s, "DLockAndLoadFieldMemory")) return 0;
  // A missing field is stored as 0. Playback needs the first one and skips the second if it is
  // absent.
  b->lockedFields[0] = count > 0 ? fields[0] : 0;
  b->lockedFields[1] = count > 1 ? fields[1] : 0;
  b->fieldsPal = pal != 0;
  // The control word gets a block of its own, and its address doubles as the lock handle, so
  // UnlockFields can release it without further bookkeeping.
  const uintptr_t word = AllocateLocked(s, 4);
  *control = reinterpret_cast<uint32_t*>(s.memory[word].data());
  *lock = word;
  return 1;
}

int UnlockFields(int count, uintptr_t* fields, int boardAndPal, uintptr_t* lock) {
  State& s = S();
  std::lock_guard guard(s.lock);
  RecordLocked(s, "DUnLockFieldMemory", boardAndPal >> 16, {count, boardAndPal & 0xFFFF}, {});
  (void)fields;
  if (Board* b = BoardLocked(s, boardAndPal >> 16)) {
    // The buffers are detached and playback ends here, as the program may free or reuse them next.
    b->lockedFields[0] = b->lockedFields[1] = 0;
    b->fieldPlay = false;
  }
  if (lock && *lock) {
    // The control pointer from LockFields becomes invalid with this block. Clearing the handle
    // makes a second unlock harmless.
    s.memory.erase(*lock);
    *lock = 0;
  }
  return 1;
}

int FreeFields(int count, uintptr_t* fields) {
  State& s = S();
  std::lock_guard guard(s.lock);
  RecordLocked(s, "DVideoFieldFree", -1, {count}, {});
  for (int i = 0; fields && i < count; ++i) {
    s.memory.erase(fields[i]);
    // Address 0 belongs to no block, so freeing the same handles again does nothing.
    fields[i] = 0;
  }
  return 1;
}

int RegisterEvent(int board, const char* name, void* event, uintptr_t* registration) {
  State& s = S();
  std::lock_guard guard(s.lock);
  RecordLocked(s, "DRegisterZIRNEvent", board, {}, name ? name : "");
  Board* b = BoardLocked(s, board);
  if (!b || !event) return 0;
  // The handle is stored as given and set on each tick until Reset, so the program has to keep the
  // event open that long.
  b->events.push_back(Registration{event});
  // Registrations count from 1 on each board, so 0 is never a valid one.
  if (registration) *registration = b->events.size();
  // The first registration starts the clock; later ones find it running, and in manual mode it
  // stays off.
  StartTickerLocked(s);
  return 1;
}

}  // namespace zirn_emulator
