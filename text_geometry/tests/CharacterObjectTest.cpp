/*
 * Builds extruded glyph meshes and checks them as solids: closed edges, outward faces, triangle
 * order, draw modes, normals and widths. The fixture holds one character on a real font; Build
 * sends a named character through ConstructMesh, while BuildOutline runs the stages on hand-made
 * outline bytes, where triangle counts can be worked out in advance. CountByType and Closure then
 * read the finished mesh. The tests without the fixture cover the extrusion heights, the OBJ dump
 * and the default materials.
 */
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "text_geometry/CharacterObject.h"
#include "OutlineFixtures.h"

using fixtures::OutlineBuilder;

namespace {

// A font description whose em square is 100 units, for outlines made by hand.
std::unique_ptr<CFontData> HundredUnitFont() {
  ENUMLOGFONTA elf;
  std::strncpy(elf.elfLogFont.lfFaceName, "DejaVu Sans", LF_FACESIZE - 1);
  NEWTEXTMETRICA ntm;
  ntm.ntmSizeEM = 100;
  return std::make_unique<CFontData>(&elf, &ntm);
}

class CharacterTest : public ::testing::Test {
protected:
  void SetUp() override {
    font = fixtures::MakeFontData("DejaVu Sans");
    // A fatal failure in SetUp keeps the test body from running, so no test goes on to divide by
    // an em square of zero.
    ASSERT_GT(font->GetEMSquare(), 0u);
    character.SetFontData(font.get());
    character.SetCurveSmoothness(5);
    character.SetScale(CVector(1, 1, 0.2));
    // 0.02 is below half the 0.2 extrusion depth, so the limit checked in the HeightsAndDefaults
    // test leaves it as it is and the width tests can count on it.
    character.SetCornerDepth(0.02f);
  }

  // Returns ConstructMesh's 1 or 0 for callers to assert on; the false marks name as a one-byte
  // name.
  int Build(const char* name, int style, int location) {
    character.SetName(name, false);
    character.SetCornerStyle(style);
    character.SetCornerLocation(location);
    return character.ConstructMesh();
  }

  // Builds the mesh of a hand-made outline with the character's settings, as ConstructMesh does.
  void BuildOutline(const std::vector<uint8_t>& bytes, int style, int location) {
    // Style and location come first because GetExtrusionData depends on them: square corners, for
    // one, give a corner depth of 0.
    character.SetCornerStyle(style);
    character.SetCornerLocation(location);
    GLYPHMETRICS gm;
    CGlyph glyph(uint32_t(bytes.size()), gm);
    TTGlyph tt;
    tt.FromGlyphOutline(bytes.data(), uint32_t(bytes.size()), 4);
    // A failed ASSERT_EQ leaves just this helper, not the calling test, and needs the void return
    // type.
    ASSERT_EQ(glyph.ConstructGlyph(tt, float(character.GetFontData()->GetEMSquare())), 1);
    ExtrusionData p = character.GetExtrusionData();
    // The hash tables live from here to DestroyHashTables, around both triangle stages. Faces are
    // built before corners and edges, the order the front-face test expects in the array.
    character.InitializeHashTables();
    character.InitializeMeshArrays(&glyph);
    character.ConstructFaceTriangles(&glyph, p);
    character.ConstructCornerAndEdgeTriangles(&glyph, p);
    character.DestroyHashTables();
  }

  // Callers read the map with [], which gives 0 for a type that has no triangles.
  std::map<int, int> CountByType() const {
    std::map<int, int> counts;
    const CMeshTriangleArray& t = *character.GetTriangles();
    for (int i = 0; i < t.GetSize(); ++i) ++counts[t.ElementAt(i).m_type];
    return counts;
  }

  // Edges that do not have exactly two triangles, and the enclosed volume (positive when every
  // triangle faces outward).
  void Closure(int* openEdges, double* volume) const {
    // Edges are counted by vertex index, so two vertices at the same place under different indices
    // would show up as open edges.
    std::map<std::pair<int, int>, int> edges;
    const CMeshTriangleArray& t = *character.GetTriangles();
    const CSVectorArray& v = *character.GetVerticies();
    *volume = 0;
    for (int i = 0; i < t.GetSize(); ++i) {
      const uint16_t* p = t.ElementAt(i).m_vertices;
      for (int k = 0; k < 3; ++k) {
        int a = p[k], b = p[(k + 1) % 3];
        // Sorting the two ends makes 3-7 and 7-3 one key, since neighbouring triangles run along a
        // shared edge in opposite directions.
        ++edges[{std::min(a, b), std::max(a, b)}];
      }
      // A sixth of a . (b x c) is the signed volume of the tetrahedron from the origin to the
      // triangle; over a closed mesh the parts outside the solid cancel.
      CSVector a = v.ElementAt(p[0]), b = v.ElementAt(p[1]), c = v.ElementAt(p[2]);
      *volume += double(a.Dot(b.Cross(c))) / 6;
    }
    *openEdges = 0;
    // A count of 1 is a gap and 3 or more a surface that branches; either adds one.
    for (const auto& [edge, count] : edges) *openEdges += count != 2;
  }

  // Declared before character and so destroyed after it, since character is handed the raw
  // pointer.
  std::unique_ptr<CFontData> font;
  CCharacterObject character;
};

// A rectangle has four segments, and a band puts two triangles on each. A style 1 bevel with 3
// bands therefore gives 3 * 2 * 4 = 24 corner and edge triangles. The last case passes location 3,
// beyond the 0 to 2 of the other cases, and still gets 3 bands.
TEST_F(CharacterTest, BandsPerOutlineSegmentFollowTheCornerStyle) {
  auto font100 = HundredUnitFont();
  character.SetFontData(font100.get());
  auto square = OutlineBuilder().Rectangle(0, 0, 60, 80, true).Bytes();
  struct Case {
    int style, location, bands;
  } cases[] = {
      {0, 0, 1}, {0, 2, 1}, {1, 0, 3}, {1, 1, 3}, {1, 2, 3}, {2, 0, 4}, {2, 2, 5}, {3, 1, 4}, {3, 2, 5},
      {4, 0, 4}, {4, 2, 5}, {5, 1, 4}, {5, 2, 5}, {1, 3, 3},
  };
  for (const auto& c : cases) {
    BuildOutline(square, c.style, c.location);
    auto counts = CountByType();
    EXPECT_EQ(counts[TriangleFaces], 4) << c.style << "/" << c.location;  // two per face
    EXPECT_EQ(counts[TriangleCorners] + counts[TriangleEdges], c.bands * 2 * 4) << c.style << "/" << c.location;
    EXPECT_EQ(CCharacterObject::BandsPerSegment(c.style, c.location), c.bands);
    if (c.style == 0) {
      EXPECT_EQ(counts[TriangleCorners], 0);
    }
    int open = 0;
    double volume = 0;
    Closure(&open, &volume);
    EXPECT_EQ(open, 0) << c.style << "/" << c.location;
    EXPECT_GT(volume, 0) << c.style << "/" << c.location;
  }
}

TEST_F(CharacterTest, EveryStyleOfTheLetterOIsClosedAndFacesOutward) {
  for (int style = 0; style <= 5; ++style) {
    for (int location = 0; location <= 2; ++location) {
      ASSERT_EQ(Build("O", style, location), 1);
      int open = 0;
      double volume = 0;
      Closure(&open, &volume);
      EXPECT_EQ(open, 0) << style << "/" << location;
      // The open-edge count ignores direction, so a mesh turned inside out is caught by the volume
      // alone.
      EXPECT_GT(volume, 0) << style << "/" << location;
      EXPECT_FALSE(character.IsGeometryInvalid());
    }
  }
}

// Style 0 has no corner bands, so the faces meet the walls directly; B adds a second hole to the
// shapes tried.
TEST_F(CharacterTest, SquareLettersAreClosed) {
  for (const char* name : {"A", "B", "g", "&"}) {
    ASSERT_EQ(Build(name, 0, 2), 1) << name;
    int open = 0;
    double volume = 0;
    Closure(&open, &volume);
    EXPECT_EQ(open, 0) << name;
    EXPECT_GT(volume, 0) << name;
  }
}

TEST_F(CharacterTest, FrontFacesComeFirstWithOneNormalAndRunMarks) {
  ASSERT_EQ(Build("A", 1, 2), 1);
  const CMeshTriangleArray& t = *character.GetTriangles();
  const CSVectorArray& n = *character.GetNormals();
  int front = 0;
  // The front run ends at the first triangle that is not a face or whose normal is not exactly +z;
  // the back run takes the faces that follow.
  while (front < t.GetSize() && t.ElementAt(front).m_type == TriangleFaces &&
         n.ElementAt(t.ElementAt(front).m_faceNormal).z == 1.0f)
    ++front;
  ASSERT_GT(front, 0);
  int back = front;
  while (back < t.GetSize() && t.ElementAt(back).m_type == TriangleFaces) ++back;
  EXPECT_EQ(back - front, front);
  const uint16_t frontNormal = t.ElementAt(0).m_faceNormal;
  for (int i = 0; i < front; ++i) {
    EXPECT_EQ(t.ElementAt(i).m_faceNormal, frontNormal);
    // One shared normal index for the face and its three corners makes the run flat.
    for (uint16_t vn : t.ElementAt(i).m_vertexNormals) EXPECT_EQ(vn, frontNormal);
    // A front of 5 triangles reads 2, 2, 2, 2, 1: the 1 marks the end of the run.
    EXPECT_EQ(t.ElementAt(i).m_drawMode, i == front - 1 ? 1 : 2);
  }
  EXPECT_EQ(t.ElementAt(back - 1).m_drawMode, 1);
  EXPECT_EQ(n.ElementAt(t.ElementAt(front).m_faceNormal).z, -1.0f);
  // A bevel on both faces: front bevel bands, back bevel bands, then walls.
  EXPECT_EQ(t.ElementAt(back).m_type, TriangleCorners);
  EXPECT_EQ(t.ElementAt(t.GetUpperBound()).m_type, TriangleEdges);
  EXPECT_EQ(t.ElementAt(t.GetUpperBound()).m_drawMode, 1);
  // No mode 2 may follow the faces here, unlike the flat back ring of the front-only test.
  for (int i = back; i < t.GetSize(); ++i) EXPECT_NE(t.ElementAt(i).m_drawMode, 2);
}

TEST_F(CharacterTest, FrontOnlyCornersCloseTheBackWithAFlatRing) {
  auto font100 = HundredUnitFont();
  character.SetFontData(font100.get());
  BuildOutline(OutlineBuilder().Rectangle(0, 0, 60, 80, true).Bytes(), 1, 0);
  const CMeshTriangleArray& t = *character.GetTriangles();
  const CSVectorArray& n = *character.GetNormals();
  int ring = 0, last = -1;
  for (int i = 0; i < t.GetSize(); ++i) {
    const CMeshTriangle& tri = t.ElementAt(i);
    // The ring is stored as corner triangles and is told from the front bevel by a normal of
    // exactly -z.
    if (tri.m_type != TriangleCorners || n.ElementAt(tri.m_faceNormal).z != -1.0f) continue;
    ++ring;
    last = i;
    EXPECT_FALSE(tri.IsSmooth());
    for (uint16_t vn : tri.m_vertexNormals) EXPECT_EQ(vn, tri.m_faceNormal);
    // Wound to face -z: the back ring turns the other way from a front one.
    CSVector a = character.GetVerticies()->ElementAt(tri.m_vertices[0]);
    CSVector b = character.GetVerticies()->ElementAt(tri.m_vertices[1]);
    CSVector c = character.GetVerticies()->ElementAt(tri.m_vertices[2]);
    EXPECT_LT((b - a).Cross(c - a).z, 0) << i;
  }
  // The range below starts at last - ring + 1, so with 8 triangles it covers last - 7 to last and
  // takes the ring to be stored in one piece.
  ASSERT_GE(last, 0);
  // One flat run over every contour: draw mode 2 throughout, 1 on its last triangle only.
  for (int i = last - ring + 1; i <= last; ++i) EXPECT_EQ(t.ElementAt(i).m_drawMode, i == last ? 1 : 2) << i;
  EXPECT_EQ(t.ElementAt(last + 1).m_type, TriangleEdges);
  // One band over four segments: 2 * 4 = 8.
  EXPECT_EQ(ring, 8);
}

TEST_F(CharacterTest, StepUpSpansPastBothFaces) {
  ASSERT_EQ(Build("O", 5, 2), 1);
  character.CalculateExtents();
  ExtrusionData p = character.GetExtrusionData();
  // A depth of 0.2 puts the faces at 0.1 and -0.1, and the 0.02 corner carries the mesh on to 0.12
  // and -0.12.
  EXPECT_NEAR(character.GetExtentMaximum().z, p.m_frontFaceHeight + p.m_cornerDepth, 1e-6);
  EXPECT_NEAR(character.GetExtentMinimum().z, p.m_backFaceHeight - p.m_cornerDepth, 1e-6);
}

// The advance is the cell width over the em square, times the x scale, plus a corner depth on each
// side. SetScaleCorners multiplies the corner part by the x scale too: at 2 it adds 2 * 0.02 * 2 =
// 0.08 instead of 0.04. A negative scale turns the sign of both parts, and style 0 adds no corner
// part.
TEST_F(CharacterTest, AdvanceWidthAndCornerWidening) {
  auto outline = fixtures::ReadOutline("DejaVu Sans", 'A');
  const float em = float(font->GetEMSquare());
  struct Case {
    int style;
    double sx;
    bool scaleCorners;
    double expected;
  } cases[] = {
      {0, 1, false, outline.metrics.gmCellIncX / em},
      {1, 1, false, outline.metrics.gmCellIncX / em + 2 * 0.02},
      {1, 2, true, 2 * outline.metrics.gmCellIncX / em + 2 * 0.02 * 2},
      {1, -1, false, -outline.metrics.gmCellIncX / em - 2 * 0.02},
  };
  for (const auto& c : cases) {
    character.SetScale(CVector(c.sx, 1, 0.2));
    // Set or cleared for each case, as the character and its flags carry over from the one before.
    if (c.scaleCorners)
      character.SetScaleCorners();
    else
      character.ClearScaleCorners();
    ASSERT_EQ(Build("A", c.style, 2), 1);
    EXPECT_NEAR(character.GetAdvanceWidth(), c.expected, 1e-5) << c.style << " " << c.sx;
  }
}

TEST_F(CharacterTest, SpaceHasNoTrianglesButAnAdvance) {
  ASSERT_EQ(Build(" ", 2, 2), 1);
  EXPECT_EQ(character.GetTriangles()->GetSize(), 0);
  auto space = fixtures::ReadOutline("DejaVu Sans", ' ');
  EXPECT_TRUE(space.bytes.empty());
  // An empty glyph is still widened by its corners: 2 * 0.02 = 0.04 on top of its cell.
  EXPECT_NEAR(character.GetAdvanceWidth(), space.metrics.gmCellIncX / float(font->GetEMSquare()) + 2 * 0.02f, 1e-6);
  // The round builders still add the two face normals.
  EXPECT_EQ(character.GetNormals()->GetSize(), 2);
}

TEST_F(CharacterTest, ByteNamesPickTheirCharacter) {
  ASSERT_EQ(Build("e", 0, 2), 1);
  int plain = character.GetTriangles()->GetSize();
  // The accent is a further contour, so the count must rise above that of the plain e.
  ASSERT_EQ(Build("\xE9", 0, 2), 1);  // é as a one-byte name
  EXPECT_GT(character.GetTriangles()->GetSize(), plain);
  // With true the name is read as two bytes, high byte first: 0xE9 and the literal's closing zero.
  // Build always passes false, so the name is set directly.
  character.SetName("\xE9", true);  // the unit 0xE900, which the face lacks: its empty-box glyph
  ASSERT_EQ(character.ConstructMesh(), 1);
  EXPECT_NE(character.GetTriangles()->GetSize(), plain);
}

TEST_F(CharacterTest, FailedConstructionKeepsThePreviousMesh) {
  ASSERT_EQ(Build("A", 1, 2), 1);
  const int triangles = character.GetTriangles()->GetSize();
  ENUMLOGFONTA elf;
  NEWTEXTMETRICA noEm;
  CFontData broken(&elf, &noEm);
  character.SetFontData(&broken);
  // Changing the font alone marks the geometry invalid. The failed construction must then leave
  // both that mark and the old triangles in place.
  EXPECT_TRUE(character.IsGeometryInvalid());
  character.ConstructObjectGeometry();
  EXPECT_EQ(character.GetTriangles()->GetSize(), triangles);
  EXPECT_TRUE(character.IsGeometryInvalid());
  // A null font makes ConstructMesh answer 0, and character, which outlives this test's locals, no
  // longer refers to broken.
  character.SetFontData(nullptr);
  EXPECT_EQ(character.ConstructMesh(), 0);
}

TEST_F(CharacterTest, CalculateTrianglesNeverTurnsATriangle) {
  ASSERT_EQ(Build("B", 3, 2), 1);
  // A copy, since CalculateTriangles works on the character's own array. Vertex order decides
  // which side of a triangle faces out, so each index must keep its place.
  CMeshTriangleArray before = *character.GetTriangles();
  EXPECT_EQ(character.CalculateTriangles(), 1);
  EXPECT_TRUE(character.AreNormalsCalculated());
  const CMeshTriangleArray& after = *character.GetTriangles();
  for (int i = 0; i < after.GetSize(); ++i)
    for (int k = 0; k < 3; ++k) ASSERT_EQ(after.ElementAt(i).m_vertices[k], before.ElementAt(i).m_vertices[k]);
}

TEST(ExtrusionData, HeightsAndDefaults) {
  ExtrusionData d;
  EXPECT_EQ(d.m_scale.z, 0);
  EXPECT_EQ(d.GetTextureRepeat(), 1.0f);
  d.m_scale = CSVector(1, 1, 0.2f);
  d.m_cornerDepth = 0.05f;
  EXPECT_EQ(d.CalculateHeights(), 1);
  EXPECT_FLOAT_EQ(d.m_frontFaceHeight, 0.1f);
  EXPECT_FLOAT_EQ(d.m_backFaceHeight, -0.1f);
  EXPECT_FLOAT_EQ(d.m_frontCornerHeight, 0.05f);
  EXPECT_FLOAT_EQ(d.m_backCornerHeight, -0.05f);
  // The inner round lies 0.7071 of the corner depth in from the face: 0.1 - 0.035355 = 0.064645.
  // The outer one lies 0.2929 in, at the back -0.1 + 0.014645 = -0.085355.
  EXPECT_FLOAT_EQ(d.m_frontInnerRoundHeight, 0.1f - 0.7071f * 0.05f);
  EXPECT_FLOAT_EQ(d.m_backOuterRoundHeight, -0.1f + 0.2929f * 0.05f);

  CTextObject text;
  text.SetScale(CVector(1, 1, 0.04));
  text.SetCornerDepth(0.5f);
  text.SetCornerLocation(CTextObject::BothFaces);
  EXPECT_FLOAT_EQ(text.GetExtrusionData().m_cornerDepth, 0.02f);  // half the depth on both faces
  text.SetCornerStyle(CTextObject::SquareCorners);
  EXPECT_EQ(text.GetExtrusionData().m_cornerDepth, 0);
}

// A file that cannot be opened gives an empty string, so the failure shows up in the caller's
// comparison.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(CharacterObject, ObjDumpWritesHeaderPositionsNormalsAndFaces) {
  CCharacterObject c;
  c.GetVerticies()->Add(CSVector(0, 0, 0));
  c.GetVerticies()->Add(CSVector(1, 0, 0.5f));
  c.GetVerticies()->Add(CSVector(0, 1, -0.25f));
  c.GetNormals()->Add(CSVector(0, 0, 1));
  CMeshTriangle t;
  t.m_vertices[0] = 0, t.m_vertices[1] = 1, t.m_vertices[2] = 2;
  // Indices count from 0 in the mesh and from 1 in the OBJ text, so 0, 1, 2 becomes 1, 2, 3; the
  // doubled slash leaves the texture slot empty.
  t.m_vertexNormals[0] = t.m_vertexNormals[1] = t.m_vertexNormals[2] = 0;
  c.GetTriangles()->Add(t);
  std::string path = ::testing::TempDir() + "/kesto_character.obj";
  ASSERT_EQ(c.DumpObjectToOBJFile(path.c_str()), 1);
  EXPECT_EQ(ReadText(path),
            "# ambientColor\t0.25 0.25 0.25\n"
            "c 1.000000 0.000000 0.0\n"
            "v 0.000000 0.000000 0.000000\n"
            "v 1.000000 0.000000 0.500000\n"
            "v 0.000000 1.000000 -0.250000\n"
            "vn 0.000000 0.000000 1.000000\n"
            "f 1//1 2//1 3//1\n");
  EXPECT_EQ(c.DumpObjectToOBJFile(nullptr), 0);
  EXPECT_EQ(c.DumpObjectToOBJFile("/nonexistent-folder/x.obj"), 0);
  std::remove(path.c_str());
}

TEST(CharacterObject, NewCharacterHasRedGreenBlueMaterials) {
  CCharacterObject c;
  for (int t = 0; t < 3; ++t) {
    float diffuse[4], ambient[4], specular[4];
    ASSERT_EQ(c.GetMaterialColorProperty(t, GL_DIFFUSE, diffuse), 1);
    c.GetMaterialColorProperty(t, GL_AMBIENT, ambient);
    c.GetMaterialColorProperty(t, GL_SPECULAR, specular);
    // Material t has colour in channel t alone: material 1 has the diffuse colour (0, 0.5, 0).
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_FLOAT_EQ(diffuse[ch], ch == t ? 0.5f : 0);
      EXPECT_FLOAT_EQ(ambient[ch], ch == t ? 0.2f : 0);
      EXPECT_FLOAT_EQ(specular[ch], ch == t ? 1.0f : 0);
    }
    EXPECT_FLOAT_EQ(diffuse[3], 1.0f);
  }
  EXPECT_FALSE(c.GetExtendFaceTextureToAll());
  EXPECT_EQ(c.GetAdvanceWidth(), 0);
}

}  // namespace
