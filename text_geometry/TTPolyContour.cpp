/*
 * Represents one closed contour as a window of consecutive entries in a vertex array that other
 * contours can share. FromTTContour appends flattened outline points and sets the window; the
 * other methods address vertices by their position within it and wrap at its ends. Normals come
 * from the edges between neighbours, so they must be calculated after the points are in place and
 * before duplicates are moved, since that shift follows the vertex normal. The winding flag is
 * kept apart from the points and changes only when it is determined or reversed.
 */
#include "text_geometry/TTPolyContour.h"

#include <cmath>
#include <utility>

using LineClassInterface::Line;

namespace {
CSVector ToSVector(const CVector& v) { return CSVector(float(v.x), float(v.y), float(v.z)); }
}  // namespace

// The copy refers to the same vertex array, so moving a vertex through one contour shows in the
// other.
TTPolyContour::TTPolyContour(const TTPolyContour& other)
    : m_firstVertex(other.m_firstVertex),
      m_flags(other.m_flags),
      m_lastVertex(other.m_lastVertex),
      m_vertexCount(other.m_vertexCount),
      m_vertices(other.m_vertices) {}

TTPolyContour& TTPolyContour::operator=(const TTPolyContour& other) {
  m_firstVertex = other.m_firstVertex;
  m_flags = other.m_flags;
  m_lastVertex = other.m_lastVertex;
  m_vertexCount = other.m_vertexCount;
  m_vertices = other.m_vertices;
  return *this;
}

// The count follows from both ends, inclusive: first 4 and last 9 give 6. Between setting one end
// and the other it may be negative, which InRange treats as empty.
void TTPolyContour::SetFirstVertexIndex(int n) {
  m_firstVertex = n;
  m_vertexCount = m_lastVertex - m_firstVertex + 1;
}

void TTPolyContour::SetLastVertexIndex(int n) {
  m_lastVertex = n;
  m_vertexCount = m_lastVertex - m_firstVertex + 1;
}

// Tests the window and then the array, as the array's size can change without this contour being
// told.
bool TTPolyContour::InRange(int i) const {
  if (!m_vertices || i < 0 || i >= m_vertexCount) return false;
  int index = m_firstVertex + i;
  return index >= 0 && index < m_vertices->GetSize();
}

Vertex* TTPolyContour::GetVertexElement(int i) const {
  return InRange(i) ? m_vertices->GetElement(m_firstVertex + i) : nullptr;
}

Vertex TTPolyContour::GetVertex(int i) const {
  const Vertex* v = GetVertexElement(i);
  return v ? *v : Vertex();
}

void TTPolyContour::SetVertex(int i, const Vertex& v) {
  // There is no upper limit: an index past the window grows the array, but the window and its
  // count stay as they are.
  if (m_vertices && i >= 0 && m_firstVertex + i >= 0) m_vertices->SetAtGrow(m_firstVertex + i, v);
}

CSVector TTPolyContour::GetVertexOutlinePoint(int i) const {
  const Vertex* v = GetVertexElement(i);
  // A missing vertex gives the origin, which a caller cannot tell from a real point there;
  // GetVertexElement shows the difference by returning null.
  return v ? ToSVector(v->GetPoint()) : CSVector(0, 0, 0);
}

int TTPolyContour::SetVertexPoint(int i, const CSVector& p) {
  Vertex* v = GetVertexElement(i);
  if (!v) return 0;
  v->SetPoint(CVector(p));
  return 1;
}

CSVector TTPolyContour::GetVertexNormal(int i) const {
  const Vertex* v = GetVertexElement(i);
  return v ? ToSVector(v->GetNormal(Vertex::BothEdges)) : CSVector(0, 0, 0);
}

// With 4 vertices, the one after 3 is 0. A bad index gives -1, which InRange rejects, so the
// accessors built on this return null or a default.
int TTPolyContour::GetNextVertexIndex(int i) const {
  int n = m_vertexCount;
  if (i < 0 || i > n - 1) return -1;
  return i == n - 1 ? 0 : i + 1;
}

int TTPolyContour::GetPreviousVertexIndex(int i) const {
  int n = m_vertexCount;
  if (i < 0 || i > n - 1) return -1;
  return i == 0 ? n - 1 : i - 1;
}

Vertex* TTPolyContour::GetNextVertexElement(int i) const { return GetVertexElement(GetNextVertexIndex(i)); }

Vertex* TTPolyContour::GetPreviousVertexElement(int i) const {
  return GetVertexElement(GetPreviousVertexIndex(i));
}

Vertex TTPolyContour::GetNextVertex(int i) const { return GetVertex(GetNextVertexIndex(i)); }

Vertex TTPolyContour::GetPreviousVertex(int i) const { return GetVertex(GetPreviousVertexIndex(i)); }

CSVector TTPolyContour::GetNextVertexOutlinePoint(int i) const {
  return GetVertexOutlinePoint(GetNextVertexIndex(i));
}

CSVector TTPolyContour::GetPreviousVertexOutlinePoint(int i) const {
  return GetVertexOutlinePoint(GetPreviousVertexIndex(i));
}

// Edge i runs from vertex i to the next, so edge n - 1 closes the contour.
Line TTPolyContour::GetEdge(int i) const {
  int next = GetNextVertexIndex(i);
  if (!InRange(i) || !InRange(next)) return Line();
  return Line(GetVertexOutlinePoint(i), GetVertexOutlinePoint(next));
}

namespace {

CVector PointOf(const TTPoint& p) { return CVector(p.GetX(), p.GetY(), 0); }

// Works in double so that halves survive: 3 and 4 give 3.5.
CVector Midpoint(const TTPoint& a, const TTPoint& b) {
  return CVector((double(a.GetX()) + b.GetX()) / 2, (double(a.GetY()) + b.GetY()) / 2, 0);
}

double Distance(const CVector& a, const CVector& b) {
  double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// Weights a, b and c by u², 2tu and t², giving a at t = 0 and c at t = 1. For (0, 0), (10, 20),
// (20, 0) and t = 0.5 the result is (10, 10). z is taken from a, as the outline is flat.
CVector TTPolyContour::ApproximateQuadraticSpline(const CVector& a, const CVector& b, const CVector& c, double t) {
  double u = 1 - t;
  return CVector(u * u * a.x + 2 * t * u * b.x + t * t * c.x, u * u * a.y + 2 * t * u * b.y + t * t * c.y, a.z);
}

void TTPolyContour::FromTTContour(const TTContour& contour, float size) {
  if (!m_vertices) return;
  // The window begins at the array's present end and is made empty first, so a contour without
  // points leaves a valid count of 0.
  m_firstVertex = m_vertices->GetSize();
  m_lastVertex = m_firstVertex - 1;
  m_vertexCount = 0;
  const int n = contour.GetPointCount();
  if (n == 0) return;
  // Spacing grows with the size: at 1000, points 2 units or less from the last kept one are
  // dropped.
  const double minimum = double(size * 0.002f);
  // Starting from the final point drops a first point that repeats it; the contour closes by
  // wrapping, so a repeat would add an edge of no length.
  CVector last = PointOf(contour.GetPoint(n - 1));

  auto emit = [&](const CVector& p, bool approximate) {
    // last moves only when a vertex is kept, so short steps add up: with a minimum of 2 and steps
    // of 0.5 along a line, every fifth is kept.
    if (Distance(p, last) <= minimum) return;
    Vertex v;
    v.SetPoint(p);
    if (approximate) v.SetApproximate();
    m_vertices->Add(v);
    last = p;
  };

  for (int i = 0; i < n; ++i) {
    const TTPoint& p = contour.GetPoint(i);
    if (p.GetType() != TTPoint::OffCurve) {
      emit(PointOf(p), false);
      continue;
    }
    const TTPoint& before = contour.GetPoint(i == 0 ? n - 1 : i - 1);
    // Two controls in a row imply an on-curve point halfway between them, as in TrueType outlines.
    // The curve before this one ended at the same midpoint.
    CVector a = before.GetType() == TTPoint::OffCurve ? Midpoint(before, p) : PointOf(before);
    CVector c;
    bool closing = i == n - 1, realEnd = false;
    if (closing) {
      c = PointOf(contour.GetPoint(0));
    } else if (contour.GetPoint(i + 1).GetType() != TTPoint::OffCurve) {
      c = PointOf(contour.GetPoint(i + 1));
      realEnd = true;
    } else {
      c = Midpoint(p, contour.GetPoint(i + 1));
    }
    // The curve's end is produced by its last step, so a control point needs a resolution of at
    // least 1 for that end to be added.
    const int steps = p.GetQuadraticResolution();
    for (int j = 0; j < steps; ++j) {
      bool final = j == steps - 1;
      if (closing && final) break;  // the start point is the contour's first vertex already
      // t starts at 1 / steps because the curve's start belongs to the segment before. Four steps
      // give 0.25, 0.5, 0.75 and 1.
      CVector q = ApproximateQuadraticSpline(a, PointOf(p), c, double(j + 1) / steps);
      // Only a true on-curve end is left unmarked; an implied midpoint counts as approximate like
      // the steps before it.
      emit(q, !(final && realEnd));
    }
    if (realEnd) ++i;  // the segment consumed its on-curve end
  }
  SetLastVertexIndex(m_vertices->GetSize() - 1);
}

int TTPolyContour::CalculateVertexNormals() {
  const int n = m_vertexCount;
  if (n < 2 || !GetVertexElement(n - 1)) return 0;
  // Starts with the closing edge, the one that leads into vertex 0. After that, each edge's normal
  // is carried over as the previous normal of the next vertex.
  CVector previousNormal = CVector(GetEdge(n - 1).GetNormal());
  bool previousApproximate = GetVertexElement(n - 1)->IsApproximate();
  for (int i = 0; i < n; ++i) {
    Vertex* v = GetVertexElement(i);
    if (!v) return 0;
    v->SetNormal(previousNormal, Vertex::PreviousEdge);
    CVector next = CVector(GetEdge(i).GetNormal());
    v->SetNormal(next, Vertex::NextEdge);
    previousNormal = next;
    // Must come after both edge normals have been set on this vertex.
    v->CalculateVertex();
    const Vertex* following = GetNextVertexElement(i);
    bool approximate = v->IsApproximate();
    // A vertex is flagged if it or either neighbour came from a flattened curve, which includes
    // the true end points of a curve. A square made of lines has none, so all four corners are
    // cleared.
    if (previousApproximate || approximate || (following && following->IsApproximate()))
      v->SetUseThisNormal();
    else
      v->ClearUseThisNormal();
    previousApproximate = approximate;
  }
  return 1;
}

void TTPolyContour::DetermineWindingDirection() {
  float sum = 0;
  const int n = m_vertexCount;
  if (n > 0) {
    CSVector previous = GetVertexOutlinePoint(n - 1);
    for (int i = 0; i < n; ++i) {
      CSVector current = GetVertexOutlinePoint(i);
      // Adds up twice the signed area. The square (0, 0), (1, 0), (1, 1), (0, 1) gives 2, so it is
      // not clockwise; an empty or zero-area contour counts as clockwise.
      sum += previous.x * current.y - current.x * previous.y;
      previous = current;
    }
  }
  if (sum <= 0)
    SetClockwiseWinding();
  else
    ClearClockwiseWinding();
}

void TTPolyContour::ReverseWindingDirection() {
  // Swaps from both ends inwards; with 5 vertices, the middle one stays. Whole vertices move,
  // stored edge normals included, so normals calculated earlier still describe the old order.
  for (int a = 0, b = m_vertexCount - 1; a < b; ++a, --b) {
    Vertex* va = GetVertexElement(a);
    Vertex* vb = GetVertexElement(b);
    if (va && vb) std::swap(*va, *vb);
  }
  // The flag is flipped, not worked out again, so it must have been right before the call.
  m_flags ^= ClockwiseWinding;
}

// Counts the edges a ray from p crosses: odd gives 1, even gives 0. Since -1 means undecided, the
// result must not be used as a plain truth value.
int TTPolyContour::IsPointInside(const CSVector& p) const {
  for (int k = 0; k <= 10; ++k) {
    // Each retry tilts the ray further: k = 3 ends 10000 to the right and 3000 up. The outline
    // must lie within that reach for the count to hold.
    Line ray(p, CSVector(p.x + 10000.0f, p.y + 1000.0f * k, p.z));
    int count = 0;
    bool abandoned = false;
    for (int i = 0; i < m_vertexCount && !abandoned; ++i) {
      int r = GetEdge(i).DoLinesIntersect(ray, nullptr, nullptr);
      if (r == 0) continue;
      if (r & Line::AtOtherEnd1) return -1;
      // Only a crossing strictly of this form counts. Any other contact could be counted twice or
      // missed at a shared corner, so the ray is given up and the next slope tried.
      if (r == (Line::WithinThis | Line::WithinOther))
        ++count;
      else
        abandoned = true;
    }
    if (!abandoned) return (count % 2) ? 1 : 0;
  }
  return -1;
}

void TTPolyContour::AdjustDuplicateVertex(int i) {
  Vertex* v = GetVertexElement(i);
  Vertex* next = GetNextVertexElement(i);
  if (!v || !next) return;
  CVector p = v->GetPoint();
  CVector n = v->GetNormal(Vertex::BothEdges);
  CVector d = next->GetPoint() - p;
  d.Normalize();
  // Picks the side of the normal that faces the next vertex. With normal (0, 1) and direction
  // (0.6, 0.8) the dot product is 0.8, so (5, 5) moves to (5, 7).
  double step = n.Dot(d) > 0 ? 2.0 : -2.0;
  v->SetPoint(p + n * step);
}

void TTPolyContour::CorrectDuplicateVerticies() {
  for (int j = 1; j < m_vertexCount; ++j) {
    for (int i = 0; i < j; ++i) {
      const Vertex* a = GetVertexElement(i);
      const Vertex* b = GetVertexElement(j);
      if (!a || !b) continue;
      CVector pa = a->GetPoint(), pb = b->GetPoint();
      // Only exactly equal coordinates match. The later vertex of the pair is moved, and the break
      // keeps it from being moved twice; later vertices are then compared with its new position.
      if (pa.x == pb.x && pa.y == pb.y && pa.z == pb.z) {
        AdjustDuplicateVertex(j);
        break;
      }
    }
  }
}

// Moves every vertex lying exactly on the given point, without comparing the contour's vertices
// with each other.
void TTPolyContour::CorrectDuplicateVerticies(const CVector& point) {
  for (int i = 0; i < m_vertexCount; ++i) {
    const Vertex* v = GetVertexElement(i);
    if (!v) continue;
    CVector p = v->GetPoint();
    if (p.x == point.x && p.y == point.y && p.z == point.z) AdjustDuplicateVertex(i);
  }
}
