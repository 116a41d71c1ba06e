#pragma once
// Record tests write through an archive into memory and read the bytes back.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Archive.h"

namespace kesto::testing {

inline std::vector<uint8_t> Store(const std::function<void(Archive&)>& write) {
  MemoryStream stream;
  {
    Archive ar(stream, Archive::store);
    write(ar);
    ar.Flush();
  }
  return stream.Bytes();
}

// Returns the bytes the reader left unread.
inline size_t Load(const std::vector<uint8_t>& bytes, const std::function<void(Archive&)>& read) {
  MemoryStream stream(bytes);
  Archive ar(stream, Archive::load);
  read(ar);
  return size_t(ar.Remaining());
}

// The cause a reader fails with, or `none` when it reads the bytes.
inline ArchiveException::Cause CauseOf(const std::vector<uint8_t>& bytes, const std::function<void(Archive&)>& read) {
  try {
    Load(bytes, read);
  } catch (const ArchiveException& e) {
    return e.m_cause;
  }
  return ArchiveException::none;
}

}  // namespace kesto::testing
