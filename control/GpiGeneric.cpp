/*
 * Models one bank of a generic GPIO board as a fixed table of pins plus groups that point into it.
 * The constructor asks the control for the pin count, then cuts the table into groups, either by
 * the sizes the control reports or at fixed positions. Group directions feed the configuration
 * text, and outputs are driven on worker threads through the shared control. Serialize keeps the
 * pins' settings, and its load side must read the fields in the order the store side writes them.
 */
#include "control/GpiGeneric.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "control/GenericGPI.h"
#include "control/GpiTarq.h"
#include "platform/Archive.h"
#include "platform/Sync.h"

namespace kesto {
namespace {

std::atomic<int> g_defaultHigh{1};

// Without "GetBankSize" a group ends after these 0-based pin indices; the rest form the last group.
constexpr int kFixedGroupEnds[] = {8, 16, 20};

}  // namespace

int GetDefaultHigh() { return g_defaultHigh.load(); }
void SetDefaultHigh(int value) { g_defaultHigh.store(value); }

CGPIGeneric::CGPIGeneric(std::string name, std::shared_ptr<CGenericGPI> control, int32_t bank)
    : CGPIBank(std::move(name)), m_control(std::move(control)), m_bank(bank) {
  IDispatchObject* dispatch = m_control ? m_control->GetDispatch() : nullptr;
  if (dispatch == nullptr) return;
  m_bankSizeId = dispatch->GetIDOfName("GetBankSize");
  // The limit of 256 keeps each index within 0 to 255, which fits the byte that InitNewPin stores
  // it in.
  const int32_t count = std::clamp(m_control->GetPinCount(bank), 0, 256);
  // The table gets its final size before the groups take pin addresses; resizing it later would
  // leave their pointers dangling.
  m_pins.resize(size_t(count));
  for (int i = 0; i < count; ++i) InitNewPin(m_pins[size_t(i)], i, this);
  SetPinCount(count);
  if (m_bankSizeId == -1) {
    BuildFixedGroups();
  } else {
    BuildReportedGroups();
  }
}

// The release belongs here because PinAt is pure virtual in the base and m_pins is gone by the
// time the base destructor runs.
CGPIGeneric::~CGPIGeneric() { ReleasePinResources(); }

CGPIBank::Group* CGPIGeneric::AddGroup() {
  m_groups.push_back(std::make_unique<Group>());
  return m_groups.back().get();
}

// Each end index still belongs to its group, so 24 pins fall into 0-8, 9-16, 17-20 and 21-23. A
// group is opened when a pin needs it, so none is left empty at the end.
void CGPIGeneric::BuildFixedGroups() {
  Group* group = nullptr;
  size_t end = 0;
  for (int i = 0; i < GetPinCount(); ++i) {
    if (group == nullptr) group = AddGroup();
    CGPIBankPin& pin = m_pins[size_t(i)];
    pin.direction = kGpiInput;
    pin.groupIndex = GetGroupCount() - 1;
    pin.group = group;
    group->push_back(&pin);
    if (end < std::size(kFixedGroupEnds) && i == kFixedGroupEnds[end]) {
      ++end;
      group = nullptr;
    }
  }
}

void CGPIGeneric::BuildReportedGroups() {
  m_reportedGroups = std::clamp(m_control->GetGroupCount(m_bank), 0, 256);
  std::vector<int32_t> sizes;
  for (int32_t j = 0; j < m_reportedGroups; ++j) sizes.push_back(std::max(0, m_control->GetGroupSize(m_bank, j)));
  for (size_t j = 0; j < sizes.size(); ++j) AddGroup();
  // Pins without a reported group still need one, since the loop below indexes m_groups for each
  // pin. With this single group the loop does not touch the empty size list.
  if (m_groups.empty() && GetPinCount() > 0) AddGroup();
  // A pin's group ends at the running total of the sizes; pins past the total join the last group.
  size_t group = 0;
  int32_t total = sizes.empty() ? 0 : sizes[0];
  // With sizes 8, 8 and 4 and 24 pins, pin 8 moves on to group 1, pin 16 to group 2, and pins 20
  // to 23 stay in group 2. A group of size 0 is stepped over and stays empty unless it is the
  // last.
  for (int i = 0; i < GetPinCount(); ++i) {
    while (group + 1 < m_groups.size() && i >= total) total += sizes[++group];
    CGPIBankPin& pin = m_pins[size_t(i)];
    pin.groupIndex = int32_t(group);
    pin.group = m_groups[group].get();
    // The first two groups start as inputs and later ones as outputs; SetGroupDirection can change
    // this.
    pin.direction = group < 2 ? kGpiInput : kGpiOutputLine;
    m_groups[group]->push_back(&pin);
  }
}

CGPIBank::Group* CGPIGeneric::GetGroup(int group) const {
  return group >= 0 && group < GetGroupCount() ? m_groups[size_t(group)].get() : nullptr;
}

CGPIBankPin* CGPIGeneric::GetGroupFirstPin(int group) const {
  Group* list = GetGroup(group);
  return list != nullptr && !list->empty() ? list->front() : nullptr;
}

void CGPIGeneric::SetGroupDirection(int group, int direction) {
  Group* list = GetGroup(group);
  if (list == nullptr || list->empty()) return;
  // The first pin's pulse width becomes the whole group's when the group is turned into outputs.
  const int32_t width = list->front()->pulseWidth;
  for (CGPIBankPin* pin : *list) {
    pin->direction = direction;
    if (direction == kGpiOutputLine) pin->pulseWidth = width;
  }
}

// For bank 0 with two input groups and one output group the text is "0 -p1 0 -p2 0 -p3 1 -n 1 -P
// 100 -d 400 -w 1000 ". Group numbers are 1-based, and a group without pins is left out.
std::string CGPIGeneric::GetConfigString() const {
  std::string text = std::to_string(m_bank) + " ";
  int groups = GetGroupCount();
  // The group added when the control reports none must not appear in the text; the reported count
  // of 0 excludes it.
  if (HasBankSize()) groups = std::min(groups, int(m_reportedGroups));
  for (int g = 0; g < groups; ++g) {
    const CGPIBankPin* first = GetGroupFirstPin(g);
    if (first == nullptr) continue;
    text += "-p" + std::to_string(g + 1) + " " + (first->direction == kGpiOutputLine ? "1" : "0") + " ";
  }
  return text + "-n 1 -P 100 -d 400 -w 1000 ";
}

bool CGPIGeneric::FireOutput(const CGpiPin& pin, int mode) {
  if (!pin.IsOutput()) return false;
  std::shared_ptr<CGpiPin> copy = CopyForOutput(pin);
  std::shared_ptr<CGenericGPI> control = m_control;
  const int32_t bank = m_bank;
  // The thread holds the pin copy, the control and the bank number instead of this device, so it
  // does not depend on the device outliving a long pulse.
  return StartOutputThread([copy, control, bank, mode] {
    if (!control) return;
    const bool high = GetDefaultHigh() != 0;
    switch (mode) {
      case kGpiPulse:
        control->SetOutput(bank, copy->pinIndex, high);
        // A negative width waits nothing; the stored width is used as it stands otherwise.
        Sleep(DWORD(std::max(0, copy->pulseWidth)));
        // A pulse is the clear value, the wait, then the set value.
        control->SetOutput(bank, copy->pinIndex, !high);
        return;
      case kGpiSet:
        control->SetOutput(bank, copy->pinIndex, !high);
        return;
      case kGpiClear:
        control->SetOutput(bank, copy->pinIndex, high);
        return;
      default:
        return;
    }
  });
}

void CGPIGeneric::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    ar << LONG(kRecordVersion) << LONG(GetPinCount());
    for (const CGPIBankPin& pin : m_pins) {
      ar << LONG(pin.direction) << LONG(pin.polarity) << pin.description << BYTE(pin.pinIndex)
         << LONG(pin.pulseWidth) << WORD(pin.number) << pin.fileName << LONG(pin.operations.Entries().size());
      for (eGPIOperationType operation : pin.operations.Entries()) ar << LONG(operation);
    }
    return;
  }
  LONG version = 0, count = 0;
  ar >> version >> count;  // the version is not checked
  for (LONG i = 0; i < count; ++i) {
    LONG direction = 0, polarity = 0, width = 0, operations = 0;
    std::string description, fileName;
    BYTE pinIndex = 0;
    WORD number = 0;
    ar >> direction >> polarity >> description >> pinIndex >> width >> number >> fileName >> operations;
    // Each operation takes four bytes, so a corrupt count that exceeds the remaining data is
    // refused before the loop reads it.
    if (operations < 0 || uint64_t(operations) * 4 > ar.Remaining())
      throw ArchiveException(ArchiveException::badFormat, "bad operation count in a generic GPI record");
    LONG last = kGpiNone;
    // The operations are read one after another to keep the archive in step, and just the last one
    // is kept for the pin.
    for (LONG j = 0; j < operations; ++j) ar >> last;
    // The test comes after the reads, so a record with another pin count is still consumed in full
    // and the data behind it stays aligned. It also keeps i within the table.
    if (count != GetPinCount()) continue;
    CGPIBankPin& pin = m_pins[size_t(i)];
    pin.direction = direction;
    pin.polarity = polarity;
    pin.description = description;
    pin.pinIndex = pinIndex;
    pin.pulseWidth = width;
    pin.fileName = fileName;
    // The stored number is skipped: the pins keep the numbers the manager gave them.
    if (operations > 0) pin.operations.SetOperation(eGPIOperationType(last));
  }
}

}  // namespace kesto
