/*
 * Carries calls and values both ways between the program's IDispatch objects and the plug-in
 * interface's C tables. A program object goes out as a ProgramObject, whose calls arrive at
 * ProgramInvoke; a plug-in object comes in as a PluginDispatch, whose Invoke calls the plug-in's
 * table. Both directions convert values with VariantFromAbi and VariantToAbi, lend by-reference
 * arguments as cells that live for the call, and copy the cells back afterwards. The address of
 * kProgramVtbl tells the two sorts of table apart when an object returns.
 */
#include "scripting/PluginDispatch.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kesto {
namespace {

// The length excludes the closing zero: "abc" gives length 3 in 4 malloc bytes, which the receiver
// owns. When malloc fails the text is null with length 0, and TextOf reads that as empty.
kesto_text CopyText(const std::string& text) {
  kesto_text out{nullptr, uint32_t(text.size())};
  out.data = static_cast<char*>(std::malloc(text.size() + 1));
  if (out.data == nullptr) {
    out.length = 0;
    return out;
  }
  std::memcpy(out.data, text.data(), text.size());
  out.data[text.size()] = '\0';
  return out;
}

std::string TextOf(const kesto_text& text) {
  return text.data != nullptr ? std::string(text.data, text.length) : std::string();
}

kesto_variant Empty() {
  kesto_variant v;
  std::memset(&v, 0, sizeof v);
  return v;
}

// A program object as a C table. Its vtable marks it, so that it unwraps when it comes back.
struct ProgramObject {
  // Must stay the first member: the functions below cast a kesto_dispatch pointer straight to a
  // ProgramObject.
  kesto_dispatch base;
  std::atomic<uint32_t> references{1};
  IDispatch* inner;  // one reference held
};

uint32_t ProgramAddRef(kesto_dispatch* self) {
  return ++reinterpret_cast<ProgramObject*>(self)->references;
}

uint32_t ProgramRelease(kesto_dispatch* self) {
  auto* object = reinterpret_cast<ProgramObject*>(self);
  uint32_t left = --object->references;
  if (left == 0) {
    object->inner->Release();
    delete object;
  }
  return left;
}

kesto_result ProgramGetId(kesto_dispatch* self, const char* name, uint32_t length, int32_t* id) {
  if (name == nullptr || id == nullptr) return KESTO_E_INVALIDARG;
  DISPID found = DISPID_UNKNOWN;
  HRESULT hr = reinterpret_cast<ProgramObject*>(self)->inner->GetIDsOfNames(std::string_view(name, length), found);
  *id = found;
  return hr;
}

// Copies a cell back to the caller's storage in the type of the caller's reference, whatever type
// the member left in the cell: a double 3.0 left for an I4 reference arrives as 3. When the
// conversion fails, the caller's value stays as it was.
void WriteBack(const Variant& cell, const kesto_variant& arg) {
  const uint16_t kind = arg.type & ~KESTO_VT_BYREF;
  Variant converted;
  switch (kind) {
    case KESTO_VT_I4:
      if (arg.value.i4_ref != nullptr && SUCCEEDED(VariantChangeType(converted, cell, 0, VT_I4)))
        *arg.value.i4_ref = converted.I4();
      break;
    case KESTO_VT_BOOL:
      if (arg.value.boolean_ref != nullptr && SUCCEEDED(VariantChangeType(converted, cell, 0, VT_BOOL)))
        *arg.value.boolean_ref = converted.BoolValue();
      break;
    case KESTO_VT_R8:
      if (arg.value.r8_ref != nullptr && SUCCEEDED(VariantChangeType(converted, cell, 0, VT_R8)))
        *arg.value.r8_ref = converted.R8();
      break;
    case KESTO_VT_VARIANT:
      if (arg.value.variant_ref != nullptr) {
        // The new value is built before the old one is cleared, so a failed conversion loses
        // nothing; the plain assignment then hands over ownership of its text, bytes or object.
        kesto_variant fresh = Empty();
        if (SUCCEEDED(VariantToAbi(cell, fresh))) {
          kesto_variant_clear(arg.value.variant_ref);
          *arg.value.variant_ref = fresh;
        }
      }
      break;
    default: break;
  }
}

kesto_result ProgramInvoke(kesto_dispatch* self, int32_t id, uint16_t kind, const kesto_variant* args,
                           uint32_t count, kesto_variant* result, kesto_exception* exception) {
  if (count > 0 && args == nullptr) return KESTO_E_INVALIDARG;
  if (result != nullptr) *result = Empty();
  // By-reference arguments reach the member as references to cells of ours, written back afterwards.
  std::vector<Variant> cells(count);
  // Both vectors have their final size from the start because values holds pointers into cells.
  std::vector<Variant> values(count);
  for (uint32_t i = 0; i < count; ++i) {
    const kesto_variant& arg = args[i];
    if ((arg.type & KESTO_VT_BYREF) != 0) {
      // A null pointer behind a reference reads as 0, false or an empty value, and WriteBack skips
      // it later.
      switch (arg.type & ~KESTO_VT_BYREF) {
        case KESTO_VT_I4: cells[i] = Variant(arg.value.i4_ref ? *arg.value.i4_ref : 0); break;
        case KESTO_VT_BOOL: cells[i] = Variant::Bool(arg.value.boolean_ref && *arg.value.boolean_ref != 0); break;
        case KESTO_VT_R8: cells[i] = Variant(arg.value.r8_ref ? *arg.value.r8_ref : 0.0); break;
        case KESTO_VT_VARIANT:
          if (arg.value.variant_ref) cells[i] = VariantFromAbi(*arg.value.variant_ref);
          break;
        default: return KESTO_DISP_E_TYPEMISMATCH;
      }
      values[i] = Variant::RefTo(&cells[i]);
    } else {
      values[i] = VariantFromAbi(arg);
    }
  }
  ExcepInfo info;
  Variant answer;
  HRESULT hr = reinterpret_cast<ProgramObject*>(self)->inner->Invoke(id, kind, values, &answer, &info, nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    if ((args[i].type & KESTO_VT_BYREF) != 0) WriteBack(cells[i], args[i]);
  }
  if (hr == DISP_E_EXCEPTION && exception != nullptr) {
    exception->code = info.code;
    exception->help_context = info.helpContext;
    exception->source = CopyText(info.source);
    exception->description = CopyText(info.description);
  }
  if (SUCCEEDED(hr) && result != nullptr) VariantToAbi(answer, *result);
  return hr;
}

const kesto_dispatch_vtbl kProgramVtbl = {&ProgramAddRef, &ProgramRelease, &ProgramGetId, &ProgramInvoke};

// Storage for one by-reference argument going out to a plug-in.
struct RefCell {
  kesto_variant value = Empty();
};

}  // namespace

// By-reference types match no case and come out empty, so callers must read through the reference
// first, as ProgramInvoke does.
Variant VariantFromAbi(const kesto_variant& value) {
  switch (value.type) {
    case KESTO_VT_EMPTY: return Variant();
    case KESTO_VT_I4: return Variant(value.value.i4);
    case KESTO_VT_R8: return Variant(value.value.r8);
    case KESTO_VT_BOOL: return Variant::Bool(value.value.boolean != 0);
    case KESTO_VT_ERROR: return Variant::Error(value.value.i4);
    case KESTO_VT_TEXT: return Variant(TextOf(value.value.text));
    case KESTO_VT_BYTES:
      return Variant(value.value.bytes.data != nullptr
                         ? std::vector<BYTE>(value.value.bytes.data, value.value.bytes.data + value.value.bytes.length)
                         : std::vector<BYTE>());
    case KESTO_VT_DOUBLES: {
      SafeArray array = SafeArray::Vector(VT_R8, value.value.doubles.data != nullptr ? value.value.doubles.length : 0);
      for (uint32_t i = 0; value.value.doubles.data != nullptr && i < value.value.doubles.length; ++i)
        array.PutAt(i, Variant(value.value.doubles.data[i]));
      return Variant::Array(std::move(array));
    }
    case KESTO_VT_OBJECT: return Variant::AttachDispatch(WrapPluginObject(value.value.object));
    default: return Variant();
  }
}

Variant TakeVariantFromAbi(kesto_variant& value) {
  Variant out = VariantFromAbi(value);
  kesto_variant_clear(&value);
  return out;
}

HRESULT VariantToAbi(const Variant& given, kesto_variant& out) {
  out = Empty();
  const Variant& value = FollowReferences(given);
  // The local read owns the dereferenced value, so that v stays valid as a reference to it for the
  // rest of the function.
  Variant read = value.IsByRef() ? value.Dereferenced() : Variant();
  const Variant& v = value.IsByRef() ? read : value;
  switch (v.Type()) {
    case VT_EMPTY: return S_OK;
    case VT_I4:
      out.type = KESTO_VT_I4;
      out.value.i4 = v.I4();
      return S_OK;
    case VT_R8:
      out.type = KESTO_VT_R8;
      out.value.r8 = v.R8();
      return S_OK;
    case VT_BOOL:
      out.type = KESTO_VT_BOOL;
      out.value.boolean = v.BoolValue() != 0 ? int16_t(-1) : int16_t(0);
      return S_OK;
    case VT_ERROR:
      out.type = KESTO_VT_ERROR;
      out.value.i4 = v.ErrorCode();
      return S_OK;
    case VT_BSTR:
      out.type = KESTO_VT_TEXT;
      out.value.text = CopyText(v.Str());
      return S_OK;
    case VT_DISPATCH:
      out.type = KESTO_VT_OBJECT;
      out.value.object = WrapProgramObject(v.DispatchValue());
      return S_OK;
    case VT_ARRAY | VT_UI1: {
      const std::vector<BYTE>& bytes = v.Bytes();
      out.type = KESTO_VT_BYTES;
      out.value.bytes.length = uint32_t(bytes.size());
      // malloc(0) may answer null, so an empty array asks for one byte and null can only mean lack
      // of memory.
      out.value.bytes.data = static_cast<uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
      if (out.value.bytes.data == nullptr) {
        out = Empty();
        return E_OUTOFMEMORY;
      }
      if (!bytes.empty()) std::memcpy(out.value.bytes.data, bytes.data(), bytes.size());
      return S_OK;
    }
    case VT_ARRAY | VT_R8: {
      const SafeArray* array = v.ArrayValue();
      const size_t count = array != nullptr && array->Dimensions() == 1 ? array->TotalElements() : 0;
      out.type = KESTO_VT_DOUBLES;
      out.value.doubles.length = uint32_t(count);
      out.value.doubles.data = static_cast<double*>(std::malloc(count == 0 ? sizeof(double) : count * sizeof(double)));
      if (out.value.doubles.data == nullptr) {
        out = Empty();
        return E_OUTOFMEMORY;
      }
      for (size_t i = 0; i < count; ++i) {
        Variant element;
        array->GetAt(i, element);
        out.value.doubles.data[i] = element.R8();
      }
      return S_OK;
    }
    default: break;
  }
  // Other numbers travel as the nearest kind the interface has.
  Variant converted;
  // Floats, dates and currency go through VT_R8 to keep their fractions, the rest through VT_I4.
  // The repeated call meets a type with its own case above, so it nests one level: VT_R4 1.5
  // becomes VT_R8 1.5, VT_I2 7 becomes VT_I4 7.
  if (v.Type() == VT_R4 || v.Type() == VT_DATE || v.Type() == VT_CY) {
    if (SUCCEEDED(VariantChangeType(converted, v, 0, VT_R8))) return VariantToAbi(converted, out);
  } else if (SUCCEEDED(VariantChangeType(converted, v, 0, VT_I4))) {
    return VariantToAbi(converted, out);
  }
  return DISP_E_BADVARTYPE;
}

kesto_dispatch* WrapProgramObject(IDispatch* object) {
  if (object == nullptr) return nullptr;
  // A plug-in's own object goes out as its original table with one more reference, since the
  // caller releases what it gets.
  if (auto* plugin = dynamic_cast<PluginDispatch*>(object)) {
    kesto_dispatch* own = plugin->Object();
    own->vtbl->add_ref(own);
    return own;
  }
  object->AddRef();
  // The reference just added belongs to inner and is given back in ProgramRelease; the wrapper's
  // own count starts at 1 for the caller.
  auto* wrapper = new ProgramObject{{&kProgramVtbl}, {1}, object};
  return &wrapper->base;
}

IDispatch* WrapPluginObject(kesto_dispatch* object) {
  if (object == nullptr || object->vtbl == nullptr) return nullptr;
  // Tables with this vtable address were made by WrapProgramObject, which is what makes the cast
  // valid. The caller keeps its reference on the table; the result carries a new one on the inner
  // object.
  if (object->vtbl == &kProgramVtbl) {
    IDispatch* inner = reinterpret_cast<ProgramObject*>(object)->inner;
    inner->AddRef();
    return inner;
  }
  object->vtbl->add_ref(object);
  return PluginDispatch::Attach(object);
}

PluginDispatch* PluginDispatch::Attach(kesto_dispatch* object) {
  return object != nullptr ? new PluginDispatch(object) : nullptr;
}

PluginDispatch::~PluginDispatch() { m_object->vtbl->release(m_object); }

unsigned long PluginDispatch::AddRef() { return ++m_references; }

unsigned long PluginDispatch::Release() {
  unsigned long left = --m_references;
  if (left == 0) delete this;
  return left;
}

HRESULT PluginDispatch::GetIDsOfNames(std::string_view name, DISPID& id) {
  id = DISPID_UNKNOWN;
  // A string_view need not end in a zero; the copy gives the plug-in a terminated name as well as
  // its length.
  std::string copy(name);
  int32_t found = DISPID_UNKNOWN;
  HRESULT hr = m_object->vtbl->get_id(m_object, copy.c_str(), uint32_t(copy.size()), &found);
  if (SUCCEEDED(hr)) id = found;
  return hr;
}

// Turns each argument into a C value, calls the plug-in and carries the results back. A reference
// to an I4 holding 5 becomes a cell with 5 and a pointer to it; if the plug-in writes 9,
// AssignThroughRef puts 9 into the caller's variable. Kinds without a typed pointer here, such as
// texts, go as a reference to a whole variant.
HRESULT PluginDispatch::Invoke(DISPID id, WORD flags, std::span<const Variant> args, Variant* result,
                               ExcepInfo* exception, uint32_t* argError) {
  std::vector<kesto_variant> values(args.size(), Empty());
  // Pointers to these cells go to the plug-in, so the vector must not be resized after this.
  std::vector<RefCell> cells(args.size());
  auto freeAll = [&] {
    for (size_t i = 0; i < args.size(); ++i) {
      // A by-reference value owns nothing itself; what it points to is freed through its cell.
      if ((values[i].type & KESTO_VT_BYREF) == 0) kesto_variant_clear(&values[i]);
      kesto_variant_clear(&cells[i].value);
    }
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const Variant& arg = args[i];
    if (arg.IsByRef() && (arg.Type() & VT_TYPEMASK) != VT_VARIANT) {
      const VARTYPE kind = arg.Type() & VT_TYPEMASK;
      const Variant current = arg.Dereferenced();
      kesto_variant& cell = cells[i].value;
      kesto_variant& out = values[i];
      if (kind == VT_I4) {
        cell.type = KESTO_VT_I4;
        cell.value.i4 = current.I4();
        out.type = KESTO_VT_BYREF | KESTO_VT_I4;
        out.value.i4_ref = &cell.value.i4;
      } else if (kind == VT_BOOL) {
        cell.type = KESTO_VT_BOOL;
        cell.value.boolean = current.BoolValue() != 0 ? int16_t(-1) : int16_t(0);
        out.type = KESTO_VT_BYREF | KESTO_VT_BOOL;
        out.value.boolean_ref = &cell.value.boolean;
      } else if (kind == VT_R8) {
        cell.type = KESTO_VT_R8;
        cell.value.r8 = current.R8();
        out.type = KESTO_VT_BYREF | KESTO_VT_R8;
        out.value.r8_ref = &cell.value.r8;
      } else {
        VariantToAbi(current, cell);
        out.type = KESTO_VT_BYREF | KESTO_VT_VARIANT;
        out.value.variant_ref = &cell;
      }
    } else if (arg.IsByRef()) {
      VariantToAbi(arg.Dereferenced(), cells[i].value);
      values[i].type = KESTO_VT_BYREF | KESTO_VT_VARIANT;
      values[i].value.variant_ref = &cells[i].value;
    } else if (HRESULT hr = VariantToAbi(arg, values[i]); FAILED(hr)) {
      // Reports the position of the argument that has no C form; those converted before it are
      // freed on the way out.
      if (argError != nullptr) *argError = uint32_t(i);
      freeAll();
      return hr;
    }
  }
  kesto_variant answer = Empty();
  kesto_exception info;
  std::memset(&info, 0, sizeof info);
  HRESULT hr = m_object->vtbl->invoke(m_object, id, flags, values.data(), uint32_t(values.size()), &answer, &info);
  // What the plug-in wrote through the references goes back to the caller's storage.
  for (size_t i = 0; i < args.size(); ++i) {
    // By-value arguments have nothing to return. This loop runs before the result is examined, so
    // references are written back after failed calls too.
    if ((values[i].type & KESTO_VT_BYREF) == 0) continue;
    kesto_variant& cell = cells[i].value;
    // A variant cell may own a text or object by now, so it is taken over and left empty for
    // freeAll. The typed cells own nothing, so a copy will do.
    if ((values[i].type & ~KESTO_VT_BYREF) == KESTO_VT_VARIANT) {
      args[i].AssignThroughRef(TakeVariantFromAbi(cell));
    } else {
      args[i].AssignThroughRef(VariantFromAbi(cell));
    }
  }
  if (hr == DISP_E_EXCEPTION && exception != nullptr) {
    exception->code = info.code;
    exception->helpContext = info.help_context;
    exception->source = TextOf(info.source);
    exception->description = TextOf(info.description);
  }
  kesto_exception_clear(&info);
  if (result != nullptr) *result = SUCCEEDED(hr) ? TakeVariantFromAbi(answer) : Variant();
  // Frees what a failed call, or one whose caller wants no result, left in the answer; after a
  // take-over it is already empty.
  kesto_variant_clear(&answer);
  freeAll();
  return hr;
}

}  // namespace kesto
