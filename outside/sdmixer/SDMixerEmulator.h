#pragma once
// The emulated SD video mixer board, behind the emulated library libSDMixerLib.so and read by tests.
//
// Registers are 32-bit words at byte addresses 0, 4, ..., 252; any other address is refused (code 2).
// Register 64 bit 3 is the write enable: it is set by writing 8 to register 64 and clears itself at the
// next write to any other register, which is refused (code 6) while the bit is clear. Register 84 bit 1
// tells that a sent effect list is still being processed; it clears itself after a few reads of the
// register. Every entry call is kept in a journal. Effect lists hold their parameters (14 words), their
// effects and each effect's fields (10 words a field). Any entry can be told to fail its next calls with
// a chosen code.

#include <cstdint>
#include <string>
#include <vector>

namespace sdmixer_emulator {

constexpr int kOk = 0;
constexpr int kBadRegister = 2;
constexpr int kBadHandle = 3;
constexpr int kBadArgument = 4;
constexpr int kWriteDisabled = 6;
constexpr uint32_t kWriteEnableRegister = 64;
constexpr uint32_t kWriteEnableBit = 8;
constexpr uint32_t kStatusRegister = 84;
constexpr uint32_t kBusyBit = 2;
// Reads of the status register a sent list stays busy for.
constexpr int kBusyReads = 2;

struct Call {
  std::string name;
  std::vector<int64_t> args;
};

struct Effect {
  int32_t position = -1;
  std::vector<std::vector<uint32_t>> fields;  // 10 words each
};

struct EffectList {
  uint32_t handle = 0;
  std::vector<uint32_t> parameters;  // 14 words
  std::vector<Effect> effects;
  int sends = 0;
  bool deleted = false;
};

// ---- test controls ----
// Registers, journal, lists and failures back to start.
void Reset();
std::vector<Call> Journal();
std::vector<Call> JournalOf(const std::string& name);
void ClearJournal();
// Reads and sets a register without the journal or the write enable.
uint32_t Register(uint32_t address);
void SetRegister(uint32_t address, uint32_t value);
// The next `count` calls of the entry (its name without "SDMixer") return `code` and change nothing.
void FailNext(const std::string& entry, int code, int count = 1);
std::vector<EffectList> Lists();

// ---- the library entries ----
int CreateEffects(uint32_t* handle, const uint32_t* parameters);
int AddEffect(uint32_t handle, int32_t position);
int AddFields(uint32_t handle, int32_t first, int32_t count, const uint32_t* fields);
int SendEffects(uint32_t handle);
int DeleteEffects(uint32_t handle);
int ResetBoard();
int ReadRegister(uint32_t address, uint32_t* value);
int WriteRegister(uint32_t address, uint32_t value);
int TimeCode(uint32_t* value);
int Schedule(uint32_t handle, uint32_t timecode);
int Cancel(uint32_t handle);
int Resume(uint32_t handle);
int Pause(uint32_t handle);
int Capability(uint32_t* value);

}  // namespace sdmixer_emulator
