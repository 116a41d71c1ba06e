// 3D text archives. The first byte picks the record: 0 a character (mesh, corners, curve smoothness,
// font record; its mesh is built from the font it names), anything else a bare mesh record.
#include <vector>

#include "platform/Archive.h"
#include "text_geometry/CharacterObject.h"
#include "text_geometry/FontData.h"
#include "text_geometry/MeshObject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kesto;
  if (size == 0) return 0;
  MemoryStream stream(std::vector<uint8_t>(data + 1, data + size));
  if (data[0] != 0) {
    CMeshObject mesh;
    try {
      Archive ar(stream, Archive::load);
      mesh.Serialize(ar);
    } catch (const std::exception&) {
    }
    return 0;
  }
  CCharacterObject character;
  try {
    Archive ar(stream, Archive::load);
    character.Serialize(ar);
  } catch (const std::exception&) {
  }
  delete character.GetFontData();  // a read font belongs to the caller
  return 0;
}
