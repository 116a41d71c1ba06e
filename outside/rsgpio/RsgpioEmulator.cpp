/*
 * Emulates the serial, GPI and timecode boards in memory, so that tests can drive a client of the
 * library and see what it sent. All state sits in one State guarded by its mutex; apart from
 * shared memory reads, the entries lock it, journal the call, spend a pending injected failure,
 * then check their arguments and act. A client starts a board with RsgpioBdInit, gets a device id,
 * connects to it and passes both handle and id to later commands. DDR commands become frames
 * written to the mapped serial device, if there is one. The rsgpio_emulator functions work on the
 * same state from the test side.
 */
#include "outside/rsgpio/RsgpioEmulator.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "outside/rsgpio/RsgpioAbi.h"
#include "platform/Registry.h"
#include "platform/Sync.h"
#include "platform/TextCodec.h"

namespace rsgpio_emulator {
namespace {

struct Board {
  std::vector<uint8_t> shared = std::vector<uint8_t>(kRsgpioSharedBytes, 0);
  std::array<int32_t, 4> interfaces{1, 1, 1, 1};
  std::array<std::string, 8> gpiEvents;  // registered input event names
  bool dropFrame = false;
  // Set by RsgpioBdInit and cleared by RsgpioUnmap; device ids and connections are refused while
  // it is false.
  bool mapped = false;
};

struct Connection {
  int board = -1;
  int id = -1;
};

// The helpers that take a State& expect `lock` to be held already. The mutex is not recursive, so
// they must not lock it again.
struct State {
  std::mutex lock;
  bool loaded = false;
  std::vector<Board> boards;
  std::map<int32_t, Connection> connections;
  std::map<int32_t, int> timecodeConnections;  // handle -> board
  // Shared by device and timecode connections, so one number does not stand for both kinds. Reset
  // leaves it counting, which keeps a handle from before a Reset from matching a new connection.
  int32_t nextHandle = 100;
  std::vector<Call> journal;
  std::map<std::string, std::pair<int, int32_t>> failures;
  std::map<int, std::string> portDevices;  // board * 4 + port -> serial device path
};

State& S() {
  static State state;
  return state;
}

// The environment wins over the registry setting; a variable that is set but empty counts as
// unset.
std::string FromEnvOrSetting(const std::string& env, const std::string& setting) {
  if (const char* value = std::getenv(env.c_str()); value && *value) return value;
  return kesto::RegReadString(kesto::HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\RsgpioEmulator", setting);
}

// Reads the configuration once, on first use; later changes to the environment or settings show up
// after Reset clears `loaded`. A missing or non-numeric board count gives 0 through atoi, and 9 is
// cut to 4.
void LoadLocked(State& s) {
  if (s.loaded) return;
  s.loaded = true;
  int count = std::atoi(FromEnvOrSetting("KESTO_RSGPIO_BOARDS", "Boards").c_str());
  if (count < 0) count = 0;
  if (count > 4) count = 4;
  s.boards.assign(size_t(count), Board{});
  s.portDevices.clear();
  for (int b = 0; b < count; ++b) {
    for (int p = 0; p < 4; ++p) {
      // Board first, then port: board 1, port 2 has the suffix "12" and the portDevices key 1 * 4
      // + 2 = 6.
      std::string suffix = std::to_string(b) + std::to_string(p);
      std::string path = FromEnvOrSetting("KESTO_RSGPIO_PORT" + suffix, "Port" + suffix);
      if (!path.empty()) s.portDevices[b * 4 + p] = path;
      std::string name = "VTR " + std::to_string(b + 1) + "-" + std::to_string(p + 1);
      // The extra byte copies the terminating zero. Port 1's text starts at 65872 + 256 = 66128.
      std::memcpy(s.boards[size_t(b)].shared.data() + kRsgpioPortNameOffset + 256 * p, name.c_str(), name.size() + 1);
    }
  }
}

// Takes a pending failure of the entry; its status, else 0.
int32_t Failure(State& s, const char* entry) {
  // A used-up entry stays in the map with count 0 and no longer fires. After
  // FailNext("RsgpioBdInit", 2, 9) the next two calls get 9 and the third gets 0.
  auto it = s.failures.find(entry);
  if (it == s.failures.end() || it->second.first <= 0) return 0;
  --it->second.first;
  return it->second.second;
}

// The call is recorded before the failure is looked up, so calls that fail are in the journal too.
int32_t Journaled(State& s, const char* name, int board, std::vector<int64_t> args, std::vector<int32_t> record = {}) {
  s.journal.push_back(Call{name, board, std::move(args), std::move(record)});
  return Failure(s, name);
}

// Loads the configuration if needed, then answers null for a board out of range. The pointer goes
// into `boards`, so it must not be kept past the lock: Reset rebuilds that vector.
Board* BoardAt(State& s, int board) {
  LoadLocked(s);
  return board >= 0 && board < int(s.boards.size()) ? &s.boards[size_t(board)] : nullptr;
}

// Board 0 gets 0x10000000 and board 3 gets 0x40000000, so 0 stays free to mean no address.
// RsgpioReadShared undoes this mapping and must change with it.
uint32_t SharedAddress(int board) { return 0x10000000u * uint32_t(board + 1); }

// Both the handle and the id it was opened with must match. The pointer is good until the
// connection is erased.
const Connection* ConnectionOf(State& s, int32_t connection, int32_t id) {
  auto it = s.connections.find(connection);
  return it != s.connections.end() && it->second.id == id ? &it->second : nullptr;
}

// Sends the low byte first: 0x01020304 (01:02:03:04) becomes 04 03 02 01.
void PutBcd(std::vector<uint8_t>& bytes, int32_t packed) {
  uint32_t word = uint32_t(packed);
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(uint8_t(word >> shift));  // frames first
}

// The Sony 9-pin frame of a DDR command.
std::vector<uint8_t> FrameOf(int32_t command, int32_t a, int32_t b, int32_t t1) {
  std::vector<uint8_t> bytes;
  switch (command) {
    case 1: bytes = {0x20, 0x00}; break;
    // For command 2 at timecode 0x01020304 the result is two frames: 24 31 04 03 02 01 with
    // checksum 5F, then 20 01 with checksum 21.
    case 2: bytes = {0x20, 0x01}; break;
    case 3: bytes = {0x20, 0x02}; break;
    case 5: bytes = {0x20, 0x10}; break;
    case 6: bytes = {0x20, 0x20}; break;
    case 7: bytes = {0x21, 0x11, uint8_t(a)}; break;
    case 10: bytes = {0x21, 0x21, uint8_t(a)}; break;
    case 14: bytes = {0x20, 0x30}; break;
    case 13:
      bytes = {0x24, 0x31};
      PutBcd(bytes, t1);
      break;
    // Commands without a case of their own go out with their low 8 bits as the second byte.
    default: bytes = {0x20, uint8_t(command)}; break;
  }
  (void)b;
  if (command == 2 || command == 3) {
    // -1 stands for no timecode; RsgpioDDRCom passes it so that a plain play or record gets no cue
    // in front.
    if (t1 != -1) {  // a play or record at a timecode: cue the start first
      std::vector<uint8_t> cue{0x24, 0x31};
      PutBcd(cue, t1);
      uint8_t sum = 0;
      for (uint8_t byte : cue) sum = uint8_t(sum + byte);
      cue.push_back(sum);
      cue.insert(cue.end(), bytes.begin(), bytes.end());
      bytes = std::move(cue);
    }
  }
  uint8_t sum = 0;
  // A cue frame takes 7 bytes (2 command, 4 timecode, 1 checksum) and already has its sum, so the
  // last checksum starts behind it. Command 13 also begins with 0x24 but is a single frame, summed
  // from 0.
  size_t start = bytes.size() >= 9 && bytes[0] == 0x24 && (command == 2 || command == 3) ? 7 : 0;
  for (size_t i = start; i < bytes.size(); ++i) sum = uint8_t(sum + bytes[i]);
  bytes.push_back(sum);
  return bytes;
}

// Best effort: an unmapped port, a failed open or a failed write is dropped silently, and the DDR
// call still answers 0. Channels above 3 are GPI lines and have no serial device.
void WriteToPort(State& s, const Connection& c, std::vector<uint8_t> bytes) {
  int port = (c.id % 16);
  if (port > 3) return;
  auto it = s.portDevices.find(c.board * 4 + port);
  if (it == s.portDevices.end()) return;
  // The global lock is held here, so O_NONBLOCK keeps a stalled device from blocking the other
  // entries. O_NOCTTY keeps a terminal device from becoming the controlling terminal of the
  // process.
  int fd = ::open(it->second.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return;
  size_t done = 0;
  // write may take fewer bytes than asked, so the loop goes on from `done`; an error or a zero
  // result gives up the rest of the frame.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  ::close(fd);
}

// Common body of RsgpioDDRCom and RsgpioDDRComAt. An injected failure returns before anything
// reaches the port, and it comes ahead of the connection check, so it is seen even with a bad
// handle.
int32_t DDR(const char* name, int32_t connection, int32_t id, int32_t command, std::vector<int64_t> args, int32_t a,
            int32_t b, int32_t t1) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  const Connection* c = ConnectionOf(s, connection, id);
  int32_t status = Journaled(s, name, c ? c->board : -1, std::move(args));
  if (status != 0) return status;
  if (c == nullptr) return kRsgpioNotConnected;
  WriteToPort(s, *c, FrameOf(command, a, b, t1));
  return 0;
}
}  // namespace

// Also drops open connections and pending failures, then loads at once so that the new
// configuration is in place on return.
void Reset() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  s.loaded = false;
  s.boards.clear();
  s.connections.clear();
  s.timecodeConnections.clear();
  s.journal.clear();
  s.failures.clear();
  LoadLocked(s);
}

std::vector<Call> Journal() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  return s.journal;
}

// Journal takes the lock and returns a copy, so this function must not lock, and moving calls out
// of the copy leaves the real journal whole.
std::vector<Call> JournalOf(const std::string& name) {
  std::vector<Call> calls;
  for (Call& call : Journal()) {
    if (call.name == name) calls.push_back(std::move(call));
  }
  return calls;
}

void ClearJournal() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  s.journal.clear();
}

// Replaces what was pending for the entry instead of adding to it. `entry` is the full exported
// name, such as "RsgpioDDRCom".
void FailNext(const std::string& entry, int count, int32_t status) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  s.failures[entry] = {count, status};
}

int BoardCount() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  LoadLocked(s);
  return int(s.boards.size());
}

void SetPortTimecode(int board, int port, uint32_t packed) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  if (Board* b = BoardAt(s, board); b && port >= 0 && port < 4) {
    // Word 257 + id in bytes: board 1, port 2 has id 18, so the timecode lies at 4 * 275 = 1100.
    std::memcpy(b->shared.data() + 4 * (257 + board * 16 + port), &packed, 4);
  }
}

void SetPortName(int board, int port, const std::string& name) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  if (Board* b = BoardAt(s, board); b && port >= 0 && port < 4) {
    uint8_t* at = b->shared.data() + kRsgpioPortNameOffset + 256 * port;
    // Clears the whole slot so that no tail of a longer old name stays; copying at most 255 bytes
    // keeps a zero at the end.
    std::memset(at, 0, 256);
    std::memcpy(at, name.c_str(), std::min<size_t>(name.size(), 255));
  }
}

// RsgpioGetInfo reports the new value on its next call.
void SetPortInterface(int board, int port, int32_t value) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  if (Board* b = BoardAt(s, board); b && port >= 0 && port < 4) b->interfaces[size_t(port)] = value;
}

void SetSystemDropFrame(int board, bool on) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  if (Board* b = BoardAt(s, board)) b->dropFrame = on;
}

// `gpi` is the line number 0-7, not the channel. The name is copied under the lock and the event
// is set after its release, so a thread woken by it does not find the lock held here.
bool FireGpiInput(int board, int gpi) {
  std::string name;
  {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.lock);
    Board* b = BoardAt(s, board);
    if (b == nullptr || gpi < 0 || gpi > 7) return false;
    name = b->gpiEvents[size_t(gpi)];
  }
  if (name.empty()) return false;
  // Opens an event that already exists and creates none; if nobody holds an event of that name,
  // the answer is false.
  kesto::HANDLE event = kesto::OpenEventA(kesto::EVENT_MODIFY_STATE, FALSE, name.c_str());
  if (event == nullptr) return false;
  kesto::SetEvent(event);
  kesto::CloseHandle(event);
  return true;
}

// Counts device and timecode connections together, so a test can check that a client closed both
// kinds.
int OpenConnections(int board) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  int count = 0;
  for (const auto& [handle, c] : s.connections) count += c.board == board ? 1 : 0;
  for (const auto& [handle, b] : s.timecodeConnections) count += b == board ? 1 : 0;
  return count;
}

}  // namespace rsgpio_emulator

// ---- the library entries ----
namespace e = rsgpio_emulator;
using e::S;
using e::State;

// extern "C" keeps the names unmangled and the visibility attribute exports them even in a build
// that hides symbols by default, so they can be found by name at run time.
#define RSGPIO_EXPORT extern "C" __attribute__((visibility("default")))

RSGPIO_EXPORT int32_t RsgpioBdInit(int32_t board, int32_t* info) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  e::Board* b = e::BoardAt(s, board);
  int32_t status = e::Journaled(s, "RsgpioBdInit", board, {});
  // Cleared before the status checks, so a failing call also leaves a zeroed record. `info` must
  // have room for 128 words, or be null.
  if (info != nullptr) std::memset(info, 0, sizeof(int32_t) * kRsgpioBoardInfoWords);
  if (status != 0) return status;
  if (b == nullptr) return kRsgpioNoBoard;
  b->mapped = true;
  if (info != nullptr) {
    info[0] = 1;
    info[1] = int32_t(e::SharedAddress(board));
  }
  return 0;
}

// Needs RsgpioBdInit first. Unlike that entry, it leaves `info` untouched when it fails.
RSGPIO_EXPORT int32_t RsgpioGetInfo(int32_t board, int32_t* info) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  e::Board* b = e::BoardAt(s, board);
  int32_t status = e::Journaled(s, "RsgpioGetInfo", board, {});
  if (status != 0) return status;
  if (b == nullptr || !b->mapped || info == nullptr) return kRsgpioNoBoard;
  std::memset(info, 0, sizeof(int32_t) * kRsgpioBoardInfoWords);
  info[0] = 1;
  info[1] = int32_t(e::SharedAddress(board));
  // The port blocks are 11 words apart, so the interfaces land in words 8, 19, 30 and 41.
  for (int p = 0; p < 4; ++p) info[8 + 11 * p] = b->interfaces[size_t(p)];
  return 0;
}

RSGPIO_EXPORT int32_t RsgpioUnmap(int32_t board, void*) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  int32_t status = e::Journaled(s, "RsgpioUnmap", board, {});
  // Runs even when an injected status is returned. Open connections stay in the table and still
  // need their own disconnect.
  if (e::Board* b = e::BoardAt(s, board)) b->mapped = false;
  return status;
}

RSGPIO_EXPORT int32_t RsgpioGetUartDev(int32_t board, int32_t port, int32_t* id) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  e::Board* b = e::BoardAt(s, board);
  int32_t status = e::Journaled(s, "RsgpioGetUartDev", board, {port});
  if (status != 0) return status;
  if (b == nullptr || !b->mapped || port < 0 || port > 3 || id == nullptr) return kRsgpioBadDevice;
  *id = board * 16 + port;
  return 0;
}

RSGPIO_EXPORT int32_t RsgpioGetGpiDev(int32_t board, int32_t channel, int32_t* id) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  e::Board* b = e::BoardAt(s, board);
  int32_t status = e::Journaled(s, "RsgpioGetGpiDev", board, {channel});
  if (status != 0) return status;
  // GPI g is channel g + 4, hence 4-11. Board 1, GPI 3 is channel 7 and gets id 23.
  if (b == nullptr || !b->mapped || channel < 4 || channel > 11 || id == nullptr) return kRsgpioBadDevice;
  *id = board * 16 + channel;
  return 0;
}

RSGPIO_EXPORT int32_t RsgpioDevConnect(int32_t id, int32_t* connection) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  // Negative ids are sorted out first because division rounds toward zero: -5 / 16 would give
  // board 0.
  int board = id >= 0 ? id / 16 : -1;
  int32_t status = e::Journaled(s, "RsgpioDevConnect", board, {id});
  if (status != 0) return status;
  e::Board* b = e::BoardAt(s, board);
  // Channels 12-15 of a board do not exist. One id may be connected several times, each time with
  // a new handle.
  if (b == nullptr || !b->mapped || id % 16 > 11 || connection == nullptr) return kRsgpioBadDevice;
  *connection = s.nextHandle++;
  s.connections[*connection] = e::Connection{board, id};
  return 0;
}

RSGPIO_EXPORT int32_t RsgpioDevDisconnect(int32_t connection, int32_t id) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  const e::Connection* c = e::ConnectionOf(s, connection, id);
  int32_t status = e::Journaled(s, "RsgpioDevDisconnect", c ? c->board : -1, {connection, id});
  // An injected failure leaves the connection open, and OpenConnections goes on counting it.
  if (status != 0) return status;
  if (c == nullptr) return kRsgpioNotConnected;
  s.connections.erase(connection);
  return 0;
}

RSGPIO_EXPORT int32_t RsgpioInitDev(int32_t connection, int32_t id, const int32_t* record) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  const e::Connection* c = e::ConnectionOf(s, connection, id);
  // The record must hold 11 words. It is copied so that the journal keeps the values of this call
  // whatever the caller does with its buffer; null is journaled as an empty record.
  std::vector<int32_t> copy = record ? std::vector<int32_t>(record, record + kRsgpioPortRecordWords) : std::vector<int32_t>{};
  int32_t status = e::Journaled(s, "RsgpioInitDev", c ? c->board : -1, {connection, id}, copy);
  if (status != 0) return status;
  return c != nullptr && record != nullptr ? 0 : kRsgpioNotConnected;
}

RSGPIO_EXPORT int32_t RsgpioGpiInit(int32_t connection, int32_t id, const int32_t* record) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  const e::Connection* c = e::ConnectionOf(s, connection, id);
  // The GPI record is shorter than the port record: 7 words are read from the caller.
  std::vector<int32_t> copy = record ? std::vector<int32_t>(record, record + kRsgpioGpiRecordWords) : std::vector<int32_t>{};
  int32_t status = e::Journaled(s, "RsgpioGpiInit", c ? c->board : -1, {connection, id}, copy);
  if (status != 0) return status;
  return c != nullptr && record != nullptr ? 0 : -1;
}

RSGPIO_EXPORT int32_t RsgpioDDRCom(int32_t connection, int32_t id, int32_t command, int32_t a, int32_t b) {
  return e::DDR("RsgpioDDRCom", connection, id, command, {connection, id, command, a, b}, a, b, -1);
}

RSGPIO_EXPORT int32_t RsgpioDDRComAt(int32_t connection, int32_t id, int32_t command, int32_t t1, int32_t t2,
                                     int32_t t3) {
  return e::DDR("RsgpioDDRComAt", connection, id, command, {connection, id, command, t1, t2, t3}, 0, 0, t1);
}

// Answers a status of 60 zero bytes; a null buffer is accepted and still gives 0.
RSGPIO_EXPORT int32_t RsgpioGetDDRStat(int32_t connection, int32_t id, uint8_t* status) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  const e::Connection* c = e::ConnectionOf(s, connection, id);
  int32_t failed = e::Journaled(s, "RsgpioGetDDRStat", c ? c->board : -1, {connection, id});
  if (failed != 0) return failed;
  if (c == nullptr) return kRsgpioNotConnected;
  if (status != nullptr) std::memset(status, 0, kRsgpioDDRStatBytes);
  return 0;
}

// Journals the command and checks the connection, with no effect on the board.
RSGPIO_EXPORT int32_t RsgpioGpiCom(int32_t connection, int32_t id, int32_t command, int32_t a, int32_t b) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  const e::Connection* c = e::ConnectionOf(s, connection, id);
  int32_t status = e::Journaled(s, "RsgpioGpiCom", c ? c->board : -1, {connection, id, command, a, b});
  if (status != 0) return status;
  return c != nullptr ? 0 : kRsgpioNotConnected;
}

RSGPIO_EXPORT int32_t RsgpioGpiInput(int32_t connection, int32_t id, const char16_t* eventName) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  const e::Connection* c = e::ConnectionOf(s, connection, id);
  std::string name;
  if (eventName != nullptr) {
    // Units outside ASCII become '?', one for each UTF-16 unit. FireGpiInput later opens the event
    // by this narrowed name.
    for (const char16_t* p = eventName; *p != 0; ++p) name.push_back(char(*p < 0x80 ? *p : '?'));
  }
  int32_t status = e::Journaled(s, "RsgpioGpiInput", c ? c->board : -1, {connection, id});
  // Adds the name's length as the third argument of the entry just journaled; the lock is still
  // held, so back() is this call.
  if (!s.journal.empty()) s.journal.back().args.push_back(int64_t(name.size()));
  if (status != 0) return status;
  // Channels 0-3 are serial ports. The index below stays within 0-7 because RsgpioDevConnect
  // refuses channels above 11; id 23 gives 23 % 16 - 4 = 3. A null or empty name removes the
  // registration.
  if (c == nullptr || id % 16 < 4) return kRsgpioNotConnected;
  if (e::Board* b = e::BoardAt(s, c->board)) b->gpiEvents[size_t(id % 16 - 4)] = name;
  return 0;
}

RSGPIO_EXPORT int32_t RsgpioTCGetInfo(int32_t board, uint8_t* info) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  e::Board* b = e::BoardAt(s, board);
  int32_t status = e::Journaled(s, "RsgpioTCGetInfo", board, {});
  if (status != 0) return status;
  if (b == nullptr || info == nullptr) return kRsgpioNoBoard;
  std::memset(info, 0, kRsgpioTimecodeInfoBytes);
  int32_t drop = b->dropFrame ? 1 : 0;
  // The drop-frame word sits at byte 16 of the 256-byte record; the rest is zero.
  std::memcpy(info + 16, &drop, 4);
  return 0;
}

// Works without RsgpioBdInit: the board has to exist but need not be mapped.
RSGPIO_EXPORT int32_t RsgpioTCConnect(int32_t board, int32_t* connection) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  e::Board* b = e::BoardAt(s, board);
  int32_t status = e::Journaled(s, "RsgpioTCConnect", board, {});
  if (status != 0) return status;
  if (b == nullptr || connection == nullptr) return kRsgpioNoBoard;
  *connection = s.nextHandle++;
  s.timecodeConnections[*connection] = board;
  return 0;
}

RSGPIO_EXPORT int32_t RsgpioTCInit(int32_t board, int32_t connection, const uint8_t* info) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  // The 256 bytes are journaled as 64 words; a null `info` gives 64 zeros.
  std::vector<int32_t> words(kRsgpioTimecodeInfoBytes / 4, 0);
  if (info != nullptr) std::memcpy(words.data(), info, kRsgpioTimecodeInfoBytes);
  int32_t status = e::Journaled(s, "RsgpioTCInit", board, {connection}, words);
  if (status != 0) return status;
  return s.timecodeConnections.count(connection) != 0 ? 0 : kRsgpioNotConnected;
}

RSGPIO_EXPORT int32_t RsgpioTCDisconnect(int32_t connection, int32_t board) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  int32_t status = e::Journaled(s, "RsgpioTCDisconnect", board, {connection});
  if (status != 0) return status;
  return s.timecodeConnections.erase(connection) != 0 ? 0 : kRsgpioNotConnected;
}

// Neither journaled nor open to injected failures, so polling the timecode does not fill the
// journal.
RSGPIO_EXPORT int32_t RsgpioReadShared(uint32_t address, uint32_t offset, void* out, uint32_t size) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  if (address == 0 || address % 0x10000000u != 0 || out == nullptr) return kRsgpioBadArgument;
  e::Board* b = e::BoardAt(s, int(address / 0x10000000u) - 1);
  // The offset is tested first so that the unsigned subtraction cannot wrap. Offset 131070 with
  // size 4 is refused, as 2 bytes are left.
  if (b == nullptr || offset > kRsgpioSharedBytes || size > kRsgpioSharedBytes - offset) return kRsgpioBadArgument;
  std::memcpy(out, b->shared.data() + offset, size);
  return 0;
}
