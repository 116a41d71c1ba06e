#pragma once
// The memory file the document parks its scene in while the canvas's rendering context is exchanged:
// a file in memory that grows in steps of 16 MB, read and written through an archive.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Archive.h"

namespace kesto {

class CToggleFile : public ArchiveStream {
public:
  static constexpr size_t kGrowBytes = size_t(16) << 20;

  CToggleFile() = default;

  size_t Read(void* buffer, size_t count) override;
  void Write(const void* buffer, size_t count) override;
  // Bytes between the position and the end of the file.
  uint64_t Remaining() const override { return m_length - m_position; }

  // Sets the file's length (growing in whole steps); the position stays inside the file.
  void SetLength(size_t length);
  size_t GetLength() const { return m_length; }
  // The memory the file holds (a multiple of the growth step once it has grown).
  size_t GetCapacity() const { return m_bytes.size(); }
  void SeekToBegin() { m_position = 0; }
  // Moves inside the file (a position past the end stands at the end).
  void SetPosition(size_t position) { m_position = position < m_length ? position : m_length; }
  size_t GetPosition() const { return m_position; }
  const uint8_t* Data() const { return m_bytes.data(); }

private:
  void Reserve(size_t length);

  std::vector<uint8_t> m_bytes;
  size_t m_length = 0;
  size_t m_position = 0;
};

}  // namespace kesto
