/*
 * Lets a plug-in's handler object take part in drawing and playing a scene element. Attach finds
 * the plug-in by ProgID, gives its CustomPrimitive method an access object for calling back, and
 * keeps the handler it answers with. The element's events then go through CPrimHandler, which
 * knows the handler's methods by slot, and frame values travel in one array that is used again for
 * each call. Without a plug-in or a handler the element stays usable and the calls do nothing.
 */
#include "scripting/ProxyBasedPrimitive.h"

#include <cstring>

#include "automation/KestoObject.h"
#include "devices/clip/ClipControl.h"
#include "platform/Archive.h"
#include "scene/AnimParam.h"
#include "scene/ElementFactory.h"
#include "scene/KeyFrame.h"
#include "scene/Node.h"
#include "scripting/KestoPlugin.h"
#include "scripting/PrimitiveAccess.h"

namespace kesto {

namespace {

constexpr SCODE kNotImplemented = SCODE(0x80004001);

}  // namespace

// ---- the handler driver ----

const char* CPrimHandler::MethodName(Slot slot) {
  // Indexed by slot, so the order here has to follow the numbering of the Slot enumerators.
  static const char* const names[kSlotCount] = {"Enable",   "Render",     "SetGLRenderState", "Transform",
                                                "Activate", "OnTimeline", "Trigger",          "Arm"};
  return slot >= 0 && slot < kSlotCount ? names[slot] : "";
}

CPrimHandler::CPrimHandler() { std::fill(std::begin(m_ids), std::end(m_ids), DISPID_UNKNOWN); }

void CPrimHandler::Attach(IDispatch* handler, std::shared_ptr<DynamicLibrary> library) {
  Release();
  m_library = std::move(library);
  // Takes over a reference from the caller and adds none, so the caller must own one to give away.
  m_handler = DispatchPtr::Attach(handler);
  if (handler == nullptr) return;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    DISPID id = DISPID_UNKNOWN;
    // Names are resolved once, and later calls use the stored id. A method the handler lacks keeps
    // DISPID_UNKNOWN.
    if (SUCCEEDED(handler->GetIDsOfNames(MethodName(Slot(slot)), id))) m_ids[slot] = id;
  }
}

void CPrimHandler::Release() {
  // The handler goes before the library: its final release runs code from that library, which
  // could be unloaded by the reset.
  m_handler = DispatchPtr();
  m_library.reset();
  std::fill(std::begin(m_ids), std::end(m_ids), DISPID_UNKNOWN);
}

bool CPrimHandler::Call(CKestoPlugin* plugin, Slot slot, std::vector<Variant> args, Variant* result) const {
  if (!Has(slot) || plugin == nullptr) return false;
  return plugin->CallObject(m_handler.Get(), m_ids[slot], std::move(args), result, MethodName(slot));
}

// ---- the element ----

CProxyBasedPrimitive::CProxyBasedPrimitive() {
  typeId = TypeProxyBased;
  kind = Kind3DObject;
}

CProxyBasedPrimitive::~CProxyBasedPrimitive() {
  // The handler is released while the access object still works. A handler reference kept
  // elsewhere may outlive the element, so the access object is detached before this element's own
  // reference to it is dropped.
  m_handler.Release();
  if (m_access != nullptr) {
    m_access->Detach();
    m_access->Release();
  }
}

void CProxyBasedPrimitive::Register() {
  RegisterElementCreator(TypeProxyBased, []() -> CPrimitive* { return new CProxyBasedPrimitive(); });
}

CKestoPlugin* CProxyBasedPrimitive::GetPlugin() const {
  if (m_plugin == nullptr) return nullptr;
  // The plug-in is looked up again and m_plugin serves only for comparison. If the ProgID now
  // finds nothing or a different record, the answer is null and no call is made on the old one.
  CKestoPlugin* loaded = FindPluginByProgID(m_progId);
  return loaded == m_plugin ? loaded : nullptr;
}

bool CProxyBasedPrimitive::Attach(const std::string& progId, const std::string& objectName) {
  CKestoPlugin* plugin = FindPluginByProgID(progId);
  m_plugin = plugin;
  if (plugin == nullptr) return false;
  m_progId = progId;
  m_objectName = objectName;
  m_handler.Release();
  if (m_access != nullptr) {
    m_access->Detach();
    m_access->Release();
  }
  m_access = new CPrimitiveAccess(this);
  DispatchPtr root = DispatchPtr::Attach(new CKestoObject());
  Variant handler;
  plugin->CallMethod("CustomPrimitive", VT_VARIANT, &handler,
                     {Variant(objectName), Variant::Dispatch(root.Get()), Variant::Dispatch(m_access)});
  const Variant& value = FollowReferences(handler);
  if (IDispatch* object = value.Type() == VT_DISPATCH ? value.DispatchValue() : nullptr) {
    // The Variant drops its own reference when this method returns, and m_handler takes one over,
    // so an extra one is added here.
    object->AddRef();
    m_handler.Attach(object, plugin->GetLibrary());
  }
  // True means that the plug-in was found. It may have answered without an object, and then there
  // is no handler.
  return true;
}

Variant CProxyBasedPrimitive::ValuesArgument(const FrameValues& values) {
  std::lock_guard lock(m_valuesLock);
  // The array is made at the first call and refilled at later ones; the lock keeps two threads
  // from filling it at once.
  if (!m_values.IsArray()) m_values = Variant::Array(SafeArray::Vector(VT_R8, kFrameValueCount));
  SafeArray* array = m_values.ArrayValue();
  for (int32_t i = 0; i < kFrameValueCount; ++i) array->PutAt(size_t(i), Variant(values[i]));
  return m_values;
}

void CProxyBasedPrimitive::Draw(const FrameValues* values, void*, int32_t flags) {
  if (values == nullptr || !m_handler.Has(CPrimHandler::kRender)) return;
  SetRenderState(1, values);
  // The context pointer does not travel: the handler gets 0 in its place, then the flags.
  m_handler.Call(GetPlugin(), CPrimHandler::kRender, {ValuesArgument(*values), Variant(int32_t(0)), Variant(flags)},
                 nullptr);
}

void CProxyBasedPrimitive::SetFrameValues(const FrameValues* values) {
  if (values == nullptr || !m_handler.Has(CPrimHandler::kEnable)) return;
  m_handler.Call(GetPlugin(), CPrimHandler::kEnable, {ValuesArgument(*values)}, nullptr);
}

bool CProxyBasedPrimitive::CallForCode(CPrimHandler::Slot slot, int32_t value) {
  if (!m_handler.Has(slot)) return false;
  Variant answer;
  if (!m_handler.Call(GetPlugin(), slot, {Variant(value)}, &answer)) return false;
  const Variant& code = FollowReferences(answer);
  // An empty answer stands for a negative code and so gives false. Zero and positive codes give
  // true: 0 and 1 succeed, -1 fails.
  const SCODE result = code.IsEmpty() ? kNotImplemented : SCODE(code.IntValue());
  return result >= 0;
}

bool CProxyBasedPrimitive::Arm(int32_t value) { return CallForCode(CPrimHandler::kArm, value); }

bool CProxyBasedPrimitive::Trigger(int32_t value) { return CallForCode(CPrimHandler::kTrigger, value); }

bool CProxyBasedPrimitive::Activate() {
  if (!m_handler.Has(CPrimHandler::kActivate)) return false;
  m_handler.Call(GetPlugin(), CPrimHandler::kActivate, {}, nullptr);
  // Tells that the handler has the method; whether the call itself succeeded is not looked at.
  return true;
}

void CProxyBasedPrimitive::OnTimeline(int32_t value) {
  if (m_handler.Has(CPrimHandler::kOnTimeline)) m_handler.Call(GetPlugin(), CPrimHandler::kOnTimeline, {Variant(value)}, nullptr);
}

void CProxyBasedPrimitive::SetRenderState(int32_t state, const FrameValues* values) {
  if (values == nullptr || !m_handler.Has(CPrimHandler::kSetGLRenderState)) return;
  m_handler.Call(GetPlugin(), CPrimHandler::kSetGLRenderState, {Variant(state), ValuesArgument(*values)}, nullptr);
}

int32_t CProxyBasedPrimitive::RenderAt(const FrameValues* values, int32_t frame, int32_t field) {
  if (values != nullptr && m_handler.Has(CPrimHandler::kTransform))
    m_handler.Call(GetPlugin(), CPrimHandler::kTransform, {ValuesArgument(*values), Variant(frame), Variant(field)},
                   nullptr);
  // The base class renders in any case, after the handler has been given the values.
  return CPrimitive::RenderAt(values, frame, field);
}

bool CProxyBasedPrimitive::AcceptsParameter(int32_t id) {
  return id == kTransparency || CPrimitive::AcceptsParameter(id);
}

bool CProxyBasedPrimitive::IsActive() {
  if (node != nullptr) {
    double value = 0.0;
    // A transparency key at the in-frame decides alone: exactly 100.0 is inactive, while 99.5 is
    // still active. Without such a key the base class answers.
    if (node->GetKeyAt(kTransparency, node->GetInFrame(), &value, nullptr)) return value != 100.0;
  }
  return CPrimitive::IsActive();
}

void* CProxyBasedPrimitive::GetPluginDispatch() {
  IDispatch* handler = m_handler.Get();
  // The caller receives a reference of its own and has to release it. The void pointer was made
  // from an IDispatch pointer and must be cast back to that type.
  if (handler != nullptr) handler->AddRef();
  return handler;
}

bool CProxyBasedPrimitive::HasClipDevice() const {
  CKestoPlugin* plugin = GetPlugin();
  return plugin != nullptr && plugin->GetHardware() != nullptr;
}

namespace {

IClipControl* ClipDeviceOf(CKestoPlugin* plugin) {
  // A plug-in's hardware need not be a clip device; the cast gives null for other kinds, and
  // reading or writing clip data then answers false.
  return plugin != nullptr ? dynamic_cast<IClipControl*>(plugin->GetHardware()) : nullptr;
}

}  // namespace

bool CProxyBasedPrimitive::ReadClipData(CClipData* clip) const {
  IClipControl* device = ClipDeviceOf(GetPlugin());
  return device != nullptr && device->GetClipData(clip) >= 0;
}

bool CProxyBasedPrimitive::WriteClipData(CClipData* clip) const {
  IClipControl* device = ClipDeviceOf(GetPlugin());
  return device != nullptr && device->SetClipData(clip) >= 0;
}

void CProxyBasedPrimitive::ApplyAccessTransform(const FrameValues& values, int32_t frame, int32_t field) {
  // Goes to ApplyTransform and not to RenderAt, which would call the handler's Transform again
  // while the handler is asking for this one.
  ApplyTransform(&values, frame, field, true, true, true, true);
}

void CProxyBasedPrimitive::Serialize(Archive& ar) {
  CPrimitive::Serialize(ar);
  if (ar.IsStoring()) {
    ar << LONG(kRecordVersion) << m_progId << m_objectName;
    return;
  }
  LONG version = 0;
  ar >> version;
  if (version != kRecordVersion)
    throw ArchiveException(ArchiveException::badSchema, "proxy-based element record version " + std::to_string(version));
  std::string progId, objectName;
  ar >> progId >> objectName;
  // Stored before the attempt because Attach keeps the names only when it finds the plug-in.
  m_progId = progId;
  m_objectName = objectName;
  // A plug-in that is missing or fails leaves the element inert; the names stay for the next save.
  try {
    Attach(progId, objectName);
  } catch (...) {
  }
  m_progId = progId;
  m_objectName = objectName;
}

void ShowAtInFrame(CPrimitive* element, bool show) {
  if (element == nullptr) return;
  if (CNode* node = element->node) {
    // Writes the key that IsActive reads, at the same frame: 0.0 makes the element active and
    // 100.0 inactive. An element without a node has no keys, so its active flag is set instead.
    node->SetKey(CProxyBasedPrimitive::kTransparency, node->GetInFrame(), show ? 0.0 : 100.0, ModeHold, true);
    return;
  }
  element->SetActive(show, true);
}

}  // namespace kesto
