/*
 * Edits which GPI inputs run a global file, with the manager's pins or the Quon device's entries
 * as the source. OnInitDialog builds a sorted working list, the view changes its items, and
 * nothing reaches the manager or the device until OnOK writes the list back.
 */
#include "control/GlobalGPIDlg.h"

#include <algorithm>
#include <cstdio>

#include "control/DialogSabrGpioMgr.h"
#include "devices/clip/QuonHardware.h"

namespace kesto {

CGlobalGPIDlg::CGlobalGPIDlg(CDialogSabrGpioMgr* manager, CQuonHardware* quon) : m_manager(manager), m_quon(quon) {
  if (HasBoardGpis()) {
    m_enable = m_manager->IsGPIEnabled() ? 1 : 0;
  } else if (m_quon != nullptr && !m_quon->IsClosed()) {
    m_enable = m_quon->GlobalGPIsEnabled() ? 1 : 0;
  }
}

// The list, OK and the enable switch all go to the manager once it has devices, else to the Quon
// device, so that what the dialog shows is what it stores, with or without the board panel.
bool CGlobalGPIDlg::HasBoardGpis() const { return m_manager != nullptr && m_manager->GetDeviceCount() > 0; }

void CGlobalGPIDlg::OnInitDialog() {
  m_items.clear();
  if (HasBoardGpis()) {
    FillFromManager();
  } else if (m_quon != nullptr && !m_quon->IsClosed()) {
    FillFromQuon();
  }
  // Sorting compares text, so one-digit numbers are padded: "02: " comes before "10: " in the
  // manager's list, and " 2" before "10" in the Quon list. Item positions used later refer to this
  // sorted order.
  std::stable_sort(m_items.begin(), m_items.end(), [](const Item& a, const Item& b) { return a.text < b.text; });
}

void CGlobalGPIDlg::FillFromManager() {
  for (int d = 0; d < m_manager->GetDeviceCount(); ++d) {
    for (int i = 0; i < m_manager->GetDevicePinCount(d); ++i) {
      CGpiPin* pin = m_manager->GetDevicePin(d, i);
      // Only allocated inputs are offered; outputs and unallocated pins never enter the list, so
      // OnOK leaves their operations alone.
      if (pin == nullptr || pin->allocated == 0 || pin->direction != kGpiInput) continue;
      char prefix[16];
      std::snprintf(prefix, sizeof prefix, pin->number < 10 ? "0%d: " : "%d: ", int(pin->number));
      Item item{pin->number, prefix + pin->description, {}, false};
      if (pin->operations.IsOperation(kGpiGlobalFile)) {
        item.checked = true;
        item.file = pin->fileName;
      }
      m_items.push_back(std::move(item));
    }
  }
}

void CGlobalGPIDlg::FillFromQuon() {
  for (int number = 1; number <= 32; ++number) {
    int board = 0, gpi = 0;
    // The split must succeed first, because gpi then indexes the board record's lines.
    if (!CQuonHardware::SplitGlobalGPI(number, board, gpi)) continue;
    const QuonBoardRecord record = m_quon->BoardRecord(board);
    const int state = m_quon->GpiState(board, gpi);
    const QuonGpiRecord& line = record.gpis[gpi];
    if (record.present == 0 || state != 2 || line.id == -1 || line.direction != 0) continue;
    char text[96];
    std::snprintf(text, sizeof text, "%c GPI %2d : %s (%s)", '*', number, "INPUT",
                  m_quon->GpiDescription(board, gpi).c_str());
    Item item{number, text, {}, false};
    int enabled = 0;
    // An item stays unchecked when no entry can be read for its number.
    if (m_quon->GetGlobalGPIEntry(number, enabled, item.file)) item.checked = enabled != 0;
    m_items.push_back(std::move(item));
  }
}

std::string CGlobalGPIDlg::FileDialogTitle(int item) const {
  // The argument is a list position, not a GPI number: if GPI 12 is first in the list, item 0
  // gives a title ending in "GPI 12".
  if (item < 0 || item >= int(m_items.size())) return {};
  return "Select File To Assign To GPI " + std::to_string(m_items[size_t(item)].number);
}

void CGlobalGPIDlg::SetFile(int item, const std::string& file) {
  if (item < 0 || item >= int(m_items.size())) return;
  m_items[size_t(item)].file = file;
}

void CGlobalGPIDlg::ApplyToQuon(const Item& item) {
  if (m_quon != nullptr) m_quon->SetGlobalGPIEntry(item.number, item.checked ? 1 : 0, item.file);
}

void CGlobalGPIDlg::OnOK() {
  const bool boards = HasBoardGpis();
  // The map is emptied and refilled from the checked items below, so a pin that has been unchecked
  // drops out of it.
  if (boards) m_manager->GetGlobalFileMap().clear();
  for (const Item& item : m_items) {
    CGpiPin* pin = boards ? m_manager->FindGPI(item.number) : nullptr;
    // Without board devices every item takes this path; with them, only a number the manager
    // cannot find does.
    if (pin == nullptr) {
      ApplyToQuon(item);
      continue;
    }
    if (item.checked) {
      pin->operations.SetOperation(kGpiGlobalFile);
      pin->fileName = item.file;
      m_manager->GetGlobalFileMap()[item.number] = pin;
    } else {
      pin->operations.SetOperation(kGpiPause);
    }
  }
  // The enable switch is applied last, after the files and operations are in place, so inputs are
  // not switched on ahead of their new assignments.
  if (boards) {
    m_manager->SetGPIEnabled(m_enable != 0);
  } else if (m_quon != nullptr) {
    m_quon->StartGlobalGPIThread(m_enable != 0);
  }
}

}  // namespace kesto
