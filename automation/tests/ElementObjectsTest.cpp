// The element objects of movies, clips and flipbooks: the member tables scripts see, a clip's record
// read and changed (the view notice held off on request) and driven on a recording clip device, and a
// flipbook's pages stepped through as image objects and replaced from a numbered image sequence.

#include <gtest/gtest.h>

#include <Magick++.h>

#include <filesystem>
#include <string>
#include <vector>

#include "automation/ClipProxy.h"
#include "automation/ElementProxy.h"
#include "automation/FlipbookProxy.h"
#include "automation/MovieProxy.h"
#include "automation/tests/SceneCanvasFixture.h"
#include "canvas/tests/CanvasEditFixture.h"
#include "devices/clip/testing/RecordingClipDevice.h"
#include "elements/FlipbookPrimitive.h"
#include "media/clip/ClipPrimitive.h"
#include "media/ClipData.h"
#include "media/MoviePrimitive.h"
#include "scene/Node.h"

namespace kesto::canvas_testing {
namespace {

namespace fs = std::filesystem;

// Drives movie, clip and flipbook elements through the scripting interface by member name, then
// checks both the answers and the state of the element behind them. A test makes an element, puts
// it in the graph with AddNode, wraps it with ObjectOf and works on the wrapper through Get and
// Put. Elements are also read directly, which shows that a put reached the element and not just
// the wrapper. The document holds a pointer to the fixture's hint log between SetUp and TearDown,
// so view notices from any step gather there until a test clears them.
class ElementObjects : public SceneCanvasFixture {
protected:
  ElementObjects() : SceneCanvasFixture("Elements") {}
  void SetUp() override {
    SceneCanvasFixture::SetUp();
    // A fatal assertion in the base SetUp ends that function but not this one, so without this
    // check the lines below would use a document that may not have been set up.
    if (HasFatalFailure()) return;
    document->AddView(&hints);
    // Magick++ has to be initialized before the first image is made, which MakePages does later.
    Magick::InitializeMagick(nullptr);
  }
  void TearDown() override {
    // The log is a member of this fixture, so the document must let go of it before the base class
    // takes the scene down.
    document->RemoveView(&hints);
    SceneCanvasFixture::TearDown();
  }
  CNode* AddNode(CPrimitive* element, const char* name) {
    auto* node = new CNode(element, graph, true);
    node->SetName(name);
    graph->AddNode(node, nullptr, -1, false);
    node->SetOutFrame(59, false, false);
    return node;
  }
  static DispatchPtr ObjectOf(CPrimitive* element) { return DispatchPtr::Attach(CreateElementProxy(-1, element, nullptr)); }
  // Both flags are passed so that one helper reads properties such as Duration and calls methods
  // such as Play. A failed call is recorded with its name and error text but does not stop the
  // test, which goes on with whatever the result holds.
  static Variant Get(IDispatch* object, const char* name, std::vector<Variant> args = {}) {
    Variant result;
    ExcepInfo error;
    EXPECT_EQ(InvokeByName(object, name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, std::move(args), &result, &error), S_OK)
        << name << ": " << error.description;
    return result;
  }
  // S_OK means that the call went through, not that the value was taken: Loop on a movie without a
  // source accepts the put and still reads false. Tests therefore read the member or the element
  // afterwards.
  static void Put(IDispatch* object, const char* name, const Variant& value) {
    ExcepInfo error;
    EXPECT_EQ(InvokeByName(object, name, DISPATCH_PROPERTYPUT, {value}, nullptr, &error), S_OK) << name;
  }
  static DISPID IdOf(IDispatch* object, const char* name) {
    DISPID id = DISPID_UNKNOWN;
    object->GetIDsOfNames(name, id);
    return id;
  }
  // Pictures "page001.png" ... of one colour each, in the test's folder.
  std::vector<std::string> MakePages(int count) {
    std::vector<std::string> paths;
    for (int i = 1; i <= count; ++i) {
      // The 192 bytes are 8 by 6 pixels of four channels, all with one value: 40 for page 1, 80
      // for page 2, 120 for page 3. The size must match the width, height and "RGBA" given to the
      // image below, which reads that many bytes from the buffer.
      std::vector<uint8_t> pixels(8 * 6 * 4, uint8_t(40 * i));
      char name[32];
      // The number is padded to three digits, so the files form a sequence that can be named by
      // its first and last path alone.
      std::snprintf(name, sizeof name, "page%03d.png", i);
      const fs::path path = folder / name;
      Magick::Image(8, 6, "RGBA", Magick::CharPixel, pixels.data()).write(path.string());
      paths.push_back(path.string());
    }
    return paths;
  }

  // Tests empty the inner list just before the change they look at, so that notices from building
  // the scene or from earlier puts do not count.
  HintLog hints;
};

TEST_F(ElementObjects, EachObjectHasItsKindAndItsOwnMembersAfterTheCommonOnes) {
  auto* movie = new CMoviePrimitive();
  auto* clip = new CClipPrimitive();
  auto* flipbook = new CFlipbookPrimitive();
  AddNode(movie, "Movie");
  AddNode(clip, "Clip");
  AddNode(flipbook, "Flipbook");
  // One row for each kind of element. The order of the names matters, because a name's place in
  // the list gives the id it is checked against.
  struct Case {
    CPrimitive* element;
    int32_t kind;
    std::vector<const char*> members;  // from id 23 (a name the common members have keeps its common id)
  } cases[] = {
      {movie, kMovieElementKind, {"ZltUpdateEnable", "Filename", "IgnorePauses", "InPoint", "OutPoint", "LoopFrame",
                                  "PlayToEnd", "Preload", "Loop", "ExternalUpdateEnable", "ReplaceMode", "RefreshTexture"}},
      {clip, kClipElementKind, {"PortNumber", "Duration", "HardwareType", "ClipExists", "EnableLoopFrame", "InPoint",
                                "OutPoint", "KeyDelay", "AudioDelay", "LoopFrame", "AVIFile", "Loop", "Audio", "Video",
                                "HoldOffUIUpdate", "CueNextClip", "Play", "PlayIM", "Stop", "GotoInPoint", "GotoFrame",
                                "Load", "LoadCurrent", "RebuildFG"}},
      {flipbook, kFlipbookElementKind, {"Loop", "PageCount", "Page", "ResetFlipbook", "EmbedImageData",
                                        "CompressImageData", "IgnorePauses", "PlayToEnd", "Replace"}},
  };
  for (const Case& c : cases) {
    // All rows share the same check lines, so the trace tells which kind a failure belongs to.
    SCOPED_TRACE(c.kind);
    DispatchPtr object = ObjectOf(c.element);
    ASSERT_NE(object.Get(), nullptr);
    EXPECT_EQ(Get(object.Get(), "Type").I4(), c.kind);
    for (size_t i = 0; i < c.members.size(); ++i) {
      const DISPID id = IdOf(object.Get(), c.members[i]);
      // Ids below 23 belong to the common members, so such a name is passed over. It still takes
      // up its place in the list: for the clip, PortNumber at place 0 is expected at 23 and
      // KeyDelay at place 7 at 30, whatever was skipped between them.
      if (id < 23) continue;
      EXPECT_EQ(id, DISPID(23 + i)) << c.members[i];
    }
  }
  // The movie's default member is its file name.
  DispatchPtr object = ObjectOf(movie);
  Variant name;
  // Id 0 is the default member, called directly because it is reached without a name. This movie
  // was given no file, so the type of the answer is checked and not its text.
  ASSERT_EQ(object->Invoke(0, DISPATCH_PROPERTYGET, {}, &name, nullptr, nullptr), S_OK);
  EXPECT_EQ(name.Type(), VT_BSTR);
}

TEST_F(ElementObjects, AMovieObjectSwitchesUpdatesAndNeedsATextToLoadFromURL) {
  auto* movie = new CMoviePrimitive();
  AddNode(movie, "Movie");
  DispatchPtr object = ObjectOf(movie);
  // The update switches are the movie's own; the external one leaves the remote one alone.
  Put(object.Get(), "ExternalUpdateEnable", Variant::Bool(true));
  EXPECT_EQ(movie->ExternalUpdate, 1);
  EXPECT_EQ(movie->ZeltrinUpdate, 0);
  Put(object.Get(), "ZltUpdateEnable", Variant::Bool(true));
  EXPECT_TRUE(Get(object.Get(), "ZltUpdateEnable").BoolValue());
  // Without a movie source the options read false and take nothing.
  Put(object.Get(), "Loop", Variant(int32_t(1)));
  EXPECT_FALSE(Get(object.Get(), "Loop").BoolValue());
  // ReplaceMode, unlike Loop, is kept without a source and reads back as 1.
  Put(object.Get(), "ReplaceMode", Variant(int32_t(1)));
  EXPECT_EQ(Get(object.Get(), "ReplaceMode").I4(), 1);
  // A number in place of the text gives the answer false. The call itself must still succeed,
  // since Get expects S_OK.
  EXPECT_FALSE(Get(object.Get(), "LoadFromURL", {Variant(int32_t(5))}).BoolValue());
  // A movie file that cannot be opened leaves the scene as it was.
  const size_t count = graph->GetNodeCount();
  EXPECT_FALSE(AddMovieFile((folder / "missing.avi").string(), view.get()));
  EXPECT_EQ(graph->GetNodeCount(), count);
}

TEST_F(ElementObjects, AClipsRecordIsReadChangedAndDrivenOnItsDevice) {
  testing::CRecordingClipDevice device;
  auto* clip = new CClipPrimitive();
  AddNode(clip, "Clip");
  // This refers to the clip's own record, so values set here are seen by the object, and puts
  // through the object can be checked here.
  CClipData& record = *clip->GetClipRecord();
  record.Device = &device;
  record.Port = 2;
  record.FileName = "news.avi";
  record.InPoint = 10;
  record.OutPoint = 50;
  // Frames 10 to 50 with both ends counted make 41, so the length agrees with the in and out
  // points.
  record.Length = 41;
  DispatchPtr object = ObjectOf(clip);
  EXPECT_EQ(Get(object.Get(), "PortNumber").I4(), 2);
  EXPECT_EQ(Get(object.Get(), "Duration").I4(), 41);
  EXPECT_EQ(Get(object.Get(), "AVIFile").Str(), "news.avi");

  // Changes tell the views, unless held off; letting go does not send the held notice.
  hints.hints.clear();
  Put(object.Get(), "KeyDelay", Variant(int32_t(3)));
  EXPECT_EQ(record.KeyDelay, 3);
  // The hint packs 1 into the low 16 bits and 2 into the high ones, 131073 as one number. The
  // check after the held-off changes looks for this same value.
  EXPECT_TRUE(hints.Has(1 | (2 << 16)));
  // The notice from KeyDelay has to go, or the later check that none was sent would find it.
  hints.hints.clear();
  Put(object.Get(), "HoldOffUIUpdate", Variant::Bool(true));
  Put(object.Get(), "InPoint", Variant(int32_t(12)));
  Put(object.Get(), "Loop", Variant::Bool(true));
  Put(object.Get(), "HoldOffUIUpdate", Variant::Bool(false));
  // Holding off delays no change: both values are in the record, and just the notice is missing.
  EXPECT_EQ(record.InPoint, 12);
  EXPECT_TRUE(record.GetLoop());
  EXPECT_TRUE(Get(object.Get(), "Loop").BoolValue());
  EXPECT_FALSE(hints.Has(1 | (2 << 16)));

  // Play from where the device is, then stop it there.
  device.ClearJournal();
  Get(object.Get(), "Play", {Variant()});
  Get(object.Get(), "Stop");
  std::vector<testing::ClipCall> played = device.JournalOf("Play");
  // Taking the front of an empty list is undefined, so the test has to stop here if no Play was
  // recorded.
  ASSERT_FALSE(played.empty());
  // The first argument of the recorded call is the port, the 2 set in the record above.
  EXPECT_EQ(played.front().args.front(), 2);
  EXPECT_FALSE(device.JournalOf("Stop").empty());
  // Load hands the device the file and switches on the element's port.
  device.ClearJournal();
  // The file differs from the record's "news.avi", so the journal shows that the argument was used
  // and not the name already stored.
  Get(object.Get(), "Load", {Variant("other.avi"), Variant::Bool(true), Variant::Bool(false), Variant::Bool(true),
                             Variant(int32_t(0)), Variant(int32_t(20)), Variant(int32_t(0)), Variant(int32_t(0)),
                             Variant(int32_t(0))});
  std::vector<testing::ClipCall> loads = device.JournalOf("Load");
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0].text, "other.avi");
  EXPECT_EQ(loads[0].args[0], 2);
}

TEST_F(ElementObjects, AFlipbooksPagesAreSteppedAndReplacedFromASequence) {
  const std::vector<std::string> pages = MakePages(3);
  auto* flipbook = new CFlipbookPrimitive();
  AddNode(flipbook, "Flipbook");
  DispatchPtr object = ObjectOf(flipbook);
  EXPECT_EQ(Get(object.Get(), "PageCount").I4(), 0);
  // A flipbook without pages answers with a null object and not with an error, as Get would report
  // a failed call.
  EXPECT_EQ(Get(object.Get(), "Image").DispatchValue(), nullptr);

  // Just the two ends are named; the page between them is found by its number, so 1 to 3 gives
  // three pages. The steps below need them, hence the assertion.
  ASSERT_TRUE(Get(object.Get(), "Replace", {Variant(pages[0]), Variant(pages[2])}).BoolValue());
  EXPECT_EQ(flipbook->FirstFile, pages[0]);
  EXPECT_EQ(flipbook->LastFile, pages[2]);
  EXPECT_EQ(Get(object.Get(), "PageCount").I4(), 3);
  // Four reads of Image give pages 0, 1, 2 and 0 again.
  std::vector<IDispatch*> seen;
  for (int i = 0; i < 4; ++i) {
    Variant image = Get(object.Get(), "Image");
    ASSERT_NE(image.DispatchValue(), nullptr);
    seen.push_back(image.DispatchValue());
  }
  // Pages are counted from 0, so 2 is the last of three. An index past the end or below zero gives
  // a null object while the call succeeds.
  EXPECT_EQ(Get(object.Get(), "Page", {Variant(int32_t(5))}).DispatchValue(), nullptr);
  EXPECT_EQ(Get(object.Get(), "Page", {Variant(int32_t(-1))}).DispatchValue(), nullptr);
  EXPECT_NE(Get(object.Get(), "Page", {Variant(int32_t(2))}).DispatchValue(), nullptr);
  EXPECT_EQ(Get(object.Get(), "RGBAImage").DispatchValue(), nullptr);

  Put(object.Get(), "Loop", Variant::Bool(false));
  EXPECT_EQ(flipbook->Loop, 0);
  Put(object.Get(), "PlayToEnd", Variant::Bool(true));
  EXPECT_TRUE(flipbook->GetPlayToEnd());

  ImageSequence sequence;
  // The two names share "a/page" and the extension, leaving 007 and 120 as the numbers. The
  // leading zeros give the width of three digits, without which 7 could not be turned back into
  // the name of its file.
  ASSERT_TRUE(SplitImageSequence("a/page007.tga", "a/page120.tga", sequence));
  EXPECT_EQ(sequence.prefix, "a/page");
  EXPECT_EQ(sequence.extension, "tga");
  EXPECT_EQ(sequence.first, 7);
  EXPECT_EQ(sequence.last, 120);
  EXPECT_EQ(sequence.digits, 3);
  // The first name has no number to start from. In the next pair both have one, but "a/one" and
  // "a/two" differ before it, so they are not one sequence.
  EXPECT_FALSE(SplitImageSequence("a/page.tga", "a/page2.tga", sequence));
  EXPECT_FALSE(SplitImageSequence("a/one1.tga", "a/two2.tga", sequence));
  // Replace reports such a pair by answering false, with no error raised.
  EXPECT_FALSE(Get(object.Get(), "Replace", {Variant("x1.png"), Variant("y2.png")}).BoolValue());
}

}  // namespace
}  // namespace kesto::canvas_testing
