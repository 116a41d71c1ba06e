/*
 * Builds a flat list of GPI entries from the manager's devices and keeps the edit fields in step
 * with the selected entry. Loading copies a pin into the members; storing puts the members on a
 * copy of the pin and gives that copy to the pin's device. The kind of an entry decides which
 * fields are shown and which are written back. Entries hold the manager's own pin pointers, so
 * those pins must outlive the list, which is built only when the dialog starts.
 */
#include "control/QuonSabrGPIPage.h"

#include <charconv>
#include <cstdio>

#include "control/DialogSabrGpioMgr.h"
#include "control/GpiGeneric.h"

namespace kesto {
namespace {

// The result is cut at 95 characters. Device names are joined outside the format, so a percent
// sign in a name is never read as a conversion.
std::string Printf(const char* format, int a, int b = 0, int c = 0) {
  char text[96];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

// A decimal integer from the whole text (surrounding blanks allowed); false when it is not one.
bool ParseInt(const std::string& text, int32_t& value) {
  // " 250 " gives 250, while "25ms", an empty text or a number beyond 32 bits fails and leaves
  // value as it was.
  size_t begin = text.find_first_not_of(" \t");
  size_t end = text.find_last_not_of(" \t");
  if (begin == std::string::npos) return false;
  const char* first = text.data() + begin;
  const char* last = text.data() + end + 1;
  int32_t parsed = 0;
  auto [ptr, ec] = std::from_chars(first, last, parsed);
  if (ec != std::errc() || ptr != last) return false;
  value = parsed;
  return true;
}

}  // namespace

// The index in this list goes into the pin's direction unchanged, so the order must stay.
const std::vector<std::string>& CQuonSabrGPIPage::Directions() {
  static const std::vector<std::string> items{"Input", "Output"};
  return items;
}

const std::vector<std::string>& CQuonSabrGPIPage::Polarities() {
  static const std::vector<std::string> items{"Active Low", "Active High"};
  return items;
}

void CQuonSabrGPIPage::OnInitDialog(CDialogSabrGpioMgr* manager) {
  m_manager = manager;
  FillList();
  LoadSelection();
}

void CQuonSabrGPIPage::FillList() {
  m_entries.clear();
  if (m_manager == nullptr) return;
  for (int d = 0; d < m_manager->GetDeviceCount(); ++d) {
    CGPI* device = m_manager->GetDevice(d);
    if (device == nullptr) continue;
    const std::string name = device->GetName();
    // The kind has to be tested first, since it is all that justifies the static_cast.
    if (device->GetKind() == kGpiKindGeneric) {
      auto* generic = static_cast<CGPIGeneric*>(device);
      for (int g = 0; g < generic->GetGroupCount(); ++g) {
        CGPIGeneric::Group* group = generic->GetGroup(g);
        if (group == nullptr || group->empty()) continue;
        // A bank is represented by its first pin, which is why empty banks are skipped above. A
        // first bank with pins 9 and 10 gives three entries: "Bank 1", then "Pin 1 on Bank 1"
        // ending in 9 and "Pin 2 on Bank 1" ending in 10.
        m_entries.push_back({name + Printf(" - Bank %d", g + 1), kGenericGroup, group->front()});
        int k = 1;
        for (CGPIBankPin* pin : *group) {
          m_entries.push_back({Printf("  +-> Pin %d on Bank %d  - %d", k++, g + 1, pin->number), kGenericLine, pin});
        }
      }
      continue;
    }
    for (int i = 0; i < device->GetPinCount(); ++i) {
      CGpiPin* pin = device->GetPinPtr(i);
      if (pin != nullptr) m_entries.push_back({name + Printf(" - %d", pin->number), kBoardLine, pin});
    }
  }
}

const CQuonSabrGPIPage::Entry* CQuonSabrGPIPage::EntryAt(int index) const {
  if (index < 0 || index >= int(m_entries.size())) return nullptr;
  const Entry& entry = m_entries[size_t(index)];
  return entry.pin != nullptr ? &entry : nullptr;
}

void CQuonSabrGPIPage::LoadSelection() {
  if (m_selected == -1) m_selected = 0;
  const Entry* entry = EntryAt(m_selected);
  if (entry == nullptr) return;
  CGpiPin& pin = *entry->pin;
  m_gpiNumber = Printf("%d", pin.number);
  m_deviceName = pin.device != nullptr ? pin.device->GetName() : std::string();
  m_description = pin.description;
  m_pulseWidth = Printf("%d", pin.pulseWidth);
  // An out-of-range value is corrected in the manager's pin itself, not just in the member: 7
  // becomes 0. Direction is handled the same way.
  if (pin.polarity != 0 && pin.polarity != 1) pin.polarity = 0;
  m_polarity = pin.polarity;
  if (pin.direction != 0 && pin.direction != 1) pin.direction = 0;
  m_direction = pin.direction;

  m_assignment = kNoManager;
  if (entry->kind == kGenericGroup) {
    m_assignment.clear();
  } else if (m_manager != nullptr) {
    // Pin numbers are passed on less one, so pin 5 is looked up as 4.
    m_manager->DescribeGPI(int(pin.number) - 1, m_assignment);
  }
  // These flags mirror the kind tests in ApplyEdits; a field shown for a kind must also be stored
  // for it, so change both together.
  m_showDescription = entry->kind != kGenericGroup;
  m_showDirection = entry->kind != kGenericLine;
  m_showPulseWidth = entry->kind != kGenericLine;
  m_allocated = 1;
}

void CQuonSabrGPIPage::ApplyEdits(CGpiPin& copy, int kind) {
  if (kind == kBoardLine || kind == kGenericGroup) {
    // Text that is not a number leaves the pin's old pulse width in place.
    ParseInt(m_pulseWidth, copy.pulseWidth);
    if (m_polarity < 0) m_polarity = 0;
    if (m_direction < 0) m_direction = 0;
    copy.polarity = m_polarity;
    copy.direction = m_direction;
  }
  if (kind == kBoardLine || kind == kGenericLine) copy.description = m_description;
}

void CQuonSabrGPIPage::StoreSelection(int index) {
  const Entry* entry = EntryAt(index);
  if (entry == nullptr) return;
  CGpiPin copy;
  // Starting from the full record keeps the values this page does not edit.
  copy.CopyRecordFrom(*entry->pin);
  ApplyEdits(copy, entry->kind);
  copy.allocated = 1;
  if (entry->pin->device != nullptr) entry->pin->device->SetPin(&copy, -1);
}

void CQuonSabrGPIPage::OnSelChangeGpi(int index) {
  const int previous = m_selected;
  m_selected = index;
  // The members still hold the previous entry's edits here, so they must be stored before
  // LoadSelection overwrites them. With no previous entry, index -1 finds nothing and nothing is
  // stored.
  StoreSelection(previous);
  LoadSelection();
  const Entry* entry = EntryAt(m_selected);
  if (entry == nullptr) return;
  if (m_description.empty()) m_description = Printf("%d-", entry->pin->number);
  m_deviceName = entry->pin->device != nullptr ? entry->pin->device->GetName() : std::string();
  m_gpiNumber = entry->kind == kGenericGroup ? std::string("--") : Printf("%d", entry->pin->number);
}

void CQuonSabrGPIPage::OnSelChangeDirection() {
  StoreSelection(m_selected);
  if (m_manager != nullptr) m_manager->ApplyGenericConfig();
}

void CQuonSabrGPIPage::OnOK() {
  // The last edits live only in the members until now, so they are stored before the manager
  // registers and applies the configuration.
  StoreSelection(m_selected);
  if (m_manager == nullptr) return;
  m_manager->RegisterBoardInputs();
  m_manager->ApplyGenericConfig();
}

int CQuonSabrGPIPage::OnTest() {
  const Entry* entry = EntryAt(m_selected);
  if (entry == nullptr || m_manager == nullptr) return 0;
  // The test runs on a temporary copy with the current field values, so edits can be tried without
  // being stored.
  CGpiPin copy;
  copy.CopyRecordFrom(*entry->pin);
  copy.description = m_description;
  ParseInt(m_pulseWidth, copy.pulseWidth);
  copy.polarity = m_polarity < 0 ? 0 : m_polarity;
  copy.direction = m_direction < 0 ? 0 : m_direction;
  if (copy.direction != kGpiInput) return m_manager->FirePinOutput(&copy, kGpiPulse);
  return m_manager->WaitForGPIDialog(&copy);
}

}  // namespace kesto
