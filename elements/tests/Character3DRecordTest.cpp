// The 3D character record: a round trip at version 8 with pooled, picture and linked layers, older
// records as the element wrote them then, a refused newer version and a triangle count that does not
// match the character.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "elements/CharacterPrimitive.h"
#include "elements/tests/ImageSceneTest.h"
#include "gl_resources/tests/GLResourceTestSupport.h"
#include "outside/velmar2dcg/Dib.h"
#include "platform/Archive.h"
#include "platform/Variant.h"
#include "scene/PropertyBags.h"
#include "scene/tests/PropertyBagFakes.h"
#include "text_geometry/tests/OutlineFixtures.h"

namespace kesto::testing {
namespace {

class Character3DRecordTest : public ImageSceneTest {
protected:
  EglExtensionsReset extensionsReset;
  void SetUp() override {
    ImageSceneTest::SetUp();
    if (HasFatalFailure()) return;
    savedExtensions = GLExtensions();
    ASSERT_TRUE(LoadEglExtensions());
    ResetCharacterDefaults();
    RegisterElementProperties();
    font = fixtures::MakeFontData("DejaVu Sans");
  }
  void TearDown() override {
    ResetCharacterDefaults();
    GLExtensions() = savedExtensions;  // the next fixture finds the table as it was
    ImageSceneTest::TearDown();
  }
  std::unique_ptr<CCharacterPrimitive> Make(uint32_t c) {
    CornerSettings corners{2, 1, 0.02};
    CharacterRequest request{c, 0, font.get(), &corners, 0};
    auto e = std::make_unique<CCharacterPrimitive>(request);
    e->SetDoubleValue(3, 0, 0.2);
    return e;
  }
  static std::vector<uint8_t> Store(CCharacterPrimitive& e) {
    MemoryStream stream;
    Archive ar(stream, Archive::store);
    e.Serialize(ar);
    ar.Flush();
    return stream.Bytes();
  }
  static std::unique_ptr<CCharacterPrimitive> Load(std::vector<uint8_t> bytes) {
    auto e = std::make_unique<CCharacterPrimitive>();
    MemoryStream stream(std::move(bytes));
    Archive ar(stream, Archive::load);
    e->Serialize(ar);
    EXPECT_EQ(stream.Remaining(), 0u);
    return e;
  }
  static ArchiveException::Cause LoadFailure(std::vector<uint8_t> bytes) {
    try {
      Load(std::move(bytes));
    } catch (const ArchiveException& e) {
      return e.m_cause;
    }
    return ArchiveException::none;
  }
  // A record of an older version as the element wrote it: no material blocks before 5, no flags before
  // 7, a one-byte code before 2, no movie switch before 3 and no buffer switch before 4.
  std::vector<uint8_t> OldRecord(int32_t version, uint32_t c, int32_t triangleDelta = 0) {
    std::unique_ptr<CCharacterPrimitive> e = Make(c);
    MemoryStream stream;
    Archive ar(stream, Archive::store);
    e->CPrimitive::Serialize(ar);
    ar << LONG(version);
    if (version >= 7) ar << LONG(1) << LONG(1);
    if (version <= 1)
      ar << int8_t(c);
    else
      ar << LONG(c);
    e->object.SetSaveMesh();
    e->object.Serialize(ar);
    if (version >= 5)
      for (int t = 0; t < 3; ++t) {
        for (int k = 0; k < 16; ++k) ar << 0.25f;
        ar << 10.0f << LONG(1) << LONG(0);
        ar << LONG(0) << std::string() << LONG(1) << 1.0f << 1.0f;
        if (version >= 7) ar << LONG(4);
        for (int k = 0; k < 6; ++k) ar << 0.5f;
        ar << LONG(0) << LONG(0) << LONG(0) << LONG(0) << LONG(0) << LONG(1) << std::string("dsn") << std::string("col")
           << LONG(3) << std::string("table") << LONG(1);
        if (version >= 6) ar << LONG(0x2901) << LONG(0);
      }
    BspWriteTree(e->tree, ar);
    ar << LONG(e->object.GetTriangles()->GetSize() + triangleDelta) << LONG(e->bspPolygons);
    if (version >= 3) ar << LONG(0);
    if (version >= 4) ar << LONG(0);
    if (version >= 8) ar << 1.0 << 1.0 << 0.4;
    ar.Flush();
    return stream.Bytes();
  }

  PropertyBagGuard bags;
  GLExtensionTable savedExtensions;
  std::unique_ptr<CFontData> font;
};

TEST_F(Character3DRecordTest, AVersionEightRecordReadsBackItsLayersAndGeometry) {
  std::unique_ptr<CCharacterPrimitive> e = Make('K');
  e->embedTextures = 1;
  const std::string wood = Picture("wood.png", 16, 16);
  ASSERT_TRUE(e->SetTextValue(13, 1, wood.c_str(), 0));
  ASSERT_TRUE(e->SetDoubleValue(16, 1, 2.5, 0));
  ASSERT_TRUE(e->SetIntValue(42, 1, GL_EYE_LINEAR, 0));
  CDib* picture = new CDib();
  ASSERT_TRUE(picture->Create(4, 2));
  for (int i = 0; i < 8; ++i) std::memset(picture->Pixels() + 4 * i, 0x40 + i, 4);
  ASSERT_TRUE(e->SetObjectValue(13, 2, picture, 1));  // a held picture on a second bevel layer
  delete picture;
  e->links[e->object.GetMaterialLayer(0, 0)] = CCharacterPrimitive::LayerLink{"dsn", "column", 7, "table", 1};
  std::unique_ptr<CCharacterPrimitive> back = Load(Store(*e));
  EXPECT_EQ(back->code, uint32_t('K'));
  EXPECT_EQ(back->building, 0);
  EXPECT_EQ(back->triangleCount, e->object.GetTriangles()->GetSize());
  EXPECT_NEAR(back->object.GetScale().z, 0.2, 1e-9);
  MaterialProperties* face = back->object.GetMaterialLayer(0, 0);
  EXPECT_EQ(face->textureFileName, wood);
  EXPECT_EQ(face->textureType, 1);
  EXPECT_FLOAT_EQ(face->resizeX, 2.5f);
  EXPECT_EQ(face->generationMode, unsigned(GL_EYE_LINEAR));
  EXPECT_EQ(back->pooled.count(face), 1u);
  ASSERT_EQ(back->links.count(face), 1u);
  EXPECT_EQ(back->links[face].table, "table");
  EXPECT_EQ(back->links[face].record, 7);
  MaterialProperties* held = back->object.GetMaterialLayer(1, 1);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->textureType, 3);
  ASSERT_NE(held->image, nullptr);
  EXPECT_EQ(held->image->sizeX, 4);
  EXPECT_EQ(held->image->data[4 * 7], 0x47);
  // The same record again: nothing is lost on a second trip.
  EXPECT_EQ(Store(*back), Store(*Load(Store(*back))));
}

TEST_F(Character3DRecordTest, WithoutEmbeddedTexturesAHeldPictureTravelsWithoutPixels) {
  std::unique_ptr<CCharacterPrimitive> e = Make('K');
  e->embedTextures = 0;
  CDib* picture = new CDib();
  ASSERT_TRUE(picture->Create(4, 4));
  ASSERT_TRUE(e->SetObjectValue(13, 3, picture, 0));
  delete picture;
  ASSERT_NE(e->object.GetMaterialLayer(2, 0)->image, nullptr);
  std::unique_ptr<CCharacterPrimitive> back = Load(Store(*e));
  EXPECT_EQ(back->object.GetMaterialLayer(2, 0)->textureType, 3);
  EXPECT_EQ(back->object.GetMaterialLayer(2, 0)->image, nullptr);
}

TEST_F(Character3DRecordTest, OlderVersionsRead) {
  struct Case {
    int32_t version;
    uint32_t code;
    uint32_t expectCode;
    bool materials;  // the material blocks (from version 5) set the ambient colour to 0.25
    double depth;    // z of the scale after reading a version 8 record
  } cases[] = {
      {0, 'A', 'A', false, 0.2},
      {1, 0xC4, uint32_t(int32_t(int8_t(0xC4))), false, 0.2},  // one signed byte: above 127 reads negative
      {2, 'B', 'B', false, 0.2},                               // no depth property: the scale stays
      {4, 'C', 'C', false, 0.2},
      {5, 'D', 'D', true, 0.2},
      {6, 'E', 'E', true, 0.2},
      {7, 'F', 'F', true, 0.2},
      {8, 'G', 'G', true, 0.4},
  };
  const double ownDepth = CCharacterPrimitive().object.GetScale().z;  // what the object's archive leaves
  for (const Case& c : cases) {
    std::unique_ptr<CCharacterPrimitive> back = Load(OldRecord(c.version, c.code));
    EXPECT_EQ(back->code, c.expectCode) << c.version;
    EXPECT_EQ(back->building, 0) << c.version;
    EXPECT_NEAR(back->object.GetScale().z, c.version >= 8 ? c.depth : ownDepth, 1e-9) << c.version;
    const float ambient = back->object.GetMaterial(1)->ambient[0];
    if (c.materials) {
      EXPECT_FLOAT_EQ(ambient, 0.25f) << c.version;
      ASSERT_EQ(back->links.count(back->object.GetMaterial(1)), 1u) << c.version;
      EXPECT_EQ(back->links[back->object.GetMaterial(1)].column, "col") << c.version;
    } else {
      EXPECT_NE(ambient, 0.25f) << c.version;
    }
    EXPECT_EQ(back->vbo != nullptr, true) << c.version;  // vertex buffers are in use on the fixture
  }
}

TEST_F(Character3DRecordTest, ANewerVersionAndAWrongTriangleCountAreRefused) {
  EXPECT_EQ(LoadFailure(OldRecord(9, 'A')), ArchiveException::badSchema);
  EXPECT_EQ(LoadFailure(OldRecord(8, 'A', 1)), ArchiveException::badIndex);
}

}  // namespace
}  // namespace kesto::testing
