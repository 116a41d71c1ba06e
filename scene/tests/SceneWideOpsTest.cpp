// Operations over a whole scene: timeline scaling, look-ups by element type, stretching the camera and
// the global light, the global-GPI warning for pauses, the rename dialog, and the walks over its text
// windows and free-running media, and the canvas's labels of its text-window frames.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "SceneGraphFakes.h"
#include "platform/Prompt.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/SceneObjectFactory.h"
#include "scene/TextFrameOverlay.h"

namespace kesto::testing {
namespace {

// Nodes of the default transition by their in- and out-frames; the element type 7 for all but one.
struct WideScene : ::testing::Test {
  // Appends the node to the fixture's list, so its index there matches the number in its name and
  // serves as the index for Span. The caller gets the raw node and never deletes it.
  CNode* Add(int32_t in, int32_t out, int32_t type = 7, CNode* parent = nullptr) {
    auto* node = new CNode(new FakeElement(type), &scene, true);
    node->SetName("n" + std::to_string(nodes.size()));
    scene.AddNode(node, parent, -1, true);
    node->GetAnimation();  // frames and keys go into the default transition
    node->SetInFrame(in, false);
    node->SetOutFrame(out, false, false);
    nodes.push_back(node);
    return node;
  }
  // Returns the in- and out-frame as one pair, so a single comparison catches a change to either
  // end and a failure prints both.
  std::pair<int32_t, int32_t> Span(size_t i) const { return {nodes[i]->GetInFrame(), nodes[i]->GetOutFrame()}; }

  SceneServicesGuard services;
  FakeSceneChannel channel;  // outlives the scene that may point at it
  CSceneGraph scene{false, nullptr};
  std::vector<CNode*> nodes;
};

// The old end is 100 and the new one 200, so the factor is 2: the second node goes from 20 to 40
// and from 60 to 120. The in-frame moves because kScaleMove is given.
TEST_F(WideScene, MovingDoublesEveryFrameWhenTheEndDoubles) {
  Add(0, 100);
  Add(20, 60);
  ASSERT_TRUE(scene.ScaleTimeline(200, 0, CSceneGraph::kScaleMove, false));
  EXPECT_EQ(Span(0), std::make_pair(0, 200));
  EXPECT_EQ(Span(1), std::make_pair(40, 120));
  EXPECT_FALSE(scene.IsScalingTimeline());
  EXPECT_FLOAT_EQ(scene.GetScaleFactor(), 2.0f);
}

// Frames past the start keep their scaled distance from it: 60 becomes 50 + 10 * 1.5 = 65, 80
// becomes 50 + 30 * 1.5 = 95, and 100 lands on the new end 125. Frame 10 lies before the start and
// stays.
TEST_F(WideScene, RelativeScalingKeepsFramesUpToTheStart) {
  Add(10, 100);
  Add(60, 80);
  // Old end 100, start 50, new end 125: factor 1.5.
  ASSERT_TRUE(scene.ScaleTimeline(125, 50, CSceneGraph::kScaleMove | CSceneGraph::kScaleRelative, false));
  EXPECT_EQ(Span(0), std::make_pair(10, 125));
  EXPECT_EQ(Span(1), std::make_pair(65, 95));
}

// The factor is 50 / 100 = 0.5, so the out-frame 33 gives 16.5, a value that tells rounding to the
// nearest frame from plain truncation, which would give 16.
TEST_F(WideScene, WithoutMoveTheOutFrameIsScaledAndRounded) {
  Add(0, 100);
  Add(0, 33);
  ASSERT_TRUE(scene.ScaleTimeline(50, 0, 0, false));
  EXPECT_EQ(Span(1), std::make_pair(0, 17));  // trunc(16.5 + 0.5)
}

// Nothing is multiplied in this mode: the node from 30 to 40 keeps its in-frame, and its out-frame
// jumps straight to 150. A factor of 1.5 would have put it at 60.
TEST_F(WideScene, ExtendingTheEndReachesTheNewEndFromNodesThatStartBeforeIt) {
  Add(0, 100);
  Add(30, 40);
  ASSERT_TRUE(scene.ScaleTimeline(150, 0, CSceneGraph::kScaleExtendEnd, false));
  EXPECT_EQ(Span(1), std::make_pair(30, 150));
}

// All rows run on the same scene, so each one relies on the refusals before it having left the
// node at 0 to 100. No node is ever selected here, which makes the selection row empty. In the
// last row the old end equals the start, so the relative factor (200 - 100) / (100 - 100) would
// divide by zero.
TEST_F(WideScene, RefusalsChangeNothing) {
  Add(0, 100);
  struct Case {
    const char* what;
    int32_t newEnd, start, flags;
  } cases[] = {
      {"no new end", 0, 0, CSceneGraph::kScaleMove},
      {"empty selection", 200, 0, CSceneGraph::kScaleSelection | CSceneGraph::kScaleMove},
      {"old end at the start", 200, 100, CSceneGraph::kScaleMove | CSceneGraph::kScaleRelative},
  };
  for (const Case& c : cases) {
    // The row's text is streamed into the failure message, since the line number alone would not
    // tell which row failed.
    EXPECT_FALSE(scene.ScaleTimeline(c.newEnd, c.start, c.flags, false)) << c.what;
    EXPECT_EQ(Span(0), std::make_pair(0, 100)) << c.what;
  }
  EXPECT_FALSE(scene.ScaleTimelineTo(100, 100, false));
}

// The selected node ends at 50, so the factor is 100 / 50 = 2 and it moves from 10 to 20 and from
// 50 to 100. Measured against the scene's end of 100 the factor would be 1 and nothing would move.
TEST_F(WideScene, TheSelectionScalesByItsOwnEnd) {
  Add(0, 100);
  Add(10, 50);
  scene.Select(nodes[1]);
  ASSERT_TRUE(scene.ScaleTimeline(100, 0, CSceneGraph::kScaleSelection | CSceneGraph::kScaleMove, false));
  EXPECT_EQ(Span(0), std::make_pair(0, 100));
  EXPECT_EQ(Span(1), std::make_pair(20, 100));
}

// The search goes on after the node passed in, and null starts it at the beginning. The ordinal
// counts from 1 among nodes of the wanted type only, so the third node reports 2. It is set to 0
// when nothing is found, and a caller must not expect its old value to survive.
TEST_F(WideScene, NodesOfATypeAreFoundInIdOrderWithTheirPlace) {
  Add(0, 10, 14);
  Add(0, 10, 7);
  Add(0, 10, 14);
  // The look-up takes the type by pointer, so the values need named variables.
  const int32_t clip = 14, none = 99;
  int32_t ordinal = -1;
  EXPECT_EQ(scene.GetNextNodeOfType(&clip, nullptr, &ordinal), nodes[0]);
  EXPECT_EQ(ordinal, 1);
  EXPECT_EQ(scene.GetNextNodeOfType(&clip, nodes[0], &ordinal), nodes[2]);
  EXPECT_EQ(ordinal, 2);
  EXPECT_EQ(scene.GetNextNodeOfType(&clip, nodes[2], &ordinal), nullptr);
  EXPECT_EQ(ordinal, 0);
  EXPECT_EQ(scene.GetNextNodeOfType(&none, nullptr, &ordinal), nullptr);
  EXPECT_EQ(ordinal, 0);
}

// Stands in for the board's table: GPI 5 maps to the global GPI 12 and every other number to 0,
// which means no global GPI. Clock checks are only counted.
class FakeGlobalGpis : public IGlobalGpiTable {
public:
  bool HasGlobalGpiTable() const override { return present; }
  int32_t GetGlobalGPI(int32_t gpi) const override { return gpi == 5 ? 12 : 0; }
  void CheckClockGlobalGpiUse(CPrimitive&) override { ++clocks; }
  bool present = true;
  int clocks = 0;
};

// Both pauses sit on the same node and differ in frame and GPI, so the single warning must name
// frame 30 and GPI 5. The clock node is handed to the table's own check instead of being examined
// for pauses.
TEST_F(WideScene, PausesOnAGlobalGpiAreWarnedOfAtTheirKeyFrames) {
  scene.SetChannel(&channel);
  CNode* waits = Add(0, 100, 28);  // an event element holds the pauses
  ASSERT_TRUE(waits->SetPause(30, 1, 3, 5));  // GPI 5 is a global GPI
  ASSERT_TRUE(waits->SetPause(60, 1, 3, 6));  // GPI 6 is not
  Add(0, 50, 16);                              // a clock checks its own actions
  ScriptedPrompt prompt;
  SetPrompt(&prompt);
  FakeGlobalGpis gpis;
  SetGlobalGpiTable(&gpis);
  scene.CheckGpiPauses();
  // This has to be an ASSERT, because the next lines index the first entry.
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].text, "Use of GPI 5 for pause at frame 30 may yield unexpected results");
  EXPECT_EQ(prompt.Asked()[0].caption, "Global GPI Conflict!");
  EXPECT_EQ(gpis.clocks, 1);
  // Without the board's table nothing is looked at.
  gpis.present = false;
  scene.CheckGpiPauses();
  // The prompt keeps its earlier entries, so a size that is still 1 means the second check asked
  // nothing.
  EXPECT_EQ(prompt.Asked().size(), 1u);
  // The table and the prompt are locals of this test reached through global pointers, so both
  // pointers are cleared before the locals go out of scope.
  SetGlobalGpiTable(nullptr);
  SetPrompt(nullptr);
  scene.SetChannel(nullptr);
}

// Answers the rename dialog without a user. The text parameter carries the old name in and the new
// name out, so Run must record it before overwriting it with the answer.
class ScriptedEntry : public IStringEntryDialog {
public:
  bool Run(const std::string& prompt, size_t maxLength, std::string& text) override {
    seenPrompt = prompt;
    seenText = text;
    seenMax = maxLength;
    text = answer;
    return accept;
  }
  bool accept = true;
  std::string answer, seenPrompt, seenText;
  size_t seenMax = 0;
};

// Covers three outcomes in sequence: a free name renames, a name already in use fails with a
// message, and a cancelled entry returns false. The later calls use "Slide" because the first one
// has already renamed "Move".
TEST_F(WideScene, TheRenameDialogRenamesOrSaysWhyNot) {
  scene.GetTransformEvent("Move", true, false);
  scene.GetTransformEvent("Taken", true, false);
  ScriptedPrompt prompt;
  SetPrompt(&prompt);
  ScriptedEntry entry;
  entry.answer = "Slide";
  EXPECT_TRUE(scene.RunRenameTransitionDialog("Move", entry));
  EXPECT_EQ(entry.seenPrompt, "New name for selected transition:");
  EXPECT_EQ(entry.seenText, "Move");
  EXPECT_EQ(entry.seenMax, 256u);
  EXPECT_TRUE(scene.HasTransformEvent("Slide"));
  entry.answer = "Taken";
  EXPECT_FALSE(scene.RunRenameTransitionDialog("Slide", entry));
  // Calling back() on an empty vector is undefined, so the test stops here if no message was
  // shown.
  ASSERT_FALSE(prompt.Asked().empty());
  EXPECT_EQ(prompt.Asked().back().text, "Could not Rename Transition");
  entry.accept = false;
  EXPECT_FALSE(scene.RunRenameTransitionDialog("Slide", entry));
  EXPECT_TRUE(scene.HasTransformEvent("Slide"));
  SetPrompt(nullptr);
}

// A text window that writes down what the scene's walks ask of it.
class LoggingWindow : public FakeElement, public ITextWindowElement {
public:
  // The kind doubles as the window's tag in the log, so tests give each window a different kind to
  // tell them apart. The log is held by reference and shared, which makes the order of calls
  // across windows visible.
  LoggingWindow(int32_t kind, std::string& log) : FakeElement(TypeWindow2D, KindTextWindow), m_kind(kind), m_log(log) {}
  int32_t GetTextWindowKind() const override { return m_kind; }
  void ClearThreadData() override { Note("clear"); }
  void ApplyThreadData() override { Note("apply"); }
  void ShowScrollBars(bool playout) override { Note(playout ? "out" : "canvas"); }
  void UpdateScrollBars() override { Note("bars"); }
  void HideScrollBars() override { Note("hide"); }
  bool IsRefreshPending() const override { return pending; }
  void Refresh() override { Note("refresh"); }
  // A trailing star marks the window that the scene passed as the current one.
  void DrawFrame(ITextFramePainter&, const std::string& label, bool current) override {
    Note(("frame:" + label + (current ? "*" : "")).c_str());
  }
  void DrawFrameLabel(ITextFramePainter& dc, const std::string& label) override {
    Note(("label:" + label).c_str());
    // Also draws through the painter, so a test can see that the scene handed over its own overlay
    // and not just that the window was called.
    dc.DrawText(RECT{0, 0, 10, 10}, label, 0);
  }
  bool pending = false;

private:
  // Writes the kind, the call and a space, for example "3apply ". Expected strings therefore end
  // in a space.
  void Note(const char* what) { m_log += std::to_string(m_kind) + what + " "; }
  int32_t m_kind;
  std::string& m_log;
};

// The free-running flag is fixed per element, which lets a test put the same media type in the
// scene both with and without it.
class FreeMedia : public FakeElement, public IFreeRunningMedia {
public:
  FreeMedia(int32_t type, bool freeRunning) : FakeElement(type, Kind2DCharacter), m_free(freeRunning) {}
  bool IsFreeRunning() const override { return m_free; }

private:
  bool m_free;
};

struct WindowScene : WideScene {
  // Gives every element ten frames in the default transition and adds it to the same list as Add,
  // so indices and name numbers run on across both helpers.
  CNode* AddElement(CPrimitive* element) {
    auto* node = new CNode(element, &scene, true);
    node->SetName("e" + std::to_string(nodes.size()));
    scene.AddNode(node, nullptr, -1, true);
    node->GetAnimation()->SetDuration(10);
    nodes.push_back(node);
    return node;
  }
  LoggingWindow* AddWindow(int32_t kind) {
    auto* window = new LoggingWindow(kind, log);
    AddElement(window);
    return window;
  }
  std::string log;
};

// The expected strings pin down how the flags combine: thread data is applied only when both
// arguments of PrepTemplates are true, and it follows the scroll bars window by window, not in a
// second walk. The plain node between the two windows must be skipped.
TEST_F(WindowScene, TextWindowWalksReachEveryWindowInNodeOrder) {
  LoggingWindow* text = AddWindow(0);
  Add(0, 10);  // no window
  LoggingWindow* clock = AddWindow(3);
  struct Case {
    std::function<void()> walk;
    const char* heard;
  } cases[] = {
      {[&] { scene.PrepTemplates(true, true); }, "0out 0apply 3out 3apply "},
      {[&] { scene.PrepTemplates(true, false); }, "0out 3out "},
      {[&] { scene.PrepTemplates(false, true); }, "0canvas 3canvas "},
      {[&] { scene.PrepTemplatesDirect(true); }, "0apply 3apply "},
      {[&] { scene.PrepTemplatesDirect(false); }, "0clear 3clear "},
      {[&] { scene.ActivateTextWindows(true); }, "0bars 3bars "},
      {[&] { scene.ActivateTextWindows(false); }, "0hide 3hide "},
      {[&] { scene.RefreshTextWindows(); }, "3refresh "},
  };
  // Only the RefreshTextWindows row depends on this: window 0 has nothing pending and must stay
  // out of that row's log.
  clock->pending = true;
  for (const Case& c : cases) {
    log.clear();
    c.walk();
    EXPECT_EQ(log, c.heard);
  }
  // The play side's end of playback drops every window's thread data.
  log.clear();
  scene.ClearTextWindowThreadData();
  EXPECT_EQ(log, "0clear 3clear ");
  EXPECT_EQ(scene.GetNextTextWindow(nullptr, false), text);
  EXPECT_EQ(scene.GetNextTextWindow(text, false), clock);
  EXPECT_EQ(scene.GetNextTextWindow(clock, false), nullptr);
}

// Kind 3 counts as a clock, kinds 4 and 5 as timers, and kind 1 as neither. The argument limits
// the count to active windows, so switching off kind 5 lowers the timers from 2 to 1 only when it
// is true.
TEST_F(WindowScene, ClocksAndTimersAreCountedByKindAndActivity) {
  AddWindow(3);
  AddWindow(4);
  LoggingWindow* down = AddWindow(5);
  AddWindow(1);
  EXPECT_EQ(scene.CountClockWindows(false), 1);
  EXPECT_EQ(scene.CountTimerWindows(false), 2);
  down->SetActive(false, false);
  EXPECT_EQ(scene.CountTimerWindows(true), 1);
  EXPECT_EQ(scene.CountTimerWindows(false), 2);
  EXPECT_TRUE(scene.HasActiveClockOrTimerWindows());
  for (CNode* n : nodes) n->GetPrimitive()->SetActive(false, false);
  EXPECT_FALSE(scene.HasActiveClockOrTimerWindows());
  EXPECT_EQ(scene.CountClockWindows(false), 1);
}

// Each step removes one reason for the answer to be true, so the order matters: first the movie
// reaches its last frame, then the flipbook is switched off, then the movie stops holding its last
// frame.
TEST_F(WindowScene, PlayingMediaAreActiveFreeRunningAndUnfinished) {
  constexpr int32_t kMovie = 27, kFlipbook = 19;
  CNode* fixed = AddElement(new FreeMedia(kMovie, false));
  CNode* movie = AddElement(new FreeMedia(kMovie, true));
  CNode* flipbook = AddElement(new FreeMedia(kFlipbook, true));
  EXPECT_TRUE(scene.HasPlayingMedia());
  // A movie that keeps to the scene's frames never counts; the others stop counting at their end or when
  // switched off.
  CNodeAnimation* played = movie->GetActiveAnimation();
  played->SetPlayFrame(played->GetLastFrame());
  EXPECT_TRUE(scene.HasPlayingMedia());  // the flipbook still runs
  flipbook->GetPrimitive()->SetActive(false, false);
  EXPECT_TRUE(scene.HasPlayingMedia()) << "a movie holding its last frame never finishes";
  played->SetHoldLastFrame(false);
  EXPECT_FALSE(scene.HasPlayingMedia());
  // Rewinding the media that is not free-running gives it frames left to play, and it still must
  // not count.
  fixed->GetActiveAnimation()->SetPlayFrame(0);
  EXPECT_FALSE(scene.HasPlayingMedia());

  // Flipbooks by their place in node order.
  CNode* second = AddElement(new FreeMedia(kFlipbook, false));
  // Places count from 0 over flipbooks only, so the movies ahead of them do not shift the index.
  // An inactive flipbook and one that is not free-running both keep their place.
  EXPECT_EQ(scene.GetFlipbook(0), flipbook->GetPrimitive());
  EXPECT_EQ(scene.GetFlipbook(1), second->GetPrimitive());
  EXPECT_EQ(scene.GetFlipbook(2), nullptr);
  EXPECT_EQ(scene.GetFlipbook(-1), nullptr);
}

// A clip that notes its cues into a shared log; "M" clips play on the Matrox player.
class ChainClip : public FakeElement, public ISceneClip {
public:
  ChainClip(std::string name, bool matrox, int32_t port, std::string& log)
      : FakeElement(14, KindClip), m_name(std::move(name)), m_matrox(matrox), m_port(port), m_log(log) {}
  bool IsOnMatroxPlayer() const override { return m_matrox; }
  int32_t GetClipPort() const override { return m_port; }
  // The cast holds because every clip these tests add is a ChainClip; a null next stays null. The
  // parameter hides the member of the same name, hence the explicit this.
  void SetNextSceneClip(ISceneClip* next) override { this->next = static_cast<ChainClip*>(next); }
  void CueOnDevice() override { m_log += m_name + " "; }
  // A marker that differs from both a real clip and null, since null is what the last clip of the
  // chain receives. It is only compared and must never be dereferenced.
  ChainClip* next = reinterpret_cast<ChainClip*>(1);  // never chained yet

private:
  std::string m_name;
  bool m_matrox;
  int32_t m_port;
  std::string& m_log;
};

// Clips are added out of play order so that sorting shows: in-frame decides first, then id, giving
// early (10), tied (10), late (50). On port 2 early beats late and is the one cued. The clip m0
// starts before all of them at 5 but plays on the Matrox player, so it is neither chained nor
// cued.
TEST_F(WindowScene, ClipsChainByInFrameAndTheEarliestOfEachPortIsCued) {
  auto clip = [&](const char* name, bool matrox, int32_t port, int32_t in) {
    auto* element = new ChainClip(name, matrox, port, log);
    CNode* node = AddElement(element);
    node->SetInFrame(in, false);
    return element;
  };
  ChainClip* late = clip("late", false, 2, 50);
  ChainClip* m1 = clip("m1", true, 1, 40);
  ChainClip* early = clip("early", false, 2, 10);
  ChainClip* tied = clip("tied", false, 1, 10);  // same in-frame as early, later id
  ChainClip* m2 = clip("m2", true, 1, 40);       // same in-frame as m1, later id
  ChainClip* m0 = clip("m0", true, 1, 5);
  ASSERT_TRUE(scene.PrepareClipChain());
  EXPECT_EQ(scene.GetFirstClipElement(), early);
  EXPECT_EQ(early->next, tied);
  EXPECT_EQ(tied->next, late);
  EXPECT_EQ(late->next, nullptr);
  EXPECT_EQ(m1->next, reinterpret_cast<ChainClip*>(1)) << "Matrox clips stay out of the chain";
  EXPECT_EQ(log, "tied early ") << "port 1 before port 2, the earliest of each";

  // The Matrox clips in play order: a clip at the same in-frame as the one before is never found.
  EXPECT_EQ(scene.FindNextClip(nullptr), m0->GetNode());
  // From m0 at 5 the next later in-frame is 40, shared by m1 and m2, and the lower id wins. From
  // m1 the search needs an in-frame above 40, so it returns null and never reaches m2.
  EXPECT_EQ(scene.FindNextClip(m0->GetNode()), m1->GetNode());
  EXPECT_EQ(scene.FindNextClip(m1->GetNode()), nullptr);
  EXPECT_EQ(scene.FindNextClip(m2->GetNode()), nullptr);
  // After a node that is no clip every Matrox clip is a candidate.
  EXPECT_EQ(scene.FindNextClip(Add(0, 10)), m0->GetNode());

  // Without chained clips the scene has no first clip and cues nothing.
  CSceneGraph matroxOnly{false, nullptr};
  // Needs a scene of its own, because the fixture's scene already holds clips that are chained.
  auto* only = new CNode(new ChainClip("m", true, 1, log), &matroxOnly, true);
  matroxOnly.AddNode(only, nullptr, -1, true);
  log.clear();
  ASSERT_TRUE(matroxOnly.PrepareClipChain());
  EXPECT_EQ(matroxOnly.GetFirstClipElement(), nullptr);
  EXPECT_EQ(log, "");
}

// The canvas's overlay as the scene's frame pass asks it.
class RecordingOverlay : public ITextFrameOverlay {
public:
  // Font changes are written to one string in call order, so a test can check that the caption
  // font is selected once and put back afterwards.
  bool UseCaptionFont() override {
    fonts += "caption ";
    return true;
  }
  void RestoreFont() override { fonts += "restored "; }
  void DrawText(const RECT&, const std::string& text, uint32_t) override { texts.push_back(text); }
  bool HasDocument() const override { return document; }
  bool AreTextWindowFramesShown() const override { return frames; }
  bool HasKeyboardFocus() const override { return focus; }
  CNode* GetCurrentTextWindowNode() const override { return current; }
  void SetCurrentWindowMarker(bool on) override { marked = on; }
  void UpdateStatusText() override { ++statusUpdates; }

  // Every condition starts out met, so a test switches off just the one it is about. The marker
  // starts on, which makes it visible when the scene clears it.
  bool document = true, frames = true, focus = true, marked = true;
  CNode* current = nullptr;
  int statusUpdates = 0;
  std::string fonts;
  std::vector<std::string> texts;
};

// Window e0 covers only the first ten frames and e1 is moved to 20 to 30, so frame 5 shows the
// first alone and frame 25 the second alone.
TEST_F(WindowScene, TheFramePassLabelsTheWindowsOnScreenAndMarksTheEditedOne) {
  scene.SetChannel(&channel);
  AddWindow(0);
  AddWindow(1);
  nodes[1]->SetInFrame(20, false);
  nodes[1]->SetOutFrame(30, false, false);
  RecordingOverlay dc;
  dc.current = nodes[0];

  ASSERT_TRUE(scene.DrawTextWindowOutlines(dc, 5));
  EXPECT_EQ(log, "0frame:e0* ") << "only the window whose span holds the frame keeps its label";
  EXPECT_TRUE(dc.marked) << "the edited window has the keys";
  EXPECT_EQ(dc.statusUpdates, 1);
  log.clear();
  // The label pass selects the caption font around its drawing and passes no current window, so
  // its log entry carries no star.
  ASSERT_TRUE(scene.DrawTextWindowLabels(dc, 25));
  EXPECT_EQ(log, "1label:e1 ");
  EXPECT_EQ(dc.fonts, "caption restored ");
  EXPECT_EQ(dc.texts, std::vector<std::string>{"e1"});

  // Without the keys the marker goes, though the edited window is still the current one.
  dc.focus = false;
  log.clear();
  ASSERT_TRUE(scene.DrawTextWindowOutlines(dc, 25));
  EXPECT_FALSE(dc.marked);
  // No star here: the current window is e0, which is off screen at frame 25.
  EXPECT_EQ(log, "1frame:e1 ");
}

// A missing channel or document makes the pass return false, while frames that are switched off
// are a normal state and return true. In each case nothing may be drawn and the marker must keep
// its value.
TEST_F(WindowScene, TheFramePassDrawsNothingWithoutAChannelADocumentOrTheFrames) {
  AddWindow(0);
  struct Case {
    const char* why;
    bool channel, document, frames, answer;
  } cases[] = {
      {"no channel", false, true, true, false},
      {"no document", true, false, true, false},
      {"frames switched off", true, true, false, true},
  };
  for (const Case& c : cases) {
    scene.SetChannel(c.channel ? &channel : nullptr);
    // A new overlay per row resets the marker and the recorded texts, so one row cannot hide or
    // cause a failure in the next.
    RecordingOverlay dc;
    dc.document = c.document;
    dc.frames = c.frames;
    log.clear();
    EXPECT_EQ(scene.DrawTextWindowOutlines(dc, 0), c.answer) << c.why;
    EXPECT_EQ(scene.DrawTextWindowLabels(dc, 0), c.answer) << c.why;
    EXPECT_EQ(log, "") << c.why;
    EXPECT_TRUE(dc.texts.empty()) << c.why;
    EXPECT_TRUE(dc.marked) << c.why << ": the marker is left alone";
  }
  scene.SetChannel(nullptr);
}

}  // namespace
}  // namespace kesto::testing
