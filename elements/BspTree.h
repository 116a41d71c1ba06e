#pragma once
// The depth sorter of 3D model and 3D character elements: a binary space partition of an element's own
// polygons, built once when the geometry is made or loaded, stored in the element's record, and walked
// every frame from the eye position so that the polygons nearest the eye are drawn first (no depth test).
//
// The chains of the original linked lists are vectors here; their order and counts are kept exactly, so
// the stored record is the same. Building, reading, writing, freeing and walking use explicit stacks:
// no tree depth, built or stored, can exhaust the thread's stack.
//
// Threads: built and read on the user-interface thread; walked by the thread that draws the element,
// which only reads the tree.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CMeshObject;

namespace kesto {

class Archive;
struct WavefrontModel;

// One planar, convex polygon; vertices run counter-clockwise as seen from the front (the side the
// normal points to).
struct BspPolygon {
  float normal[3] = {0, 0, 0};
  uint32_t reserved = 0;
  float d = 0;  // normal . p + d = 0 on the plane
  std::vector<std::array<float, 4>> vertices;   // x, y, z, w (w 0)
  std::vector<std::array<float, 4>> normals;    // one per vertex
  std::vector<std::array<float, 4>> texcoords;  // none, or one per vertex: s, t, 1, 0
  std::vector<std::array<uint32_t, 4>> extras;  // never filled here; copied, stored and read
  int32_t reservedInt = 1;
  int32_t material = -1;  // surface unit (models) or mesh material (characters); -1 none

  // Takes the plane (normal and d) of another polygon.
  void TakePlane(const BspPolygon& from);
};

// A node: its own record carries the plane (and is never drawn); its chain holds the polygons in that
// plane, in insertion order.
struct BspNode {
  BspNode() = default;
  ~BspNode();  // dismantles the subtrees without recursion
  BspNode(const BspNode&) = delete;
  BspNode& operator=(const BspNode&) = delete;

  BspPolygon plane;
  std::vector<BspPolygon> chain;
  std::unique_ptr<BspNode> front;
  std::unique_ptr<BspNode> back;
};

// An element's set: two cap chains kept outside the tree (empty in every tree built here, read and drawn
// when a stored tree has them) and the root node.
struct BspTree {
  BspPolygon frontCapHead;
  std::vector<BspPolygon> frontCaps;
  BspPolygon backCapHead;
  std::vector<BspPolygon> backCaps;
  BspNode root;
};

// Point and polygon classes against a plane.
enum BspSide : int32_t { BspFront = 0, BspBack = 1, BspOn = 2, BspSpanning = 3, BspCoplanar = 4 };

// ---- building and freeing ----
void BspInitTree(BspTree& tree);
void BspFreeTree(BspTree& tree);
// Appends one polygon per triangle of the model's groups (in group and triangle order). Always true.
bool BspPolygonsFromModel(const WavefrontModel& model, std::vector<BspPolygon>& list);
// Inserts copies of the list's polygons in a random order (seeded from the time, or from `seed`) and
// returns the number of polygons in the root's subtree; 0 for an empty list.
int32_t BspBuildTree(const std::vector<BspPolygon>& list, BspTree& tree);
int32_t BspBuildTree(const std::vector<BspPolygon>& list, BspTree& tree, uint32_t seed);
// Polygons chained in both cap chains and in every node (a node's own record does not count).
int32_t BspCountPolygons(const BspTree& tree);

// ---- the pieces of the build, for the element's tests and the 3D character ----
BspSide BspClassifyPoint(const BspPolygon& plane, const float p[3]);
BspSide BspClassifyPolygon(const BspPolygon& plane, const BspPolygon& polygon);
// Splits `polygon` by the plane: BspFront, BspBack, BspSpanning (both pieces filled) or BspCoplanar.
BspSide BspSplitPolygon(const BspPolygon& plane, const BspPolygon& polygon, BspPolygon& frontPiece,
                        BspPolygon& backPiece);
void BspInsertPolygon(BspNode& node, const BspPolygon& polygon);

// ---- the record ----
constexpr int32_t kBspRecordVersion = 1;
void BspWriteTree(const BspTree& tree, Archive& ar);
// Reads into a freshly initialised set. A version other than 1, a count beyond the bytes left or a
// flags byte outside 0-3 is the archive's bad-schema or bad-format error.
void BspReadTree(BspTree& tree, Archive& ar);

// ---- walking and drawing (through the calling thread's device) ----
// The chains under `node` nearest first, as the draw walks them.
void BspWalkNode(const BspNode& node, const float eye[3], const std::function<void(const BspPolygon&)>& visit);
// The whole set, caps around the tree, as the mesh draw walks it.
void BspWalkTree(const BspTree& tree, const float eye[3], const std::function<void(const BspPolygon&)>& visit);
void BspDrawModelTree(const BspNode& node, const float eye[3], const WavefrontModel& model);
// Draws the set with the mesh's materials; `materialChanged` (the mesh's flag, may be null) is cleared.
void BspDrawMeshTree(const BspTree& tree, const float eye[3], CMeshObject& mesh, bool* materialChanged);

// ---- the eye position ----
// Inverts an affine column-major GL matrix; false (and `out` untouched) when it is singular. Callers keep
// their inverse starting from the identity.
bool InvertAffineMatrix(const float in[16], float out[16]);
void TransformPoint(const float m[16], const float p[4], float out[4]);
// The eye in object space from the current model-view matrix; `inverse` keeps the last good inverse.
void BspEyePosition(float inverse[16], float eye[3]);

}  // namespace kesto
