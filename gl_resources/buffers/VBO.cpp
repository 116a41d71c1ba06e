/*
 * Keeps interleaved vertices and an edge table in memory, copies the vertices into a GL array
 * buffer, and reads or writes the owner's record. Setting vertices changes only the memory copy,
 * so Upload has to follow before GL sees them. FindEdges needs both edges and planes; it packs the
 * edges it picks into the edge vertices and leaves their number in the selected count. Loading
 * takes the edges first, then any vertices, which it uploads and measures at once.
 */
#include "gl_resources/buffers/VBO.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "gl_resources/contexts/GLExtensions.h"
#include "gl_resources/shaders/ContextBorrowing.h"
#include "gl_resources/textures/PoolServices.h"
#include "platform/Archive.h"
#include "render_device/GL.h"
#include "scene/Primitive.h"

namespace {

template <class Fn>
Fn BufferEntry(const char* name) {
  return GLExtensions().Get<Fn>(name);
}

// A context for buffer work: the thread's own when one is current (every context shares buffers),
// else, on the user-interface thread, the canvas context borrowed for the scope and released again.
class BufferContextScope {
public:
  BufferContextScope() {
    if (GL(-1)->GetCurrentContext() == nullptr && kesto::gl::MayBorrowCanvasContext()) m_borrowed.emplace();
    // Asked again after the borrowing attempt, since a thread that may not borrow still has no
    // current context; callers must test Usable before any GL call.
    m_usable = GL(-1)->GetCurrentContext() != nullptr;
  }
  bool Usable() const { return m_usable; }

private:
  std::optional<kesto::gl::BorrowedContext> m_borrowed;
  bool m_usable = false;
};

// Two face numbers and six coordinates at four bytes each, 32 bytes per edge.
constexpr size_t kEdgeRecordBytes = 8 * 4;

}  // namespace

CVBO::CVBO(kesto::CPrimitive* owner) : m_owner(owner) {}

CVBO::~CVBO() {
  // A buffer that was never uploaded returns here, before the scope could borrow a context.
  if (m_buffer == 0 || !GLExtensions().vertexBuffer) return;
  BufferContextScope scope;
  auto remove = BufferEntry<PFNGLDELETEBUFFERSARBPROC>("glDeleteBuffersARB");
  if (scope.Usable() && remove) remove(1, &m_buffer);
}

int CVBO::FloatsPerVertex(unsigned format) {
  // Indexed by distance from GL_V2F, so the order must follow the GL constants: GL_N3F_V3F is five
  // further on and gives 6. Four colour bytes fill one float slot, which makes GL_C4UB_V2F 3.
  static const int kFloats[] = {2, 3, 3, 4, 6, 6, 10, 5, 8, 6, 8, 8, 12, 15};
  if (format < GL_V2F || format > GL_T4F_C4F_N3F_V4F) return 0;
  return kFloats[format - GL_V2F];
}

// The count is stored as given, without a check against the array; Upload, WriteExtent and
// WriteRecord each guard against an array that is too short.
void CVBO::SetVertices(std::vector<float> vertices, int32_t count) {
  m_vertices = std::move(vertices);
  m_vertexCount = count;
}

void CVBO::ClearEdges() {
  m_edges.clear();
  m_edgeVertices.clear();
  // The selected count indexes the edge vertices, so it has to fall to zero together with them.
  m_selectedEdges = 0;
}

void CVBO::Upload() {
  if (!GLExtensions().vertexBuffer) return;
  auto gen = BufferEntry<PFNGLGENBUFFERSARBPROC>("glGenBuffersARB");
  auto bind = BufferEntry<PFNGLBINDBUFFERARBPROC>("glBindBufferARB");
  auto data = BufferEntry<PFNGLBUFFERDATAARBPROC>("glBufferDataARB");
  auto remove = BufferEntry<PFNGLDELETEBUFFERSARBPROC>("glDeleteBuffersARB");
  if (!gen || !bind || !data || !remove) return;
  BufferContextScope scope;
  if (!scope.Usable()) return;
  if (m_buffer != 0) remove(1, &m_buffer);
  m_buffer = 0;
  gen(1, &m_buffer);
  bind(GL_ARRAY_BUFFER_ARB, m_buffer);
  // The smaller of what the count calls for and what the array holds, so GL never reads past the
  // vector; a negative count gives an empty buffer.
  const size_t floats = std::min(size_t(FloatsPerVertex(m_format)) * size_t(std::max(m_vertexCount, 0)), m_vertices.size());
  data(GL_ARRAY_BUFFER_ARB, GLsizeiptrARB(floats * sizeof(float)), floats ? m_vertices.data() : nullptr,
       GL_STATIC_DRAW_ARB);
  bind(GL_ARRAY_BUFFER_ARB, 0);
}

void CVBO::FindEdges(float x, float y, float z, float threshold, bool extrude) {
  m_selectedEdges = 0;
  // A zero threshold without extrusion selects nothing, and the count stays at zero.
  if (threshold == 0.0f && !extrude) return;
  const bool pointLight = x != kNoLight && y != kNoLight && z != kNoLight;
  // Bounded by both the face count and the planes present; a subclass that keeps the default count
  // of -1 leaves at the next line.
  const int faces = std::min(GetFaceCount(), int(m_planes.size()));
  if (faces <= 0) return;
  // Room for every edge being selected, at four vertices of four floats each, so the writes below
  // stay in range.
  if (m_edgeVertices.size() < m_edges.size() * 16) m_edgeVertices.resize(m_edges.size() * 16, 0.0f);
  const CSVector light(x, y, z);
  float* out = m_edgeVertices.data();
  for (const std::unique_ptr<VBOEdge>& edge : m_edges) {
    edge->firstFace = std::clamp(edge->firstFace, 0, faces - 1);
    edge->secondFace = std::clamp(edge->secondFace, 0, faces - 1);
    const kesto::CPlane3& p1 = m_planes[size_t(edge->firstFace)];
    const kesto::CPlane3& p2 = m_planes[size_t(edge->secondFace)];
    bool selected;
    if (pointLight) {
      const int32_t c1 = p1.SideOf(light);
      const int32_t c2 = p2.SideOf(light);
      // Silhouette test: the two faces must give different side codes for the light, and code 2 on
      // the first face rules the edge out.
      selected = c1 != 2 && c1 != c2;
    } else {
      // Crease test, which expects unit normals: with threshold 0.5, faces at right angles (dot 0)
      // are selected and coplanar ones (dot 1) are not.
      selected = std::fabs(p1.a * p2.a + p1.b * p2.b + p1.c * p2.c) <= threshold;
    }
    if (!selected) continue;
    // Selected edges are packed without gaps: the third one starts at float 32, whatever its place
    // in the table.
    float* quad = out + size_t(m_selectedEdges) * 16;
    const float* a = edge->first;
    const float* b = edge->second;
    const float corners[2][4] = {{a[0], a[1], a[2], 1.0f}, {b[0], b[1], b[2], 1.0f}};
    std::copy(&corners[0][0], &corners[0][0] + 8, quad);
    if (extrude) {
      // Directions from the light through each end, with b before a so the four corners run round
      // the quad. A light at (0, 0, 5) and an end at (1, 0, 0) give (1, 0, -5, 0). Without
      // extrusion these eight floats keep their earlier content.
      const float far[2][4] = {{b[0] - x, b[1] - y, b[2] - z, 0.0f}, {a[0] - x, a[1] - y, a[2] - z, 0.0f}};
      std::copy(&far[0][0], &far[0][0] + 8, quad + 8);
    }
    ++m_selectedEdges;
  }
}

bool CVBO::WriteExtent(int positionOffset) {
  const int stride = FloatsPerVertex(m_format);
  // The position must fit inside the vertex: offset 3 needs a stride of at least 6. On failure the
  // owner's bounds stay untouched.
  if (m_vertices.empty() || m_vertexCount <= 0 || stride < positionOffset + 3 ||
      m_vertices.size() < size_t(stride) * size_t(m_vertexCount))
    return false;
  float bounds[6];
  for (int32_t v = 0; v < m_vertexCount; ++v) {
    const float* p = &m_vertices[size_t(v) * size_t(stride) + size_t(positionOffset)];
    for (int axis = 0; axis < 3; ++axis) {
      float& low = bounds[axis * 2];
      float& high = bounds[axis * 2 + 1];
      // The first vertex seeds both limits, so no starting value outside the data can widen the
      // box.
      if (v == 0) low = high = p[axis];
      low = std::min(low, p[axis]);
      high = std::max(high, p[axis]);
    }
  }
  if (m_owner) std::copy(bounds, bounds + 6, m_owner->localBounds);
  return true;
}

// ---- the record ----

void CVBO::Serialize(kesto::Archive& ar) {
  if (ar.IsStoring())
    WriteRecord(ar);
  else
    ReadRecord(ar);
}

void CVBO::WriteRecord(kesto::Archive& ar) {
  ar << LONG(kRecordVersion) << LONG(m_edges.size());
  for (const std::unique_ptr<VBOEdge>& edge : m_edges) {
    ar << LONG(edge->firstFace) << LONG(edge->secondFace);
    for (float v : edge->first) ar << v;
    for (float v : edge->second) ar << v;
  }
  // Neither condition is written to the record, so the reader must have the same settings or it
  // will misread what follows.
  if (m_geometryInRecord && StoresVertexData()) {
    const size_t floats = size_t(FloatsPerVertex(m_format)) * size_t(std::max(m_vertexCount, 0));
    ar << LONG(m_vertexCount);
    // Pads a short array with zeros so that the floats written match the count before them.
    for (size_t n = 0; n < floats; ++n) ar << (n < m_vertices.size() ? m_vertices[n] : 0.0f);
  }
  ar << LONG(m_stripped ? 1 : 0) << LONG(m_primitiveMode);
}

void CVBO::ReadRecord(kesto::Archive& ar) {
  using kesto::ArchiveException;
  LONG version = 0, count = 0;
  ar >> version;
  if (version > kRecordVersion) throw ArchiveException(ArchiveException::badSchema, "vertex buffer record version");
  ar >> count;
  // Checked against the bytes left before the old edges are dropped, so a bad count neither
  // allocates nor changes the table.
  if (count < 0 || uint64_t(count) * kEdgeRecordBytes > ar.Remaining())
    throw ArchiveException(ArchiveException::badFormat, "vertex buffer edge count");
  m_recordVersion = version;
  ClearEdges();
  for (LONG n = 0; n < count; ++n) {
    VBOEdge edge;
    LONG first = 0, second = 0;
    ar >> first >> second;
    edge.firstFace = first;
    edge.secondFace = second;
    for (float& v : edge.first) ar >> v;
    for (float& v : edge.second) ar >> v;
    AddEdge(edge);
  }
  if (version >= 2 && m_geometryInRecord && StoresVertexData()) {
    uint32_t vertices = 0;
    if (m_shortVertexCount) {
      WORD shortCount = 0;
      ar >> shortCount;
      vertices = shortCount;
    } else {
      LONG longCount = 0;
      ar >> longCount;
      if (longCount < 0) throw ArchiveException(ArchiveException::badFormat, "vertex buffer vertex count");
      vertices = uint32_t(longCount);
    }
    // Worked out in 64 bits, so a huge count cannot wrap round and pass the size check.
    const uint64_t floats = uint64_t(FloatsPerVertex(m_format)) * vertices;
    if (floats * sizeof(float) > ar.Remaining())
      throw ArchiveException(ArchiveException::badFormat, "vertex buffer vertex bytes");
    std::vector<float> data(size_t(floats), 0.0f);
    for (float& v : data) ar >> v;
    SetVertices(std::move(data), int32_t(vertices));
    Upload();
    UpdateBounds();
  }
  // Older records end earlier; the strip flag and primitive mode then keep the values they had.
  if (version >= 3) {
    LONG stripped = 0;
    ar >> stripped;
    m_stripped = stripped == 1;
  }
  if (version >= 5) {
    LONG mode = 4;
    ar >> mode;
    m_primitiveMode = mode;
  }
}
