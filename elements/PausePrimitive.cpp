/*
 * A control element that accepts just three parameter ids and whose own record adds a version
 * number after the base element's record.
 */
#include "elements/PausePrimitive.h"

#include "platform/Archive.h"
#include "scene/AnimParam.h"

namespace kesto {

namespace {
constexpr int32_t kPauseRecordVersion = 1;
}

CPausePrimitive::CPausePrimitive() {
  typeId = TypePause;
  kind = KindControl;
}

CPausePrimitive::~CPausePrimitive() = default;

bool CPausePrimitive::AcceptsParameter(int32_t id) {
  return id == PauseEnabled || id == PauseType || id == PauseTimeout;
}

void CPausePrimitive::Serialize(Archive& ar) {
  CPrimitive::Serialize(ar);
  if (ar.IsStoring()) {
    ar << LONG(kPauseRecordVersion);
    return;
  }
  LONG version = 0;
  ar >> version;
  // Versions up to 1 are accepted; nothing follows the number, so the record ends here.
  if (version > kPauseRecordVersion) throw ArchiveException(ArchiveException::badSchema, "pause element record");
}

}  // namespace kesto
