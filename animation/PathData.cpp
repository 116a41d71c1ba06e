/*
 * Turns path descriptions into little-endian 32-bit words and back, and holds them in memory as a
 * list of operations beside a string table. Loading runs from CFxData::Load, which checks the
 * header and then lets each string and operation read its own record from one shared
 * PathByteReader, so records must be read in exactly the order they were written. Saving runs the
 * other way, each record appending itself to a PathBlockBuffer. Failures travel back as a
 * PathStatus, and the first one ends the current load or save.
 */
#include "animation/PathData.h"

#include <cstring>
#include <new>

namespace kesto {
namespace {

// Makes room for one more element, so that the push_back after it cannot reallocate and allocation
// failure shows up here as false. Growth is by a fixed step and happens only when the vector is
// full: with step 32, a full vector of capacity 32 asks for 64.
template <class T>
bool GrowBy(std::vector<T>& v, size_t step) {
  if (v.size() < v.capacity()) return true;
  try {
    v.reserve(v.capacity() + step);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

// ---- reader and buffer -------------------------------------------------------------------------------

PathStatus PathByteReader::ReadWord(int32_t& out) {
  // The length is checked before anything is touched, so a failed read leaves both out and the
  // position unchanged. The bytes are widened to unsigned before shifting, because a top byte of
  // 0x80 or more would not fit a signed int.
  if (m_left < 4) return kPathMalformed;
  uint32_t v = uint32_t(m_bytes[0]) | uint32_t(m_bytes[1]) << 8 | uint32_t(m_bytes[2]) << 16 | uint32_t(m_bytes[3]) << 24;
  out = int32_t(v);
  m_bytes += 4;
  m_left -= 4;
  return kPathOk;
}

PathStatus PathByteReader::ReadFloat(float& out) {
  int32_t w = 0;
  if (PathStatus s = ReadWord(w); s != kPathOk) return s;
  // The word's bits are copied, not converted, so a float comes back exactly as WriteFloat stored
  // it.
  std::memcpy(&out, &w, 4);
  return kPathOk;
}

PathStatus PathByteReader::PeekByte(uint8_t& out) const {
  // Four bytes are required although one is returned, since the caller goes on to read the whole
  // word. The first byte is the word's low byte: 04 00 00 00 peeks as 4.
  if (m_left < 4) return kPathMalformed;
  out = m_bytes[0];
  return kPathOk;
}

PathStatus PathByteReader::ReadUnits(std::u16string& out, int32_t count) {
  // Dividing the bytes left avoids an overflow that doubling count could cause, and the test comes
  // before the resize so a corrupt length cannot trigger a huge allocation. With 7 bytes left, 3
  // units pass and 4 fail.
  if (count < 0 || m_left / 2 < size_t(count)) return kPathMalformed;
  out.resize(size_t(count));
  for (int32_t i = 0; i < count; ++i) out[size_t(i)] = char16_t(m_bytes[2 * i] | m_bytes[2 * i + 1] << 8);
  m_bytes += size_t(count) * 2;
  m_left -= size_t(count) * 2;
  return kPathOk;
}

// Fills the last block before adding another, copying in as many pieces as needed. With 510 bytes
// in a block, a 4-byte word puts 2 bytes there and 2 in the next. If a new block cannot be had,
// the bytes already copied stay in the buffer, so after a failure its content ends in a partial
// value.
PathStatus PathBlockBuffer::Write(const void* bytes, size_t count) {
  const auto* src = static_cast<const uint8_t*>(bytes);
  while (count > 0) {
    if (m_blocks.empty() || m_blocks.back()->free == 0) {
      // The forced failure is used up only when a block is really needed; writes that fit the
      // current block succeed and leave it pending.
      if (m_failNext) {
        m_failNext = false;
        return kPathOutOfMemory;
      }
      auto block = std::unique_ptr<Block>(new (std::nothrow) Block);
      if (!block) return kPathOutOfMemory;
      m_blocks.push_back(std::move(block));
    }
    Block& b = *m_blocks.back();
    const size_t n = count < b.free ? count : b.free;
    // Free space lies at the end of a block, so kBlockSize minus free is both the count of used
    // bytes and the next write position.
    std::memcpy(b.data + (kBlockSize - b.free), src, n);
    b.free -= n;
    src += n;
    count -= n;
  }
  return kPathOk;
}

PathStatus PathBlockBuffer::WriteWord(int32_t v) {
  const uint32_t u = uint32_t(v);
  // Splitting by shifts fixes the byte order whatever the host's own is, matching ReadWord.
  const uint8_t b[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
  return Write(b, 4);
}

PathStatus PathBlockBuffer::WriteFloat(float v) {
  int32_t w = 0;
  std::memcpy(&w, &v, 4);
  return WriteWord(w);
}

size_t PathBlockBuffer::Size() const {
  size_t n = 0;
  for (const auto& b : m_blocks) n += kBlockSize - b->free;
  return n;
}

// Joins the used part of each block into one array. A block is added only once the one before is
// full, so the pieces meet without gaps.
std::vector<uint8_t> PathBlockBuffer::Bytes() const {
  std::vector<uint8_t> out;
  out.reserve(Size());
  for (const auto& b : m_blocks) out.insert(out.end(), b->data, b->data + (kBlockSize - b->free));
  return out;
}

// ---- operations ------------------------------------------------------------------------------------

PathStatus CXxOp::Load(PathByteReader& cursor) {
  int32_t kind = 0;
  if (PathStatus s = cursor.ReadWord(kind); s != kPathOk) return s;
  // The object already has its kind when it loads, so the stored word is only compared. This also
  // catches what a one-byte peek misses: a kind word of 0x0104 peeks as 4, creates an arc, and is
  // rejected here.
  if (kind != m_kind) return kPathMalformed;
  return cursor.ReadWord(m_value);
}

PathStatus CXxOp::Save(PathBlockBuffer& buffer) const {
  if (PathStatus s = buffer.WriteWord(m_kind); s != kPathOk) return s;
  return buffer.WriteWord(m_value);
}

// Reads the common two words, a length in UTF-16 units and then the units, with no padding: after
// an odd length the next record starts off a 4-byte boundary. Length 0 stands for no text, so an
// empty text that was saved comes back with m_hasText false.
PathStatus CXxStringOp::Load(PathByteReader& cursor) {
  if (PathStatus s = CXxOp::Load(cursor); s != kPathOk) return s;
  int32_t length = 0;
  if (PathStatus s = cursor.ReadWord(length); s != kPathOk) return s;
  if (length < 0) return kPathMalformed;
  m_hasText = length > 0;
  m_text.clear();
  if (length == 0) return kPathOk;
  return cursor.ReadUnits(m_text, length);
}

PathStatus CXxStringOp::Save(PathBlockBuffer& buffer) const {
  if (PathStatus s = CXxOp::Save(buffer); s != kPathOk) return s;
  const int32_t length = m_hasText ? int32_t(m_text.size()) : 0;
  if (PathStatus s = buffer.WriteWord(length); s != kPathOk) return s;
  for (int32_t i = 0; i < length; ++i) {
    const char16_t c = m_text[size_t(i)];
    const uint8_t b[2] = {uint8_t(c), uint8_t(c >> 8)};
    if (PathStatus s = buffer.Write(b, 2); s != kPathOk) return s;
  }
  return kPathOk;
}

// Reads a record of fixed size whatever the kind: kind and value, five parameters, start, end,
// plane and join, 11 words or 44 bytes. Save must keep the same order. A failure partway leaves
// the fields read so far overwritten.
PathStatus CFxOp::Load(PathByteReader& cursor) {
  if (PathStatus s = CXxOp::Load(cursor); s != kPathOk) return s;
  for (float& v : p)
    if (PathStatus s = cursor.ReadFloat(v); s != kPathOk) return s;
  if (PathStatus s = cursor.ReadFloat(start); s != kPathOk) return s;
  if (PathStatus s = cursor.ReadFloat(end); s != kPathOk) return s;
  if (PathStatus s = cursor.ReadWord(plane); s != kPathOk) return s;
  return cursor.ReadWord(join);
}

PathStatus CFxOp::Save(PathBlockBuffer& buffer) const {
  if (PathStatus s = CXxOp::Save(buffer); s != kPathOk) return s;
  for (float v : p)
    if (PathStatus s = buffer.WriteFloat(v); s != kPathOk) return s;
  if (PathStatus s = buffer.WriteFloat(start); s != kPathOk) return s;
  if (PathStatus s = buffer.WriteFloat(end); s != kPathOk) return s;
  if (PathStatus s = buffer.WriteWord(plane); s != kPathOk) return s;
  return buffer.WriteWord(join);
}

// ---- descriptions ------------------------------------------------------------------------------------

CXxData::CXxData() { FindOrAddString(u"", true); }

CXxData::~CXxData() { Clear(); }

// Searches linearly, treating a null text and an entry without text as empty. A null text
// therefore matches entry 0 of a fresh table, and adds an entry only when no empty one exists, as
// after Clear. The result is also -1 when memory runs out while adding.
int CXxData::FindOrAddString(const char16_t* text, bool add) {
  const std::u16string wanted = text ? std::u16string(text) : std::u16string();
  for (size_t i = 0; i < m_strings.size(); ++i) {
    const CXxStringOp& s = *m_strings[i];
    if ((s.m_hasText ? s.m_text : std::u16string()) == wanted) return int(i);
  }
  if (!add) return -1;
  if (!GrowBy(m_strings, 32)) return -1;
  auto entry = std::unique_ptr<CXxStringOp>(new (std::nothrow) CXxStringOp);
  if (!entry) return -1;
  entry->m_hasText = text != nullptr;
  entry->m_text = wanted;
  m_strings.push_back(std::move(entry));
  return int(m_strings.size() - 1);
}

PathStatus CXxData::AddOp(std::unique_ptr<CXxOp> op) {
  // Callers may pass the result of a nothrow allocation straight in; null is reported as out of
  // memory.
  if (!op || !GrowBy(m_ops, 32)) return kPathOutOfMemory;
  m_ops.push_back(std::move(op));
  return kPathOk;
}

PathStatus CXxData::AddString(std::unique_ptr<CXxStringOp> op) {
  if (!op || !GrowBy(m_strings, 8)) return kPathOutOfMemory;
  m_strings.push_back(std::move(op));
  return kPathOk;
}

void CXxData::Clear() {
  // Swapping with an empty temporary gives the storage back as well; clear() alone would keep the
  // capacity.
  std::vector<std::unique_ptr<CXxOp>>().swap(m_ops);
  std::vector<std::unique_ptr<CXxStringOp>>().swap(m_strings);
}

// Rebuilds each operation through the Add methods, so plane and join come from this object's
// defaults and m_value starts at 0 again. Operations that are not CFxOp are skipped.
CFxData::CFxData(const CXxData& source) {
  for (size_t i = 0; i < source.OpCount(); ++i) {
    const auto* op = dynamic_cast<const CFxOp*>(source.OpAt(i));
    if (!op) continue;
    const float* p = op->p;
    switch (op->Kind()) {
      case CFxOp::kQuadratic: AddQuadraticOp(p[0], p[1], p[2], op->start, op->end); break;
      case CFxOp::kCubic: AddCubicOp(p[0], p[1], p[2], p[3], op->start, op->end); break;
      case CFxOp::kSine: AddSineOp(p[0], p[1], p[2], p[3], op->start, op->end); break;
      case CFxOp::kCosine: AddCosineOp(p[0], p[1], p[2], p[3], op->start, op->end); break;
      case CFxOp::kArc: AddArcOp(p[0], p[1], p[2], p[3], p[4], op->start, op->end); break;
      // A stored node already has its parameters in record order, so it bypasses AddNodeOp, which
      // would shuffle them again. Its x centre sits in start and is passed for both ends.
      case CFxOp::kNode: AddFx(CFxOp::kNode, {p[0], p[1], p[2], p[3]}, op->start, op->start); break;
      default: break;
    }
  }
}

// Makes a blank operation for Load to fill; the range test relies on the kinds being contiguous
// from 0 to 5. Null means either an unknown kind or a failed allocation, and Load reports both as
// kPathOutOfMemory.
std::unique_ptr<CXxOp> CFxData::CreateOp(int32_t kind) const {
  if (kind < CFxOp::kQuadratic || kind > CFxOp::kNode) return nullptr;
  auto op = std::unique_ptr<CFxOp>(new (std::nothrow) CFxOp(kind));
  if (op) {
    op->plane = 0;
    op->join = 0;
  }
  return op;
}

// Common end of the Add methods. At most five parameters may be passed, the size of p; those not
// given stay 0, so a quadratic leaves p[3] and p[4] at 0.
PathStatus CFxData::AddFx(int32_t kind, std::initializer_list<float> params, float start, float end) {
  auto op = std::unique_ptr<CFxOp>(new (std::nothrow) CFxOp(kind));
  if (!op) return kPathOutOfMemory;
  size_t i = 0;
  for (float v : params) op->p[i++] = v;
  op->start = start;
  op->end = end;
  op->plane = m_defaultPlane;
  op->join = m_defaultJoin;
  return AddOp(std::move(op));
}

PathStatus CFxData::AddQuadraticOp(float a, float b, float c, float start, float end) {
  return AddFx(CFxOp::kQuadratic, {a, b, c}, start, end);
}
PathStatus CFxData::AddCubicOp(float a, float b, float c, float d, float start, float end) {
  return AddFx(CFxOp::kCubic, {a, b, c, d}, start, end);
}
PathStatus CFxData::AddSineOp(float a, float b, float c, float d, float start, float end) {
  return AddFx(CFxOp::kSine, {a, b, c, d}, start, end);
}
PathStatus CFxData::AddCosineOp(float a, float b, float c, float d, float start, float end) {
  return AddFx(CFxOp::kCosine, {a, b, c, d}, start, end);
}
PathStatus CFxData::AddArcOp(float xCenter, float yCenter, float radius, float aspect, float spiral, float start,
                             float end) {
  return AddFx(CFxOp::kArc, {xCenter, yCenter, radius, aspect, spiral}, start, end);
}
// Reorders the arguments into the stored layout: x 10, y 20, head 1, tail 2, rotation 0.5 become p
// = {20, 0.5, 1, 2, 0} with start and end both 10.
PathStatus CFxData::AddNodeOp(float xCenter, float yCenter, float headExtent, float tailExtent, float rotation) {
  // Parameters: YCenter, Rotation, HeadExtent, TailExtent; XCenter is the range.
  return AddFx(CFxOp::kNode, {yCenter, rotation, headExtent, tailExtent}, xCenter, xCenter);
}

// Appends to what the description already holds, without clearing first. The smallest valid input
// is 20 bytes: three header words and two zero counts.
PathStatus CFxData::Load(PathByteReader& cursor) {
  int32_t word = 0;
  if (PathStatus s = cursor.ReadWord(word); s != kPathOk) return s;
  if (uint32_t(word) != kMagic) return kPathMalformed;
  if (PathStatus s = cursor.ReadWord(word); s != kPathOk) return s;
  if (word != 2 && word != 3) return kPathMalformed;
  if (PathStatus s = cursor.ReadWord(word); s != kPathOk) return s;
  if (word != 1) return kPathMalformed;

  int32_t strings = 0;
  if (PathStatus s = cursor.ReadWord(strings); s != kPathOk) return s;
  if (strings < 0) return kPathMalformed;
  // The count is not used to reserve memory, so an oversized one simply fails at the first record
  // the data cannot supply.
  for (int32_t i = 0; i < strings; ++i) {
    auto entry = std::unique_ptr<CXxStringOp>(new (std::nothrow) CXxStringOp);
    if (!entry) return kPathOutOfMemory;
    if (PathStatus s = entry->Load(cursor); s != kPathOk) return s;
    if (PathStatus s = AddString(std::move(entry)); s != kPathOk) return s;
  }

  int32_t ops = 0;
  if (PathStatus s = cursor.ReadWord(ops); s != kPathOk) return s;
  if (ops < 0) return kPathMalformed;
  for (int32_t i = 0; i < ops; ++i) {
    uint8_t kind = 0;
    if (PathStatus s = cursor.PeekByte(kind); s != kPathOk) return s;
    std::unique_ptr<CXxOp> op = CreateOp(kind);
    if (!op) return kPathOutOfMemory;
    if (PathStatus s = op->Load(cursor); s != kPathOk) return s;
    if (PathStatus s = AddOp(std::move(op)); s != kPathOk) return s;
  }
  // Leftover bytes make the input malformed, although by then every string and operation has been
  // added.
  return cursor.Left() == 0 ? kPathOk : kPathMalformed;
}

}  // namespace kesto
