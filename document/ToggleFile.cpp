/*
 * Serves reads and writes from one shared position in a byte buffer whose size runs ahead of the
 * file's logical length.
 */
#include "document/ToggleFile.h"

#include <algorithm>
#include <cstring>

namespace kesto {

void CToggleFile::Reserve(size_t length) {
  if (length <= m_bytes.size()) return;
  // Rounds up to whole steps: 1 byte takes one step, 16 MB plus 1 byte takes two.
  const size_t steps = (length + kGrowBytes - 1) / kGrowBytes;
  m_bytes.resize(steps * kGrowBytes);
}

size_t CToggleFile::Read(void* buffer, size_t count) {
  const size_t n = std::min(count, m_length - m_position);
  if (n) std::memcpy(buffer, m_bytes.data() + m_position, n);
  m_position += n;
  return n;
}

void CToggleFile::Write(const void* buffer, size_t count) {
  if (count == 0) return;
  Reserve(m_position + count);
  std::memcpy(m_bytes.data() + m_position, buffer, count);
  m_position += count;
  m_length = std::max(m_length, m_position);
}

void CToggleFile::SetLength(size_t length) {
  Reserve(length);
  // Shrinking keeps the buffer, so old bytes may lie past the length; growing again must zero
  // them.
  if (length > m_length) std::fill(m_bytes.begin() + m_length, m_bytes.begin() + length, 0);
  m_length = length;
  m_position = std::min(m_position, m_length);
}

}  // namespace kesto
