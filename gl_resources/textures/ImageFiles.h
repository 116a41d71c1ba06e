#pragma once
// The only way image names from scenes and message files reach the picture reader. A name is read
// only as an existing regular file: coder prefixes ("label:", "png:"), pipes ("|cmd"), indirect lists
// ("@file") and size or frame suffixes are never handed over. The one suffix kept is the layer of a
// Photoshop file ("x.psd[2]") when x.psd itself is a regular file.

#include <string>

namespace kesto::gl {

// Installs the pool's ImageMagick policy for the process (once; later calls do nothing). True when the
// policy is in force.
bool InstallImagePolicy();

// The path the reader may open for a local file name (absolute, so no prefix can be read into it),
// or empty when the name is refused or no such file exists.
std::string SafeImagePath(const std::string& name);

// True when the name ends in a Photoshop layer ("...psd[n]"), which the pool does not test for existence.
bool IsPhotoshopLayerName(const std::string& name);

}  // namespace kesto::gl
