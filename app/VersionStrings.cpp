#include "app/VersionStrings.h"

#ifndef KESTO_FILE_VERSION
#define KESTO_FILE_VERSION "Version 0.1"
#endif
#ifndef KESTO_VERSION_COMMENTS
#define KESTO_VERSION_COMMENTS "Build 692"
#endif

namespace kesto {

std::string ProgramFileVersion() { return KESTO_FILE_VERSION; }
std::string ProgramVersionComments() { return KESTO_VERSION_COMMENTS; }

}  // namespace kesto
