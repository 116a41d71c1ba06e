/*
 * Builds and frees singly linked lists that each begin with a sentinel node. A triangle's indices
 * are looked up in the mesh arrays and the values copied into a new polygon, which is then linked
 * at the end. Destruction follows the same links, reading each successor before its node is
 * deleted.
 */
#include "text_geometry/PolygonList.h"

#include "text_geometry/MeshTriangle.h"
#include "text_geometry/SVectorArray.h"

namespace {

// Needs a non-null head, hence the callers' tests. An empty list gives back the head itself, so
// appending has no special case; the walk makes each append linear in the list's length.
template <typename Node>
Node* LastOf(Node* head) {
  while (head->next) head = head->next;
  return head;
}

}  // namespace

void rcAddVecToList(_vlist* list, const float v[3]) {
  if (!list) return;
  LastOf(list)->next = new _vlist{v[0], v[1], v[2], 1, nullptr};
}

void rcAddColorToList(_vlist* list, const float rgba[4]) {
  if (!list) return;
  LastOf(list)->next = new _vlist{rgba[0], rgba[1], rgba[2], rgba[3], nullptr};
}

void rcAddVertexToList(_vertlist* list, const float v[3]) {
  if (!list) return;
  LastOf(list)->next = new _vertlist{v[0], v[1], v[2], 1, 1, nullptr};
}

int rcAddPolygonToList(_plist* list, const CMeshTriangle& t, const CSVectorArray& vertices,
                       const CSVectorArray& normals) {
  if (!list) return 0;
  if (t.m_faceNormal >= normals.GetSize()) return 0;
  // Every index is checked before the allocation, so a refused triangle leaves the list unchanged
  // and nothing to free.
  for (int k = 0; k < 3; ++k)
    if (t.m_vertices[k] >= vertices.GetSize() || t.m_vertexNormals[k] >= normals.GetSize()) return 0;
  auto* p = new rcPolygon;
  const CSVector& n = normals.ElementAt(t.m_faceNormal);
  p->faceNormal[0] = n.x;
  p->faceNormal[1] = n.y;
  p->faceNormal[2] = n.z;
  p->faceNormal[3] = 1;
  p->planeConstant = t.m_planeConstant;
  // The append functions do not count, so the counts are set here to match the three nodes each
  // loop adds.
  p->vertexCount = 3;
  p->normalCount = 3;
  for (int k = 0; k < 3; ++k) rcAddVecToList(&p->normals, normals.ElementAt(t.m_vertexNormals[k]));
  for (int k = 0; k < 3; ++k) rcAddVertexToList(&p->vertices, vertices.ElementAt(t.m_vertices[k]));
  p->flag = 1;
  p->triangleType = t.m_type;
  LastOf(list)->next = p;
  return 1;
}

void rcDestroyVecList(_vlist* first) {
  while (first) {
    _vlist* next = first->next;
    delete first;
    first = next;
  }
}

void rcDestroyVertexList(_vertlist* first) {
  while (first) {
    _vertlist* next = first->next;
    delete first;
    first = next;
  }
}

// Does not unlink the polygon, so the caller must read its next link first. The sentinels are
// members of the polygon, so only the nodes after them are deleted singly.
void rcDestroyPolygon(rcPolygon* p) {
  if (!p) return;
  // The lists are freed whatever their counts say: a count of 0 with nodes would otherwise leak.
  rcDestroyVertexList(p->vertices.next);
  rcDestroyVecList(p->normals.next);
  rcDestroyVecList(p->colors.next);
  rcDestroyVecList(p->fourth.next);
  delete p;
}

void rcDestroyPolygonList(_plist* list) {
  while (list) {
    rcPolygon* next = list->next;
    rcDestroyPolygon(list);
    list = next;
  }
}
