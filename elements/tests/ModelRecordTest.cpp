// The 3D model element's record: the current version read back unchanged, every older version from one
// fixture table, named model files with more and fewer surface units than the record, held pictures
// carried once per name, the 16-bit lists of version 18, ".3do" object files (and their refusal to name
// another), and refused records.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "elements/3DObjectPrimitive.h"
#include "elements/3DObjectVBO.h"
#include "elements/tests/ImageSceneTest.h"
#include "gl_resources/tests/GLResourceTestSupport.h"
#include "outside/velmar2dcg/Dib.h"
#include "platform/Archive.h"

namespace kesto::testing {
namespace {

// Each test builds a small model from OBJ and material text or hand-writes the bytes of a record,
// passes it through the element's Serialize in memory, and compares what comes back. Store and
// Load are the two halves of that round trip, and LoadFailure turns a refused load into its cause
// so that it can be compared. OldRecord writes the layouts of versions 1 to 22 field by field,
// independently of the element's own writing. The fixture supplies the GL context, the texture
// pool, the prompt and a scratch folder. Model always writes the same two file names there, so a
// record that names its file reads whatever the test wrote last.
const std::string kTwoGroups =
    "mtllib two.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "g first\nusemtl red\nf 1/1 2/2 3/3\ng second\nusemtl blue\nf 1/1 3/3 4/4\n";
// The names must match the usemtl lines above. Tests that expect two units and two triangles rest
// on this pair of texts: the faces 1 2 3 and 1 3 4 split one square.
const std::string kTwoMaterials = "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n";

// Writes the element through its own Serialize. The archive is flushed before the bytes are taken,
// since what it still buffers would be missing from the stream.
std::vector<uint8_t> Store(C3DObjectPrimitive& e) {
  MemoryStream stream;
  Archive ar(stream, Archive::store);
  e.Serialize(ar);
  ar.Flush();
  return stream.Bytes();
}

// Reads a record into a fresh element and also expects the stream to be used up, so a reader that
// skips a trailing field fails here even when the fields it did read look right. An
// ArchiveException passes through to the caller.
std::unique_ptr<CWavefrontPrimitive> Load(std::vector<uint8_t> bytes) {
  auto e = std::make_unique<CWavefrontPrimitive>();
  MemoryStream stream(std::move(bytes));
  Archive ar(stream, Archive::load);
  e->Serialize(ar);
  EXPECT_EQ(stream.Remaining(), 0u);
  return e;
}

// Gives the cause of a refused load, or none when the record loads, so a test can compare against
// none to ask merely for some failure. Exceptions of other types are not caught.
ArchiveException::Cause LoadFailure(std::vector<uint8_t> bytes) {
  try {
    Load(std::move(bytes));
  } catch (const ArchiveException& e) {
    return e.m_cause;
  }
  return ArchiveException::none;
}

// A record of an older version, as the element wrote it then: one triangle, one group and one unit of
// one layer with an image-file texture (from version 2).
struct OldRecord {
  // With 19 the index list is 32 bits wide and the strip mode still comes from the single flag:
  // version 18 has 16-bit lists, and version 20 adds a mode per group.
  int32_t version = 19;
  // Goes into the buffer record from version 9, into the model's own flag from version 18 and into
  // the group's mode from version 20. In earlier versions it changes nothing.
  bool strips = false;
  bool vertexData = false;  // the buffer record carries the three vertices (and the group its list)
  // Writes the fields in the order the reader takes them. No field carries a tag or a length, so a
  // condition that is off by one version shifts everything behind it.
  std::vector<uint8_t> Bytes() const {
    const int32_t v = version;
    MemoryStream stream;
    Archive ar(stream, Archive::store);
    CPrimitive base;
    base.Serialize(ar);
    ar << LONG(v);
    if (v >= 7) ar << LONG(1) << LONG(0) << std::string();
    ar << LONG(3);
    // A list of 3 vertices is written as four triples. Entry 0 is a filler because the triangle
    // below counts its vertices from 1, and for the same reason the empty lists still carry one
    // entry.
    for (float f : {0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) ar << f;
    ar << LONG(0) << 0.f << 0.f << 0.f;
    ar << LONG(3);
    for (float f : {0.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 1.f}) ar << f;
    ar << LONG(0) << 0.f << 0.f << 0.f;
    ar << LONG(1);
    for (LONG i : {1, 2, 3, 0, 0, 0, 1, 2, 3, 0}) ar << i;
    ar << LONG(1);  // surface units
    if (v >= 10) ar << LONG(1);
    if (v >= 5) ar << BYTE(1);
    ar << std::string("paint");
    for (int k = 0; k < 16; ++k) ar << 0.25f;
    ar << 32.0f;
    if (v >= 2) {
      ar << LONG(1) << std::string("missing.png") << LONG(4) << LONG(1);
      for (float f : {2.f, 3.f, 1.f, 1.f, 0.1f, 0.2f, 45.f}) ar << f;
      if (v >= 3) ar << LONG(1);
      if (v >= 4) {
        // Version 4 has the fields that follow but not this one, so the reader has to supply 0.5
        // there. The stored 0.7 differs from that default, which lets the test tell the two apart.
        if (v >= 5) ar << 0.7f;
        ar << LONG(1) << LONG(0) << LONG(1);
        // The wrap choice first appears in version 13, where the 2 must read as GL_CLAMP. Versions
        // 4 to 12 lack it and must come out as GL_REPEAT.
        if (v >= 13) ar << LONG(2);
      }
      if (v >= 5) ar << LONG(1) << LONG(0) << LONG(2);
      if (v >= 11) ar << std::string("aux one") << std::string("aux three") << LONG(7) << std::string("aux two") << LONG(8);
      // From version 14 the wrap and texture-generation modes are stored as GL constants and have
      // to come back as they are.
      if (v >= 14) ar << LONG(GL_CLAMP_TO_EDGE) << LONG(GL_SPHERE_MAP);
    }
    if (v >= 22) ar << LONG(0x80);
    ar << LONG(1) << std::string("only") << LONG(1) << LONG(0) << LONG(0);
    if (v >= 18) {
      // Without vertex data the list is present but empty, and the load has to fill it from the
      // triangle. With it, the list is 0, 1, 2.
      ar << LONG(vertexData ? 3 : 0);
      for (int i = 0; vertexData && i < 3; ++i) {
        if (v == 18) ar << WORD(i);
        else ar << LONG(i);
      }
    }
    if (v >= 20) ar << LONG(strips ? GL_TRIANGLE_STRIP : GL_TRIANGLES);
    ar << 1.f << 2.f << 3.f << 50.f;
    // An initialised tree with nothing added is written through the tree's own writer, so this
    // part follows that writer's format and not a copy of it here.
    BspTree tree;
    BspInitTree(tree);
    BspWriteTree(tree, ar);
    ar << LONG(1) << LONG(0);
    if (v >= 8) ar << LONG(0);
    // The single flag for the whole model. In versions 18 and 19 it alone decides the group's
    // mode, as no mode is stored per group yet.
    if (v >= 18) ar << LONG(strips ? 1 : 0);
    if (v >= 16) ar << 30.0f;
    if (v >= 9) {
      ar << LONG(5) << LONG(0);
      // Version 18 narrows this vertex count to 16 bits as well as the index list. Reading 32 bits
      // here would swallow two bytes of the data behind it.
      if (v == 18) ar << WORD(vertexData ? 3 : 0);
      else ar << LONG(vertexData ? 3 : 0);
      // Three vertices of eight floats, each float holding its own position from 0 to 23, so a
      // shifted read shows up in the values.
      for (int i = 0; vertexData && i < 3 * 8; ++i) ar << float(i);
      ar << LONG(strips ? 1 : 0) << LONG(strips ? 5 : 4);
    }
    // Stored from version 17. The reader has to choose the value for older records: 1 up to
    // version 14, 0 for versions 15 and 16.
    if (v >= 17) ar << LONG(1);
    ar << LONG(1);
    ar.Flush();
    return stream.Bytes();
  }
};

class ModelRecordTest : public ImageSceneTest {
protected:
  EglExtensionsReset extensionsReset;
  void SetUp() override {
    ImageSceneTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so without this check
    // the set-up would go on without a working context.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(LoadEglExtensions());
    Register3DObjectElements();
  }
  // The temporary stream is destroyed at the end of the statement, so the file is closed and
  // complete before its path is handed back. Binary mode keeps the line ends as given.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = folder.File(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Writes the material file first, because the OBJ text names it and the factory reads both at
  // once. The pointer is null when the factory makes nothing, so callers check it before use.
  std::unique_ptr<C3DObjectPrimitive> Model(const std::string& obj = kTwoGroups, const std::string& mtl = kTwoMaterials,
                                            bool strips = false) {
    Write("two.mtl", mtl);
    return std::unique_ptr<C3DObjectPrimitive>(
        static_cast<C3DObjectPrimitive*>(Create3DObjectPrimitive(Write("model.obj", obj), strips, false)));
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& q : prompt.Asked()) texts.push_back(q.text);
    return texts;
  }
};

std::vector<std::string> GroupNames(const WavefrontModel& m) {
  std::vector<std::string> names;
  for (const auto& g : m.groups) names.push_back(g->name);
  return names;
}

TEST_F(ModelRecordTest, ACurrentRecordReadsBackUnchanged) {
  // Both modes run because strips change the group's mode and may change its index list, and both
  // are part of the record.
  for (bool strips : {false, true}) {
    SCOPED_TRACE(strips);
    auto e = Model(kTwoGroups, kTwoMaterials, strips);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->GetVBO(), nullptr);
    // Differs from the 15 that records without an angle get, so a field lost on the way cannot
    // pass for a default.
    e->smoothingAngle = 40.0f;
    e->textureOrder = 1;
    SurfaceLayer& unit = *e->GetModel()->materials[0];
    unit.next = std::make_unique<SurfaceLayer>();
    // The layers of a unit form a doubly linked chain: next owns the following layer and prev is a
    // plain pointer back, which code that adds a layer by hand must set itself.
    unit.next->prev = &unit;
    unit.next->name = "second";
    unit.next->textureKind = 1;
    unit.next->textureFile = "stripes.png";
    unit.next->scaleS = 4.0f;
    unit.next->auxTexts[0] = std::string(100, 'x');  // stored cut to 79
    unit.next->marker = 0x182u;                        // both update bits and the flip bit
    e->GetModel()->materials[1]->marker = 0x100u;      // a layer without a texture keeps its word too
    const std::vector<uint8_t> bytes = Store(*e);
    auto read = Load(bytes);
    ASSERT_NE(read->GetModel(), nullptr);
    const WavefrontModel& a = *e->GetModel();
    const WavefrontModel& b = *read->GetModel();
    EXPECT_TRUE(read->IsLoaded());
    EXPECT_EQ(b.vertices, a.vertices);
    EXPECT_EQ(b.texcoords, a.texcoords);
    EXPECT_EQ(b.numtriangles, a.numtriangles);
    EXPECT_EQ(GroupNames(b), GroupNames(a));
    for (size_t g = 0; g < a.groups.size(); ++g) {
      EXPECT_EQ(b.groups[g]->triangles, a.groups[g]->triangles);
      EXPECT_EQ(b.groups[g]->material, a.groups[g]->material);
      EXPECT_EQ(b.groups[g]->indices, a.groups[g]->indices);
      EXPECT_EQ(b.groups[g]->mode, strips ? GL_TRIANGLE_STRIP : GL_TRIANGLES);
    }
    ASSERT_EQ(b.NumMaterials(), a.NumMaterials());
    EXPECT_EQ(b.materials[0]->name, a.materials[0]->name);
    ASSERT_EQ(CountLayers(b.materials[0].get()), 2);
    EXPECT_EQ(b.materials[0]->next->textureFile, "stripes.png");
    EXPECT_EQ(b.materials[0]->next->scaleS, 4.0f);
    // This is the one value that changes on the way, from 100 characters to 79. Cutting it again
    // changes nothing, so a second store can still match the first.
    EXPECT_EQ(b.materials[0]->next->auxTexts[0], std::string(79, 'x'));
    EXPECT_EQ(b.layerCounts[0], 2);
    EXPECT_EQ(b.materials[0]->next->marker, 0x182u);
    EXPECT_EQ(b.materials[1]->marker, 0x100u);
    // These two are never set in this test. They have to be on after the load because of the
    // marker bits in the layers.
    EXPECT_EQ(read->externalUpdate, 1);
    EXPECT_EQ(read->remoteUpdate, 1);
    EXPECT_EQ(read->smoothingAngle, 40.0f);
    EXPECT_EQ(read->textureOrder, 1);
    EXPECT_EQ(read->strips, strips ? 1 : 0);
    ASSERT_NE(read->GetVBO(), nullptr);
    EXPECT_TRUE(read->GetVBO()->IsBuilt());
    EXPECT_EQ(read->GetVBO()->GetVertexCount(), e->GetVBO()->GetVertexCount());
    // Stored again, the record is the same bytes.
    EXPECT_EQ(Store(*read), bytes);
  }
}

TEST_F(ModelRecordTest, EveryOlderVersionReads) {
  // 22 is the newest version that loads; 23 is refused in another test. Each version keeps its own
  // trace, so a failure names the layout that broke.
  for (int32_t v = 1; v <= 22; ++v) {
    SCOPED_TRACE(v);
    OldRecord old;
    old.version = v;
    std::unique_ptr<CWavefrontPrimitive> e;
    // The element is declared outside the macro so that it outlives the statement. An exception
    // ends the test here, before the null pointer could be used.
    ASSERT_NO_THROW(e = Load(old.Bytes()));
    const WavefrontModel& m = *e->GetModel();
    EXPECT_TRUE(e->IsLoaded());
    EXPECT_TRUE(e->modelPath.empty());
    // Versions before 7 have neither the flags nor the path, so for them this value comes from the
    // reader and not from the record.
    EXPECT_EQ(e->embedGeometry, 1);
    EXPECT_EQ(m.numtriangles, 1);
    ASSERT_EQ(m.NumGroups(), 1);
    EXPECT_EQ(m.groups[0]->mode, GL_TRIANGLES);
    EXPECT_EQ(m.position[2], 3.0f);
    EXPECT_EQ(m.shininess, 50.0f);
    EXPECT_EQ(e->textureOrder, v <= 14 || v >= 17 ? 1 : 0);
    EXPECT_EQ(e->smoothingAngle, v >= 16 ? 30.0f : 15.0f);
    ASSERT_EQ(m.NumMaterials(), 1);
    const SurfaceLayer& l = *m.materials[0];
    EXPECT_EQ(l.name, "paint");
    EXPECT_EQ(l.shininess, 32.0f);
    EXPECT_EQ(l.textureKind, v >= 2 ? 1 : 0);
    if (v >= 2) {
      EXPECT_EQ(l.textureFile, "missing.png");
      EXPECT_EQ(l.scaleT, 3.0f);
      EXPECT_EQ(l.rotation, 45.0f);
    }
    if (v >= 4) EXPECT_EQ(l.textureTransparency, v >= 5 ? 0.7f : 0.5f);
    if (v >= 5) EXPECT_EQ(l.method, 2);
    if (v >= 4 && v <= 13) {
      EXPECT_EQ(l.texGenMode, GL_SPHERE_MAP);  // reflection maps only under base records before 14
      EXPECT_EQ(l.wrapMode, v == 13 ? GL_CLAMP : GL_REPEAT);
    }
    if (v >= 14) {
      EXPECT_EQ(l.texGenMode, GL_SPHERE_MAP);
      EXPECT_EQ(l.wrapMode, GL_CLAMP_TO_EDGE);
    }
    EXPECT_EQ(l.auxInts[1], v >= 11 ? 8 : 0);
    EXPECT_EQ(l.marker, v >= 22 ? 0x80u : 0u);
    // The marker 0x80 sets the external flag and leaves the remote one at 0. Records before 22
    // have no marker, so both stay 0.
    EXPECT_EQ(e->externalUpdate, v >= 22 ? 1 : 0) << "the summary flag follows the layers' markers";
    EXPECT_EQ(e->remoteUpdate, 0);
    // Every version ends with a buffer built from the model.
    ASSERT_NE(e->GetVBO(), nullptr);
    EXPECT_TRUE(e->GetVBO()->IsBuilt());
    // The record holds no indices in any of these versions: the list is absent before 18 and empty
    // from then on. The three found here were built from the triangle during the load.
    EXPECT_EQ(m.groups[0]->indices.size(), 3u);
  }
  // The missing texture file was listed for the message's report.
  EXPECT_NE(pool->MissingImages().find("missing.png"), std::string::npos);
}

TEST_F(ModelRecordTest, Version18ListsAre16BitAndTheStripsFlagMarksEveryGroup) {
  OldRecord old;
  old.version = 18;
  old.strips = true;
  old.vertexData = true;
  auto e = Load(old.Bytes());
  const ModelGroup& g = *e->GetModel()->groups[0];
  EXPECT_EQ(g.mode, GL_TRIANGLE_STRIP);
  // The record holds these as three 16-bit words. Read as 32-bit values, the first two would merge
  // into 0x10000 on a little-endian machine.
  EXPECT_EQ(g.indices, (std::vector<int32_t>{0, 1, 2}));
  ASSERT_NE(e->GetVBO(), nullptr);
  EXPECT_EQ(e->GetVBO()->GetVertexCount(), 3);
  // The last float of the third vertex, at 3 x 8 - 1, which shows that the vertex data was read to
  // its end without a shift.
  EXPECT_EQ(e->GetVBO()->Vertices()[23], 23.0f);
  EXPECT_EQ(e->strips, 1);
  // From version 20 the mode is stored per group.
  old.version = 20;
  old.strips = false;
  EXPECT_EQ(Load(old.Bytes())->GetModel()->groups[0]->mode, GL_TRIANGLES);
}

TEST_F(ModelRecordTest, RefusedRecords) {
  OldRecord old;
  old.version = 23;
  EXPECT_EQ(LoadFailure(old.Bytes()), ArchiveException::badSchema);
  old.version = 19;
  std::vector<uint8_t> good = old.Bytes();
  // A record cut short, and a vertex count beyond the bytes left.
  EXPECT_NE(LoadFailure(std::vector<uint8_t>(good.begin(), good.end() - 9)), ArchiveException::none);
  // The length of the base record is measured by writing one, so the offset worked out below stays
  // right when that record grows.
  const std::vector<uint8_t> base = [] {
    MemoryStream s;
    Archive ar(s, Archive::store);
    CPrimitive().Serialize(ar);
    ar.Flush();
    return s.Bytes();
  }();
  std::vector<uint8_t> huge = good;
  const size_t count = base.size() + 4 + 4 + 4 + 1;  // version, two flags, empty path
  // Sets the top byte of the little-endian vertex count, turning 3 into 0x10000003, about 268
  // million. The reader has to check the count against the bytes left before it allocates or
  // reads.
  huge[count + 3] = 0x10;
  EXPECT_EQ(LoadFailure(huge), ArchiveException::badFormat);
}

TEST_F(ModelRecordTest, ANamedFilesUnitsComeFromTheRecord) {
  auto e = Model();
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->GetModel()->NumMaterials(), 2);
  // Makes the record name its model file in place of carrying the geometry, so each load below
  // reads the file as it stands at that moment.
  e->embedGeometry = 0;
  // These names appear in neither file, so finding them after a load proves that the units came
  // from the record.
  e->GetModel()->materials[0]->name = "recorded red";
  e->GetModel()->materials[1]->name = "recorded blue";
  e->smoothingAngle = 15.0f;
  const std::vector<uint8_t> bytes = Store(*e);
  e.reset();

  struct Case {
    const char* name;
    std::string obj, mtl;
    std::vector<std::string> units;
  };
  const std::string three = kTwoGroups + "g third\nusemtl green\nf 2/2 3/3 4/4\n";
  for (const Case& c :
       {Case{"the same file", kTwoGroups, kTwoMaterials, {"recorded red", "recorded blue"}},
        Case{"more units now", three, kTwoMaterials + "newmtl green\nKd 0 1 0\n", {"recorded red", "recorded blue", "default"}},
        Case{"fewer units now", "mtllib two.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\ng first\nusemtl red\nf 1 2 3\n",
             "newmtl red\nKd 1 0 0\n", {"recorded red"}}}) {
    SCOPED_TRACE(c.name);
    // Both files are replaced before each load, while the record's bytes stay the same for all the
    // cases.
    Write("two.mtl", c.mtl);
    Write("model.obj", c.obj);
    auto read = Load(bytes);
    ASSERT_NE(read->GetModel(), nullptr);
    std::vector<std::string> units;
    for (const auto& u : read->GetModel()->materials) units.push_back(u->name);
    EXPECT_EQ(units, c.units);
    EXPECT_EQ(read->embedGeometry, 0);
    EXPECT_EQ(read->treePolygons, 0);
    ASSERT_NE(read->GetVBO(), nullptr);
    EXPECT_TRUE(read->GetVBO()->IsBuilt());
  }

  // A model file that is gone fails the load with the message.
  std::remove(folder.File("model.obj").c_str());
  EXPECT_EQ(LoadFailure(bytes), ArchiveException::badIndex);
  // Checked before back() is called, which is undefined on an empty vector.
  ASSERT_FALSE(Texts().empty());
  EXPECT_EQ(Texts().back(), "3D File \"" + folder.File("model.obj") + "\" for object  not found. Message Load Failed.");
}

TEST_F(ModelRecordTest, ALiveVideoUnitKeepsItsSourceThroughTheRecord) {
  struct Case {
    const char* what;
    bool asImageFile;  // a record that named the input as an image file
  };
  for (const Case& c : {Case{"a live-video layer", false}, Case{"the input named as an image file", true}}) {
    SCOPED_TRACE(c.what);
    auto e = Model();
    ASSERT_NE(e, nullptr);
    e->embedTextures = 1;
    ASSERT_TRUE(e->SetTextValue(AttrTexture, 2, kVideoInputName, 0));
    // The attribute calls count units from 1 and GetLayer counts them from 0, so unit 2 above is
    // index 1 here.
    SurfaceLayer* layer = e->GetLayer(1, 0);
    ASSERT_NE(layer, nullptr);
    // Leaves the input's name in place and changes only the kind, so the reader has to recognise
    // the live input by its name and restore the kind.
    if (c.asImageFile) layer->textureKind = 1;
    std::vector<std::string> embedded;
    e->CollectTextureNames(&embedded);
    EXPECT_TRUE(embedded.empty()) << "the live input is no file to embed";
    auto read = Load(Store(*e));
    int32_t kind = 0;
    std::string name;
    ASSERT_TRUE(read->GetIntValue(AttrTextureKind, 2, &kind, 0));
    ASSERT_TRUE(read->GetTextValue(AttrTextureName, 2, &name, 0));
    EXPECT_EQ(kind, kLiveVideoLayer);
    EXPECT_EQ(name, kVideoInputName);
    // Starts at a value the test does not expect, so a call that returns true without writing
    // cannot pass for 0.
    int32_t other = -1;
    ASSERT_TRUE(read->GetIntValue(AttrTextureKind, 1, &other, 0));
    EXPECT_EQ(other, 0) << "the other unit keeps no texture";
  }
}

TEST_F(ModelRecordTest, HeldPicturesOfOneNameTravelOnce) {
  auto e = Model();
  ASSERT_NE(e, nullptr);
  e->embedTextures = 1;
  // The low byte of each pixel is its column, so pixels that come back shifted or blank would
  // differ from the original.
  CDib* picture = new CDib(MakePicture(32, 32, [](int x, int) { return 0xFF000000u | uint32_t(x); }));
  ASSERT_TRUE(e->SetObjectValue(AttrTexture, 1, picture, 0));
  SurfaceLayer& first = *e->GetLayer(0, 0);
  // The second unit's layer shows the same held picture under the same name.
  SurfaceLayer* second = nullptr;
  // Looks for the unit by address, as the picture was set on the other one. With two units there
  // is exactly one match.
  for (auto& unit : e->GetModel()->materials)
    if (unit.get() != &first) second = unit.get();
  ASSERT_NE(second, nullptr);
  second->textureKind = 3;
  second->textureFile = first.textureFile;
  // Both layers now refer to one picture object, which is the state the load has to restore.
  second->image = first.image;
  // A third layer of kind 3 without pixels stores a 0x0 picture.
  second->next = std::make_unique<SurfaceLayer>();
  second->next->prev = second;
  second->next->textureKind = 3;
  second->next->textureFile = "empty picture";
  const std::vector<uint8_t> bytes = Store(*e);
  // One picture is 32 x 32 x 4 = 4096 bytes of pixels. Two copies alone would reach the limit of
  // 8192, so staying below it means the pixels were written once.
  EXPECT_LT(bytes.size(), 2u * 32u * 32u * 4u);
  auto read = Load(bytes);
  const WavefrontModel& m = *read->GetModel();
  const SurfaceLayer* a = nullptr;
  const SurfaceLayer* b = nullptr;
  // The conditional picks the variable to assign: the first unit goes to a while it is null, and
  // the next one goes to b.
  for (const auto& unit : m.materials) (a ? b : a) = unit.get();
  ASSERT_TRUE(a && b);
  ASSERT_NE(a->image, nullptr);
  // Compares the pointers and not the pixels: after the load the layers must share one picture
  // again, not hold equal copies.
  EXPECT_EQ(a->image, b->image);
  EXPECT_EQ(a->image->pixels, first.image->pixels);
  ASSERT_NE(b->next, nullptr);
  EXPECT_EQ(b->next->image, nullptr);
  EXPECT_EQ(Store(*read).size(), bytes.size());
}

// A message that embeds its pictures puts them into the pool before its scene is read: an image layer
// takes its texture from there as it is read, under the key its colour order names, and no file on this
// machine is asked for.
TEST_F(ModelRecordTest, EmbeddedImageLayersTakeTheirPoolPictureAsTheyAreRead) {
  struct Case {
    const char* what;
    bool embed;
    bool rgbOrder;
  };
  for (const Case& c : {Case{"an RGB picture", true, true}, Case{"a BGR picture", true, false},
                        Case{"pictures not embedded", false, true}}) {
    SCOPED_TRACE(c.what);
    auto e = Model();
    ASSERT_NE(e, nullptr);
    e->embedTextures = c.embed ? 1 : 0;
    SurfaceLayer& layer = *e->GetLayer(0, 0);
    const std::string name = "C:\\Pictures\\far away.png";
    layer.textureKind = 1;
    layer.textureFile = name;
    layer.rgbOrder = c.rgbOrder;
    // The colour order is part of the pool's key, so the picture must be put in under the same
    // flag that the layer will ask for.
    const int32_t flags = c.rgbOrder ? TEX_RGBA : 0;
    CDib picture = MakePicture(8, 8, [](int, int) { return 0xFF00FF00u; });
    // Puts the picture into the pool before the record is read. The case without embedding does so
    // too, which shows that the layer leaves the picture alone even when it is there.
    ASSERT_FALSE(pool->RetrieveTexture(name, flags, &picture).IsEmpty());
    auto read = Load(Store(*e));
    const SurfaceLayer* back = read->GetLayer(0, 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->textureFile, name);
    if (!c.embed) {
      EXPECT_FALSE(back->HoldsImage()) << "a layer without embedded pictures loads its file at its first frame";
      continue;
    }
    EXPECT_TRUE(back->HoldsImage());
    // Asks the pool again by name and flags without passing a picture, so the id must be that of
    // the entry made above and not of a second texture.
    EXPECT_EQ(back->GLTexture(), pool->RetrieveTexture(name, flags | TEX_UNCOUNTED).GetTextureId());
    EXPECT_TRUE(glIsTexture(back->GLTexture()));
  }
}

TEST_F(ModelRecordTest, ObjectFilesHoldARecordAndCannotNameAnother) {
  auto e = Model();
  ASSERT_NE(e, nullptr);
  const std::string first = folder.File("first.3do");
  // Saved while the element still has its model file's path, so this object file does not point to
  // another object file.
  ASSERT_TRUE(e->Save3DObjectFile(first));
  // A record that names the object file reads the geometry from it.
  e->modelPath = first;
  e->embedGeometry = 0;
  const std::vector<uint8_t> naming = Store(*e);
  auto read = Load(naming);
  ASSERT_NE(read->GetModel(), nullptr);
  EXPECT_EQ(read->GetModel()->numtriangles, 2);
  EXPECT_EQ(read->modelPath, first);
  EXPECT_EQ(read->embedGeometry, 0);
  // An object file whose record names an object file is refused.
  const std::string second = folder.File("second.3do");
  // The element names the first object file by now, so the second file holds a record that refers
  // to a third party of the chain. Saving it before the path was changed would not give that case.
  ASSERT_TRUE(e->Save3DObjectFile(second));
  e->modelPath = second;
  EXPECT_EQ(LoadFailure(Store(*e)), ArchiveException::badSchema);
  // An object file of another type is refused too.
  {
    // The inner block closes the file before it is read below. An object file starts with its
    // element type, and this one ends there, so the refusal rests on the type alone.
    FileStream file(folder.File("studio.3do"), FileStream::write);
    Archive ar(file, Archive::store);
    ar << LONG(Type3DStudio);
    ar.Flush();
  }
  e->modelPath = folder.File("studio.3do");
  EXPECT_EQ(LoadFailure(Store(*e)), ArchiveException::badSchema);
}

TEST_F(ModelRecordTest, TheFactoryReadsObjectFilesOfModelTypesOnly) {
  auto e = Model();
  ASSERT_NE(e, nullptr);
  // The saved record must have no path, or the test could not tell a path taken from the file's
  // name from one that was stored.
  e->modelPath.clear();
  const std::string saved = folder.File("saved.3do");
  ASSERT_TRUE(e->Save3DObjectFile(saved));
  std::unique_ptr<CPrimitive> made(Create3DObjectPrimitive(saved, false, false));
  ASSERT_NE(made, nullptr);
  auto* model = static_cast<C3DObjectPrimitive*>(made.get());
  EXPECT_EQ(model->GetTypeId(), TypeWavefront);
  EXPECT_TRUE(model->IsLoaded());
  ASSERT_NE(model->GetModel(), nullptr);
  EXPECT_EQ(model->GetModel()->numtriangles, 2);
  EXPECT_EQ(model->modelPath, saved);  // a record without a path takes the file's
  // With true as the last argument the path stays empty as recorded; the factory call above filled
  // it in from the file.
  std::unique_ptr<CPrimitive> kept(Load3DObjectFile(saved, false, true));
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(static_cast<C3DObjectPrimitive*>(kept.get())->modelPath.empty());

  // Another element type in front of the record gives none.
  const std::string other = folder.File("other.3do");
  {
    FileStream file(other, FileStream::write);
    Archive ar(file, Archive::store);
    ar << LONG(4);
    ar.Flush();
  }
  // Both ways in return null for a foreign type and let no exception out, unlike a record that
  // names such a file, which fails its load.
  EXPECT_EQ(Load3DObjectFile(other, false, false), nullptr);
  EXPECT_EQ(Create3DObjectPrimitive(other, false, false), nullptr);
}

}  // namespace
}  // namespace kesto::testing
