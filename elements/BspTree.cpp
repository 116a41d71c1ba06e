/*
 * Sorts polygons by depth with a binary space partitioning tree. Model triangles become polygons
 * with planes, BspBuildTree shuffles them and inserts them one by one, and insertion splits those
 * that straddle a node's plane. Each node keeps the polygons lying in its plane as a chain, while
 * its two children hold what lies on either side. Walking the tree from an eye position hands the
 * polygons to a visitor in order of depth, which the two draw functions use; BspEyePosition gets
 * that eye from the current modelview matrix. The tree can also be written to an archive and read
 * back in pre-order.
 */
#include "elements/BspTree.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <utility>

#include "elements/WavefrontModel.h"
#include "platform/Archive.h"
#include "render_device/GL.h"
#include "text_geometry/MeshObject.h"

namespace kesto {

namespace {

// With unit normals this is a distance: points closer to a plane than this count as lying on it.
constexpr float kOnPlane = 0.00001f;
constexpr float kParallel = 0.00001f;
// Crossings this close to an end of a segment snap to that end, so splitting does not add vertices
// a hair's breadth from existing ones.
constexpr float kAtStart = 0.00001f;
constexpr float kAtEnd = 0.99999f;
constexpr float kSliverArea = 0.00001f;
constexpr float kSamePlane = 0.0001f;

using Vec4 = std::array<float, 4>;

// The C library's generator as the build order uses it, seedable: 15-bit values.
class BuildRandom {
public:
  explicit BuildRandom(uint32_t seed) : m_state(seed) {}
  int32_t Next() {
    // The unsigned state wraps at 32 bits, and bits 16 to 30 are returned. Seed 1 gives the state
    // 2745024 and so the value 41.
    m_state = m_state * 214013u + 2531011u;
    return int32_t((m_state >> 16) & 0x7FFF);
  }

private:
  uint32_t m_state;
};

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Cross(const float* a, const float* b, float* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

void Normalise(float* v) {
  const float length = std::sqrt(Dot3(v, v));
  // A zero vector is left alone rather than divided by zero, so a triangle without area ends up
  // with a zero normal.
  if (length > 0.0f)
    for (int i = 0; i < 3; ++i) v[i] /= length;
}

// The plane through A, B, C: normal (B - A) x (C - B), normalised; d = -(normal . A).
void PlaneFromPoints(const float* a, const float* b, const float* c, BspPolygon& p) {
  // The normal faces the side from which A, B, C run counter-clockwise. For (0,0,2), (1,0,2),
  // (0,1,2) it is (0,0,1) and d is -2.
  const float ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const float bc[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
  Cross(ab, bc, p.normal);
  Normalise(p.normal);
  p.d = -Dot3(p.normal, a);
}

float Area(const BspPolygon& p) {
  float sum = 0.0f;
  const size_t n = p.vertices.size();
  // Sums a fan of triangles from vertex 0, which is right for convex polygons. Fewer than three
  // vertices give 0, and writing i + 1 < n avoids an unsigned underflow on an empty list.
  for (size_t i = 1; i + 1 < n; ++i) {
    const float* p0 = p.vertices[0].data();
    const float a[3] = {p.vertices[i][0] - p0[0], p.vertices[i][1] - p0[1], p.vertices[i][2] - p0[2]};
    const float b[3] = {p.vertices[i + 1][0] - p0[0], p.vertices[i + 1][1] - p0[1], p.vertices[i + 1][2] - p0[2]};
    float c[3];
    Cross(a, b, c);
    sum += std::sqrt(Dot3(c, c));
  }
  return sum * 0.5f;
}

// The crossing of segment A -> B with the plane, with its parameter.
float Crossing(const BspPolygon& plane, const Vec4& a, const Vec4& b, Vec4& x) {
  const float e[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const float na = Dot3(plane.normal, a.data());
  const float nb = Dot3(plane.normal, e);
  // A segment almost parallel to the plane has no usable crossing, so its start stands in for one
  // and nothing is divided by a value near zero.
  if (std::fabs(nb) < kParallel) {
    x = a;
    return 0.0f;
  }
  // Solves normal . (A + t e) + d = 0 for t. With the plane z = 0, A at z = 2 and B at z = -2,
  // this is -2 / -4 = 0.5.
  const float t = float(-(na + plane.d) / nb);
  // The returned parameter snaps along with the point, so the caller's blended normal and texture
  // coordinates match the chosen end exactly.
  if (t <= kAtStart) {
    x = a;
    return 0.0f;
  }
  if (t >= kAtEnd) {
    x = b;
    return 1.0f;
  }
  x = {a[0] + t * e[0], a[1] + t * e[1], a[2] + t * e[2], a[3]};
  return t;
}

Vec4 Lerp(const Vec4& a, const Vec4& b, float t) {
  return {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2]), a[3] + t * (b[3] - a[3])};
}

Vec4 LerpNormal(const Vec4& a, const Vec4& b, float t) {
  Vec4 n = Lerp(a, b, t);
  // Blending two unit normals shortens the result: halfway between (1,0,0) and (0,1,0) the length
  // is about 0.71.
  Normalise(n.data());
  return n;
}

void Append(BspPolygon& piece, const Vec4& v, const Vec4* n, const Vec4* tc) {
  piece.vertices.push_back(v);
  // A null attribute adds no entry, so these lists can be shorter than the vertex list, and
  // readers must check the index.
  if (n) piece.normals.push_back(*n);
  if (tc) piece.texcoords.push_back(*tc);
}

BspPolygon EmptyPiece(const BspPolygon& from) {
  BspPolygon piece;
  // A piece inherits the plane instead of computing it from its own vertices, so rounding in the
  // crossings cannot tilt it. Extras are not carried over.
  piece.TakePlane(from);
  piece.reserved = from.reserved;
  piece.reservedInt = from.reservedInt;
  piece.material = from.material;
  return piece;
}

// Polygon record: plane, counts, the four lists, the reserved integer and the material.
void WritePolygon(const BspPolygon& p, Archive& ar) {
  for (float v : p.normal) ar << v;
  ar << DWORD(p.reserved) << p.d;
  // All four counts come before the lists, which lets ReadPolygon check the total size before it
  // allocates anything.
  ar << LONG(p.vertices.size()) << LONG(p.normals.size()) << LONG(p.texcoords.size()) << LONG(p.extras.size());
  for (const auto* list : {&p.vertices, &p.normals, &p.texcoords})
    for (const Vec4& e : *list)
      for (float v : e) ar << v;
  for (const auto& e : p.extras)
    for (uint32_t v : e) ar << DWORD(v);
  ar << LONG(p.reservedInt) << LONG(p.material);
}

void ReadPolygon(BspPolygon& p, Archive& ar) {
  for (float& v : p.normal) ar >> v;
  DWORD reserved = 0;
  ar >> reserved >> p.d;
  p.reserved = reserved;
  LONG counts[4] = {0, 0, 0, 0};
  for (LONG& c : counts) ar >> c;
  uint64_t entries = 0;
  for (LONG c : counts) {
    // Negative counts must go before the cast, which would turn them into huge unsigned numbers.
    if (c < 0) throw ArchiveException(ArchiveException::badFormat, "depth-sort polygon count");
    entries += uint64_t(c);
  }
  // Every entry takes 16 bytes, and 8 more follow for the reserved integer and the material. A
  // total of 1000 entries thus needs 16008 bytes left, and a damaged count fails here instead of
  // causing a huge allocation.
  if (entries * 16 + 8 > ar.Remaining()) throw ArchiveException(ArchiveException::badFormat, "depth-sort polygon size");
  std::vector<Vec4>* lists[3] = {&p.vertices, &p.normals, &p.texcoords};
  for (int l = 0; l < 3; ++l) {
    lists[l]->assign(size_t(counts[l]), Vec4{});
    for (Vec4& e : *lists[l])
      for (float& v : e) ar >> v;
  }
  p.extras.assign(size_t(counts[3]), std::array<uint32_t, 4>{});
  for (auto& e : p.extras)
    for (uint32_t& v : e) {
      DWORD w = 0;
      ar >> w;
      v = w;
    }
  LONG reservedInt = 1, material = -1;
  ar >> reservedInt >> material;
  p.reservedInt = reservedInt;
  p.material = material;
}

void WriteChain(const BspPolygon& head, const std::vector<BspPolygon>& chain, Archive& ar) {
  // The head is written even for an empty chain. Two polygons give head, 1, polygon, 1, polygon,
  // 0.
  WritePolygon(head, ar);
  for (const BspPolygon& p : chain) {
    ar << BYTE(1);
    WritePolygon(p, ar);
  }
  ar << BYTE(0);
}

// Polygons are added to whatever the chain already holds, so the caller should pass an empty one.
void ReadChain(BspPolygon& head, std::vector<BspPolygon>& chain, Archive& ar) {
  ReadPolygon(head, ar);
  for (;;) {
    BYTE more = 0;
    ar >> more;
    if (more == 0) break;
    if (more != 1) throw ArchiveException(ArchiveException::badFormat, "depth-sort chain marker");
    chain.emplace_back();
    ReadPolygon(chain.back(), ar);
  }
}

BYTE ReadFlags(Archive& ar) {
  BYTE flags = 0;
  ar >> flags;
  // Two bits are in use, 2 for front and 1 for back, so a larger value means the reader has lost
  // its place or the data is damaged.
  if (flags > 3) throw ArchiveException(ArchiveException::badFormat, "depth-sort flags");
  return flags;
}

void DrawPolygonVertices(CGL* gl, const BspPolygon& p, bool texcoords) {
  gl->Begin(GL_POLYGON);
  for (size_t i = 0; i < p.vertices.size(); ++i) {
    // Attributes are sent before the position because Vertex3fv is what emits the vertex with the
    // current normal and texture coordinate.
    if (i < p.normals.size()) gl->Normal3fv(p.normals[i].data());
    if (texcoords && i < p.texcoords.size()) gl->TexCoord2fv(p.texcoords[i].data());
    gl->Vertex3fv(p.vertices[i].data());
  }
  gl->End();
}

}  // namespace

void BspPolygon::TakePlane(const BspPolygon& from) {
  for (int i = 0; i < 3; ++i) normal[i] = from.normal[i];
  d = from.d;
}

BspNode::~BspNode() {
  // Children are moved to a list and freed in a loop. Letting each node destroy its own children
  // would recurse as deep as the tree, and a long one-sided tree could exhaust the stack.
  std::vector<std::unique_ptr<BspNode>> pending;
  if (front) pending.push_back(std::move(front));
  if (back) pending.push_back(std::move(back));
  while (!pending.empty()) {
    std::unique_ptr<BspNode> n = std::move(pending.back());
    pending.pop_back();
    // Once its children are moved out, the node dies at the end of this pass with nothing left to
    // free.
    if (n->front) pending.push_back(std::move(n->front));
    if (n->back) pending.push_back(std::move(n->back));
  }
}

// ---- building and freeing ----

void BspInitTree(BspTree& tree) {
  // The root is a member of the tree and not a heap node, so its parts are reset one by one;
  // resetting the two children frees everything below.
  tree.frontCapHead = BspPolygon{};
  tree.frontCaps.clear();
  tree.backCapHead = BspPolygon{};
  tree.backCaps.clear();
  tree.root.front.reset();
  tree.root.back.reset();
  tree.root.plane = BspPolygon{};
  tree.root.chain.clear();
}

void BspFreeTree(BspTree& tree) { BspInitTree(tree); }

// New polygons are appended and the list is not cleared first. Bad indices do not stop the
// conversion.
bool BspPolygonsFromModel(const WavefrontModel& model, std::vector<BspPolygon>& list) {
  auto entry = [](const std::vector<float>& array, int32_t count, int32_t index, int width, float* out) {
    for (int k = 0; k < width; ++k) out[k] = 0.0f;
    // An index equal to count is accepted because entries are numbered from 1; the array size is
    // checked as well. On failure the output stays zero, which is why callers can ignore the
    // result.
    if (index < 0 || index > count || size_t(index + 1) * size_t(width) > array.size()) return false;
    for (int k = 0; k < width; ++k) out[k] = array[size_t(index) * size_t(width) + size_t(k)];
    return true;
  };
  for (const auto& group : model.groups) {
    // The smaller of the stated and the stored number is used, so a wrong count cannot run past
    // the list.
    const int32_t count = std::min<int32_t>(group->numtriangles, int32_t(group->triangles.size()));
    for (int32_t i = 0; i < count; ++i) {
      const int32_t t = group->triangles[size_t(i)];
      if (t < 0 || t >= int32_t(model.triangles.size())) continue;
      const ModelTriangle& tri = model.triangles[size_t(t)];
      BspPolygon p;
      p.material = group->material;
      for (int c = 0; c < 3; ++c) {
        Vec4 v{0, 0, 0, 0}, n{0, 0, 0, 0};
        entry(model.normals, model.numnormals, tri.nindices[c], 3, n.data());
        entry(model.vertices, model.numvertices, tri.vindices[c], 3, v.data());
        p.vertices.push_back(v);
        p.normals.push_back(n);
        // Index 0 means that the corner has no texture coordinate.
        if (tri.tindices[c] != 0) {
          float uv[2];
          entry(model.texcoords, model.numtexcoords, tri.tindices[c], 2, uv);
          p.texcoords.push_back({uv[0], uv[1], 1.0f, 0.0f});
        }
      }
      // A triangle with texture coordinates on some corners only keeps none (one entry per vertex or none).
      if (p.texcoords.size() != p.vertices.size()) p.texcoords.clear();
      // The plane comes from the corner positions alone; the model's normals only serve shading.
      PlaneFromPoints(p.vertices[0].data(), p.vertices[1].data(), p.vertices[2].data(), p);
      list.push_back(std::move(p));
    }
  }
  return true;
}

BspSide BspClassifyPoint(const BspPolygon& plane, const float p[3]) {
  // The signed distance decides the side: against z = 0 facing up, z = 0.1 is in front, z = -0.1
  // is behind and z = 0.000005 is on the plane.
  const float s = Dot3(plane.normal, p) + plane.d;
  if (s > -kOnPlane && s < kOnPlane) return BspOn;
  return s > 0.0f ? BspFront : BspBack;
}

BspSide BspClassifyPolygon(const BspPolygon& plane, const BspPolygon& polygon) {
  // Nearly equal plane values settle the matter without looking at the vertices. A polygon in the
  // same plane but facing the other way is caught by the loop, where all its vertices count as on.
  if (std::fabs(polygon.d - plane.d) < kSamePlane && std::fabs(polygon.normal[0] - plane.normal[0]) < kSamePlane &&
      std::fabs(polygon.normal[1] - plane.normal[1]) < kSamePlane &&
      std::fabs(polygon.normal[2] - plane.normal[2]) < kSamePlane)
    return BspCoplanar;
  for (const Vec4& v : polygon.vertices) {
    const BspSide side = BspClassifyPoint(plane, v.data());
    // The first vertex off the plane decides, so a front or back answer does not rule out that the
    // polygon straddles the plane. BspSplitPolygon finds that out.
    if (side != BspOn) return side;
  }
  return BspCoplanar;
}

// Walks round the outline, adding vertices to the piece of the running side and a shared crossing
// to both pieces whenever the side changes. Only for BspSpanning are the pieces meant to be used;
// for the other results callers place the whole polygon.
BspSide BspSplitPolygon(const BspPolygon& plane, const BspPolygon& p, BspPolygon& frontPiece, BspPolygon& backPiece) {
  frontPiece = EmptyPiece(p);
  backPiece = EmptyPiece(p);
  const BspSide cls = BspClassifyPolygon(plane, p);
  if (cls == BspCoplanar) return BspCoplanar;
  const bool withTex = !p.texcoords.empty();
  const size_t n = p.vertices.size();
  auto normalAt = [&](size_t i) -> const Vec4* { return i < p.normals.size() ? &p.normals[i] : nullptr; };
  auto texAt = [&](size_t i) -> const Vec4* { return withTex && i < p.texcoords.size() ? &p.texcoords[i] : nullptr; };
  auto pieceOf = [&](BspSide side) -> BspPolygon& { return side == BspFront ? frontPiece : backPiece; };
  BspSide running = cls;
  bool split = false;
  // The crossing of U -> V, appended to both pieces (running side first).
  auto cross = [&](size_t u, size_t v, BspSide first, BspSide second) {
    Vec4 x;
    const float t = Crossing(plane, p.vertices[u], p.vertices[v], x);
    Vec4 xn{0, 0, 0, 0}, xt{0, 0, 0, 0};
    // An attribute is blended only when both ends have it.
    const bool hasNormal = normalAt(u) && normalAt(v);
    if (hasNormal) xn = LerpNormal(*normalAt(u), *normalAt(v), t);
    const bool hasTex = texAt(u) && texAt(v);
    if (hasTex) xt = Lerp(*texAt(u), *texAt(v), t);
    Append(pieceOf(first), x, hasNormal ? &xn : nullptr, hasTex ? &xt : nullptr);
    Append(pieceOf(second), x, hasNormal ? &xn : nullptr, hasTex ? &xt : nullptr);
  };
  for (size_t i = 0; i < n; ++i) {
    const BspSide side = BspClassifyPoint(plane, p.vertices[i].data());
    // A vertex on the plane stays with the running side. If the next one lies across, the crossing
    // snaps back to this vertex and the other piece receives it too.
    if (side == BspOn || side == running) {
      Append(pieceOf(running), p.vertices[i], normalAt(i), texAt(i));
      continue;
    }
    const size_t u = i == 0 ? n - 1 : i - 1;
    cross(u, i, running, side);
    const bool bothTex = texAt(u) && texAt(i);
    Append(pieceOf(side), p.vertices[i], normalAt(i), bothTex ? texAt(i) : nullptr);
    split = true;
    running = side;
  }
  // A walk that ends on the other side still has to cross the closing edge. For vertices front,
  // front, back, back, the loop finds the crossing between 1 and 2, and this line the one between
  // 3 and 0.
  if (running != cls && n > 0) cross(0, n - 1, running, running == BspFront ? BspBack : BspFront);
  if (!split) return cls;
  // A tiny piece is dropped and the polygon is reported as lying wholly on the other side. This
  // stops splits from filling the tree with slivers.
  if (Area(frontPiece) < kSliverArea) {
    frontPiece = BspPolygon{};
    return BspBack;
  }
  if (Area(backPiece) < kSliverArea) {
    backPiece = BspPolygon{};
    return BspFront;
  }
  return BspSpanning;
}

void BspInsertPolygon(BspNode& root, const BspPolygon& polygon) {
  // Every piece of one polygon goes into a different subtree, so the work order does not change the tree.
  std::vector<std::pair<BspNode*, BspPolygon>> work;
  work.emplace_back(&root, polygon);
  auto place = [&work](std::unique_ptr<BspNode>& child, BspPolygon piece, const BspPolygon& planeOf) {
    // An existing child has to test the piece against its own plane, so it is queued. A missing
    // child becomes a leaf that divides space by the polygon's plane. Nodes live on the heap, so
    // queued pointers stay valid while the list grows.
    if (child) {
      work.emplace_back(child.get(), std::move(piece));
      return;
    }
    child = std::make_unique<BspNode>();
    child->plane.TakePlane(planeOf);
    child->chain.push_back(std::move(piece));
  };
  while (!work.empty()) {
    BspNode* node = work.back().first;
    BspPolygon p = std::move(work.back().second);
    work.pop_back();
    BspPolygon frontPiece, backPiece;
    switch (BspSplitPolygon(node->plane, p, frontPiece, backPiece)) {
      // The polygon is passed by copy because the second argument still refers to it for the
      // plane.
      case BspFront: place(node->front, p, p); break;
      case BspBack: place(node->back, p, p); break;
      case BspSpanning:
        place(node->back, std::move(backPiece), p);
        place(node->front, std::move(frontPiece), p);
        break;
      // Coplanar polygons join the node's chain whichever way they face, and are later visited in
      // the order they were inserted.
      default: node->chain.push_back(std::move(p)); break;
    }
  }
}

int32_t BspBuildTree(const std::vector<BspPolygon>& list, BspTree& tree) {
  // The clock as seed can give a different tree on each build; pass a seed where the result must
  // be repeatable.
  return BspBuildTree(list, tree, uint32_t(std::time(nullptr)));
}

int32_t BspBuildTree(const std::vector<BspPolygon>& list, BspTree& tree, uint32_t seed) {
  const int32_t n = int32_t(list.size());
  // An empty list leaves the tree as it was.
  if (n == 0) return 0;
  std::vector<int32_t> order(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) order[size_t(k)] = k;
  BuildRandom random(seed);
  int32_t i = random.Next() % n;
  int32_t j = (random.Next() + i) % n;
  // Swaps n pairs at positions that drift by random steps. With seed 1 and n = 10, i starts at 41
  // % 10 = 1 and j at (18467 + 1) % 10 = 8. Sorted input would otherwise tend to build a deep,
  // one-sided tree.
  for (int32_t k = 0; k < n; ++k) {
    i = (i + random.Next()) % n;
    j = (j + random.Next()) % n;
    std::swap(order[size_t(i)], order[size_t(j)]);
  }
  std::vector<const BspPolygon*> placed(static_cast<size_t>(n));
  // order[k] is the place where polygon k is inserted, not the polygon to take at place k.
  for (int32_t k = 0; k < n; ++k) placed[size_t(order[size_t(k)])] = &list[size_t(k)];
  // A root without polygons takes the first one's plane, so that polygon lands in the root's own
  // chain. A root that has some keeps its plane, and the new polygons are added to the existing
  // tree.
  if (tree.root.chain.empty()) tree.root.plane.TakePlane(*placed[0]);
  for (const BspPolygon* p : placed) BspInsertPolygon(tree.root, *p);
  // Pieces are counted, including any from earlier builds: three polygons of which one is split
  // once give 4.
  int32_t total = 0;
  std::vector<const BspNode*> stack{&tree.root};
  while (!stack.empty()) {
    const BspNode* node = stack.back();
    stack.pop_back();
    total += int32_t(node->chain.size());
    if (node->front) stack.push_back(node->front.get());
    if (node->back) stack.push_back(node->back.get());
  }
  return total;
}

int32_t BspCountPolygons(const BspTree& tree) {
  // Cap polygons count here, unlike in the total from BspBuildTree; the cap heads do not.
  int32_t total = int32_t(tree.frontCaps.size() + tree.backCaps.size());
  std::vector<const BspNode*> stack{&tree.root};
  while (!stack.empty()) {
    const BspNode* node = stack.back();
    stack.pop_back();
    total += int32_t(node->chain.size());
    if (node->front) stack.push_back(node->front.get());
    if (node->back) stack.push_back(node->back.get());
  }
  return total;
}

// ---- the record ----

void BspWriteTree(const BspTree& tree, Archive& ar) {
  ar << LONG(kBspRecordVersion);
  // Front is bit 2 and back is bit 1, the same layout as the child flags of each node.
  const BYTE caps = BYTE((tree.frontCaps.empty() ? 0 : 2) | (tree.backCaps.empty() ? 0 : 1));
  ar << caps;
  if (caps & 2) WriteChain(tree.frontCapHead, tree.frontCaps, ar);
  if (caps & 1) WriteChain(tree.backCapHead, tree.backCaps, ar);
  std::vector<const BspNode*> stack{&tree.root};  // pre-order: node, front subtree, back subtree
  while (!stack.empty()) {
    const BspNode* node = stack.back();
    stack.pop_back();
    ar << BYTE((node->front ? 2 : 0) | (node->back ? 1 : 0));
    WriteChain(node->plane, node->chain, ar);
    // The stack is last in, first out, so back is pushed first and front is written first.
    if (node->back) stack.push_back(node->back.get());
    if (node->front) stack.push_back(node->front.get());
  }
}

void BspReadTree(BspTree& tree, Archive& ar) {
  LONG version = 0;
  ar >> version;
  // Only the exact version is accepted, older ones included in the refusal.
  if (version != kBspRecordVersion) throw ArchiveException(ArchiveException::badSchema, "depth-sort tree version");
  const BYTE caps = ReadFlags(ar);
  // Chains are appended to, so the tree should be freshly initialised before it is read into.
  if (caps & 2) ReadChain(tree.frontCapHead, tree.frontCaps, ar);
  if (caps & 1) ReadChain(tree.backCapHead, tree.backCaps, ar);
  std::vector<BspNode*> stack{&tree.root};  // nodes whose flags byte and chain come next, in pre-order
  while (!stack.empty()) {
    BspNode* node = stack.back();
    stack.pop_back();
    const BYTE flags = ReadFlags(ar);
    ReadChain(node->plane, node->chain, ar);
    // Back is pushed before front, mirroring the writer; another order would attach the records to
    // the wrong nodes.
    if (flags & 1) {
      node->back = std::make_unique<BspNode>();
      stack.push_back(node->back.get());
    }
    if (flags & 2) {
      node->front = std::make_unique<BspNode>();
      stack.push_back(node->front.get());
    }
  }
}

// ---- walking and drawing ----

void BspWalkNode(const BspNode& start, const float eye[3], const std::function<void(const BspPolygon&)>& visit) {
  // Entries: a node to walk, or a node whose chain is drawn now.
  std::vector<std::pair<const BspNode*, bool>> stack{{&start, false}};
  // An explicit stack replaces recursion, so a deep tree cannot exhaust the call stack.
  while (!stack.empty()) {
    const auto [node, chainOnly] = stack.back();
    stack.pop_back();
    if (chainOnly) {
      for (const BspPolygon& p : node->chain) visit(p);
      continue;
    }
    // The eye's side of the plane is visited first, then the node's own polygons, then the far
    // side, so polygons come nearest first. An eye exactly on the plane counts as in front.
    const bool behind = BspClassifyPoint(node->plane, eye) == BspBack;
    const BspNode* first = behind ? node->back.get() : node->front.get();
    const BspNode* second = behind ? node->front.get() : node->back.get();
    // Pushed in reverse of the visiting order, because the last entry is taken next.
    if (second) stack.emplace_back(second, false);
    stack.emplace_back(node, true);
    if (first) stack.emplace_back(first, false);
  }
}

void BspWalkTree(const BspTree& tree, const float eye[3], const std::function<void(const BspPolygon&)>& visit) {
  auto caps = [&](const std::vector<BspPolygon>& chain) {
    for (const BspPolygon& p : chain) visit(p);
  };
  if (!tree.frontCaps.empty()) {
    // One cap's plane stands for its whole list. If the eye is not behind the front caps, they
    // come before the tree and the back caps after it; otherwise the order is reversed.
    if (BspClassifyPoint(tree.frontCaps.front(), eye) != BspBack) {
      caps(tree.frontCaps);
      BspWalkNode(tree.root, eye, visit);
      caps(tree.backCaps);
    } else {
      caps(tree.backCaps);
      BspWalkNode(tree.root, eye, visit);
      caps(tree.frontCaps);
    }
  } else if (!tree.backCaps.empty()) {
    // Without front caps, the back caps' own plane decides whether they come before or after the
    // tree.
    if (BspClassifyPoint(tree.backCaps.front(), eye) != BspBack) {
      caps(tree.backCaps);
      BspWalkNode(tree.root, eye, visit);
    } else {
      BspWalkNode(tree.root, eye, visit);
      caps(tree.backCaps);
    }
  } else {
    BspWalkNode(tree.root, eye, visit);
  }
}

void BspDrawModelTree(const BspNode& node, const float eye[3], const WavefrontModel& model) {
  CGL* gl = GL(-1);
  if (!gl) return;
  BspWalkNode(node, eye, [&](const BspPolygon& p) {
    // A material index out of range gives null, and the polygon is drawn untextured in the current
    // colour.
    const SurfaceLayer* m =
        p.material >= 0 && p.material < model.NumMaterials() ? model.materials[size_t(p.material)].get() : nullptr;
    bool textured = false;
    if (m) {
      gl->Color4fv(m->diffuse);
      const GLuint texture = m->textureKind > 0 ? m->GLTexture() : 0;
      if (texture != 0 && gl->IsTexture(texture)) {
        gl->Enable(GL_TEXTURE_2D, nullptr);
        gl->BindTexture(GL_TEXTURE_2D, texture);
        gl->TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, m->modulate ? GL_MODULATE : GL_DECAL);
        // OpenGL applies the last matrix call first, so coordinates are shifted, scaled, rotated
        // and then fitted to the movie extent. With offsetS 0.25 and scaleS 2, s = 0.75 becomes
        // 0.5 and then 1 before the rotation.
        gl->MatrixMode(GL_TEXTURE);
        gl->LoadIdentity();
        gl->Scalef(m->movieExtent[0], m->movieExtent[1], 1.0f);
        gl->Rotatef(m->rotation, 0.0f, 0.0f, 1.0f);
        gl->Scalef(m->scaleS, m->scaleT, 1.0f);
        gl->Translatef(-m->offsetS, -m->offsetT, 0.0f);
        // Later matrix calls expect the modelview stack, so it is selected again at once.
        gl->MatrixMode(GL_MODELVIEW);
        textured = true;
      }
    }
    if (!textured) gl->Disable(GL_TEXTURE_2D, nullptr);
    DrawPolygonVertices(gl, p, textured);
    // Texturing goes off after each polygon, so it does not leak into whatever is drawn once the
    // walk ends.
    gl->Disable(GL_TEXTURE_2D, nullptr);
  });
}

void BspDrawMeshTree(const BspTree& tree, const float eye[3], CMeshObject& mesh, bool* materialChanged) {
  CGL* gl = GL(-1);
  if (!gl) return;
  // The remembered material belongs to this draw; a set flag forgets it (and is cleared).
  int32_t realized = -1;
  bool remembered = false;
  if (materialChanged) *materialChanged = false;
  BspWalkTree(tree, eye, [&](const BspPolygon& p) {
    // Depth order mixes materials, so one is realized only when it changes: 3, 3, 5 takes two
    // calls. The separate flag is needed because -1 is itself a possible material and must still
    // be realized the first time.
    if (!remembered || realized != p.material) {
      mesh.RealizeMaterial(p.material, 0);
      realized = p.material;
      remembered = true;
    }
    DrawPolygonVertices(gl, p, false);
  });
}

// ---- the eye position ----

bool InvertAffineMatrix(const float in[16], float out[16]) {
  // OpenGL stores matrices by column, so row r of column c is at c * 4 + r.
  auto a = [in](int r, int c) { return double(in[c * 4 + r]); };
  double pos = 0.0, neg = 0.0;
  // Positive and negative terms are summed apart, so that pos - neg is the total magnitude against
  // which the determinant is judged.
  auto accumulate = [&](double t) { (t >= 0.0 ? pos : neg) += t; };
  accumulate(a(0, 0) * a(1, 1) * a(2, 2));
  accumulate(a(0, 1) * a(1, 2) * a(2, 0));
  accumulate(a(0, 2) * a(1, 0) * a(2, 1));
  accumulate(-a(0, 2) * a(1, 1) * a(2, 0));
  accumulate(-a(0, 1) * a(1, 0) * a(2, 2));
  accumulate(-a(0, 0) * a(1, 2) * a(2, 1));
  const double det = pos + neg;
  // A determinant tiny beside its terms is mostly rounding error, so the matrix counts as singular
  // and out is left untouched. Testing for zero first avoids dividing 0 by 0.
  if (det == 0.0 || std::fabs(det / (pos - neg)) < 1e-15) return false;
  double inv[3][3];
  // Each entry is a cofactor of the upper 3x3 part, transposed and divided by the determinant.
  inv[0][0] = (a(1, 1) * a(2, 2) - a(2, 1) * a(1, 2)) / det;
  inv[1][0] = -(a(1, 0) * a(2, 2) - a(2, 0) * a(1, 2)) / det;
  inv[2][0] = (a(1, 0) * a(2, 1) - a(2, 0) * a(1, 1)) / det;
  inv[0][1] = -(a(0, 1) * a(2, 2) - a(2, 1) * a(0, 2)) / det;
  inv[1][1] = (a(0, 0) * a(2, 2) - a(2, 0) * a(0, 2)) / det;
  inv[2][1] = -(a(0, 0) * a(2, 1) - a(2, 0) * a(0, 1)) / det;
  inv[0][2] = (a(0, 1) * a(1, 2) - a(1, 1) * a(0, 2)) / det;
  inv[1][2] = -(a(0, 0) * a(1, 2) - a(1, 0) * a(0, 2)) / det;
  inv[2][2] = (a(0, 0) * a(1, 1) - a(1, 0) * a(0, 1)) / det;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out[c * 4 + r] = float(inv[r][c]);
    // The inverse translation is the negated original one turned by the inverse: a pure shift of
    // -5 in z becomes +5. The original is still read here while out is being written, so in and
    // out must be different arrays.
    out[12 + r] = float(-(inv[r][0] * a(0, 3) + inv[r][1] * a(1, 3) + inv[r][2] * a(2, 3)));
    out[r * 4 + 3] = 0.0f;
  }
  out[15] = 1.0f;
  return true;
}

void TransformPoint(const float m[16], const float p[4], float out[4]) {
  // Results are gathered in a local array first, so out may be the same array as p.
  float r[4];
  for (int i = 0; i < 4; ++i) r[i] = m[i] * p[0] + m[i + 4] * p[1] + m[i + 8] * p[2] + m[i + 12] * p[3];
  for (int i = 0; i < 4; ++i) out[i] = r[i];
}

void BspEyePosition(float inverse[16], float eye[3]) {
  float modelview[16];
  GL(-1)->GetFloatv(GL_MODELVIEW_MATRIX, modelview);
  InvertAffineMatrix(modelview, inverse);
  // The eye sits at the origin of view space, so the inverse modelview matrix carries that point
  // into object space. A modelview that only shifts by -5 in z puts the eye at (0, 0, 5).
  const float origin[4] = {0, 0, 0, 1};
  float e[4];
  TransformPoint(inverse, origin, e);
  for (int i = 0; i < 3; ++i) eye[i] = e[i];
}

}  // namespace kesto
