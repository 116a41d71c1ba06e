// The scene document: hints and their own handling, batches, threads, the life cycle, the memory
// toggle, the embedded macro and a message file saved and read back.
#include "document/SerializedSection.h"
#include "document/TimelineDoc.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "document/UndoSetBkg.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/Background.h"
#include "gl_resources/contexts/GLContext.h"
#include "platform/InputState.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "playout/SceneManager.h"
#include "playout/SceneMarks.h"
#include "scene/Node.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scene/SceneObjectFactory.h"
#include "scene/SceneServices.h"

namespace kesto {
namespace {

// Plays the application around the document. A test sets plain fields to choose the answers the
// document gets, and reads vectors and counters afterwards to see what it reported. The document
// works through a pointer to this object, so a field changed in mid-test counts from the next call
// on.
class Host : public ITimelineDocHost {
public:
  bool IsPlayoutMode() const override { return playout; }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  // A name missing from the map yields the caller's own fallback, so a test that sets no
  // preference sees the document's default behaviour.
  int32_t GetPreference(const std::string& name, int32_t fallback) const override {
    auto it = prefs.find(name);
    return it == prefs.end() ? fallback : it->second;
  }
  bool HasPbufferSupport() const override { return pbuffers; }
  IPropertyManager* GetPropertyManager() override { return properties; }
  IPropertyManager* properties = nullptr;
  // Pushes to two vectors on each event, so savingAt[i] belongs to events[i]. A test that clears
  // one must clear the other to keep them in step.
  void FireKestoEvent(int32_t event, int32_t channel, CSceneElements* record) override {
    (void)channel;
    (void)record;
    events.push_back(event);
    // The static flag is sampled inside the callback because it has already dropped again by the
    // time a save returns to the test.
    savingAt.push_back(CTimelineDoc::IsAnySceneDocBeingSaved());
  }
  void Log(const std::string& category, int32_t level, const std::string& text) override {
    (void)level;
    // Category and text become one string, so tests search it with find instead of comparing whole
    // lines.
    logs.push_back(category + ": " + text);
  }
  IMacroEngine* GetMacroEngine() override { return macro; }
  IFontBar* GetFontBar() override { return fontBar; }
  void UpdateFrameTitle() override { ++titleUpdates; }
  std::string GetVersion() const override { return "5.2"; }
  std::string GetBuild() const override { return "Build 77"; }

  bool playout = false;
  bool pbuffers = true;
  std::map<std::string, int32_t> prefs;
  std::vector<std::string> messages;
  std::vector<int32_t> events;
  std::vector<bool> savingAt;  // whether a save was under way at each event
  std::vector<std::string> logs;
  IMacroEngine* macro = nullptr;
  IFontBar* fontBar = nullptr;
  int titleUpdates = 0;
};

// A view that keeps every hint with its object pointer, in order of arrival. The pointers are only
// compared, not followed.
class View : public ITimelineView {
public:
  explicit View(TimelineViewKind kind = TimelineViewKind::Timeline) : kind(kind) {}
  TimelineViewKind GetViewKind() const override { return kind; }
  void OnUpdate(ITimelineView* sender, uint32_t hint, void* object) override {
    (void)sender;
    hints.push_back({hint, object});
    // The hint is stored before the throw, so a throwing view still shows that it was reached.
    if (throws) throw std::runtime_error("view failed");
  }
  // Drops the object pointers, so a test can compare a whole sequence of hint codes with one
  // expected vector.
  std::vector<uint32_t> Codes() const {
    std::vector<uint32_t> out;
    for (auto& h : hints) out.push_back(h.first);
    return out;
  }
  TimelineViewKind kind;
  bool throws = false;
  std::vector<std::pair<uint32_t, void*>> hints;
};

// One object in two roles: it receives hints through the View base and canvas requests through
// ITimelineCanvas. The kind passed to View is what marks it as a canvas.
class Canvas : public View, public ITimelineCanvas {
public:
  Canvas() : View(TimelineViewKind::Canvas) {}
  bool OfferCommandToPlugins(uint32_t id) override {
    offered.push_back(id);
    return pluginTakes;
  }
  void RecordMacroCommand(uint32_t id) override { recorded.push_back(id); }
  void ApplyToSceneNodes(CSceneElements* record) override {
    (void)record;
    ++applied;
  }
  bool IsContextCurrent() const override { return current; }
  // Notes each request and also follows it, so IsContextCurrent agrees with the last call. A
  // caller that makes the context current and then lets it go leaves {true, false} and current ==
  // false.
  bool MakeContextCurrent(bool make) override {
    contextCalls.push_back(make);
    current = make;
    return true;
  }
  bool pluginTakes = false;
  bool current = false;
  std::vector<bool> contextCalls;
  std::vector<uint32_t> offered, recorded;
  int applied = 0;
};

// Only SetFont and Refresh leave a trace here. The other methods give fixed answers, with
// WindowExists reporting a window so that the bar counts as present.
class FontBar : public IFontBar {
public:
  bool WindowExists() const override { return true; }
  void SetStyleWindowWord(int32_t) override {}
  int32_t FindGradient(const AnchorInformation&, int32_t) const override { return 0; }
  void StoreGradient(int32_t, const AnchorInformation&, int32_t) override {}
  void SelectGradient(int32_t, int32_t) override {}
  void SetColour(int32_t, COLORREF) override {}
  void SetFont(const std::string& face, int32_t, bool, bool, bool) override { faces.push_back(face); }
  void Refresh() override { ++refreshes; }
  std::vector<std::string> faces;
  int refreshes = 0;
};

// Keeps each script it is asked to run and returns the result chosen by the test. The default 0
// counts as success; other values lead the document to its failure messages.
class Macro : public IMacroEngine {
public:
  uint32_t RunMacroScript(const std::string& text) override {
    scripts.push_back(text);
    return result;
  }
  std::string GetMacroEngineErrorText() const override { return "Syntax error"; }
  uint32_t result = 0;
  std::vector<std::string> scripts;
};

// A 3D character: the style comes from its font record and its colours.
class Character : public CPrimitive, public IStyleSourceElement {
public:
  Character() { typeId = 1; }
  bool GetStyleFont(LOGFONTA& font) const override {
    font = LOGFONTA{};
    // Height and width get values that stand out, so the style test can tell which fields are
    // taken over: 99 must not replace the document's height, and 33 must end as 0.
    font.lfHeight = 99;
    font.lfWidth = 33;
    font.lfWeight = 700;
    // The face name field is an array of fixed size; snprintf with its size cuts a longer name and
    // still ends it with a zero.
    std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", "Liberation Serif");
    return true;
  }
  bool GetItemColour(int32_t item, COLORREF& colour) const override {
    // Only item 1 has a colour. For any other item the method returns false and leaves the
    // caller's variable untouched.
    if (item != 1) return false;
    colour = 0x00FF00;
    return true;
  }
};

// Overrides MakeCurrent so that no real GL context is needed, and keeps the order of the make and
// release calls.
class FakeContext : public CGLContext {
public:
  bool MakeCurrent(bool make) override {
    calls.push_back(make);
    return true;
  }
  std::vector<bool> calls;
};

class TimelineDocTest : public ::testing::Test {
protected:
  // The UI thread has to be named first, since hints sent from any other thread are dropped. The
  // canvas is added before the timeline.
  void SetUp() override {
    CTimelineDoc::SetUIThreadId(std::this_thread::get_id());
    doc = std::make_unique<CTimelineDoc>(&host);
    doc->AddView(&canvas);
    doc->AddView(&timeline);
  }
  // The document is destroyed here and not left to the member destructors: members of a derived
  // fixture die before those of this base, and the document may still need them. The input state
  // is cleared as well, in case a failed assertion left a test before its own reset.
  void TearDown() override {
    SetInputState(nullptr);
    doc.reset();
  }
  // Asks the document on each call, because the active scene can change during a test. EXPECT is
  // used since the ASSERT macros need a function that returns void.
  CSceneGraph& Graph() {
    CSceneGraph* graph = doc->GetSceneGraph();
    EXPECT_NE(graph, nullptr);
    return *graph;
  }
  // Adds a node after those already there, with a plain primitive unless one is given. It neither
  // selects the node nor makes it current, and no hint goes out, so tests send the hint they want
  // to examine themselves.
  CNode* Add(const std::string& name, CPrimitive* element = nullptr) {
    auto* node = new CNode(element ? element : new CPrimitive(), &Graph(), true);
    node->SetName(name);
    Graph().AddNode(node, nullptr, -1, false);
    return node;
  }
  // Forgets the hints caused by a test's preparation, so the counts that follow start from zero.
  void ClearHints() {
    canvas.hints.clear();
    timeline.hints.clear();
  }

  Host host;
  Canvas canvas;
  View timeline;
  // Declared last, so that it would be destroyed before the host and the views it points to.
  std::unique_ptr<CTimelineDoc> doc;
};

// The channels send code 23 with their view; only a scene record a channel holds is taken as one.
TEST_F(TimelineDocTest, SceneRecordHintWithAViewIsNoScene) {
  CNode* node = Add("Title", new Character());
  doc->NotifyViews(nullptr, kHintSelectNode, node);
  ClearHints();
  // The object travels as a void pointer, so the cast settles which base address is sent. The
  // comparison below must use the same cast to get the same address.
  doc->NotifyViews(nullptr, kHintSceneRecord, static_cast<ITimelineView*>(&timeline));
  ASSERT_EQ(canvas.hints.size(), 1u);
  EXPECT_EQ(canvas.hints[0].second, static_cast<void*>(static_cast<ITimelineView*>(&timeline)));
  EXPECT_EQ(doc->GetCurrentNode(), node);
  // The same code with a real scene record: as this record is already the active one, the current
  // node has to stay.
  doc->NotifyViews(nullptr, kHintSceneRecord, doc->GetActiveScene());
  EXPECT_EQ(doc->GetCurrentNode(), node);
}

TEST_F(TimelineDocTest, ConstructionGivesChannelZeroWithAnActiveScene) {
  ASSERT_NE(doc->GetChannelManager(), nullptr);
  ASSERT_NE(doc->GetCurrentChannel(), nullptr);
  EXPECT_EQ(doc->GetCurrentChannel()->GetNumber(), 0);
  ASSERT_NE(doc->GetActiveScene(), nullptr);
  EXPECT_EQ(doc->GetActiveScene()->GetSceneGraph(), doc->GetSceneGraph());
  ASSERT_NE(doc->GetUndoList(), nullptr);
  // Put together from the host's two answers, "5.2" and "Build 77".
  EXPECT_EQ(doc->GetVersionText(), "5.2 (Build 77)");
  EXPECT_EQ(doc->GetRestartNumberEntry(), 1);
  EXPECT_EQ(doc->GetLastEraseFlags(), 0x14);
  EXPECT_EQ(doc->GetLastEraseScope(), 2);
  EXPECT_EQ(doc->GetExportRangeStart(), -1);
  // The count covers the whole process, so it is 1 only if earlier tests destroyed their documents
  // in TearDown.
  EXPECT_EQ(CTimelineDoc::GetLiveCount(), 1);
  EXPECT_EQ(CTimelineDoc::GetCurveColor(nullptr, -1), 0x808080u);
  EXPECT_EQ(CTimelineDoc::GetCurveColor(nullptr, 3), 0xC0C0C0u);
}

TEST_F(TimelineDocTest, PackedHintReachesEveryViewButTheSender) {
  CNode* node = Add("Title");
  doc->NotifyViewsPacked(&timeline, node, 11, 9);
  ASSERT_EQ(canvas.hints.size(), 1u);
  // The hint code sits in the low 16 bits and the argument in the high 16 bits: 9 << 16 is
  // 0x90000, and adding 11 (0xB) gives 0x9000B.
  EXPECT_EQ(canvas.hints[0].first, 0x9000Bu);
  EXPECT_EQ(canvas.hints[0].second, node);
  EXPECT_TRUE(timeline.hints.empty());
  // Both halves are cut to 16 bits.
  doc->NotifyViewsPacked(nullptr, nullptr, 0x1000B, 0x10009);
  // 0x1000B is cut to 0xB and 0x10009 to 9, so the extra high bits change nothing and the packed
  // value is the same as before.
  EXPECT_EQ(canvas.hints.back().first, 0x9000Bu);
}

// A bare kHintSelectNode has zero in its high half, which is the argument. In that case the
// document selects the node and makes it current itself, besides passing the hint on to the views.
TEST_F(TimelineDocTest, SelectHintWithArgumentZeroSelectsFirst) {
  CNode* a = Add("A");
  CNode* b = Add("B");
  doc->NotifyViews(nullptr, kHintSelectNode, b);
  EXPECT_TRUE(Graph().IsSelected(b));
  EXPECT_FALSE(Graph().IsSelected(a));
  EXPECT_EQ(doc->GetCurrentNode(), b);
  EXPECT_EQ(canvas.hints.back().second, b);
  EXPECT_EQ(host.events.back(), 14);  // a node became current
}

TEST_F(TimelineDocTest, SelectHintGivesTheCurrentNodeWhenTheNodeStaysUnselected) {
  CNode* a = Add("A");
  CNode* b = Add("B");
  doc->NotifyViews(nullptr, kHintSelectNode, a);
  // Ctrl held with a click on a selected node takes it out of the selection: the views get the current
  // node.
  doc->AddToSelection(b, nullptr);
  // Makes a the current node while b is also selected. The a found in the last hint then has to
  // come from the document's current node, because the hint itself was sent with b.
  doc->SetCurrentNode(a, nullptr);
  FixedInputState keys;
  keys.SetKeyDown(VK_CONTROL, true);
  keys.SetKeyDown(0x01, true);  // the primary mouse button
  SetInputState(&keys);
  doc->NotifyViews(nullptr, kHintSelectNode, b);
  EXPECT_FALSE(Graph().IsSelected(b));
  EXPECT_EQ(canvas.hints.back().second, a);
  // Needed before keys goes out of scope, and also so that the stray node below is tried without
  // Ctrl held.
  SetInputState(nullptr);
  // A node of no scene cannot be selected either.
  auto* stray = new CNode(new CPrimitive(), nullptr, true);
  // The test takes its own reference, since no scene holds this node. It keeps the node alive
  // through the hint and is given back by Release at the end.
  stray->AddRef();
  doc->NotifyViews(nullptr, kHintSelectNode, stray);
  EXPECT_EQ(canvas.hints.back().second, a);
  CNode::Release(stray);
}

TEST_F(TimelineDocTest, SelectHintWithArgumentOneOrTwoPassesTheNodeUnselected) {
  CNode* a = Add("A");
  // With argument 1 or 2 in the high half the hint is only forwarded: the views get the node, but
  // selection and current node stay as they were. The value streamed into each check tells which
  // round failed.
  for (uint32_t argument : {1u, 2u}) {
    doc->NotifyViewsPacked(nullptr, a, kHintSelectNode, argument);
    EXPECT_EQ(canvas.hints.back().second, a) << argument;
    EXPECT_FALSE(Graph().IsSelected(a)) << argument;
    EXPECT_EQ(doc->GetCurrentNode(), nullptr) << argument;
  }
}

TEST_F(TimelineDocTest, DeletedCurrentNodeDuringStructuralEditLeavesNoCurrentNode) {
  Add("A");
  CNode* b = Add("B");
  doc->NotifyViews(nullptr, kHintSelectNode, b);
  // With this flag set, no neighbour is chosen in place of a deleted current node. Without it the
  // node before would be selected, as the next test shows.
  doc->SetStructuralEdit(true);
  // The hint only announces a deletion; the test takes nothing out of the graph. Losing the
  // selection and the current node is therefore the work of the hint handling alone.
  doc->NotifyViews(nullptr, kHintNodeDeleted, b);
  EXPECT_EQ(doc->GetCurrentNode(), nullptr);
  EXPECT_EQ(Graph().GetSelectedCount(), 0);
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(TimelineDocTest, DeletedLastNodeSelectsTheOneBeforeIt) {
  CNode* a = Add("A");
  CNode* b = Add("B");
  doc->NotifyViews(nullptr, kHintSelectNode, b);
  // Cleared so that the modified state checked at the end can come only from the deletion hint.
  doc->SetModifiedFlag(false);
  doc->NotifyViews(nullptr, kHintNodeDeleted, b);
  EXPECT_EQ(doc->GetCurrentNode(), a);
  EXPECT_TRUE(Graph().IsSelected(a));
  EXPECT_FALSE(Graph().IsSelected(b));
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(TimelineDocTest, AddedNodeBecomesTheOnlySelection) {
  CNode* a = Add("A");
  doc->NotifyViews(nullptr, kHintSelectNode, a);
  CNode* b = Add("B");
  doc->SetModifiedFlag(false);
  // Adding b to the graph left a selected. It is this hint that drops the old selection, selects
  // b, makes it current and marks the scene record as modified.
  doc->NotifyViews(nullptr, kHintNodeAdded, b);
  EXPECT_EQ(doc->GetCurrentNode(), b);
  EXPECT_FALSE(Graph().IsSelected(a));
  EXPECT_TRUE(Graph().IsSelected(b));
  EXPECT_TRUE(doc->GetActiveScene()->IsModified());
}

TEST_F(TimelineDocTest, NestedBatchAnnouncesItselfOnceAndLosesTheHintsInside) {
  EXPECT_EQ(doc->SetUpdatesBatched(true, true), 0);
  // Returns 1 because a batch is already open, but opens no second level: the single close further
  // down sends the end hint, and the hint after it is delivered again.
  EXPECT_EQ(doc->SetUpdatesBatched(true, true), 1);
  EXPECT_TRUE(doc->IsBatched());
  doc->NotifyViews(nullptr, kHintRefreshAll, nullptr);
  doc->NotifyViews(nullptr, kHintTiming, nullptr);
  EXPECT_EQ(doc->SetUpdatesBatched(false, true), 0);
  // Begin and end each appear once, and the two hints sent in between are missing. They were
  // discarded, not held back until the end.
  EXPECT_EQ(canvas.Codes(), (std::vector<uint32_t>{kHintBatchBegin, kHintBatchEnd}));
  // Nothing was queued: a later hint comes alone.
  doc->NotifyViews(nullptr, kHintTiming, nullptr);
  EXPECT_EQ(canvas.Codes().size(), 3u);
}

TEST_F(TimelineDocTest, QuietBatchEndsWithTheCurrentNode) {
  CNode* a = Add("A");
  doc->NotifyViews(nullptr, kHintSelectNode, a);
  ClearHints();
  // With false as second argument the batch sends no begin or end hint. On closing, the views get
  // one select hint with the current node instead, which lets them catch up.
  doc->SetUpdatesBatched(true, false);
  EXPECT_EQ(doc->SetUpdatesBatched(false, false), 0);
  ASSERT_EQ(canvas.hints.size(), 1u);
  EXPECT_EQ(canvas.hints[0].first, uint32_t(kHintSelectNode));
  EXPECT_EQ(canvas.hints[0].second, a);
}

// A close without an open must return 0 and stay silent in both modes, so the state cannot fall
// below closed.
TEST_F(TimelineDocTest, ClosingABatchNeverOpenedSendsNothing) {
  EXPECT_EQ(doc->SetUpdatesBatched(false, true), 0);
  EXPECT_EQ(doc->SetUpdatesBatched(false, false), 0);
  EXPECT_TRUE(canvas.hints.empty());
}

TEST_F(TimelineDocTest, HintsFromAnotherThreadAreDropped) {
  std::thread worker([&] { doc->NotifyViews(nullptr, kHintRefreshAll, nullptr); });
  // The join comes before the hints are read, so the vector is not touched by two threads at once
  // and the empty result is final.
  worker.join();
  EXPECT_TRUE(canvas.hints.empty());
  // The same hint from the UI thread does arrive, which shows that the thread was the reason for
  // the drop.
  doc->NotifyViews(nullptr, kHintRefreshAll, nullptr);
  EXPECT_EQ(canvas.hints.size(), 1u);
}

TEST_F(TimelineDocTest, AThrowingViewKeepsTheHintFromNoOneElse) {
  FontBar bar;
  host.fontBar = &bar;
  // The canvas was added before the timeline, so its exception must be caught for each view
  // separately if the timeline is to get the hint too.
  canvas.throws = true;
  doc->NotifyViews(nullptr, kHintRefreshAll, nullptr);
  EXPECT_EQ(canvas.hints.size(), 1u);
  EXPECT_EQ(timeline.hints.size(), 1u);
  EXPECT_EQ(bar.refreshes, 1);  // the steps after the views still ran
  EXPECT_EQ(bar.faces, (std::vector<std::string>{"Arial"}));
}

TEST_F(TimelineDocTest, StyleFromACharacterKeepsTheHeightAndDropsTheWidth) {
  // Read before the selection and compared afterwards, so the test does not depend on what the
  // default height is.
  const int32_t height = doc->GetStyleFont().lfHeight;
  CNode* node = Add("Char", new Character());
  // Set beforehand so that the 0 expected below proves that taking over a character's plain face
  // colour clears the ramp.
  doc->GetStyleEffects().m_HasRamp[0] = 1;
  doc->NotifyViews(nullptr, kHintSelectNode, node);
  const LOGFONTA& font = doc->GetStyleFont();
  EXPECT_EQ(font.lfHeight, height);
  EXPECT_EQ(font.lfWidth, 0);
  EXPECT_EQ(font.lfWeight, 700);
  EXPECT_STREQ(font.lfFaceName, "Liberation Serif");
  EXPECT_EQ(doc->GetStyleEffects().m_FaceColor, 0x00FF00u);
  EXPECT_EQ(doc->GetStyleEffects().m_HasRamp[0], 0);
  EXPECT_EQ(doc->GetStyleWindowWord(), 0);
}

TEST_F(TimelineDocTest, ModifiedStateFollowsTheSceneRecord) {
  CSceneElements* scene = doc->GetActiveScene();
  // Set so that the check below can show that a modified scene no longer counts as preloaded.
  doc->GetCurrentChannel()->SetPreloadedFlag(true);
  host.titleUpdates = 0;
  doc->SetModifiedFlag(true);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_TRUE(scene->IsModified());
  EXPECT_FALSE(doc->GetCurrentChannel()->IsPreloaded());
  doc->SetModifiedFlag(true);
  // Two calls with true give one title update, because the second finds the record already
  // modified. The later call with false is a real change and brings the count to 2.
  EXPECT_EQ(host.titleUpdates, 1);  // only a change of the record's byte
  doc->SetModifiedFlag(false);
  EXPECT_FALSE(scene->IsModified());
  EXPECT_EQ(host.titleUpdates, 2);
}

// Gives the two answers CanCloseFrame depends on: whether this is the scene's frame, and what the
// frame would decide by itself.
class Frame : public ITimelineFrame {
public:
  Frame(bool scene, bool base) : scene(scene), base(base) {}
  bool IsSceneFrame() const override { return scene; }
  bool CanCloseByDefault() override { return base; }
  bool scene, base;
};

TEST_F(TimelineDocTest, SceneFrameStaysOpenInPlayoutMode) {
  Frame sceneFrame(true, true), other(false, true), refusing(false, false);
  EXPECT_TRUE(doc->CanCloseFrame(&sceneFrame));
  host.playout = true;
  // The frame itself would agree to close, but playout mode overrules it. The two frames below are
  // not scene frames, so their own answers, true and false, stand.
  EXPECT_FALSE(doc->CanCloseFrame(&sceneFrame));
  EXPECT_TRUE(doc->CanCloseFrame(&other));
  EXPECT_FALSE(doc->CanCloseFrame(&refusing));
}

TEST_F(TimelineDocTest, SecondDocumentIsRefused) {
  Host otherHost;
  // The second document has a host of its own and is refused all the same: what counts is the
  // number of live documents in the process.
  auto second = std::make_unique<CTimelineDoc>(&otherHost);
  EXPECT_EQ(CTimelineDoc::GetLiveCount(), 2);
  EXPECT_FALSE(second->OnNewDocument());
  EXPECT_EQ(otherHost.messages, (std::vector<std::string>{"File open failed!\nA scene is already open."}));
  // The older document is refused too while two are alive. Its message speaks of an open scene and
  // not of the path, which does not exist, and its state stays idle.
  EXPECT_FALSE(doc->OpenIntoScene("/nowhere/00000001.kst", nullptr));
  EXPECT_EQ(host.messages.back(), "File open failed!\nA scene is already open.");
  EXPECT_EQ(doc->GetDocumentState(), kDocIdle);
  // Destroying the second document lowers the live count, and the first may then start a new
  // scene.
  second.reset();
  EXPECT_TRUE(doc->OnNewDocument());
  EXPECT_EQ(doc->GetDocumentState(), kDocNew);
}

TEST_F(TimelineDocTest, CommandsGoToThePluginsFirst) {
  canvas.pluginTakes = true;
  EXPECT_TRUE(doc->OnCmdMsg(kCmdGlobalKeyframeToggle, 0));
  // The call returned true because a plugin took the command, so the document's own toggle was not
  // reached.
  EXPECT_FALSE(doc->IsGlobalKeyframes());
  canvas.pluginTakes = false;
  EXPECT_TRUE(doc->OnCmdMsg(kCmdGlobalKeyframeToggle, 0));
  EXPECT_TRUE(doc->IsGlobalKeyframes());
  EXPECT_FALSE(doc->OnCmdMsg(12345, 0));
  EXPECT_FALSE(doc->OnCmdMsg(kCmdGlobalKeyframeToggle, 1));  // not a plain command
  // kCmdGlobalKeyframeToggle is 1390. Four commands were sent but only three offered: the one with
  // a non-zero code is turned away before the plugins are asked.
  EXPECT_EQ(canvas.offered, (std::vector<uint32_t>{1390, 1390, 12345}));
}

TEST_F(TimelineDocTest, BackgroundChangeIsUndoable) {
  auto* first = new CBackground(0, 0x0000FF, 1.0f);
  doc->SetBackground(first, false);
  EXPECT_EQ(doc->GetActiveObject(), first);
  EXPECT_EQ(doc->GetBackgroundKind(), BkgSolid);
  EXPECT_EQ(doc->GetPreviousBackgroundKind(), 0);
  // Passing false to SetBackground records the change as an undoable event.
  EXPECT_EQ(doc->GetUndoList()->UndoableCount(), 1u);
  auto* second = new CBackground(1, 0x00FF00, 1.0f);
  doc->SetBackground(second, false);
  EXPECT_EQ(doc->GetBackgroundKind(), BkgGradient);
  ASSERT_TRUE(doc->GetUndoList()->Undo());
  // Undo brings back the same object and not a copy, so a replaced background has to stay alive as
  // long as the undo list can return to it.
  EXPECT_EQ(doc->GetActiveObject(), first);
  EXPECT_EQ(doc->GetBackgroundKind(), BkgSolid);
  ASSERT_TRUE(doc->GetUndoList()->Redo());
  EXPECT_EQ(doc->GetActiveObject(), second);
  doc->SetBackground(nullptr, true);
  EXPECT_EQ(doc->GetActiveObject(), nullptr);
  // Kind 0 means that there is no background, the same value the first change reported as its
  // previous kind.
  EXPECT_EQ(doc->GetBackgroundKind(), 0);
}

TEST_F(TimelineDocTest, HeldImageIsReplacedWithTheCanvasContextCurrent) {
  auto* first = new C2DObjectPrimitive();
  doc->SetHeld2DObject(first);
  EXPECT_EQ(doc->GetHeld2DObject(), first);
  // The canvas context is made current for the exchange and let go afterwards, one call each.
  EXPECT_EQ(canvas.contextCalls, (std::vector<bool>{true, false}));
  canvas.contextCalls.clear();
  canvas.current = true;  // already current: left as it was
  // Handing in the object already held must keep it. The context is current already, so neither a
  // make nor a release call is expected.
  doc->SetHeld2DObject(first);
  EXPECT_EQ(doc->GetHeld2DObject(), first);
  doc->SetHeld2DObject(nullptr);
  EXPECT_EQ(doc->GetHeld2DObject(), nullptr);
  EXPECT_TRUE(canvas.contextCalls.empty());
}

TEST_F(TimelineDocTest, ImageBackgroundHasKindFourAndItsName) {
  auto* image = new C2DObjectPrimitive();
  image->SetName("Logo");
  doc->SetBackground2DObject(image, false);
  EXPECT_EQ(doc->GetBackgroundKind(), 4);
  EXPECT_EQ(doc->GetActive2DObject(), image);
  ASSERT_EQ(doc->GetUndoList()->UndoableCount(), 1u);
  // Exactly one event was counted just above, so front() is the background change. The cast then
  // confirms its type before the name is read.
  auto* event = dynamic_cast<CUndoSetBkg*>(doc->GetUndoList()->GetEvents().front());
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->GetImageName(), "Logo");
  ASSERT_TRUE(doc->GetUndoList()->Undo());
  EXPECT_EQ(doc->GetActiveObject(), nullptr);
  EXPECT_EQ(doc->GetBackgroundKind(), 0);
}

TEST_F(TimelineDocTest, WidePathGetsItsExtensionAndAnAnsiFormWhenItHasOne) {
  std::string out = "unchanged";
  // The name ends in ".k", which is not the message extension, so ".kst" is appended to the whole
  // name instead of replacing the end. The return value is false when the path has an ANSI form,
  // which is then written to out.
  EXPECT_FALSE(doc->SetWidePathName(u"C:\\Msgs\\a.k", out, true));
  EXPECT_EQ(out, "C:\\Msgs\\a.k.kst");
  EXPECT_FALSE(doc->SetWidePathName(u"C:\\Msgs\\b.kst", out, true));
  EXPECT_EQ(out, "C:\\Msgs\\b.kst");
  EXPECT_FALSE(doc->SetWidePathName(u"C:\\Msgs\\caf\u00E9\u20AC.kst", out, false));  // both in Windows-1252
  EXPECT_FALSE(doc->IsWidePathOnly());
  out = "kept";
  // These characters have no place in Windows-1252, so the result is true and out keeps its old
  // text. Only the wide path is stored.
  EXPECT_TRUE(doc->SetWidePathName(u"C:\\Msgs\\\u65E5\u672C.kst", out, false));
  EXPECT_EQ(out, "kept");
  EXPECT_TRUE(doc->IsWidePathOnly());
  EXPECT_EQ(doc->GetWidePathName(), u"C:\\Msgs\\\u65E5\u672C.kst");
  // Too long for the field: refused, nothing changes.
  EXPECT_TRUE(doc->SetWidePathName(std::u16string(300, u'a'), out, false));
  EXPECT_EQ(doc->GetWidePathName(), u"C:\\Msgs\\\u65E5\u672C.kst");
}

TEST_F(TimelineDocTest, MessageNumberOutOfRangeBecomesZero) {
  doc->SetMessageNumber(42);
  EXPECT_EQ(doc->GetMessageNumber(), 42);
  EXPECT_EQ(doc->GetActiveScene()->GetMessageNumberFromName(), "42");
  // 100000000 is the first number with nine digits, one more than fits the eight-digit message
  // names. Both it and a negative number are replaced by 0 instead of being cut or kept.
  for (int32_t bad : {100000000, -1}) {
    doc->SetMessageNumber(bad);
    EXPECT_EQ(doc->GetMessageNumber(), 0) << bad;
  }
}

// Scene properties live with the scene's global light; these give the scene one and keep its values.
class GlobalLight : public CPrimitive, public ILightElement {
public:
  GlobalLight() {
    typeId = TypeGlobalLight;
    kind = KindLight;
  }
  int32_t GetLightIndex() const override { return 0; }
  int32_t GetLightKind() const override { return 0; }
  void SetLightOff(bool) override {}
  void SwitchOff() override {}
  bool IsValidLight() const override { return true; }
};

// Creates a light only for index 0, the index GlobalLight reports, and null for everything else.
// It keeps no pointer to what it creates.
class LightFactory : public ISceneObjectFactory {
public:
  CPrimitive* CreateCamera(bool) override { return nullptr; }
  CPrimitive* CreateLight(int32_t index) override { return index == 0 ? new GlobalLight() : nullptr; }
  CPrimitive* CreateLoopObject() override { return nullptr; }
  CPrimitive* CreatePauseObject() override { return nullptr; }
  CPrimitive* CreateEventObject() override { return nullptr; }
};

// Keyed by element pointer and name together, so the same property name on two elements holds two
// values. The pointers serve as keys and are not followed.
class MapProperties : public IElementProperties {
public:
  bool GetProperty(CPrimitive* element, const std::string& name, Variant& out) override {
    auto it = values.find({element, name});
    // A missing property returns false and leaves out as the caller set it.
    if (it == values.end()) return false;
    out = it->second;
    return true;
  }
  bool SetProperty(CPrimitive* element, const std::string& name, const Variant& value) override {
    values[{element, name}] = value;
    return true;
  }
  bool RemoveProperty(CPrimitive* element, const std::string& name) override {
    return values.erase({element, name}) > 0;
  }
  bool RegisterProperty(const std::string&, int32_t, const Variant&, const std::string&, int32_t) override {
    return true;
  }
  std::map<std::pair<CPrimitive*, std::string>, Variant> values;
};

class MacroTest : public TimelineDocTest {
protected:
  // Factory and properties must be installed before the base SetUp, because constructing the
  // document already creates a scene. The macro engine can follow, as it is asked for only when a
  // macro is to run.
  void SetUp() override {
    SetSceneObjectFactory(&factory);
    SetElementProperties(&properties);
    TimelineDocTest::SetUp();
    host.macro = &macro;
  }
  // The base goes first, so the document is destroyed while factory and properties are still
  // installed. They are taken out afterwards, before these members end.
  void TearDown() override {
    TimelineDocTest::TearDown();
    SetElementProperties(nullptr);
    SetSceneObjectFactory(nullptr);
  }
  LightFactory factory;
  MapProperties properties;
  Macro macro;
};

TEST_F(MacroTest, EmbeddedMacroRunsOnlyWhenAllowed) {
  Graph().SetOnReadMacro("MsgBox \"hi\"", false);
  doc->GetActiveScene()->SetFilePath("/msgs/00000007.kst");
  // No preference is set, so the fallback applies and the macro must not run. The refusal is
  // logged with the file name, which is why the scene was given a path.
  EXPECT_FALSE(doc->RunEmbeddedMacro(0, nullptr));
  EXPECT_TRUE(macro.scripts.empty());
  ASSERT_FALSE(host.logs.empty());
  EXPECT_NE(host.logs.back().find("00000007.kst"), std::string::npos);
  EXPECT_NE(host.logs.back().find("not run"), std::string::npos);

  host.prefs[kRunEmbeddedMacrosPreference] = 1;
  // Even with the preference set, event 3 returns false and hands the engine no script; only the
  // next call with 0 adds one.
  EXPECT_FALSE(doc->RunEmbeddedMacro(3, nullptr));  // only the read event runs it
  EXPECT_TRUE(doc->RunEmbeddedMacro(0, nullptr));
  EXPECT_EQ(macro.scripts, (std::vector<std::string>{"MsgBox \"hi\""}));
  // After a successful run the canvas is asked once to apply the result to the scene's nodes.
  EXPECT_EQ(canvas.applied, 1);
  EXPECT_NE(host.logs.back().find("Running embedded macro of /msgs/00000007.kst"), std::string::npos);
}

TEST_F(MacroTest, EmbeddedMacroFailuresHaveTheirTexts) {
  host.prefs[kRunEmbeddedMacrosPreference] = 1;
  Graph().SetOnReadMacro("x", false);
  // The busy result has a message text of its own. The other failure code, below, takes its text
  // from the engine.
  macro.result = IMacroEngine::kBusy;
  EXPECT_FALSE(doc->RunEmbeddedMacro(0, nullptr));
  macro.result = 0x80020009;
  EXPECT_FALSE(doc->RunEmbeddedMacro(0, nullptr));
  EXPECT_EQ(host.messages, (std::vector<std::string>{"Embedded macro failed!\n\nAnother macro is currently executing.",
                                                     "Embedded macro failed!\n\nSyntax error"}));
  // Neither failed run may reach the step that applies changes to the nodes.
  EXPECT_EQ(canvas.applied, 0);
}

TEST_F(TimelineDocTest, ToggleWithPbuffersParksTheSceneInA16MegabyteFile) {
  Add("Title");
  FakeContext current;
  CGLContext* currentPtr = &current;
  CGLContext* alternate = nullptr;
  doc->ToggleScene(currentPtr, alternate);
  CToggleFile* file = doc->GetToggleFile();
  ASSERT_NE(file, nullptr);
  // 16 << 20 is 16777216 bytes. Capacity is the size reserved, while length counts only what the
  // scene took, so it must lie between the two bounds below.
  EXPECT_EQ(file->GetCapacity(), size_t(16) << 20);
  EXPECT_GT(file->GetLength(), 0u);
  EXPECT_LT(file->GetLength(), size_t(16) << 20);
  EXPECT_EQ(doc->GetDocumentState(), kDocWritten);  // written, nothing read back
  EXPECT_NE(Graph().FindNodeByName("Title"), nullptr);
  // The current context is released once and not made current again by this path.
  EXPECT_EQ(current.calls, (std::vector<bool>{false}));
  const size_t length = file->GetLength();

  // A second toggle starts a new file instead of appending to the old one.
  doc->ToggleScene(currentPtr, alternate);
  ASSERT_NE(doc->GetToggleFile(), nullptr);
  // Equal lengths for the same scene show that writing began anew; appending would have made the
  // file longer.
  EXPECT_EQ(doc->GetToggleFile()->GetLength(), length);
}

TEST_F(TimelineDocTest, ToggleWithoutPbuffersReadsTheSceneBackOnTheOtherContext) {
  host.pbuffers = false;
  Add("Title");
  // Given a path so that the last check can show that reading the scene back from memory leaves
  // the document's name alone.
  doc->SetPathName("/msgs/00000003.kst", false);
  FakeContext one, two;
  CGLContext* current = &one;
  CGLContext* alternate = &two;
  doc->ToggleScene(current, alternate);
  // ToggleScene takes both pointers by reference and exchanges them, so the caller's current
  // variable now names the context the scene was read back on.
  EXPECT_EQ(current, &two);
  EXPECT_EQ(alternate, &one);
  EXPECT_EQ(doc->GetDocumentState(), kDocRead);
  EXPECT_NE(Graph().FindNodeByName("Title"), nullptr);
  EXPECT_EQ(doc->GetPathName(), "/msgs/00000003.kst");
}

// A property manager whose record is one text; it notes its calls, and whether the scene was back
// when it was asked to reattach.
class NotingProperties : public IPropertyManager {
public:
  // Keeps a reference to the caller's pointer variable, not a copy of it, so that variable must
  // outlive this object.
  explicit NotingProperties(CTimelineDoc*& doc) : m_doc(doc) {}
  void Clear() override { calls.push_back("clear"); }
  void Bind(CSceneElements*) override {}
  void ReadMessageProperties(const std::string&) override {}
  void WriteMessageProperties(const std::string&) override {}
  // One method serves both directions, as usual with archives. The read note includes the text
  // itself, so the expected "read speed=42" proves that the record came through the file.
  void SerializeProperties(Archive& ar) override {
    if (ar.IsStoring()) {
      ar << record;
      calls.push_back("write");
    } else {
      ar >> record;
      calls.push_back("read " + record);
    }
  }
  void ReattachProperties() override {
    CSceneGraph* graph = m_doc ? m_doc->GetSceneGraph() : nullptr;
    // Looks for the node at the moment of the call, which turns the order of scene and properties
    // into a text the test can compare.
    calls.push_back(graph && graph->FindNodeByName("Title") ? "reattach with scene" : "reattach without scene");
  }
  std::string record = "speed=42";
  std::vector<std::string> calls;

private:
  CTimelineDoc*& m_doc;
};

TEST_F(TimelineDocTest, ToggleCarriesThePropertiesAsASectionAndReattachesThemAfterTheScene) {
  host.pbuffers = false;
  CTimelineDoc* raw = doc.get();
  NotingProperties properties(raw);
  host.properties = &properties;
  Add("Title");
  FakeContext one, two;
  CGLContext* current = &one;
  CGLContext* alternate = &two;
  doc->ToggleScene(current, alternate);
  // Taken out before the local object goes out of scope, since the document and host live on until
  // TearDown.
  host.properties = nullptr;
  // The order matters: the properties are written before they are cleared, read back next, and
  // reattached only once the nodes they belong to exist again.
  EXPECT_EQ(properties.calls,
            (std::vector<std::string>{"write", "clear", "read speed=42", "reattach with scene"}));
  // The memory file ends with a real section: found from the end under the property GUID.
  CToggleFile* file = doc->GetToggleFile();
  ASSERT_NE(file, nullptr);
  // Presents the memory file through the interface the section reader expects, so the same reader
  // can be used on it.
  CToggleSectionFile sections(*file);
  std::vector<uint8_t> payload;
  EXPECT_TRUE(ReadSerializedSection(sections, kToggleSectionGuid, &payload, ""));
  EXPECT_FALSE(payload.empty());
}

// A second scene record on the canvas side of the current channel.
CSceneElements* AddCanvasScene(CTimelineDoc& doc, const std::string& name) {
  CFrameBuffer* channel = doc.GetCurrentChannel();
  CSceneElements* active = doc.GetActiveScene();
  auto* graph = new CSceneGraph(false, &doc);
  graph->SetName(name);
  // The new record shares rasters 1 and 2 with the active scene.
  auto* record = new CSceneElements(graph, active->GetRaster(1), active->GetRaster(2));
  record->SetName(name);
  // Graph and record have to know each other, and both have to know the channel, before the record
  // is added to the scene manager.
  graph->SetRecord(record);
  graph->SetChannel(channel->GetNodeChannel());
  record->SetFrameBuffer(channel->GetNodeChannel());
  // A negative result would mean that the record was not added. kAddKeepCurrent keeps the scene
  // now shown in place; callers check that before they rely on it.
  EXPECT_GE(channel->GetCanvasSceneManager()->AddScene(record, kAddIdle | kAddKeepCurrent), 0);
  return record;
}

TEST_F(TimelineDocTest, NextSceneShowsTheOtherRecordAndTakesItsName) {
  Add("First");
  doc->SetModifiedFlag(true);  // an untouched scene would give way to the new record
  CSceneElements* first = doc->GetActiveScene();
  CSceneElements* second = AddCanvasScene(*doc, "C:\\Kesto\\Messages\\00000002.kst");
  ASSERT_EQ(doc->GetActiveScene(), first);
  ClearHints();
  doc->OnCmdMsg(kCmdNextScene, 0);
  CSceneElements* shown = doc->GetActiveScene();
  ASSERT_NE(shown, first);
  EXPECT_EQ(shown, second);
  EXPECT_EQ(doc->GetPathName(), second->GetName());
  // The title is the part of the record's name after the last separator, here a backslash.
  EXPECT_EQ(doc->GetTitle(), "00000002.kst");
  EXPECT_FALSE(doc->IsModified());  // the record's own byte
  EXPECT_EQ(canvas.recorded, (std::vector<uint32_t>{kCmdNextScene}));
  const std::vector<uint32_t> codes = canvas.Codes();
  ASSERT_GE(codes.size(), 3u);
  // Only the first three codes are fixed; more may follow. 0x10011 is hint 17 with argument 1,
  // 0x10012 is hint 18 with argument 1, and 23 announces the scene record.
  EXPECT_EQ(std::vector<uint32_t>(codes.begin(), codes.begin() + 3), (std::vector<uint32_t>{0x10011, 0x10012, 23}));
  doc->OnCmdMsg(kCmdPreviousScene, 0);
  EXPECT_EQ(doc->GetActiveScene(), first);
}

TEST_F(TimelineDocTest, ToggleSideWithAnEmptyOutputSideStaysOnTheCanvas) {
  CFrameBuffer* channel = doc->GetCurrentChannel();
  ASSERT_FALSE(channel->IsOutputSwapped());
  doc->OnCmdMsg(kCmdToggleSceneSide, 0);
  EXPECT_FALSE(channel->IsOutputSwapped());
  // The command is recorded for macros even though the side did not change.
  EXPECT_EQ(canvas.recorded, (std::vector<uint32_t>{kCmdToggleSceneSide}));
}

TEST_F(TimelineDocTest, ClosingClearsTheChannelsAndTheUndoList) {
  Add("A");
  doc->SetBackground(new CBackground(0, 0xFF, 1.0f), false);
  ClearHints();
  // Closing takes the channels, the scene and the undo list away, while the document object itself
  // lives on until TearDown. The getters then return null.
  doc->OnCloseDocument();
  EXPECT_EQ(doc->GetUndoList(), nullptr);
  EXPECT_EQ(doc->GetActiveScene(), nullptr);
  EXPECT_EQ(doc->GetSceneGraph(), nullptr);
  EXPECT_EQ(doc->GetCurrentNode(), nullptr);
  // Hint 17 came from the canvas: everyone else heard it.
  EXPECT_TRUE(canvas.hints.empty());
  ASSERT_FALSE(timeline.hints.empty());
  EXPECT_EQ(timeline.hints.front().first, uint32_t(kHintBatchBegin));
  EXPECT_FALSE(doc->IsModified());
}

// Gives each test a folder of its own. The process id and the test name in its path keep runs
// going on at the same time apart.
class MessageFileTest : public TimelineDocTest {
protected:
  void SetUp() override {
    TimelineDocTest::SetUp();
    dir = std::filesystem::temp_directory_path() /
          ("kesto-doc-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  // The document is destroyed before the folder is removed, so nothing it may hold open is deleted
  // under it.
  void TearDown() override {
    TimelineDocTest::TearDown();
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path dir;
};

TEST_F(MessageFileTest, SavedSceneOpensAgainWithItsNodes) {
  CNode* title = Add("Title");
  Add("Strap");
  doc->NotifyViews(nullptr, kHintSelectNode, title);
  doc->SetBackground(new CBackground(0, 0x123456, 1.0f), true);
  const std::string path = (dir / "00000012.kst").string();
  ASSERT_TRUE(doc->OnSaveDocument(path));
  EXPECT_EQ(doc->GetDocumentState(), kDocWritten);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_TRUE(doc->GetSaveTargetPath().empty());
  // 14 comes from selecting the title, 1 marks the start of the save and 2 its successful end.
  EXPECT_EQ(host.events, (std::vector<int32_t>{14, 1, 2}));

  // Empty the scene, then read the file back into it.
  Graph().DeleteAllNodes(20);
  doc->SetBackground(nullptr, true);
  ClearHints();
  host.events.clear();
  // A null record means the active scene, which was emptied above, so everything found from here
  // on must come from the file.
  ASSERT_TRUE(doc->OpenIntoScene(path, nullptr));
  EXPECT_EQ(doc->GetDocumentState(), kDocRead);
  ASSERT_NE(Graph().FindNodeByName("Title"), nullptr);
  ASSERT_NE(Graph().FindNodeByName("Strap"), nullptr);
  EXPECT_EQ(doc->GetCurrentNode()->GetName(), "Title");  // the stored current node, not the last one
  EXPECT_EQ(doc->GetBackgroundKind(), BkgSolid);
  auto* background = dynamic_cast<CBackground*>(doc->GetActiveObject());
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(background->colour, 0x123456u);
  EXPECT_EQ(doc->GetDocumentRecord().versionText, "5.2 (Build 77)");
  EXPECT_EQ(doc->GetPathName(), path);
  EXPECT_EQ(doc->GetTitle(), "00000012.kst");
  EXPECT_EQ(doc->GetMessagePath(), path);
  EXPECT_EQ(SceneMarks::GetDocumentPath(*doc->GetActiveScene()), path);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_TRUE(doc->IsJustLoaded());
  // Open begins, the record was read, open succeeded (and the node made current on the way).
  ASSERT_GE(host.events.size(), 3u);
  EXPECT_EQ(host.events.front(), 3);
  EXPECT_EQ(host.events.back(), 4);
  EXPECT_NE(std::find(host.events.begin(), host.events.end(), 11), host.events.end());
  const std::vector<uint32_t> codes = canvas.Codes();
  EXPECT_NE(std::find(codes.begin(), codes.end(), 0x10012u), codes.end());
}

// The document counts as being saved from the start of its save (event 1) to its end (event 2), and
// no longer once the save has returned, also when the save failed.
TEST_F(MessageFileTest, DocumentIsBeingSavedOnlyDuringItsSave) {
  Add("Title");
  EXPECT_FALSE(doc->IsBeingSaved());
  EXPECT_FALSE(CTimelineDoc::IsAnySceneDocBeingSaved());
  host.events.clear();
  host.savingAt.clear();
  ASSERT_TRUE(doc->OnSaveDocument((dir / "00000003.kst").string()));
  EXPECT_EQ(host.events, (std::vector<int32_t>{1, 2}));
  // True at both events: the flag is raised before event 1 goes out and dropped only after event
  // 2.
  EXPECT_EQ(host.savingAt, (std::vector<bool>{true, true}));
  EXPECT_FALSE(doc->IsBeingSaved());
  EXPECT_FALSE(CTimelineDoc::IsAnySceneDocBeingSaved());

  host.events.clear();
  host.savingAt.clear();
  // The parent folder does not exist, so the file cannot be created. Only the start event is sent,
  // and the flag must still be dropped on this way out.
  EXPECT_FALSE(doc->OnSaveDocument((dir / "missing" / "00000004.kst").string()));
  EXPECT_EQ(host.savingAt, (std::vector<bool>{true}));
  EXPECT_FALSE(doc->IsBeingSaved());
  EXPECT_FALSE(CTimelineDoc::IsAnySceneDocBeingSaved());
}

TEST_F(MessageFileTest, SceneWithoutCurrentNodeSelectsItsLastNodeOnRead) {
  Add("A");
  Add("B");
  const std::string path = (dir / "00000001.kst").string();
  ASSERT_TRUE(doc->OnSaveDocument(path));
  // Nothing was selected before the save, so the file names no current node. Reading it then falls
  // back to the last node, B.
  Graph().DeleteAllNodes(20);
  ASSERT_TRUE(doc->OpenIntoScene(path, nullptr));
  ASSERT_NE(doc->GetCurrentNode(), nullptr);
  EXPECT_EQ(doc->GetCurrentNode()->GetName(), "B");
}

// Binary mode keeps the bytes as they are, so two results can be compared to show that a file was
// not changed.
std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A set, because the order in which a directory lists its entries is not defined.
std::set<std::string> NamesIn(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// A save that cannot finish (here the file size limit stands for a full disk) leaves the old message
// whole and no temporary file behind, and says why.
TEST_F(MessageFileTest, SaveThatCannotFinishLeavesTheOldMessageWhole) {
  Add("Title");
  const std::filesystem::path path = dir / "00000007.kst";
  ASSERT_TRUE(doc->OnSaveDocument(path.string()));
  const std::string old = ReadAll(path);
  // The extra nodes must make the new file more than 64 bytes longer than the old one; otherwise
  // the save would fit below the limit set further down.
  for (int i = 0; i < 40; ++i) Add("Node " + std::to_string(i));
  host.messages.clear();

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default this signal ends the process when a write passes the limit. Ignored, the write
  // fails with an error that the save can report.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays, so the old value can be put back without
  // special rights.
  small.rlim_cur = old.size() + 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked later, so no assertion can leave the test before the limit and
  // the signal handler are restored.
  const bool ok = doc->OnSaveDocument(path.string());
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_FALSE(ok);
  EXPECT_EQ(ReadAll(path), old);
  // The set lists every file in the folder, so a leftover temporary file would show up here.
  EXPECT_EQ(NamesIn(dir), std::set<std::string>{"00000007.kst"});
  ASSERT_FALSE(host.messages.empty());
  EXPECT_NE(host.messages.back().find("File too large"), std::string::npos) << host.messages.back();
}

// Temporary files of a writer that was killed go with the next save; a running writer's stay.
TEST_F(MessageFileTest, SaveRemovesTheTemporaryFilesOfKilledWriters) {
  // Yields the id of a process that is certainly gone. The child uses _exit so that it runs none
  // of the parent's exit handlers, and waitpid collects it, since an uncollected child would keep
  // its id in use.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  // A temporary name consists of a dot, the message name, the writer's process id, a number and
  // ".tmp". The save can thus tell which message and which process a leftover belongs to.
  const std::string dead = ".00000008.kst." + std::to_string(child) + ".1.tmp";
  const std::string running = ".00000008.kst." + std::to_string(::getpid()) + ".999.tmp";
  const std::string other = ".00000009.kst." + std::to_string(child) + ".1.tmp";
  for (const std::string& name : {dead, running, other}) std::ofstream(dir / name) << "fragment";
  Add("Title");
  ASSERT_TRUE(doc->OnSaveDocument((dir / "00000008.kst").string()));
  // Only the leftover of the dead writer for this very message is gone. The test's own process is
  // running, so that file stays, and the one for message 00000009 stays although its writer is
  // dead.
  EXPECT_EQ(NamesIn(dir), (std::set<std::string>{"00000008.kst", running, other}));
}

TEST_F(MessageFileTest, SavingOverAFolderSaysSo) {
  std::filesystem::create_directories(dir / "00000010.kst");
  EXPECT_FALSE(doc->OnSaveDocument((dir / "00000010.kst").string()));
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_NE(host.messages[0].find("is a folder"), std::string::npos) << host.messages[0];
  // The failed save must neither remove nor replace the folder.
  EXPECT_TRUE(std::filesystem::is_directory(dir / "00000010.kst"));
}

TEST_F(MessageFileTest, FailedOpenReportsAndLeavesTheDocumentIdle) {
  const std::string missing = (dir / "00000099.kst").string();
  EXPECT_FALSE(doc->OpenIntoScene(missing, nullptr));
  EXPECT_EQ(doc->GetDocumentState(), kDocIdle);
  // 3 marks the start of an open and 5 its failure; a successful open ends with 4 instead.
  EXPECT_EQ(host.events, (std::vector<int32_t>{3, 5}));
  EXPECT_EQ(host.messages.size(), 1u);

  // A file of a newer version: bad schema, reported the same way.
  const std::string newer = (dir / "00000098.kst").string();
  {
    // The inner block closes archive and stream before the file is opened for reading. Flush moves
    // the buffered value into the stream while that is still open.
    FileStream stream(newer, FileStream::write);
    Archive ar(stream, Archive::store);
    ar << LONG(18);
    ar.Flush();
  }
  host.events.clear();
  EXPECT_FALSE(doc->OpenIntoScene(newer, nullptr));
  EXPECT_EQ(host.events, (std::vector<int32_t>{3, 5}));
}

TEST_F(MessageFileTest, OpenIntoAnotherSceneRecordLeavesTheActiveOneAlone) {
  Add("Active");
  doc->SetModifiedFlag(true);  // an untouched scene would give way to the new record
  CSceneElements* active = doc->GetActiveScene();
  CSceneElements* other = AddCanvasScene(*doc, "other");
  CSceneGraph* graph = other->GetSceneGraph();

  const std::string path = (dir / "00000005.kst").string();
  ASSERT_TRUE(doc->OnSaveDocument(path));
  // The file holds the active scene's node, so after the read both graphs contain a node named
  // "Active". The active record must stay the one shown, with its own node still in place.
  ASSERT_TRUE(doc->OpenIntoScene(path, other));
  EXPECT_NE(graph->FindNodeByName("Active"), nullptr);
  EXPECT_EQ(doc->GetActiveScene(), active);
  EXPECT_NE(active->GetSceneGraph()->FindNodeByName("Active"), nullptr);
}

}  // namespace
}  // namespace kesto
