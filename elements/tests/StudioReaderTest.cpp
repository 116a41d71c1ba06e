// The 3D Studio reader of the model element, on files the tests write with lib3ds.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <fstream>
#include <string>
#include <vector>

#include "elements/3DObjectPrimitive.h"
#include "elements/tests/ModelScratch.h"
#include "elements/tests/StudioFixture.h"
#include "platform/Prompt.h"

namespace kesto::testing {
namespace {

namespace fs = std::filesystem;

// Five points: the corners of the unit square at z = 0, numbered 0 to 3, and point 4 at (1, 2, 3).
// Its three different coordinates make a swapped axis or a lost sign visible.
const std::vector<float> kSquare = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 2, 3};

class StudioReaderTest : public ModelScratchTest {
protected:
  // Reads without preparing, so the model keeps the file's coordinates.
  bool Read(C3DStudioPrimitive& element, const std::string& path) { return element.Load3DStudio(path, false, false); }
};

// The model keeps ownership of the unit; the result is null when no unit has the name.
const SurfaceLayer* UnitNamed(const WavefrontModel& m, const std::string& name) {
  for (const auto& u : m.materials)
    if (u->name == name) return u.get();
  return nullptr;
}

// A group knows its unit only as an index into materials, so the name is compared through that
// index. The first match wins, which is enough for a file with one mesh; where several meshes
// share a material, the groups have to be counted instead.
const ModelGroup* GroupNamed(const WavefrontModel& m, const std::string& unitName) {
  for (const auto& g : m.groups)
    if (m.materials[size_t(g->material)]->name == unitName) return g.get();
  return nullptr;
}

// Each case writes the same two materials and varies only the faces, so the expected units show
// which materials the faces brought in.
TEST_F(StudioReaderTest, MaterialsMakeGroupsAndUnitsAndUncoveredFacesFallToDefault) {
  const std::vector<FixtureMaterial> materials = {{"red", {1, 0, 0}, 0.25f, "red.png"}, {"blue", {0, 0, 1}, 0, ""}};
  struct Case {
    std::string file;
    std::vector<FixtureFace> faces;
    std::vector<std::string> units;
    std::vector<int32_t> trianglesPerUnit;
  };
  // In the first case faces 0 and 2 are red and face 1 is blue, hence 2 and 1 triangles. In the
  // second, face 1 has no material and becomes the single triangle of "default". In the third no
  // face uses red or blue, so neither makes a unit although both are in the file.
  const std::vector<Case> cases = {
      {"covered.3ds", {{0, 1, 2, "red"}, {0, 2, 3, "blue"}, {1, 2, 4, "red"}}, {"red", "blue"}, {2, 1}},
      {"partly.prj", {{0, 1, 2, "red"}, {0, 2, 3, ""}, {1, 2, 4, "blue"}}, {"red", "blue", "default"}, {1, 1, 1}},
      {"bare.3ds", {{0, 1, 2, ""}, {0, 2, 3, ""}}, {"default"}, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = PathOf(c.file);
    SaveStudioFile(path, materials, {{"mesh", kSquare, c.faces}});
    C3DStudioPrimitive element;
    ASSERT_TRUE(Read(element, path));
    const WavefrontModel& m = *element.GetModel();
    EXPECT_EQ(element.GetTypeId(), Type3DStudio);
    EXPECT_EQ(m.numtriangles, int32_t(c.faces.size()));
    ASSERT_EQ(m.NumMaterials(), int32_t(c.units.size()));
    ASSERT_EQ(m.NumGroups(), int32_t(c.units.size()));
    EXPECT_EQ(m.layerCounts.size(), c.units.size());
    for (size_t u = 0; u < c.units.size(); ++u) {
      const SurfaceLayer* unit = UnitNamed(m, c.units[u]);
      ASSERT_NE(unit, nullptr);
      const ModelGroup* g = GroupNamed(m, c.units[u]);
      ASSERT_NE(g, nullptr);
      EXPECT_EQ(g->name, "mesh");  // groups are named after their mesh object
      EXPECT_EQ(g->numtriangles, c.trianglesPerUnit[u]);
      EXPECT_EQ(unit->textureTransparency, 0.0f);
    }
  }
  EXPECT_TRUE(Texts().empty());

  // The material's colours, transparency and texture map reach its unit.
  C3DStudioPrimitive element;
  // This reads the file that the first case of the loop left in the scratch directory, so it
  // depends on that case having run.
  ASSERT_TRUE(Read(element, PathOf("covered.3ds")));
  const SurfaceLayer& red = *UnitNamed(*element.GetModel(), "red");
  EXPECT_FLOAT_EQ(red.diffuse[0], 1.0f);
  // The fourth diffuse value is 1 minus the transparency: 1 - 0.25 = 0.75 here, and 1 for blue,
  // which has transparency 0.
  EXPECT_FLOAT_EQ(red.diffuse[3], 0.75f);
  EXPECT_FLOAT_EQ(red.shininess, 65.0f);
  EXPECT_EQ(red.textureKind, 1);
  EXPECT_EQ(red.modulate, 1);  // the map is at half strength
  EXPECT_EQ(fs::path(red.textureFile), dir / "red.png");
  const SurfaceLayer& blue = *UnitNamed(*element.GetModel(), "blue");
  EXPECT_EQ(blue.textureKind, 0);
  EXPECT_FLOAT_EQ(blue.diffuse[3], 1.0f);
}

TEST_F(StudioReaderTest, VerticesTurnZUpIntoYUpAndFacesCountFromOne) {
  const std::string path = PathOf("turn.3ds");
  SaveStudioFile(path, {}, {{"mesh", kSquare, {{4, 1, 2, ""}}}});
  C3DStudioPrimitive element;
  ASSERT_TRUE(Read(element, path));
  const WavefrontModel& m = *element.GetModel();
  ASSERT_EQ(m.numvertices, 5);
  // The model counts vertices from one, so point 4 of the file is vertex 5 and starts at float 15.
  // The reader turns (x, y, z) into (x, z, -y), which takes (1, 2, 3) to (1, 3, -2).
  const float* v = &m.vertices[3 * 5];
  EXPECT_FLOAT_EQ(v[0], 1.0f);
  EXPECT_FLOAT_EQ(v[1], 3.0f);
  EXPECT_FLOAT_EQ(v[2], -2.0f);
  ASSERT_EQ(m.numtriangles, 1);
  // The face 4, 1, 2 keeps its corner order, and each index goes up by one.
  EXPECT_EQ(m.triangles[0].vindices[0], 5);
  EXPECT_EQ(m.triangles[0].vindices[1], 2);
  EXPECT_EQ(m.triangles[0].vindices[2], 3);
}

TEST_F(StudioReaderTest, MeshesAppendAndShareUnitsOfOneMaterialName) {
  const std::string path = PathOf("two.3ds");
  const std::vector<FixtureMaterial> materials = {{"steel", {0.5f, 0.5f, 0.5f}, 0, ""}, {"glass", {0, 1, 0}, 0.5f, ""}};
  SaveStudioFile(path, materials,
                 {{"first", kSquare, {{0, 1, 2, "steel"}, {0, 2, 3, "glass"}}},
                  {"second", kSquare, {{0, 1, 4, "steel"}}}});
  C3DStudioPrimitive element;
  ASSERT_TRUE(Read(element, path));
  const WavefrontModel& m = *element.GetModel();
  EXPECT_EQ(m.numvertices, 10);
  EXPECT_EQ(m.numtriangles, 3);
  ASSERT_EQ(m.NumMaterials(), 2);
  // There is one group for each pair of mesh and material: first with steel, first with glass,
  // second with steel. The two steel groups point to the same unit, so there are only two units.
  ASSERT_EQ(m.NumGroups(), 3);
  int32_t steelGroups = 0;
  for (const auto& g : m.groups)
    if (m.materials[size_t(g->material)]->name == "steel") ++steelGroups;
  EXPECT_EQ(steelGroups, 2);
  // The second mesh's triangle follows the first mesh's, on its own vertices.
  const ModelGroup& second = *m.groups[0];
  EXPECT_EQ(second.name, "second");
  ASSERT_EQ(second.numtriangles, 1);
  // Triangle numbers in a group count from zero, unlike vertex indices, so 2 is the third triangle
  // of the model.
  EXPECT_EQ(second.triangles[0], 2);
  // Point 4 of the second mesh comes after the five vertices of the first: 5 + 4 + 1 = 10.
  EXPECT_EQ(m.triangles[2].vindices[2], 10);
}

// Each failing file must add exactly one message, so the count is checked before the last text is
// compared.
TEST_F(StudioReaderTest, AnUnreadableFileIsReportedAndGivesNoElement) {
  const std::string missing = PathOf("missing.3ds");
  EXPECT_EQ(Create3DObjectPrimitive(missing, false, false), nullptr);
  ASSERT_EQ(Texts().size(), 1u);
  EXPECT_EQ(Texts().back(), "3D Studio Object " + missing + " could not be loaded!");

  const std::string text = PathOf("text.3ds");
  // Wavefront text under a .3ds name still goes to the 3D Studio reader, as the message shows, and
  // fails there on its content.
  std::ofstream(text, std::ios::binary) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  EXPECT_EQ(Create3DObjectPrimitive(text, false, false), nullptr);
  ASSERT_EQ(Texts().size(), 2u);
  EXPECT_EQ(Texts().back(), "3D Studio Object " + text + " could not be loaded!\nError generating database");

  const std::string empty = PathOf("empty.prj");
  SaveStudioFile(empty, {{"red", {1, 0, 0}, 0, ""}}, {});
  EXPECT_EQ(Create3DObjectPrimitive(empty, false, false), nullptr);
  ASSERT_EQ(Texts().size(), 3u);
  EXPECT_EQ(Texts().back(), "3D Studio Object " + empty + " could not be loaded!\nThere are no mesh objects defined");

  const std::string unknown = PathOf("unknown.3ds");
  // The face names a material that the file does not define.
  SaveStudioFile(unknown, {}, {{"mesh", kSquare, {{0, 1, 2, "lost"}}}});
  EXPECT_EQ(Create3DObjectPrimitive(unknown, false, false), nullptr);
  ASSERT_EQ(Texts().size(), 4u);
  EXPECT_EQ(Texts().back(), "3D Studio Object " + unknown + " could not be loaded!\nMaterial lost is not loaded!");
}

// The offset of the first chunk of that id whose length fits the file (the fixtures are small enough for
// no value to pass for one).
size_t ChunkAt(const std::string& bytes, uint16_t id) {
  // A chunk starts with a two-byte id and a four-byte length, both low byte first, and the length
  // includes these six bytes. The search tries every offset instead of walking the chunk tree, so
  // the length test is what rejects a chance match of the id.
  for (size_t at = 0; at + 6 <= bytes.size(); ++at) {
    if (uint8_t(bytes[at]) != (id & 0xFF) || uint8_t(bytes[at + 1]) != id >> 8) continue;
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length |= uint32_t(uint8_t(bytes[at + 2 + i])) << (8 * i);
    if (length >= 6 && length <= bytes.size() - at) return at;
  }
  // The failure does not stop the test; the caller goes on with offset 0.
  ADD_FAILURE() << "no chunk " << id;
  return 0;
}

// Overwrites two bytes in place, low byte first, so the file keeps its size and the other chunks
// keep their offsets.
void PutWord(std::string& bytes, size_t at, uint16_t value) {
  bytes[at] = char(value & 0xFF);
  bytes[at + 1] = char(value >> 8);
}

// One good file is written and read into memory, and each case damages its own copy in a single
// place. Reading the untouched file at the end shows that the refusals come from the damage.
TEST_F(StudioReaderTest, ChunksTheToolkitWouldReadOutsideItsArraysRefuseTheFile) {
  const std::string base = PathOf("base.3ds");
  SaveStudioFile(base, {{"red", {1, 0, 0}, 0, ""}}, {{"mesh", kSquare, {{0, 1, 2, "red"}, {0, 2, 3, ""}}}});
  std::string bytes;
  {
    std::ifstream in(base, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
  };
  // Offsets count from the chunk's start. In the face list a word count follows the header, so + 8
  // is the first corner of the first face, set to 40 where only five points exist. In the material
  // group "red" and its zero take 4 bytes and the count 2, then comes the first face number. In
  // the point list + 4 is the high half of the length and + 6 the point count.
  const std::vector<Case> cases = {
      {"a face naming a point past the list", [](std::string& b) { PutWord(b, ChunkAt(b, 0x4120) + 8, 40); }},
      {"a material group naming a face past the list",
       [](std::string& b) { PutWord(b, ChunkAt(b, 0x4130) + 6 + 4 + 2, 9); }},
      {"a chunk of length 0", [](std::string& b) { b.replace(ChunkAt(b, 0x3D3D) + 2, 4, std::string(4, '\0')); }},
      {"a chunk past its parent", [](std::string& b) { PutWord(b, ChunkAt(b, 0x4110) + 4, 0x7FFF); }},
      {"a point count past the chunk", [](std::string& b) { PutWord(b, ChunkAt(b, 0x4110) + 6, 900); }},
      {"a name without its end", [](std::string& b) {
         // The name "mesh" and its closing zero take five bytes, and all five are overwritten, so
         // the string no longer ends where it should.
         const size_t name = ChunkAt(b, 0x4000) + 6;
         std::fill(b.begin() + ptrdiff_t(name), b.begin() + ptrdiff_t(name) + 5, 'x');
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string damaged = bytes;
    c.damage(damaged);
    const std::string path = PathOf("damaged.3ds");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
    C3DStudioPrimitive element;
    EXPECT_FALSE(Read(element, path));
  }
  // The undamaged file reads.
  C3DStudioPrimitive element;
  EXPECT_TRUE(Read(element, base));
}

}  // namespace
}  // namespace kesto::testing
