/*
 * Puts a range check in front of the 16-bit index lists and adds reversal, ring navigation and
 * size accounting. A write of a single index goes through Fits first, so a refused one leaves the
 * list as it was. The neighbour lookups first find the neighbouring position, then read the index
 * stored there.
 */
#include "text_geometry/VertexIndexArray.h"

#include <string>

#include "text_geometry/GeometryError.h"

bool VertexIndexArray::Fits(int index) {
  if (index >= 0 && index <= kMaximumIndex) return true;
  ReportGeometryError("vertex index " + std::to_string(index) + " does not fit in 16 bits (0 to 65535)");
  return false;
}

int VertexIndexArray::SetAt(int i, int index) {
  if (!Fits(index)) return 0;
  Base::SetAt(i, uint16_t(index));
  return 1;
}

int VertexIndexArray::SetAtGrow(int i, int index) {
  if (!Fits(index)) return 0;
  Base::SetAtGrow(i, uint16_t(index));
  return 1;
}

int VertexIndexArray::InsertAt(int i, int index, int count) {
  if (!Fits(index)) return 0;
  Base::InsertAt(i, uint16_t(index), count);
  return 1;
}

int VertexIndexArray::Add(int index) {
  if (!Fits(index)) return -1;
  return Base::Add(uint16_t(index));
}

void VertexIndexArray::ReverseData() {
  if (m_size == 0) {
    m_data.reset();
    m_capacity = 0;
    return;
  }
  // The new buffer is exactly m_size long, so spare capacity is given up.
  std::unique_ptr<uint16_t[]> reversed(new uint16_t[m_size]);
  for (int k = 0; k < m_size; ++k) reversed[k] = m_data[m_size - 1 - k];
  m_data = std::move(reversed);
  m_capacity = m_size;
}

int VertexIndexPolyline::GetNextVertexIndex(int i) const {
  int n = GetSize();
  if (i < 0 || i > n - 1) return -1;
  return i == n - 1 ? 0 : i + 1;
}

int VertexIndexPolyline::GetPreviousVertexIndex(int i) const {
  int n = GetSize();
  if (i < 0 || i > n - 1) return -1;
  return i == 0 ? n - 1 : i - 1;
}

int VertexIndexPolyline::GetNextVertex(int i) const {
  int position = GetNextVertexIndex(i);
  // 0 is also a valid stored index; GetNextVertexIndex tells the two apart by its -1.
  return position < 0 ? 0 : GetAt(position);
}

int VertexIndexPolyline::GetPreviousVertex(int i) const {
  int position = GetPreviousVertexIndex(i);
  return position < 0 ? 0 : GetAt(position);
}

size_t VertexIndexPolygonArray::SizeOf() const {
  // Only the spare slots are counted here; the loop adds the used ones through their own SizeOf.
  size_t bytes = sizeof(*this) + size_t(GetCapacity() - GetSize()) * sizeof(VertexIndexPolygon);
  for (int i = 0; i < GetSize(); ++i) bytes += ElementAt(i).SizeOf();
  return bytes;
}
