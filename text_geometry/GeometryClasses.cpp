// The stored geometry classes, known to the archive by name from the moment the library is loaded.

#include "platform/Archive.h"
#include "text_geometry/FontData.h"
#include "text_geometry/MeshTriangle.h"
#include "text_geometry/NamedObject.h"
#include "text_geometry/SVectorArray.h"

namespace {

struct GeometryClasses {
  GeometryClasses() {
    kesto::RegisterArchiveClass(&CSVectorArray::RuntimeClass());
    kesto::RegisterArchiveClass(&CNamedObject::RuntimeClass());
    kesto::RegisterArchiveClass(&CFontData::RuntimeClass());
    kesto::RegisterArchiveClass(&CMeshTriangle::RuntimeClass());
    kesto::RegisterArchiveClass(&CMeshTriangleArray::RuntimeClass());
  }
};

const GeometryClasses g_geometryClasses;

}  // namespace
