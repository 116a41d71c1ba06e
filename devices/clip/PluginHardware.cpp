/*
 * Turns clip device operations into late-bound calls on a plug-in's automation object. Most
 * operations on a numbered device go through DeviceCall, which checks that the member exists, puts
 * "Device" and then invokes the method; properties go through Get and Put. An exception thrown
 * while invoking is logged and becomes a plain failure. Clip records are reached only through the
 * two functions SetClipDataAccess installs, which every device shares; until they are installed,
 * the clip-data transfers answer E_NOTIMPL.
 */
#include "devices/clip/PluginHardware.h"

#include <mutex>

#include "scene/SceneServices.h"

namespace kesto {
namespace {
std::mutex g_accessLock;
ClipDataAccess g_access;

// Answers a copy, so the lock is held only while copying. The functions then run outside it, and a
// transfer already under way finishes with the pair it started with even if another is installed
// meanwhile.
ClipDataAccess Access() {
  std::lock_guard<std::mutex> lock(g_accessLock);
  return g_access;
}
}  // namespace

void SetClipDataAccess(ClipDataAccess access) {
  std::lock_guard<std::mutex> lock(g_accessLock);
  g_access = std::move(access);
}

// The AddRef supplies the reference m_control will hold, so the caller keeps its own. It comes
// before the assignment, so attaching the object already held cannot drop its last reference in
// between. A null leaves the former object in place.
bool CPluginHardware::AttachClipControl(IDispatch* clipControl) {
  if (clipControl == nullptr) return false;
  clipControl->AddRef();
  m_control = DispatchPtr::Attach(clipControl);
  return true;
}

// Also false while no object is attached, so operations that test it first need no check of
// m_control.
bool CPluginHardware::Has(const char* member) {
  DISPID id = DISPID_UNKNOWN;
  return m_control && GetDispIdByName(m_control.Get(), member, id);
}

// A dispatch that fails answers its own code, while E_FAIL is for exceptions. The lookup stands
// outside the try block because a missing member is an ordinary case and is not logged.
HRESULT CPluginHardware::Call(const char* member, std::vector<Variant> args) {
  DISPID id = DISPID_UNKNOWN;
  if (!m_control || !GetDispIdByName(m_control.Get(), member, id)) return E_NOTIMPL;
  try {
    Variant result;
    ExcepInfo info;
    HRESULT hr = m_control->Invoke(id, DISPATCH_METHOD, args, &result, &info, nullptr);
    if (FAILED(hr)) return hr;
    // The method's own answer decides from here: an error variant gives its code, no value counts
    // as success, and other values are read as a number. An answer of 1 therefore succeeds and -1
    // fails, since a negative HRESULT is a failure.
    if (result.Type() == VT_ERROR) return HRESULT(result.ErrorCode());
    if (result.Type() == VT_EMPTY) return S_OK;
    return HRESULT(result.IntValue());
  } catch (const std::exception& error) {
    SceneLog("Plugin Clip Device", "%s: %s", member, error.what());
  } catch (...) {
    SceneLog("Plugin Clip Device", "%s failed", member);
  }
  return E_FAIL;
}

// The value may be used only after a true answer; the getters below put their own default in its
// place otherwise.
bool CPluginHardware::Get(const char* member, Variant& value) {
  DISPID id = DISPID_UNKNOWN;
  if (!m_control || !GetDispIdByName(m_control.Get(), member, id)) return false;
  try {
    ExcepInfo info;
    return SUCCEEDED(m_control->Invoke(id, DISPATCH_PROPERTYGET, {}, &value, &info, nullptr));
  } catch (const std::exception& error) {
    SceneLog("Plugin Clip Device", "%s: %s", member, error.what());
  } catch (...) {
    SceneLog("Plugin Clip Device", "%s failed", member);
  }
  return false;
}

// A property put carries the new value as its single argument and yields no result, hence the null
// result pointer.
bool CPluginHardware::Put(const char* member, const Variant& value) {
  DISPID id = DISPID_UNKNOWN;
  if (!m_control || !GetDispIdByName(m_control.Get(), member, id)) return false;
  try {
    ExcepInfo info;
    Variant args[1] = {value};
    return SUCCEEDED(m_control->Invoke(id, DISPATCH_PROPERTYPUT, args, nullptr, &info, nullptr));
  } catch (const std::exception& error) {
    SceneLog("Plugin Clip Device", "%s: %s", member, error.what());
  } catch (...) {
    SceneLog("Plugin Clip Device", "%s failed", member);
  }
  return false;
}

// The outcome of the put is not passed on, so the operation that follows goes ahead either way. A
// plug-in without "Device" simply gets the operation with no number.
void CPluginHardware::PutDevice(int dev) {
  if (Has("Device")) Put("Device", Variant(int32_t(dev)));
}

// The device number is state inside the plug-in, so it is put again before each call, as an
// earlier call may have chosen another. Testing the member first means that an operation the
// plug-in lacks does not move that choice.
bool CPluginHardware::DeviceCall(int dev, const char* member, std::vector<Variant> args) {
  if (!Has(member)) return false;
  PutDevice(dev);
  return SUCCEEDED(Call(member, std::move(args)));
}

// Arguments reach the plug-in by position only, so their order and types here are the contract
// with existing plug-ins; reordering them would silently swap frames and delays.
bool CPluginHardware::Load(int dev, const std::string& clip, int flags, int inFrame, int outFrame, int thirdFrame,
                           int keyDelay, int audioDelay) {
  return DeviceCall(dev, "Load",
                    {Variant(clip), Variant(int32_t(flags)), Variant(int32_t(inFrame)), Variant(int32_t(outFrame)),
                     Variant(int32_t(thirdFrame)), Variant(int32_t(keyDelay)), Variant(int32_t(audioDelay))});
}

bool CPluginHardware::Play(int dev, int firstFrame, int lastFrame, int thirdFrame, bool loop) {
  return DeviceCall(dev, "Play",
                    {Variant(int32_t(firstFrame)), Variant(int32_t(lastFrame)), Variant(int32_t(thirdFrame)),
                     Variant::Bool(loop)});
}

bool CPluginHardware::PreRoll(int dev, int firstFrame, int lastFrame, int thirdFrame) {
  return DeviceCall(dev, "PreRoll",
                    {Variant(int32_t(firstFrame)), Variant(int32_t(lastFrame)), Variant(int32_t(thirdFrame))});
}

bool CPluginHardware::Record(int dev, int firstFrame, int lastFrame, int thirdFrame) {
  return DeviceCall(dev, "Record",
                    {Variant(int32_t(firstFrame)), Variant(int32_t(lastFrame)), Variant(int32_t(thirdFrame))});
}

bool CPluginHardware::Stop(int dev) { return DeviceCall(dev, "Stop", {}); }
bool CPluginHardware::Jog(int dev, int speed) { return DeviceCall(dev, "Jog", {Variant(int32_t(speed))}); }
bool CPluginHardware::FastFwd(int dev) { return DeviceCall(dev, "FastFwd", {}); }
bool CPluginHardware::Rewind(int dev) { return DeviceCall(dev, "Rewind", {}); }

// True means that the plug-in has the property; the outcome of the put itself is not reported.
bool CPluginHardware::SetTimeCode(int dev, int frame) {
  if (!Has("TimeCode")) return false;
  PutDevice(dev);
  Put("TimeCode", Variant(int32_t(frame)));
  return true;
}

// Answers 0 for a missing or unreadable property as well as for a real frame 0, so a caller cannot
// tell these apart.
int CPluginHardware::GetTimeCode(int dev) {
  if (!Has("TimeCode")) return 0;
  PutDevice(dev);
  Variant value;
  return Get("TimeCode", value) ? int(value.IntValue()) : 0;
}

bool CPluginHardware::IsConnected(int dev) {
  if (!Has("Connected")) return false;
  PutDevice(dev);
  Variant value;
  return Get("Connected", value) && value.IntValue() != 0;
}

// "Clear" must exist even when "ClearDevice" does the work, which agrees with CanClear. For dev 2
// the call is ClearDevice(2) when offered, else "Device" is put to 2 and "Clear" follows. With -1
// no device is named and "Clear" runs alone.
bool CPluginHardware::Clear(int dev) {
  if (!Has("Clear")) return false;
  if (dev != -1) {
    if (Has("ClearDevice")) return SUCCEEDED(Call("ClearDevice", {Variant(int32_t(dev))}));
    PutDevice(dev);
  }
  return SUCCEEDED(Call("Clear", {}));
}

// The text goes by reference, so the plug-in receives the current path and can replace it. On
// failure the caller's path is emptied, not kept.
bool CPluginHardware::Browse(std::string& path) {
  std::string text = path;
  if (SUCCEEDED(Call("Browse", {Variant::ByRef(VT_BSTR, &text)}))) {
    path = text;
    return true;
  }
  path.clear();
  return false;
}

// The number goes both ways: it is put before the call and read back after it, so a device chosen
// during configuration reaches the caller. A failed call leaves *dev alone; a successful one with
// no readable "Device" sets it to 0.
bool CPluginHardware::Configure(int* dev) {
  if (!Has("Configure")) return false;
  if (dev != nullptr) PutDevice(*dev);
  if (FAILED(Call("Configure", {}))) return false;
  Variant value;
  if (dev != nullptr) *dev = Get("Device", value) ? int(value.IntValue()) : 0;
  return true;
}

// Only a string counts as a title; another type falls back to the base answer just as a missing
// property does.
void CPluginHardware::GetClipTitle(std::string& title) {
  Variant value;
  if (Get("ClipTitle", value) && value.Type() == VT_BSTR) {
    title = value.Str();
  } else {
    CAllHardware::GetClipTitle(title);
  }
}

int CPluginHardware::GetDuration() {
  Variant value;
  return Get("Duration", value) ? int(value.IntValue()) : 0;
}

int CPluginHardware::GetTrimIn() {
  Variant value;
  return Get("TrimIn", value) ? int(value.IntValue()) : 0;
}

// Without "TrimOut" the last frame of the clip stands in: a duration of 100 gives 99. When
// "Duration" is missing too, the answer is -1.
int CPluginHardware::GetTrimOut() {
  Variant value;
  return Get("TrimOut", value) ? int(value.IntValue()) : GetDuration() - 1;
}

bool CPluginHardware::GetLoop() {
  Variant value;
  return Get("Loop", value) && value.IntValue() != 0;
}

bool CPluginHardware::SetLoopIn(int frame) { return Has("LoopIn") && Put("LoopIn", Variant(int32_t(frame))); }

HRESULT CPluginHardware::TimelineAdd() { return Call("TimelineAdd", {}); }

// The port text is ignored; the answer is the number the plug-in's "Device" property holds now.
int CPluginHardware::GetDeviceNumber(const std::string&) {
  Variant value;
  return Get("Device", value) ? int(value.IntValue()) : 0;
}

// The plug-in writes its nine answers straight into f through references, so f must outlive the
// call, and the order must match SetClipData. Numbers it does not write stay 0. The record is
// touched only after success.
HRESULT CPluginHardware::GetClipData(CClipData* clip) {
  if (clip == nullptr) return E_INVALIDARG;
  ClipDataAccess access = Access();
  if (!Has("GetClipData") || !access.apply) return E_NOTIMPL;
  ClipDataFields f;
  HRESULT hr = Call("GetClipData",
                    {Variant::ByRef(VT_BSTR, &f.name), Variant::ByRef(VT_I4, &f.port), Variant::ByRef(VT_I4, &f.switches),
                     Variant::ByRef(VT_I4, &f.frame), Variant::ByRef(VT_I4, &f.in), Variant::ByRef(VT_I4, &f.out),
                     Variant::ByRef(VT_I4, &f.keyDelay), Variant::ByRef(VT_I4, &f.audioDelay),
                     Variant::ByRef(VT_I4, &f.last)});
  if (SUCCEEDED(hr)) access.apply(*clip, f, m_pluginName);
  return hr;
}

// Passes the same nine values by value. The record is read only once the member and the reader are
// known to exist.
HRESULT CPluginHardware::SetClipData(CClipData* clip) {
  if (clip == nullptr) return E_INVALIDARG;
  ClipDataAccess access = Access();
  if (!Has("SetClipData") || !access.read) return E_NOTIMPL;
  ClipDataFields f = access.read(*clip);
  return Call("SetClipData", {Variant(f.name), Variant(f.port), Variant(f.switches), Variant(f.frame), Variant(f.in),
                              Variant(f.out), Variant(f.keyDelay), Variant(f.audioDelay), Variant(f.last)});
}

}  // namespace kesto
