#pragma once
// The part of a 3D Studio file the program reads (version words, materials with their colours,
// transparency and first texture map, and the meshes of named objects with their points, faces,
// material groups, texture points and matrix), checked and copied into a new chunk tree before the
// toolkit sees it. The toolkit trusts the file: a face naming a point past the point list, a material
// group naming a face past the face list, or a chunk running past its parent reads and writes outside
// its arrays. Here every chunk lies inside its parent, every fixed-size value is there, every name is
// ended within 64 bytes and every index is in range; anything else refuses the file. Chunks the
// program does not use (key frames, cameras, lights, viewports, ...) are left out.

#include <cstdint>
#include <optional>
#include <vector>

namespace kesto {

// The checked copy; none when the file is no 3D Studio file or breaks a rule above.
std::optional<std::vector<uint8_t>> CheckedStudioChunks(const std::vector<uint8_t>& file);

}  // namespace kesto
