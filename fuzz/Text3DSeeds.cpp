/*
 * Builds three 3D letters that share one font record, stores each through an archive and writes
 * the bytes as a file in the text3d folder below the given path. Each character gets its font,
 * name and styling before its mesh is constructed, and is serialized only after that.
 */
#include "fuzz/Text3DSeeds.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Archive.h"
#include "text_geometry/CharacterObject.h"
#include "text_geometry/FontData.h"

namespace fs = std::filesystem;

namespace kesto::fuzz {

namespace {

// Opening an output stream does not create missing folders, so the parent folder is made first.
void WriteFile(const fs::path& file, const std::vector<uint8_t>& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

void MakeText3DSeeds(const fs::path& out) {
  ENUMLOGFONTA elf{};
  elf.elfLogFont.lfHeight = -12;
  std::snprintf(elf.elfLogFont.lfFaceName, sizeof elf.elfLogFont.lfFaceName, "%s", "DejaVu Sans");
  std::snprintf(reinterpret_cast<char*>(elf.elfFullName), sizeof elf.elfFullName, "%s", "DejaVu Sans");
  NEWTEXTMETRICA ntm{};
  ntm.ntmSizeEM = 2048;
  // Declared outside the loop so that the one font outlives the three characters that point to it.
  CFontData font(&elf, &ntm);
  struct Letter {
    const char* name;
    unsigned smoothness;
    int corners;
  } letters[] = {{"R", 4, CTextObject::BevelCorners}, {"o", 3, CTextObject::SquareCorners}, {"g", 8, CTextObject::BevelCorners}};
  for (const Letter& l : letters) {
    CCharacterObject character;
    character.SetFontData(&font);
    character.SetName(l.name, false);
    character.SetCurveSmoothness(l.smoothness);
    character.SetScale(CVector(1, 1, 0.2));
    character.SetCornerStyle(l.corners);
    character.SetCornerDepth(0.02f);
    character.ConstructMesh();
    std::vector<uint8_t> bytes = [&] {
      MemoryStream stream;
      {
        // The inner scope ends the archive, already flushed, before the stream's bytes are
        // detached.
        Archive ar(stream, Archive::store);
        character.Serialize(ar);
        ar.Flush();
      }
      return stream.Detach();
    }();
    bytes.insert(bytes.begin(), 0);  // the target's record kind: a character
    // The first letter becomes text3d/letter-R.bin.
    WriteFile(out / "text3d" / (std::string("letter-") + l.name + ".bin"), bytes);
  }
}

}  // namespace kesto::fuzz
