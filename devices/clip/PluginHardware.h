#pragma once
// The clip device a plug-in offers: its clip-control automation object, reached by late-bound calls
// of members looked up by name on every call. A plug-in implements only the members it wants; a
// missing member makes the operation fail or fall back to the CAllHardware answer. The plug-in record
// makes, owns and frees the device (through the plug-in host's MakeClipDevice).
//
// Members: "Device" (long property, put before each device operation), "Load", "Play", "PreRoll",
// "Record", "Stop", "Jog", "FastFwd", "Rewind" (methods), "TimeCode" (long property), "Connected"
// (bool), "Clear", "ClearDevice", "Browse", "Configure" (methods), "ClipTitle", "Duration", "TrimIn",
// "TrimOut", "Loop", "LoopIn" (properties), "TimelineAdd", "GetClipData", "SetClipData" (methods).
// Methods answer a result code; success is a code of 0 or more. A member that throws or fails to
// dispatch answers as a failure.

#include <functional>
#include <string>
#include <vector>

#include "devices/clip/ClipControl.h"
#include "devices/clip/PluginClipControl.h"
#include "platform/Dispatch.h"

namespace kesto {

// The clip record's numbers the clip-data members pass, in their order.
struct ClipDataFields {
  std::string name;
  int32_t port = 0, switches = 0, frame = 0, in = 0, out = 0, keyDelay = 0, audioDelay = 0, last = 0;
};

// How the plug-in device reads and fills a clip record; the clip record's layer installs it.
struct ClipDataAccess {
  std::function<ClipDataFields(const CClipData& clip)> read;
  // The plug-in's answer: the name taken, SetClip (port, plug-in name, in, out, frame), the switch bits
  // added to the record's, the delays and the last value stored.
  std::function<void(CClipData& clip, const ClipDataFields& fields, const std::string& pluginName)> apply;
};
void SetClipDataAccess(ClipDataAccess access);

class CPluginHardware : public CAllHardware, public IPluginHardware {
public:
  CPluginHardware() = default;
  explicit CPluginHardware(IDispatch* clipControl) { AttachClipControl(clipControl); }

  // Keeps a reference on the clip-control object; false for none.
  bool AttachClipControl(IDispatch* clipControl);
  IDispatch* ClipControl() const override { return m_control.Get(); }
  void SetPluginName(const std::string& name) { m_pluginName = name; }
  const std::string& PluginName() const { return m_pluginName; }

  bool Load(int dev, const std::string& clip, int flags, int inFrame, int outFrame, int thirdFrame, int keyDelay,
            int audioDelay) override;
  bool Play(int dev, int firstFrame, int lastFrame, int thirdFrame, bool loop) override;
  bool PreRoll(int dev, int firstFrame, int lastFrame, int thirdFrame) override;
  bool Record(int dev, int firstFrame, int lastFrame, int thirdFrame) override;
  bool Stop(int dev) override;
  bool Jog(int dev, int speed) override;
  bool FastFwd(int dev) override;
  bool Rewind(int dev) override;
  bool StepForward(int dev) override { return Jog(dev, 1); }
  bool StepBack(int dev) override { return Jog(dev, -1); }
  bool SetTimeCode(int dev, int frame) override;
  int GetTimeCode(int dev) override;
  bool IsConnected(int dev) override;
  bool Clear(int dev) override;
  bool Browse(std::string& path) override;
  bool Configure(int* dev) override;
  void GetClipTitle(std::string& title) override;
  int GetDuration() override;
  int GetTrimIn() override;
  int GetTrimOut() override;
  bool GetLoop() override;
  bool SetLoopIn(int frame) override;
  bool CanBrowse() override { return Has("Browse"); }
  bool HasTimeCode() override { return true; }
  bool CanPlayToEnd() override { return Has("Duration"); }
  bool CanLoop() override { return Has("LoopIn"); }
  bool CanClear() override { return Has("Clear"); }
  bool CanConfigure() override { return Has("Configure"); }
  HRESULT TimelineAdd() override;
  HRESULT GetClipData(CClipData* clip) override;
  HRESULT SetClipData(CClipData* clip) override;
  bool IsPluginDevice() override { return true; }
  int GetDeviceNumber(const std::string& portText) override;

private:
  bool Has(const char* member);
  // A method's result code; E_NOTIMPL when missing, E_FAIL when the call failed or threw.
  HRESULT Call(const char* member, std::vector<Variant> args);
  // A property get; false when missing or failing.
  bool Get(const char* member, Variant& value);
  bool Put(const char* member, const Variant& value);
  // "Device" put to dev when the object has it.
  void PutDevice(int dev);
  // The operation's member must exist: then the device is put and the method called.
  bool DeviceCall(int dev, const char* member, std::vector<Variant> args);

  DispatchPtr m_control;
  std::string m_pluginName;
};

}  // namespace kesto
