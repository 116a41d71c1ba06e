#pragma once
// Path descriptions: the editable, stored form of a motion path. The generic layer (CXxData) is an
// array of operations and a table of UTF-16 strings with a byte-array form of 32-bit words; CFxData
// holds the path operations of six kinds (quadratic, cubic, sine and cosine curves, arcs and nodes)
// that the path compiler turns into points.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kesto {

using PathStatus = int32_t;
constexpr PathStatus kPathOk = 0;
constexpr PathStatus kPathOutOfMemory = int32_t(0xA0019101u);
constexpr PathStatus kPathMalformed = int32_t(0xA001F103u);
inline bool PathFailed(PathStatus status) { return status < 0; }

// Reads 32-bit little-endian words from a byte array; every read checks the bytes left first.
class PathByteReader {
public:
  PathByteReader(const uint8_t* bytes, size_t length) : m_bytes(bytes), m_left(bytes ? length : 0) {}
  PathStatus ReadWord(int32_t& out);
  PathStatus ReadFloat(float& out);
  // The first byte of the next word, not consumed.
  PathStatus PeekByte(uint8_t& out) const;
  PathStatus ReadUnits(std::u16string& out, int32_t count);
  size_t Left() const { return m_left; }

private:
  const uint8_t* m_bytes;
  size_t m_left;
};

// The write buffer: a chain of blocks of 512 data bytes; a value may straddle two blocks.
class PathBlockBuffer {
public:
  static constexpr size_t kBlockSize = 512;
  struct Block {
    uint8_t data[kBlockSize];
    size_t free = kBlockSize;
  };
  PathStatus Write(const void* bytes, size_t count);
  PathStatus WriteWord(int32_t v);
  PathStatus WriteFloat(float v);
  size_t BlockCount() const { return m_blocks.size(); }
  const Block& BlockAt(size_t i) const { return *m_blocks[i]; }
  size_t Size() const;
  std::vector<uint8_t> Bytes() const;
  // Tests make the next block allocation fail.
  void FailNextAllocation() { m_failNext = true; }

private:
  std::vector<std::unique_ptr<Block>> m_blocks;
  bool m_failNext = false;
};

class CXxOp {
public:
  explicit CXxOp(int32_t kind) : m_kind(kind) {}
  virtual ~CXxOp() = default;
  virtual PathStatus Load(PathByteReader& cursor);
  virtual PathStatus Save(PathBlockBuffer& buffer) const;
  int32_t Kind() const { return m_kind; }
  int32_t m_value = 0;

protected:
  int32_t m_kind;
};

class CXxStringOp : public CXxOp {
public:
  CXxStringOp() : CXxOp(0) {}
  PathStatus Load(PathByteReader& cursor) override;
  PathStatus Save(PathBlockBuffer& buffer) const override;
  bool m_hasText = false;
  std::u16string m_text;
};

class CXxData {
public:
  CXxData();
  virtual ~CXxData();
  CXxData(const CXxData&) = delete;
  CXxData& operator=(const CXxData&) = delete;

  // An empty operation of a kind; the base makes none.
  virtual std::unique_ptr<CXxOp> CreateOp(int32_t kind) const {
    (void)kind;
    return nullptr;
  }
  // The index of an equal string; appended when `add` (a null text adds an entry without text). -1
  // when there is none and add is false.
  int FindOrAddString(const char16_t* text, bool add);
  PathStatus AddOp(std::unique_ptr<CXxOp> op);
  PathStatus AddString(std::unique_ptr<CXxStringOp> op);
  void Clear();

  size_t OpCount() const { return m_ops.size(); }
  const CXxOp* OpAt(size_t i) const { return m_ops[i].get(); }
  size_t StringCount() const { return m_strings.size(); }
  const CXxStringOp* StringAt(size_t i) const { return m_strings[i].get(); }
  size_t OpCapacity() const { return m_ops.capacity(); }
  size_t StringCapacity() const { return m_strings.capacity(); }

protected:
  std::vector<std::unique_ptr<CXxOp>> m_ops;
  std::vector<std::unique_ptr<CXxStringOp>> m_strings;
};

// One path operation. Kinds 0 quadratic, 1 cubic, 2 sine, 3 cosine, 4 arc, 5 node; plane 0 to 2, 3 a
// depth function; join 4 straight, 5 none, 6 curved.
class CFxOp : public CXxOp {
public:
  enum OpKind { kQuadratic = 0, kCubic = 1, kSine = 2, kCosine = 3, kArc = 4, kNode = 5 };
  enum Join { kJoinStraight = 4, kJoinNone = 5, kJoinCurved = 6 };
  static constexpr int32_t kDepthPlane = 3;
  explicit CFxOp(int32_t kind) : CXxOp(kind) {}
  PathStatus Load(PathByteReader& cursor) override;
  PathStatus Save(PathBlockBuffer& buffer) const override;
  float p[5] = {0, 0, 0, 0, 0};
  float start = 0, end = 0;
  int32_t plane = 0;
  int32_t join = kJoinCurved;
};

class CFxData : public CXxData {
public:
  static constexpr uint32_t kMagic = 0xD0DAD0DAu;
  CFxData() = default;
  // A copy of the source's path operations (not its strings), with this description's defaults.
  explicit CFxData(const CXxData& source);
  CFxData(const CFxData& source) : CFxData(static_cast<const CXxData&>(source)) {}

  std::unique_ptr<CXxOp> CreateOp(int32_t kind) const override;
  PathStatus AddQuadraticOp(float a, float b, float c, float start, float end);
  PathStatus AddCubicOp(float a, float b, float c, float d, float start, float end);
  PathStatus AddSineOp(float a, float b, float c, float d, float start, float end);
  PathStatus AddCosineOp(float a, float b, float c, float d, float start, float end);
  PathStatus AddArcOp(float xCenter, float yCenter, float radius, float aspect, float spiral, float start, float end);
  PathStatus AddNodeOp(float xCenter, float yCenter, float headExtent, float tailExtent, float rotation);
  // Reads the byte-array form; a failed read keeps the operations read so far.
  PathStatus Load(PathByteReader& cursor);

  const CFxOp* FxOpAt(size_t i) const { return dynamic_cast<const CFxOp*>(m_ops[i].get()); }
  int32_t m_defaultPlane = 0;
  int32_t m_defaultJoin = CFxOp::kJoinCurved;

private:
  PathStatus AddFx(int32_t kind, std::initializer_list<float> params, float start, float end);
};

}  // namespace kesto
