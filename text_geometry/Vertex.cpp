/*
 * Turns the two edge normals stored at an outline vertex into the normals and offset points of a
 * bevel or rounded corner. Both edge normals must be set before CalculateVertex, because the bevel
 * scale and Interior flag it derives feed GetBevelPoint, and the two round points are fractions of
 * that point.
 */
#include "text_geometry/Vertex.h"

#include <cmath>

const CVector Vertex::FrontFaceNormal(0, 0, 1);
const CVector Vertex::BackFaceNormal(0, 0, -1);

void Vertex::SetNormal(const CVector& n, int edges) {
  if (edges == PreviousEdge)
    m_previousEdgeNormal = n;
  else if (edges == NextEdge)
    m_nextEdgeNormal = n;
  else
    m_vertexNormal = n;
}

CVector Vertex::GetNormal(int edges) const {
  if (edges == PreviousEdge) return m_previousEdgeNormal;
  if (edges == NextEdge) return m_nextEdgeNormal;
  return m_vertexNormal;
}

void Vertex::CalculateVertex() {
  CVector mean = (m_previousEdgeNormal + m_nextEdgeNormal) / 2.0;
  mean.Normalize();  // a zero mean (opposite edges) stays zero
  m_vertexNormal = mean;
  double d = std::fabs(mean.Dot(m_nextEdgeNormal));
  // d is the cosine of half the turn: a right-angled corner gives 0.7071 and a scale of 1.414,
  // which keeps the bevel parallel to both edges.
  if (d < 0.25) d = 0.25;
  m_bevelScale = 1.0 / d;
  // At exactly 90 degrees d is 0.7071, just above 0.707, so the flag needs a sharper turn.
  if (m_previousEdgeNormal.Cross(m_nextEdgeNormal).z > 0 && d < 0.707)
    SetInterior();
  else
    ClearInterior();
}

CVector Vertex::BaseNormal(int edges) const {
  if (!IsInterior() && ShouldUseThisNormal()) return m_vertexNormal;
  return edges == PreviousEdge ? m_previousEdgeNormal : m_nextEdgeNormal;
}

CVector Vertex::GetEdgeNormal(int edges) const { return BaseNormal(edges); }

CVector Vertex::GetBevelNormal(int faces, int edges) const {
  CVector base = BaseNormal(edges);
  CVector other = base;
  if (faces == BackFace)
    other = BackFaceNormal;
  else if (faces == FrontFace)
    other = FrontFaceNormal;
  CVector n = (base + other) / 2.0;
  n.Normalize();
  return n;
}

CVector Vertex::GetBevelPoint(double depth, int edges) const {
  // Each side gets its own offset point here, instead of the shared mitre.
  if (IsInterior()) return (edges == PreviousEdge ? m_previousEdgeNormal : m_nextEdgeNormal) * depth;
  return m_vertexNormal * m_bevelScale * depth;  // a mitre, at most four times the depth
}

CVector Vertex::GetInnerRoundPoint(double depth, int edges) const {
  return GetBevelPoint(depth, edges) * (1.0 - 0.7071);
}

CVector Vertex::GetOuterRoundPoint(double depth, int edges) const {
  return GetBevelPoint(depth, edges) * 0.7071;
}
