// The 3D model element in a scene drawn through the host device into a headless context: the factory,
// drawing with and without surface units, layer textures from the pool, layer attributes, and object
// textures made through the channel.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "elements/3DObjectPrimitive.h"
#include "elements/tests/ImageSceneTest.h"
#include "elements/tests/StudioFixture.h"
#include "outside/quon/QuonEmulator.h"
#include "outside/velmar2dcg/Dib.h"
#include "render_device/QuonGL.h"
#include "render_device/VideoTexture.h"
#include "scene/ElementFactory.h"
#include "scene/Node.h"
#include "scene/PropertyBags.h"
#include "scene/SceneGraph.h"
#include "scene/tests/PropertyBagFakes.h"

namespace kesto::testing {
namespace {

// A quad over the left half of the view (x -1..0), facing the viewer, with texture coordinates.
const std::string kPlainQuad = "v -1 -1 0\nv 0 -1 0\nv 0 1 0\nv -1 1 0\n";
// One texture coordinate per corner, in the order of the vertices, so a face written 1/1 2/2 3/3
// 4/4 runs s from 0 to 1 as x goes from -1 to 0. It is built from kPlainQuad at start-up, so it
// must stay below it in this file.
const std::string kLeftQuad = kPlainQuad + "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";

// The object texture routines of a channel, recorded: each call hands the target a picture of one colour.
class SnapshotChannel : public FakeSceneChannel {
public:
  ICanvasView* GetObjectTextureView() const override { return view; }
  bool SnapshotToLayerWithPBuffer(CNode* source, CNode* target, int32_t part, int32_t layer) override {
    // Recorded before the picture is handed over, so targetActive holds the target's state during
    // the snapshot. A test can then tell a target hidden for the drawing from one that was active
    // throughout.
    calls.push_back({source, target, part, layer, target->GetPrimitive()->IsActive()});
    CDib picture = MakePicture(8, 8, [](int, int) { return 0xFF00FFFFu; });  // yellow
    // The picture is a local, so the target can use the pointer only during this call. The
    // target's answer becomes the answer of the snapshot.
    return target->GetPrimitive()->SetObjectValue(32, part, &picture, layer);
  }
  // Filled by position in SnapshotToLayerWithPBuffer, so the order of these fields has to match
  // the braces there.
  struct Call {
    CNode* source;
    CNode* target;
    int32_t part, layer;
    bool targetActive;
  };
  std::vector<Call> calls;
};

// Fixture for models in two kinds of scene: the inherited scene, drawn and read back by pixel, and
// a separate one whose channel records snapshots instead of drawing them. Every element placed
// through it keeps a counted reference in nodes, which TearDown gives back.
class ModelElementTest : public ImageSceneTest {
protected:
  void SetUp() override {
    ImageSceneTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so it is checked here before
    // the rest is built on a set-up that failed.
    if (HasFatalFailure()) return;
    Register3DObjectElements();
    channel.view = &view;
    snapshots.view = &view;
    bags.system.hasRegistry = true;
    RegisterElementProperties();
  }
  // Nodes are released first and the snapshot scene goes next, while its channel and the base
  // fixture's set-up still exist. Only then is the view cut off and the base torn down.
  void TearDown() override {
    for (CNode* n : nodes) CNode::Release(n);
    nodes.clear();
    snapshotScene.reset();
    // The scene outlives this fixture's members: its nodes find no view when they go.
    channel.view = nullptr;
    ImageSceneTest::TearDown();
  }
  // Binary mode keeps the line ends as written on every platform. The stream is a temporary that
  // closes at the end of its statement, so the file is complete when the path is returned.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = folder.File(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // A model element of the file on a node of the scene (lit flat, no depth test).
  C3DObjectPrimitive* AddModel(const std::string& path, const std::string& nodeName, CSceneGraph* into = nullptr) {
    // A refused file gives null, which the cast keeps, so callers have to check the result before
    // using it.
    auto* model = static_cast<C3DObjectPrimitive*>(Create3DObjectPrimitive(path, false, false));
    if (!model) return nullptr;
    Place(model, nodeName, into);
    return model;
  }
  // Puts an element on a new named node of the given scene, or of the fixture's own scene when
  // none is given. With lighting off a pixel shows the plain material or texture colour, which
  // lets tests compare exact values.
  void Place(CPrimitive* element, const std::string& nodeName, CSceneGraph* into = nullptr) {
    element->lighting = false;
    element->depthTest = false;
    auto* node = new CNode(element, into ? into : &scene, true);
    // This is the reference that TearDown gives back; without it the Release there would drop one
    // that the test does not hold.
    node->AddRef();
    node->SetName(nodeName);
    (into ? into : &scene)->AddNode(node, nullptr, -1, false);
    element->ResetTransformKeys();
    nodes.push_back(node);
  }
  // Updates before drawing, because the update is where layers load or fetch their textures.
  // Finishing at the end means the pixels read afterwards belong to this frame.
  void Frame(CSceneGraph& s, int32_t frame = 0) {
    s.UpdateFrame(Kind3DObject, frame, 0, true);
    // Clearing colour alone is enough, since Place turns the depth test off for the elements drawn
    // here.
    host->Clear(GL_COLOR_BUFFER_BIT);
    s.Render(-1, 0, 0, 1);
    host->Finish();
  }
  // Drops the low byte and leaves red, green and blue as 0xRRGGBB, the form the expected colours
  // take; opaque red 0xFF0000FF becomes 0xFF0000.
  uint32_t Rgb(int x, int y) { return Gl().ReadPixel(x, y) >> 8; }
  // Copies the text of the prompts in the order they were asked, so back() is the latest one. It
  // is empty when nothing was asked, so tests check that first.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& q : prompt.Asked()) texts.push_back(q.text);
    return texts;
  }
  // A scene of its own on the snapshot channel.
  CSceneGraph& SnapshotScene() {
    // Made at the first call and returned again by later ones. The channel is set before any node
    // can be added, so object textures of this scene go to the recording channel.
    if (!snapshotScene) {
      snapshotScene = std::make_unique<CSceneGraph>(false, nullptr);
      snapshotScene->SetChannel(&snapshots);
    }
    return *snapshotScene;
  }

  PropertyBagGuard bags;
  FakeView view;
  SnapshotChannel snapshots;
  // Declared after snapshots, so it would be destroyed before the channel it points to even
  // without the reset in TearDown.
  std::unique_ptr<CSceneGraph> snapshotScene;
};

TEST_F(ModelElementTest, TheFactoryMakesModelsByTheLowerCasedExtension) {
  const std::string obj = kLeftQuad + "f 1 2 3 4\n";
  struct Case {
    std::string file;
    bool made;
  };
  for (const Case& c : {Case{"box.OBJ", true}, Case{"box.obj", true}, Case{"box.Obj", true}, Case{"box.txt", false},
                        Case{"box", false}}) {
    SCOPED_TRACE(c.file);
    // These elements are not put on a node, so the test owns and deletes them itself.
    std::unique_ptr<CPrimitive> e(Create3DObjectPrimitive(Write(c.file, obj), false, false));
    ASSERT_EQ(e != nullptr, c.made);
    if (!e) continue;
    EXPECT_EQ(e->GetTypeId(), TypeWavefront);
    EXPECT_EQ(e->GetKind(), Kind3DObject);
    EXPECT_TRUE(static_cast<C3DObjectPrimitive*>(e.get())->IsLoaded());
  }
  // 3D Studio files by either extension; an OBJ text under a 3D Studio name is refused.
  for (const char* name : {"box.3ds", "box.PRJ"}) {
    SCOPED_TRACE(name);
    // Writing an empty text is just a way to get a path in the test folder; SaveStudioFile then
    // fills that file.
    const std::string path = Write(name, "");
    // One material, and one mesh whose nine numbers are the corners (0,0,0), (1,0,0) and (1,1,0),
    // joined by a single face that uses the material.
    SaveStudioFile(path, {{"red", {1, 0, 0}, 0, ""}}, {{"box", {0, 0, 0, 1, 0, 0, 1, 1, 0}, {{0, 1, 2, "red"}}}});
    std::unique_ptr<CPrimitive> e(Create3DObjectPrimitive(path, false, false));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetTypeId(), Type3DStudio);
    EXPECT_TRUE(static_cast<C3DObjectPrimitive*>(e.get())->IsLoaded());
  }
  // The extension alone picks the loader and the content is not tried as another format: the same
  // text that loads as box.obj fails here, with the loader's reason on a second line of the
  // prompt.
  const std::string objText = Write("obj.3ds", obj);
  EXPECT_EQ(Create3DObjectPrimitive(objText, false, false), nullptr);
  ASSERT_FALSE(Texts().empty());
  EXPECT_EQ(Texts().back(), "3D Studio Object " + objText + " could not be loaded!\nError generating database");
  // Three vertices without a face do not make a model. This refusal has no second line of reason.
  const std::string flat = Write("flat.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n");
  EXPECT_EQ(Create3DObjectPrimitive(flat, false, false), nullptr);
  ASSERT_FALSE(Texts().empty());
  EXPECT_EQ(Texts().back(), "Wavefront Object " + flat + " could not be loaded!");

  // Message records make their elements by type id; they load nothing until their record is read.
  for (int32_t type : {TypeWavefront, Type3DStudio}) {
    std::unique_ptr<CPrimitive> made(CreateElement(type));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetTypeId(), type);
    EXPECT_FALSE(static_cast<C3DObjectPrimitive*>(made.get())->IsLoaded());
  }
}

// Two groups at 36 each on a base of 1272 give 1344. Holding the 4 by 2 picture adds 32 for its
// pixels at four bytes each and 8 more, which makes 1384.
TEST_F(ModelElementTest, MemorySizeCountsGroupsAndHeldPictures) {
  std::unique_ptr<C3DObjectPrimitive> e(static_cast<C3DObjectPrimitive*>(
      Create3DObjectPrimitive(Write("two.obj", kLeftQuad + "g a\nf 1 2 3\ng b\nf 1 3 4\n"), false, false)));
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->GetPartCount(), 2);
  EXPECT_EQ(e->GetMemorySize(), 1272 + 2 * 36);
  e->embedTextures = 1;
  CDib* picture = new CDib(MakePicture(4, 2, [](int, int) { return 0xFF0000FFu; }));
  ASSERT_TRUE(e->SetObjectValue(AttrTexture, 1, picture, 0));  // the element takes the picture
  EXPECT_EQ(e->GetMemorySize(), 1272 + 2 * 36 + 4 * 2 * 4 + 8);
}

TEST_F(ModelElementTest, DrawsItsTextureItsMaterialColourOrGreyWithoutUnits) {
  const std::string green = Picture("green.png", 16, 16, 0xFF00FF00u);
  Write("lib.mtl", "newmtl tex\nKd 1 1 1\nmap_Kd green.png\nnewmtl red\nKd 1 0 0\n");
  struct Case {
    const char* what;
    std::string material;
    bool dropUnits;
    uint32_t left;
  };
  for (const Case& c : {Case{"a textured quad shows its texture", "tex", false, 0x00FF00u},
                        Case{"an untextured quad shows its diffuse colour", "red", false, 0xFF0000u},
                        Case{"a model without units is grey", "red", true, 0x7F7F7Fu}}) {
    SCOPED_TRACE(c.what);
    const std::string path = Write("quad.obj", "mtllib lib.mtl\n" + kLeftQuad + "usemtl " + c.material + "\nf 1/1 2/2 3/3 4/4\n");
    C3DObjectPrimitive* model = AddModel(path, "quad");
    ASSERT_NE(model, nullptr);
    if (c.dropUnits) {
      // Textures are released before the materials are cleared, because the layers that hold the
      // handles go with the materials.
      ReleaseModelTextures(*model->GetModel());
      model->GetModel()->materials.clear();
    }
    Frame(scene);
    // Pixel (16, 32) lies in the middle of the quad, which covers x 0 to 31. The checks below
    // allow a difference of one per channel, since a middle grey may round to 0x7F or 0x80.
    const uint32_t left = Rgb(16, 32);
    EXPECT_NEAR(double(left >> 16), double(c.left >> 16), 1.0);
    EXPECT_NEAR(double((left >> 8) & 0xFF), double((c.left >> 8) & 0xFF), 1.0);
    EXPECT_NEAR(double(left & 0xFF), double(c.left & 0xFF), 1.0);
    EXPECT_EQ(Rgb(48, 32), 0u) << "nothing right of the quad";
    // The model stays in the scene until TearDown, so it is hidden here; otherwise it would still
    // be drawn along with the model of the next case.
    model->SetActive(false, true);
  }
  (void)green;
}

TEST_F(ModelElementTest, ImageLayersLoadAtTheirFirstFrameOrAreDisabled) {
  // Only wood.png is written. The material library also names gone.png, which does not exist, so
  // one layer can load and the other cannot.
  Picture("wood.png", 16, 16);
  Write("lib.mtl", "newmtl wood\nmap_Kd wood.png\nnewmtl gone\nmap_Kd gone.png\n");
  C3DObjectPrimitive* model = AddModel(
      Write("m.obj", "mtllib lib.mtl\n" + kLeftQuad + "g a\nusemtl wood\nf 1 2 3\ng b\nusemtl gone\nf 1 3 4\n"), "m");
  ASSERT_NE(model, nullptr);
  SurfaceLayer* gone = model->GetLayer(0, 0);  // b, newest first
  SurfaceLayer* wood = model->GetLayer(1, 0);
  ASSERT_TRUE(gone && wood);
  EXPECT_EQ(wood->textureKind, 1) << "a model prepared with a context current has its images";
  // As a stored model comes back: names kept, no textures yet, every layer asking.
  model->ReleaseTextures();
  wood->textureKind = 0;
  gone->textureEnabled = true;
  // Attribute calls count groups from 1 and GetLayer counts from 0, both newest first, so group 1
  // is the layer held in gone. Clearing modulate here lets the check after the frame show that
  // disabling the layer puts it back to 1.
  ASSERT_TRUE(model->SetFlagValue(AttrModulate, 1, 0, 0));
  EXPECT_EQ(gone->modulate, 0);
  Frame(scene);
  EXPECT_EQ(wood->textureKind, 1);
  EXPECT_TRUE(wood->textureEnabled);
  EXPECT_TRUE(glIsTexture(wood->GLTexture()));
  EXPECT_EQ(model->GetModel()->layerCounts[1], 1);
  EXPECT_EQ(gone->textureKind, 0);
  EXPECT_FALSE(gone->textureEnabled) << "a file the pool cannot load stops asking";
  EXPECT_EQ(gone->modulate, 1);
  EXPECT_EQ(gone->GLTexture(), 0u);
}

// A thread without a context asks for a layer's new picture; the next frame drawn makes its texture.
TEST_F(ModelElementTest, ARequestedPictureIsTakenAtTheNextFrame) {
  const std::string green = Picture("green.png", 16, 16, 0xFF00FF00u);
  const std::string red = Picture("red.png", 16, 16, 0xFF0000FFu);
  Write("lib.mtl", "newmtl tex\nKd 1 1 1\nmap_Kd green.png\n");
  C3DObjectPrimitive* model =
      AddModel(Write("quad.obj", "mtllib lib.mtl\n" + kLeftQuad + "usemtl tex\nf 1/1 2/2 3/3 4/4\n"), "quad");
  ASSERT_NE(model, nullptr);
  SurfaceLayer* layer = model->GetLayer(0, 0);
  ASSERT_NE(layer, nullptr);
  Frame(scene);
  ASSERT_EQ(Rgb(16, 32), 0x00FF00u);
  struct Case {
    const char* what;
    std::vector<std::string> requests;
    bool changed;  // the last request's answer
    uint32_t shown;
  };
  // The cases share one layer, so their order matters: each starts from the picture the one before
  // left. In the third, red is already shown, but the pending file is green by then, so asking for
  // red counts as a change. In the fourth, the second green equals the pending one and answers
  // false, yet the frame still takes it.
  for (const Case& c : {Case{"a new file", {red}, true, 0xFF0000u},
                        Case{"the file shown", {red}, false, 0xFF0000u},
                        Case{"asked for and taken back before a frame", {green, red}, true, 0xFF0000u},
                        Case{"asked twice", {green, green}, false, 0x00FF00u}}) {
    SCOPED_TRACE(c.what);
    bool changed = false;
    // Only the answer to the last request is kept; earlier requests just set up the pending file
    // it is compared with.
    for (const std::string& file : c.requests) changed = model->RequestLayerTexture(*layer, file);
    EXPECT_EQ(changed, c.changed);
    Frame(scene);
    EXPECT_EQ(Rgb(16, 32), c.shown);
    // The frame empties the pending name in every case, also when the file asked for was the one
    // already shown.
    EXPECT_TRUE(layer->pendingTextureFile.empty());
  }
}

TEST_F(ModelElementTest, TextureKindAppendsAndRemovesLayers) {
  Write("lib.mtl", "newmtl red\nKd 1 0 0\n");
  C3DObjectPrimitive* model = AddModel(Write("m.obj", "mtllib lib.mtl\n" + kLeftQuad + "g box\nusemtl red\nf 1 2 3\n"), "m");
  ASSERT_NE(model, nullptr);
  WavefrontModel& m = *model->GetModel();
  // The model has only layer 0, so layer 2 would leave a gap and is refused, while layer 1
  // continues the chain and is created by the same call.
  EXPECT_FALSE(model->SetIntValue(AttrTextureKind, 1, 3, 2)) << "two past the last layer";
  ASSERT_TRUE(model->SetIntValue(AttrTextureKind, 1, 3, 1)) << "just past the last layer appends";
  EXPECT_EQ(CountLayers(m.materials[0].get()), 2);
  // This is not the length of the chain: there are two layers, but the first has no texture, and
  // the count is 1.
  EXPECT_EQ(m.layerCounts[0], 1);
  // Not to be used after the first layer is removed below, since that folds this layer's texture
  // into the first and shortens the chain to one.
  SurfaceLayer* second = model->GetLayer(0, 1);
  EXPECT_EQ(second->name, "red") << "the previous layer's name";
  EXPECT_FLOAT_EQ(second->textureTransparency, 1.0f);
  ASSERT_TRUE(model->SetTextValue(AttrTextureName, 1, "second.png", 1));
  EXPECT_FALSE(model->SetIntValue(AttrTextureKind, 2, 1, 0)) << "no such group";

  // The first layer goes: the unit keeps its name and colours with the second layer's texture.
  ASSERT_TRUE(model->SetIntValue(AttrTextureKind, 1, 0, 0));
  ASSERT_EQ(CountLayers(m.materials[0].get()), 1);
  const SurfaceLayer& first = *m.materials[0];
  EXPECT_EQ(first.name, "red");
  EXPECT_FLOAT_EQ(first.diffuse[0], 1.0f);
  EXPECT_EQ(first.textureFile, "second.png");
  EXPECT_EQ(first.textureKind, 3);
  // Group 0 stands for the whole model and reads as "All"; a real group reads as its own name, a
  // colon and the name of its material.
  std::string text;
  ASSERT_TRUE(model->GetTextValue(AttrUnitName, 1, &text, 0));
  EXPECT_EQ(text, "box : red");
  ASSERT_TRUE(model->GetTextValue(AttrUnitName, 0, &text, 0));
  EXPECT_EQ(text, "All");

  // A later layer leaves its chain; the only layer stays.
  ASSERT_TRUE(model->SetIntValue(AttrTextureKind, 1, 3, 1));
  ASSERT_TRUE(model->SetIntValue(AttrTextureKind, 1, 0, 1));
  EXPECT_EQ(CountLayers(m.materials[0].get()), 1);
  // Removing the only layer still answers true, but a unit keeps at least one layer, so the count
  // does not drop to zero.
  ASSERT_TRUE(model->SetIntValue(AttrTextureKind, 1, 0, 0));
  EXPECT_EQ(CountLayers(m.materials[0].get()), 1);
}

TEST_F(ModelElementTest, LayerAttributesReadBackWhatWasSet) {
  Write("lib.mtl", "newmtl a\nKd 1 0 0\nnewmtl b\nKd 0 1 0\n");
  C3DObjectPrimitive* model =
      AddModel(Write("m.obj", "mtllib lib.mtl\n" + kLeftQuad + "g one\nusemtl a\nf 1 2 3\ng two\nusemtl b\nf 1 3 4\n"), "m");
  ASSERT_NE(model, nullptr);
  struct Case {
    int32_t id, group, layer;
    double value, expected;
  };
  // The shininess case names layer 3, which no unit has, and still works because that id ignores
  // the position. The scale set further down with layer 4 is refused, so this does not hold for
  // the other ids.
  for (const Case c : {Case{AttrShininess, 1, 3, 20.0, 20.0}, Case{AttrTransparency, 2, 0, 25.0, 25.0},
                       Case{AttrTextureTransparency, 1, 0, 40.0, 40.0}, Case{AttrDiffuse, 2, 0, 0x336699, 0x336699},
                       Case{AttrSpecular, 1, 0, 0x102030, 0x102030}, Case{AttrScaleS, 1, 0, 2.5, 2.5},
                       Case{AttrRotation, 2, 0, 45.0, 45.0}}) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(model->SetDoubleValue(c.id, c.group, c.value, c.layer));
    // None of the expected values is -1, so a getter that answers true without writing its result
    // fails the comparison.
    double read = -1;
    ASSERT_TRUE(model->GetDoubleValue(c.id, c.group, &read, c.layer));
    EXPECT_NEAR(read, c.expected, 0.01);
  }
  const SurfaceLayer& first = *model->GetLayer(0, 0);
  EXPECT_FLOAT_EQ(first.shininess, 20.0f) << "ids 4 and 10 address the first layer whatever the position";
  EXPECT_FLOAT_EQ(model->GetModel()->shininess, 20.0f);
  EXPECT_FLOAT_EQ(model->GetLayer(1, 0)->ambient[1], float(0x66) / 255.0f) << "diffuse sets the ambient colour";
  EXPECT_FALSE(model->SetDoubleValue(AttrTransparency, 0, 10.0, 0)) << "transparency is set per group";
  EXPECT_FALSE(model->SetDoubleValue(AttrScaleS, 3, 1.0, 0)) << "no third group";
  EXPECT_FALSE(model->SetDoubleValue(AttrScaleS, 1, 1.0, 4)) << "no such layer";
  // Group 0 with a texture position names the element's texture unit.
  ASSERT_TRUE(model->SetDoubleValue(AttrOffsetT, 0, 0.75, 2));
  EXPECT_FLOAT_EQ(model->textureUnits[2].posY, 0.75f);
  // True/false sets on every group answer false but change them all.
  EXPECT_FALSE(model->SetFlagValue(AttrFlipV, 0, 1, 0));
  EXPECT_TRUE(model->GetLayer(0, 0)->flipV && model->GetLayer(1, 0)->flipV);
  // An id that is no true/false attribute answers false instead of reading as a cleared flag.
  uint8_t flag = 1;
  EXPECT_FALSE(model->GetFlagValue(36, 1, &flag, 0));
  // Each group has one triangle, yet asking with group 1 gives 2: the polygon count is that of the
  // whole model.
  int32_t polygons = 0;
  ASSERT_TRUE(model->GetIntValue(AttrPolygonCount, 1, &polygons, 0));
  EXPECT_EQ(polygons, 2);
}

TEST_F(ModelElementTest, LayersNamingOneFileShareItsTextureAndReleaseAlone) {
  const std::string shared = Picture("shared.png", 16, 16);
  Write("lib.mtl", "newmtl a\nmap_Kd shared.png\nnewmtl b\nmap_Kd shared.png\n");
  C3DObjectPrimitive* model =
      AddModel(Write("m.obj", "mtllib lib.mtl\n" + kLeftQuad + "g one\nusemtl a\nf 1 2 3\ng two\nusemtl b\nf 1 3 4\n"), "m");
  ASSERT_NE(model, nullptr);
  Frame(scene);
  SurfaceLayer& two = *model->GetLayer(0, 0);
  SurfaceLayer& one = *model->GetLayer(1, 0);
  // Checked before the two handles are compared, since two layers without a texture would both
  // give 0 and look shared.
  ASSERT_NE(one.GLTexture(), 0u);
  EXPECT_EQ(one.GLTexture(), two.GLTexture());
  const GLuint texture = one.GLTexture();
  // Group 2 is the older group, the layer held in one. Releasing through the attribute also
  // forgets the file name, so this layer does not load again at the next frame, unlike after
  // ReleaseTextures below.
  ASSERT_TRUE(model->SetDoubleValue(AttrReleaseTexture, 2, 0, 0));
  EXPECT_EQ(one.GLTexture(), 0u);
  EXPECT_TRUE(one.textureFile.empty());
  EXPECT_EQ(two.GLTexture(), texture);
  EXPECT_TRUE(glIsTexture(texture)) << "the other layer's image stays";

  // Released textures keep their names and load again at the next frame.
  model->ReleaseTextures();
  EXPECT_EQ(two.GLTexture(), 0u);
  // The material library gives a bare file name, but the layer holds the full path of the picture,
  // and that path is what survives the release.
  EXPECT_EQ(two.textureFile, shared);
  Frame(scene);
  EXPECT_NE(two.GLTexture(), 0u);
  EXPECT_TRUE(glIsTexture(two.GLTexture()));
}

TEST_F(ModelElementTest, TextureFilesJoinTheElementsNameList) {
  const std::string a = Picture("a.png", 8, 8), b = Picture("b.png", 8, 8);
  C3DObjectPrimitive* model = AddModel(Write("m.obj", kPlainQuad + "g one\nf 1 2 3\ng two\nf 1 3 4\n"), "m");
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->GetModel()->numtexcoords, 0);
  ASSERT_TRUE(model->SetTextValue(AttrTexture, 1, a.c_str(), 0));
  ASSERT_TRUE(model->SetTextValue(AttrTexture, 2, b.c_str(), 0));
  ASSERT_TRUE(model->SetTextValue(AttrTexture, 2, a.c_str(), 1)) << "a second layer";
  // The file used twice is listed once, in the order of first use, and every name is followed by a
  // comma, the last one too.
  EXPECT_EQ(model->GetPropertyString("_3D Object Texture Filename Array", -1), a + "," + b + ",");
  EXPECT_EQ(model->GetModel()->numtexcoords, model->GetModel()->numvertices) << "planar coordinates were made";
  EXPECT_EQ(model->GetLayer(1, 1)->textureKind, 1) << "loaded at once";
  // A layer appended by naming an image starts at one half, while one appended through the texture
  // kind starts at 1, as TextureKindAppendsAndRemovesLayers checks.
  EXPECT_FLOAT_EQ(model->GetLayer(1, 1)->textureTransparency, 0.5f);
  // Takes away the only use of the second file, so its name leaves the list. The first file stays,
  // as group 1 still shows it.
  ASSERT_TRUE(model->SetDoubleValue(AttrReleaseTexture, 2, 0, 0));
  EXPECT_EQ(model->GetPropertyString("_3D Object Texture Filename Array", -1), a + ",");
  std::vector<std::string> names;
  model->CollectTextureNames(&names);
  EXPECT_TRUE(names.empty()) << "only with embedded textures";
  model->embedTextures = 1;
  model->CollectTextureNames(&names);
  EXPECT_EQ(names, (std::vector<std::string>{a + "<BGRA>"}));
}

// ---- object textures ----

// A kind-3 layer at (group 1, layer) of the model showing the named object.
void ShowObject(C3DObjectPrimitive* model, int32_t layer, const std::string& source) {
  // The kind goes first because that call appends the layer when it is just past the last one; the
  // name then has a layer to land on. Callers therefore fill layers in rising order. A failed
  // assertion leaves only this helper, not the test.
  ASSERT_TRUE(model->SetIntValue(AttrTextureKind, 1, 3, layer));
  ASSERT_TRUE(model->SetTextValue(AttrTextureName, 1, source.c_str(), layer));
}

TEST_F(ModelElementTest, ALayerShowingItsOwnNodeIsDrawnWithoutItsTarget) {
  CSceneGraph& s = SnapshotScene();
  C3DObjectPrimitive* model = AddModel(Write("m.obj", kLeftQuad + "f 1/1 2/2 3/3 4/4\n"), "Cube", &s);
  ASSERT_NE(model, nullptr);
  ShowObject(model, 0, "cube");  // names compare without case
  ASSERT_TRUE(s.GenerateObjectTextures(0));
  ASSERT_EQ(snapshots.calls.size(), 1u);
  EXPECT_EQ(snapshots.calls[0].source, model->GetNode());
  EXPECT_EQ(snapshots.calls[0].target, model->GetNode());
  // The model is both source and target, so it is taken out of the drawing for the snapshot. It is
  // active again afterwards, and the scene's snapshot source is cleared.
  EXPECT_FALSE(snapshots.calls[0].targetActive);
  EXPECT_TRUE(model->IsActive());
  EXPECT_EQ(s.GetSnapshotSource(), nullptr);
  EXPECT_EQ(s.FindObjectTextureUser(model->GetNode()), model->GetNode());
  const SurfaceLayer& layer = *model->GetLayer(0, 0);
  EXPECT_EQ(layer.textureKind, 3) << "an object texture stays one";
  EXPECT_EQ(layer.textureFile, "cube");
  EXPECT_NE(layer.GLTexture(), 0u);
}

TEST_F(ModelElementTest, ASourceFeedingTwoLayersIsDrawnOnce) {
  CSceneGraph& s = SnapshotScene();
  C3DObjectPrimitive* logo = AddModel(Write("logo.obj", kLeftQuad + "f 1 2 3\n"), "logo", &s);
  C3DObjectPrimitive* model = AddModel(Write("m.obj", kLeftQuad + "f 1/1 2/2 3/3 4/4\n"), "box", &s);
  ASSERT_TRUE(logo && model);
  ShowObject(model, 0, "logo");
  ShowObject(model, 1, "logo");
  // Answers the node that shows the given node in one of its layers, and null for a node that
  // nobody shows.
  EXPECT_EQ(s.FindObjectTextureUser(logo->GetNode()), model->GetNode());
  EXPECT_EQ(s.FindObjectTextureUser(model->GetNode()), nullptr);
  ASSERT_TRUE(s.GenerateObjectTextures(0));
  ASSERT_EQ(snapshots.calls.size(), 1u);
  EXPECT_EQ(snapshots.calls[0].layer, 0);
  // The second layer shares the picture at the next frame.
  s.UpdateFrame(Kind3DObject, 0, 0, true);
  EXPECT_NE(model->GetLayer(0, 1)->GLTexture(), 0u);
  EXPECT_EQ(model->GetLayer(0, 1)->GLTexture(), model->GetLayer(0, 0)->GLTexture());
  EXPECT_EQ(snapshots.calls.size(), 1u) << "the scene made its textures already";
}

TEST_F(ModelElementTest, TheLayerFilterPicksOneLayerIndex) {
  CSceneGraph& s = SnapshotScene();
  C3DObjectPrimitive* a = AddModel(Write("a.obj", kLeftQuad + "f 1 2 3\n"), "a", &s);
  C3DObjectPrimitive* b = AddModel(Write("b.obj", kLeftQuad + "f 1 2 3\n"), "b", &s);
  C3DObjectPrimitive* model = AddModel(Write("m.obj", kLeftQuad + "f 1/1 2/2 3/3 4/4\n"), "box", &s);
  ASSERT_TRUE(a && b && model);
  ShowObject(model, 0, "a");
  // No node has this name, so the layer has no source. It sits between two valid layers to show
  // that the pass goes on after it.
  ShowObject(model, 1, "none");
  ShowObject(model, 2, "b");
  // A filter of 2 handles layer 2 alone. The later call with 0 handles layers 0 and 2, so 0 means
  // no filter rather than the first layer.
  ASSERT_TRUE(s.GenerateObjectTextures(2));
  ASSERT_EQ(snapshots.calls.size(), 1u);
  EXPECT_EQ(snapshots.calls[0].source, b->GetNode());
  EXPECT_EQ(snapshots.calls[0].layer, 2);
  snapshots.calls.clear();
  ASSERT_TRUE(s.GenerateObjectTextures(0));
  ASSERT_EQ(snapshots.calls.size(), 2u) << "an unknown source is skipped";
  EXPECT_EQ(snapshots.calls[0].layer, 0);
  EXPECT_EQ(snapshots.calls[1].layer, 2);
  // A pass started while a snapshot source is set does nothing.
  snapshots.calls.clear();
  // While a source is set the scene counts as being drawn for a snapshot, so a nested pass answers
  // false and makes no calls. The source is cleared again so that it does not stay set for the
  // tear-down.
  s.SetSnapshotSource(a->GetNode());
  EXPECT_FALSE(s.GenerateObjectTextures(0));
  s.SetSnapshotSource(nullptr);
  EXPECT_TRUE(snapshots.calls.empty());
}

TEST_F(ModelElementTest, AnObjectTextureWithoutItsSourceIsReportedAndStopsAsking) {
  CSceneGraph& s = SnapshotScene();
  C3DObjectPrimitive* model = AddModel(Write("m.obj", kLeftQuad + "f 1/1 2/2 3/3 4/4\n"), "box", &s);
  ASSERT_NE(model, nullptr);
  ShowObject(model, 0, "ghost");
  s.UpdateFrame(Kind3DObject, 0, 0, true);
  ASSERT_FALSE(Texts().empty());
  EXPECT_EQ(Texts().back(), "Object 'ghost' not found! Unable to create object texture");
  EXPECT_FALSE(model->GetLayer(0, 0)->textureEnabled);
  // The failed layer no longer asks for its texture, so a second update must not add a prompt;
  // otherwise the message would come back with every frame.
  const size_t asked = Texts().size();
  s.UpdateFrame(Kind3DObject, 0, 0, true);
  EXPECT_EQ(Texts().size(), asked);
}

// A movie of our own: red on even frames and green on odd ones, in the left half of a texture twice as
// wide as its picture (the right half blue), as movie textures are padded.
struct ColourMovie : IModelMovie {
  explicit ColourMovie(int* gone) : gone(gone) {}
  // Deletes the texture, so it has to run while the GL context is current, and counts itself
  // through a pointer, because the movie cannot be asked once it is gone.
  ~ColourMovie() override {
    if (texture) glDeleteTextures(1, &texture);
    ++*gone;
  }
  void Serialize(Archive&) override {}
  bool Open() override { return true; }
  void AdvanceFrame() override {}
  bool OpenFile(const std::string& path) override {
    opened = path;
    return true;
  }
  bool IsOpen() const override { return !opened.empty(); }
  bool IsFreeRunning() const override { return settings.ignorePauses; }
  void SetFrame(int32_t frame) override { setFrame = frame; }
  void SetPlaying(bool on) override { playing = on; }
  bool GetSettings(ModelMovieSettings* out) const override {
    *out = settings;
    return true;
  }
  void ApplySettings(const ModelMovieSettings& s) override { settings = s; }
  // Makes the texture at the first call and uploads it anew for each frame. Of the eight texels
  // the first four take the frame's colour and the rest stay blue, so fraction reports 0.5 across
  // and 1 down as the part that holds the picture.
  uint32_t FrameTexture(int32_t frame, int32_t, float fraction[2], bool*) override {
    if (!texture) glGenTextures(1, &texture);
    const uint32_t colour = frame % 2 ? 0xFF00FF00u : 0xFF0000FFu;  // bytes R, G, B, A
    std::vector<uint32_t> texels(8, 0xFFFF0000u);
    std::fill(texels.begin(), texels.begin() + 4, colour);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    fraction[0] = 0.5f;
    fraction[1] = 1.0f;
    return texture;
  }
  // Points at the counter of the MovieModelHost that made this movie, so that host has to outlive
  // it.
  int* gone;
  GLuint texture = 0;
  std::string opened;
  ModelMovieSettings settings;
  // Stays -1 until the first SetFrame, which tells a movie that got no frame from one set to frame
  // 0.
  int32_t setFrame = -1;
  bool playing = true;
};

struct MovieModelHost : IModelElementHost {
  // Const in the interface, so the records it keeps are mutable. The movie belongs to the caller;
  // made holds plain pointers that are valid only while the movies live.
  std::unique_ptr<IModelMovie> CreateMovie(CPrimitive* owner) const override {
    owners.push_back(owner);
    auto movie = std::make_unique<ColourMovie>(&gone);
    made.push_back(movie.get());
    return movie;
  }
  mutable std::vector<CPrimitive*> owners;
  mutable std::vector<ColourMovie*> made;
  mutable int gone = 0;
};

// A layer naming a movie gets a movie of its own at its first frame, with the element's movie's play
// settings, shows the movie's frame of the scene's frame over the picture's part of the texture, takes
// the scene's frame while it runs through pauses, and goes with the layer's texture.
TEST_F(ModelElementTest, AMovieLayerPlaysAMovieOfItsOwn) {
  MovieModelHost movies;
  SetModelElementHost(&movies);
  Write("white.mtl", "newmtl white\nKd 1 1 1\n");
  C3DObjectPrimitive* model =
      AddModel(Write("quad.obj", "mtllib white.mtl\n" + kLeftQuad + "usemtl white\nf 1/1 2/2 3/3 4/4\n"), "quad");
  ASSERT_NE(model, nullptr);
  // The element's own movie is made first and becomes made[0]. The layer's movie, made[1], is
  // created at its first frame and copies the play settings changed on the next line.
  model->movie = movies.CreateMovie(model);
  static_cast<ColourMovie*>(model->movie.get())->settings.ignorePauses = true;
  ASSERT_TRUE(model->SetTextValue(AttrTextureFile, 1, "clip.avi", 0));
  ASSERT_TRUE(model->SetIntValue(AttrTextureKind, 1, 2, 0));
  EXPECT_TRUE(model->HasMovieTexture());
  SurfaceLayer* layer = model->GetLayer(0, 0);
  ASSERT_NE(layer, nullptr);

  // Pixels 4 and 20 of the quad (x 0..31) lie left and right of its middle: both show the picture.
  for (int32_t frame : {0, 1, 2}) {
    SCOPED_TRACE(frame);
    channel.currentFrame = frame;
    Frame(scene, frame);
    const uint32_t want = frame % 2 ? 0x00FF00u : 0xFF0000u;
    EXPECT_EQ(Rgb(4, 32), want);
    EXPECT_EQ(Rgb(20, 32), want) << "the padding of the movie's texture stays out of sight";
  }
  ASSERT_EQ(movies.made.size(), 2u) << "one movie for the element and one for the layer, made once";
  ColourMovie* own = movies.made[1];
  EXPECT_EQ(layer->movie.get(), own);
  EXPECT_EQ(movies.owners[1], model) << "the layer's movie belongs to the element";
  EXPECT_EQ(own->opened, "clip.avi");
  EXPECT_TRUE(own->settings.ignorePauses) << "the element's movie's play settings";

  EXPECT_TRUE(model->SetMovieFrame(40));
  EXPECT_EQ(own->setFrame, 40);
  // SetMovieFrame passes a frame on only to a movie that runs through pauses. With the setting
  // off, 41 is refused and the movie keeps 40.
  own->settings.ignorePauses = false;
  EXPECT_FALSE(model->SetMovieFrame(41)) << "a movie held by pauses takes no frame of the scene's";
  EXPECT_EQ(own->setFrame, 40);
  EXPECT_TRUE(model->SetMediaPlaying(false));
  EXPECT_FALSE(own->playing);

  ASSERT_TRUE(model->SetDoubleValue(AttrReleaseTexture, 1, 0, 0));
  // One and not two: the element's own movie is still alive, and only the layer's has been
  // destroyed.
  EXPECT_EQ(movies.gone, 1) << "the layer's movie goes with its texture";
  EXPECT_EQ(layer->GLTexture(), 0u);
  // The test gives its references back here rather than in TearDown, because movies is a local and
  // its movies write to its counter when destroyed. Clearing the list keeps TearDown from
  // releasing the nodes twice.
  for (CNode* n : nodes) CNode::Release(n);
  nodes.clear();
  SetModelElementHost(nullptr);
}

// A model on the emulated Quon board: a unit whose source is the live video input shows the board's live
// picture in the frame the scene draws while the board context is current on the drawing thread; without
// a live input it draws as an untextured unit, in its colour.
class ModelLiveVideoTest : public ModelElementTest {
protected:
  // Loads the emulated board, returns the thread to the window device and makes a board context
  // without binding it; each case chooses whether it is current. The static video size is set to
  // kSide for the length of the test.
  void SetUp() override {
    ModelElementTest::SetUp();
    if (HasFatalFailure()) return;
    quon_emulator::Reset();
    board = static_cast<CQuonGL*>(GL(kQuonDevice));
    GL(kWindowDevice);  // the scene draws on the host; asking for the board moved the thread there
    ASSERT_TRUE(board && board->Present()) << "the emulated board libraries were not loaded";
    void* boards[1] = {&handle};
    context = board->CreateContext(1, boards);
    ASSERT_NE(context, nullptr);
    CVideoTexture::Width(kSide);
    CVideoTexture::Height(kSide);
  }
  void TearDown() override {
    for (CNode* n : nodes) CNode::Release(n);  // their layers' handles go while the board still exists
    nodes.clear();
    // TearDown also runs when SetUp stopped early, so either of these may still be null. The
    // context is unbound before it is deleted.
    if (board && context) {
      board->MakeCurrent(nullptr, nullptr);
      board->DeleteContext(context);
    }
    CVideoTexture::Width(width);
    CVideoTexture::Height(height);
    GL(kWindowDevice);
    ModelElementTest::TearDown();
  }
  static constexpr int kSide = 64;
  CQuonGL* board = nullptr;
  void* context = nullptr;
  int handle = 0;
  // Read when the fixture is constructed, before SetUp changes the static size, so TearDown can
  // restore what other tests expect.
  const int width = CVideoTexture::Width(), height = CVideoTexture::Height();
};

TEST_F(ModelLiveVideoTest, ALiveVideoUnitShowsTheBoardsLivePictureOrItsColourWithoutOne) {
  Write("white.mtl", "newmtl white\nKd 1 1 1\n");
  const std::string path = Write("quad.obj", "mtllib white.mtl\n" + kLeftQuad + "usemtl white\nf 1/1 2/2 3/3 4/4\n");
  struct Case {
    const char* what;
    bool boardCurrent;
    bool highDefinition;
    bool live;
  };
  // The live picture needs both a current board context and an input that is not high definition.
  // The other two cases each break one condition and must fall back to the white of the material.
  for (const Case& c : {Case{"the board's live input", true, false, true},
                        Case{"no board context on the drawing thread", false, false, false},
                        Case{"a high-definition input gives no live texture", true, true, false}}) {
    SCOPED_TRACE(c.what);
    quon_emulator::SetHighDefinitionInput(c.highDefinition);
    board->MakeCurrent(c.boardCurrent ? context : nullptr, nullptr);
    ASSERT_EQ(board->GetCurrentContext(), c.boardCurrent ? context : nullptr);
    // The thread goes back to the window device after the board work, so the model is made and
    // drawn on the host while the board context stays as the case set it.
    GL(kWindowDevice);
    C3DObjectPrimitive* model = AddModel(path, "quad");
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(model->SetTextValue(AttrTexture, 1, kVideoInputName, 0));
    SurfaceLayer* layer = model->GetLayer(0, 0);
    ASSERT_NE(layer, nullptr);
    // Naming the live input sets the kind in all three cases, also when no picture can come;
    // whether there is one shows only in the drawing.
    EXPECT_EQ(layer->textureKind, kLiveVideoLayer);
    Frame(scene);
    // The quad spans x 0..31 with s 0..1: pixel 4i + 2 lies inside bar i of the eight-bar pattern.
    for (int bar = 0; bar < 8; ++bar) {
      const int x = 4 * bar + 2;
      uint32_t want = 0xFFFFFFu;
      if (c.live) {
        // Takes the centre of the pixel across the 32 pixels of the quad to a texel of the 64 wide
        // picture: for bar 1, x is 6 and 6.5 / 32 * 64 gives texel 13, inside the second run of
        // eight texels.
        const int texel = int((x + 0.5) / 32.0 * kSide);
        // The board hands its picture over as blue, green, red, alpha.
        uint8_t bgra[4];
        const uint32_t pattern = quon_emulator::PatternPixel(texel, 0, kSide, kSide);
        // Copied out as bytes to read them in memory order; red, third in that order, then goes to
        // the top of the 0xRRGGBB value that Rgb returns.
        std::memcpy(bgra, &pattern, 4);
        want = uint32_t(bgra[2]) << 16 | uint32_t(bgra[1]) << 8 | bgra[0];
      }
      EXPECT_EQ(Rgb(x, 32), want) << "bar " << bar;
    }
    EXPECT_EQ(Rgb(48, 32), 0u) << "nothing right of the quad";
    // Hidden because it stays in the scene, where it would be drawn together with the next case's
    // model on the same pixels.
    model->SetActive(false, true);
  }
  EXPECT_FALSE(quon_emulator::JournalOf("glVidTexGetPixelsVLM").empty()) << "the live picture came from the board";
}

}  // namespace
}  // namespace kesto::testing
