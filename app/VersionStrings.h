#pragma once
// The program's version texts, fixed when it is built: "Version 6.5 ..." and "Build 692".

#include <string>

namespace kesto {

std::string ProgramFileVersion();
std::string ProgramVersionComments();

// The hardware model's name: the process-wide name is set from the table when the model is in it
// (any other number leaves it as it was, empty at first); the name as it stands is returned.
std::string GetModelName(int model);
// The process-wide name as GetModelName last set it.
std::string CurrentModelName();

}  // namespace kesto
