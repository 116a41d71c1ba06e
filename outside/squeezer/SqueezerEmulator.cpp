/*
 * Records what a program sends to the squeezeback library and answers with values a test has set.
 * All state sits in one process-wide Device, reached through D() and guarded by its lock. The
 * library entries take that lock, pass through Failing, which journals the call and may replace
 * the answer, and only then work out their normal result. Test controls change or copy the same
 * state under the same lock.
 */
#include "outside/squeezer/SqueezerEmulator.h"

#include <map>
#include <mutex>

namespace squeezer_emulator {
namespace {

struct Device {
  std::mutex lock;
  std::vector<Send> sends;
  std::vector<Call> journal;
  std::map<std::string, std::pair<int, int>> failures;  // entry -> (code, count)
  int mode = 0;
  bool clipping = false;
  bool capability = false;
};

Device& D() {
  // A function-local static is built on first use, and C++ makes that step thread-safe.
  static Device device;
  return device;
}

// Records the call; true with `code` set when the test told this entry to fail (lock held).
bool Failing(Device& d, const char* entry, std::vector<int64_t> args, int* code) {
  // Journalled before the failure lookup, so a call that is made to fail still appears.
  d.journal.push_back({std::string("Squeezer") + entry, std::move(args)});
  auto it = d.failures.find(entry);
  if (it == d.failures.end() || it->second.second <= 0) return false;
  *code = it->second.first;
  // After FailNext("GetMode", 7, 2) the count goes 2, 1, 0 and the entry is erased, so the third
  // call answers normally.
  if (--it->second.second == 0) d.failures.erase(it);
  return true;
}

}  // namespace

void Reset() {
  Device& d = D();
  std::lock_guard guard(d.lock);
  d.sends.clear();
  d.journal.clear();
  d.failures.clear();
  d.mode = 0;
  d.clipping = false;
  d.capability = false;
}

std::vector<Send> Sends() {
  std::lock_guard guard(D().lock);
  return D().sends;
}

std::vector<Call> Journal() {
  std::lock_guard guard(D().lock);
  return D().journal;
}

void ClearJournal() {
  std::lock_guard guard(D().lock);
  D().journal.clear();
  // The sends go with the journal, but the set answers and armed failures stay.
  D().sends.clear();
}

void SetMode(int mode) {
  std::lock_guard guard(D().lock);
  D().mode = mode;
}

void SetClipping(bool on) {
  std::lock_guard guard(D().lock);
  D().clipping = on;
}

void SetCapability(bool floatSizes) {
  std::lock_guard guard(D().lock);
  D().capability = floatSizes;
}

void FailNext(const std::string& entry, int code, int count) {
  std::lock_guard guard(D().lock);
  D().failures[entry] = {code, count};
}

int SendAField(const EffectWords& effect, int type, const SlotInfoWords* slots) {
  Device& d = D();
  std::lock_guard guard(d.lock);
  Send send;
  for (int i = 0; i < 27; ++i) send.effect[i] = effect.w[i];
  send.type = type;
  if (slots)
    for (int s = 0; s < 2; ++s)
      for (int i = 0; i < 3; ++i) send.slotWords[s * 3 + i] = slots[s].w[i];
  // Stored before any result is chosen, so refused and failed sends are visible as well.
  d.sends.push_back(send);
  int code = 0;
  if (Failing(d, "SendAField", {type}, &code)) return code;
  return (type >= 1 && type <= 3 && slots) ? 0 : 5;
}

int GetMode(int* mode) {
  Device& d = D();
  std::lock_guard guard(d.lock);
  int code = 0;
  if (Failing(d, "GetMode", {}, &code)) return code;
  if (!mode) return 5;
  *mode = d.mode;
  return 0;
}

int Timecode(int timecode) {
  Device& d = D();
  std::lock_guard guard(d.lock);
  int code = 0;
  if (Failing(d, "Timecode", {timecode}, &code)) return code;
  return 0;
}

int Clipping() {
  Device& d = D();
  std::lock_guard guard(d.lock);
  int code = 0;
  if (Failing(d, "Clipping", {}, &code)) return code;
  return d.clipping ? 1 : 0;
}

int Capability(int which) {
  Device& d = D();
  std::lock_guard guard(d.lock);
  int code = 0;
  if (Failing(d, "Capability", {which}, &code)) return code;
  return which == 1 && d.capability ? 1 : 0;
}

int Other(const char* name) {
  Device& d = D();
  std::lock_guard guard(d.lock);
  int code = 0;
  if (Failing(d, name, {}, &code)) return code;
  return 0;
}

}  // namespace squeezer_emulator
