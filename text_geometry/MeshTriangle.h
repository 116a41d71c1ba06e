#pragma once
// One mesh triangle: three vertex indices and three vertex-normal indices into its mesh (16-bit, 0xFFFF
// meaning none), its face normal, type (faces, corners, edges) and the per-triangle values worked out
// for drawing; and the stored array of them.

#include <cstdint>

#include "platform/Archive.h"
#include "text_geometry/GrowableArray.h"
#include "text_geometry/SVector.h"

enum TriangleType : uint16_t { TriangleFaces = 0, TriangleCorners = 1, TriangleEdges = 2 };

inline bool IsValidTriangleType(int type) { return type >= 0 && type <= 2; }

constexpr uint16_t kNoIndex = 0xFFFF;

class CMeshTriangle : public kesto::ArchiveObject {
public:
  static constexpr UINT kSchema = 1;
  static constexpr uint32_t kSmooth = 0x1;
  static constexpr size_t kRecordBytes = 50;

  CMeshTriangle() = default;
  CMeshTriangle(const CMeshTriangle& other) = default;
  CMeshTriangle& operator=(const CMeshTriangle& other) = default;
  void Copy(const CMeshTriangle& other) { *this = other; }

  int IsSmooth() const { return (m_flags & kSmooth) ? 1 : 0; }
  void SetSmooth() { m_flags |= kSmooth; }
  void ClearSmooth() { m_flags &= ~kSmooth; }
  // Smooth unless every corner uses the face normal.
  void CheckSmooth();

  uint16_t* GetVertexArray() { return m_vertices; }
  const uint16_t* GetVertexArray() const { return m_vertices; }
  uint16_t* GetNormalArray() { return m_vertexNormals; }
  const uint16_t* GetNormalArray() const { return m_vertexNormals; }

  // Swaps corners i and j (one-based) with their vertex normals.
  void ReverseDirection(int i, int j);

  // Record (50 bytes): schema word 1, plane constant, projection axis, face normal index, flags, the
  // edge gradient as a vector record, draw mode, edge axis, type, vertex and vertex-normal indices.
  void Serialize(kesto::Archive& ar) override;
  void DeserializeVersion1(kesto::Archive& ar);

  static const kesto::ArchiveClass& RuntimeClass();
  const kesto::ArchiveClass& GetRuntimeClass() const override { return RuntimeClass(); }
  static kesto::ArchiveObject* CreateObject() { return new CMeshTriangle; }

  float m_planeConstant = 0;
  uint16_t m_projectionAxis = 0;
  uint16_t m_faceNormal = kNoIndex;
  uint32_t m_flags = 0;
  CSVector m_edgeGradient{0, 0, 0};
  int16_t m_drawMode = 0;
  uint16_t m_edgeAxis = 0;
  uint16_t m_type = kNoIndex;
  uint16_t m_vertices[3] = {kNoIndex, kNoIndex, kNoIndex};
  uint16_t m_vertexNormals[3] = {kNoIndex, kNoIndex, kNoIndex};
};

class CMeshTriangleArray : public kesto::ArchiveObject, public GrowableArray<CMeshTriangle> {
  using Base = GrowableArray<CMeshTriangle>;

public:
  static constexpr UINT kSchema = 1;

  CMeshTriangleArray() : Base(128) {}

  // Record: schema word 1, signed count, then the triangle records.
  void Serialize(kesto::Archive& ar) override;
  void DeserializeVersion1(kesto::Archive& ar);

  static const kesto::ArchiveClass& RuntimeClass();
  const kesto::ArchiveClass& GetRuntimeClass() const override { return RuntimeClass(); }
  static kesto::ArchiveObject* CreateObject() { return new CMeshTriangleArray; }
};
