#pragma once
// The version word every stored vector starts with.

#include <string>

#include "platform/Archive.h"

namespace geometry_detail {

inline void ReadVersionWord(kesto::Archive& ar, const char* what) {
  DWORD version = 0;
  ar >> version;
  if (version != 1)
    throw kesto::ArchiveException(kesto::ArchiveException::badSchema, std::string(what) + " record has version " +
                                                                          std::to_string(version) + ", expected 1");
}

}  // namespace geometry_detail
