/*
 * Builds the side surface of an extruded character: the corner strips at the front and back faces
 * and the wall between them. ConstructCornerAndEdgeTriangles picks the strips for the corner style
 * and location, and each builder describes a strip as a Band of two rails, a rail being a contour
 * position, a height and a kind of normal. BuildBands walks the glyph's contours and turns each
 * segment into a quad of two triangles. The builders add to the mesh's shared vertex, normal and
 * triangle arrays, so the hash tables must exist beforehand. Running out of indices is noted in
 * m_indexOverflow, which the caller checks at the end.
 */
#include "text_geometry/CharacterObject.h"

namespace {

using Rail = CCharacterObject::Rail;
using Position = CCharacterObject::Position;
using NormalKind = CCharacterObject::NormalKind;

const CSVector kFront(0, 0, 1);
const CSVector kBack(0, 0, -1);

// A fixed normal is the same at each vertex of the rail, as a flat face needs; Along takes it from
// the contour instead and leaves the fixed vector unused.
Rail Fixed(Position p, float z, const CSVector& n) { return Rail{p, z, NormalKind::Fixed, n}; }
Rail Along(Position p, float z, NormalKind kind) { return Rail{p, z, kind, CSVector(0, 0, 0)}; }

CSVector ToSingle(const CVector& v) { return CSVector(float(v.x), float(v.y), float(v.z)); }

// The edge argument selects the side of the vertex the normal belongs to, so a sharp contour
// corner can have different normals on its two segments.
CSVector RailNormal(const Rail& rail, const Vertex& v, Vertex::Edges e) {
  switch (rail.normal) {
    case NormalKind::Fixed:
      return rail.fixed;
    case NormalKind::Edge:
      return ToSingle(v.GetEdgeNormal(e));
    case NormalKind::InwardEdge:
      return -ToSingle(v.GetEdgeNormal(e));
    case NormalKind::BevelFront:
      return ToSingle(v.GetBevelNormal(Vertex::FrontFace, e));
    case NormalKind::BevelBack:
      return ToSingle(v.GetBevelNormal(Vertex::BackFace, e));
  }
  return rail.fixed;
}

// The contour gives x and y and the rail gives z. bevelPoint and roundPoint are full positions
// only if CalculateVertexPoints ran with the matching apply flag, so a band has to set the flag
// for the positions its rails use.
CSVector RailPoint(const Rail& rail, const tagVERTEXPOINTS& points) {
  const CVector& p = rail.position == Position::Outline ? points.point
                     : rail.position == Position::Bevel ? points.bevelPoint
                                                        : points.roundPoint;
  return CSVector(float(p.x), float(p.y), rail.z);
}

}  // namespace

// Lays one quad per contour segment between the band's two rails. Heights, winding and normals
// come from the band, so one loop serves flat rings, slopes, curves and walls.
int CCharacterObject::BuildBands(CGlyph* glyph, const ExtrusionData& parameters, const Band& band) {
  if (!glyph) return 0;
  const bool flat = band.flat;
  auto position = [&](const CSVector& p) {
    int i = AddVertexHash(p);
    // A failed add stores index 0 and sets the flag. Building goes on with a usable number, and
    // ConstructMesh throws the result away afterwards.
    if (i < 0) m_indexOverflow = true;
    return uint16_t(i < 0 ? 0 : i);
  };
  auto normal = [&](const CSVector& n) {
    int i = AddNormalHash(n);
    if (i < 0) m_indexOverflow = true;
    return uint16_t(i < 0 ? 0 : i);
  };

  const TTPolyContourArray& contours = glyph->GetContours();
  for (int c = 0; c < contours.GetSize(); ++c) {
    const TTPolyContour& contour = contours.ElementAt(c);
    const int n = contour.GetVertexCount();
    // Skipping here also keeps MarkLastTriangle below from marking a triangle of an earlier
    // contour a second time.
    if (n == 0) continue;
    for (int j = 0; j < n; ++j) {
      const Vertex* here = contour.GetVertexElement(j);
      const Vertex* next = contour.GetNextVertexElement(j);
      if (!here || !next) continue;
      tagVERTEXPOINTS a, b;
      // Both ends are calculated for the segment they share: the next edge of this vertex is the
      // previous edge of the next one. With the other side, the offset would belong to a
      // neighbouring segment.
      CalculateVertexPoints(parameters, here, &a, band.applyBevel, band.applyRound, Vertex::NextEdge);
      CalculateVertexPoints(parameters, next, &b, band.applyBevel, band.applyRound, Vertex::PreviousEdge);
      // [rail][vertex]: rail 0 first, 1 second; vertex 0 is j, 1 the next one.
      uint16_t pos[2][2], nor[2][2];
      const Rail* rails[2] = {&band.first, &band.second};
      for (int r = 0; r < 2; ++r) {
        pos[r][0] = position(RailPoint(*rails[r], a));
        pos[r][1] = position(RailPoint(*rails[r], b));
        nor[r][0] = normal(RailNormal(*rails[r], *here, Vertex::NextEdge));
        nor[r][1] = normal(RailNormal(*rails[r], *next, Vertex::PreviousEdge));
      }
      // Corners as (rail, vertex) pairs.
      const int forward[2][3][2] = {{{1, 0}, {0, 0}, {0, 1}}, {{0, 1}, {1, 1}, {1, 0}}};
      // Both tables split the quad along the same diagonal, and the second swaps the first two
      // corners of each triangle. For a segment from (0,0) to (1,0) with the first rail at z 1 and
      // the second at z 0, forward gives (0,0,0), (0,0,1), (1,0,1), which faces +y, left of the
      // direction of travel. Reversed faces right.
      const int reversed[2][3][2] = {{{0, 0}, {1, 0}, {0, 1}}, {{1, 1}, {0, 1}, {1, 0}}};
      const auto& corners = band.reversed ? reversed : forward;
      uint16_t quadNormal = 0;
      for (int k = 0; k < 2; ++k) {
        CMeshTriangle t;
        t.m_type = band.type;
        t.m_drawMode = flat ? 2 : 3;
        for (int v = 0; v < 3; ++v) {
          t.m_vertices[v] = pos[corners[k][v][0]][corners[k][v][1]];
          t.m_vertexNormals[v] = nor[corners[k][v][0]][corners[k][v][1]];
        }
        if (flat) {
          // The normals of a flat band are fixed and equal, so the first one serves as the face
          // normal and none has to be calculated.
          t.m_faceNormal = t.m_vertexNormals[0];
          t.ClearSmooth();
        } else {
          // Calculated after the vertices are filled in, because it works from the triangle.
          // Unless the band asks for one per triangle, the second triangle reuses the normal of
          // the first, so the quad counts as one plane.
          if (k == 0 || band.faceNormalPerTriangle) {
            int face = CalculateTriangleFaceNormal(t);
            if (face < 0) m_indexOverflow = true;
            quadNormal = uint16_t(face < 0 ? 0 : face);
          }
          t.m_faceNormal = quadNormal;
          t.CheckSmooth();
        }
        TrianglesAdd(t);
      }
    }
    // Here each contour ends its own run. Flat bands leave the mark to
    // ConstructFlatCornerTriangles, which sets it once after the last contour.
    if (!flat) MarkLastTriangle(1);
  }
  return 1;
}

// Fills the ring between the outline and the bevel outline at one height. The normal has to be
// exactly kFront or kBack: a z of -1 chooses the reversed winding, so that the triangles face the
// way the normal points.
int CCharacterObject::ConstructFlatCornerTriangles(CGlyph* glyph, const ExtrusionData& parameters,
                                                   const CSVector& n, float z) {
  if (!glyph) return 0;
  if (glyph->GetContourCount() == 0) return 1;
  Band band{Fixed(Position::Outline, z, n), Fixed(Position::Bevel, z, n), n.z == -1.0f, TriangleCorners,
            true, false, false, true};
  BuildBands(glyph, parameters, band);
  MarkLastTriangle(1);
  return 1;
}

// One sloping band per chosen face, with the bevel normal on both rails. The back band lists its
// rails from the back face inward, upward in z where the front goes downward, so its winding is
// reversed to keep facing outward.
int CCharacterObject::ConstructBevelledCornerTriangles(CGlyph* glyph, const ExtrusionData& p, int front, int back) {
  if (!glyph) return 0;
  if (front) {
    Band band{Along(Position::Outline, p.m_frontFaceHeight, NormalKind::BevelFront),
              Along(Position::Bevel, p.m_frontCornerHeight, NormalKind::BevelFront), false, TriangleCorners,
              true, false, false, false};
    BuildBands(glyph, p, band);
  }
  if (back) {
    Band band{Along(Position::Outline, p.m_backFaceHeight, NormalKind::BevelBack),
              Along(Position::Bevel, p.m_backCornerHeight, NormalKind::BevelBack), true, TriangleCorners,
              true, false, false, false};
    BuildBands(glyph, p, band);
  }
  return 1;
}

// Approximates a convex quarter round by two bands that meet at the round point. The normals run
// from the face normal over the bevel normal to the edge normal, so shading passes smoothly from
// the face into the wall. Each triangle gets its own face normal.
int CCharacterObject::ConstructOuterRoundedCornerTriangles(CGlyph* glyph, const ExtrusionData& p, int front,
                                                          int back) {
  if (!glyph) return 0;
  if (AddNormalHash(kFront) < 0 || AddNormalHash(kBack) < 0) m_indexOverflow = true;
  if (front) {
    Band a{Fixed(Position::Outline, p.m_frontFaceHeight, kFront),
           Along(Position::Round, p.m_frontOuterRoundHeight, NormalKind::BevelFront), false, TriangleCorners,
           false, true, true, false};
    Band b{Along(Position::Round, p.m_frontOuterRoundHeight, NormalKind::BevelFront),
           Along(Position::Bevel, p.m_frontCornerHeight, NormalKind::Edge), false, TriangleCorners,
           true, true, true, false};
    BuildBands(glyph, p, a);
    BuildBands(glyph, p, b);
  }
  if (back) {
    Band a{Fixed(Position::Outline, p.m_backFaceHeight, kBack),
           Along(Position::Round, p.m_backOuterRoundHeight, NormalKind::BevelBack), true, TriangleCorners,
           false, true, true, false};
    Band b{Along(Position::Round, p.m_backOuterRoundHeight, NormalKind::BevelBack),
           Along(Position::Bevel, p.m_backCornerHeight, NormalKind::Edge), true, TriangleCorners,
           true, true, true, false};
    BuildBands(glyph, p, a);
    BuildBands(glyph, p, b);
  }
  return 1;
}

// The concave counterpart: the normals run the other way, from the edge normal at the outline to
// the face normal at the bevel outline, and the heights are those of the inner round point.
int CCharacterObject::ConstructInnerRoundedCornerTriangles(CGlyph* glyph, const ExtrusionData& p, int front,
                                                          int back) {
  if (!glyph) return 0;
  if (AddNormalHash(kFront) < 0 || AddNormalHash(kBack) < 0) m_indexOverflow = true;
  if (front) {
    Band a{Along(Position::Outline, p.m_frontFaceHeight, NormalKind::Edge),
           Along(Position::Round, p.m_frontInnerRoundHeight, NormalKind::BevelFront), false, TriangleCorners,
           false, true, true, false};
    Band b{Along(Position::Round, p.m_frontInnerRoundHeight, NormalKind::BevelFront),
           Fixed(Position::Bevel, p.m_frontCornerHeight, kFront), false, TriangleCorners, true, true, true, false};
    BuildBands(glyph, p, a);
    BuildBands(glyph, p, b);
  }
  if (back) {
    Band a{Along(Position::Outline, p.m_backFaceHeight, NormalKind::Edge),
           Along(Position::Round, p.m_backInnerRoundHeight, NormalKind::BevelBack), true, TriangleCorners,
           false, true, true, false};
    Band b{Along(Position::Round, p.m_backInnerRoundHeight, NormalKind::BevelBack),
           Fixed(Position::Bevel, p.m_backCornerHeight, kBack), true, TriangleCorners, true, true, true, false};
    BuildBands(glyph, p, a);
    BuildBands(glyph, p, b);
  }
  return 1;
}

// The wall between z0 and z1, facing away from the solid. A nonzero offset puts it on the bevel
// outline, otherwise it stands on the glyph's own outline. z1 must be the upper height, since the
// winding counts on the first rail lying higher.
int CCharacterObject::ConstructOuterEdgeTriangles(CGlyph* glyph, const ExtrusionData& p, int offset, float z0,
                                                 float z1) {
  if (!glyph) return 0;
  Position on = offset ? Position::Bevel : Position::Outline;
  Band band{Along(on, z1, NormalKind::Edge), Along(on, z0, NormalKind::Edge), false, TriangleEdges,
            offset != 0, false, false, false};
  return BuildBands(glyph, p, band);
}

// The same wall seen from the other side: negated normals and reversed winding go together. Raised
// rims need it where they look back over the letter's face.
int CCharacterObject::ConstructInnerEdgeTriangles(CGlyph* glyph, const ExtrusionData& p, int offset, float z0,
                                                 float z1) {
  if (!glyph) return 0;
  Position on = offset ? Position::Bevel : Position::Outline;
  Band band{Along(on, z1, NormalKind::InwardEdge), Along(on, z0, NormalKind::InwardEdge), true, TriangleEdges,
            offset != 0, false, false, false};
  return BuildBands(glyph, p, band);
}

int CCharacterObject::ConstructCornerAndEdgeTriangles(CGlyph* glyph, const ExtrusionData& p) {
  if (!glyph) return 0;
  const float F = p.m_frontFaceHeight, B = p.m_backFaceHeight, c = p.m_cornerDepth;
  // Location 0 means front only, 1 back only and 2 both; a value that is neither FrontFaceOnly nor
  // BothFaces counts as back only.
  const int location = m_cornerLocation == FrontFaceOnly ? 0 : (m_cornerLocation == BothFaces ? 2 : 1);
  const bool front = location != 1, back = location != 0;
  switch (m_cornerStyle) {
    case SquareCorners:
      ConstructOuterEdgeTriangles(glyph, p, 0, B, F);
      break;
    case BevelCorners:
    case OuterRoundCorners:
    case InnerRoundCorners:
      if (m_cornerStyle == BevelCorners) ConstructBevelledCornerTriangles(glyph, p, front, back);
      if (m_cornerStyle == OuterRoundCorners) ConstructOuterRoundedCornerTriangles(glyph, p, front, back);
      if (m_cornerStyle == InnerRoundCorners) ConstructInnerRoundedCornerTriangles(glyph, p, front, back);
      // With a corner on one face only, the other face still has to reach the bevel outline where
      // the wall stands. A flat ring closes that gap.
      if (location == 0) ConstructFlatCornerTriangles(glyph, p, kBack, B);
      if (location == 1) ConstructFlatCornerTriangles(glyph, p, kFront, F);
      // The wall gives up the corner depth where a corner was built. With F 0.5, B -0.5 and c 0.1
      // it runs from -0.4 to 0.4 for both faces, and from -0.5 to 0.4 for the front only.
      ConstructOuterEdgeTriangles(glyph, p, 1, back ? B + c : B, front ? F - c : F);
      break;
    case StepDownCorners:
      if (location == 0) {
        ConstructFlatCornerTriangles(glyph, p, kFront, F - c);
        ConstructFlatCornerTriangles(glyph, p, kBack, B);
        ConstructOuterEdgeTriangles(glyph, p, 0, F - c, F);
        ConstructOuterEdgeTriangles(glyph, p, 1, B, F - c);
      } else if (location == 1) {
        ConstructFlatCornerTriangles(glyph, p, kFront, F);
        ConstructFlatCornerTriangles(glyph, p, kBack, B + c);
        ConstructOuterEdgeTriangles(glyph, p, 0, B, B + c);
        ConstructOuterEdgeTriangles(glyph, p, 1, B + c, F);
      } else {
        // With F 0.5, B -0.5 and c 0.1 the ledges lie at 0.4 and -0.4, short walls on the outline
        // join them to the faces at 0.5 and -0.5, and the outer wall spans -0.4 to 0.4.
        ConstructFlatCornerTriangles(glyph, p, kFront, F - c);
        ConstructFlatCornerTriangles(glyph, p, kBack, B + c);
        ConstructOuterEdgeTriangles(glyph, p, 0, F - c, F);
        ConstructOuterEdgeTriangles(glyph, p, 0, B, B + c);
        ConstructOuterEdgeTriangles(glyph, p, 1, B + c, F - c);
      }
      break;
    case StepUpCorners:
      if (location == 0) {
        ConstructFlatCornerTriangles(glyph, p, kFront, F + c);
        ConstructFlatCornerTriangles(glyph, p, kBack, B);
        ConstructInnerEdgeTriangles(glyph, p, 0, F, F + c);
        ConstructOuterEdgeTriangles(glyph, p, 1, B, F + c);
      } else if (location == 1) {
        ConstructFlatCornerTriangles(glyph, p, kFront, F);
        ConstructFlatCornerTriangles(glyph, p, kBack, B - c);
        ConstructInnerEdgeTriangles(glyph, p, 0, B - c, B);
        ConstructOuterEdgeTriangles(glyph, p, 1, B - c, F);
      } else {
        // With the same numbers the rims lie at 0.6 and -0.6, beyond the faces. Inner walls from
        // 0.5 to 0.6 and from -0.6 to -0.5 lead up to them, and the outer wall covers -0.6 to 0.6.
        ConstructFlatCornerTriangles(glyph, p, kFront, F + c);
        ConstructFlatCornerTriangles(glyph, p, kBack, B - c);
        ConstructInnerEdgeTriangles(glyph, p, 0, F, F + c);
        ConstructInnerEdgeTriangles(glyph, p, 0, B - c, B);
        ConstructOuterEdgeTriangles(glyph, p, 1, B - c, F + c);
      }
      break;
    default:
      break;
  }
  return 1;
}
