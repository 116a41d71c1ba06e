#pragma once
// The models of the hardware configuration sheet's "Device Control" and "Timecode" pages. The device
// page edits the serial ports of the one Quon device directly (its records, descriptions and wanted
// flags); the timecode page sets the main frame's timecode source and drop-frame setting.

#include <string>
#include <vector>

#include "platform/ChoiceList.h"

namespace kesto {

class CQuonHardware;

class CQuonDevice {
public:
  explicit CQuonDevice(CQuonHardware* quon);
  ~CQuonDevice();

  void OnInitDialog();
  void OnSetActive();
  void OnKillActive();
  void OnOK();      // connects the devices as wanted
  void OnCancel();  // the port records as they were when the sheet opened

  // The operator's actions.
  void DropDownPorts();  // rebuilds the port list
  bool SelectPort(int index);
  void ChooseProtocol(int index);
  void ChooseBaud(int index);
  bool ChooseDataBits(int index);  // false when refused (the warning was shown)
  void ChooseParity(int index);
  bool ChooseStopBits(int index);
  void EditPreRoll(const std::string& text);
  void SetAllocated(bool on);
  void EditDescription(const std::string& text);
  void SetMaster(bool master) { m_master = master; }

  ChoiceList ports, protocols, bauds, dataBits, stopBits, parities;
  std::string interfaceText;
  std::string description;
  int preRollFrames = 0;
  bool allocated = false;
  bool settingsEnabled = true;  // protocol, description, baud, data bits, parity, stop bits, pre-roll
  bool Master() const { return m_master; }
  bool Modified() const { return m_modified; }

  static constexpr const char* kDataBitsRefused = "Cannot set Data Bits to 5 when Stop Bits is set to 1.5";
  static constexpr const char* kStopBitsRefused = "Cannot set Stop Bits to 1.5 when Data Bits is set to 5";

  // The text kept between the page's instances: the current port's device number.
  static std::string& SharedPortText();

private:
  bool ValidCurrent() const;
  void ReadSharedPort();
  void KeepSharedPort();
  void ShowPort();
  void RefreshAllocated();
  void StoreDescription();
  void SelectByData(ChoiceList& list, int value);
  template <typename Change>
  void ChangeRecord(Change change);
  int Rate() const;

  CQuonHardware* m_quon;
  bool m_master = true;
  bool m_modified = false;
  bool m_descriptionEdited = false;
};

// What the timecode page reads and sets of the program.
class IQuonTimeCodeHost {
public:
  virtual ~IQuonTimeCodeHost() = default;
  virtual int GetTimecodeSource() const = 0;  // 0 internal, 1 external
  virtual void SetTimecodeSource(int source) = 0;
  virtual bool GetDropFrame() const = 0;
  virtual void SetDropFrame(bool on) = 0;
  // A Quon rendering context on the canvas or a PCI timecode board is present.
  virtual bool ExternalPossible() const = 0;
  virtual void SyncTimecode() = 0;
};

class CQuonTimeCode {
public:
  explicit CQuonTimeCode(IQuonTimeCodeHost* host) : m_host(host) {}
  void OnInitDialog();
  void OnSetActive();
  void ChooseExternal();
  void ChooseInternal();
  void Sync();
  void SetDropFrame(bool on);
  void SetSystemText(const std::string& text) { systemText = text; }

  bool external = false;
  bool externalEnabled = false;
  bool syncEnabled = false;
  bool dropFrameEnabled = false;
  bool dropFrame = false;
  std::string systemText;
  bool Modified() const { return m_modified; }

  // Set while the page has been shown; the sheet passes the timer's ticks to it then.
  static bool& PageShown();

private:
  IQuonTimeCodeHost* m_host;
  bool m_modified = false;
};

}  // namespace kesto
