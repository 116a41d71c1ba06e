/*
 * Copies selected nodes of a scene graph into a byte archive and pastes them into other scenes,
 * checking what arrives, what is refused and how broken data ends. Copy and paste go through the
 * same SerializeSelectedNodes call, and the fixture's Copy and Paste wrap it in Store and Load.
 * The scene reaches its surroundings through a document fake, which hands out the view, the
 * current scene and the squeezeback manager and logs notifications. Copy points that document at
 * the source scene's selection before it writes. Element creators and the prompt are global, so
 * the fixture sets them up and takes them down around a test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/Archive.h"
#include "platform/Prompt.h"
#include "platform/testing/ArchiveBytes.h"
#include "scene/ElementFactory.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/SelectedNodesRecord.h"
#include "scene/SqueezeBack.h"
#include "SceneGraphFakes.h"

namespace kesto::testing {
namespace {

// Logs the calls that act on the view as text, in order. The two context queries are not logged,
// so an empty list means that the scene did no more than ask.
class ClipboardView : public IClipboardView {
public:
  bool HoldsBoardContext() const override { return board; }
  void ReleaseBoardContext() override {
    board = false;
    calls.push_back("release board");
  }
  bool IsContextCurrent() const override { return current; }
  void MakeContextCurrent() override {
    current = true;
    calls.push_back("make current");
  }
  void ReleaseHostContext() override {
    current = false;
    calls.push_back("release host");
  }
  // Returns four bytes per pixel, so a 256x256 picture is 262144 bytes. The call is logged before
  // the hook runs.
  std::vector<uint8_t> CapturePixels(int32_t w, int32_t h, uint32_t format) override {
    calls.push_back("capture " + std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(format));
    // The hook runs in the middle of the copy, so a test can look at flags that the scene sets for
    // the picture and puts back afterwards.
    if (onCapture) onCapture();
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
    // The pattern wraps at 256: byte 1 is 7 and byte 37 is 259 - 256 = 3. A test can thus tell
    // real pixels from zeros.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7);
    return pixels;
  }
  void Invalidate() override { calls.push_back("invalidate"); }
  bool board = false, current = false;
  std::function<void()> onCapture;
  std::vector<std::string> calls;
};

// The pointers are borrowed and start as null, so a test sets just those its case needs and clears
// them before their targets go. GetCurrentScene gives canvasScene, which need not be the scene
// being pasted into.
class ClipboardDoc : public IClipboardDocument {
public:
  void SetModified() override {}
  // The name is copied, so the log stays readable after the node is gone. A null node is logged
  // with an empty name.
  void NotifyViews(int32_t hint, CNode* node) override { hints.push_back({hint, node ? node->GetName() : ""}); }
  INodeScene* GetCurrentScene() const override { return canvasScene; }
  ISqueezeBackMgr* GetSqueezeBackMgr() const override { return squeeze; }
  // Keeps both the last value and the history: the history shows that the flag went on and off
  // again, the last value that it did not stay on.
  void SetLoadingFlag(bool on) override {
    loading = on;
    loadingChanges.push_back(on);
  }
  bool IsNodeSelected(const CNode* node) const override { return selection && selection->IsSelected(node); }
  IClipboardView* GetClipboardView() override { return view; }
  void GenerateObjectTextures(CSceneGraph&) override { ++textures; }
  CSceneGraph* selection = nullptr;
  INodeScene* canvasScene = nullptr;
  ISqueezeBackMgr* squeeze = nullptr;
  IClipboardView* view = nullptr;
  bool loading = false;
  std::vector<bool> loadingChanges;
  std::vector<std::pair<int32_t, std::string>> hints;
  int textures = 0;
};

class TimerWindow : public FakeElement, public ITextWindowKind {
public:
  explicit TimerWindow(int32_t kind) : FakeElement(TypeWindow2D, KindTextWindow), windowKind(kind) {}
  int32_t GetTextWindowKind() const override { return windowKind; }
  int32_t windowKind;
};

// Slot and region are one field here, so a region given by SetRegion is at once the slot that
// GetSqueezeSlot reports.
class SqueezeRegion : public FakeElement, public ISqueezeBackElement, public ISqueezeBackRegion {
public:
  SqueezeRegion() : FakeElement(TypeSqueezeBack, KindControl) {}
  int32_t GetSqueezeSlot() const override { return region; }
  bool IsReleased() const override { return true; }
  void SetReleased(bool) override {}
  void SetInConflict(bool on) override { conflict = on; }
  int32_t GetRegion() const override { return region; }
  void SetRegion(int32_t r) override { region = r; }
  // The start value for new elements, shared through a function static: 1 unless something writes
  // through the reference.
  static int32_t& NextRegion() {
    static int32_t r = 1;
    return r;
  }
  int32_t region = NextRegion();
  bool conflict = false;
};

// Slot numbers index the array directly and must be 0 to 2. The tests occupy slots 1 and 2.
class Squeezer : public ISqueezeBackMgr {
public:
  CPrimitive* GetSlotElement(int32_t slot) const override { return slots[slot]; }
  void SetSlotElement(int32_t slot, CPrimitive* e) override { slots[slot] = e; }
  int32_t GetSlotChannel(int32_t) const override { return -1; }
  void SetSlotChannel(int32_t, int32_t) override {}
  void ClearPendingSqueeze() override {}
  void ReleaseSqueeze(int32_t, bool) override {}
  CPrimitive* slots[3] = {nullptr, nullptr, nullptr};
};

// Counts destructor runs of lights in a static, so a test can see a deletion after the object is
// gone. The test has to reset the count before the step it measures.
class CountedLight : public FakeLight {
public:
  explicit CountedLight(int32_t index) : FakeLight(index) {}
  ~CountedLight() override { ++Deleted(); }
  static int& Deleted() {
    static int n = 0;
    return n;
  }
};

// The default element of Add. It is not registered by the fixture, because the factory makes
// groups itself.
CPrimitive* MakeGroup() { return new FakeElement(TypeGroup, Kind3DObject); }
CPrimitive* MakeClock() { return new FakeElement(TypeClockTimer, KindTextWindow); }
CPrimitive* Make2DChar() { return new FakeElement(Type2DChar, Kind2DCharacter); }
CPrimitive* MakeLoop() { return new FakeElement(TypeLoop, KindControl); }
// The fixed index 1 is what makes a pasted light collide with one from CreateDefaultNodes.
CPrimitive* MakeLight() { return new CountedLight(1); }
CPrimitive* MakeSqueeze() { return new SqueezeRegion(); }

// The prompt and the creator table hold pointers set by the constructor. The destructor body runs
// before the members are destroyed, so the global prompt pointer is reset while the prompt still
// exists.
struct Clipboard : ::testing::Test {
  Clipboard() {
    SetPrompt(&prompt);
    RegisterElementCreator(TypeClockTimer, &MakeClock);
    RegisterElementCreator(Type2DChar, &Make2DChar);
    RegisterElementCreator(TypeLoop, &MakeLoop);
    RegisterElementCreator(TypePositionalLight, &MakeLight);
    RegisterElementCreator(TypeSqueezeBack, &MakeSqueeze);
    doc.view = &view;
  }
  ~Clipboard() override {
    // A null creator takes the registration back. The table outlives the fixture, so later tests
    // would otherwise still find these types.
    for (int32_t t : {TypeClockTimer, Type2DChar, TypeLoop, TypePositionalLight, TypeSqueezeBack})
      RegisterElementCreator(t, nullptr);
    SetPrompt(nullptr);
  }
  CNode* Add(CSceneGraph& scene, const std::string& name, CPrimitive* element = nullptr) {
    auto* node = new CNode(element ? element : MakeGroup(), &scene, true);
    node->SetName(name);
    scene.AddNode(node, nullptr, -1, true);
    return node;
  }
  // The document answers IsNodeSelected from doc.selection, so that has to be set before the scene
  // is stored. It stays set afterwards, and the scene must live for as long as the document may be
  // asked.
  std::vector<uint8_t> Copy(CSceneGraph& scene, bool thumbnail = false, bool all = true) {
    doc.selection = &scene;
    return Store([&](Archive& ar) { scene.SerializeSelectedNodes(ar, &doc, false, thumbnail, all, PasteAsk); });
  }
  // Load gives back the number of bytes left unread, and Paste expects 0. A test whose paste ends
  // early therefore calls Load itself.
  PasteReport Paste(CSceneGraph& scene, const std::vector<uint8_t>& bytes, bool thumbnail = false,
                    int32_t mode = PasteAsk, bool notify = true) {
    PasteReport report;
    EXPECT_EQ(Load(bytes, [&](Archive& ar) { report = scene.SerializeSelectedNodes(ar, &doc, notify, thumbnail, true, mode); }),
              0u);
    return report;
  }
  // Walks the scene from null through GetNextNode, so the result shows the order of the nodes as
  // well as their names.
  static std::vector<std::string> Names(const CSceneGraph& scene) {
    std::vector<std::string> out;
    for (CNode* n = scene.GetNextNode(nullptr); n; n = scene.GetNextNode(n)) out.push_back(n->GetName());
    return out;
  }
  // Declared first and so destroyed last, after the prompt, the view and the document.
  SceneServicesGuard services;
  ScriptedPrompt prompt;
  ClipboardView view;
  ClipboardDoc doc;
};

TEST_F(Clipboard, RoundTripWithThumbnail) {
  CSceneGraph source(false, nullptr);
  CNode* group = Add(source, "Group");
  CNode* child = Add(source, "Child");
  CNode* other = Add(source, "Other");
  Add(source, "Unselected");
  ASSERT_TRUE(group->AddChild(child));
  // This key, value 3 at frame 5 of channel 0, is looked up again in the pasted group to show that
  // animation travels with the node.
  group->SetKey(0, 5, 3.0, 0, true);
  // Child is not selected itself; it is written because its group is. Unselected stays out, which
  // gives three nodes in the data.
  source.Select(group);
  source.Select(other);
  std::vector<bool> activeAtCapture;
  // Runs inside Copy and notes the active flags in scene order: Group, Child, Other, Unselected.
  view.onCapture = [&] {
    EXPECT_TRUE(source.GetRenderFlag());
    for (CNode* n = source.GetNextNode(nullptr); n; n = source.GetNextNode(n))
      activeAtCapture.push_back(n->GetPrimitive()->active);
  };
  // One node starts inactive so that a copy which simply switched everything on afterwards would
  // be noticed.
  source.FindNodeByName("Unselected")->GetPrimitive()->SetActive(false, false);

  const auto bytes = Copy(source, true);
  // The selected nodes show as the active ones in the picture; afterwards every flag is as it was.
  EXPECT_EQ(activeAtCapture, (std::vector<bool>{true, false, true, false}));
  EXPECT_FALSE(source.GetRenderFlag());
  EXPECT_FALSE(source.FindNodeByName("Unselected")->GetPrimitive()->active);
  EXPECT_TRUE(source.FindNodeByName("Child")->GetPrimitive()->active);
  // No context was current, so the copy takes one first and gives it back last, after the capture
  // and the redraw request.
  EXPECT_EQ(view.calls, (std::vector<std::string>{"make current", "capture 256x256 6408", "invalidate", "release host"}));
  EXPECT_EQ(doc.loadingChanges, (std::vector<bool>{true, false}));
  // The layout is a four-byte length, 256 * 256 * 4 = 262144 bytes of pixels and a four-byte node
  // count, with the nodes after it.
  ASSERT_GT(bytes.size(), 4u + 262144u + 4u);
  EXPECT_EQ(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24, 262144);
  EXPECT_EQ(bytes[4 + 1], 7);
  EXPECT_EQ(bytes[4 + 262144] , 3) << "three nodes follow: the group, its child and the other";

  CSceneGraph target(false, nullptr);
  Add(target, "Existing");
  view.calls.clear();
  view.current = true;  // a current context stays current
  // The thumbnail flag has to match the one used for the copy, because the pixels stand ahead of
  // the node count. Pasting passes over them without touching the view.
  const PasteReport report = Paste(target, bytes, true);
  EXPECT_EQ(report.added, 3);
  EXPECT_FALSE(report.refused);
  EXPECT_TRUE(view.calls.empty());
  EXPECT_EQ(Names(target), (std::vector<std::string>{"Existing", "Group", "Child", "Other"}));
  CNode* pastedGroup = target.FindNodeByName("Group");
  CNode* pastedChild = target.FindNodeByName("Child");
  EXPECT_EQ(pastedChild->GetParent(), pastedGroup);
  EXPECT_EQ(pastedGroup->GetChildCount(), 1);
  // The group's entry has to lead to the pasted child under the id it has in the target scene.
  EXPECT_TRUE(pastedGroup->HasChildEntry(pastedChild->GetId(), pastedChild));
  double value = 0;
  ASSERT_TRUE(pastedGroup->GetActiveAnimation()->GetKeyValue(0, 5, &value, nullptr));
  EXPECT_DOUBLE_EQ(value, 3.0);
  // Children are told before their group; views hear of every node.
  std::vector<std::pair<int32_t, std::string>> expected{{4, "Child"}, {4, "Group"}, {4, "Other"}};
  EXPECT_EQ(doc.hints, expected);
  EXPECT_EQ(doc.textures, 1);
}

// Top brings its whole subtree of four. Writing Low and Side once more for their own selection
// would give six nodes, so the count of 4 and the order Top, Mid, Low, Side show that covered
// selections are skipped.
TEST_F(Clipboard, EveryNodeIsWrittenOnce) {
  // Selected: a group, its grandchild (under an unselected child) and a child of the group.
  CSceneGraph source(false, nullptr);
  CNode* top = Add(source, "Top");
  CNode* mid = Add(source, "Mid");
  CNode* low = Add(source, "Low");
  CNode* side = Add(source, "Side");
  ASSERT_TRUE(top->AddChild(mid));
  ASSERT_TRUE(mid->AddChild(low));
  ASSERT_TRUE(top->AddChild(side));
  for (CNode* n : {top, low, side}) source.Select(n);
  const auto bytes = Copy(source);
  CSceneGraph target(false, nullptr);
  const PasteReport report = Paste(target, bytes);
  EXPECT_EQ(report.added, 4);
  EXPECT_EQ(Names(target), (std::vector<std::string>{"Top", "Mid", "Low", "Side"}));
  EXPECT_EQ(target.FindNodeByName("Low")->GetParent(), target.FindNodeByName("Mid"));
  EXPECT_EQ(target.FindNodeByName("Side")->GetParent(), target.FindNodeByName("Top"));

  CSceneGraph empty(false, nullptr);
  EXPECT_TRUE(Copy(empty).empty()) << "nothing selected, nothing written";
}

// Pastes three nodes of which the middle one is refused. The first stays, the refused one is
// reported by name and reason, and the third is not read.
TEST_F(Clipboard, RefusedNodesEndThePaste) {
  // A case may leave prepare null. The asked field is the number of prompts the paste adds, not a
  // running total.
  struct Case {
    const char* what;
    std::function<CPrimitive*()> make;
    std::function<void(CSceneGraph&)> prepare;
    const char* reason;
    int asked;
  };
  CSceneGraph timers(false, nullptr);
  // Even windows get kind 5 and odd ones kind 4. Both kinds count as timers, so the scene holds
  // eight.
  for (int i = 0; i < 8; ++i) Add(timers, "T" + std::to_string(i), new TimerWindow(i % 2 ? 4 : 5));
  CSceneGraph clocks(false, nullptr);
  // Kind 3 does not count, which leaves C0 as the one timer among eight windows.
  for (int i = 0; i < 8; ++i) Add(clocks, "C" + std::to_string(i), new TimerWindow(i == 0 ? 4 : 3));
  const Case cases[] = {
      {"loops", MakeLoop, [](CSceneGraph& s) { bool make = true; s.GetLoopsNode(&make); }, "the scene has a loops node", 0},
      {"2D character", Make2DChar, nullptr, "2D characters are not pasted", 0},
      {"ninth timer", MakeClock, [&](CSceneGraph&) { doc.canvasScene = &timers; }, "8 Timers max", 1},
      {"taken light", MakeLight, [](CSceneGraph& s) { s.CreateDefaultNodes(); }, "light index taken", 1},
      {"no squeeze slot", MakeSqueeze, [](CSceneGraph&) {}, "no free squeezeback region", 0},
  };
  for (const Case& c : cases) {
    CSceneGraph source(false, nullptr);
    source.Select(Add(source, "Before"));
    source.Select(Add(source, "Refused", c.make()));
    source.Select(Add(source, "After"));
    const auto bytes = Copy(source);

    // Cleared before prepare runs, because the timer case sets it there and the cases after it
    // must not inherit that scene.
    doc.canvasScene = nullptr;
    CSceneGraph target(false, nullptr);
    if (c.prepare) c.prepare(target);
    // Taken after prepare, which may already have put a loops node or default nodes into the
    // target.
    const size_t before = target.GetNodeCount();
    // The fixture's prompt keeps its list across the cases, so the number of new questions is a
    // difference.
    const size_t askedBefore = prompt.Asked().size();
    // Reset once the source holds its own light. That light lives until the end of the iteration,
    // so the count of 1 can come just from the paste.
    CountedLight::Deleted() = 0;
    PasteReport report;
    // Load is called directly because the node after the refused one is left unread. Keeping names
    // avoids a transition question that would upset the prompt count.
    Load(bytes, [&](Archive& ar) { report = target.SerializeSelectedNodes(ar, &doc, true, false, true, PasteKeepNames); });
    EXPECT_TRUE(report.refused) << c.what;
    EXPECT_EQ(report.refusedName, "Refused") << c.what;
    EXPECT_EQ(report.reason, c.reason) << c.what;
    EXPECT_EQ(report.added, 1) << c.what;
    EXPECT_EQ(target.GetNodeCount(), before + 1) << c.what;
    EXPECT_NE(target.FindNodeByName("Before"), nullptr) << c.what;
    EXPECT_EQ(target.FindNodeByName("After"), nullptr) << c.what;
    const auto asked = prompt.Asked();
    ASSERT_EQ(int(asked.size() - askedBefore), c.asked) << c.what;
    if (std::string(c.what) == "taken light") {
      EXPECT_EQ(asked.back().text, "Refused already exists in the scene.");
      EXPECT_EQ(CountedLight::Deleted(), 1) << "the refused light is deleted";
    }
    if (std::string(c.what) == "ninth timer") {
      EXPECT_EQ(asked.back().text, "8 Timers max");
    }
    EXPECT_FALSE(doc.loading);
  }

  // Eight windows of which only one is a timer, or seven timers, take one more.
  auto pasteClockInto = [&](CSceneGraph* canvas) {
    CSceneGraph source(false, nullptr);
    source.Select(Add(source, "Clock", MakeClock()));
    const auto bytes = Copy(source);
    doc.canvasScene = canvas;
    CSceneGraph target(false, nullptr);
    return Paste(target, bytes, false, PasteKeepNames).refused;
  };
  EXPECT_FALSE(pasteClockInto(&clocks));
  // Leaves seven timers, so the pasted clock becomes the eighth and is still accepted.
  timers.RemoveNode(timers.FindNodeByName("T0"), false, false);
  EXPECT_FALSE(pasteClockInto(&timers));
  // The timer scenes are locals of this test, while the document lives until the fixture is torn
  // down.
  doc.canvasScene = nullptr;
}

TEST_F(Clipboard, QuestionOnForeignTransitionIsAskedOnce) {
  CSceneGraph source(false, nullptr);
  for (const char* name : {"A", "B"}) {
    CNode* n = Add(source, name);
    ASSERT_TRUE(n->RenameTransition("Default", "Effect In"));
    n->SelectTransition("Effect In");
    source.Select(n);
  }
  const auto bytes = Copy(source, false, false);
  struct Case {
    int answer;
    int32_t mode;
    const char* expected;
    size_t questions;
  };
  // With PasteAsk the answer decides, and one question serves both nodes. The last two cases give
  // an answer that contradicts the mode, yes with PasteRename and no with PasteKeepNames, to show
  // that the mode wins without a question.
  for (const Case& c : {Case{IDNO, PasteAsk, "Default", 1}, Case{IDYES, PasteAsk, "Effect In", 1},
                        Case{IDYES, PasteRename, "Default", 0}, Case{IDNO, PasteKeepNames, "Effect In", 0}}) {
    // A prompt per case starts with an empty list. The fixture's prompt goes back in before this
    // one leaves scope.
    ScriptedPrompt answers;
    answers.Answer(c.answer);
    SetPrompt(&answers);
    CSceneGraph target(false, nullptr);
    Paste(target, bytes, false, c.mode);
    SetPrompt(&prompt);
    const auto asked = answers.Asked();
    ASSERT_EQ(asked.size(), c.questions);
    if (c.questions) {
      EXPECT_EQ(asked[0].text, "Import to nodes' saved transitions?");
      EXPECT_EQ(asked[0].type, unsigned(MB_YESNO));
    }
    for (const char* name : {"A", "B"}) {
      CNode* n = target.FindNodeByName(name);
      ASSERT_NE(n, nullptr);
      EXPECT_TRUE(n->HasTransition(c.expected)) << name << " answer " << c.answer << " mode " << c.mode;
    }
    EXPECT_EQ(target.GetActiveTransitionName(), "Default") << "the transition active before stays active";
  }
}

// Hand-built clipboard data: each entry a group with the given child count.
std::vector<uint8_t> Entries(const std::vector<int32_t>& childCounts, int32_t stated = -1, int32_t badTypeAt = -1) {
  // The element and animation bytes are the same for each entry, so they are stored once and
  // appended to every record.
  const auto body = Store([](Archive& ar) {
    CPrimitive group;
    group.Serialize(ar);
    CNodeAnimation anim("Default");
    anim.SetDuration(2);  // keeps the frame caches of many nodes small
    int32_t window[2] = {-1, -1};
    anim.Serialize(ar, window, false, true);
  });
  return Store([&](Archive& ar) {
    // A stated count of 0 or more replaces the real one, which lets a test announce fewer entries
    // than follow.
    ar << LONG(stated >= 0 ? stated : int32_t(childCounts.size())) << LONG(2) << LONG(0);  // no pictures
    for (size_t i = 0; i < childCounts.size(); ++i) {
      const std::string name = "N" + std::to_string(i);
      ar << LONG(3) << LONG(0) << name << LONG(int32_t(i)) << LONG(0) << LONG(3) << LONG(0) << std::string();
      // The factory refuses type 25 with badIndex, so reading fails at exactly this entry.
      ar << LONG(int32_t(i) == badTypeAt ? 25 : TypeGroup);
      ar.Write(body.data(), body.size());
      // The child count closes a record, and the children follow directly, depth first. Counts {2,
      // 0, 0, 0} make N1 and N2 children of N0 and leave N3 at the top.
      ar << LONG(childCounts[i]);
    }
  });
}

// One paste has 10000 siblings, the other a chain 3000 levels deep, so neither a long list nor a
// deep tree may use up the call stack.
TEST_F(Clipboard, WideAndDeepDataPastesWithoutRecursion) {
  constexpr int32_t kWide = 10000;
  CSceneGraph wide(false, nullptr);
  const PasteReport w = Paste(wide, Entries(std::vector<int32_t>(kWide, 0)), false, PasteKeepNames, false);
  EXPECT_EQ(w.added, kWide);
  EXPECT_EQ(wide.GetNodeCount(), size_t(kWide));

  constexpr int32_t kDeep = 3000;
  // Each node announces one child, except the last, which has none and so closes the chain.
  std::vector<int32_t> chain(kDeep, 1);
  chain.back() = 0;
  CSceneGraph deep(false, nullptr);
  EXPECT_EQ(Paste(deep, Entries(chain), false, PasteKeepNames, false).added, kDeep);
  CNode* last = deep.FindNodeByName(("N" + std::to_string(kDeep - 1)).c_str());
  int32_t depth = 0;
  // Climbs from N2999 to the root, which takes 2999 steps if no link was lost.
  for (CNode* n = last; n->GetParent(); n = n->GetParent()) ++depth;
  EXPECT_EQ(depth, kDeep - 1);
  EXPECT_EQ(deep.FindNodeByName("N0")->GetChildCount(), 1);
}

TEST_F(Clipboard, ShortOrBrokenData) {
  // A stated count smaller than the tree: the open groups keep what was read.
  CSceneGraph shortScene(false, nullptr);
  PasteReport shortReport;
  // N0 announces three children but the count allows two entries in all, so N0 and N1 are read and
  // N2 stays in the archive.
  Load(Entries({3, 0, 0}, 2), [&](Archive& ar) { shortReport = shortScene.SerializeSelectedNodes(ar, &doc, true, false, true, 2); });
  EXPECT_EQ(shortReport.added, 2);
  EXPECT_EQ(shortScene.FindNodeByName("N1")->GetParent(), shortScene.FindNodeByName("N0"));

  // A child that fails: earlier nodes stay, its group is complete with what it has, the error goes on.
  CSceneGraph broken(false, nullptr);
  doc.hints.clear();
  // Entry 2 has the bad type. N0 and N1 are already in the scene when the exception comes, and the
  // loading flag must still be taken back.
  const auto bytes = Entries({2, 0, 0, 0}, -1, 2);
  const auto cause = CauseOf(bytes, [&](Archive& ar) { broken.SerializeSelectedNodes(ar, &doc, true, false, true, 2); });
  EXPECT_EQ(cause, ArchiveException::badIndex);
  EXPECT_EQ(Names(broken), (std::vector<std::string>{"N0", "N1"}));
  EXPECT_EQ(broken.FindNodeByName("N1")->GetParent(), broken.FindNodeByName("N0"));
  EXPECT_FALSE(doc.loading);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool thumbnail;
  };
  // Sizes are checked before anything is built: 5000 nodes or 262144 pixel bytes cannot fit in the
  // four bytes that follow, and negative sizes are refused too. The scene stays empty in these
  // cases.
  const Case cases[] = {
      {"negative count", Store([](Archive& ar) { ar << LONG(-1); }), false},
      {"count beyond the bytes", Store([](Archive& ar) { ar << LONG(5000) << LONG(0); }), false},
      {"thumbnail beyond the bytes", Store([](Archive& ar) { ar << LONG(262144) << LONG(0); }), true},
      {"negative thumbnail", Store([](Archive& ar) { ar << LONG(-4) << LONG(0); }), true},
  };
  for (const Case& c : cases) {
    CSceneGraph scene(false, nullptr);
    EXPECT_EQ(CauseOf(c.bytes, [&](Archive& ar) { scene.SerializeSelectedNodes(ar, &doc, false, c.thumbnail, true, 2); }),
              ArchiveException::badFormat)
        << c.what;
    EXPECT_EQ(scene.GetNodeCount(), 0u) << c.what;
  }
}

// The fixture registers no creator for this type. Reading ends after the type id with the name
// already set, and the four bytes of the trailing 77 are what Load reports as unread.
TEST_F(Clipboard, NodeObjectOfUnknownTypeStopsAfterTheTypeId) {
  const auto bytes = Store([](Archive& ar) {
    ar << LONG(3) << LONG(0) << std::string("X") << LONG(4) << LONG(0) << LONG(3) << LONG(0) << std::string();
    ar << LONG(TypeVideoRegion) << LONG(77);
  });
  CSceneGraph scene(false, nullptr);
  auto* node = new CNode(nullptr, &scene, false);
  NodeRef hold(node);
  EXPECT_EQ(Load(bytes, [&](Archive& ar) { scene.SerializeNodeObject(ar, node, true); }), 4u);
  EXPECT_EQ(node->GetName(), "X");
  EXPECT_EQ(node->GetPrimitive(), nullptr);
}

TEST_F(Clipboard, SqueezeBackRegionTakesAFreeSlot) {
  struct Case {
    bool used1, used2;
    int32_t region;
    bool result;
    int32_t regionAfter;
    const char* name;
    bool conflict;
  };
  // With slot 1 in use, region 1 moves to 2 and the node's name follows. Region 3 beside a used
  // slot is refused with nothing changed. If both slots are taken the call fails as well, but
  // there the element is also marked as in conflict.
  const Case cases[] = {
      {true, false, 1, true, 2, "Squeeze Back Region 2", false},
      {false, true, 1, true, 1, "Squeeze Back Region 1", false},
      {false, true, 2, true, 1, "Squeeze Back Region 1", false},
      {true, false, 2, true, 2, "Squeeze Back Region 2", false},
      {true, false, 3, false, 3, "Old", false},
      {false, false, 1, true, 1, "Squeeze Back Region 1", false},
      {false, false, 3, true, 3, "Squeeze Back Region 2", false},
      {true, true, 1, false, 1, "Old", true},
  };
  // Just its address matters, as the mark of an occupied slot. It is declared outside the loop so
  // that it outlives each manager.
  FakeElement slotHolder;
  for (const Case& c : cases) {
    Squeezer mgr;
    if (c.used1) mgr.slots[1] = &slotHolder;
    if (c.used2) mgr.slots[2] = &slotHolder;
    doc.squeeze = &mgr;
    CSceneGraph scene(false, nullptr);
    auto* element = new SqueezeRegion();
    element->region = c.region;
    auto* node = new CNode(element, &scene, true);
    NodeRef hold(node);
    node->SetName("Old");
    EXPECT_EQ(scene.AssignSqueezeBackRegion(node, &doc), c.result) << c.used1 << c.used2 << c.region;
    EXPECT_EQ(element->region, c.regionAfter);
    EXPECT_EQ(node->GetName(), c.name);
    EXPECT_EQ(element->conflict, c.conflict);
  }
  // The last case's manager went with its loop iteration, and the next part needs a document that
  // has none.
  doc.squeeze = nullptr;
  CSceneGraph scene(false, nullptr);
  auto* element = new SqueezeRegion();
  auto* node = new CNode(element, &scene, true);
  NodeRef hold(node);
  EXPECT_FALSE(scene.AssignSqueezeBackRegion(node, &doc));
  EXPECT_TRUE(element->conflict) << "without a squeezeback manager the region is in conflict";
  EXPECT_FALSE(scene.AssignSqueezeBackRegion(node, nullptr));
}

}  // namespace
}  // namespace kesto::testing
