/*
 * Keeps one in-memory board that tests set up through the namespace functions and the program
 * reaches through the exported C entries. Both sides take the same mutex and work on one shared
 * state, so a value set by a test is what the next entry call returns. An entry first checks that
 * the board is present and addressed correctly; a refused call returns 0 and changes nothing but
 * the lazily loaded presence flag and a pending read failure. Accepted commands and register
 * writes are logged for tests to compare.
 */
#include "outside/aec/AecEmulator.h"

#include <array>
#include <cstdlib>
#include <map>
#include <mutex>

#include "outside/aec/AecAbi.h"
#include "platform/Registry.h"

namespace aec_emulator {
namespace {
constexpr uint16_t kAddress = 0x1000;

struct State {
  std::mutex lock;
  // Presence is looked up once and then cached, so a changed environment variable takes effect
  // only after Reset.
  bool loaded = false;
  bool present = false;
  std::array<uint8_t, 4096> registers{};
  std::vector<Command> commands;
  std::vector<std::pair<uint16_t, uint8_t>> writes;
  // Read failures still to deliver, by register; an entry that has counted down to 0 stays and has
  // no effect.
  std::map<uint16_t, int> failingReads;
  uint32_t time = 0;
};

State& S() {
  static State state;
  return state;
}

void LoadLocked(State& s) {
  if (s.loaded) return;
  s.loaded = true;
  std::string text;
  // A set but empty variable counts as unset and falls through to the stored setting.
  if (const char* value = std::getenv("KESTO_AEC_BOARD"); value && *value) {
    text = value;
  } else {
    text = kesto::RegReadString(kesto::HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\AecEmulator", "Board");
  }
  s.present = std::atoi(text.c_str()) != 0;
}

// The caller must hold the lock. Loading here lets an entry work even when no test called Reset
// first.
bool Answers(State& s, const uint16_t* address) {
  LoadLocked(s);
  return s.present && address != nullptr && *address == kAddress;
}
}  // namespace

void Reset() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  s.loaded = false;
  s.registers.fill(0);
  s.commands.clear();
  s.writes.clear();
  s.failingReads.clear();
  s.time = 0;
  LoadLocked(s);
}

bool BoardPresent() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  LoadLocked(s);
  return s.present;
}

void SetRegister(uint16_t reg, uint8_t value) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  // Goes around the write log, so Writes holds only what came in through the exported write entry.
  if (reg < s.registers.size()) s.registers[reg] = value;
}

uint8_t Register(uint16_t reg) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  return reg < s.registers.size() ? s.registers[reg] : 0;
}

std::vector<Command> Commands() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  return s.commands;
}

std::vector<std::pair<uint16_t, uint8_t>> Writes() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  return s.writes;
}

void SetTimeWord(uint32_t bcd) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  s.time = bcd;
}

void FailReads(uint16_t reg, int count) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  // Replaces any count left for this register rather than adding to it; 0 cancels pending
  // failures.
  s.failingReads[reg] = count;
}

}  // namespace aec_emulator

namespace e = aec_emulator;

#define AEC_EXPORT extern "C" __attribute__((visibility("default")))

AEC_EXPORT int32_t AEC_PCTC_CHECK_BOARD(uint16_t* address) {
  e::State& s = e::S();
  std::lock_guard<std::mutex> lock(s.lock);
  if (!e::Answers(s, address)) return 0;
  *address = e::kAddress;
  return 1;
}

AEC_EXPORT int32_t AEC_PCTC_GET_INTCODE(uint8_t* code, uint16_t* address) {
  e::State& s = e::S();
  std::lock_guard<std::mutex> lock(s.lock);
  if (!e::Answers(s, address) || code == nullptr) return 0;
  *code = 0;
  return 1;
}

#ifndef AEC_WITHOUT_READ_TB
AEC_EXPORT int32_t AEC_PCTC_READ_TB(uint32_t* time, uint16_t* address) {
  e::State& s = e::S();
  std::lock_guard<std::mutex> lock(s.lock);
  if (!e::Answers(s, address) || time == nullptr) return 0;
  *time = s.time;
  return 1;
}
#endif

AEC_EXPORT int32_t AEC_PCTC_READ_1BYTE(uint8_t* value, uint16_t* reg, uint16_t* address) {
  e::State& s = e::S();
  std::lock_guard<std::mutex> lock(s.lock);
  if (!e::Answers(s, address) || value == nullptr || reg == nullptr || *reg >= s.registers.size()) return 0;
  // With a count of 2, two reads return 0 and leave the caller's value untouched, and the third
  // succeeds.
  if (auto it = s.failingReads.find(*reg); it != s.failingReads.end() && it->second > 0) {
    --it->second;
    return 0;
  }
  *value = s.registers[*reg];
  return 1;
}

AEC_EXPORT int32_t AEC_PCTC_WRITE_1BYTE(uint8_t* value, uint16_t* reg, uint16_t* address) {
  e::State& s = e::S();
  std::lock_guard<std::mutex> lock(s.lock);
  if (!e::Answers(s, address) || value == nullptr || reg == nullptr || *reg >= s.registers.size()) return 0;
  s.registers[*reg] = *value;
  s.writes.emplace_back(*reg, *value);
  return 1;
}

AEC_EXPORT int32_t AEC_PCTC_SEND_COMMAND(uint8_t* command, uint8_t* data, uint16_t* address) {
  e::State& s = e::S();
  std::lock_guard<std::mutex> lock(s.lock);
  if (!e::Answers(s, address) || command == nullptr) return 0;
  // A command sent without data is logged with data 0, so the log can't tell it from one that sent
  // 0.
  s.commands.push_back(e::Command{*command, data != nullptr ? *data : uint8_t(0)});
  return 1;
}
