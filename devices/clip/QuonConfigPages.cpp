/*
 * Backs two configuration pages, one for a Quon device's serial ports and one for the timecode
 * source. On the device page, choices go straight into the device's port record through
 * ChangeRecord, while a typed description waits until StoreDescription. OnOK then connects the
 * devices and OnCancel goes back to the snapshot. The current port passes between page instances
 * through a shared text, kept on leaving and read on entering. The timecode page hands each choice
 * to its host and keeps its enable flags in step.
 */
#include "devices/clip/QuonConfigPages.h"

#include <cstdio>
#include <cstdlib>

#include "devices/clip/QuonHardware.h"
#include "platform/Prompt.h"

namespace kesto {
namespace {

// The position is the protocol value stored in the port record, so entries must not be reordered.
const char* const kProtocols[] = {" ", "Sony BVW-75"};
// The two top rates are 57600 and 115200 (a digit too many each would name rates no port runs).
const int kBauds[] = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 28800, 38400, 57600, 115200};
const char* const kParities[] = {"NONE", "ODD", "EVEN"};
const char* const kStopBits[] = {"1", "2", "1.5"};
const char* const kInterfaces[] = {"Rs232", "Rs422", " ", " ", " ", " ", " "};
// Stop bits are stored as the list position plus one, so "1.5" at position 2 is stored as 3.
constexpr int kStopBitsOneAndAHalf = 3;
constexpr size_t kDescriptionChars = 30;

// Numbers start at 1: board 1, port 2 gives 1 * 4 + 2 + 1 = 7. The way back is (7 - 1) / 4 = 1 and
// (7 - 1) % 4 = 2, as used wherever a port is selected.
int DeviceNumber(int board, int port) { return board * 4 + port + 1; }

}  // namespace

std::string& CQuonDevice::SharedPortText() {
  static std::string text;
  return text;
}

// The first page takes the port from the device; a later one finds the kept number and moves the
// device to it.
CQuonDevice::CQuonDevice(CQuonHardware* quon) : m_quon(quon) {
  if (SharedPortText().empty()) KeepSharedPort();
  ReadSharedPort();
}

CQuonDevice::~CQuonDevice() { KeepSharedPort(); }

// The signs are checked separately because the sum can hide them: board 1, port -1 gives number 4,
// the same as board 0, port 3. Callers index the port records after this check.
bool CQuonDevice::ValidCurrent() const {
  return m_quon && CQuonHardware::ValidDevice(DeviceNumber(m_quon->CurrentBoard(), m_quon->CurrentPort())) &&
         m_quon->CurrentBoard() >= 0 && m_quon->CurrentPort() >= 0;
}

void CQuonDevice::KeepSharedPort() {
  SharedPortText() = ValidCurrent() ? std::to_string(DeviceNumber(m_quon->CurrentBoard(), m_quon->CurrentPort())) : "";
}

void CQuonDevice::ReadSharedPort() {
  if (!m_quon) return;
  const int dev = std::atoi(SharedPortText().c_str());
  if (CQuonHardware::ValidDevice(dev)) m_quon->SetCurrentPort((dev - 1) / 4, (dev - 1) % 4);
}

// Falls back to 30 when there is no device or its rate is not positive, so the pre-roll
// conversions always get a usable rate.
int CQuonDevice::Rate() const {
  const int rate = m_quon ? int(m_quon->GetFrameRate()) : 30;
  return rate > 0 ? rate : 30;
}

// The choice lists are filled before ShowPort, which can only select items already there. The port
// list starts with just the current port; DropDownPorts builds the full one when it is opened.
void CQuonDevice::OnInitDialog() {
  protocols.Clear();
  for (int i = 0; i < 2; ++i) protocols.Add(kProtocols[i], i);
  bauds.Clear();
  for (int baud : kBauds) bauds.Add(std::to_string(baud), baud);
  stopBits.Clear();
  for (int i = 0; i < 3; ++i) stopBits.Add(kStopBits[i], i + 1);
  parities.Clear();
  for (int i = 0; i < 3; ++i) parities.Add(kParities[i], i);
  dataBits.Clear();
  for (int bits = 5; bits <= 8; ++bits) dataBits.Add(std::to_string(bits), bits);
  m_master = true;
  RefreshAllocated();
  if (!ValidCurrent()) return;
  const int dev = DeviceNumber(m_quon->CurrentBoard(), m_quon->CurrentPort());
  ports.Clear();
  ports.Add("  Port " + std::to_string(dev), dev);
  ports.selected = 0;
  ShowPort();
}

void CQuonDevice::SelectByData(ChoiceList& list, int value) {
  const int index = list.IndexOf(value);
  if (index >= 0) list.selected = index;  // a value no item has leaves the field as it is
}

void CQuonDevice::ShowPort() {
  if (!ValidCurrent()) return;
  const int board = m_quon->CurrentBoard(), port = m_quon->CurrentPort();
  const QuonPortRecord record = m_quon->BoardRecord(board).ports[port];
  description = m_quon->PortDescription(board, port).substr(0, kDescriptionChars);
  SelectByData(bauds, record.baud);
  SelectByData(dataBits, record.dataBits);
  SelectByData(parities, record.parity);
  SelectByData(stopBits, record.stopBits);
  SelectByData(protocols, record.protocol);
  // The table has seven names, so a type outside 0 to 6 shows as blank text instead of reading
  // past its end.
  interfaceText = record.interfaceType >= 0 && record.interfaceType < 7 ? kInterfaces[record.interfaceType] : "";
  // The record holds pre-roll as packed timecode while the page shows frames; a negative
  // conversion result is shown as 0.
  preRollFrames = std::max(0, PackedTimecodeToFrames(record.preRoll, Rate()));
  m_descriptionEdited = false;
  RefreshAllocated();
}

void CQuonDevice::RefreshAllocated() {
  if (!ValidCurrent()) return;
  const int board = m_quon->CurrentBoard(), port = m_quon->CurrentPort();
  int state = m_quon->PortState(board, port);
  // A port that is wanted but still in state 0 gets 3 here, on the page only. It thus shows as
  // allocated while its settings stay open for editing; only state 1 locks them.
  if (state == 0 && m_quon->PortWanted(board, port)) state = 3;
  allocated = state != 0;
  settingsEnabled = state != 1;
}

// Writes only after an edit, so leaving the page or changing port does not rewrite an untouched
// description.
void CQuonDevice::StoreDescription() {
  if (!m_descriptionEdited || !ValidCurrent()) return;
  m_quon->SetPortDescription(m_quon->CurrentBoard(), m_quon->CurrentPort(), description.substr(0, kDescriptionChars));
  m_descriptionEdited = false;
}

// Takes a copy of the whole record, lets the caller alter its fields and writes it back, so
// settings the caller does not touch survive. The page counts as modified even when no valid port
// is there to change.
template <typename Change>
void CQuonDevice::ChangeRecord(Change change) {
  m_modified = true;
  if (!ValidCurrent()) return;
  const int board = m_quon->CurrentBoard(), port = m_quon->CurrentPort();
  QuonPortRecord record = m_quon->BoardRecord(board).ports[port];
  change(record);
  m_quon->SetPortRecord(board, port, record);
}

void CQuonDevice::DropDownPorts() {
  ports.Clear();
  if (!m_quon) return;
  for (int board = 0; board < 4; ++board) {
    const QuonBoardRecord record = m_quon->BoardRecord(board);
    if (!record.present) continue;
    for (int port = 0; port < 4; ++port) {
      if (record.ports[port].id == -1) continue;
      const int state = m_quon->PortState(board, port);
      const char marker = state == 0 ? ' ' : (state == 2 ? '*' : '?');  // connected, or only configured
      char text[160];
      std::snprintf(text, sizeof text, "%c Port %2d : %s (%s)", marker, DeviceNumber(board, port),
                    m_quon->PortName(board, port).c_str(), m_quon->PortDescription(board, port).c_str());
      ports.Add(text, DeviceNumber(board, port));
      // Absent boards and ports are skipped, so a list position does not follow from the device
      // number; the item just added is the last one.
      if (board == m_quon->CurrentBoard() && port == m_quon->CurrentPort()) ports.selected = int(ports.items.size()) - 1;
    }
  }
}

bool CQuonDevice::SelectPort(int index) {
  if (index < 0 || index >= int(ports.items.size())) return false;
  // Must come before SetCurrentPort: the description is stored to the current port, so text typed
  // for the old port would otherwise land on the new one.
  StoreDescription();
  m_modified = true;
  const int dev = ports.items[size_t(index)].second;
  if (!CQuonHardware::ValidDevice(dev)) return false;
  ports.selected = index;
  m_quon->SetCurrentPort((dev - 1) / 4, (dev - 1) % 4);
  ShowPort();
  return true;
}

void CQuonDevice::ChooseProtocol(int index) {
  if (index < 0 || index > 1) return;
  protocols.selected = index;
  StoreDescription();
  // Protocol 1 brings its own line settings, 38400 baud, 8 data bits, odd parity and 1 stop bit,
  // while protocol 0 sets these fields to zero. Both reset the pre-roll to 0 frames.
  ChangeRecord([&](QuonPortRecord& r) {
    r.protocol = index;
    if (index == 1) {
      r.baud = 38400, r.dataBits = 8, r.parity = 1, r.stopBits = 1, r.preRoll = FramesToPackedTimecode(0, Rate(), false, false);
    } else {
      r.baud = 0, r.dataBits = 0, r.stopBits = 0, r.parity = 0, r.preRoll = FramesToPackedTimecode(0, Rate(), false, false);
    }
  });
  // Only protocol 1 moves these lists, as none of them has an item for the zeros stored with
  // protocol 0. Parity does have one, so it is set in both cases.
  if (index == 1) {
    SelectByData(bauds, 38400), SelectByData(dataBits, 8), SelectByData(stopBits, 1);
  }
  parities.selected = index == 1 ? 1 : 0;
  preRollFrames = 0;
}

void CQuonDevice::ChooseBaud(int index) {
  if (index < 0 || index >= int(bauds.items.size())) return;
  bauds.selected = index;
  ChangeRecord([&](QuonPortRecord& r) { r.baud = bauds.items[size_t(index)].second; });
}

bool CQuonDevice::ChooseDataBits(int index) {
  if (index < 0 || index >= int(dataBits.items.size())) return false;
  const int bits = dataBits.items[size_t(index)].second;
  // Checked before anything changes, so a refusal leaves both the list selection and the record
  // with the previous value. ChooseStopBits makes the matching check, so the pair is refused
  // whichever is chosen last.
  if (bits == 5 && stopBits.SelectedData() == kStopBitsOneAndAHalf) {
    AskUser(kDataBitsRefused, "Error setting Data Bits", MB_OK | MB_ICONWARNING);
    return false;
  }
  dataBits.selected = index;
  ChangeRecord([&](QuonPortRecord& r) { r.dataBits = bits; });
  return true;
}

void CQuonDevice::ChooseParity(int index) {
  if (index < 0 || index > 2) return;
  parities.selected = index;
  ChangeRecord([&](QuonPortRecord& r) { r.parity = index; });
}

bool CQuonDevice::ChooseStopBits(int index) {
  if (index < 0 || index > 2) return false;
  // Position 2 plus one is 3, the stored value for 1.5. Both checks look at what the lists have
  // selected, not at the port record.
  if (index + 1 == kStopBitsOneAndAHalf && dataBits.SelectedData() == 5) {
    AskUser(kStopBitsRefused, "Error setting Stop Bits", MB_OK | MB_ICONWARNING);
    return false;
  }
  stopBits.selected = index;
  ChangeRecord([&](QuonPortRecord& r) { r.stopBits = index + 1; });
  return true;
}

// Only the first four characters count, so "12345" gives 1234 frames, and text that does not start
// with a number gives 0.
void CQuonDevice::EditPreRoll(const std::string& text) {
  preRollFrames = std::atoi(text.substr(0, 4).c_str());
  const int frames = preRollFrames;
  ChangeRecord([&](QuonPortRecord& r) { r.preRoll = FramesToPackedTimecode(frames, Rate(), false, false); });
}

// Only notes that the port is wanted; the connecting itself waits for OnOK.
void CQuonDevice::SetAllocated(bool on) {
  allocated = on;
  m_modified = true;
  if (ValidCurrent()) m_quon->SetPortWanted(m_quon->CurrentBoard(), m_quon->CurrentPort(), on);
}

void CQuonDevice::EditDescription(const std::string& text) {
  description = text.substr(0, kDescriptionChars);
  m_descriptionEdited = true;
  m_modified = true;
}

void CQuonDevice::OnSetActive() {
  ReadSharedPort();
  m_descriptionEdited = false;
}

void CQuonDevice::OnKillActive() {
  KeepSharedPort();
  StoreDescription();
}

// The description is stored first, so a text still being edited is in place before the devices
// connect.
void CQuonDevice::OnOK() {
  StoreDescription();
  if (m_quon) m_quon->ConnectDevices();
}

// The choices have already reached the device's records, so dropping the page would not undo them;
// the snapshot puts them back.
void CQuonDevice::OnCancel() {
  if (m_quon) m_quon->RestorePortsFromSnapshot();
}

// ---- "Timecode" ----

bool& CQuonTimeCode::PageShown() {
  static bool shown = false;
  return shown;
}

// When no external source is possible, the page shows internal even if the host still holds 1, and
// the host's setting is not changed. Sync is offered only on internal time with an external source
// at hand, drop-frame only on external time.
void CQuonTimeCode::OnInitDialog() {
  const bool possible = m_host && m_host->ExternalPossible();
  external = possible && m_host->GetTimecodeSource() == 1;
  externalEnabled = possible;
  syncEnabled = !external && possible;
  dropFrameEnabled = external;
  dropFrame = m_host && m_host->GetDropFrame();
}

void CQuonTimeCode::OnSetActive() { PageShown() = true; }

void CQuonTimeCode::ChooseExternal() {
  m_modified = true;
  // OnInitDialog sets this flag only when there is a host, which is why m_host is used below
  // without the null test the other handlers make.
  if (!externalEnabled) return;
  external = true;
  syncEnabled = false;
  dropFrameEnabled = true;
  m_host->SetTimecodeSource(1);
}

// Sync becomes available again only if an external source is possible, the same rule OnInitDialog
// applies.
void CQuonTimeCode::ChooseInternal() {
  m_modified = true;
  external = false;
  syncEnabled = externalEnabled;
  dropFrameEnabled = false;
  if (m_host) m_host->SetTimecodeSource(0);
}

void CQuonTimeCode::Sync() {
  m_modified = true;
  if (m_host) m_host->SyncTimecode();
}

void CQuonTimeCode::SetDropFrame(bool on) {
  m_modified = true;
  dropFrame = on;
  if (m_host) m_host->SetDropFrame(on);
}

}  // namespace kesto
