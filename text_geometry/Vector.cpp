/*
 * Normalises, clips and archives the double-precision vectors. Normalize is the guarded path: a
 * zero vector is left as it is and 0 returned, which NormalizeAndDot passes on. Serialize puts a
 * version word ahead of the coordinates, while DeserializeAsDVector reads the coordinates alone.
 */
#include "text_geometry/Vector.h"
#include "text_geometry/VectorRecord.h"

using kesto::Archive;

// ---- CVector2D

int CVector2D::Normalize() {
  double length = Length();
  if (length == 0) return 0;
  x /= length;
  y /= length;
  return 1;
}

CVector2D CVector2D::CopyNormalize() const { return *this / Length(); }

// If v is zero, this vector has already been normalised when 0 is returned; perpendicular vectors
// give 0 as well.
double CVector2D::NormalizeAndDot(CVector2D& v) {
  if (!Normalize() || !v.Normalize()) return 0;
  return Dot(v);
}

void CVector2D::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    ar << DWORD(1) << x << y;
    return;
  }
  geometry_detail::ReadVersionWord(ar, "CVector2D");
  DeserializeAsDVector(ar);
}

void CVector2D::DeserializeAsDVector(Archive& ar) { ar >> x >> y; }

// ---- CVector

int CVector::Normalize() {
  double length = Length();
  if (length == 0) return 0;
  x /= length;
  y /= length;
  z /= length;
  return 1;
}

CVector CVector::CopyNormalize() const { return *this / Length(); }

double CVector::NormalizeAndDot(CVector& v) {
  if (!Normalize() || !v.Normalize()) return 0;
  return Dot(v);
}

// NaN fails both comparisons and stays NaN.
void CVector::ClipTo(double low, double high) {
  for (double* c : {&x, &y, &z}) {
    if (*c > high)
      *c = high;
    else if (*c < low)
      *c = low;
  }
}

void CVector::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    ar << DWORD(1) << x << y << z;
    return;
  }
  geometry_detail::ReadVersionWord(ar, "CVector");
  DeserializeAsDVector(ar);
}

void CVector::DeserializeAsDVector(Archive& ar) { ar >> x >> y >> z; }
