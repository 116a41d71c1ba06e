#pragma once
// One character of a TrueType font as a closed, extruded 3D mesh: front and back faces shaped like
// the glyph, walls along every contour, and the corner treatment of the text object's style between
// a face and the walls. Triangles are typed faces, corners or edges, each with its own material.

#include <cstdint>

#include "text_geometry/ExtrusionData.h"
#include "text_geometry/Glyph.h"
#include "text_geometry/TextObject.h"

struct tagVERTEXPOINTS {
  CVector point;
  CVector bevelPoint;
  CVector roundPoint;
};

class CCharacterObject : public CTextObject {
public:
  static constexpr UINT kSchema = 1;

  CCharacterObject();
  CCharacterObject(const CCharacterObject& other);
  CCharacterObject& operator=(const CCharacterObject& other);
  ~CCharacterObject() override = default;

  CNamedObject* Duplicate() const override { return new CCharacterObject(*this); }
  static const kesto::ArchiveClass& RuntimeClass();
  const kesto::ArchiveClass& GetRuntimeClass() const override { return RuntimeClass(); }
  static kesto::ArchiveObject* CreateObject() { return new CCharacterObject; }

  // Record (schema 1): the text-object record, the advance width and the stored extra word. A record
  // without the mesh arrays is rebuilt from its font after reading.
  void Serialize(kesto::Archive& ar) override;
  void DeserializeVersion1(kesto::Archive& ar);

  void Copy(const CCharacterObject& other);
  void CopyTextObject(const CTextObject& other);
  float GetAdvanceWidth() const { return m_advanceWidth; }
  uint32_t GetStoredExtraWord() const { return m_storedExtra; }

  // Builds the mesh and refreshes the extents.
  virtual int ConstructObjectGeometry();
  // The whole construction; 0 (the previous mesh kept) when no glyph or no complete mesh could be made.
  int ConstructMesh() override;
  int CalculateNormals() override;
  int CalculateTriangles() override;

  // A new glyph for the character (the caller owns it), or null.
  CGlyph* ConstructGlyph();
  int CalculateAdvanceWidth(CGlyph* glyph, const ExtrusionData& parameters);
  int InitializeMeshArrays(CGlyph* glyph);
  int ConstructFaceTriangles(CGlyph* glyph, const ExtrusionData& parameters);
  int ConstructFaceVertex(unsigned short* index, const VertexIndexPolygon& polygon, int position, CGlyph* glyph,
                          const ExtrusionData& parameters, float z);
  int CalculateVertexPoints(const ExtrusionData& parameters, const Vertex* vertex, tagVERTEXPOINTS* points,
                            int applyBevel, int applyRound, Vertex::Edges e);
  int TrianglesAdd(CMeshTriangle triangle);

  int ConstructCornerAndEdgeTriangles(CGlyph* glyph, const ExtrusionData& parameters);
  int ConstructFlatCornerTriangles(CGlyph* glyph, const ExtrusionData& parameters, const CSVector& normal, float z);
  int ConstructBevelledCornerTriangles(CGlyph* glyph, const ExtrusionData& parameters, int front, int back);
  int ConstructOuterRoundedCornerTriangles(CGlyph* glyph, const ExtrusionData& parameters, int front, int back);
  int ConstructInnerRoundedCornerTriangles(CGlyph* glyph, const ExtrusionData& parameters, int front, int back);
  int ConstructOuterEdgeTriangles(CGlyph* glyph, const ExtrusionData& parameters, int offset, float z0, float z1);
  int ConstructInnerEdgeTriangles(CGlyph* glyph, const ExtrusionData& parameters, int offset, float z0, float z1);

  // Writes the mesh as Wavefront OBJ text; 0 for a null path or a file that cannot be written.
  int DumpObjectToOBJFile(const char* path);

  // The bands each outline segment gets from a corner style: square 1, bevel 3, the others 4 with
  // corners on one face and 5 with corners on both.
  static int BandsPerSegment(int style, int location);

  // Rails and bands of the corner and wall builders.
  enum class Position { Outline, Bevel, Round };
  enum class NormalKind { Fixed, Edge, InwardEdge, BevelFront, BevelBack };
  struct Rail {
    Position position;
    float z;
    NormalKind normal;
    CSVector fixed{0, 0, 0};
  };

private:
  struct Band {
    Rail first;
    Rail second;
    bool reversed;
    uint16_t type;
    bool applyBevel;
    bool applyRound;
    bool faceNormalPerTriangle;
    bool flat;  // a flat ring: one fixed normal, draw mode 2, one run for all contours
  };
  int BuildBands(CGlyph* glyph, const ExtrusionData& parameters, const Band& band);
  void MarkLastTriangle(int16_t mode);
  bool HasIndexOverflow() const { return m_indexOverflow; }

  float m_advanceWidth = 0;
  uint32_t m_storedExtra = 0;
  bool m_indexOverflow = false;  // a construction ran out of 16-bit indices
};
