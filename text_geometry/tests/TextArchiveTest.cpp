/*
 * Sends meshes, text objects and characters through an in-memory archive and checks both what
 * comes back and what is refused. The round trips store an object with its own Serialize and load
 * the bytes into a new one, while the tests of older and damaged records build their bytes by hand
 * with a chained writer. A character's mesh either travels as arrays or is rebuilt from its font,
 * and a process-wide switch, which the tests share, decides which. Font data made by a read
 * belongs to the test, which has to delete it.
 */
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Archive.h"
#include "platform/testing/ArchiveBytes.h"
#include "text_geometry/CharacterObject.h"
#include "OutlineFixtures.h"

using kesto::Archive;
using kesto::ArchiveException;
using kesto::MemoryStream;

using kesto::testing::Load;
using kesto::testing::Store;

namespace {

// Sets font, name, smoothness, scale and corners before ConstructMesh, since the mesh is built
// from them. The corner depth of 0.02 stays well under half the 0.2 extrusion depth, so it is not
// capped. The function returns void because a failing ASSERT_ macro expands to a plain return.
void MakeCharacter(CCharacterObject& c, CFontData* font, const char* name) {
  c.SetFontData(font);
  c.SetName(name, false);
  c.SetCurveSmoothness(4);
  c.SetScale(CVector(1, 1, 0.2));
  c.SetCornerStyle(CTextObject::BevelCorners);
  c.SetCornerDepth(0.02f);
  ASSERT_EQ(c.ConstructMesh(), 1);
}

// Here a is the stored object and b the one read back. The null check on b's font is an ASSERT_
// because the lines after it dereference that pointer. The fonts must be equal in content yet be
// different objects, so a reader that passed on the old pointer would fail.
void ExpectSameSettings(const CCharacterObject& a, const CCharacterObject& b) {
  EXPECT_EQ(a.GetName(), b.GetName());
  EXPECT_EQ(a.GetCornerStyle(), b.GetCornerStyle());
  EXPECT_EQ(a.GetCornerLocation(), b.GetCornerLocation());
  EXPECT_FLOAT_EQ(a.GetCornerDepth(), b.GetCornerDepth());
  EXPECT_EQ(a.GetCurveSmoothness(), b.GetCurveSmoothness());
  EXPECT_FLOAT_EQ(a.GetAdvanceWidth(), b.GetAdvanceWidth());
  EXPECT_EQ(a.GetJustification(), b.GetJustification());
  ASSERT_NE(b.GetFontData(), nullptr);
  EXPECT_NE(b.GetFontData(), a.GetFontData());  // the reader makes its own
  EXPECT_TRUE(*a.GetFontData() == *b.GetFontData());
  EXPECT_EQ(a.GetFontData()->GetEMSquare(), b.GetFontData()->GetEMSquare());
}

// Offset of the mesh flags word: character schema, text schema, mesh schema, then the named-object
// record (schema and two strings of one-byte length prefixes).
size_t MeshFlagsOffset(const CNamedObject& o) { return 4 + 4 + 4 + 4 + 1 + o.GetDisplayName().size() + 1 + o.GetName().size(); }

// Without saved meshes the record carries no arrays and the reader rebuilds the mesh from the font.
// Saving meshes is a process-wide switch that stays on, so this runs in a fresh process.
TEST(TextArchiveDeathTest, WithoutMeshesTheReaderRebuilds) {
  // The threadsafe style runs the test binary again for the child. The default style may only
  // fork, and the child would then inherit a switch that an earlier test had already turned on.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child can report only its exit code, so each check leaves with a number of its own, from 2
  // to 7, and 0 means that all of them held. A new text object has SaveMesh set in its own flags,
  // yet the stored flags word must lack it: the process-wide switch decides what is written.
  EXPECT_EXIT(
      {
        if (CTextObject::ShouldSaveMeshes()) std::_Exit(2);
        auto font = fixtures::MakeFontData("DejaVu Sans");
        CCharacterObject c;
        MakeCharacter(c, font.get(), "R");
        auto bytes = Store([&](Archive& ar) { c.Serialize(ar); });
        size_t flagsAt = MeshFlagsOffset(c);
        DWORD flags = 0;
        std::memcpy(&flags, bytes.data() + flagsAt, 4);
        if (flags & CMeshObject::SaveMesh) std::_Exit(3);
        // flags, angle, format 6, extend word; then the corner depth of the text object
        DWORD format = 0;
        std::memcpy(&format, bytes.data() + flagsAt + 8, 4);
        float depth = 0;
        std::memcpy(&depth, bytes.data() + flagsAt + 16, 4);
        if (format != 6 || depth != c.GetCornerDepth()) std::_Exit(4);
        CCharacterObject back;
        back.SetScale(c.GetScale());  // the scale is not stored: the owner sets it
        if (Load(bytes, [&](Archive& ar) { back.Serialize(ar); }) != 0) std::_Exit(5);
        if (back.GetTriangles()->GetSize() != c.GetTriangles()->GetSize() || back.GetTriangles()->GetSize() == 0)
          std::_Exit(6);
        if (back.GetVerticies()->GetSize() != c.GetVerticies()->GetSize()) std::_Exit(7);
        delete back.GetFontData();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// The stored mesh is made to differ from what the font would give, by one triangle. Equal triangle
// counts after loading therefore prove that the arrays came from the record and not from a
// rebuild.
TEST(TextArchive, WithMeshesTheArraysAreReadBackAsStored) {
  CTextObject::SetSaveMeshes();
  auto font = fixtures::MakeFontData("DejaVu Sans");
  CCharacterObject c;
  MakeCharacter(c, font.get(), "R");
  // Drop a triangle so that a rebuild on reading would show.
  c.GetTriangles()->RemoveAt(0);
  // Spacing does not mark the geometry invalid, so setting it after the mesh was edited gives no
  // cause to build the mesh again.
  c.SetInterCharacterSpacing(0.25f);
  auto bytes = Store([&](Archive& ar) { c.Serialize(ar); });
  CCharacterObject back;
  ASSERT_EQ(Load(bytes, [&](Archive& ar) { back.Serialize(ar); }), 0u);
  // A character does not free its font data, so the font that the reader allocated is taken over
  // here and released even if a later ASSERT_ leaves the test early.
  std::unique_ptr<CFontData> owned(back.GetFontData());
  ExpectSameSettings(c, back);
  EXPECT_FLOAT_EQ(back.GetInterCharacterSpacing(), 0.25f);
  // The sizes are checked with ASSERT_ because the loops below index both objects up to the size
  // of the stored one.
  ASSERT_EQ(back.GetTriangles()->GetSize(), c.GetTriangles()->GetSize());
  ASSERT_EQ(back.GetVerticies()->GetSize(), c.GetVerticies()->GetSize());
  ASSERT_EQ(back.GetNormals()->GetSize(), c.GetNormals()->GetSize());
  for (int i = 0; i < c.GetTriangles()->GetSize(); ++i) {
    const CMeshTriangle& a = c.GetTriangles()->ElementAt(i);
    const CMeshTriangle& b = back.GetTriangles()->ElementAt(i);
    EXPECT_EQ(std::memcmp(a.m_vertices, b.m_vertices, sizeof(a.m_vertices)), 0);
    EXPECT_EQ(a.m_type, b.m_type);
    EXPECT_EQ(a.m_drawMode, b.m_drawMode);
  }
  for (int i = 0; i < c.GetVerticies()->GetSize(); ++i) {
    // The comparison is exact, with no tolerance, because stored coordinates are copied back and
    // not computed again.
    EXPECT_EQ(c.GetVerticies()->ElementAt(i).x, back.GetVerticies()->ElementAt(i).x);
    EXPECT_EQ(c.GetVerticies()->ElementAt(i).z, back.GetVerticies()->ElementAt(i).z);
  }
  // Reading the arrays does not work out the bounds, so whoever needs them must have them
  // calculated first.
  EXPECT_FALSE(back.AreBoundsCalculated());

  // Unicode names keep their flag.
  CCharacterObject u;
  u.SetFontData(font.get());
  u.SetName("A\0", true);
  auto ub = Store([&](Archive& ar) { u.Serialize(ar); });
  CCharacterObject uback;
  Load(ub, [&](Archive& ar) { uback.Serialize(ar); });
  delete uback.GetFontData();
  EXPECT_TRUE(uback.IsUnicode());
}

// The missing font has to be noticed before the first byte goes out, otherwise a partial record
// would stay in the stream. The same archive is then used for a text object, which must refuse in
// the same way.
TEST(TextArchive, StoringWithoutAFontIsRefusedCleanly) {
  CCharacterObject c;
  MemoryStream stream;
  Archive ar(stream, Archive::store);
  EXPECT_THROW(c.Serialize(ar), ArchiveException);
  // Flushing pushes out whatever the archive still buffers. Without it an empty stream would not
  // prove that nothing had been written.
  ar.Flush();
  EXPECT_EQ(stream.Bytes().size(), 0u);
  CTextObject text;
  EXPECT_THROW(text.Serialize(ar), ArchiveException);
  ar.Flush();
  EXPECT_EQ(stream.Bytes().size(), 0u);
}

// A mesh record written field by field, as older program versions did.
class MeshRecord {
public:
  // Each writer appends the raw bytes of its value without padding and returns *this, so a whole
  // record can be written as one chain of calls.
  MeshRecord& U32(DWORD v) { return Raw(&v, 4); }
  MeshRecord& F32(float v) { return Raw(&v, 4); }
  MeshRecord& Byte(BYTE v) { return Raw(&v, 1); }
  // The length goes into a single byte, so names must stay short: a size of 300 would be written
  // as 44 and the remaining characters would be read as the next fields.
  MeshRecord& Str(const std::string& s) {
    Byte(BYTE(s.size()));
    return Raw(s.data(), s.size());
  }
  MeshRecord& Raw(const void* p, size_t n) {
    auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
    return *this;
  }
  // The display name comes before the name, so a reader that swapped them would report "shown"
  // where the test expects "mesh". The flags default to 0, which means that no arrays follow.
  MeshRecord& Header(DWORD schema, DWORD flags = 0) {
    U32(schema);
    U32(1).Str("shown").Str("mesh");  // named object
    return U32(flags).F32(45);
  }
  // Writes 17 consecutive values, so a field read from the wrong place shows up as a wrong number.
  // With base 0 the ambient colour starts at 0, the diffuse colour at 4, and the shininess is 16.
  MeshRecord& Colors(float base) {
    for (int i = 0; i < 16; ++i) F32(base + i);
    return F32(base + 16);  // shininess
  }
  // A layer block of the given format with no image.
  MeshRecord& Layer(int format, DWORD type, float resize) {
    U32(type).U32(0).U32(0).U32(0);
    F32(resize);
    // From format 5 on the Y resize is stored apart from X. It is written as twice X so that the
    // two cannot be confused: a resize of 6 must come back as 6 and 12.
    if (format >= 5) F32(resize * 2);
    F32(10).F32(20).F32(1).F32(2).F32(30);  // extents, offsets, rotation
    if (format >= 4) {
      F32(0.25f);                           // opacity
      U32(1).U32(0).U32(1).U32(1).U32(0);   // reflection, projected, extend, flips
      U32(2);                               // method
    }
    return *this;
  }
  std::vector<uint8_t> bytes;
};

// The three blocks belong to faces, corners and edges, in that order. In each, the word after the
// colours tells whether colour is enabled and the next one counts the extra layers, which follow
// the base layer. The colour bases 0, 100 and 200 show which block a value came from.
TEST(TextArchive, MeshReaderTakesOlderMaterialFormats) {
  MeshRecord r;
  r.Header(2).U32(5);
  r.Colors(0).U32(1).U32(1).Layer(5, 3, 4).Layer(5, 4, 6);  // faces: one extra layer
  r.Colors(100).U32(0).U32(0).Layer(5, 0, 7);
  r.Colors(200).U32(1).U32(0).Layer(5, 0, 8);
  r.U32(1);  // mesh-wide extend
  CMeshObject mesh;
  ASSERT_EQ(Load(r.bytes, [&](Archive& ar) { mesh.Serialize(ar); }), 0u);
  EXPECT_EQ(mesh.GetName(), "mesh");
  EXPECT_FLOAT_EQ(mesh.GetSmoothingAngle(), 45);
  EXPECT_TRUE(mesh.GetExtendFaceTextureToAll());
  MaterialProperties* faces1 = mesh.GetMaterialLayer(TriangleFaces, 1);
  ASSERT_NE(faces1, nullptr);
  EXPECT_EQ(faces1->textureType, 4);
  EXPECT_FLOAT_EQ(faces1->resizeX, 6);
  EXPECT_FLOAT_EQ(faces1->resizeY, 12);
  EXPECT_EQ(faces1->previousLayer, mesh.GetMaterialLayer(TriangleFaces, 0));
  EXPECT_EQ(mesh.GetMaterialLayer(TriangleFaces, 2), nullptr);
  EXPECT_EQ(mesh.GetMaterialLayer(TriangleCorners, 1), nullptr);
  EXPECT_EQ(mesh.GetMaterialLayer(TriangleEdges, 1), nullptr);
  MaterialProperties* faces0 = mesh.GetMaterialLayer(TriangleFaces, 0);
  EXPECT_FLOAT_EQ(faces0->diffuse[0], 4);
  EXPECT_FLOAT_EQ(faces0->shininess, 16);
  EXPECT_EQ(faces0->textureType, 3);
  EXPECT_TRUE(faces0->reflection);
  // Layer writes no generation mode, so the reader has to derive it from the other fields.
  EXPECT_EQ(faces0->generationMode, unsigned(GL_REFLECTION_MAP));
  EXPECT_EQ(faces0->method, 2);
  EXPECT_FLOAT_EQ(faces0->opacity, 0.25f);
  EXPECT_FALSE(mesh.GetMaterialLayer(TriangleCorners, 0)->colorEnabled);
  EXPECT_FLOAT_EQ(mesh.GetMaterialLayer(TriangleEdges, 0)->ambient[0], 200);
  // The count includes the base layer: one base and one extra make 2.
  EXPECT_EQ(mesh.GetTextureCount(TriangleFaces), 2);
}

// Schema 1 has no material format word and no layer counts, just three blocks of equal shape. The
// X resize is the stored 3, while the Y resize comes out as 1 whatever the block holds.
TEST(TextArchive, SchemaOneMeshesAlwaysEndWithResizeYOne) {
  MeshRecord r;
  r.Header(1);
  for (int t = 0; t < 3; ++t) {
    r.Colors(float(t));
    // These six words must be passed over in full. If one were missed, 0xDEAD or a shifted float
    // would land in the resize and offset fields checked below.
    for (int k = 0; k < 6; ++k) r.U32(0xDEAD);  // skipped
    r.F32(3).F32(9).F32(5).F32(6).F32(7).F32(8);
  }
  CMeshObject mesh;
  ASSERT_EQ(Load(r.bytes, [&](Archive& ar) { mesh.Serialize(ar); }), 0u);
  for (int t = 0; t < 3; ++t) {
    float y = 0, x = 0;
    mesh.GetMaterialTextureResizeY(t, &y, 0);
    mesh.GetMaterialTextureResizeX(t, &x, 0);
    EXPECT_FLOAT_EQ(y, 1.0f);
    EXPECT_FLOAT_EQ(x, 3);
    EXPECT_FLOAT_EQ(mesh.GetMaterialLayer(t, 0)->yOffset, 8);
  }
}

TEST(TextArchive, DamagedOrNewerMeshRecordsAreRefused) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    ArchiveException::Cause cause;
    size_t left;  // bytes left when it threw, or SIZE_MAX for "not checked"
  };
  std::vector<Case> cases;
  // The record has three words, 12 bytes. Having 8 left shows that the reader stopped right after
  // the schema word and touched nothing behind it.
  cases.push_back({"schema 3", MeshRecord().U32(3).U32(1).U32(2).bytes, ArchiveException::badSchema, 8});
  cases.push_back({"layer count beyond the record",
                   MeshRecord().Header(2).U32(4).Colors(0).U32(1).U32(1000000).bytes, ArchiveException::badFormat,
                   SIZE_MAX});
  // Read as a signed number, 0xFFFFFFFF is -1, which would slip past a check that only looks for
  // counts that are too large.
  cases.push_back({"negative layer count", MeshRecord().Header(2).U32(4).Colors(0).U32(1).U32(0xFFFFFFFF).bytes,
                   ArchiveException::badFormat, SIZE_MAX});
  cases.push_back({"negative image size",
                   MeshRecord().Header(2).U32(3).Colors(0).U32(1).U32(3).U32(0x80000000).U32(2).U32(3).bytes,
                   ArchiveException::badSchema, SIZE_MAX});
  // The image is announced with 64, 64 and 4, but a single word follows, so the pixels cannot be
  // complete.
  cases.push_back({"image cut short",
                   MeshRecord().Header(2).U32(3).Colors(0).U32(1).U32(3).U32(64).U32(64).U32(4).U32(7).bytes,
                   ArchiveException::badSchema, SIZE_MAX});
  for (const auto& c : cases) {
    CMeshObject mesh;
    MemoryStream stream(c.bytes);
    Archive ar(stream, Archive::load);
    try {
      mesh.Serialize(ar);
      ADD_FAILURE() << c.name << ": read";
    } catch (const ArchiveException& e) {
      EXPECT_EQ(e.m_cause, c.cause) << c.name << ": " << e.what();
      if (c.left != SIZE_MAX) {
        EXPECT_EQ(ar.Remaining(), c.left) << c.name;
      }
    }
    // A refused record must not leave a half-read image behind. The base face layer itself has to
    // exist even then, as this line dereferences it.
    EXPECT_EQ(mesh.GetMaterialLayer(TriangleFaces, 0)->image, nullptr) << c.name;
  }
}

// A bare mesh has no font to rebuild from, so without SaveMesh its arrays come back empty while
// the name and the extend setting survive. The switch used here belongs to the single mesh, unlike
// the process-wide one of CTextObject.
TEST(TextArchive, MeshRoundTripsWithAndWithoutArrays) {
  for (bool arrays : {true, false}) {
    CMeshObject mesh;
    mesh.SetName("m");
    mesh.GetVerticies()->Add(CSVector(1, 2, 3));
    mesh.GetNormals()->Add(CSVector(0, 0, 1));
    CMeshTriangle t;
    t.m_type = TriangleEdges;
    mesh.GetTriangles()->Add(t);
    mesh.SetExtendFaceTextureToAll(true);
    if (arrays)
      mesh.SetSaveMesh();
    else
      mesh.ClearSaveMesh();
    auto bytes = Store([&](Archive& ar) { mesh.Serialize(ar); });
    CMeshObject back;
    ASSERT_EQ(Load(bytes, [&](Archive& ar) { back.Serialize(ar); }), 0u);
    EXPECT_EQ(back.GetName(), "m");
    EXPECT_TRUE(back.GetExtendFaceTextureToAll());
    EXPECT_EQ(back.GetVerticies()->GetSize(), arrays ? 1 : 0);
    EXPECT_EQ(back.GetTriangles()->GetSize(), arrays ? 1 : 0);
    if (arrays) {
      EXPECT_EQ(back.GetTriangles()->ElementAt(0).m_type, TriangleEdges);
    }
    EXPECT_EQ(bool(back.ShouldSaveMesh()), arrays);
  }
}

}  // namespace
