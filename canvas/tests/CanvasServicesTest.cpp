// The canvas's services for automation, plug-ins and the effects page: a plug-in's object on a node of
// its own, the image an image effect of the current element works on, the removal of that effect, and
// screen coordinates.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "canvas/tests/CanvasEditFixture.h"
#include "elements/2DObjectEffect.h"
#include "elements/2DObjectPrimitive.h"
#include "text2d/EmbeddedMedia.h"

namespace kesto::canvas_testing {
namespace {

// GadgetHost makes an object for this class and refuses the rest, so a test picks the success or
// the failure path by the progId it passes.
constexpr const char* kKnownClass = "Kesto.Test.Gadgets.1";

// A plug-in's object that says when it is activated and deleted.
class GadgetElement : public CPrimitive {
public:
  // The log is borrowed, not owned. The destructor still writes through the pointer, so the log
  // has to outlive the element.
  explicit GadgetElement(std::vector<std::string>* log) : log(log) { typeId = TypeProxyBased; }
  ~GadgetElement() override { log->push_back("deleted"); }
  bool Activate() override {
    log->push_back("activated");
    return true;
  }
  std::vector<std::string>* log;
};

// Serves objects of one class only, and keeps the wait cursor's changes.
class GadgetHost : public ICanvasInsertHost {
public:
  // The request is logged before the class is checked, so a refused class leaves its "create" line
  // too. A new object goes out as a raw pointer that the host neither keeps nor deletes: whoever
  // asked for it must place it or delete it.
  CPrimitive* CreateCustomObject(const std::string& progId, const std::string& objectName) override {
    log.push_back("create " + progId + " " + objectName);
    return progId == kKnownClass ? new GadgetElement(&log) : nullptr;
  }
  // These lines share the log with the creation and the element's own entries, so one comparison
  // of the log checks the order of all of them.
  void SetWaitCursor(bool on) override { log.push_back(on ? "wait" : "no wait"); }
  std::vector<std::string> log;
};

// The media layer's movie element, with the picture it shows its frames in.
class PictureMovie : public CPrimitive, public IEmbeddedMovie {
public:
  PictureMovie() { typeId = TypeMovie; }
  // The stubs satisfy the interface without doing any work. Loading and refreshing report success,
  // so a caller does not take the movie for a failed one.
  void SetMovieOptions(const std::string&, const std::array<bool, 8>&) override {}
  void SetMovieRange(int32_t, int32_t, int32_t) override {}
  void SetPreload(bool, bool) override {}
  bool LoadMovie(int32_t) override { return true; }
  // The picture is a member, so its address is valid as long as the movie lives and must not be
  // deleted on its own.
  C2DObjectPrimitive* GetImageElement() override { return &picture; }
  void SetInvertAlpha(bool) override {}
  bool RefreshTexture() override { return true; }
  C2DObjectPrimitive picture;
};

// An image effect with timing keys from frame 5 to 25 that says when it is deleted.
class FadingEffect : public C2DObjectEffect {
public:
  // The flag is borrowed and must outlive the effect. It is how a test learns of the deletion,
  // since the effect itself can't be asked afterwards.
  explicit FadingEffect(bool* gone) : gone(gone) {}
  ~FadingEffect() override { *gone = true; }
  int32_t GetTypeId() const override { return 1; }
  void Serialize(Archive&) override {}
  void UpdateFrame(const FrameValues*, bool) override {}
  bool Draw(const FrameValues*, int32_t, int32_t) override { return false; }
  // With keys reported, frames 5 and 25 are the two ends at which the removal test expects the
  // element's keys to go.
  bool HasKeys() const override { return true; }
  int32_t GetFirstFrame() const override { return 5; }
  int32_t GetLastFrame() const override { return 25; }
  bool* gone;
};

class CanvasServicesTest : public CanvasEditFixture {
protected:
  void SetUp() override {
    CanvasEditFixture::SetUp();
    // A fatal assertion in the base SetUp leaves that function but not this one. Without this
    // check the set-up would go on with a half-built fixture.
    if (HasFatalFailure()) return;
    canvas::SetInsertHost(&gadgets);
  }
  void TearDown() override {
    // The host is a member of the fixture, so the canvas is told to forget it before the rest is
    // taken down and the member is destroyed.
    canvas::SetInsertHost(nullptr);
    CanvasEditFixture::TearDown();
  }
  CNode* AddElement(CPrimitive* element, const std::string& name) {
    auto* node = new CNode(element, graph, true);
    node->SetName(name);
    graph->AddNode(node, nullptr, -1, true);
    // The out frame is set once the node is in the graph. 60 lies beyond the last key the tests
    // set, at frame 25.
    node->SetOutFrame(60, false, false);
    return node;
  }
  void MakeCurrent(CNode* node) { document->SetCurrentNode(node, nullptr); }
  // The node of the scene that shows the named node as its texture.
  std::vector<CNode*> ImagesOf(const std::string& name) {
    std::vector<CNode*> found;
    // Passing null starts the walk at the first node, and a null result ends it.
    for (CNode* node = graph->GetNextNode(nullptr); node; node = graph->GetNextNode(node)) {
      auto* image = dynamic_cast<C2DObjectPrimitive*>(node->GetPrimitive());
      std::string source;
      // A node counts only if its element is a 2D image, the text value can be read and it equals
      // the given name. Comparing the source and not the node's own name keeps the text window,
      // which may have the same name, out of the result.
      if (image && static_cast<CPrimitive*>(image)->GetTextValue(22, 1, &source, 0) && source == name) found.push_back(node);
    }
    return found;
  }

  GadgetHost gadgets;
};

// Each case makes a node current, asks for the effect image and compares addresses, so an equal
// copy would not pass. The movie is expected to answer with its embedded picture, not with itself,
// and the square with null.
TEST_F(CanvasServicesTest, TheEffectImageIsTheElementsOwnOrNoneAndNothingIsMade) {
  auto* picture = new C2DObjectPrimitive();
  CNode* pictureNode = AddElement(picture, "Picture");
  auto* movie = new PictureMovie();
  CNode* movieNode = AddElement(movie, "Movie");
  CNode* squareNode = AddSquare("Square", 0.0, 0.0);
  struct Case {
    const char* name;
    CNode* current;
    C2DObjectPrimitive* expected;
  };
  for (const Case& c : {Case{"nothing current", nullptr, nullptr}, Case{"a 2D image", pictureNode, picture},
                        Case{"a movie", movieNode, &movie->picture}, Case{"a square", squareNode, nullptr}}) {
    SCOPED_TRACE(c.name);
    MakeCurrent(c.current);
    // Counted after the current node is set, so a difference can come only from the request for
    // the image.
    const size_t nodes = graph->GetNodeCount();
    EXPECT_EQ(view->GetEffectImageObject(), c.expected);
    EXPECT_EQ(graph->GetNodeCount(), nodes);
    // No effect is attached to these elements, so the removal has to report false in each case,
    // also with nothing current.
    EXPECT_FALSE(view->RemoveImageEffect());
  }
}

TEST_F(CanvasServicesTest, ATextWindowGetsOneLinkedImageAtItsCentreThatLaterCallsMoveBack) {
  CWindow2D* window = AddTextWindow("Caption");
  CNode* windowNode = window->GetNode();
  ASSERT_NE(windowNode, nullptr);
  // A window that has been drawn knows its scale.
  view->DrawNow();
  // The in frame 10 and the current frame 30 differ on purpose. An image that started at the
  // current frame, or a call that left the channel at frame 10, would show up in the checks below.
  windowNode->SetInFrame(10, false);
  memory->SetCurrentFrame(30, false);
  MakeCurrent(windowNode);
  // The window is already in the graph, so the expected increase of one is the image's node alone.
  const size_t nodes = graph->GetNodeCount();

  C2DObjectPrimitive* image = view->GetEffectImageObject();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(graph->GetNodeCount(), nodes + 1);
  const std::vector<CNode*> linked = ImagesOf("Caption");
  // This has to be a fatal check, because front() on an empty vector is undefined.
  ASSERT_EQ(linked.size(), 1u);
  CNode* imageNode = linked.front();
  EXPECT_EQ(imageNode->GetPrimitive(), image);
  EXPECT_EQ(imageNode->GetName(), "Caption");
  // It starts where the window does; the channel's frame stays.
  EXPECT_EQ(imageNode->GetInFrame(), 10);
  EXPECT_EQ(memory->GetCurrentFrame(), 30);
  // Values are read at frame 10, where the image's node begins.
  EXPECT_DOUBLE_EQ(Value(imageNode, XScale, 10), 1.0);
  // The position from the first call is the reference for the second. The test thus needs no fixed
  // numbers for the centre, just that both calls arrive at the same place.
  const double x = Value(imageNode, XPosition, 10), y = Value(imageNode, YPosition, 10);

  // Moved away, the same image comes back to the window's centre; an inactive window is drawn active
  // for its texture and left inactive.
  ASSERT_TRUE(imageNode->OffsetParameter(XPosition, 10, x + 0.75, false));
  ASSERT_TRUE(imageNode->OffsetParameter(YPosition, 10, y - 0.5, false));
  window->ActivateWindow(false);
  MakeCurrent(windowNode);
  // The same pointer and an unchanged node count together show that the linked image was found
  // again and not replaced by a new one.
  EXPECT_EQ(view->GetEffectImageObject(), image);
  EXPECT_EQ(graph->GetNodeCount(), nodes + 1);
  EXPECT_DOUBLE_EQ(Value(imageNode, XPosition, 10), x);
  EXPECT_DOUBLE_EQ(Value(imageNode, YPosition, 10), y);
  EXPECT_FALSE(window->IsActive());
  EXPECT_EQ(ImagesOf("Caption").size(), 1u);
}

// The effect spans frames 5 to 25. Of the Transparency keys at 5, 15 and 25, the two at the
// effect's ends must go and the one at 15 must stay. The EffectPct track has keys at 5 and 25
// only, and both must go.
TEST_F(CanvasServicesTest, RemovingTheImageEffectTakesItsEndKeysAndItsProgressTrack) {
  auto* picture = new C2DObjectPrimitive();
  CNode* node = AddElement(picture, "Picture");
  for (int32_t frame : {5, 15, 25}) node->SetKey(Transparency, frame, 50.0, ModeDefault, true);
  for (int32_t frame : {5, 25}) node->SetKey(EffectPct, frame, double(frame), ModeDefault, true);
  bool gone = false;
  // The pointer AttachImageEffect returns is the caller's to delete. Deleting null does nothing,
  // so no check is needed.
  delete picture->AttachImageEffect(new FadingEffect(&gone));
  MakeCurrent(node);
  // Read just before the removal, so that the later comparison counts only redraw requests the
  // removal makes.
  const int invalidations = window->invalidations;

  EXPECT_TRUE(view->RemoveImageEffect());
  // Set by the effect's destructor, which tells a deleted effect from one that was merely
  // detached.
  EXPECT_TRUE(gone);
  EXPECT_EQ(picture->GetEffect(), nullptr);
  // The tests below use the returned bool, which says whether a key exists at that frame. The
  // value is just a place for the output.
  double value = 0;
  EXPECT_FALSE(node->GetKeyAt(Transparency, 5, &value, nullptr));
  EXPECT_TRUE(node->GetKeyAt(Transparency, 15, &value, nullptr));
  EXPECT_FALSE(node->GetKeyAt(Transparency, 25, &value, nullptr));
  EXPECT_FALSE(node->GetKeyAt(EffectPct, 5, &value, nullptr));
  EXPECT_FALSE(node->GetKeyAt(EffectPct, 25, &value, nullptr));
  EXPECT_GT(window->invalidations, invalidations);
  // Nothing is left to remove.
  EXPECT_FALSE(view->RemoveImageEffect());
}

// Asking for a text window's effect image makes one when there is none, as the linked-image test
// shows. The removal therefore has to look for an image without that side effect, and the node
// count must stay as it was.
TEST_F(CanvasServicesTest, RemovingATextWindowsEffectNeverMakesAnImage) {
  CWindow2D* window = AddTextWindow("Caption");
  MakeCurrent(window->GetNode());
  const size_t nodes = graph->GetNodeCount();
  EXPECT_FALSE(view->RemoveImageEffect());
  EXPECT_EQ(graph->GetNodeCount(), nodes);
}

// Both cases must switch the wait cursor on first and off last, also when the class is refused.
// For the known class the object is activated between its creation and the end of the wait.
TEST_F(CanvasServicesTest, ACustomObjectIsMadeOnlyForAKnownClassAndNamedByItsIdentifier) {
  struct Case {
    const char* name;
    const char* progId;
    bool made;
    std::vector<std::string> log;
  };
  const std::string known = std::string("create ") + kKnownClass + " Widget";
  for (const Case& c : {Case{"unknown class", "Kesto.Nobody.1", false, {"wait", "create Kesto.Nobody.1 Widget", "no wait"}},
                        Case{"known class", kKnownClass, true, {"wait", known, "activated", "no wait"}}}) {
    SCOPED_TRACE(c.name);
    // Both cases use the same host, so entries from the first would spoil the exact comparison in
    // the second.
    gadgets.log.clear();
    const size_t nodes = graph->GetNodeCount();
    // A non-empty start value shows that the call writes the result on failure too: for the
    // unknown class it must come back empty, not as "stale".
    std::string identifier = "stale";
    CMfcglView::CustomObjectRecord record;
    record.nodeName = "Gadget";
    record.progId = c.progId;
    record.objectName = "Widget";
    // The record holds a pointer to this local, so the string must live until the call has
    // returned.
    record.result = &identifier;
    CNode* node = view->AddCustomObject(record);
    EXPECT_EQ(gadgets.log, c.log);
    EXPECT_EQ(graph->GetNodeCount(), nodes + (c.made ? 1 : 0));
    if (!c.made) {
      EXPECT_EQ(node, nullptr);
      EXPECT_EQ(identifier, "");
      // There is no node in this case, and the checks below would dereference null.
      continue;
    }
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetName(), "Gadget");
    EXPECT_FALSE(node->IsStatic());
    EXPECT_DOUBLE_EQ(Value(node, XScale, node->GetInFrame()), 1.0);
    // The identifier's text is not fixed here. It must be non-empty and equal the element's name,
    // while the node takes its name from nodeName, "Gadget".
    EXPECT_FALSE(identifier.empty());
    EXPECT_EQ(node->GetPrimitive()->name, identifier);
  }
}

// A window placed on a screen at (100, 50) that keeps the points it maps.
class PlacedWindow : public FakeViewWindow {
public:
  using FakeViewWindow::FakeViewWindow;
  // Keeps the point as it came in and returns it shifted: (17, 0) is kept and (117, 50) is
  // returned.
  POINT ClientToScreen(POINT point) const override {
    mapped.push_back(point);
    return POINT{point.x + 100, point.y + 50};
  }
  // Mutable because ClientToScreen is const and still has to record its argument.
  mutable std::vector<POINT> mapped;
};

// A canvas in a placed window whose document points at a channel that does not exist: no active scene.
class CanvasServicesWithoutSceneTest : public CanvasFixture {
protected:
  void SetUp() override {
    CanvasFixture::SetUp();
    if (HasFatalFailure()) return;
    // The plain window is replaced before InitialUpdate, so the view meets the placed one from its
    // first update on.
    window = std::make_unique<PlacedWindow>(kWidth, kHeight);
    canvas::SetInsertHost(&gadgets);
    InitialUpdate();
    // The switch comes last, so the initial update still runs on the channel the document starts
    // with.
    document->GetChannelManager()->SwitchCurrentChannel(7);
  }
  void TearDown() override {
    canvas::SetInsertHost(nullptr);
    CanvasFixture::TearDown();
  }
  GadgetHost gadgets;
};

TEST_F(CanvasServicesWithoutSceneTest, NothingIsMadeAndAKnownClassesObjectIsDeleted) {
  // A precondition of the whole test: with an active scene the calls below would take the ordinary
  // path.
  ASSERT_EQ(view->GetActiveSceneGraph(), nullptr);
  EXPECT_EQ(view->GetEffectImageObject(), nullptr);
  EXPECT_FALSE(view->RemoveImageEffect());
  std::string identifier = "stale";
  CMfcglView::CustomObjectRecord record;
  record.nodeName = "Gadget";
  record.progId = kKnownClass;
  record.objectName = "Widget";
  record.result = &identifier;
  EXPECT_EQ(view->AddCustomObject(record), nullptr);
  EXPECT_EQ(identifier, "");
  // The host makes the object before the lack of a scene ends the call. With no node to hold it,
  // it has to be deleted, unactivated, before the wait cursor goes off.
  const std::vector<std::string> expected = {"wait", std::string("create ") + kKnownClass + " Widget", "deleted",
                                             "no wait"};
  EXPECT_EQ(gadgets.log, expected);
}

TEST_F(CanvasServicesWithoutSceneTest, ScreenCoordinatesComeFromTheWindowOnItsAxis) {
  // The cast is valid because this fixture's SetUp put a PlacedWindow into the pointer.
  auto& placed = static_cast<PlacedWindow&>(*window);
  // The window's offset is added per axis: 17 + 100 = 117 for x, and -4 + 50 = 46 for y.
  EXPECT_EQ(view->ClientToScreenX(17), 117);
  EXPECT_EQ(view->ClientToScreenY(-4), 46);
  ASSERT_EQ(placed.mapped.size(), 2u);
  // Each call maps one point with its other coordinate at zero: (17, 0) for x, then (0, -4) for y.
  EXPECT_EQ(placed.mapped[0].y, 0);
  EXPECT_EQ(placed.mapped[1].x, 0);
}

}  // namespace
}  // namespace kesto::canvas_testing
