/*
 * Turns automation values into little-endian bytes and back, and wraps payloads in frames.
 * WriteValue and ReadValue deal with the by-reference marker, then hand over to the recursive
 * Write and Read, which call themselves for array elements. Both sides must agree on type words,
 * field order and nesting limit, so a change to one needs the same change in the other. Objects
 * cross as handles through callbacks that the caller supplies. A single memory budget is passed
 * down the whole read, so nested values draw on the same allowance.
 */
#include "automation/remote/WireFormat.h"

#include <cstring>

#include "platform/Dispatch.h"

namespace kesto::remote {

void WireWriter::U16(uint16_t v) {
  U8(uint8_t(v));
  U8(uint8_t(v >> 8));
}

void WireWriter::U32(uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) U8(uint8_t(v >> shift));
}

void WireWriter::U64(uint64_t v) {
  for (int shift = 0; shift < 64; shift += 8) U8(uint8_t(v >> shift));
}

void WireWriter::Text(const std::string& text) {
  U32(uint32_t(text.size()));
  Bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// A skip that is too long moves to the end, so later reads of a byte or more fail too. The integer
// readers instead leave the position alone when they fail.
bool WireReader::Skip(size_t n) {
  if (Remaining() < n) {
    m_at = m_bytes.size();
    return false;
  }
  m_at += n;
  return true;
}

bool WireReader::U8(uint8_t& v) {
  if (Remaining() < 1) return false;
  v = m_bytes[m_at++];
  return true;
}

bool WireReader::U16(uint16_t& v) {
  if (Remaining() < 2) return false;
  v = uint16_t(m_bytes[m_at] | m_bytes[m_at + 1] << 8);
  m_at += 2;
  return true;
}

bool WireReader::U32(uint32_t& v) {
  if (Remaining() < 4) return false;
  v = 0;
  // Starts at the highest byte because the lowest comes first on the wire: 01 02 00 00 gives
  // 0x00000201, or 513.
  for (int i = 3; i >= 0; --i) v = v << 8 | m_bytes[m_at + size_t(i)];
  m_at += 4;
  return true;
}

bool WireReader::I32(int32_t& v) {
  uint32_t u = 0;
  if (!U32(u)) return false;
  v = int32_t(u);
  return true;
}

bool WireReader::U64(uint64_t& v) {
  if (Remaining() < 8) return false;
  v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | m_bytes[m_at + size_t(i)];
  m_at += 8;
  return true;
}

bool WireReader::Text(std::string& text) {
  uint32_t size = 0;
  // Size is compared with what is left after the length field, before anything is copied, so a
  // false length neither allocates nor reads past the end.
  if (!U32(size) || Remaining() < size) return false;
  text.assign(reinterpret_cast<const char*>(Here()), size);
  m_at += size;
  return true;
}

std::vector<uint8_t> EncodeWireFrame(uint16_t type, const std::vector<uint8_t>& payload) {
  WireWriter out;
  // The length counts the two type bytes but not itself: HELLO with no payload is 02 00 00 00 01
  // 00.
  out.U32(uint32_t(payload.size() + 2));
  out.U16(type);
  out.Bytes(payload.data(), payload.size());
  return out.Take();
}

namespace {

// The outermost value is at depth 0, so arrays are accepted at depths 0 to 3 and an array at depth
// 4 is refused, while a scalar there still passes.
constexpr int kMostNesting = 4;

// Copies the bit pattern; a plain cast would convert the number and lose its fraction.
uint64_t DoubleBits(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

double BitsDouble(uint64_t bits) {
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

bool IsScalar(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_DATE:
    case VT_BSTR: case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_I1: case VT_UI1: case VT_UI2:
    case VT_UI4: case VT_I8: case VT_UI8: case VT_INT: case VT_UINT:
      return true;
    default:
      return false;
  }
}

// Empty and null can't be the declared type of an array, but can still travel as elements of a
// VT_VARIANT array.
bool IsElementType(VARTYPE vt) { return vt == VT_VARIANT || (IsScalar(vt) && vt != VT_EMPTY && vt != VT_NULL); }

// May return false after part of the value is already in `out`, for example when a later element
// has no handle, so the caller must discard those bytes.
bool Write(WireWriter& out, const Variant& given, const HandleOf& handleOf, int depth) {
  const Variant value = given.IsByRef() ? given.Dereferenced() : given;
  if (value.IsByRef()) return false;  // a reference to storage that cannot be read as a value
  const VARTYPE vt = value.Type();
  if (value.IsArray()) {
    const SafeArray* array = value.ArrayValue();
    if (array == nullptr || depth >= kMostNesting || !IsElementType(array->ElementType())) return false;
    // An array of VT_I4 gets the type word 0x2003, sent as 03 20.
    out.U16(uint16_t(VT_ARRAY | array->ElementType()));
    out.U16(uint16_t(array->Dimensions()));
    for (uint32_t d = 1; d <= array->Dimensions(); ++d) {
      int32_t lower = 0;
      array->GetLBound(d, lower);
      out.U32(array->ElementCount(d));
      out.I32(lower);
    }
    // Byte arrays go raw, without a type word per element: three bytes take 3 bytes of data
    // instead of 9.
    if (array->ElementType() == VT_UI1) {
      out.Bytes(array->Bytes().data(), array->Bytes().size());
      return true;
    }
    for (size_t i = 0; i < array->TotalElements(); ++i) {
      Variant element;
      if (FAILED(array->GetAt(i, element)) || !Write(out, element, handleOf, depth + 1)) return false;
    }
    return true;
  }
  if (!IsScalar(vt)) return false;
  out.U16(vt);
  switch (vt) {
    case VT_EMPTY: case VT_NULL: return true;
    case VT_I1: case VT_UI1: out.U8(uint8_t(value.IntValue())); return true;
    case VT_I2: case VT_UI2: case VT_BOOL: out.U16(uint16_t(value.IntValue())); return true;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_ERROR: out.U32(uint32_t(value.IntValue())); return true;
    case VT_I8: case VT_UI8: case VT_CY: out.U64(uint64_t(value.IntValue())); return true;
    case VT_R4: {
      const float f = float(value.RealValue());
      uint32_t bits;
      std::memcpy(&bits, &f, sizeof bits);
      out.U32(bits);
      return true;
    }
    case VT_R8: case VT_DATE: out.U64(DoubleBits(value.RealValue())); return true;
    case VT_BSTR: out.Text(value.Str()); return true;
    case VT_DISPATCH: {
      IDispatch* object = value.DispatchValue();
      if (object == nullptr) {
        out.U32(0);
        return true;
      }
      std::optional<uint32_t> handle = handleOf ? handleOf(object) : std::nullopt;
      // Handle 0 already means no object, so sending it for a real one would silently turn it into
      // null at the other end.
      if (!handle || *handle == 0) return false;
      out.U32(*handle);
      return true;
    }
    default: return false;
  }
}

// `value` is assigned only on success, but a fault can leave the reader partway through the value
// and the budget partly spent.
ReadFault Read(WireReader& in, Variant& value, const ObjectOf& objectOf, int depth, ReadBudget& budget) {
  uint16_t vt = 0;
  if (!in.U16(vt)) return ReadFault::Malformed;
  if ((vt & VT_ARRAY) != 0) {
    const VARTYPE element = VARTYPE(vt & ~VT_ARRAY);
    uint16_t dimensions = 0;
    if (depth >= kMostNesting || !IsElementType(element) || !in.U16(dimensions) || dimensions < 1 || dimensions > 3)
      return ReadFault::Malformed;
    std::vector<SafeArrayBound> bounds(dimensions);
    // The running product is held to the remaining byte count before the next 32-bit factor, so it
    // can't wrap 64 bits for payloads below 4 GiB.
    uint64_t total = 1;
    for (auto& bound : bounds) {
      if (!in.U32(bound.elements) || !in.I32(bound.lowerBound)) return ReadFault::Malformed;
      total *= bound.elements;
      if (total > in.Remaining()) return ReadFault::Malformed;  // every element takes at least a byte
    }
    // Bytes take one byte each, every other element at least its two-byte type.
    if (element == VT_UI1 ? total > in.Remaining() : total * 2 > in.Remaining()) return ReadFault::Malformed;
    // Charged before the array is created, at its size in memory: an empty element takes 2 bytes
    // on the wire but a whole Variant once read.
    if (!budget.Spend(element == VT_UI1 ? total : total * sizeof(Variant))) return ReadFault::TooLarge;
    std::optional<SafeArray> array = SafeArray::Create(element, bounds);
    if (!array) return ReadFault::Malformed;
    if (element == VT_UI1) {
      // The copy doesn't move the reader, so the skip must follow it.
      array->Bytes().assign(in.Here(), in.Here() + total);
      in.Skip(size_t(total));
    } else {
      for (size_t i = 0; i < total; ++i) {
        Variant item;
        if (ReadFault fault = Read(in, item, objectOf, depth + 1, budget); fault != ReadFault::None) return fault;
        if (FAILED(array->PutAt(i, item))) return ReadFault::Malformed;
      }
    }
    value = Variant::Array(std::move(*array));
    return ReadFault::None;
  }
  uint8_t b = 0;
  uint16_t s = 0;
  uint32_t u = 0;
  uint64_t q = 0;
  switch (vt) {
    case VT_EMPTY: value = Variant(); return ReadFault::None;
    case VT_NULL: value = Variant::Null(); return ReadFault::None;
    case VT_I1: case VT_UI1:
      if (!in.U8(b)) return ReadFault::Malformed;
      // The cast restores the sign: byte FF is -1 as VT_I1 and 255 as VT_UI1.
      value = Variant::Integer(vt, vt == VT_I1 ? int8_t(b) : b);
      return ReadFault::None;
    case VT_I2: case VT_UI2:
      if (!in.U16(s)) return ReadFault::Malformed;
      value = Variant::Integer(vt, vt == VT_I2 ? int16_t(s) : s);
      return ReadFault::None;
    case VT_BOOL:
      if (!in.U16(s)) return ReadFault::Malformed;
      // Any nonzero word counts as true, so 1 and 0xFFFF give the same value.
      value = Variant::Bool(s != 0);
      return ReadFault::None;
    case VT_I4: case VT_INT:
      if (!in.U32(u)) return ReadFault::Malformed;
      value = vt == VT_I4 ? Variant(int32_t(u)) : Variant::Integer(vt, int32_t(u));
      return ReadFault::None;
    case VT_UI4: case VT_UINT:
      if (!in.U32(u)) return ReadFault::Malformed;
      value = Variant::Integer(vt, u);
      return ReadFault::None;
    case VT_ERROR:
      if (!in.U32(u)) return ReadFault::Malformed;
      value = Variant::Error(SCODE(u));
      return ReadFault::None;
    case VT_I8: case VT_UI8:
      if (!in.U64(q)) return ReadFault::Malformed;
      value = Variant::Integer(vt, int64_t(q));
      return ReadFault::None;
    case VT_CY:
      if (!in.U64(q)) return ReadFault::Malformed;
      value = Variant::Currency(int64_t(q));
      return ReadFault::None;
    case VT_R4: {
      if (!in.U32(u)) return ReadFault::Malformed;
      float f;
      std::memcpy(&f, &u, sizeof f);
      value = Variant::Single(f);
      return ReadFault::None;
    }
    case VT_R8: case VT_DATE:
      if (!in.U64(q)) return ReadFault::Malformed;
      value = vt == VT_R8 ? Variant(BitsDouble(q)) : Variant::Date(BitsDouble(q));
      return ReadFault::None;
    case VT_BSTR: {
      std::string text;
      uint32_t size = 0;
      // Peeks at the length through a copy of the reader, so the budget is charged before the
      // string is allocated and `in` still stands at the length for Text. If the length itself is
      // cut off, Text reports the fault.
      if (WireReader ahead = in; ahead.U32(size) && !budget.Spend(size)) return ReadFault::TooLarge;
      if (!in.Text(text)) return ReadFault::Malformed;
      value = Variant(std::move(text));
      return ReadFault::None;
    }
    case VT_DISPATCH: {
      if (!in.U32(u)) return ReadFault::Malformed;
      if (u == 0) {
        value = Variant::Dispatch(nullptr);
        return ReadFault::None;
      }
      IDispatch* object = objectOf ? objectOf(u) : nullptr;
      // Kept apart from Malformed because the bytes are well formed and only the handle is
      // unknown. A missing callback ends here too.
      if (object == nullptr) return ReadFault::BadHandle;
      value = Variant::AttachDispatch(object);
      return ReadFault::None;
    }
    // A by-reference marker inside an array, or where the caller didn't allow one, also lands
    // here.
    default: return ReadFault::Malformed;
  }
}

}  // namespace

bool WriteValue(WireWriter& out, const Variant& value, const HandleOf& handleOf, bool asReference) {
  if (asReference) out.U16(uint16_t(VT_BYREF | VT_VARIANT));
  return Write(out, value, handleOf, 0);
}

ReadFault ReadValue(WireReader& in, Variant& value, const ObjectOf& objectOf, bool allowReference, bool* reference,
                    ReadBudget* budget) {
  if (reference) *reference = false;
  // Looks at the type word without consuming it, since an unwrapped value needs it again in Read.
  // The marker is 0x400C, sent as 0C 40.
  if (allowReference && in.Remaining() >= 2 && (in.Here()[0] | in.Here()[1] << 8) == (VT_BYREF | VT_VARIANT)) {
    in.Skip(2);
    if (reference) *reference = true;
  }
  // Covers this one value only; a caller reading several values from a frame must pass a shared
  // budget for the bound to hold over the frame.
  ReadBudget own{kFrameMemoryBound};
  return Read(in, value, objectOf, 0, budget != nullptr ? *budget : own);
}

}  // namespace kesto::remote
