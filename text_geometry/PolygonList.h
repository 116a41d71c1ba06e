#pragma once
// The per-triangle polygon records a mesh carries for the list drawer: a head record that is never
// drawn, then one polygon per triangle with its own lists of positions and normals.

class CMeshTriangle;
class CSVectorArray;

struct _vlist {
  float x = 0, y = 0, z = 0, w = 0;
  _vlist* next = nullptr;
};

struct _vertlist {
  float x = 0, y = 0, z = 0, w = 0;
  int flag = 0;
  _vertlist* next = nullptr;
};

struct rcPolygon {
  float faceNormal[4] = {0, 0, 0, 0};
  float planeConstant = 0;
  int vertexCount = 0;
  int normalCount = 0;
  int colorCount = 0;
  int fourthCount = 0;
  _vertlist vertices;  // sentinels: their next links start the lists
  _vlist normals;
  _vlist colors;
  _vlist fourth{0.5f, 0.5f, 0, 1, nullptr};
  int flag = 0;
  int triangleType = 0;
  rcPolygon* next = nullptr;
};
using _plist = rcPolygon;

// Appends a polygon made from a triangle of a mesh with these positions and normals; 1, or 0 when a
// list is missing or the triangle refers outside the arrays.
int rcAddPolygonToList(_plist* list, const CMeshTriangle& triangle, const CSVectorArray& vertices,
                       const CSVectorArray& normals);
void rcAddVecToList(_vlist* list, const float v[3]);
void rcAddColorToList(_vlist* list, const float rgba[4]);
void rcAddVertexToList(_vertlist* list, const float v[3]);
// Frees the polygon's lists (those whose count is positive) and the polygon.
void rcDestroyPolygon(rcPolygon* polygon);
// Frees every polygon from the given one on, the head included.
void rcDestroyPolygonList(_plist* list);
void rcDestroyVecList(_vlist* first);
void rcDestroyVertexList(_vertlist* first);
