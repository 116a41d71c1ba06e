/*
 * Plays an effects mixer board in memory: a bank of registers, effect lists addressed by handle,
 * and a journal of the calls made. A list is built with CreateEffects, AddEffect and AddFields,
 * then started with SendEffects, which raises a busy bit that repeated status reads take down
 * again. The board entries lock the one Board, record themselves and spend an injected failure
 * through Failing, then check their arguments. Test helpers such as Register and Lists look at the
 * same state without being recorded.
 */
#include "outside/sdmixer/SDMixerEmulator.h"

#include <array>
#include <map>
#include <mutex>

namespace sdmixer_emulator {
namespace {

// In bytes: 64 registers of 4 bytes each.
constexpr uint32_t kRegisterSpan = 256;
constexpr int kParameterWords = 14;
constexpr int kFieldWords = 10;
// The board's capability word: two mixer inputs pairs, three outputs, key capture, video shaping.
constexpr uint32_t kCapabilities = 0x0000'0F34;

struct Board {
  std::mutex lock;
  std::array<uint32_t, kRegisterSpan / 4> registers{};
  // Status reads left until the busy bit drops; SendEffects sets it and ReadRegister counts it
  // down.
  int busyReads = 0;
  std::vector<Call> journal;
  std::map<std::string, std::pair<int, int>> failures;  // entry -> (code, count)
  std::vector<EffectList> lists;
  uint32_t nextHandle = 1;
  uint32_t timecode = 0;
};

Board& B() {
  static Board board;
  return board;
}

// Records the call and answers the injected failure, if any (lock held).
bool Failing(Board& b, const char* entry, std::vector<int64_t> args, int* code) {
  // The journal name has the prefix and the failure key has not: JournalOf takes
  // "SDMixerAddEffect" where FailNext takes "AddEffect".
  b.journal.push_back({std::string("SDMixer") + entry, std::move(args)});
  auto it = b.failures.find(entry);
  if (it == b.failures.end() || it->second.second <= 0) return false;
  *code = it->second.first;
  if (--it->second.second == 0) b.failures.erase(it);
  return true;
}

// Addresses are byte offsets: 252 is the last one accepted and lands in registers[63].
bool ValidAddress(uint32_t address) { return address < kRegisterSpan && address % 4 == 0; }

// Deleted lists stay in the vector and are passed over here. The pointer is good until
// CreateEffects adds a list, which may move them.
EffectList* Find(Board& b, uint32_t handle) {
  for (EffectList& list : b.lists)
    if (list.handle == handle && !list.deleted) return &list;
  return nullptr;
}

}  // namespace

// The test-side reset. It also forgets lists and restarts handles at 1, while ResetBoard clears
// just the registers and the busy count.
void Reset() {
  Board& b = B();
  std::lock_guard guard(b.lock);
  b.registers.fill(0);
  b.busyReads = 0;
  b.journal.clear();
  b.failures.clear();
  b.lists.clear();
  b.nextHandle = 1;
  b.timecode = 0;
}

std::vector<Call> Journal() {
  std::lock_guard guard(B().lock);
  return B().journal;
}

std::vector<Call> JournalOf(const std::string& name) {
  std::vector<Call> calls;
  for (Call& call : Journal())
    if (call.name == name) calls.push_back(std::move(call));
  return calls;
}

void ClearJournal() {
  std::lock_guard guard(B().lock);
  B().journal.clear();
}

// Reads around the board's rules: no journal entry, no injected failure, no step of the busy
// count. A bad address gives 0.
uint32_t Register(uint32_t address) {
  std::lock_guard guard(B().lock);
  return ValidAddress(address) ? B().registers[address / 4] : 0;
}

// Sets any register, the status included, without the write enable; a bad address is ignored.
void SetRegister(uint32_t address, uint32_t value) {
  std::lock_guard guard(B().lock);
  if (ValidAddress(address)) B().registers[address / 4] = value;
}

void FailNext(const std::string& entry, int code, int count) {
  std::lock_guard guard(B().lock);
  B().failures[entry] = {code, count};
}

// Includes deleted lists, with their `deleted` mark, so a test can still inspect them.
std::vector<EffectList> Lists() {
  std::lock_guard guard(B().lock);
  return B().lists;
}

int CreateEffects(uint32_t* handle, const uint32_t* parameters) {
  Board& b = B();
  std::lock_guard guard(b.lock);
  int code = kOk;
  if (Failing(b, "CreateEffects", {}, &code)) return code;
  if (!handle || !parameters) return kBadArgument;
  EffectList list;
  list.handle = b.nextHandle++;
  // The caller must supply 14 words.
  list.parameters.assign(parameters, parameters + kParameterWords);
  b.lists.push_back(std::move(list));
  *handle = b.lists.back().handle;
  return kOk;
}

int AddEffect(uint32_t handle, int32_t position) {
  Board& b = B();
  std::lock_guard guard(b.lock);
  int code = kOk;
  if (Failing(b, "AddEffect", {handle, position}, &code)) return code;
  EffectList* list = Find(b, handle);
  if (!list) return kBadHandle;
  Effect effect;
  effect.position = position;
  // A negative position, or one at or past the end, appends. With two effects, 1 inserts between
  // them and 2 appends. Effect::position keeps the number asked for, not the index it got.
  if (position < 0 || size_t(position) >= list->effects.size()) list->effects.push_back(std::move(effect));
  else list->effects.insert(list->effects.begin() + position, std::move(effect));
  return kOk;
}

int AddFields(uint32_t handle, int32_t first, int32_t count, const uint32_t* fields) {
  Board& b = B();
  std::lock_guard guard(b.lock);
  int code = kOk;
  if (Failing(b, "AddFields", {handle, first, count}, &code)) return code;
  EffectList* list = Find(b, handle);
  if (!list) return kBadHandle;
  if (list->effects.empty() || first < 0 || count < 0 || (count > 0 && !fields)) return kBadArgument;
  // Fields go to the effect at the end of the list. With first 3 and count 2 it grows to 5 fields:
  // words 0-9 fill field 3 and words 10-19 field 4, while skipped fields stay empty.
  std::vector<std::vector<uint32_t>>& target = list->effects.back().fields;
  if (target.size() < size_t(first) + size_t(count)) target.resize(size_t(first) + size_t(count));
  for (int32_t i = 0; i < count; ++i)
    target[size_t(first + i)].assign(fields + size_t(i) * kFieldWords, fields + size_t(i + 1) * kFieldWords);
  return kOk;
}

int SendEffects(uint32_t handle) {
  Board& b = B();
  std::lock_guard guard(b.lock);
  int code = kOk;
  if (Failing(b, "SendEffects", {handle}, &code)) return code;
  EffectList* list = Find(b, handle);
  if (!list) return kBadHandle;
  ++list->sends;
  b.registers[kStatusRegister / 4] |= kBusyBit;
  // Each send starts the count afresh, even if the board is still busy.
  b.busyReads = kBusyReads;
  return kOk;
}

int DeleteEffects(uint32_t handle) {
  Board& b = B();
  std::lock_guard guard(b.lock);
  int code = kOk;
  if (Failing(b, "DeleteEffects", {handle}, &code)) return code;
  EffectList* list = Find(b, handle);
  if (!list) return kBadHandle;
  // Marked, not erased: later calls with the handle get kBadHandle, but Lists still shows the
  // contents.
  list->deleted = true;
  return kOk;
}

int ResetBoard() {
  Board& b = B();
  std::lock_guard guard(b.lock);
  int code = kOk;
  if (Failing(b, "Reset", {}, &code)) return code;
  b.registers.fill(0);
  b.busyReads = 0;
  return kOk;
}

// The value is taken before the countdown, so the read that ends the busy time still shows the
// bit. With 2 reads left, both show busy and the next one is clear.
int ReadRegister(uint32_t address, uint32_t* value) {
  Board& b = B();
  std::lock_guard guard(b.lock);
  int code = kOk;
  if (Failing(b, "ReadRegister", {address}, &code)) return code;
  if (!value) return kBadArgument;
  if (!ValidAddress(address)) return kBadRegister;
  *value = b.registers[address / 4];
  // The busy bit clears itself once the board has taken the list.
  if (address == kStatusRegister && b.busyReads > 0 && --b.busyReads == 0)
    b.registers[kStatusRegister / 4] &= ~kBusyBit;
  return kOk;
}

// Each write to another register needs the enable bit set just before through
// kWriteEnableRegister, because a write uses it up. A bad address is refused first and leaves the
// enable as it was.
int WriteRegister(uint32_t address, uint32_t value) {
  Board& b = B();
  std::lock_guard guard(b.lock);
  int code = kOk;
  if (Failing(b, "WriteRegister", {address, value}, &code)) return code;
  if (!ValidAddress(address)) return kBadRegister;
  uint32_t& enable = b.registers[kWriteEnableRegister / 4];
  if (address == kWriteEnableRegister) {
    enable = value;
    return kOk;
  }
  if (!(enable & kWriteEnableBit)) return kWriteDisabled;
  enable &= ~kWriteEnableBit;
  // Answers kOk and drops the value, but the enable bit is already spent.
  if (address == kStatusRegister) return kOk;  // read-only
  b.registers[address / 4] = value;
  return kOk;
}

int TimeCode(uint32_t* value) {
  Board& b = B();
  std::lock_guard guard(b.lock);
  int code = kOk;
  if (Failing(b, "TimeCode", {}, &code)) return code;
  if (value) *value = b.timecode;
  return kOk;
}

// Checks and records the request; the list is not sent and the busy bit does not change.
int Schedule(uint32_t handle, uint32_t timecode) {
  Board& b = B();
  std::lock_guard guard(b.lock);
  int code = kOk;
  if (Failing(b, "Schedule", {handle, timecode}, &code)) return code;
  return Find(b, handle) ? kOk : kBadHandle;
}

namespace {
// Common body for calls that need just a live handle; `entry` serves as both journal name and
// failure key.
int ListCall(const char* entry, uint32_t handle) {
  Board& b = B();
  std::lock_guard guard(b.lock);
  int code = kOk;
  if (Failing(b, entry, {handle}, &code)) return code;
  return Find(b, handle) ? kOk : kBadHandle;
}
}  // namespace

int Cancel(uint32_t handle) { return ListCall("Cancel", handle); }
int Resume(uint32_t handle) { return ListCall("Resume", handle); }
int Pause(uint32_t handle) { return ListCall("Pause", handle); }

int Capability(uint32_t* value) {
  Board& b = B();
  std::lock_guard guard(b.lock);
  int code = kOk;
  if (Failing(b, "Capability", {}, &code)) return code;
  // A null `value` is accepted and still answers kOk.
  if (value) *value = kCapabilities;
  return kOk;
}

}  // namespace sdmixer_emulator
