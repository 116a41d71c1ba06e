#pragma once
// One outline vertex of a glyph contour: its point, the normals of the two edges that meet there,
// their mean, and the flags that decide how a bevel or rounded corner is built at it.

#include <cstdint>

#include "text_geometry/Vector.h"

class Vertex {
public:
  enum Edges { PreviousEdge = 1, BothEdges = 2, NextEdge = 3 };
  enum Faces { BackFace = 1, SideFace = 2, FrontFace = 3 };
  enum Flags : uint32_t { UseThisNormal = 0x1, Approximate = 0x2, Interior = 0x4 };

  static const CVector FrontFaceNormal;
  static const CVector BackFaceNormal;

  Vertex() = default;

  CVector GetPoint() const { return m_point; }
  void SetPoint(const CVector& p) { m_point = p; }

  void SetApproximate() { m_flags |= Approximate; }
  void ClearApproximate() { m_flags &= ~uint32_t(Approximate); }
  int IsApproximate() const { return (m_flags & Approximate) ? 1 : 0; }
  void SetInterior() { m_flags |= Interior; }
  void ClearInterior() { m_flags &= ~uint32_t(Interior); }
  int IsInterior() const { return (m_flags & Interior) ? 1 : 0; }
  void SetUseThisNormal() { m_flags |= UseThisNormal; }
  void ClearUseThisNormal() { m_flags &= ~uint32_t(UseThisNormal); }
  int ShouldUseThisNormal() const { return (m_flags & UseThisNormal) ? 1 : 0; }
  uint32_t GetFlags() const { return m_flags; }

  // PreviousEdge and NextEdge name the edge normals; any other value the vertex normal.
  void SetNormal(const CVector& n, int edges);
  CVector GetNormal(int edges) const;
  double GetBevelScale() const { return m_bevelScale; }

  CVector GetEdgeNormal(int edges) const;
  CVector GetBevelNormal(int faces, int edges) const;
  CVector GetBevelPoint(double depth, int edges) const;
  CVector GetInnerRoundPoint(double depth, int edges) const;
  CVector GetOuterRoundPoint(double depth, int edges) const;

  // Derives the vertex normal, the bevel scale and the Interior flag from the two edge normals.
  void CalculateVertex();

private:
  // The normal bevels start from: the named edge's, or the smooth one on a curve.
  CVector BaseNormal(int edges) const;

  double m_bevelScale = 0;
  uint32_t m_flags = 0;
  CVector m_nextEdgeNormal{0, 0, 0};
  CVector m_vertexNormal{0, 0, 0};
  CVector m_point{0, 0, 0};
  CVector m_previousEdgeNormal{0, 0, 0};
};
