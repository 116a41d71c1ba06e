#pragma once
// The program's version texts, fixed when it is built: "Version 6.5 ..." and "Build 692".

#include <string>

namespace kesto {

std::string ProgramFileVersion();
std::string ProgramVersionComments();
// Major, minor and build from the version texts: "Version 6.5 ..." and "Build 692".
void ParseVersionNumbers(const std::string& fileVersion, const std::string& comments, int& major, int& minor,
                         int& build);

// The hardware model's name: the process-wide name is set from the table when the model is in it
// (any other number leaves it as it was, empty at first); the name as it stands is returned.
std::string GetModelName(int model);
// The process-wide name as GetModelName last set it.
std::string CurrentModelName();

}  // namespace kesto
