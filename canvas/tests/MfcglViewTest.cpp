/*
 * Puts the canvas view through its life against fake hosts: construction, window creation, first
 * update, playback stops, commands and destruction. The tests on the kernel objects and the macro
 * recorder install the view host themselves and make a bare view, while the later ones take the
 * view, document, channel and host from the canvas fixture. Fakes append to a shared log, so the
 * tests can compare the order of calls as well as their effect. A test usually sets a flag or
 * event to the opposite of what it expects, then acts, so an untouched value cannot pass for a
 * result.
 */
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <ostream>
#include <string>
#include <vector>

#include "canvas/tests/CanvasFixture.h"
#include "document/UndoList.h"
#include "outside/velmar2dcg/Velmar2dCGWnd.h"
#include "text2d/Window2D.h"
#include "platform/Timer.h"
#include "playout/tests/ChannelFakes.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/SceneGraph.h"

namespace kesto::canvas_testing {
namespace {

using channel_testing::PutQuadScene;

// ---- the two kernel objects ----

struct TimerCase {
  const char* name;
  bool waitableTimers;  // all three entry points found
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const TimerCase& c, std::ostream* os) { *os << c.name; }

// Runs one test body for both kinds of render timer. The views are made in the test itself,
// because the lookup of the timer functions has to be chosen before construction.
class RenderTimerKind : public ::testing::TestWithParam<TimerCase> {
protected:
  void SetUp() override {
    canvas::SetViewHost(&host);
    if (!GetParam().waitableTimers) {
      // An incomplete set must count as no timers at all: with create and set present but cancel
      // null, the view has to fall back to an event.
      canvas::SetWaitableTimerLookup([] {
        // Value initialisation nulls all the entries, so the one that is not assigned below stays
        // null.
        WaitableTimerEntries entries = {};
        entries.create = &CreateWaitableTimerA;
        entries.set = &SetWaitableTimer;  // the cancel entry is missing
        return entries;
      });
    }
  }
  void TearDown() override {
    // Host and lookup are set outside the view object, so both are undone here, or the next test
    // would inherit the incomplete lookup and a pointer to a destroyed host.
    canvas::SetWaitableTimerLookup(nullptr);
    canvas::SetViewHost(nullptr);
  }
  FakeViewHost host;
};

TEST_P(RenderTimerKind, ConstructionMakesAnAutoResetRenderTimerAndASignalledManualPlayingEvent) {
  auto view = CMfcglView::CreateObject();
  EXPECT_EQ(view->HasWaitableTimers(), GetParam().waitableTimers);

  // Named events and timers share one namespace, and opening a name as the wrong type fails.
  // Trying both types therefore shows which kind the view made: one handle is valid and the other
  // null.
  HANDLE asTimer = OpenWaitableTimerA(SYNCHRONIZE, FALSE, CMfcglView::kRenderTimerName);
  HANDLE asEvent = OpenEventA(SYNCHRONIZE, FALSE, CMfcglView::kRenderTimerName);
  EXPECT_EQ(asTimer != nullptr, GetParam().waitableTimers);
  EXPECT_EQ(asEvent != nullptr, !GetParam().waitableTimers);
  // Either way its users take one signal per set.
  ASSERT_TRUE(SetEvent(view->GetRenderTimer()));
  // A zero timeout only polls. The first wait uses up the signal, so the second one times out.
  EXPECT_EQ(WaitForSingleObject(view->GetRenderTimer(), 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(view->GetRenderTimer(), 0), WAIT_TIMEOUT);

  HANDLE playing = OpenEventA(SYNCHRONIZE, FALSE, CMfcglView::kPlayingEventName);
  ASSERT_NE(playing, nullptr);
  EXPECT_EQ(WaitForSingleObject(playing, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(playing, 0), WAIT_OBJECT_0);  // manual reset: still signalled
  // The handle opened by name refers to the same kernel object, so a change made through the view
  // shows up in waits on it.
  view->SetPlayingEvent(false);
  EXPECT_EQ(WaitForSingleObject(playing, 0), WAIT_TIMEOUT);
  view->SetPlayingEvent(true);
  EXPECT_EQ(WaitForSingleObject(playing, 0), WAIT_OBJECT_0);

  // A named object lives until its last handle is closed. These handles must go before the view
  // does, or the checks on free names below would still find the objects.
  for (HANDLE handle : {asTimer, asEvent, playing})
    if (handle) CloseHandle(handle);
  view.reset();
  // The view closed both: the names are free again.
  EXPECT_EQ(OpenEventA(SYNCHRONIZE, FALSE, CMfcglView::kPlayingEventName), nullptr);
  EXPECT_EQ(OpenEventA(SYNCHRONIZE, FALSE, CMfcglView::kRenderTimerName), nullptr);
  EXPECT_EQ(OpenWaitableTimerA(SYNCHRONIZE, FALSE, CMfcglView::kRenderTimerName), nullptr);
}

// The lambda turns the case name into the test's suffix, such as WaitableTimer. GoogleTest accepts
// only unique suffixes of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, RenderTimerKind,
                         ::testing::Values(TimerCase{"WaitableTimer", true}, TimerCase{"EventWithoutTimers", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- construction and the macro recorder ----

class ViewConstruction : public ::testing::Test {
protected:
  void SetUp() override {
    // The macros must be attached before a test makes its view, because the view registers its
    // links while it is constructed.
    host.macros = &macros;
    canvas::SetViewHost(&host);
  }
  void TearDown() override { canvas::SetViewHost(nullptr); }
  FakeViewHost host;
  // Writes to the host's log, so calls on both fakes appear in one sequence. It is declared after
  // the host because it is given the address of a member of it.
  FakeMacros macros{&host.log};
};

TEST_F(ViewConstruction, WithMacrosTheViewMakesItsSelectionAndRegistersBothLinks) {
  auto view = CMfcglView::CreateObject();
  ASSERT_NE(macros.selection, nullptr);
  EXPECT_EQ(view->GetSelection(), macros.selection);
  EXPECT_EQ(view->GetDispatch(), &macros.viewDispatch);
  // The selection's link is registered before the view's own, so index 1 below is the view.
  EXPECT_EQ(macros.links, (std::vector<CVirtualDispatchLink*>{macros.selection->GetLink(), view.get()}));
  EXPECT_EQ(macros.boundView, view.get());
  EXPECT_EQ(host.log, (std::vector<std::string>{"link registered", "link registered", "proxies bound",
                                                "pick buffer cleared"}));

  // The recorder reaches the view through its link.
  CVirtualDispatchLink* link = macros.links[1];
  link->SetRecording(true);
  EXPECT_TRUE(view->IsRecordingLink());

  // Clears the construction entries, so the comparison below sees only what deleting the view
  // does.
  host.log.clear();
  view.reset();
  EXPECT_TRUE(macros.links.empty());
  EXPECT_EQ(macros.boundView, nullptr);
  // The dispatch object belongs to the fake and outlives the view, so its count can still be read;
  // zero means the view gave back each reference it took.
  EXPECT_EQ(macros.viewDispatch.references, 0u);
  // The order matters: a link is unregistered before the selection is deleted, and the proxies are
  // unbound last, once no link remains.
  EXPECT_EQ(host.log, (std::vector<std::string>{"current font data cleared", "link unregistered",
                                                "selection dispatch released", "selection deleted",
                                                "link unregistered", "proxies unbound"}));
}

TEST_F(ViewConstruction, WithoutMacrosThereIsNoSelectionAndNoLink) {
  // The host still offers the macros object but it is switched off, which must have the same
  // effect as having no recorder. The flag is set first because construction is when it counts.
  macros.enabled = false;
  auto view = CMfcglView::CreateObject();
  EXPECT_EQ(view->GetSelection(), nullptr);
  EXPECT_EQ(view->GetDispatch(), nullptr);
  EXPECT_TRUE(macros.links.empty());
  EXPECT_EQ(view->GetSelectionDispatch(), nullptr);
}

TEST_F(ViewConstruction, MembersStartAtTheirInitialValues) {
  auto view = CMfcglView::CreateObject();
  EXPECT_STREQ(view->GetRuntimeClass(), "CMfcglView");
  EXPECT_TRUE(view->IsCanvasView());
  EXPECT_EQ(view->GetViewKind(), TimelineViewKind::Canvas);
  EXPECT_EQ(view->GetLastChannel(), 1);
  EXPECT_TRUE(view->AreOverlaysEnabled());
  // Starts as true; the first update turns it off, as the test of that update checks.
  EXPECT_TRUE(view->IsTextEntryActive());
  EXPECT_FALSE(view->IsChannelSwitching());
  EXPECT_FALSE(view->IsOutputSuspended());
  EXPECT_EQ(view->GetViewPositionX(), 0.0f);
  EXPECT_EQ(view->GetGLContext(), nullptr);
  EXPECT_EQ(view->GetFrameBufferMgr(), nullptr);  // no document yet
}

// ---- window creation ----

// A canvas whose outline glyphs cannot be made.
class NoOutlineView : public CMfcglView {
protected:
  // Fails only the outline step through the virtual call, so the rest of window creation runs as
  // usual.
  bool BuildOutlineLists(void*, uint32_t) override { return false; }
};

// A canvas that remembers what was still there each time playback was stopped.
class StopWatchingView : public CMfcglView {
public:
  struct Stop {
    bool context;
    bool lists;
    bool aborted;
  };
  // Takes the snapshot before calling the base class, because the real stop may change the very
  // state being recorded. A missing channel is recorded as not aborted.
  LRESULT StopPlayback(bool force) override {
    CFrameBuffer* channel = GetCurrentFrameBuffer();
    stops.push_back({GetGLContext() != nullptr, GetBitmapFontLists() != 0, channel && channel->IsAborted()});
    return CMfcglView::StopPlayback(force);
  }
  // One entry per call, so an empty list means playback was never stopped.
  std::vector<Stop> stops;
};

using CanvasCreation = CanvasFixture;

TEST_F(CanvasCreation, CreationTakesTheWindowContextAndBuildsTheGlyphLists) {
  CreateCanvas();
  ASSERT_NE(view->GetGLContext(), nullptr);
  EXPECT_EQ(view->GetGLContext(), view->GetWindowContext());
  EXPECT_TRUE(host.messages.empty());
  ASSERT_NE(view->GetBitmapFontLists(), 0u);
  ASSERT_NE(view->GetOutlineFontLists(), 0u);

  // glIsList answers for the current context, so the canvas context has to be current while the
  // lists are checked.
  ASSERT_TRUE(view->MakeContextCurrent(true));
  EXPECT_TRUE(glIsList(view->GetBitmapFontLists()));
  // Checks the last list of the block as well as the first: a base of 5 with 3 lists would end at
  // 5 + 3 - 1 = 7.
  EXPECT_TRUE(glIsList(view->GetBitmapFontLists() + CMfcglView::kBitmapGlyphLists - 1));
  EXPECT_TRUE(glIsList(view->GetOutlineFontLists() + CMfcglView::kOutlineGlyphLists - 1));
  view->MakeContextCurrent(false);
  // The outline glyphs are two units high: a capital's advance is a fraction of an em.
  const GLYPHMETRICSFLOAT& w = view->GetOutlineMetrics()['W'];
  EXPECT_GT(w.gmfCellIncX, 0.0f);
  EXPECT_LT(w.gmfCellIncX, 2.0f);
  // Creation leaves no context current.
  EXPECT_FALSE(view->IsContextCurrent());
}

TEST_F(CanvasCreation, CreationMakesTheToolDialogsAndTheDropTarget) {
  CreateCanvas();
  struct DialogCase {
    int32_t resource;
    bool created;
    bool parent;
    bool document;
    bool canvas;
  };
  // Rows are in the order of the dialog index, and the loop below reads one for each index up to
  // kToolDialogCount. A new dialog needs a row here, or the loop reads past the end of the table.
  const std::vector<DialogCase> expected = {
      {232, true, true, true, true},      // template bar
      {10021, true, false, false, false},  // 3D template bar
      {299, true, true, true, true},      // 2D object dialog
      {582, true, true, false, true},     // 3D object dialog
      {240, true, true, false, false},    // squeeze dialog
      {0, false, false, false, false},    // 2D tab dialog
      {0, false, false, false, false},    // 2D row dialog
  };
  for (int32_t i = 0; i < CMfcglView::kToolDialogCount; ++i) {
    const CCanvasToolDialog& dialog = view->GetToolDialog(i);
    SCOPED_TRACE(dialog.GetName());
    EXPECT_EQ(dialog.GetResource(), expected[size_t(i)].resource);
    EXPECT_EQ(dialog.HasWindow(), expected[size_t(i)].created);
    EXPECT_EQ(dialog.HasParentWindow(), expected[size_t(i)].parent);
    EXPECT_EQ(dialog.GetDocumentPtr() != nullptr, expected[size_t(i)].document);
    EXPECT_EQ(dialog.GetCanvas() != nullptr, expected[size_t(i)].canvas);
  }
  EXPECT_EQ(view->GetDropTarget().GetKinds(), (std::vector<int32_t>{1, 2, 4}));
  EXPECT_EQ(view->GetDropTarget().GetView(), view.get());
}

TEST_F(CanvasCreation, TheSplashScreenShowsTheCanvasLineOnlyWhileItIsUp) {
  // Set before creation, because that is when the line is shown. Comparing the whole list also
  // proves that it is shown once.
  host.splashUp = true;
  CreateCanvas();
  EXPECT_EQ(host.splash, std::vector<std::string>{"Initializing canvas..."});
}

TEST_F(CanvasCreation, AWindowWithoutContextFailsCreation) {
  window->exists = false;
  // Calls the handler directly to see its result: returning -1 from OnCreate is how an MFC window
  // refuses to be created.
  EXPECT_EQ(view->OnCreate(window.get()), -1);
  EXPECT_EQ(view->GetGLContext(), nullptr);
}

using NoOutlineCanvas = BasicCanvasFixture<NoOutlineView>;

// A failed outline font is not fatal. It costs a message and leaves the outline list base at 0,
// while the bitmap lists, the context and the first update work as before.
TEST_F(NoOutlineCanvas, AFailedOutlineFontIsReportedAndTheCanvasStillOpens) {
  CreateCanvas();
  EXPECT_EQ(host.messages, std::vector<std::string>{"Outline Font Creation Failed"});
  EXPECT_EQ(view->GetOutlineFontLists(), 0u);
  EXPECT_NE(view->GetBitmapFontLists(), 0u);
  EXPECT_NE(view->GetGLContext(), nullptr);
  view->OnInitialUpdate();
  EXPECT_EQ(host.timeWindow, view.get());
}

// ---- first update ----

TEST_F(CanvasCreation, TheFirstUpdateSetsTheCanvasUp) {
  host.fullScreen2Mode = false;
  host.cursorShape = 0;
  InitialUpdate();
  for (bool vertical : {false, true}) {
    const CanvasScrollBar& bar = view->GetScrollBar(vertical);
    EXPECT_EQ(bar.min, -500);
    EXPECT_EQ(bar.max, 500);
    EXPECT_EQ(bar.pos, 0);
  }
  // The canvas starts from the document's style font; face name and height are compared as samples
  // of the copied settings.
  EXPECT_STREQ(view->GetLogFont().lfFaceName, document->GetStyleFont().lfFaceName);
  EXPECT_EQ(view->GetLogFont().lfHeight, document->GetStyleFont().lfHeight);
  EXPECT_TRUE(view->IsFontPending());
  EXPECT_EQ(host.timeWindow, view.get());
  EXPECT_FALSE(view->IsTextEntryActive());
  EXPECT_EQ(host.textCursorType, 0);
  EXPECT_EQ(host.checkedButtons, (std::map<UINT, bool>{{33212, false}}));

  ASSERT_EQ(host.cursors.size(), size_t(kCanvasCursorCount));
  // Collects the handles to detect two indexes that share a cursor: a repeated handle would leave
  // the set smaller than the cursor count.
  std::set<HCURSOR> distinct;
  for (int32_t i = 0; i < kCanvasCursorCount; ++i) {
    EXPECT_EQ(host.cursors[size_t(i)], CanvasCursor(i));
    EXPECT_NE(view->GetCursor(i), nullptr);
    distinct.insert(view->GetCursor(i));
  }
  EXPECT_EQ(distinct.size(), size_t(kCanvasCursorCount));
  // The count itself is one past the last valid index, and the accessor must answer it with null.
  EXPECT_EQ(view->GetCursor(kCanvasCursorCount), nullptr);
  EXPECT_FALSE(view->IsContextCurrent());
}

TEST_F(CanvasCreation, TheFirstUpdateRegistersEveryCommandNameInTableOrder) {
  InitialUpdate();
  FakeSelection* selection = macros.selection;
  ASSERT_NE(selection, nullptr);
  EXPECT_EQ(selection->target, view.get());
  const std::vector<CanvasCommandName>& table = CMfcglView::CommandNames();
  ASSERT_EQ(table.size(), 102u);
  std::vector<UINT> ids;
  for (const CanvasCommandName& entry : table) ids.push_back(entry.id);
  // The order list keeps each registration, while the names are keyed by id. Were one id used
  // twice, the order would still hold 102 entries but the names only 101.
  EXPECT_EQ(selection->order, ids);
  EXPECT_EQ(selection->names.size(), 102u);  // every id once
  const std::map<UINT, std::string> samples = {
      {32964, "Make FullScreen"}, {1543, "Quon Transfer"}, {616, "Delete Object(s)"},
      {3403, "Quon Channel 4"},  {57634, "Copy"},          {33113, "Pickup Color/Font"},
      {41140, "Toggle Scene Manager"}};
  // Indexing the map adds an empty entry for an unknown id, so the size check above has to come
  // before these lookups.
  for (const auto& [id, name] : samples) EXPECT_EQ(selection->names[id], name) << id;
}

TEST_F(CanvasCreation, TheFirstUpdateStoresTheCameraMatricesInViewportZero) {
  // Seven occurs nowhere in an identity matrix, so a model-view matrix that was never saved cannot
  // pass the check.
  memory->GetViewport(0).modelView.fill(7.0);
  InitialUpdate();
  // Nothing set the matrices up yet: the context's identity matrices are what was saved.
  const ViewRegion& region = memory->GetViewport(0);
  // In a 4 by 4 matrix stored as 16 values the diagonal sits at 0, 5, 10 and 15, the multiples of
  // 5. Those must be 1 and the others 0.
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(region.modelView[size_t(i)], i % 5 == 0 ? 1.0 : 0.0) << i;
    EXPECT_EQ(region.projection[size_t(i)], i % 5 == 0 ? 1.0 : 0.0) << i;
  }
}

// ---- destruction ----

using CanvasDestruction = BasicCanvasFixture<StopWatchingView>;

TEST_F(CanvasDestruction, ABusyChannelIsStoppedAndAbortedBeforeTheContextAndListsGo) {
  InitialUpdate();
  // Cueing alone is enough to make the channel busy, which is what makes destruction stop it.
  memory->SetCueing(true);
  host.log.clear();
  DestroyCanvas();
  // The snapshot was taken as the stop began, so it shows the order: the channel was already
  // aborted, while context and lists still existed. The checks further down show that both are
  // gone afterwards.
  ASSERT_EQ(view->stops.size(), 1u);
  EXPECT_TRUE(view->stops[0].context);
  EXPECT_TRUE(view->stops[0].lists);
  EXPECT_TRUE(view->stops[0].aborted);
  EXPECT_FALSE(memory->IsBusy());
  EXPECT_EQ(view->GetGLContext(), nullptr);
  EXPECT_EQ(view->GetWindowContext(), nullptr);
  EXPECT_EQ(view->GetBitmapFontLists(), 0u);
  EXPECT_EQ(view->GetOutlineFontLists(), 0u);
  EXPECT_EQ(host.log, (std::vector<std::string>{"style object panel cleared", "time window unregistered",
                                                "selection target cleared", "zirn panel memory released"}));
  EXPECT_FALSE(view->GetDropTarget().IsRegistered());
  // The tool dialogs' windows go with the view itself.
  EXPECT_TRUE(view->GetToolDialog(0).HasWindow());
}

// Counterpart of the busy case: with no cueing or playing set, destroying the window must not call
// StopPlayback at all.
TEST_F(CanvasDestruction, AnIdleChannelIsNotStopped) {
  InitialUpdate();
  DestroyCanvas();
  EXPECT_TRUE(view->stops.empty());
}

TEST_F(CanvasDestruction, DeletingTheViewDetachesItFromEveryChannelAndTheDocument) {
  InitialUpdate();
  // Confirms the link exists first, or the null checks after the deletion would prove nothing.
  ASSERT_EQ(memory->GetView(), view.get());
  DestroyCanvas();
  view.reset();
  EXPECT_EQ(memory->GetView(), nullptr);
  EXPECT_EQ(document->GetCanvasView(), nullptr);
}

// After a switch two channels know the view: the earlier one and channel 0. Deleting the view must
// clear both, not just the channel that is current at that moment. The window is never destroyed
// here, so the deletion alone has to do it.
TEST_F(CanvasDestruction, AChannelTheManagerSwitchedTheCanvasToLetsGoOfIt) {
  CFrameBufferMgr* manager = document->GetChannelManager();
  manager->SwitchCurrentChannel(0);
  CFrameBuffer* zero = manager->GetChannel(0).get();
  ASSERT_EQ(zero->GetView(), view.get());
  view.reset();
  EXPECT_EQ(zero->GetView(), nullptr);
  EXPECT_EQ(memory->GetView(), nullptr);
}

// ---- the global accessor ----

TEST_F(CanvasCreation, GetActiveCanvasViewFindsTheCanvasOfTheOpenDocument) {
  EXPECT_EQ(GetActiveCanvasView(), nullptr);  // no scene document open
  host.activeDocument = document.get();
  EXPECT_EQ(GetActiveCanvasView(), view.get());
  // The accessor has to look at the document's present list of views on each call: removing the
  // view makes the answer null, and adding it back restores it.
  document->RemoveView(view.get());
  EXPECT_EQ(GetActiveCanvasView(), nullptr);  // a document without canvas
  document->AddView(view.get());
  EXPECT_EQ(GetActiveCanvasView(), view.get());
}

// ---- text edits and the frame's commands ----

TEST_F(CanvasCreation, ATextEditTheEngineRecordedBecomesOneUndoStep) {
  CSceneGraph* graph = document->GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  auto* window = new CWindow2D();
  auto* node = new CNode(window, graph, true);
  // The node's name becomes the prefix of the undo step's text, as in "Title: paste characters".
  node->SetName("Title");
  graph->AddNode(node, nullptr, -1, true);
  CUndoList& undo = *document->GetUndoList();
  // The call turns what the text engine has recorded into an undo step. With nothing recorded it
  // must add none, or the user would meet an undo that does nothing.
  view->BeginTextEditUndo(window);
  EXPECT_EQ(undo.UndoableCount(), 0u) << "the engine recorded nothing";
  window->Engine().DLObject().AddText("Hi");
  view->BeginTextEditUndo(window);
  ASSERT_EQ(undo.UndoableCount(), 1u);
  EXPECT_EQ(undo.GetEvents().back()->GetText(), "Title: paste characters");
  // Asserted, because the redo below needs a step that was really undone. Undo returns the text to
  // empty and redo brings "Hi" back.
  ASSERT_TRUE(undo.Undo());
  EXPECT_EQ(window->Engine().DLObject().GetWideText(), u"");
  ASSERT_TRUE(undo.Redo());
  EXPECT_EQ(window->Engine().DLObject().GetWideText(), u"Hi");
}

// ---- the channel writes its mirror flags and the playing event ----

TEST_F(CanvasCreation, TheChannelDrivesThePlayingEventAndThePlayingMirror) {
  CreateCanvas();
  HANDLE playing = view->GetPlayingEvent();
  // A new view's playing event starts signalled, so false comes first: it has to clear the event
  // before true can be seen to set it again.
  memory->SetPlayingEvents(false, true);
  EXPECT_EQ(WaitForSingleObject(playing, 0), WAIT_TIMEOUT);
  memory->SetPlayingEvents(true, true);
  EXPECT_EQ(WaitForSingleObject(playing, 0), WAIT_OBJECT_0);
  memory->SetPlaying(true);
  EXPECT_TRUE(view->IsChannelPlayingFlag());
  memory->SetPlaying(false);
  EXPECT_FALSE(view->IsChannelPlayingFlag());
}

// ---- stopping playback ----

TEST_F(CanvasCreation, StoppingABusyChannelSignalsThePlayingEventAndRefreshesTheLength) {
  CreateCanvas();
  PutQuadScene(*memory, 0x00FF00, "moving");
  CNode* node = memory->GetSceneGraph()->FindNodeByName("moving");
  ASSERT_NE(node, nullptr);
  node->GetAnimation()->SetDuration(25);
  // Read from the scene before the stop, so the test expects whatever length the 25-frame
  // animation gives and does not fix a number of its own.
  const int32_t lastFrame = memory->GetSceneGraph()->GetLastOutFrameFiltered(false);
  memory->SetEndFrame(99);  // stale: the scene's own length replaces it
  memory->SetCueing(true);
  // The event and the draw flag are set to the opposite of what the stop should leave behind.
  view->SetPlayingEvent(false);
  view->SetDrawPending(false);
  EXPECT_EQ(view->StopPlayback(false), 0);
  EXPECT_FALSE(memory->IsCueing());
  EXPECT_EQ(WaitForSingleObject(view->GetPlayingEvent(), 0), WAIT_OBJECT_0);
  EXPECT_TRUE(view->IsDrawPending());
  EXPECT_EQ(memory->GetEndFrame(), lastFrame);
}

// During a channel switch an unforced stop ends cueing and editing on the output but leaves the
// playing event unsignalled. Forcing the stop makes it run in full and signal the event.
TEST_F(CanvasCreation, AStopDuringAChannelSwitchOnlyEndsLiveRenderingUnlessForced) {
  CreateCanvas();
  memory->SetCueing(true);
  view->SetChannelSwitching(true);
  view->SetPlaying(true);
  view->SetEditingOnOutput(true);
  view->SetPlayingEvent(false);
  view->StopPlayback(false);
  EXPECT_FALSE(view->IsEditingOnOutput());
  EXPECT_FALSE(memory->IsCueing());
  EXPECT_EQ(WaitForSingleObject(view->GetPlayingEvent(), 0), WAIT_TIMEOUT);
  // The first stop ended the cueing, and an idle channel is ignored even when forced, so the
  // channel must be made busy again.
  memory->SetCueing(true);
  view->StopPlayback(true);
  EXPECT_EQ(WaitForSingleObject(view->GetPlayingEvent(), 0), WAIT_OBJECT_0);
}

// Even a forced stop returns early when the channel is idle: the event stays unsignalled and the
// end frame keeps 17, where a busy channel would get the scene's length.
TEST_F(CanvasCreation, StoppingAnIdleChannelChangesNothing) {
  CreateCanvas();
  view->SetPlayingEvent(false);
  memory->SetEndFrame(17);
  EXPECT_EQ(view->StopPlayback(true), 0);
  EXPECT_EQ(WaitForSingleObject(view->GetPlayingEvent(), 0), WAIT_TIMEOUT);
  EXPECT_EQ(memory->GetEndFrame(), 17);
}

// ---- what the document reaches of its canvas ----

TEST_F(CanvasCreation, TheDocumentReachesTheCanvasThroughItsInterfaces) {
  CreateCanvas();
  ITimelineCanvas* canvas = document->GetCanvas();
  // The view has several base classes, so the cast may adjust the address. Comparing as the
  // interface type allows for that.
  ASSERT_EQ(canvas, static_cast<ITimelineCanvas*>(view.get()));
  EXPECT_EQ(canvas->AsChannelView(), static_cast<IChannelView*>(view.get()));
  ASSERT_TRUE(canvas->MakeContextCurrent(true));
  EXPECT_TRUE(canvas->IsContextCurrent());
  ASSERT_TRUE(canvas->MakeContextCurrent(false));
  EXPECT_FALSE(canvas->IsContextCurrent());
  // The canvas passes the frame on to its current channel, which is where the result is read.
  canvas->SetChannelFrame(3);
  EXPECT_EQ(memory->GetCurrentFrame(), 3);
}

TEST_F(CanvasCreation, SentCommandsOfTheTransferFamilyReachTheirOperations) {
  CreateCanvas();
  ITimelineCanvas* canvas = document->GetCanvas();
  // This command is a toggle: sent twice, it turns editing on the output on and then off again.
  // The unrelated id is sent while it is off, so a wrong dispatch to the toggle would show.
  canvas->SendCommand(1544);
  EXPECT_TRUE(view->IsEditingOnOutput());
  canvas->SendCommand(1544);
  EXPECT_FALSE(view->IsEditingOnOutput());
  canvas->SendCommand(32909);  // not one of them
  EXPECT_FALSE(view->IsEditingOnOutput());
}

}  // namespace
}  // namespace kesto::canvas_testing
