/*
 * Holds the vector operations that change their operand or use an archive. Storing writes the word
 * 1 and then the coordinates; loading reads that word first and leaves the rest to
 * DeserializeAsVector.
 */
#include "text_geometry/SVector.h"
#include "text_geometry/VectorRecord.h"

using kesto::Archive;

// ---- CSVector2D

int CSVector2D::Normalize() {
  double length = std::sqrt(double(x) * x + double(y) * y);
  if (length == 0) return 0;
  x = float(x / length);
  y = float(y / length);
  return 1;
}

CSVector2D CSVector2D::CopyNormalize() const {
  float length = Length();
  return CSVector2D(float(double(x) / length), float(double(y) / length));
}

float CSVector2D::NormalizeAndDot(CSVector2D& v) {
  if (!Normalize() || !v.Normalize()) return 0;
  return Dot(v);
}

void CSVector2D::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    ar << DWORD(1) << x << y;
    return;
  }
  geometry_detail::ReadVersionWord(ar, "CSVector2D");
  DeserializeAsVector(ar);
}

void CSVector2D::DeserializeAsVector(Archive& ar) { ar >> x >> y; }

// ---- CSVector

int CSVector::Normalize() {
  // The length stays in double, so squares of very small or very large floats neither vanish nor
  // overflow. A zero vector is left unchanged and reported by 0.
  double length = DoubleLength();
  if (length == 0) return 0;
  x = float(x / length);
  y = float(y / length);
  z = float(z / length);
  return 1;
}

CSVector CSVector::CopyNormalize() const {
  float length = Length();  // rounded to float before dividing
  return CSVector(float(double(x) / length), float(double(y) / length), float(double(z) / length));
}

// Both vectors are changed. If this one is zero, v is not touched; if only v is zero, this one is
// already normalized. The 0 returned then looks the same as that of perpendicular vectors.
float CSVector::NormalizeAndDot(CSVector& v) {
  if (!Normalize() || !v.Normalize()) return 0;
  return Dot(v);
}

// With limits 0 and 1, (-0.5, 0.3, 7) becomes (0, 0.3, 1). A NaN fails both comparisons and stays.
void CSVector::ClipTo(float low, float high) {
  for (float* c : {&x, &y, &z}) {
    if (*c > high)
      *c = high;
    else if (*c < low)
      *c = low;
  }
}

void CSVector::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    ar << DWORD(1) << x << y << z;
    return;
  }
  geometry_detail::ReadVersionWord(ar, "CSVector");
  DeserializeAsVector(ar);
}

void CSVector::DeserializeAsVector(Archive& ar) { ar >> x >> y >> z; }

