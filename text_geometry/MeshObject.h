#pragma once
// The indexed triangle mesh every 3D text object is made of: positions, normals and typed triangles,
// one material per triangle type, flags, the bounding box and the smoothing angle.
//
// Indices are 16-bit, so a mesh holds at most 65,535 positions and 65,535 normals (0xFFFF is "none").
// Operations that would need more refuse with a reason (GetLastGeometryError) instead of wrapping.

#include <cstdint>

#include <string>

#include "text_geometry/MaterialProperties.h"
#include "text_geometry/MeshTriangle.h"
#include "text_geometry/NamedObject.h"
#include "text_geometry/PolygonList.h"
#include "text_geometry/SVectorArray.h"

class CGL;
class CDrawingParameters;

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

  // Record (schema 2): named object, flags, smoothing angle, material format 6 (no materials), the
  // extend flag, then the normals, triangles and positions when flag bit 28 is set. The reader also
  // takes schema 1 and the older material formats 0-5.
  void Serialize(kesto::Archive& ar) override;
  void DeserializeVersion1(kesto::Archive& ar, int schema);

  static const kesto::ArchiveClass& RuntimeClass();
  const kesto::ArchiveClass& GetRuntimeClass() const override { return RuntimeClass(); }
  static kesto::ArchiveObject* CreateObject() { return new CMeshObject; }

  virtual int CalculateExtents();
  virtual int CalculateNormals();
  virtual int CalculateTriangles();
  virtual int ConstructMesh() { return 0; }

  // Drawing on the calling thread's render device. Each answers 1, or 0 when a run could not be drawn.
  virtual int DrawObject(CDrawingParameters* params);
  virtual int DrawRendered(CDrawingParameters* params);
  virtual int DrawOutline(CDrawingParameters* params);
  int DrawList(CDrawingParameters* params);
  int DrawRenderedList(CDrawingParameters* params);
  int DrawOutlineList(CDrawingParameters* params);
  // Index of the last triangle drawn; -1 when none could be.
  int DrawRenderedFace(CDrawingParameters* params, int index);
  int DrawRenderedQuadStrip(CDrawingParameters* params, int index);
  // Applies the material of triangle type t at a texture layer to the current device.
  int RealizeMaterial(int t, int layer);

  // Materials: one chain of texture layers per triangle type. Each answers 0 for an invalid type or
  // a missing layer, else 1. Colours, shininess and the colour flag live in layer 0.
  int SetMaterialColorProperty(int t, unsigned pname, const float rgba[4]);
  int GetMaterialColorProperty(int t, unsigned pname, float rgba[4]);
  int SetMaterialColorbool(int t, bool b);
  int GetMaterialColorbool(int t, bool* b);
  int SetMaterialShininessProperty(int t, float f);
  int GetMaterialShininessProperty(int t, float* f);
  int SetMaterialTextureType(int t, int type, int layer, bool keep);
  int GetMaterialTextureType(int t, int* type, int layer);
  int SetMaterialTextureFileName(int t, const std::string& name, int layer);
  int GetMaterialTextureFileName(int t, std::string* name, int layer);
  int SetMaterialTextureMapping(int t, unsigned v, int layer);
  int GetMaterialTextureMapping(int t, unsigned* v, int layer);
  int SetMaterialTextureGenMode(int t, unsigned v, int layer);
  int GetMaterialTextureGenMode(int t, unsigned* v, int layer);
  int SetMaterialTextureResizeX(int t, float v, int layer);
  int GetMaterialTextureResizeX(int t, float* v, int layer);
  int SetMaterialTextureResizeY(int t, float v, int layer);
  int GetMaterialTextureResizeY(int t, float* v, int layer);
  int SetMaterialTextureXOffset(int t, float v, int layer);
  int GetMaterialTextureXOffset(int t, float* v, int layer);
  int SetMaterialTextureYOffset(int t, float v, int layer);
  int GetMaterialTextureYOffset(int t, float* v, int layer);
  int SetMaterialTextureRotate(int t, float v, int layer);
  int GetMaterialTextureRotate(int t, float* v, int layer);
  // Stores the opacity 1 - percent / 100; the getter answers the stored opacity.
  int SetMaterialTextureTransparency(int t, float percent, int layer);
  int GetMaterialTextureTransparency(int t, float* opacity, int layer);
  int SetMaterialTextureReflection(int t, bool v, int layer);
  int GetMaterialTextureReflection(int t, bool* v, int layer);
  int SetMaterialTextureProjected(int t, bool v, int layer);
  int GetMaterialTextureProjected(int t, bool* v, int layer);
  int SetMaterialTextureHFlip(int t, bool v, int layer);
  int GetMaterialTextureHFlip(int t, bool* v, int layer);
  int SetMaterialTextureVFlip(int t, bool v, int layer);
  int GetMaterialTextureVFlip(int t, bool* v, int layer);
  int SetMaterialTextureMethod(int t, int v, int layer);
  int GetMaterialTextureMethod(int t, int* v, int layer);
  int SetMaterialTextureAnchors(int t, const AnchorInformation* anchors, int count, int layer);
  int GetMaterialTextureAnchors(int t, AnchorInformation* anchors, int* count, int layer);
  int SetExtendFaceTextureToAll(bool b, int t, int layer);
  int GetExtendFaceTextureToAll(bool* b, int t, int layer);
  int GetMaterialTextureIsLoaded(int t, bool* b, int layer);
  int GetMaterialTextureProperty(int t, std::string* name, int* bytesPerPixel, bool* rgbOrder, int layer);
  // Loads a layer's texture from an image (or the live video input by its source name) on the current
  // device; a layer may be added directly after the last one.
  int SetMaterialTextureProperty(int t, const std::string& name, const _AUX_RGBImageRec* image, int bytesPerPixel,
                                 bool rgbOrder, int layer, MaterialProperties* record);
  int RemoveTexture(int t, int layer, MaterialProperties* record);
  int GetTextureCount(int t);
  // The layer n steps along the chain of t; null when there is none.
  MaterialProperties* GetMaterialLayer(int t, int layer);

  bool GenerateTexture(int t, CGL* device, MaterialProperties* record);
  bool GenerateVidTexture(int t, CGL* device, MaterialProperties* record);
  int RealizeTexture(int t, MaterialProperties* record);

  static constexpr const char* kVideoInputName = "Quon Video Input";
  static MaterialProperties* NewMaterial();
  static void InitMaterial(MaterialProperties* record);
  static MaterialProperties* IndexMatList(MaterialProperties* first, int n);
  static int GetPow2(int n);
  // Each dimension raised to a power of two (at most 4096) and divided; (0, 0) for a negative one.
  static void NextPower2(const int size[2], unsigned divisor, int out[2]);
  // Frees a layer's image, texture name cell and video handle (not the GL texture itself).
  static void ReleaseLayerResources(MaterialProperties* record);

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
  // Replaces the polygon list with an empty one (its head only).
  void NewPolygonList();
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
  // The per-triangle drawing values: plane constant, projection axis and, for smooth triangles, the
  // edge axis and gradient; `orient` also turns triangles to the winding their normal asks for.
  void PrepareTriangle(CMeshTriangle& tri, bool orient);
  // Removes a layer set to type 0 from its chain.
  void UpdateMatList(MaterialProperties* record, int t);
  void DestroyMaterialChains();
  void ReadMaterialFormat(kesto::Archive& ar, int format);
  void ReadLayerBlock(kesto::Archive& ar, MaterialProperties* layer, int format);
  static void FreeImageOf(MaterialProperties& m);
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
