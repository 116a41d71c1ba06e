/*
 * Stores and loads mesh triangles and keeps their smooth flag and corner order. An array record is
 * a count followed by complete triangle records, each with its own schema word, so the array's
 * reader calls the triangle's for every element. Writer and reader must list the fields in the
 * same order, and a change to their size must also reach kRecordBytes, which the count check
 * relies on.
 */
#include "text_geometry/MeshTriangle.h"

#include <string>
#include <utility>

using kesto::Archive;
using kesto::ArchiveException;

// Compares indices, not vectors: two equal normals stored under different indices still make the
// triangle smooth.
void CMeshTriangle::CheckSmooth() {
  bool flat = m_vertexNormals[0] == m_faceNormal && m_vertexNormals[1] == m_faceNormal &&
              m_vertexNormals[2] == m_faceNormal;
  if (flat)
    ClearSmooth();
  else
    SetSmooth();
}

// Swapping two corners turns the winding: (4, 5, 6) with i = 1 and j = 3 becomes (6, 5, 4). The
// face normal index stays as it was, and a position outside 1 to 3 changes nothing.
void CMeshTriangle::ReverseDirection(int i, int j) {
  if (i < 1 || i > 3 || j < 1 || j > 3) return;
  std::swap(m_vertices[i - 1], m_vertices[j - 1]);
  std::swap(m_vertexNormals[i - 1], m_vertexNormals[j - 1]);
}

void CMeshTriangle::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    ar << DWORD(kSchema) << m_planeConstant << WORD(m_projectionAxis) << WORD(m_faceNormal) << DWORD(m_flags);
    m_edgeGradient.Serialize(ar);
    ar << WORD(m_drawMode) << WORD(m_edgeAxis) << WORD(m_type);
    for (uint16_t v : m_vertices) ar << WORD(v);
    for (uint16_t n : m_vertexNormals) ar << WORD(n);
    return;
  }
  DWORD schema = 0;
  ar >> schema;
  if (schema != 1)
    throw ArchiveException(ArchiveException::badSchema,
                           "CMeshTriangle record has schema " + std::to_string(schema) + ", expected 1");
  DeserializeVersion1(ar);
}

void CMeshTriangle::DeserializeVersion1(Archive& ar) {
  WORD drawMode = 0;
  ar >> m_planeConstant >> m_projectionAxis >> m_faceNormal >> m_flags;
  m_edgeGradient.Serialize(ar);
  ar >> drawMode >> m_edgeAxis >> m_type;
  // Read as unsigned and then made signed, so a stored 0xFFFF comes back as -1.
  m_drawMode = int16_t(drawMode);
  for (uint16_t& v : m_vertices) ar >> v;
  for (uint16_t& n : m_vertexNormals) ar >> n;
}

const kesto::ArchiveClass& CMeshTriangle::RuntimeClass() {
  static const kesto::ArchiveClass cls{"CMeshTriangle", kSchema, &CMeshTriangle::CreateObject};
  return cls;
}

void CMeshTriangleArray::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    ar << DWORD(kSchema) << LONG(GetSize());
    for (int i = 0; i < GetSize(); ++i) ElementAt(i).Serialize(ar);
    return;
  }
  DWORD schema = 0;
  ar >> schema;
  if (schema != 1)
    throw ArchiveException(ArchiveException::badSchema,
                           "CMeshTriangleArray record has schema " + std::to_string(schema) + ", expected 1");
  DeserializeVersion1(ar);
}

void CMeshTriangleArray::DeserializeVersion1(Archive& ar) {
  LONG count = 0;
  // With 120 bytes left, a count of 2 passes (100 bytes) and 3 is refused (150 bytes).
  ar >> count;
  // Refused before anything is allocated: a count the bytes left cannot hold.
  if (count < 0 || uint64_t(count) * CMeshTriangle::kRecordBytes > ar.Remaining())
    throw ArchiveException(ArchiveException::badFormat,
                           "CMeshTriangleArray record claims " + std::to_string(count) +
                               " triangles, more than the " + std::to_string(ar.Remaining()) + " bytes left");
  SetSize(count);
  // A bad element throws out of this loop with the array already at its new size.
  for (int i = 0; i < count; ++i) ElementAt(i).Serialize(ar);
}

const kesto::ArchiveClass& CMeshTriangleArray::RuntimeClass() {
  static const kesto::ArchiveClass cls{"CMeshTriangleArray", kSchema, &CMeshTriangleArray::CreateObject};
  return cls;
}
