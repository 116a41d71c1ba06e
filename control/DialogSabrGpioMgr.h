#pragma once
// "GPIO Manager": the one owner of every GPI line. It finds the devices (the lines of each board
// channel, then the banks of the generic GPIO control), numbers their lines from 1, turns inputs into
// the operations assigned to them, drives outputs, keeps pause events that play threads wait on, and
// keeps its settings under "QuonSabr Config".
//
// A hidden window on the hub: board inputs arrive as messages 1532 to 1595 (GPI n as 1531 + n), the
// generic control's inputs through its dialog; both run on the hub's (user-interface) thread.

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "animation/ClockGpiManager.h"
#include "control/Gpi.h"
#include "control/GpiGeneric.h"
#include "control/GpiManagerHost.h"
#include "control/GpiTarq.h"
#include "platform/MessageHub.h"
#include "scene/GpiManager.h"

namespace kesto {

class Archive;
class CDialogGenericGpioMgr;
class IGpiBoardLines;

constexpr const char* kQuonSabrConfigKey = "Software\\Velmar\\Kesto\\QuonSabr Config";
constexpr const char* kGenericGpisValue = "Generic GPIs";
constexpr size_t kGpiFileBuffer = 256;  // a stored file name, with its terminating zero

class CDialogSabrGpioMgr : public IClockGpiManager {
public:
  // `channelCount` -1: as many channels as there are boards.
  CDialogSabrGpioMgr(IGpiManagerHost* host, int channelCount);
  ~CDialogSabrGpioMgr() override;
  CDialogSabrGpioMgr(const CDialogSabrGpioMgr&) = delete;
  CDialogSabrGpioMgr& operator=(const CDialogSabrGpioMgr&) = delete;

  // Makes the hidden window on the hub and runs OnInitDialog; false without a hub. `library` is the
  // generic GPIO control's library.
  bool Create(MessageHub* hub, const std::string& library = "genericgpio.dll");
  void OnInitDialog(const std::string& library);
  ReceiverId Receiver() const { return m_receiver; }

  void SerializeSettings(bool load);
  int RegisterBoardInputs();
  int GetDeviceCount() const override { return int(m_devices.size()); }
  CGPI* GetDevice(int index) const;
  int GetDevicePinCount(int device) const override;
  CGpiPin* GetDevicePin(int device, int index) override;
  bool CopyDevicePin(int device, int index, CGpiPin& out) override;
  CGpiPin* FindGPI(int32_t number) override;
  CGPITarq* FindDeviceForChannel(const IGpiBoardLines* channel) const;
  CGPIGeneric* FindGenericDevice(const CGenericGPI* control, int32_t bank) const;
  void DescribeGPI(int index, std::string& text);
  bool AssignGPI(int operation, int number, void* data, bool force) override;
  int FireGPIOutput(int number, int mode) override;
  int FirePinOutput(CGpiPin* pin, int mode);

  // ---- pause events ----
  HANDLE GetPauseEvent(CGpiPin* pin) override;
  void ReleasePauseEvent(CGpiPin* pin) override;
  bool IsPauseReleased(CGpiPin* pin) override;
  CPauseEventCell* GetActivePauseEvent(CGpiPin* pin);
  bool TriggerPauseGPI(CGpiPin* pin) override;
  bool SignalPauseEvent(CGpiPin* pin) override;

  // ---- transitions ----
  bool AddTransitionGPI(CGpiPin* pin, int32_t channel, int32_t sceneIndex, const std::string& name);
  bool RemoveTransitionGPI(CGpiPin* pin, int32_t channel, int32_t sceneIndex, const std::string& name);
  bool AddTransitionGPI(int32_t number, int32_t channel, int32_t sceneIndex, const std::string& name) override;
  bool RemoveTransitionGPI(int32_t number, int32_t channel, int32_t sceneIndex, const std::string& name) override;

  int WaitForGPIDialog(CGpiPin* pin) override;

  // ---- generic GPI storage ----
  void SerializeGenericGPIs(Archive& ar);
  void ApplyGenericConfig();
  // Reads (save false) or writes the record as the value "Generic GPIs"; true when it was read.
  bool SerializeGenericRecord(bool save);

  std::map<int, CGpiPin*>& GetGlobalFileMap() { return m_globalFiles; }
  bool IsGPIEnabled() const { return m_gpiEnabled; }
  void SetGPIEnabled(bool on) { m_gpiEnabled = on; }

  // ---- inputs ----
  // The three steps of an input: the listener, a pause waiter, the pin's operation.
  void OnGPIInput(int number, WPARAM wParam, LPARAM lParam);
  void OnGPITriggered(int number, WPARAM wParam, LPARAM lParam);
  void SetListener(ReceiverId window) { m_listener = window; }
  ReceiverId GetListener() const { return m_listener; }
  LRESULT OnGetGPIInfo(WPARAM wParam, LPARAM lParam);

  CDialogGenericGpioMgr* GetGenericDialog() const { return m_genericDialog.get(); }
  IGpiManagerHost& Host() const { return *m_host; }

private:
  void NumberPins(CGPI& device);
  void AddBoardDevices();
  void AddGenericDevices(const std::string& library);
  template <class Visit>
  void ForEachPin(Visit visit) const;
  void Log(const std::string& text);
  void RunGlobalFile(CGpiPin& pin);
  void RunClockAction(CGpiPin& pin);
  void RunTransitions(CGpiPin& pin);
  void Send(ReceiverId target, UINT message, WPARAM wParam, LPARAM lParam, ParamBlock block = {});

  IGpiManagerHost* m_host;
  IGpiManagerHost m_noHost;
  std::vector<std::unique_ptr<CGPI>> m_devices;
  std::unique_ptr<CDialogGenericGpioMgr> m_genericDialog;
  int m_channelCount;
  ReceiverId m_listener = 0;
  bool m_gpiEnabled = false;
  std::map<int, CGpiPin*> m_globalFiles;
  MessageHub* m_hub = nullptr;
  ReceiverId m_receiver = 0;
  uint16_t m_nextNumber = 1;
};

// "GPI %d: ..." for a pin by its operation.
std::string DescribePin(const CGpiPin& pin, bool gpiEnabled);

}  // namespace kesto
