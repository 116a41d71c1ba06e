#pragma once
// A header-only helper for writing Kesto plug-ins in C++ over the C interface of KestoPluginAbi.h.
// It needs nothing of the program: a plug-in includes this header, derives its objects from
// kesto_author::Object, adds its methods by name and exports its module table:
//
//   class MyPlugin : public kesto_author::Object {
//   public:
//     MyPlugin() {
//       AddMethod("OnInitialize", [this](kesto_author::Args args, kesto_variant* result, kesto_exception*) {
//         m_root = kesto_author::Ref(args.Object(0));   // the application object
//         kesto_author::SetBool(args[1], true);
//         *result = kesto_author::I4(0);
//         return KESTO_S_OK;
//       });
//     }
//     kesto_author::Ref m_root;
//   };
//   const char* const kMethods[] = {"OnInitialize", nullptr};
//   const kesto_plugin_class kClasses[] = {{"Me.MyPlugin.1", "My plug-in", kMethods, &kesto_author::Create<MyPlugin>}};
//   const kesto_module_table kModule = {KESTO_PLUGIN_ABI_VERSION, 1, kClasses};
//   KESTO_PLUGIN_EXPORT const kesto_module_table* kesto_plugin_module(const kesto_host_abi*) { return &kModule; }

#include <atomic>
#include <cstddef>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scripting/KestoPluginAbi.h"

#define KESTO_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace kesto_author {

inline kesto_variant Empty() {
  kesto_variant v;
  std::memset(&v, 0, sizeof v);
  return v;
}
inline kesto_variant I4(int32_t value) {
  kesto_variant v = Empty();
  v.type = KESTO_VT_I4;
  v.value.i4 = value;
  return v;
}
inline kesto_variant R8(double value) {
  kesto_variant v = Empty();
  v.type = KESTO_VT_R8;
  v.value.r8 = value;
  return v;
}
inline kesto_variant Bool(bool value) {
  kesto_variant v = Empty();
  v.type = KESTO_VT_BOOL;
  v.value.boolean = value ? int16_t(-1) : int16_t(0);
  return v;
}
// An owned text (allocated with malloc, as results are).
inline kesto_variant Text(std::string_view text) {
  kesto_variant v = Empty();
  v.type = KESTO_VT_TEXT;
  v.value.text.data = static_cast<char*>(std::malloc(text.size() + 1));
  if (v.value.text.data == nullptr) return Empty();
  std::memcpy(v.value.text.data, text.data(), text.size());
  v.value.text.data[text.size()] = '\0';
  v.value.text.length = uint32_t(text.size());
  return v;
}
// An object value with a reference of its own.
inline kesto_variant ObjectValue(kesto_dispatch* object) {
  kesto_variant v = Empty();
  v.type = KESTO_VT_OBJECT;
  v.value.object = object;
  if (object != nullptr) object->vtbl->add_ref(object);
  return v;
}

// A value read through a by-reference argument.
inline const kesto_variant& Deref(const kesto_variant& v) {
  if (v.type == (KESTO_VT_BYREF | KESTO_VT_VARIANT) && v.value.variant_ref != nullptr) return Deref(*v.value.variant_ref);
  return v;
}
inline int32_t AsI4(const kesto_variant& given) {
  const kesto_variant& v = Deref(given);
  switch (v.type) {
    case KESTO_VT_I4:
    case KESTO_VT_ERROR: return v.value.i4;
    case KESTO_VT_BOOL: return v.value.boolean;
    case KESTO_VT_R8: return int32_t(v.value.r8);
    case KESTO_VT_BYREF | KESTO_VT_I4: return v.value.i4_ref ? *v.value.i4_ref : 0;
    case KESTO_VT_BYREF | KESTO_VT_BOOL: return v.value.boolean_ref ? *v.value.boolean_ref : 0;
    default: return 0;
  }
}
inline std::string AsText(const kesto_variant& given) {
  const kesto_variant& v = Deref(given);
  if (v.type == KESTO_VT_TEXT && v.value.text.data != nullptr) return std::string(v.value.text.data, v.value.text.length);
  if (v.type == KESTO_VT_I4) return std::to_string(v.value.i4);
  return {};
}
// The doubles of an array argument (an element's frame values); empty for anything else.
inline std::vector<double> AsDoubles(const kesto_variant& given) {
  const kesto_variant& v = Deref(given);
  if (v.type != KESTO_VT_DOUBLES || v.value.doubles.data == nullptr) return {};
  return std::vector<double>(v.value.doubles.data, v.value.doubles.data + v.value.doubles.length);
}
inline kesto_dispatch* AsObject(const kesto_variant& given) {
  const kesto_variant& v = Deref(given);
  return v.type == KESTO_VT_OBJECT ? v.value.object : nullptr;
}

// Writing out-arguments. False when the argument is no reference of a fitting kind.
inline bool SetI4(const kesto_variant& ref, int32_t value) {
  if (ref.type == (KESTO_VT_BYREF | KESTO_VT_I4) && ref.value.i4_ref) return *ref.value.i4_ref = value, true;
  if (ref.type == (KESTO_VT_BYREF | KESTO_VT_VARIANT) && ref.value.variant_ref) {
    kesto_variant_clear(ref.value.variant_ref);
    *ref.value.variant_ref = I4(value);
    return true;
  }
  return false;
}
inline bool SetBool(const kesto_variant& ref, bool value) {
  if (ref.type == (KESTO_VT_BYREF | KESTO_VT_BOOL) && ref.value.boolean_ref)
    return *ref.value.boolean_ref = value ? int16_t(-1) : int16_t(0), true;
  if (ref.type == (KESTO_VT_BYREF | KESTO_VT_VARIANT) && ref.value.variant_ref) {
    kesto_variant_clear(ref.value.variant_ref);
    *ref.value.variant_ref = Bool(value);
    return true;
  }
  return false;
}
// Takes over value.
inline bool SetVariant(const kesto_variant& ref, kesto_variant value) {
  if (ref.type != (KESTO_VT_BYREF | KESTO_VT_VARIANT) || ref.value.variant_ref == nullptr) {
    kesto_variant_clear(&value);
    return false;
  }
  kesto_variant_clear(ref.value.variant_ref);
  *ref.value.variant_ref = value;
  return true;
}

// Fills the exception record and answers the result that goes with it.
inline kesto_result Raise(kesto_exception* exception, uint16_t code, std::string_view description) {
  if (exception != nullptr) {
    kesto_variant text = Text(description);
    exception->code = code;
    exception->description = text.value.text;
  }
  return KESTO_DISP_E_EXCEPTION;
}

// The arguments of one call, in call order; an empty value past the end.
class Args {
public:
  Args(const kesto_variant* values, uint32_t count) : m_values(values), m_count(count) {}
  uint32_t Count() const { return m_count; }
  const kesto_variant& operator[](uint32_t i) const {
    static const kesto_variant empty = Empty();
    return i < m_count ? m_values[i] : empty;
  }
  int32_t I4(uint32_t i) const { return AsI4((*this)[i]); }
  std::string Text(uint32_t i) const { return AsText((*this)[i]); }
  kesto_dispatch* Object(uint32_t i) const { return AsObject((*this)[i]); }

private:
  const kesto_variant* m_values;
  uint32_t m_count;
};

// One reference on an object of the other side (the application object and what its members give).
class Ref {
public:
  Ref() = default;
  // Adds a reference of its own.
  explicit Ref(kesto_dispatch* object) : m_object(object) {
    if (m_object != nullptr) m_object->vtbl->add_ref(m_object);
  }
  static Ref Attach(kesto_dispatch* object) {
    Ref r;
    r.m_object = object;
    return r;
  }
  Ref(const Ref& other) : Ref(other.m_object) {}
  Ref(Ref&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(m_object, other.m_object);
    return *this;
  }
  ~Ref() {
    if (m_object != nullptr) m_object->vtbl->release(m_object);
  }
  kesto_dispatch* Get() const { return m_object; }
  explicit operator bool() const { return m_object != nullptr; }

  // Calls a member by name; the arguments are the caller's (freed by the caller), the result the
  // receiver's.
  kesto_result Call(std::string_view name, uint16_t kind, std::initializer_list<kesto_variant> args,
                    kesto_variant* result = nullptr, kesto_exception* exception = nullptr) const {
    if (result != nullptr) *result = Empty();
    if (m_object == nullptr) return KESTO_E_FAIL;
    int32_t id = -1;
    kesto_result hr = m_object->vtbl->get_id(m_object, name.data(), uint32_t(name.size()), &id);
    if (hr < 0) return hr;
    std::vector<kesto_variant> values(args);
    return m_object->vtbl->invoke(m_object, id, kind, values.data(), uint32_t(values.size()), result, exception);
  }
  kesto_result Method(std::string_view name, std::initializer_list<kesto_variant> args, kesto_variant* result = nullptr) const {
    return Call(name, KESTO_INVOKE_METHOD, args, result);
  }
  kesto_result Get(std::string_view name, kesto_variant* result) const { return Call(name, KESTO_INVOKE_GET, {}, result); }

private:
  kesto_dispatch* m_object = nullptr;
};

// Frees the owned values of an argument list built with Text, ObjectValue and the like.
inline void ClearAll(std::initializer_list<kesto_variant*> values) {
  for (kesto_variant* v : values) kesto_variant_clear(v);
}

// The base of a plug-in's objects: a reference count and a method table by name (ids from 1).
class Object {
public:
  using Method = std::function<kesto_result(Args args, kesto_variant* result, kesto_exception* exception)>;

  Object() { m_table.dispatch.vtbl = &kVtbl; m_table.self = this; }
  virtual ~Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  kesto_dispatch* Dispatch() { return &m_table.dispatch; }
  static Object* From(kesto_dispatch* object) {
    return object != nullptr && object->vtbl == &kVtbl ? reinterpret_cast<Table*>(object)->self : nullptr;
  }
  void AddMethod(std::string name, Method method) { m_methods.emplace_back(std::move(name), std::move(method)); }

protected:
  // Every call passes through here first: a refusal (the wrong-thread answer, say) ends the call.
  virtual kesto_result Admit(const char* name) {
    (void)name;
    return KESTO_S_OK;
  }

private:
  struct Table {
    kesto_dispatch dispatch;
    Object* self;
  };

  static char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }
  static uint32_t AddRef(kesto_dispatch* d) { return ++reinterpret_cast<Table*>(d)->self->m_references; }
  static uint32_t Release(kesto_dispatch* d) {
    Object* self = reinterpret_cast<Table*>(d)->self;
    uint32_t left = --self->m_references;
    if (left == 0) delete self;
    return left;
  }
  static kesto_result GetId(kesto_dispatch* d, const char* name, uint32_t length, int32_t* id) {
    Object* self = reinterpret_cast<Table*>(d)->self;
    if (kesto_result hr = self->Admit("GetId"); hr < 0) return hr;
    for (size_t i = 0; i < self->m_methods.size(); ++i) {
      const std::string& candidate = self->m_methods[i].first;
      if (candidate.size() != length) continue;
      bool same = true;
      for (uint32_t c = 0; c < length && same; ++c) same = Lower(candidate[c]) == Lower(name[c]);
      if (same) {
        *id = int32_t(i + 1);
        return KESTO_S_OK;
      }
    }
    *id = -1;
    return KESTO_DISP_E_UNKNOWNNAME;
  }
  static kesto_result Invoke(kesto_dispatch* d, int32_t id, uint16_t, const kesto_variant* args, uint32_t count,
                             kesto_variant* result, kesto_exception* exception) {
    Object* self = reinterpret_cast<Table*>(d)->self;
    if (id < 1 || size_t(id) > self->m_methods.size()) return KESTO_DISP_E_MEMBERNOTFOUND;
    if (kesto_result hr = self->Admit(self->m_methods[id - 1].first.c_str()); hr < 0) return hr;
    kesto_variant ignored = Empty();
    kesto_variant* out = result != nullptr ? result : &ignored;
    *out = Empty();
    kesto_result hr = self->m_methods[id - 1].second(Args(args, count), out, exception);
    kesto_variant_clear(&ignored);
    return hr;
  }
  static inline const kesto_dispatch_vtbl kVtbl = {&AddRef, &Release, &GetId, &Invoke};

  Table m_table;
  std::atomic<uint32_t> m_references{1};
  std::vector<std::pair<std::string, Method>> m_methods;
};

// A factory for a class table: a new object with the program's reference.
template <class T>
kesto_dispatch* Create(const kesto_host_abi*) {
  return (new T())->Dispatch();
}

}  // namespace kesto_author
