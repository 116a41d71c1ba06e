/*
 * Owns the GPI pins of boards and generic banks and turns their inputs into actions. Create adds
 * the hub receiver and builds the devices, whose pins are numbered consecutively; settings, input
 * messages and lookups go by that number. An input enters through OnGPIInput, which offers it
 * first to an open wait dialog, then to a play thread waiting on the pin, and last to
 * OnGPITriggered, which acts by the pin's operation. Pause cells and waiter counts are shared with
 * the play threads under one lock.
 */
#include "control/DialogSabrGpioMgr.h"

#include <charconv>
#include <cstdio>

#include "control/DialogGenericGpioMgr.h"
#include "control/DialogWaitForSabrGpio.h"
#include "control/GenericGPI.h"
#include "control/GpiBoardLines.h"
#include "control/GpiMessages.h"
#include "platform/Archive.h"
#include "platform/MainFrameMessages.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "platform/Sync.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

std::string Format(const char* format, int number) {
  char text[64];
  std::snprintf(text, sizeof text, format, number);
  return text;
}

// The whole text is a base-10 integer.
bool ParseWholeNumber(const std::string& text, int* number) {
  // Requiring the parse to end at the last character tells numbers from file names: "1042" passes,
  // while "1042.abc" stops at the dot and fails. Empty text and leading spaces fail too.
  const char* end = text.data() + text.size();
  auto [last, error] = std::from_chars(text.data(), end, *number, 10);
  return error == std::errc() && last == end;
}

// The lock serves every pin and is not recursive, so code that holds it must not call a method
// that takes it. OnGPIInput therefore leaves its locked block before calling OnGPITriggered, which
// can reach SignalPauseEvent.
std::mutex g_pauseLock;  // a pin's pause cell and waiter count, shared with the play threads

}  // namespace

std::string DescribePin(const CGpiPin& pin, bool gpiEnabled) {
  const int number = pin.number;
  switch (pin.operations.GetOperation()) {
    case kGpiSqueezeback:
      return Format("GPI %d: Assigned to Squeezeback Effect", number);
    case kGpiClockAction:
      return Format("GPI %d: Assigned to Clock/Timer Action", number);
    case kGpiPlaylistTake:
      return Format("GPI %d: Assigned to Playlist Take", number);
    case kGpiGlobalFile: {
      // The spaces belong to the state, so the sentence reads either "Assigned to Global." or
      // "Assigned to disabled Global." A pin without a file counts as disabled even when GPIs are
      // enabled.
      const char* state = gpiEnabled && !pin.fileName.empty() ? " " : " disabled ";
      return "GPI " + std::to_string(number) + ": Assigned to" + state + "Global.  File is " + pin.fileName;
    }
    case kGpiLineUp:
      return Format("GPI %d: Assigned to Playlist Line Up", number);
    case kGpiLineDown:
      return Format("GPI %d: Assigned to Playlist Line Down", number);
    case kGpiPause:
      return Format("GPI %d: Unassigned or Assigned to Pause", number);
    case kGpiOutput:
      return Format("GPI %d: Assigned as GPO", number);
    case kGpiTransition:
      return Format("GPI %d: Assigned to Transition", number);
    default:
      return Format("GPI %d: This GPI is not currently assigned.", number);
  }
}

// A host that keeps no configuration of its own falls back on the manager's registry record of the
// generic GPIs.
bool IGpiManagerHost::SerializeBoardConfig(bool save, CDialogSabrGpioMgr& manager) {
  return manager.SerializeGenericRecord(save);
}

// A host that cannot show the dialog answers as if it had been cancelled, so a caller does not
// wait for an input.
int IGpiManagerHost::RunWaitDialog(CDialogWaitForSabrGpio& dialog) {
  (void)dialog;
  return CDialogWaitForSabrGpio::IDCANCEL_RESULT;
}

// ---- life cycle ----

CDialogSabrGpioMgr::CDialogSabrGpioMgr(IGpiManagerHost* host, int channelCount)
    : m_host(host != nullptr ? host : &m_noHost), m_channelCount(channelCount) {}

// The settings are written while the pins still exist, because the global file map holds pointers
// into the devices. For the same reason the map is emptied before the devices go.
CDialogSabrGpioMgr::~CDialogSabrGpioMgr() {
  if (m_receiver != 0) {
    SerializeSettings(false);
    m_hub->RemoveReceiver(m_receiver);
  }
  m_globalFiles.clear();
  m_devices.clear();
  m_genericDialog.reset();
}

bool CDialogSabrGpioMgr::Create(MessageHub* hub, const std::string& library) {
  if (hub == nullptr) return false;
  m_hub = hub;
  m_receiver = hub->AddReceiver("GPIO Manager");
  for (UINT message = gpimsg::kInputFirst; message <= gpimsg::kInputLast; ++message) {
    hub->SetHandler(m_receiver, message, [this](Message& m) {
      RemoteRequestScope request;  // a GPI's action never waits for a person
      // The first message of the range stands for pin 1: kInputFirst + 2 minus (kInputFirst - 1)
      // gives pin 3.
      OnGPIInput(int(m.message - (gpimsg::kInputFirst - 1)), m.wParam, m.lParam);
      return LRESULT(0);
    });
  }
  hub->SetHandler(m_receiver, gpimsg::kGetGpiInfo, [this](Message& m) { return OnGetGPIInfo(m.wParam, m.lParam); });
  OnInitDialog(library);
  return true;
}

// The devices come first, since both the stored generic configuration and the settings are applied
// to pins that already exist. Board pins are numbered ahead of generic ones.
void CDialogSabrGpioMgr::OnInitDialog(const std::string& library) {
  if (m_host->GetMainFrame() != 0 && m_host->HasZirnPanel() && m_host->HasChannelManager()) {
    AddBoardDevices();
    AddGenericDevices(library);
    if (m_host->SerializeBoardConfig(false, *this) && RegisterBoardInputs() > 0) {
      m_host->SerializeBoardConfig(true, *this);
    }
  }
  SerializeSettings(true);
}

// Numbering runs on from device to device, so a pin's number depends on the order in which devices
// are added. Changing that order would attach stored settings to other pins.
void CDialogSabrGpioMgr::NumberPins(CGPI& device) {
  for (int i = 0; i < device.GetPinCount(); ++i) device.GetPinPtr(i)->number = m_nextNumber++;
}

void CDialogSabrGpioMgr::AddBoardDevices() {
  IGpiBoardSource* boards = m_host->GetBoards();
  if (boards == nullptr) return;
  // A channel count of -1 means as many channels as there are boards. Channels without GPIs are
  // passed over below and use up no numbers.
  const int count = m_channelCount == -1 ? boards->GetBoardCount() : m_channelCount;
  for (int channel = 1; channel <= count; ++channel) {
    IGpiBoardLines* lines = boards->GetChannelLines(channel);
    if (lines == nullptr || lines->GetGPICount() == 0) continue;
    auto device = std::make_unique<CGPITarq>(Format("Board%d", lines->GetBoardOrdinal() + 1), lines);
    NumberPins(*device);
    m_devices.push_back(std::move(device));
  }
}

void CDialogSabrGpioMgr::AddGenericDevices(const std::string& library) {
  m_genericDialog = std::make_unique<CDialogGenericGpioMgr>(this);
  if (!m_genericDialog->Create(m_hub, library)) {
    m_genericDialog.reset();
    return;
  }
  const std::shared_ptr<CGenericGPI>& control = m_genericDialog->GetControl();
  // Without a control the dialog object is kept but no generic devices are added, so the board
  // pins work on their own.
  if (!control) return;
  const int banks = control->GetBankCount();
  for (int bank = 0; bank < banks; ++bank) {
    control->OpenBank(bank);
    auto device = std::make_unique<CGPIGeneric>(Format("Generic GPI (%d)", bank + 1), control, bank);
    NumberPins(*device);
    control->SetConfigString(bank, device->GetConfigString());
    m_devices.push_back(std::move(device));
  }
}

// Visits devices in the order they were added and pins by index, which is also the order in which
// NumberPins handed out the numbers. RegisterBoardInputs relies on this.
template <class Visit>
void CDialogSabrGpioMgr::ForEachPin(Visit visit) const {
  for (const std::unique_ptr<CGPI>& device : m_devices) {
    for (int i = 0; i < device->GetPinCount(); ++i) visit(*device, *device->GetPinPtr(i));
  }
}

// ---- settings ----

void CDialogSabrGpioMgr::SerializeSettings(bool load) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kQuonSabrConfigKey, &key, &disposition) != ERROR_SUCCESS) return;
  // A key that was only just created holds no settings, so loading then changes nothing and the
  // defaults stay.
  if (load && disposition == REG_OPENED_EXISTING_KEY) {
    DWORD value = 0;
    // A missing "GPI Enabled" value switches GPIs off, whereas a missing "Default High" leaves the
    // current setting alone.
    m_gpiEnabled = RegGetDword(key, "GPI Enabled", &value) == ERROR_SUCCESS && value != 0;
    if (RegGetDword(key, "Default High", &value) == ERROR_SUCCESS) SetDefaultHigh(int(value));
    ForEachPin([&](CGPI&, CGpiPin& pin) {
      std::vector<BYTE> enabled;
      const std::string name = Format("GPI %d Enabled", pin.number);
      if (RegGetBinary(key, name, &enabled) != ERROR_SUCCESS || enabled.empty() || enabled[0] == 0) return;
      // The pin becomes a global file pin before its name is read. A missing or refused name
      // therefore leaves it assigned with an empty file, and RunGlobalFile ignores such a pin.
      m_globalFiles[pin.number] = &pin;
      pin.operations.SetOperation(kGpiGlobalFile);
      std::string file;
      if (RegGetString(key, Format("GPI %d File", pin.number), &file) != ERROR_SUCCESS || file.empty()) return;
      // A name that does not fit the stored buffer is refused whole, never cut into another name.
      if (file.size() >= kGpiFileBuffer) {
        Log(Format("GPI %d File is too long and was not read", pin.number));
        return;
      }
      pin.fileName = file;
    });
  } else if (!load) {
    RegSetDword(key, "Default High", DWORD(GetDefaultHigh()));
    RegSetDword(key, "GPI Enabled", m_gpiEnabled ? 1 : 0);
    const BYTE off = 0, on = 1;
    // All pins are first marked off and the ones in the map then marked on, so a mark stored
    // earlier for a pin outside the map does not survive.
    ForEachPin([&](CGPI&, CGpiPin& pin) {
      RegSetValueEx(key, Format("GPI %d Enabled", pin.number), REG_BINARY, &off, 1);
    });
    for (const auto& [number, pin] : m_globalFiles) {
      const std::string& file = pin->fileName;
      // The byte count includes the terminating zero: a name of 8 characters is stored with 9
      // bytes. An empty name is stored with none.
      RegSetValueEx(key, Format("GPI %d File", number), REG_SZ, reinterpret_cast<const BYTE*>(file.c_str()),
                    file.empty() ? 0 : DWORD(file.size() + 1));
      RegSetValueEx(key, Format("GPI %d Enabled", number), REG_BINARY, &on, 1);
    }
  }
  RegCloseKey(key);
}

int CDialogSabrGpioMgr::RegisterBoardInputs() {
  IGpiBoardSource* boards = m_host->GetBoards();
  if (m_receiver == 0 || m_host->GetMainFrame() == 0 || boards == nullptr || !boards->HasRegistrationEntry()) {
    return 0;
  }
  // The counter moves on for generic pins too, although only board pins are registered. That keeps
  // the message in step with the pin's place: the third pin visited has k = 2 and gets kInputFirst
  // + 2, which the handler turns back into 3. The result counts all pins visited, not the
  // registrations.
  int k = 0;
  ForEachPin([&](CGPI& device, CGpiPin&) {
    if (device.GetKind() == kGpiKindBoard) {
      boards->RegisterGPIOCallBack(static_cast<CGPITarq&>(device).GetBoardIndex(), m_receiver,
                                   UINT(gpimsg::kInputFirst + k), k + 1, 0);
    }
    ++k;
  });
  return k;
}

// ---- lookups ----

CGPI* CDialogSabrGpioMgr::GetDevice(int index) const {
  return index >= 0 && index < GetDeviceCount() ? m_devices[size_t(index)].get() : nullptr;
}

int CDialogSabrGpioMgr::GetDevicePinCount(int device) const {
  CGPI* gpi = GetDevice(device);
  return gpi != nullptr ? gpi->GetPinCount() : 0;
}

CGpiPin* CDialogSabrGpioMgr::GetDevicePin(int device, int index) {
  CGPI* gpi = GetDevice(device);
  return gpi != nullptr ? gpi->GetPinPtr(index) : nullptr;
}

// Hands out a copy, so the caller can change it without touching the live pin, unlike the pointer
// from GetDevicePin.
bool CDialogSabrGpioMgr::CopyDevicePin(int device, int index, CGpiPin& out) {
  CGPI* gpi = GetDevice(device);
  return gpi != nullptr && gpi->GetPin(index, out);
}

CGpiPin* CDialogSabrGpioMgr::FindGPI(int32_t number) {
  for (const std::unique_ptr<CGPI>& device : m_devices) {
    if (CGpiPin* pin = device->FindPin(number)) return pin;
  }
  return nullptr;
}

CGPITarq* CDialogSabrGpioMgr::FindDeviceForChannel(const IGpiBoardLines* channel) const {
  for (const std::unique_ptr<CGPI>& device : m_devices) {
    // The kind has to be checked before the cast, because static_cast does not verify the type
    // itself.
    if (device->GetKind() != kGpiKindBoard) continue;
    auto* board = static_cast<CGPITarq*>(device.get());
    if (board->GetChannel() == channel) return board;
  }
  return nullptr;
}

CGPIGeneric* CDialogSabrGpioMgr::FindGenericDevice(const CGenericGPI* control, int32_t bank) const {
  for (const std::unique_ptr<CGPI>& device : m_devices) {
    if (device->GetKind() != kGpiKindGeneric) continue;
    auto* generic = static_cast<CGPIGeneric*>(device.get());
    if (generic->IsBank(control, bank)) return generic;
  }
  return nullptr;
}

void CDialogSabrGpioMgr::DescribeGPI(int index, std::string& text) {
  // The index counts from 0 and pin numbers from 1, so index 4 describes GPI 5.
  CGpiPin* pin = FindGPI(index + 1);
  text = pin != nullptr ? DescribePin(*pin, m_gpiEnabled) : Format("GPI %d: This GPI is not available.", index + 1);
}

void CDialogSabrGpioMgr::Log(const std::string& text) {
  if (m_host->IsLogging()) m_host->WriteLog(text, "Main", 1);
}

// ---- assignments and outputs ----

bool CDialogSabrGpioMgr::AssignGPI(int operation, int number, void* data, bool force) {
  CGpiPin* pin = FindGPI(number);
  if (pin == nullptr) return false;
  const eGPIOperationType current = pin->operations.GetOperation();
  // A pin set to pause or to a clock action counts as free and can be reassigned without force.
  // Other assignments, such as a playlist take, are refused unless force is given.
  const bool free = current == kGpiPause || current == kGpiClockAction || current == 0 || current == kGpiNone;
  if (!force && !free) return false;
  if (m_host->IsLogging()) Log("UNASSIGNING " + DescribePin(*pin, m_gpiEnabled));
  pin->operations.SetOperation(eGPIOperationType(operation));
  if (operation == kGpiClockAction) {
    // The type behind data follows from the operation: a clock action here, a pause cell for pause
    // and output, and unused for the rest. The pin takes ownership and deletes the action it held,
    // except when the same object is passed again.
    auto* action = static_cast<CClockAction*>(data);
    if (pin->clockAction != action) delete pin->clockAction;
    pin->clockAction = action;
  } else if (operation == kGpiPause || operation == kGpiOutput) {
    // The lock keeps a play thread from starting to wait on the cell between the waiter check and
    // the deletion.
    std::lock_guard<std::mutex> guard(g_pauseLock);
    auto* cell = static_cast<CPauseEventCell*>(data);
    // A cell that a play thread still waits on stays alive.
    if (pin->pauseCell != nullptr && pin->pauseCell != cell && pin->waiters == 0) {
      if (pin->pauseCell->event != nullptr) CloseHandle(pin->pauseCell->event);
      delete pin->pauseCell;
    }
    pin->pauseCell = cell;
  }
  if (m_host->IsLogging()) Log("ASSIGNING " + DescribePin(*pin, m_gpiEnabled));
  return true;
}

int CDialogSabrGpioMgr::FireGPIOutput(int number, int mode) {
  CGpiPin* pin = FindGPI(number);
  return pin != nullptr ? FirePinOutput(pin, mode) : 0;
}

int CDialogSabrGpioMgr::FirePinOutput(CGpiPin* pin, int mode) {
  if (pin == nullptr) return 0;
  CGPI* device = pin->device;
  // The result is 2 when the device fired the output and 0 when it did not. A pin without a board
  // or generic device answers 1 if it is an output, although nothing is fired.
  if (device != nullptr && (device->GetKind() == kGpiKindBoard || device->GetKind() == kGpiKindGeneric)) {
    return device->FireOutput(*pin, mode) ? 2 : 0;
  }
  return pin->IsOutput() ? 1 : 0;
}

// ---- pause events ----

HANDLE CDialogSabrGpioMgr::GetPauseEvent(CGpiPin* pin) {
  if (pin == nullptr) return nullptr;
  std::lock_guard<std::mutex> guard(g_pauseLock);
  if (pin->pauseCell == nullptr) {
    const std::string name = Format("GPI %d Pause Event", pin->number);
    // The second argument makes this a manual-reset event: once set, it stays set until
    // ResetEvent, so a waiter that looks late still sees it.
    pin->pauseCell = new CPauseEventCell{CreateEvent(nullptr, TRUE, FALSE, name.c_str())};
  }
  // Clears a signal left from an earlier wait, which would otherwise end the new one at once.
  ResetEvent(pin->pauseCell->event);
  // The count marks the cell as in use, and AssignGPI does not delete it while the count is above
  // 0. Each successful call therefore needs one ReleasePauseEvent.
  ++pin->waiters;
  return pin->pauseCell->event;
}

void CDialogSabrGpioMgr::ReleasePauseEvent(CGpiPin* pin) {
  if (pin == nullptr) return;
  std::lock_guard<std::mutex> guard(g_pauseLock);
  // A surplus release stops at 0, so the count cannot go negative and hide a later waiter.
  if (pin->waiters > 0) --pin->waiters;
}

bool CDialogSabrGpioMgr::IsPauseReleased(CGpiPin* pin) {
  if (pin == nullptr) return false;
  std::lock_guard<std::mutex> guard(g_pauseLock);
  // The zero timeout makes this a poll that returns at once. As the event is manual-reset, polling
  // does not use up the signal.
  return pin->waiters > 0 && pin->pauseCell != nullptr &&
         WaitForSingleObject(pin->pauseCell->event, 0) == WAIT_OBJECT_0;
}

CPauseEventCell* CDialogSabrGpioMgr::GetActivePauseEvent(CGpiPin* pin) {
  if (pin == nullptr) return nullptr;
  std::lock_guard<std::mutex> guard(g_pauseLock);
  return pin->waiters > 0 ? pin->pauseCell : nullptr;
}

bool CDialogSabrGpioMgr::SignalPauseEvent(CGpiPin* pin) {
  if (pin == nullptr) return false;
  std::lock_guard<std::mutex> guard(g_pauseLock);
  // A cell is needed but a waiter is not, in contrast to GetActivePauseEvent. The result is false
  // when no cell has been made or assigned.
  if (pin->pauseCell == nullptr || pin->pauseCell->event == nullptr) return false;
  SetEvent(pin->pauseCell->event);
  return true;
}

bool CDialogSabrGpioMgr::TriggerPauseGPI(CGpiPin* pin) {
  if (pin == nullptr || !pin->operations.IsOperation(kGpiPause)) return false;
  // Enters behind OnGPIInput, so neither an open wait dialog nor the waiter check can take the
  // trigger first.
  OnGPITriggered(pin->number, 0, 0);
  return true;
}

// ---- transitions ----

bool CDialogSabrGpioMgr::AddTransitionGPI(CGpiPin* pin, int32_t channel, int32_t sceneIndex, const std::string& name) {
  if (pin == nullptr || name.empty()) return false;
  const CTransitionInfo record{sceneIndex, channel, name};
  for (const CTransitionInfo& existing : pin->transitions) {
    // A transition that is already listed counts as success and is not added twice, so one input
    // does not start it twice.
    if (existing == record) return true;
  }
  pin->transitions.push_back(record);
  pin->operations.SetOperation(kGpiTransition);
  return true;
}

bool CDialogSabrGpioMgr::RemoveTransitionGPI(CGpiPin* pin, int32_t channel, int32_t sceneIndex,
                                             const std::string& name) {
  if (pin == nullptr) return false;
  const CTransitionInfo record{sceneIndex, channel, name};
  // Scene index, channel and name must all match. The pin's operation is left as it is, even when
  // the list becomes empty; a trigger then has nothing to run.
  for (auto it = pin->transitions.begin(); it != pin->transitions.end(); ++it) {
    if (*it == record) {
      pin->transitions.erase(it);
      return true;
    }
  }
  return false;
}

bool CDialogSabrGpioMgr::AddTransitionGPI(int32_t number, int32_t channel, int32_t sceneIndex,
                                          const std::string& name) {
  return AddTransitionGPI(FindGPI(number), channel, sceneIndex, name);
}

bool CDialogSabrGpioMgr::RemoveTransitionGPI(int32_t number, int32_t channel, int32_t sceneIndex,
                                             const std::string& name) {
  return RemoveTransitionGPI(FindGPI(number), channel, sceneIndex, name);
}

// ---- inputs ----

void CDialogSabrGpioMgr::Send(ReceiverId target, UINT message, WPARAM wParam, LPARAM lParam, ParamBlock block) {
  if (m_hub != nullptr && target != 0) m_hub->Send(target, message, wParam, lParam, std::move(block));
}

void CDialogSabrGpioMgr::OnGPIInput(int number, WPARAM wParam, LPARAM lParam) {
  // A nonzero answer means that the dialog has used the input, and the pin's own assignment is
  // then skipped.
  if (m_listener != 0 && m_hub != nullptr && m_hub->Send(m_listener, gpimsg::kListenerInput, 0, LPARAM(number)) != 0) {
    return;
  }
  if (CGpiPin* pin = FindGPI(number)) {
    std::lock_guard<std::mutex> guard(g_pauseLock);
    // A waiting play thread takes the input whatever operation the pin has, so the assigned action
    // does not run as well.
    if (pin->waiters > 0 && pin->pauseCell != nullptr && pin->pauseCell->event != nullptr) {
      SetEvent(pin->pauseCell->event);
      return;
    }
  }
  OnGPITriggered(number, wParam, lParam);
}

void CDialogSabrGpioMgr::OnGPITriggered(int number, WPARAM wParam, LPARAM lParam) {
  // Without a main frame no action runs, not even the release of a pause through kGpiPause.
  if (m_host->GetMainFrame() == 0) return;
  CGpiPin* pin = FindGPI(number);
  if (pin == nullptr) return;
  if (m_host->IsLogging()) Log("TRIGGERED " + DescribePin(*pin, m_gpiEnabled));
  switch (pin->operations.GetOperation()) {
    case kGpiSqueezeback:
      if (m_host->HasZirnPanel()) m_host->SqueezebackTrigger(number, wParam, lParam);
      return;
    case kGpiClockAction:
      RunClockAction(*pin);
      return;
    case kGpiPlaylistTake:
      Send(m_host->GetPlayListDialog(), gpimsg::kCommand, gpimsg::kPlaylistTakeCommand, 0);
      return;
    case kGpiGlobalFile:
      RunGlobalFile(*pin);
      return;
    case kGpiLineUp:
      // The step goes through intptr_t so that -1 fills the whole parameter with its sign and
      // reads as -1 again when it is cast back.
      Send(m_host->GetPlayListDialog(), gpimsg::kPlaylistLine, WPARAM(intptr_t(-1)), 0);
      return;
    case kGpiLineDown:
      Send(m_host->GetPlayListDialog(), gpimsg::kPlaylistLine, 1, 0);
      return;
    case kGpiPause:
      SignalPauseEvent(pin);
      return;
    case kGpiTransition:
      RunTransitions(*pin);
      return;
    default:
      return;
  }
}

void CDialogSabrGpioMgr::RunGlobalFile(CGpiPin& pin) {
  if (pin.fileName.empty() || !m_gpiEnabled) return;
  int number = 0;
  // A name made up of digits alone goes out as a message number in wParam. Anything else travels
  // as a path in the parameter block, with wParam 0.
  if (ParseWholeNumber(pin.fileName, &number)) {
    Send(m_host->GetMainFrame(), msg::kReadMessage, WPARAM(intptr_t(number)), 0);
    return;
  }
  Send(m_host->GetMainFrame(), msg::kReadMessage, 0, 0,
       ParamBlock::Make<ReadMessagePath>(ReadMessagePath{pin.fileName, RequestOrigin::Local}));
}

void CDialogSabrGpioMgr::RunClockAction(CGpiPin& pin) {
  if (!m_host->HasZirnPanel() || pin.clockAction == nullptr) return;
  void* element = pin.clockAction->element;
  // An action without an element runs straight away. One with an element runs only while the host
  // still finds that element in a scene, and an exception during the search counts as not found.
  if (element != nullptr) {
    bool inScene = false;
    try {
      inScene = m_host->ClockElementInScene(element);
    } catch (...) {
      inScene = false;
    }
    if (!inScene) return;
  }
  m_host->RunGPIAction(pin.clockAction->action, element);
}

void CDialogSabrGpioMgr::RunTransitions(CGpiPin& pin) {
  // The loop has no step of its own: erase already returns the next entry, so the iterator is
  // advanced only when an entry is kept. Entries whose scene can no longer be found are dropped in
  // passing.
  for (auto it = pin.transitions.begin(); it != pin.transitions.end();) {
    CSceneElements* scene = m_host->FindSceneByIndex(it->channel, it->sceneIndex);
    if (scene == nullptr) {
      it = pin.transitions.erase(it);
      continue;
    }
    CSceneGraph* graph = scene->GetSceneGraph();
    // "Effect Out" also needs the scene's owner to be ready, while other names start without that
    // test. A transition held back here stays in the list for the next input.
    if (graph != nullptr && (it->name != "Effect Out" || scene->IsOwnerReady())) graph->ActivateTransition(it->name, true);
    ++it;
  }
}

int CDialogSabrGpioMgr::WaitForGPIDialog(CGpiPin* pin) {
  if (m_hub == nullptr || pin == nullptr) return 0;
  // On another thread the request is sent to the main frame, and its answer is returned as the
  // result. The pin travels as a bare pointer, so it has to stay alive until then.
  if (!m_hub->IsHubThread()) {
    const ReceiverId frame = m_host->GetMainFrame();
    return frame != 0 ? int(m_hub->Send(frame, gpimsg::kWaitForGpi, 0, reinterpret_cast<LPARAM>(pin))) : 0;
  }
  CDialogWaitForSabrGpio dialog(*pin, m_host->GetBoards());
  if (!dialog.Create(*m_hub)) return 0;
  // While the dialog runs, OnGPIInput offers each input to it first. The listener is cleared
  // before the dialog object is destroyed, so no input is sent to a dialog that is gone.
  m_listener = dialog.Receiver();
  const int result = m_host->RunWaitDialog(dialog);
  m_listener = 0;
  return result;
}

LRESULT CDialogSabrGpioMgr::OnGetGPIInfo(WPARAM wParam, LPARAM lParam) {
  // The caller's record serves as both question and answer: its number picks the pin, and the
  // pin's data is copied over it. lParam may be 0; otherwise it points to a place that receives
  // the live pin.
  auto* record = reinterpret_cast<CGpiPin*>(wParam);
  if (record == nullptr) return 0;
  CGpiPin* pin = FindGPI(record->number);
  if (pin == nullptr) return 0;
  record->CopyRecordFrom(*pin);
  if (lParam != 0) *reinterpret_cast<CGpiPin**>(lParam) = pin;
  return 1;
}

// ---- generic GPI storage ----

void CDialogSabrGpioMgr::SerializeGenericGPIs(Archive& ar) {
  std::vector<CGPIGeneric*> generic;
  for (const std::unique_ptr<CGPI>& device : m_devices) {
    if (device->GetKind() == kGpiKindGeneric) generic.push_back(static_cast<CGPIGeneric*>(device.get()));
  }
  if (ar.IsStoring()) {
    // Writes a version, the number of devices, then the devices in order. Nothing in this header
    // names a bank, so loading matches records to devices by position.
    ar << LONG(1) << LONG(generic.size());
    for (CGPIGeneric* device : generic) device->Serialize(ar);
    return;
  }
  LONG version = 0, count = 0;
  ar >> version >> count;  // the version is not checked
  // Stops at the smaller of the two counts: with three stored and two present, two are read; with
  // one stored and two present, the second keeps its values.
  for (LONG i = 0; i < count && size_t(i) < generic.size(); ++i) generic[size_t(i)]->Serialize(ar);
}

void CDialogSabrGpioMgr::ApplyGenericConfig() {
  for (const std::unique_ptr<CGPI>& device : m_devices) {
    if (device->GetKind() != kGpiKindGeneric) continue;
    auto* generic = static_cast<CGPIGeneric*>(device.get());
    if (CGenericGPI* control = generic->GetControl()) {
      // Loading changes only the records, so the configuration strings and directions still have
      // to be passed on. The direction of a group's first pin is applied to the whole group.
      control->SetConfigString(generic->GetBankIndex(), generic->GetConfigString());
    }
    for (int group = 0; group < generic->GetGroupCount(); ++group) {
      if (CGPIBankPin* first = generic->GetGroupFirstPin(group)) generic->SetGroupDirection(group, first->direction);
    }
  }
}

bool CDialogSabrGpioMgr::SerializeGenericRecord(bool save) {
  HKEY key = nullptr;
  if (save) {
    if (RegCreateKeyEx(HKEY_CURRENT_USER, kQuonSabrConfigKey, &key) != ERROR_SUCCESS) return false;
    MemoryStream stream;
    {
      // The archive is flushed and its block closed before the stream's bytes are read, so the
      // record stored below is complete.
      Archive ar(stream, Archive::store);
      SerializeGenericGPIs(ar);
      ar.Flush();
    }
    RegSetBinary(key, kGenericGpisValue, stream.Bytes());
    RegCloseKey(key);
    return true;
  }
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kQuonSabrConfigKey, &key) != ERROR_SUCCESS) return false;
  std::vector<BYTE> bytes;
  const bool found = RegGetBinary(key, kGenericGpisValue, &bytes) == ERROR_SUCCESS;
  RegCloseKey(key);
  if (!found) return false;
  // A record that cannot be read to its end is logged and answered with false. The return skips
  // ApplyGenericConfig, so a partly read configuration is not passed on to the control.
  try {
    MemoryStream stream(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    Archive ar(stream, Archive::load);
    SerializeGenericGPIs(ar);
  } catch (const ArchiveException& error) {
    Log(std::string("The stored generic GPIs could not be read: ") + error.what());
    return false;
  }
  ApplyGenericConfig();
  return true;
}

}  // namespace kesto
