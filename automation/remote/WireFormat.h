#pragma once
// The bytes of the automation protocol: little-endian fields, frames, and values.
//
// A value is its 16-bit VARIANT type and a payload: integers and reals in their own widths, BOOL as
// 16 bits, texts as a 32-bit byte count and UTF-8, objects as a 32-bit handle (0: none), arrays as a
// 16-bit dimension count, each dimension's element count and lower bound, then the elements (bytes
// for a byte array, else each element as a whole value). VT_BYREF | VT_VARIANT wraps one value: an
// argument passed by reference. Reading checks every count against the bytes that remain, knows only
// the types above, and nests arrays at most four deep.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Variant.h"

namespace kesto {
class IDispatch;
}

namespace kesto::remote {

class WireWriter {
public:
  void U8(uint8_t v) { m_bytes.push_back(v); }
  void U16(uint16_t v);
  void U32(uint32_t v);
  void I32(int32_t v) { U32(uint32_t(v)); }
  void U64(uint64_t v);
  void Text(const std::string& text);
  void Bytes(const uint8_t* data, size_t size) { m_bytes.insert(m_bytes.end(), data, data + size); }
  std::vector<uint8_t>& Data() { return m_bytes; }
  std::vector<uint8_t> Take() { return std::move(m_bytes); }

private:
  std::vector<uint8_t> m_bytes;
};

// Reads a payload; every read past the end fails and leaves the reader failed.
class WireReader {
public:
  explicit WireReader(const std::vector<uint8_t>& bytes, size_t offset = 0) : m_bytes(bytes), m_at(offset) {}
  bool U8(uint8_t& v);
  bool U16(uint16_t& v);
  bool U32(uint32_t& v);
  bool I32(int32_t& v);
  bool U64(uint64_t& v);
  bool Text(std::string& text);
  size_t Remaining() const { return m_bytes.size() - m_at; }
  bool AtEnd() const { return m_at == m_bytes.size(); }
  const uint8_t* Here() const { return m_bytes.data() + m_at; }
  bool Skip(size_t n);

private:
  const std::vector<uint8_t>& m_bytes;
  size_t m_at;
};

// One frame on the wire.
std::vector<uint8_t> EncodeWireFrame(uint16_t type, const std::vector<uint8_t>& payload);

// An object to its handle (0: none, and the value cannot travel: the writer fails).
using HandleOf = std::function<std::optional<uint32_t>(IDispatch* object)>;
// A handle to an object holding a reference for the value (null: an unknown handle).
using ObjectOf = std::function<IDispatch*(uint32_t handle)>;

// False when the value cannot travel (a raw reference, an object without a handle). A by-reference
// value travels as what it refers to, unless `asReference` wraps it as an argument by reference.
bool WriteValue(WireWriter& out, const Variant& value, const HandleOf& handleOf, bool asReference = false);

enum class ReadFault { None, Malformed, BadHandle, TooLarge };

// The memory the values of one frame may take once read (elements of arrays at their size in memory,
// texts at their length): a frame of small wire values cannot grow many times its size. Reads past it
// give TooLarge, before the memory is taken.
struct ReadBudget {
  size_t bytes = 0;
  bool Spend(uint64_t amount) {
    if (amount > bytes) return false;
    bytes -= size_t(amount);
    return true;
  }
};
constexpr size_t kFrameMemoryBound = size_t(128) << 20;

// The value read; `reference` tells whether it came wrapped as an argument by reference (only where
// `allowReference`). Without a budget, kFrameMemoryBound for this value alone.
ReadFault ReadValue(WireReader& in, Variant& value, const ObjectOf& objectOf, bool allowReference = false,
                    bool* reference = nullptr, ReadBudget* budget = nullptr);

}  // namespace kesto::remote
