#pragma once
// What the program installs of the mixers at start: the process's SD mixer binding (loaded, with its
// present flag), the Obel board mixer of every board context, and where effect compile errors go.

#include <string>

namespace kesto {

using MixerErrorPoster = void (*)(const std::string& text, const std::string& caption);
// On: makes and loads the binding (present when the library loaded), installs the board mixer and the
// poster. Off: takes them away again.
void InstallMixerServices(bool on, MixerErrorPoster poster = nullptr);

}  // namespace kesto
