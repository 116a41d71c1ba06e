#pragma once
// The program's version texts, fixed when it is built: "Version 6.5 ..." and "Build 692".

#include <string>

namespace kesto {

std::string ProgramFileVersion();
std::string ProgramVersionComments();

}  // namespace kesto
