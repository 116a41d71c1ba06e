/*
 * Emulates the GPIO control in memory and journals what callers write to it. KestoCreateControl
 * makes a control whose constructor reads the bank layout and lists itself in Live(); callers then
 * find members through GetIDOfName and run them through Invoke, and accepted writes land in one
 * shared journal. Input goes the other way: GenericGpioRaiseInput copies the live list and raises
 * the input event on each control in it. The journal and the live list are shared by the controls,
 * each under its own mutex, while a control's bank layout stays fixed once it is made.
 */
#include "outside/genericgpio/GenericGpio.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/DispatchControl.h"
#include "platform/Registry.h"

namespace kesto {
namespace {

constexpr const char* kClassId = "{241FA6B3-4A85-40CD-BB68-4E1DC047D830}";
constexpr const char* kDefaultBanks = "8+8+8";
constexpr DISPID kInputEvent = 1;
constexpr DISPID kGetBankSize = 20;

// The environment variable wins whenever it is set, even to an empty text, which ParseBanks turns
// into a control with no banks; the default counts only when neither source has a value.
std::string BankText() {
  if (const char* text = std::getenv("KESTO_GPIO_BANKS")) return text;
  HKEY key = nullptr;
  std::string value;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\GenericGPIO", &key) == ERROR_SUCCESS) {
    const bool found = RegGetString(key, "Banks", &value) == ERROR_SUCCESS;
    // Closed before the result is looked at, so the key is released whether or not the value was
    // found.
    RegCloseKey(key);
    if (found) return value;
  }
  return kDefaultBanks;
}

// Group sizes per bank; a size that is not a number counts 0, and a bank of no lines is kept.
std::vector<std::vector<int32_t>> ParseBanks(const std::string& text) {
  std::vector<std::vector<int32_t>> banks;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    const std::string bank = text.substr(start, end - start);
    std::vector<int32_t> groups;
    size_t groupStart = 0;
    // Running up to and including the end makes a trailing '+' count as one more group: "8+" gives
    // 8 and, from the empty rest, 0.
    while (groupStart <= bank.size()) {
      size_t groupEnd = bank.find('+', groupStart);
      if (groupEnd == std::string::npos) groupEnd = bank.size();
      const int32_t size = std::atoi(bank.substr(groupStart, groupEnd - groupStart).c_str());
      // Holds a group to 0 to 256 lines: "-4" becomes 0 and "300" becomes 256.
      groups.push_back(std::clamp(size, 0, 256));
      groupStart = groupEnd + 1;
    }
    // Empty text between separators makes no bank, which moves the numbers after it: in "24;;16"
    // the bank of 16 is bank 1. A written "0" isn't empty and stays.
    if (!bank.empty()) banks.push_back(groups);
    start = end + 1;
  }
  return banks;
}

struct Journal {
  std::mutex lock;
  std::vector<GenericGpioRecord> records;
  void Add(GenericGpioRecord record) {
    record.microseconds =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    std::lock_guard<std::mutex> guard(lock);
    records.push_back(record);
  }
};

Journal& TheJournal() {
  static Journal journal;
  return journal;
}

class GenericGpioControl;

// Pointers to the controls that exist, not owned: the constructor adds each one and the destructor
// removes it.
struct LiveControls {
  std::mutex lock;
  std::vector<GenericGpioControl*> controls;
};

LiveControls& Live() {
  static LiveControls live;
  return live;
}

class GenericGpioControl : public IDispatchObject {
public:
  GenericGpioControl() {
    const std::string text = BankText();
    // One '+' anywhere decides for the whole control, so "8+8;16" also answers GetBankSize for
    // bank 1.
    m_grouped = text.find('+') != std::string::npos;
    m_banks = ParseBanks(text);
    std::lock_guard<std::mutex> guard(Live().lock);
    Live().controls.push_back(this);
  }
  ~GenericGpioControl() override {
    std::lock_guard<std::mutex> guard(Live().lock);
    auto& list = Live().controls;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }

  DISPID GetIDOfName(std::string_view name) override {
    static const struct {
      const char* name;
      DISPID id;
    } kMembers[] = {{"GetPinCount", 2}, {"GetBankCount", 5}, {"SetConfiguration", 11}, {"OpenBank", 12},
                    {"SetOutput", 14},  {"GetGroupSize", 18}, {"GetGroupCount", 19}};
    auto same = [](std::string_view a, std::string_view b) {
      return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The casts matter because std::tolower is undefined for a negative char.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
             });
    };
    if (m_grouped && same(name, "GetBankSize")) return kGetBankSize;
    for (const auto& member : kMembers) {
      if (same(name, member.name)) return member.id;
    }
    return DISPID_UNKNOWN;
  }

  HRESULT Invoke(DISPID member, const std::vector<Variant>& args, Variant* result) override {
    Variant answer;
    const HRESULT hr = Call(member, args, answer);
    if (SUCCEEDED(hr) && result != nullptr) *result = answer;
    return hr;
  }

  void Advise(IDispatchEventSink* sink) override { m_events.Advise(sink); }
  void Unadvise(IDispatchEventSink* sink) override { m_events.Unadvise(sink); }

  void RaiseInput(int32_t bank, int32_t pin, int32_t state) {
    m_events.Raise(kInputEvent, {Variant(bank), Variant(pin), Variant::Bool(state != 0)});
  }

private:
  // A value that can't become an integer turns into -1, which no bank, pin or group check accepts,
  // so the call answers 0 or false rather than an error. The index must be below args.size(); Call
  // checks the count first.
  static int32_t Arg(const std::vector<Variant>& args, size_t index) {
    Variant value;
    return SUCCEEDED(VariantChangeType(value, args[index], 0, VT_I4)) ? value.I4() : -1;
  }
  const std::vector<int32_t>* Bank(int32_t bank) const {
    return bank >= 0 && size_t(bank) < m_banks.size() ? &m_banks[size_t(bank)] : nullptr;
  }
  // Adds up the bank's groups, so "8+8+8" gives 24 and its lines run from 0 to 23 across them. An
  // unknown bank gives 0, which leaves SetOutput no valid pin.
  int32_t PinCount(int32_t bank) const {
    const std::vector<int32_t>* groups = Bank(bank);
    int32_t total = 0;
    if (groups != nullptr) {
      for (int32_t size : *groups) total += size;
    }
    return total;
  }

  HRESULT Call(DISPID member, const std::vector<Variant>& args, Variant& answer) {
    static const struct {
      DISPID id;
      size_t count;
    } kCounts[] = {{2, 1}, {5, 0}, {11, 2}, {12, 1}, {14, 3}, {18, 2}, {19, 1}, {kGetBankSize, 1}};
    const auto* known = std::find_if(std::begin(kCounts), std::end(kCounts),
                                     [&](const auto& entry) { return entry.id == member; });
    // The id is refused too, not just the name, since a caller can use 20 without asking
    // GetIDOfName.
    if (known == std::end(kCounts) || (member == kGetBankSize && !m_grouped)) return DISP_E_MEMBERNOTFOUND;
    if (args.size() != known->count) return DISP_E_BADPARAMCOUNT;
    const int32_t bank = args.empty() ? -1 : Arg(args, 0);
    switch (member) {
      case 2:
      case kGetBankSize:
        answer = Variant(PinCount(bank));
        return S_OK;
      case 5:
        answer = Variant(int32_t(m_banks.size()));
        return S_OK;
      case 11: {
        GenericGpioRecord record{};
        record.kind = kGpioConfig;
        record.bank = bank;
        Variant text;
        if (FAILED(VariantChangeType(text, args[1], 0, VT_BSTR))) return DISP_E_TYPEMISMATCH;
        // The record starts zeroed and the copy stops one byte short, so the text ends in a zero
        // even when it is cut.
        std::strncpy(record.text, text.Str().c_str(), sizeof(record.text) - 1);
        // An unknown bank is answered with false and leaves no journal record, yet the call itself
        // succeeds.
        if (Bank(bank) != nullptr) TheJournal().Add(record);
        answer = Variant::Bool(Bank(bank) != nullptr);
        return S_OK;
      }
      case 12: {
        GenericGpioRecord record{};
        record.kind = kGpioPrepare;
        record.bank = bank;
        if (Bank(bank) != nullptr) TheJournal().Add(record);
        answer = Variant::Bool(Bank(bank) != nullptr);
        return S_OK;
      }
      case 14: {
        const int32_t pin = Arg(args, 1);
        Variant level;
        if (FAILED(VariantChangeType(level, args[2], 0, VT_I4))) return DISP_E_TYPEMISMATCH;
        const bool valid = pin >= 0 && pin < PinCount(bank);
        if (valid) {
          GenericGpioRecord record{};
          record.kind = kGpioLevel;
          record.bank = bank;
          record.pin = pin;
          record.level = level.I4() != 0 ? 1 : 0;
          TheJournal().Add(record);
        }
        answer = Variant::Bool(valid);
        return S_OK;
      }
      case 18: {
        const std::vector<int32_t>* groups = Bank(bank);
        const int32_t group = Arg(args, 1);
        const bool valid = groups != nullptr && group >= 0 && size_t(group) < groups->size();
        answer = Variant(valid ? (*groups)[size_t(group)] : 0);
        return S_OK;
      }
      case 19: {
        const std::vector<int32_t>* groups = Bank(bank);
        answer = Variant(groups != nullptr ? int32_t(groups->size()) : 0);
        return S_OK;
      }
    }
    return DISP_E_MEMBERNOTFOUND;
  }

  bool m_grouped = false;
  std::vector<std::vector<int32_t>> m_banks;
  DispatchEventSource m_events;
};

}  // namespace
}  // namespace kesto

// Only the exact class id, braces and letter case included, makes a control.
extern "C" __attribute__((visibility("default"))) kesto::IDispatchObject* KestoCreateControl(const char* classId) {
  if (classId == nullptr || std::strcmp(classId, kesto::kClassId) != 0) return nullptr;
  return new kesto::GenericGpioControl();
}

extern "C" __attribute__((visibility("default"))) int GenericGpioRaiseInput(int32_t bank, int32_t pin,
                                                                             int32_t state) {
  std::vector<kesto::GenericGpioControl*> controls;
  {
    // The list is copied so that the lock is free while sinks run: one that creates a control
    // would lock the same mutex again in the constructor.
    std::lock_guard<std::mutex> guard(kesto::Live().lock);
    controls = kesto::Live().controls;
  }
  for (kesto::GenericGpioControl* control : controls) control->RaiseInput(bank, pin, state);
  return int(controls.size());
}

extern "C" __attribute__((visibility("default"))) int32_t GenericGpioJournalCount() {
  kesto::Journal& journal = kesto::TheJournal();
  std::lock_guard<std::mutex> guard(journal.lock);
  return int32_t(journal.records.size());
}

extern "C" __attribute__((visibility("default"))) bool GenericGpioJournalEntry(int32_t index,
                                                                               GenericGpioRecord* out) {
  kesto::Journal& journal = kesto::TheJournal();
  std::lock_guard<std::mutex> guard(journal.lock);
  if (out == nullptr || index < 0 || size_t(index) >= journal.records.size()) return false;
  *out = journal.records[size_t(index)];
  return true;
}

extern "C" __attribute__((visibility("default"))) void GenericGpioClearJournal() {
  kesto::Journal& journal = kesto::TheJournal();
  std::lock_guard<std::mutex> guard(journal.lock);
  journal.records.clear();
}
