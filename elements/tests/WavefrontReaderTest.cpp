// The Wavefront OBJ/MTL reader and the model operations, on files the tests write.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "elements/WavefrontModel.h"
#include "elements/tests/ModelScratch.h"
#include "platform/Prompt.h"

namespace kesto::testing {
namespace {

namespace fs = std::filesystem;

// Fixture for the tests that go through files: each writes its OBJ and MTL text into the scratch
// folder, reads it with ReadObjFile and compares the model or the messages the prompt collected.
class ModelFiles : public ModelScratchTest {
protected:
  // Returns the path so that a call can stand as the argument of ReadObjFile. Writing the same
  // name again replaces the file, which lets a loop over cases reuse one name.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = PathOf(name);
    // Binary mode keeps the bytes exactly as given. The temporary stream closes at the end of the
    // statement, so the file is complete before its path is handed out.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
};

std::vector<std::string> GroupNames(const WavefrontModel& m) {
  std::vector<std::string> names;
  for (const auto& g : m.groups) names.push_back(g->name);
  return names;
}

// The vertex numbers of a group's triangles, in order.
std::vector<std::array<int, 3>> GroupTriangles(const WavefrontModel& m, size_t group) {
  std::vector<std::array<int, 3>> out;
  const ModelGroup& g = *m.groups[group];
  for (int i = 0; i < g.numtriangles; ++i) {
    // A group holds positions in the model's triangle array, counted from 0, while the vertex
    // numbers inside a triangle count from 1.
    const ModelTriangle& t = m.triangles[size_t(g.triangles[size_t(i)])];
    out.push_back({t.vindices[0], t.vindices[1], t.vindices[2]});
  }
  return out;
}

const std::string kFive = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv -1 1 0\n";

TEST_F(ModelFiles, FacesGroupsAndMaterialsReadAsTheFileSays) {
  const std::string mtl =
      "# two materials\nKd 0.1 0.1 0.1\nnewmtl red\nKd 1 0 0\nKa 0.3 0 0\nNs 1000\nd 0.5\n"
      "newmtl blue\nKd 0 0 1\nKs 0.25 0.5 0.75\n";
  Write("lib.mtl", mtl);
  struct Case {
    const char* what;
    std::string obj;
    std::vector<std::string> groups;            // list order, head first
    std::vector<std::array<int, 3>> triangles;  // of the first group listed
    std::vector<std::string> units;             // first layer names, per group
  };
  // With five vertices read, -3 becomes 5 - 3 + 1 = 3, and -2 and -1 become 4 and 5. A fan keeps
  // the first corner in every triangle, so five corners give three triangles.
  const Case cases[] = {
      {"a face of five corners is a fan", kFive + "f 1 2 3 4 5\n", {"default"}, {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}}, {"default"}},
      {"faces only before any group keep the default group", kFive + "f 1 2 3\ng\n", {"default"}, {{1, 2, 3}}, {"default"}},
      {"a file opening with a group loses the empty default", "g box\n" + kFive + "f 1 2 3\nf 1 3 4\n", {"box"},
       {{1, 2, 3}, {1, 3, 4}}, {"default"}},
      {"a material before any group makes and selects a group", "mtllib lib.mtl\n" + kFive + "usemtl red\nf 1 2 3\n",
       {"red"}, {{1, 2, 3}}, {"red"}},
      {"after a group a material only colours the group", "mtllib lib.mtl\ng side\n" + kFive + "usemtl blue\nf 3 4 5\n",
       {"side"}, {{3, 4, 5}}, {"blue"}},
      {"relative numbers count back from the last vertex read", kFive + "f -3 -2 -1\n", {"default"}, {{3, 4, 5}}, {"default"}},
      {"vertex//normal, vertex/texture/normal and vertex/texture forms",
       kFive + "vn 0 0 1\nvt 0 0\nvt 1 1\nf 1//1 2//1 3//1\nf 1/1/1 2/2/1 3/1/1\nf 1/2 2/1 3/2\n", {"default"},
       {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}, {"default"}},
      {"groups are listed newest first", kFive + "g a\nf 1 2 3\ng b\nf 2 3 4\n", {"b", "a"}, {{2, 3, 4}}, {"default", "default"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelPtr m = ReadObjFile(Write("model.obj", c.obj));
    ASSERT_TRUE(m);
    EXPECT_EQ(GroupNames(*m), c.groups);
    EXPECT_EQ(GroupTriangles(*m, 0), c.triangles);
    ASSERT_EQ(m->NumMaterials(), m->NumGroups()) << "one unit per group";
    // Units follow the group list, not the library: blue is the library's second named material,
    // yet it is unit 0 when its group is first in the list.
    for (size_t i = 0; i < c.units.size(); ++i) {
      EXPECT_EQ(m->groups[i]->material, int(i));
      EXPECT_EQ(m->materials[i]->name, c.units[i]);
    }
    // Stays 64 even in the case that uses red with its Ns 1000: the model's shininess is separate
    // from that of its layers.
    EXPECT_FLOAT_EQ(m->shininess, 64.0f);
    // The streamed part is evaluated only when the check fails, which is when there is a text, so
    // front() is not called on an empty list.
    EXPECT_TRUE(Texts().empty()) << Texts().front();
  }
}

TEST_F(ModelFiles, MaterialValuesAndFaceIndicesLandInTheirFields) {
  Write("lib.mtl", "newmtl red\nKd 1 0 0\nKa 0.3 0 0\nNs 1000\nd 0.5\nnewmtl blue\nKd 0 0 1\nKs 0.25 0.5 0.75\n");
  ModelPtr m = ReadObjFile(Write("m.obj", "mtllib lib.mtl\n" + kFive +
                                              "vn 0 0 1\nvn 0 1 0\nvt 0.5 0.25\ng a\nusemtl red\nf 1/1/2 2/1/1 3/1/2\n"
                                              "g b\nusemtl blue\nf 1 2 3\n"));
  ASSERT_TRUE(m);
  ASSERT_EQ(GroupNames(*m), (std::vector<std::string>{"b", "a"}));
  // The list is newest first, so group a, read before b, is at position 1 and its layer with it.
  const SurfaceLayer& red = *m->materials[1];
  EXPECT_EQ(red.name, "red");
  EXPECT_FLOAT_EQ(red.diffuse[0], 1.0f);
  // The material's d value is kept as the fourth diffuse component.
  EXPECT_FLOAT_EQ(red.diffuse[3], 0.5f);
  EXPECT_FLOAT_EQ(red.ambient[0], 0.3f);
  EXPECT_FLOAT_EQ(red.shininess, 128.0f) << "Ns 1000 is the largest shininess";
  EXPECT_FLOAT_EQ(m->materials[0]->specular[2], 0.75f);
  const ModelTriangle& t = m->triangles[size_t(m->groups[1]->triangles[0])];
  // The third number of each corner in 1/1/2 2/1/1 3/1/2.
  EXPECT_EQ((std::array<int, 3>{t.nindices[0], t.nindices[1], t.nindices[2]}), (std::array<int, 3>{2, 1, 2}));
  EXPECT_EQ(t.tindices[1], 1);
  EXPECT_EQ(m->numnormals, 2);
  // Numbers count from 1, so texture coordinate n starts at 2n and vertex n at 3n: 3 x 5 = 15 is
  // the x of vertex 5.
  EXPECT_FLOAT_EQ(m->texcoords[2 * 1 + 1], 0.25f);
  EXPECT_FLOAT_EQ(m->vertices[3 * 5], -1.0f);
}

TEST_F(ModelFiles, AGroupWhoseUnitIsBeyondTheLibraryGetsTheDefaults) {
  // Groups made without a material name the unit of their place: a, b and c name units 0, 1 and 2 of a
  // library of two.
  Write("lib.mtl", "newmtl m1\nKd 1 0 0\n");
  // Unit 0 of the library is its default material and unit 1 is m1, so b gets m1 without a usemtl
  // line. Once listed newest first, c's layer is materials[0].
  ModelPtr m = ReadObjFile(Write("m.obj", "mtllib lib.mtl\n" + kFive + "g a\nf 1 2 3\ng b\nf 1 2 3\ng c\nf 1 2 3\n"));
  ASSERT_TRUE(m);
  ASSERT_EQ(GroupNames(*m), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_FLOAT_EQ(m->materials[0]->diffuse[0], 0.5f) << "c: no unit 3, layer defaults";
  EXPECT_EQ(m->materials[1]->name, "m1");
  EXPECT_FLOAT_EQ(m->materials[1]->diffuse[0], 1.0f);
}

TEST_F(ModelFiles, TextureNamesResolveBesideTheLibrary) {
  // Opening a stream creates no folders, so this one must exist before the library is written. The
  // pictures are not written, since only their resolved names are compared.
  fs::create_directories(dir / "maps");
  Write("maps/lib.mtl", "newmtl wood\nmap_Kd ..\\tex\\wood.png\nnewmtl stone\nmap_Kd stone.png\n");
  // With no g line in the file, each usemtl starts a group of its own.
  ModelPtr m = ReadObjFile(Write("m.obj", "mtllib maps/lib.mtl\n" + kFive + "usemtl wood\nf 1 2 3\nusemtl stone\nf 1 2 3\n"));
  ASSERT_TRUE(m);
  ASSERT_EQ(GroupNames(*m), (std::vector<std::string>{"stone", "wood"}));
  // Backslashes count as separators and the step up is folded, starting from the library's folder:
  // maps/../tex/wood.png becomes tex/wood.png.
  EXPECT_EQ(m->materials[1]->textureFile, (dir / "tex" / "wood.png").string());
  EXPECT_EQ(m->materials[0]->textureFile, (dir / "maps" / "stone.png").string());
  EXPECT_EQ(m->materials[0]->textureKind, 0) << "loaded as an image at the first frame";
}

TEST_F(ModelFiles, BadFilesAreRefusedWithAMessage) {
  const std::string longName(200, 'x');
  struct Case {
    const char* what;
    std::string obj;
    bool model;
    std::string message;  // the first message's start; empty for none
  };
  // After one vertex, -1 is vertex 1 but -2 gives 1 - 2 + 1 = 0, and vertices further down do not
  // help. Files without faces or vertices are refused silently, while a missing library is
  // reported and the model still read.
  const Case cases[] = {
      {"a vertex number above the count", kFive + "f 1 2 9\n", false, "Line 6 of \"" + (dir / "m.obj").string() + "\": vertex index 9"},
      {"vertex number 0", kFive + "f 0 1 2\n", false, "Line 6"},
      {"a relative number before the first vertex", "v 0 0 0\nf -1 -2 -3\nv 1 1 1\nv 2 2 2\n", false, "Line 2"},
      {"a normal number above the count", kFive + "vn 0 0 1\nf 1//1 2//2 3//1\n", false, "Line 7"},
      {"a texture number above the count", kFive + "vt 0 0\nf 1/1 2/3 3/1\n", false, "Line 7"},
      {"an over-long group name", kFive + "g " + longName + "\nf 1 2 3\n", false, "Line 6"},
      {"no faces", kFive, false, ""},
      {"no vertices", "f 1 2 3\n", false, ""},
      {"a missing library: read without it", "mtllib none.mtl\n" + kFive + "f 1 2 3\n", true, "Error opening .MTL file: can't open \""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh prompt for each case keeps the messages of one from being counted in the next.
    ScriptedPrompt local;
    SetPrompt(&local);
    ModelPtr m = ReadObjFile(Write("m.obj", c.obj));
    EXPECT_EQ(bool(m), c.model);
    std::vector<std::string> texts;
    for (const auto& q : local.Asked()) texts.push_back(q.text);
    if (c.message.empty()) {
      EXPECT_TRUE(texts.empty());
    } else {
      ASSERT_FALSE(texts.empty());
      EXPECT_EQ(texts.front().substr(0, c.message.size()), c.message);
    }
    if (m) EXPECT_EQ(m->materials[0]->name, "default");
  }
  ScriptedPrompt last;
  SetPrompt(&last);
  EXPECT_FALSE(ReadObjFile((dir / "absent.obj").string()));
  ASSERT_EQ(last.Asked().size(), 1u);
  EXPECT_EQ(last.Asked()[0].caption, "Error loading Wavefront OBJ file!");
  EXPECT_EQ(last.Asked()[0].text, "Error opening .OBJ file: can't open \"" + (dir / "absent.obj").string() + "\".");
  // The fixture's prompt goes back in before the local one is destroyed, so later messages do not
  // reach a dead object.
  SetPrompt(&prompt);
}

TEST_F(ModelFiles, AnOverLongLibraryWordLeavesTheModelWithoutLibrary) {
  Write("lib.mtl", "newmtl red\nKd 1 0 0\nmap_Kd " + std::string(1100, 'a') + "\n");
  ModelPtr m = ReadObjFile(Write("m.obj", "mtllib lib.mtl\n" + kFive + "usemtl red\nf 1 2 3\n"));
  ASSERT_TRUE(m);
  EXPECT_FLOAT_EQ(m->materials[0]->diffuse[0], 0.5f);
  ASSERT_FALSE(Texts().empty());
  EXPECT_NE(Texts().front().find("Line 3 of"), std::string::npos);
}

// Whatever bytes a file holds, the reader either refuses it or gives a model whose every index is in range.
TEST_F(ModelFiles, AnyBytesGiveAModelInRangeOrNone) {
  const std::string seed = "mtllib lib.mtl\n" + kFive + "vn 0 0 1\nvt 0 0\ng a b\nusemtl red\nf 1/1/1 2/1/1 3/1/1 4/1/1\n"
                           "f -1 -2 -3\ng\nf 5//1 4//1 3//1\n";
  Write("lib.mtl", "newmtl red\nKd 1 0 0\nnewmtl\nn\nn n n\nKd\nd\nmap_Kd\n");
  // The fixed seed gives the same sequence on every run, so a failing round can be repeated.
  std::mt19937 random(1234);
  const std::string alphabet = "fgvmun/ -0123456789\n\t.#ltKdNs";
  for (int round = 0; round < 400; ++round) {
    std::string bytes = seed;
    const int edits = 1 + int(random() % 12);
    for (int e = 0; e < edits; ++e) {
      const size_t at = random() % (bytes.size() + 1);
      switch (random() % 3) {
        // Every fifth round may insert any byte value; other insertions use characters common in
        // OBJ text, which keeps more files close to readable. An insertion may fall at the very
        // end, a position the other two edits skip.
        case 0: bytes.insert(at, 1, round % 5 == 0 ? char(random() % 256) : alphabet[random() % alphabet.size()]); break;
        case 1: if (at < bytes.size()) bytes.erase(at, 1 + random() % 4); break;
        default: if (at < bytes.size()) bytes[at] = alphabet[random() % alphabet.size()];
      }
    }
    ModelPtr m = ReadObjFile(Write("fuzz.obj", bytes));
    // A refusal is a valid outcome; only models that were returned are checked.
    if (!m) continue;
    ASSERT_EQ(m->triangles.size(), size_t(m->numtriangles));
    ASSERT_EQ(m->NumMaterials(), m->NumGroups());
    int listed = 0;
    for (const auto& g : m->groups) {
      ASSERT_GE(g->material, 0);
      ASSERT_LT(g->material, m->NumMaterials());
      listed += g->numtriangles;
      for (int i = 0; i < g->numtriangles; ++i) {
        const ModelTriangle& t = m->triangles[size_t(g->triangles[size_t(i)])];
        for (int k = 0; k < 3; ++k) {
          // A vertex number must be at least 1. The normal and texture numbers below may also be
          // 0, as a corner may come without them.
          ASSERT_GE(t.vindices[k], 1);
          ASSERT_LE(t.vindices[k], m->numvertices);
          ASSERT_LE(t.nindices[k], m->numnormals);
          ASSERT_LE(t.tindices[k], m->numtexcoords);
          ASSERT_GE(t.nindices[k], 0);
          ASSERT_GE(t.tindices[k], 0);
        }
      }
    }
    ASSERT_EQ(listed, m->numtriangles);
    // No result is compared here: the operations only have to get through whatever indices the
    // reader let pass. Facet normals come first because the vertex normals are built from them.
    BuildFacetNormals(*m);
    BuildVertexNormals(*m, 15.0f);
    UnitizeModel(*m);
  }
}

// ---- model operations ----

ModelPtr MakeModel(const std::vector<std::array<float, 3>>& vertices, const std::vector<std::array<int, 3>>& triangles) {
  ModelPtr m = NewModel("");
  m->numvertices = int(vertices.size());
  // Three floats of padding in place of a vertex 0, so that vertex n starts at 3n as in a model
  // read from a file.
  m->vertices.assign(3, 0.0f);
  for (const auto& v : vertices) m->vertices.insert(m->vertices.end(), v.begin(), v.end());
  m->numtriangles = int(triangles.size());
  auto group = std::make_unique<ModelGroup>();
  group->name = "g";
  for (size_t i = 0; i < triangles.size(); ++i) {
    ModelTriangle t;
    for (int k = 0; k < 3; ++k) t.vindices[k] = triangles[i][size_t(k)];
    m->triangles.push_back(t);
    group->triangles.push_back(int(i));
  }
  group->numtriangles = int(triangles.size());
  m->groups.push_back(std::move(group));
  return m;
}

TEST(ModelOperations, VertexNormalsAreSharedUpToTheSmoothingAngle) {
  // Two triangles on the edge 1-2, one in the plane z = 0 and one in y = 0: facet normals 90 degrees apart.
  struct Case {
    float angle;
    int normals;
  };
  // When shared, corners 1 and 2 have one normal each and the two outer corners one each, 4 in
  // all; otherwise each triangle keeps its own three, 6 in all. An angle of exactly 90 still
  // shares.
  for (const Case c : {Case{90.0f, 4}, Case{120.0f, 4}, Case{89.0f, 6}, Case{15.0f, 6}}) {
    SCOPED_TRACE(c.angle);
    ModelPtr m = MakeModel({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {{1, 2, 3}, {1, 2, 4}});
    BuildFacetNormals(*m);
    EXPECT_FLOAT_EQ(m->facetnorms[3 * 1 + 2], 1.0f);
    EXPECT_FLOAT_EQ(m->facetnorms[3 * 2 + 1], 1.0f);
    BuildVertexNormals(*m, c.angle);
    EXPECT_EQ(m->numnormals, c.normals);
    const ModelTriangle& a = m->triangles[0];
    const ModelTriangle& b = m->triangles[1];
    EXPECT_EQ(a.nindices[0] == b.nindices[0], c.normals == 4);
    if (c.normals == 4) {
      // The shared normal is the unit vector between (0, 0, 1) and (0, 1, 0), hence two equal
      // parts of about 0.707.
      const float* n = &m->normals[size_t(3 * a.nindices[0])];
      EXPECT_NEAR(n[1], std::sqrt(0.5f), 1e-6);
      EXPECT_NEAR(n[2], std::sqrt(0.5f), 1e-6);
    }
  }
}

TEST(ModelOperations, UnitizeAndDimensionsUseSumsOfMagnitudes) {
  ModelPtr m = MakeModel({{1, -1, 0}, {3, 1, 0}, {2, 0, 0.5f}}, {{1, 2, 3}});
  float d[3];
  ModelDimensions(*m, d);
  EXPECT_FLOAT_EQ(d[0], 4.0f) << "|3| + |1|, not 3 - 1";
  EXPECT_FLOAT_EQ(d[1], 2.0f);
  EXPECT_FLOAT_EQ(d[2], 0.5f);
  // The scale is 2 over the largest dimension, 2 / 4 = 0.5. The centre is (2, 0, 0.25), so the
  // last z below is (0.5 - 0.25) x 0.5 = 0.125.
  EXPECT_FLOAT_EQ(UnitizeModel(*m), 0.5f);
  EXPECT_FLOAT_EQ(m->vertices[3 * 1 + 0], -0.5f);  // (1 - 2) x 0.5
  EXPECT_FLOAT_EQ(m->vertices[3 * 2 + 1], 0.5f);
  EXPECT_FLOAT_EQ(m->vertices[3 * 3 + 2], 0.125f);
  ModelPtr empty = NewModel("");
  // Without vertices there is no extent to divide by, and the scale is 1.
  EXPECT_FLOAT_EQ(UnitizeModel(*empty), 1.0f);
}

TEST(ModelOperations, PlanarTextureCoordinatesFollowXAndZ) {
  ModelPtr m = MakeModel({{-1, 0, -1}, {1, 0, 1}, {1, 5, -1}}, {{1, 2, 3}});
  LinearTextureCoords(*m);
  ASSERT_EQ(m->numtexcoords, 3);
  // k = 2 / 5 (the largest extent is y's).
  EXPECT_FLOAT_EQ(m->texcoords[2 * 1], (-0.4f + 1) / 2);
  // The second coordinate comes from z: vertex 2 has z = 1, scaled to 0.4 and moved from -1..1
  // into 0..1, which gives 0.7.
  EXPECT_FLOAT_EQ(m->texcoords[2 * 2 + 1], (0.4f + 1) / 2);
  EXPECT_EQ(m->triangles[0].tindices[2], 3);
}

TEST(ModelOperations, IndexCheckWarnsOncePerKindAndFailsOnlyWithoutTriangles) {
  ScriptedPrompt prompt;
  SetPrompt(&prompt);
  // Of three vertices, 7 is above the range and 0 below it: two wrong numbers, but a single vertex
  // message.
  ModelPtr m = MakeModel({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{7, 2, 1}, {0, 2, 3}});
  // MakeModel gives the triangles no normal numbers, so a model that has a normal brings up the
  // second message.
  m->numnormals = 1;
  m->normals.assign(6, 0.0f);
  EXPECT_TRUE(CheckModelIndices(*m));
  ModelPtr none = NewModel("");
  EXPECT_FALSE(CheckModelIndices(*none));
  // Uninstalled before the local prompt goes out of scope; its record can still be read.
  SetPrompt(nullptr);
  const auto asked = prompt.Asked();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].text, "Wrong vertex index");
  EXPECT_EQ(asked[1].text, "Wrong normal index");
  EXPECT_EQ(asked[2].text, "3D model doesn't have triangles");
  EXPECT_EQ(asked[2].caption, "Error checking indices in 3d model");
}

TEST(ModelOperations, PowerOfTwoSizesRoundToTheNearestAndStayWithinTheLimit) {
  struct Case {
    int size, limit, expected;
  };
  // Sizes switch at the midpoint between two powers: 47 goes down to 32, 48 up to 64. Results
  // start at 32 and 9000 stops at 2048, but a smaller limit wins over both: 1000 allows 512, and 1
  // allows 1.
  for (const Case c : {Case{1, 4096, 32}, Case{47, 4096, 32}, Case{48, 4096, 64}, Case{95, 4096, 64}, Case{96, 4096, 128},
                       Case{767, 4096, 512}, Case{1535, 4096, 1024}, Case{1536, 4096, 2048}, Case{9000, 4096, 2048},
                       Case{1536, 1000, 512}, Case{100, 1, 1}}) {
    EXPECT_EQ(PickPowerOfTwoSize(c.size, c.limit), c.expected) << c.size << " within " << c.limit;
  }
}

}  // namespace
}  // namespace kesto::testing
