// Scripts editing the running program's scene through its scene object, as the operator would: the
// text kinds InsertObject makes (the spline window asks the operator for its curve, so it is left to the
// canvas's own tests), an image imported from a file, a plug-in element drawn by the
// program through its handler, grouping by names and ungrouping, reordering, pauses and loops on the
// events node, the background from pixels, node streams copied into a second scene, and key-frame
// changes recorded as one block of macro text that replays.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/RunningProgram.h"
#include "automation/SceneProxy.h"
#include "automation/ScriptEnums.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/CustomPrimitive.h"
#include "media/ClipFileView.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scripting/KestoPlugin.h"
#include "scripting/MacroRecording.h"
#include "scripting/ProxyBasedPrimitive.h"
#include "scripting/ScriptSite.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// Drives a running program's scene the way a script does, invoking methods and properties by name
// on the scene's automation object, and then checks the outcome directly on the scene graph, its
// nodes and the document. Each test starts the program through the fixture, which first puts the
// test plug-in in place and then keeps the scene's object for the calls that follow. The call
// helper expects every invocation to succeed, so a refused request shows up as false, 0, an empty
// result or an unchanged scene. Cases that must raise an error, or that set a property, go round
// the helper and invoke directly.
int32_t ObjectKind(const char* name) { return *ScriptEnumValue(ScriptEnum::ObjectType, name); }

// A shot box that is always recording, keeping the lines.
class LineShotBox : public IMacroShotBox {
public:
  bool IsRecording() const override { return true; }
  void StopRecording() override {}
  // Lines are joined exactly as they arrive, with nothing put between them, so the line breaks in
  // the collected text are the recorder's own.
  void AppendRecordedLine(const std::string& line) override { text += line; }
  std::string text;
};

// Fixture for one program run with the test plug-in. The helpers look the scene and its nodes up
// afresh on each use, so a test sees the state after the last call and not a remembered one.
class SceneEditingProgramTest : public testing::RunningProgramTest {
protected:
  // The plug-in is copied before StartProgram so that it is already in the Plugins folder when the
  // program comes up. The ASSERT lines end only this helper, not the test that called it.
  void StartWithPlugin() {
    const fs::path folder = m_folder.Path() / "Plugins";
    fs::create_directories(folder);
    fs::copy_file(fs::path(KESTO_TEST_PLUGIN_DIR) / "custom_element.so", folder / "custom_element.so");
    StartProgram("kesto_scene_editing");
    ASSERT_NE(Scene(), nullptr);
    m_object = DispatchPtr::Attach(Scene()->GetProxy(nullptr));
    ASSERT_NE(m_object.Get(), nullptr);
  }
  void TearDown() override {
    // The script object is let go while the program and its scene still exist; the base class
    // takes the program down next.
    m_object = DispatchPtr();
    RunningProgramTest::TearDown();
  }
  // Gives null when there is no channel, which StartWithPlugin checks once so that the tests can
  // use the result directly.
  CSceneGraph* Scene() { return Channel() != nullptr ? Channel()->GetSceneGraph() : nullptr; }
  // Invokes a method on the given object, or on the scene's object when none is given. A failure
  // is reported with the error's description but does not stop the test, which goes on with
  // whatever the result holds. Refusals that raise an error therefore can't be tested through this
  // helper.
  Variant Call(const char* name, std::vector<Variant> args, IDispatch* object = nullptr) {
    Variant result;
    ExcepInfo error;
    const HRESULT hr = InvokeByName(object ? object : m_object.Get(), name, DISPATCH_METHOD, std::move(args), &result, &error);
    EXPECT_EQ(hr, S_OK) << name << ": " << error.description;
    return result;
  }
  Variant InvokeGet(const char* name) {
    Variant result;
    ExcepInfo error;
    EXPECT_EQ(InvokeByName(m_object.Get(), name, DISPATCH_PROPERTYGET, {}, &result, &error), S_OK) << name;
    return result;
  }
  // Null means that no node has the name, and the tests use that to prove a node was not made or
  // has gone.
  CNode* Named(const std::string& name) { return Scene()->FindNodeByName(name.c_str()); }
  // A plain image node of that name spanning the frames.
  CNode* AddImage(const std::string& name, int32_t in, int32_t out) {
    // Neither the image nor the node is deleted by the tests: the image is handed to the node and
    // the node to the scene.
    auto* image = new C2DObjectPrimitive();
    auto* node = new CNode(image, Scene(), true);
    node->SetName(name);
    Scene()->AddNode(node, nullptr, -1, true);
    node->SetInFrame(in, false);
    node->SetOutFrame(out, false, false);
    return node;
  }
  std::vector<std::string> Names(CSceneGraph* scene, CNode* parent = nullptr) {
    std::vector<std::string> names;
    // Walks the scene in its own order and keeps the direct children of the parent, or the
    // top-level nodes when it is null. A primitive whose kind has bit 4 or bit 8 set is left out:
    // kind 8 gives 8 & 12 = 8 and is skipped, kind 3 gives 0 and stays. A node without a primitive
    // is kept.
    for (CNode* n = scene->GetNextNode(nullptr); n; n = scene->GetNextNode(n))
      if (n->GetParent() == parent && !(n->GetPrimitive() && (n->GetPrimitive()->GetKind() & 12)))
        names.push_back(n->GetName());
    return names;
  }
  double KeyAt(CNode* node, int32_t param, int32_t frame) {
    // Starting from NaN makes a missing key visible: if the lookup writes nothing, NaN comes back,
    // which equals no expected number and can be tested for with isnan.
    double value = std::nan("");
    node->GetKeyAt(param, frame, &value, nullptr);
    return value;
  }

  DispatchPtr m_object;
};

TEST_F(SceneEditingProgramTest, InsertObjectMakesEachTextKindAndLeavesOtherKindsAlone) {
  StartWithPlugin();
  // The order of the rows matters. The three timer kinds share one run of names, so they become
  // Timer 1, 2 and 3 in the order they are inserted, and otTimer gives the same window kind as
  // otTimerUp.
  struct Case {
    const char* kind;
    const char* node;
    int32_t windowKind;
  } cases[] = {
      {"otText", "2D Text 1", CWindow2D::kText},       {"otCrawl", "2D Crawl 1", CWindow2D::kCrawl},
      {"otRoll", "2D Roll 1", CWindow2D::kRoll},       {"otTypeOn", "2D TypeOn 1", CWindow2D::kTypeOn},
      {"otTimer", "Timer 1", CWindow2D::kTimerUp},     {"otTimerUp", "Timer 2", CWindow2D::kTimerUp},
      {"otTimerDown", "Timer 3", CWindow2D::kTimerDown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Call("InsertObject", {Variant(ObjectKind(c.kind))});
    CNode* node = Named(c.node);
    ASSERT_NE(node, nullptr);
    auto* window = dynamic_cast<CWindow2D*>(node->GetPrimitive());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetWindowKind(), c.windowKind);
  }
  // Counted after the text nodes are in, so the two calls below must add nothing. Both still have
  // to return success: a kind that InsertObject doesn't make is passed over without an error.
  const size_t count = Scene()->GetNodeCount();
  Call("InsertObject", {Variant(ObjectKind("otImage"))});
  Call("InsertObject", {Variant(int32_t(99))});
  EXPECT_EQ(Scene()->GetNodeCount(), count);
}

TEST_F(SceneEditingProgramTest, ImportFileBringsAPictureInAsAnImageObject) {
  StartWithPlugin();
  const fs::path picture = m_folder.Path() / "Red.png";
  QImage image(16, 8, QImage::Format_ARGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(QString::fromStdString(picture.string()), "PNG"));
  const size_t count = Scene()->GetNodeCount();
  Call("ImportFile", {Variant(ObjectKind("otImage")), Variant(picture.string())});
  // Fatal on purpose: the current node is only worth looking at if the import really added one,
  // since the import is expected to make its new node current.
  ASSERT_EQ(Scene()->GetNodeCount(), count + 1);
  CNode* node = Document().GetCurrentNode();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->GetPrimitive()->GetTypeId(), Type2DObject);
  // A movie that cannot be opened leaves the scene as it was.
  Call("ImportFile", {Variant(ObjectKind("otMovie")), Variant((m_folder.Path() / "none.avi").string())});
  EXPECT_EQ(Scene()->GetNodeCount(), count + 1);
}

TEST_F(SceneEditingProgramTest, APluginElementIsInsertedSelectedAndDrawnThroughItsHandler) {
  StartWithPlugin();
  // The arguments are the node's name, the plug-in's ProgID and the name of the object within the
  // plug-in. The checks below find the first on the node and the last on the element.
  Call("ProxyBasedPrimitive", {Variant("Gadget"), Variant("Kesto.Test.Elements.1"), Variant("Widget")});
  CNode* node = Named("Gadget");
  ASSERT_NE(node, nullptr);
  auto* element = dynamic_cast<CProxyBasedPrimitive*>(node->GetPrimitive());
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->GetObjectName(), "Widget");
  EXPECT_TRUE(Scene()->IsSelected(node));
  // A ProgID of no loaded plug-in makes no node.
  const size_t count = Scene()->GetNodeCount();
  Call("ProxyBasedPrimitive", {Variant("Stray"), Variant("Kesto.Test.Nobody.1"), Variant("Widget")});
  EXPECT_EQ(Named("Stray"), nullptr);
  EXPECT_EQ(Scene()->GetNodeCount(), count);
  // The canvas draws it: the handler hears of every draw with the node's 48 values.
  m_session->Canvas()->OnDraw(nullptr);
  CKestoPlugin* plugin = FindPluginByProgID("Kesto.Test.Elements.1");
  ASSERT_NE(plugin, nullptr);
  Variant journal;
  plugin->CallNoArgs("Journal", VT_BSTR, &journal);
  // The two lines must be neighbours in the journal, so the first thing the handler hears after
  // being made is a draw. The frame values after the 48 are left open.
  EXPECT_NE(journal.Str().find("CustomPrimitive Widget\nRender 48 "), std::string::npos) << journal.Str();
  // Without a file the clip panel adds nothing, and the panel opened for the call is closed again.
  EXPECT_FALSE(Call("AddClip", {Variant(""), Variant("")}).BoolValue());
  // The panel closes through the event loop, so events have to be pumped here for it to go. The
  // 20-second limit turns a panel that stays open into a failed expectation instead of an endless
  // wait.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (CClipFileView::FirstOpen() != nullptr && std::chrono::steady_clock::now() < until)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(CClipFileView::FirstOpen(), nullptr);
  // The Mako boards' element is only made for the board's own plug-in.
  EXPECT_EQ(Call("CustomPrimitive", {Variant("Mako 1")}).Str(), "");
  EXPECT_EQ(Call("CustomPrimitive", {Variant("Widget")}).Str(), "");
}

TEST_F(SceneEditingProgramTest, GroupByNamesUngroupAndSwapPriorityWorkOnTheNodes) {
  StartWithPlugin();
  // The spans are picked to tell the group's own span apart: A (5 to 20) and B (2 to 30) together
  // give 2 to 30. C starts at 0 and would pull the in-frame down if it were taken in by mistake.
  AddImage("A", 5, 20);
  AddImage("B", 2, 30);
  AddImage("C", 0, 10);
  const std::string longName(30, 'g');
  // "Nobody" names no node. It is skipped without spoiling the call, and the returned 2 counts
  // only the nodes that were grouped.
  std::vector<std::string> members = {"A", "B", "Nobody"};
  EXPECT_EQ(Call("GroupByNames", {Variant(longName), Variant::Array(SafeArray::FromStrings(members))}).I4(), 2);
  // The 30-letter name is cut to 20 characters when the group is made, so the group is looked up
  // by the shortened name.
  CNode* group = Named(longName.substr(0, 20));
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(Named("A")->GetParent(), group);
  EXPECT_EQ(Named("B")->GetParent(), group);
  EXPECT_EQ(group->GetInFrame(), 2);
  EXPECT_EQ(group->GetOutFrame(), 30);
  // A number in place of the array of names groups nothing and returns 0.
  EXPECT_EQ(Call("GroupByNames", {Variant("x"), Variant(int32_t(3))}).I4(), 0);

  // Without all, one member leaves its group; with all, the rest go and the group with them.
  Call("Ungroup", {Variant("A"), Variant::Bool(false)});
  EXPECT_EQ(Named("A")->GetParent(), nullptr);
  EXPECT_EQ(Named("B")->GetParent(), group);
  // The group's name is read before the call runs, and the pointer is not used afterwards because
  // the group goes with its last member. The check below searches by name instead.
  Call("Ungroup", {Variant(group->GetName()), Variant::Bool(true)});
  EXPECT_EQ(Named("B")->GetParent(), nullptr);
  EXPECT_EQ(Named(longName.substr(0, 20)), nullptr);

  // SwapPriority moves the first node to the drawing place of the second.
  std::vector<std::string> before = Names(Scene());
  EXPECT_TRUE(Call("SwapPriority", {Variant("C"), Variant("A")}).BoolValue());
  std::vector<std::string> after = Names(Scene());
  EXPECT_NE(before, after);
  // Swapping a node with itself, or with a name that isn't in the scene, answers false.
  EXPECT_FALSE(Call("SwapPriority", {Variant("C"), Variant("C")}).BoolValue());
  EXPECT_FALSE(Call("SwapPriority", {Variant("C"), Variant("Nobody")}).BoolValue());
}

TEST_F(SceneEditingProgramTest, PausesAndLoopsAreKeyedOnTheEventsNode) {
  StartWithPlugin();
  EXPECT_TRUE(Call("AddPause", {Variant(int32_t(40)), Variant(int32_t(1)), Variant("2:10")}).BoolValue());
  // GetEventsNode reports through this flag whether it had to make the node. It must stay false,
  // which shows that AddPause had already made it.
  bool made = false;
  CNode* events = Scene()->GetEventsNode(&made, Scene()->GetDefaultTransitionName());
  ASSERT_NE(events, nullptr);
  EXPECT_FALSE(made);
  // The events node has to reach at least as far as the pause it carries.
  EXPECT_GE(events->GetOutFrame(), 40);
  EXPECT_EQ(KeyAt(events, PauseEnabled, 40), 5.0);
  EXPECT_EQ(KeyAt(events, PauseType, 40), 1.0);
  // The text "2:10" is seconds and frames: at 30 frames a second it is 2 * 30 + 10 = 70 frames.
  EXPECT_EQ(KeyAt(events, PauseTimeout, 40), 70.0);
  // A boolean in the timeout's place is accepted, and the pause is keyed with a timeout of 0.
  EXPECT_TRUE(Call("AddPause", {Variant(int32_t(45)), Variant(int32_t(0)), Variant::Bool(true)}).BoolValue());
  EXPECT_EQ(KeyAt(events, PauseTimeout, 45), 0.0);

  // A loop is keyed on its last frame, not its first: frames 10 to 20 put the keys at 20, with a
  // length of 20 - 10 = 10. An iteration count of -1 is stored as infinity.
  EXPECT_TRUE(Call("AddLoop", {Variant(int32_t(10)), Variant(int32_t(20)), Variant(int32_t(-1))}).BoolValue());
  EXPECT_EQ(KeyAt(events, LoopEnabled, 20), 1.0);
  EXPECT_EQ(KeyAt(events, LoopFrames, 20), 10.0);
  EXPECT_EQ(KeyAt(events, LoopIterations, 20), std::numeric_limits<double>::infinity());
  // A loop over frames another loop covers, starting elsewhere, is refused and keys nothing.
  EXPECT_FALSE(Call("AddLoop", {Variant(int32_t(15)), Variant(int32_t(25)), Variant(int32_t(2))}).BoolValue());
  // Frame 25 is where the refused loop would have had its keys, and NaN from KeyAt means there is
  // none.
  EXPECT_TRUE(std::isnan(KeyAt(events, LoopFrames, 25)));
}

TEST_F(SceneEditingProgramTest, NodeStreamsCopyEveryNodeButCamerasAndLightsIntoAnotherScene) {
  StartWithPlugin();
  AddImage("A", 0, 20);
  AddImage("B", 0, 20);
  // Only B is selected, yet the stream must carry A as well. This also gives the selection a state
  // that can be compared after the call.
  Document().SelectNode(Named("B"), true, false, false, nullptr);
  const std::vector<std::string> wanted = Names(Scene());
  Variant stream = Call("NodesToStream", {});
  ASSERT_TRUE(stream.IsArray());
  // The first scene's selection is as it was.
  EXPECT_TRUE(Scene()->IsSelected(Named("B")));
  EXPECT_FALSE(Scene()->IsSelected(Named("A")));

  // The scene is declared before the object that refers to it, so the object is released first
  // when the test ends. The third scene below follows the same order.
  CSceneGraph second(false, &Document());
  CSceneProxy::Binding binding;
  binding.scene = &second;
  DispatchPtr other = DispatchPtr::Attach(new CSceneProxy(binding));
  Call("StreamToNodes", {stream}, other.Get());
  // Compares the order as well as the names, so the copies must be in the same sequence as the
  // originals.
  EXPECT_EQ(Names(&second), wanted);

  // Refused streams load nothing: too short, cut, a length past the cap, not a byte array.
  const std::vector<uint8_t> bytes = stream.Bytes();
  std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 4);
  std::vector<uint8_t> over = bytes;
  // The stream opens with its unpacked length, low byte first, so byte 3 is the highest: 0x10
  // there stands for at least 0x10000000, or 268,435,456 bytes.
  over[3] = 0x10;  // 256 MiB and more
  std::vector<uint8_t> longer = bytes;
  longer[0] = uint8_t(longer[0] + 1);  // unpacks to fewer bytes than it says
  CSceneGraph third(false, &Document());
  binding.scene = &third;
  DispatchPtr refusing = DispatchPtr::Attach(new CSceneProxy(binding));
  for (const Variant& refused : {Variant(std::vector<uint8_t>{1, 2, 3}), Variant(cut), Variant(over), Variant(longer),
                                 Variant("text"), Variant::Array(SafeArray::Vector(VT_I4, 8))}) {
    // Refusal is silent: the call itself must still succeed, and only the empty scene shows that
    // nothing was loaded.
    Call("StreamToNodes", {refused}, refusing.Get());
    EXPECT_EQ(third.GetNodeCount(), 0u);
    // Asks the unpacking step directly, which shows that the stream is already turned down there,
    // before there are any node records to read.
    EXPECT_FALSE(UnpackNodeStream(refused).has_value());
  }
}

TEST_F(SceneEditingProgramTest, BackgroundPixelsConvertPerFormatAndWrongSizesChangeNothing) {
  // Bytes follow the letters of the format, so BGRA {1, 2, 3, 4} has alpha 4 and red 3 and gives
  // 0x04030201. YUVA is the exception: its brightness is the second byte, where 16 gives black and
  // 235 gives 0xFE in each colour. Formats without an A get an alpha of 0xFF.
  struct Case {
    const char* format;
    std::vector<uint8_t> pixel;
    uint32_t word;  // 0xAARRGGBB
  } cases[] = {
      {"YUVA", {128, 16, 128, 255}, 0xFF000000},
      {"YUVA", {128, 235, 128, 7}, 0x07FEFEFE},
      {"BGRA", {1, 2, 3, 4}, 0x04030201},
      {"RGBA", {1, 2, 3, 4}, 0x04010203},
      {"ARGB", {9, 1, 2, 3}, 0x09010203},
      {"RGB", {1, 2, 3}, 0xFF010203},
      {"BGR", {1, 2, 3}, 0xFF030201},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    std::vector<uint8_t> pixels = c.pixel;
    std::vector<uint32_t> words;
    ASSERT_TRUE(ConvertBackgroundPixels(c.format, 1, 1, pixels, words));
    EXPECT_EQ(words, std::vector<uint32_t>{c.word});
  }
  std::vector<uint8_t> three = {1, 2, 3};
  std::vector<uint32_t> words;
  EXPECT_FALSE(ConvertBackgroundPixels("RGBA", 1, 1, three, words)) << "a four-letter format needs four bytes";
  EXPECT_FALSE(ConvertBackgroundPixels("RGXA", 1, 1, three, words));

  StartWithPlugin();
  // Remembered so that the three refused calls can be shown to leave the background as it was.
  const int32_t kind = Document().GetBackgroundKind();
  // Exactly enough for 4 by 3 pixels of four bytes, 48 in all. The first call below asks for 4 by
  // 4, which needs 64, the second names an unknown format, and the third has a negative width.
  std::vector<uint8_t> bytes(4 * 3 * 4, 200);
  Call("SetBackgroundRGBA", {Variant(int32_t(4)), Variant(int32_t(4)), Variant("RGBA"), Variant(bytes), Variant::Bool(false)});
  Call("SetBackgroundRGBA", {Variant(int32_t(4)), Variant(int32_t(3)), Variant("RGBAX"), Variant(bytes), Variant::Bool(false)});
  Call("SetBackgroundRGBA", {Variant(int32_t(-4)), Variant(int32_t(3)), Variant("RGBA"), Variant(bytes), Variant::Bool(false)});
  EXPECT_EQ(Document().GetBackgroundKind(), kind);
  Call("SetBackgroundRGBA", {Variant(int32_t(4)), Variant(int32_t(3)), Variant("RGBA"), Variant(bytes), Variant::Bool(false)});
  EXPECT_EQ(Document().GetBackgroundKind(), 4);
  auto* background = dynamic_cast<C2DObjectPrimitive*>(Scene()->GetBackground());
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(background->imageWidth, 4);
  EXPECT_EQ(background->imageHeight, 3);
  // Held, it stays with the document instead.
  std::vector<uint8_t> rgb(2 * 2 * 3, 10);
  // The last argument holds the picture back: 2 by 2 pixels of three bytes, 12 in all, go to the
  // document's held object.
  Call("SetBackgroundRGBA", {Variant(int32_t(2)), Variant(int32_t(2)), Variant("RGB"), Variant(rgb), Variant::Bool(true)});
  ASSERT_NE(Document().GetHeld2DObject(), nullptr);
}

TEST_F(SceneEditingProgramTest, TwoChangesOfOneKeyAreRecordedAsOneBlockThatReplays) {
  StartWithPlugin();
  CNode* node = AddImage("Keyed", 0, 40);
  Document().SelectNode(node, true, false, false, nullptr);
  // The recorded block addresses the scene's ActiveObject and not a node by name, so the node must
  // be current for the replay to reach it.
  Document().SetCurrentNode(node, nullptr);
  // The program's own shot box is kept and put back after recording, because the one used here is
  // a local that ends with the test.
  IMacroShotBox* programs = GetMacroShotBox();
  LineShotBox shotBox;
  SetMacroShotBox(&shotBox);
  macros::SwitchRecordingLinks(true);
  DispatchPtr nodeObject = DispatchPtr::Attach(node->GetProxy(m_object.Get()));
  Call("KeyFrame", {Variant(int32_t(XPosition)), Variant(int32_t(10)), Variant(0.25)}, nodeObject.Get());
  // Same parameter and frame as the call before, with a new value. The block must hold a single
  // KeyFrame line with the later value, 0.5, written as 0.500000.
  Call("KeyFrame", {Variant(int32_t(XPosition)), Variant(int32_t(10)), Variant(0.5)}, nodeObject.Get());
  macros::SwitchRecordingLinks(false);  // recording stops: the block is written
  SetMacroShotBox(programs);
  // Drops whatever was recorded before the block. If the block is missing, find returns npos and
  // substr throws, which fails the test.
  const std::string block = shotBox.text.substr(shotBox.text.find("With ActiveCanvas.Scene.ActiveObject"));
  EXPECT_EQ(block,
            "With ActiveCanvas.Scene.ActiveObject\r\n   .SuppressUpdates true\r\n"
            "   .KeyFrame kfXPos, 10, 0.500000\r\n"
            "   .SuppressUpdates false\r\nEnd With\r\n");
  // Overwrites the key with 9 first, so that finding 0.5 afterwards can only be the work of the
  // replayed block.
  node->SetKey(XPosition, 10, 9.0, ModeLinear, true);
  ASSERT_EQ(RunMacroScript(block), 0) << GetMacroEngineErrorText();
  EXPECT_EQ(KeyAt(node, XPosition, 10), 0.5);
}

TEST_F(SceneEditingProgramTest, StaticObjectsFlipbooksSelectionExportAndBatchedUpdates) {
  StartWithPlugin();
  // The document's static objects: added by type, counted, found by position or id, deleted by id.
  EXPECT_EQ(Call("AddStaticObject", {Variant("Hotspot")}).I4(), 0);
  // The result is the new object's position, counted from 0, so the second one gives 1.
  EXPECT_EQ(Call("AddStaticObject", {Variant("Hotspot")}).I4(), 1);
  EXPECT_EQ(InvokeGet("StaticObjectCount").I4(), 2);
  // The flag chooses how the number is read: false takes it as a position, true as a list id.
  Variant second = Call("StaticObject", {Variant(int32_t(1)), Variant::Bool(false)});
  ASSERT_NE(second.DispatchValue(), nullptr);
  // The id is read from the object itself, since it need not match the position.
  const int32_t id = Document().GetCustomObjects().GetAt(1)->GetListId();
  EXPECT_NE(Call("StaticObject", {Variant(id), Variant::Bool(true)}).DispatchValue(), nullptr);
  EXPECT_EQ(Call("StaticObject", {Variant(int32_t(5)), Variant::Bool(false)}).DispatchValue(), nullptr);
  EXPECT_EQ(Call("StaticObject", {Variant(int32_t(-1)), Variant::Bool(false)}).DispatchValue(), nullptr);
  // The answer is -1 for a real id and for an unknown one alike, so it tells nothing about
  // success. The count below does: it falls from 2 to 1.
  EXPECT_EQ(Call("DeleteStaticObject", {Variant(id)}).I4(), -1);
  EXPECT_EQ(Call("DeleteStaticObject", {Variant(int32_t(999))}).I4(), -1);
  EXPECT_EQ(InvokeGet("StaticObjectCount").I4(), 1);

  // A flipbook from a numbered sequence, in a node named for it.
  for (int i = 1; i <= 3; ++i) {
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(QColor(40 * i, 0, 0));
    ASSERT_TRUE(image.save(QString::fromStdString((m_folder.Path() / ("pic00" + std::to_string(i) + ".png")).string())));
  }
  const std::string first = (m_folder.Path() / "pic001.png").string(), last = (m_folder.Path() / "pic003.png").string();
  // The node is named with "Flipbook--" in front of the given name. A name that already starts
  // that way, as in the next call, is not given the prefix twice.
  EXPECT_TRUE(Call("AddFlipbook", {Variant(first), Variant(last), Variant("Stars")}).BoolValue());
  ASSERT_NE(Named("Flipbook--Stars"), nullptr);
  EXPECT_TRUE(Call("AddFlipbook", {Variant(first), Variant(last), Variant("Flipbook--Moon")}).BoolValue());
  EXPECT_NE(Named("Flipbook--Moon"), nullptr);
  // The answer is set up beforehand, for a prompt that would come up while the call below is still
  // running.
  m_prompt.Answer(IDOK);
  // "other.png" does not continue the numbering of pic001.png, so the two names form no sequence
  // and the call answers false.
  EXPECT_FALSE(Call("AddFlipbook", {Variant(first), Variant("other.png"), Variant("Bad")}).BoolValue());

  // Select with Ctrl adds to the selection; a shift state that is no number selects nothing.
  Call("Select", {Variant("Flipbook--Stars"), Variant(int32_t(0))});
  Call("Select", {Variant("Flipbook--Moon"), Variant(int32_t(1))});
  EXPECT_TRUE(Scene()->IsSelected(Named("Flipbook--Stars")));
  EXPECT_TRUE(Scene()->IsSelected(Named("Flipbook--Moon")));
  Variant result;
  ExcepInfo failure;
  // Invoked directly because Call would count the expected error as a failure.
  EXPECT_EQ(InvokeByName(m_object.Get(), "Select", DISPATCH_METHOD, {Variant(int32_t(0)), Variant("fast")}, &result, &failure),
            DISP_E_EXCEPTION);
  EXPECT_EQ(failure.description, "Unable to convert to integer");

  // The selection as a node object file: the byte 2, then the node records.
  const fs::path file = m_folder.Path() / "nodes.kqn";
  EXPECT_TRUE(Call("ExportNodes", {Variant(file.string()), Variant::Bool(true)}).BoolValue());
  ASSERT_TRUE(fs::exists(file));
  // More than one byte means that something follows the leading byte, so the file is not just a
  // header.
  EXPECT_GT(fs::file_size(file), 1u);
  EXPECT_FALSE(Call("ExportNodes", {Variant(""), Variant()}).BoolValue());

  // SuppressUpdates batches the document's notices of the current scene.
  Variant ignored;
  ExcepInfo error;
  // A property is set with its own invoke flag, which neither Call nor InvokeGet passes. The
  // second put switches batching off again, so the document isn't left holding back its notices.
  ASSERT_EQ(InvokeByName(m_object.Get(), "SuppressUpdates", DISPATCH_PROPERTYPUT, {Variant::Bool(true)}, &ignored, &error), S_OK);
  EXPECT_TRUE(Document().IsBatched());
  ASSERT_EQ(InvokeByName(m_object.Get(), "SuppressUpdates", DISPATCH_PROPERTYPUT, {Variant::Bool(false)}, &ignored, &error), S_OK);
  EXPECT_FALSE(Document().IsBatched());
}

}  // namespace
}  // namespace kesto
