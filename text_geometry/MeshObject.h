#pragma once
// The indexed triangle mesh every 3D text object is made of: positions, normals and typed triangles,
// one material per triangle type, flags, the bounding box and the smoothing angle.
//
// Indices are 16-bit, so a mesh holds at most 65,535 positions and 65,535 normals (0xFFFF is "none").
// Operations that would need more refuse with a reason (GetLastGeometryError) instead of wrapping.

#include <cstdint>

#include "text_geometry/MaterialProperties.h"
#include "text_geometry/MeshTriangle.h"
#include "text_geometry/NamedObject.h"
#include "text_geometry/PolygonList.h"
#include "text_geometry/SVectorArray.h"

class CMeshObject : public CNamedObject {
public:
  static constexpr UINT kSchema = 2;
  static constexpr int kMaximumIndexedVectors = 0xFFFF;

  enum Flags : uint32_t {
    Hidden = 0x1,
    Shadow = 0x2,
    BoundsCalculated = 0x4,
    NormalsCalculated = 0x8,
    SaveMesh = 0x10000000,
  };

  CMeshObject();
  // Names and the limited settings; arrays, materials and polygon list start empty or default.
  CMeshObject(const CMeshObject& other);
  // Names and the limited settings; the target keeps its own arrays, materials and extents.
  CMeshObject& operator=(const CMeshObject& other);
  ~CMeshObject() override;

  CNamedObject* Duplicate() const override { return new CMeshObject(*this); }

  // The mesh record with its material formats is not read or written by this build: refused with a
  // clear error rather than stored as a bare named object.
  void Serialize(kesto::Archive& ar) override;

  static const kesto::ArchiveClass& RuntimeClass();
  const kesto::ArchiveClass& GetRuntimeClass() const override { return RuntimeClass(); }
  static kesto::ArchiveObject* CreateObject() { return new CMeshObject; }

  virtual int CalculateExtents();
  virtual int CalculateNormals();
  virtual int CalculateTriangles();
  virtual int ConstructMesh() { return 0; }

  int IsHidden() const { return Test(Hidden); }
  void SetHidden() { m_flags |= Hidden; }
  void ClearHidden() { m_flags &= ~uint32_t(Hidden); }
  int IsShadow() const { return Test(Shadow); }
  void SetShadow() { m_flags |= Shadow; }
  void ClearShadow() { m_flags &= ~uint32_t(Shadow); }
  int AreBoundsCalculated() const { return Test(BoundsCalculated); }
  void SetBoundsCalculated() { m_flags |= BoundsCalculated; }
  void ClearBoundsCalculated() { m_flags &= ~uint32_t(BoundsCalculated); }
  int AreNormalsCalculated() const { return Test(NormalsCalculated); }
  void SetNormalsCalculated() { m_flags |= NormalsCalculated; }
  void ClearNormalsCalculated() { m_flags &= ~uint32_t(NormalsCalculated); }
  int ShouldSaveMesh() const { return Test(SaveMesh); }
  void SetSaveMesh() { m_flags |= SaveMesh; }
  void ClearSaveMesh() { m_flags &= ~uint32_t(SaveMesh); }
  uint32_t GetFlags() const { return m_flags; }
  void SetFlags(uint32_t flags) { m_flags = flags; }

  CSVectorArray* GetVerticies() { return &m_vertices; }
  const CSVectorArray* GetVerticies() const { return &m_vertices; }
  CSVectorArray* GetNormals() { return &m_normals; }
  const CSVectorArray* GetNormals() const { return &m_normals; }
  CMeshTriangleArray* GetTriangles() { return &m_triangles; }
  const CMeshTriangleArray* GetTriangles() const { return &m_triangles; }
  _plist* GetPolygonListPtr() const { return m_polygonList; }

  // Pointers into the arrays for one triangle; 0 (pointers null) when an index is out of range.
  int GetTriangleVerticies(const CMeshTriangle& tri, CSVector** a, CSVector** b, CSVector** c);
  int GetTriangleVertexNormals(const CMeshTriangle& tri, CSVector** a, CSVector** b, CSVector** c);
  int GetTriangleFaceNormal(const CMeshTriangle& tri, CSVector** n);

  float GetSmoothingAngle() const { return m_smoothingAngle; }
  void SetSmoothingAngle(float degrees) { m_smoothingAngle = degrees; }
  CSVector GetExtentMinimum() const { return m_extentMin; }
  CSVector GetExtentMaximum() const { return m_extentMax; }
  bool GetExtendFaceTextureToAll() const { return m_extendFaceTextureToAll; }
  void SetExtendFaceTextureToAll(bool extend) { m_extendFaceTextureToAll = extend; }
  // Layer 0 of a triangle type's material; null for an invalid type.
  MaterialProperties* GetMaterial(int type);

  void CopyAll(const CMeshObject& src);
  void CopyLimited(const CMeshObject& src);
  void CopyMesh(const CMeshObject& src);

  // Building: empties the arrays and the polygon list and starts the merge indexes of positions and
  // normals; while they exist, equal vectors share one index.
  void InitializeHashTables();
  void DestroyHashTables();
  // The 16-bit index of an equal vector already present, or of the one appended; -1 when the array
  // already holds as many vectors as a 16-bit index can reach.
  int AddVertexHash(const CSVector& v);
  int AddNormalHash(const CSVector& v);

  // Index (among the normals) of the normalised (C - B) x (A - B); -1 when it cannot be indexed.
  int CalculateTriangleFaceNormal(const CMeshTriangle& tri);
  // Resets position indices that point past the positions to 0; 0 when there are no triangles.
  int ValidateFaces();

protected:
  int Test(uint32_t bit) const { return (m_flags & bit) ? 1 : 0; }
  void DestroyPolygonList();
  bool TriangleIndicesValid(const CMeshTriangle& tri, int index, bool needFaceNormal) const;

  MaterialProperties m_materials[3];
  CSVector m_reserved[2];
  CSVector m_extentMin;
  CSVector m_extentMax;
  uint32_t m_flags = SaveMesh;
  CSVectorArray m_normals;
  float m_smoothingAngle = 30;
  CMeshTriangleArray m_triangles;
  CSVectorArray m_vertices;
  _plist* m_polygonList = nullptr;
  bool m_extendFaceTextureToAll = false;
};
