/*
 * Serves reads from the bytes already kept, then from the archive, and keeps what it takes so that
 * a rewind can serve it again.
 */
#include "elements/RecordReplay.h"

#include <algorithm>
#include <cstring>

namespace kesto {

size_t RecordReplay::Read(void* buffer, size_t count) {
  if (count == 0) return 0;  // an empty read may come with no buffer at all
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  if (m_pos < m_kept.size()) {
    done = std::min(count, m_kept.size() - m_pos);
    std::memcpy(out, m_kept.data() + m_pos, done);
    m_pos += done;
  }
  // With 2 kept bytes left and 6 asked for, up to 4 come from the archive; fewer if it runs short.
  const size_t fresh = size_t(std::min<uint64_t>(count - done, m_ar.Remaining()));
  if (fresh) {
    m_ar.Read(out + done, fresh);
    m_kept.insert(m_kept.end(), out + done, out + done + fresh);
    m_pos += fresh;
  }
  return done + fresh;
}

int32_t RecordReplay::ReadInt() {
  int32_t v = 0;
  ReadBytes(&v, sizeof v);
  return v;
}

void RecordReplay::ReadBytes(void* buffer, size_t count) {
  if (Remaining() < count || Read(buffer, count) != count)
    throw ArchiveException(ArchiveException::badFormat, "image record cut short");
}

}  // namespace kesto
