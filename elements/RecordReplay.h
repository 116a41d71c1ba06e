#pragma once
// Reads a stretch of an archive so that it can be read again from its start: old image records decide
// what their pixel field held only after reading it. Every byte taken from the archive is kept until the
// replay ends; after a rewind the kept bytes are served first.

#include <cstdint>
#include <vector>

#include "platform/Archive.h"

namespace kesto {

class RecordReplay : public ArchiveStream {
public:
  explicit RecordReplay(Archive& ar) : m_ar(ar) {}
  size_t Read(void* buffer, size_t count) override;
  void Write(const void*, size_t) override {}
  uint64_t Remaining() const override { return (m_kept.size() - m_pos) + m_ar.Remaining(); }
  void Rewind() { m_pos = 0; }
  // True when no kept byte is waiting: the archive itself is at the replay's position.
  bool Drained() const { return m_pos == m_kept.size(); }

  // Little-endian values; a short read is the archive's bad-format error.
  int32_t ReadInt();
  void ReadBytes(void* buffer, size_t count);

private:
  Archive& m_ar;
  std::vector<uint8_t> m_kept;
  size_t m_pos = 0;
};

}  // namespace kesto
