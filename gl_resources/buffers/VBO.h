#pragma once
// The common base of the vertex buffers that hold an element's drawable geometry: one GL array buffer
// filled from an interleaved vertex array kept in memory, the edge table and face planes from which the
// object effects draw silhouettes, creases and shadow rays, and the buffer's record inside the owner
// element's record.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/WinTypes.h"
#include "scene/Matrix4x4.h"

namespace kesto {
class Archive;
class CPrimitive;
}  // namespace kesto

// One edge of the edge table: its end points and the faces on either side (-1 while no second face
// shares it).
struct VBOEdge {
  float first[3] = {0, 0, 0};
  float second[3] = {0, 0, 0};
  int32_t firstFace = 0;
  int32_t secondFace = -1;
};

class CVBO {
public:
  static constexpr int32_t kRecordVersion = 5;
  static constexpr float kNoLight = 999.0f;

  explicit CVBO(kesto::CPrimitive* owner);
  virtual ~CVBO();
  CVBO(const CVBO&) = delete;
  CVBO& operator=(const CVBO&) = delete;

  // Reads or writes the buffer's record; subclasses call it first and then store their own part.
  virtual void Serialize(kesto::Archive& ar);
  virtual HRESULT Build() = 0;
  virtual HRESULT Draw() = 0;
  virtual HRESULT BuildPlanes() { return E_NOTIMPL; }
  virtual HRESULT BuildEdgeTable() { return E_NOTIMPL; }
  virtual HRESULT BuildStrips() { return E_NOTIMPL; }
  virtual int GetFaceCount() { return -1; }
  virtual bool IsBuilt() { return false; }
  virtual bool StoresVertexData() { return false; }
  // Writes the owner's extent (min x, max x, min y, max y, min z, max z) from the vertex array.
  virtual bool UpdateBounds() { return false; }

  // (Re)creates the GL buffer from the vertex array with static-draw usage.
  void Upload();
  // Selects silhouette edges seen from a point light, or (any coordinate 999: no light) creases whose
  // faces' normals meet with |dot| at most `threshold`; with `extrude` each edge also gets its side quad
  // pushed away from the light to points at w = 0.
  void FindEdges(float x, float y, float z, float threshold, bool extrude);
  bool HasEdgeGeometry() const { return !m_planes.empty() && !m_edgeVertices.empty(); }

  // Floats per vertex of an interleaved format (0 outside GL_V2F to GL_T4F_C4F_N3F_V4F).
  static int FloatsPerVertex(unsigned format);

  kesto::CPrimitive* Owner() const { return m_owner; }
  unsigned GetBufferName() const { return m_buffer; }
  unsigned GetFormat() const { return m_format; }
  int32_t GetVertexCount() const { return m_vertexCount; }
  const std::vector<float>& Vertices() const { return m_vertices; }
  int32_t GetPrimitiveMode() const { return m_primitiveMode; }
  bool IsStripped() const { return m_stripped; }
  int32_t GetRecordVersion() const { return m_recordVersion; }
  const std::vector<std::unique_ptr<VBOEdge>>& Edges() const { return m_edges; }
  const std::vector<kesto::CPlane3>& Planes() const { return m_planes; }
  const std::vector<float>& EdgeVertices() const { return m_edgeVertices; }
  int32_t GetSelectedEdgeCount() const { return m_selectedEdges; }

  // The owner element's switch that puts the raw vertex array into the record (on for a new element).
  void SetGeometryInRecord(bool on) { m_geometryInRecord = on; }
  // Records of one element version store the vertex count in 16 bits.
  void SetShortVertexCount(bool on) { m_shortVertexCount = on; }

protected:
  void SetFormat(unsigned format) { m_format = format; }
  void SetVertices(std::vector<float> vertices, int32_t count);
  void AddEdge(const VBOEdge& edge) { m_edges.push_back(std::make_unique<VBOEdge>(edge)); }
  void ClearEdges();
  void SetPlanes(std::vector<kesto::CPlane3> planes) { m_planes = std::move(planes); }
  // Four homogeneous vertices per edge of the table, zero-filled.
  void AllocateEdgeVertices() { m_edgeVertices.assign(m_edges.size() * 16, 0.0f); }
  void SetStripped(bool stripped, int32_t mode) {
    m_stripped = stripped;
    m_primitiveMode = mode;
  }
  // The extent of the vertex positions, written into the owner's bounds; false without vertices.
  bool WriteExtent(int positionOffset);

  int32_t m_runCount = 1;

private:
  void ReadRecord(kesto::Archive& ar);
  void WriteRecord(kesto::Archive& ar);

  std::vector<std::unique_ptr<VBOEdge>> m_edges;
  bool m_stripped = false;
  kesto::CPrimitive* m_owner;
  unsigned m_buffer = 0;
  unsigned m_format = 0;
  std::vector<float> m_vertices;
  int32_t m_primitiveMode = 4;
  int32_t m_vertexCount = 0;
  int32_t m_recordVersion = kRecordVersion;
  std::vector<kesto::CPlane3> m_planes;
  std::vector<float> m_edgeVertices;
  int32_t m_selectedEdges = 0;
  bool m_geometryInRecord = true;
  bool m_shortVertexCount = false;
};
