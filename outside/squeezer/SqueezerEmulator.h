#pragma once
// The emulated squeezeback hardware behind the emulated library libSqueezerLib.so, read by tests.
//
// Every SqueezerSendAField is journalled with its 27 effect words, its type and both slot records; the
// optional entries (mode, timecode, clipping, capability) answer what the test set and are journalled
// too. Any entry can be told to answer a chosen result code for its next calls.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace squeezer_emulator {

// The effect as the library receives it: 27 words passed by value.
struct EffectWords {
  uint32_t w[27];
};
// One slot's on word, slot value (float bits) and slot option.
struct SlotInfoWords {
  uint32_t w[3];
};

struct Send {
  std::array<uint32_t, 27> effect{};
  int type = 0;
  std::array<uint32_t, 6> slotWords{};  // slot 1's three words, then slot 2's
};

struct Call {
  std::string name;  // the entry's name, "SqueezerGetMode" ...
  std::vector<int64_t> args;
};

// ---- test controls ----
// Journal, answers and failures back to start: mode 0, no clipping, no float sizes.
void Reset();
std::vector<Send> Sends();
std::vector<Call> Journal();
void ClearJournal();
void SetMode(int mode);
void SetClipping(bool on);
void SetCapability(bool floatSizes);
// The next `count` calls of the entry (its name without "Squeezer") answer `code`.
void FailNext(const std::string& entry, int code, int count = 1);

// ---- the library entries ----
int SendAField(const EffectWords& effect, int type, const SlotInfoWords* slots);
int GetMode(int* mode);
int Timecode(int timecode);
int Clipping();
int Capability(int which);
// The fifteen entries the program looks up but never calls: journalled, answer 0.
int Other(const char* name);

}  // namespace squeezer_emulator
