#pragma once
// The smallest archive the engine's records need: bytes in a vector, read back from the start.

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

class ByteArchive {
public:
  ByteArchive() = default;  // storing
  explicit ByteArchive(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)), m_storing(false) {}

  bool IsStoring() const { return m_storing; }
  void Write(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    m_bytes.insert(m_bytes.end(), b, b + n);
  }
  void Read(void* p, size_t n) {
    if (n > Remaining()) throw std::out_of_range("read past the end");
    std::memcpy(p, m_bytes.data() + m_pos, n);
    m_pos += n;
  }
  uint64_t Remaining() const { return m_bytes.size() - m_pos; }
  const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
  std::vector<uint8_t> m_bytes;
  size_t m_pos = 0;
  bool m_storing = true;
};
