#include "text_geometry/TTPolyContour.h"

using LineClassInterface::Line;

namespace {
CSVector ToSVector(const CVector& v) { return CSVector(float(v.x), float(v.y), float(v.z)); }
}  // namespace

TTPolyContour::TTPolyContour(const TTPolyContour& other)
    : m_firstVertex(other.m_firstVertex),
      m_flags(other.m_flags),
      m_lastVertex(other.m_lastVertex),
      m_vertexCount(other.m_vertexCount),
      m_vertices(other.m_vertices) {}

TTPolyContour& TTPolyContour::operator=(const TTPolyContour& other) {
  m_firstVertex = other.m_firstVertex;
  m_flags = other.m_flags;
  m_lastVertex = other.m_lastVertex;
  m_vertexCount = other.m_vertexCount;
  m_vertices = other.m_vertices;
  return *this;
}

void TTPolyContour::SetFirstVertexIndex(int n) {
  m_firstVertex = n;
  m_vertexCount = m_lastVertex - m_firstVertex + 1;
}

void TTPolyContour::SetLastVertexIndex(int n) {
  m_lastVertex = n;
  m_vertexCount = m_lastVertex - m_firstVertex + 1;
}

bool TTPolyContour::InRange(int i) const {
  if (!m_vertices || i < 0 || i >= m_vertexCount) return false;
  int index = m_firstVertex + i;
  return index >= 0 && index < m_vertices->GetSize();
}

Vertex* TTPolyContour::GetVertexElement(int i) const {
  return InRange(i) ? m_vertices->GetElement(m_firstVertex + i) : nullptr;
}

Vertex TTPolyContour::GetVertex(int i) const {
  const Vertex* v = GetVertexElement(i);
  return v ? *v : Vertex();
}

void TTPolyContour::SetVertex(int i, const Vertex& v) {
  if (m_vertices && i >= 0 && m_firstVertex + i >= 0) m_vertices->SetAtGrow(m_firstVertex + i, v);
}

CSVector TTPolyContour::GetVertexOutlinePoint(int i) const {
  const Vertex* v = GetVertexElement(i);
  return v ? ToSVector(v->GetPoint()) : CSVector(0, 0, 0);
}

int TTPolyContour::SetVertexPoint(int i, const CSVector& p) {
  Vertex* v = GetVertexElement(i);
  if (!v) return 0;
  v->SetPoint(CVector(p));
  return 1;
}

CSVector TTPolyContour::GetVertexNormal(int i) const {
  const Vertex* v = GetVertexElement(i);
  return v ? ToSVector(v->GetNormal(Vertex::BothEdges)) : CSVector(0, 0, 0);
}

int TTPolyContour::GetNextVertexIndex(int i) const {
  int n = m_vertexCount;
  if (i < 0 || i > n - 1) return -1;
  return i == n - 1 ? 0 : i + 1;
}

int TTPolyContour::GetPreviousVertexIndex(int i) const {
  int n = m_vertexCount;
  if (i < 0 || i > n - 1) return -1;
  return i == 0 ? n - 1 : i - 1;
}

Vertex* TTPolyContour::GetNextVertexElement(int i) const { return GetVertexElement(GetNextVertexIndex(i)); }

Vertex* TTPolyContour::GetPreviousVertexElement(int i) const {
  return GetVertexElement(GetPreviousVertexIndex(i));
}

Vertex TTPolyContour::GetNextVertex(int i) const { return GetVertex(GetNextVertexIndex(i)); }

Vertex TTPolyContour::GetPreviousVertex(int i) const { return GetVertex(GetPreviousVertexIndex(i)); }

CSVector TTPolyContour::GetNextVertexOutlinePoint(int i) const {
  return GetVertexOutlinePoint(GetNextVertexIndex(i));
}

CSVector TTPolyContour::GetPreviousVertexOutlinePoint(int i) const {
  return GetVertexOutlinePoint(GetPreviousVertexIndex(i));
}

Line TTPolyContour::GetEdge(int i) const {
  int next = GetNextVertexIndex(i);
  if (!InRange(i) || !InRange(next)) return Line();
  return Line(GetVertexOutlinePoint(i), GetVertexOutlinePoint(next));
}
