#pragma once
// The proxy-based element (type 26): a scene element whose drawing and behaviour a plug-in supplies.
// Attached to a loaded plug-in, it asks the plug-in's "CustomPrimitive" for a handler object and from
// then on hands its draw, per-frame values, render state, transform, activation, timeline, trigger and
// arm operations to the handler's methods of those names (a method the handler lacks is not called).
// The handler reaches the element through an access object (CPrimitiveAccess). A missing plug-in
// leaves the element inert: it draws nothing and answers false to arm, trigger and activate, and its
// record still carries the ProgID and object name.
//
// Threads: the handler is called on the thread that draws or evaluates the element, under the
// plug-in's calling rules for other threads. The frame-values array handed to the handler is one per
// element, reused from draw to draw, guarded by its own lock.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Dispatch.h"
#include "scene/Primitive.h"

namespace kesto {

class CClipData;
class CKestoPlugin;
class DynamicLibrary;
class CPrimitiveAccess;
struct FrameValues;

// The dispatch driver on a handler object: the object (one reference) and the ids of its methods.
class CPrimHandler {
public:
  enum Slot { kEnable, kRender, kSetGLRenderState, kTransform, kActivate, kOnTimeline, kTrigger, kArm, kSlotCount };
  static const char* MethodName(Slot slot);

  CPrimHandler();
  // Takes over the caller's reference and looks the eight methods up by name; the plug-in's library
  // stays loaded while the handler is held.
  void Attach(IDispatch* handler, std::shared_ptr<DynamicLibrary> library);
  void Release();
  bool Has(Slot slot) const { return m_handler.Get() != nullptr && m_ids[slot] != DISPID_UNKNOWN; }
  IDispatch* Get() const { return m_handler.Get(); }
  // Calls the method through the plug-in's calling rules; false when the call was not delivered
  // (also without a plug-in).
  bool Call(CKestoPlugin* plugin, Slot slot, std::vector<Variant> args, Variant* result) const;

private:
  std::shared_ptr<DynamicLibrary> m_library;  // let go after the handler
  DispatchPtr m_handler;
  DISPID m_ids[kSlotCount];
};

class CProxyBasedPrimitive : public CPrimitive {
public:
  static constexpr int32_t kRecordVersion = 1;
  static constexpr int32_t kTransparency = 16;
  static constexpr int32_t kFrameValueCount = 48;

  CProxyBasedPrimitive();
  ~CProxyBasedPrimitive() override;

  // Finds the loaded plug-in by ProgID and asks it for a handler; false (and nothing stored) when the
  // plug-in is not loaded. Errors the plug-in raises reach the caller.
  bool Attach(const std::string& progId, const std::string& objectName);

  // ---- element operations handed to the handler ----
  void Draw(const FrameValues* values, void* context, int32_t flags) override;
  void SetFrameValues(const FrameValues* values) override;
  bool Arm(int32_t value) override;
  bool Trigger(int32_t value) override;
  bool Activate() override;
  void OnTimeline(int32_t value) override;
  void Serialize(Archive& ar) override;
  bool AcceptsParameter(int32_t id) override;
  bool IsActive() override;
  void* GetPluginDispatch() override;
  int32_t RenderAt(const FrameValues* values, int32_t frame, int32_t field) override;
  // "SetGLRenderState" with frame values; without values nothing is called.
  void SetRenderState(int32_t state, const FrameValues* values);

  // Whether the element's plug-in offers a clip device, and the device's reading and filling of a clip
  // record ("GetClipData", "SetClipData"): false without a device, else whether it did not fail.
  bool HasClipDevice() const;
  bool ReadClipData(CClipData* clip) const;
  bool WriteClipData(CClipData* clip) const;

  // The plug-in the element was attached to, while it is still loaded.
  CKestoPlugin* GetPlugin() const;
  const std::string& GetProgID() const { return m_progId; }
  const std::string& GetObjectName() const { return m_objectName; }
  const CPrimHandler& Handler() const { return m_handler; }
  // The element's transform with 48 values, as the access object's Transform applies it.
  void ApplyAccessTransform(const FrameValues& values, int32_t frame, int32_t field);

  // Makes the element factory give this element for type 26.
  static void Register();

private:
  // The values as the handler receives them: the element's one array of 48 doubles, refilled.
  Variant ValuesArgument(const FrameValues& values);
  // An SCODE answer: true when not negative; a call that sets nothing answers E_NOTIMPL.
  bool CallForCode(CPrimHandler::Slot slot, int32_t value);

  CKestoPlugin* m_plugin = nullptr;
  CPrimHandler m_handler;
  std::string m_progId;
  std::string m_objectName;
  CPrimitiveAccess* m_access = nullptr;  // one reference; told when the element goes
  std::mutex m_valuesLock;
  Variant m_values;  // VT_ARRAY | VT_R8, 48 elements, made on first use
};

// Shows or hides an element at its node's in-frame (a hold key of Transparency, 0 or 100); without a
// node the element itself goes active or inactive, children included.
void ShowAtInFrame(CPrimitive* element, bool show);

}  // namespace kesto
