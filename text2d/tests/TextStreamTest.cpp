// Streamed text of continuously updated windows: the segments' trigger items and their visibility table,
// the segment build, and the text manager's appends, pauses, loop copy and wrap, flushes and the request
// for more text once the text has run out.

#include <EGL/egl.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "gl_resources/contexts/GLExtensions.h"
#include "platform/PngFile.h"
#include "render_device/testing/HostDeviceTest.h"
#include "scene/AnimParam.h"
#include "scene/KeyFrame.h"
#include "scene/Node.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scene/tests/SceneGraphFakes.h"
#include "elements/TextImage.h"
#include "text2d/2DTextMgr.h"
#include "text2d/ObjectTable.h"
#include "text2d/Window2D.h"
#include "TextWindowSupport.h"

namespace kesto::testing {
namespace {

// ---- the visibility table ------------------------------------------------------------------------------

TEST(TextTriggerItems, VisibilityTable) {
  // Clip 0..100 (middle 50); character 90..110 (middle 100) unless a case says otherwise.
  const float clip[4] = {0, 100, 0, 100};
  // c0 and c1 are the character's two edges along the axis it moves on. In the rows with an
  // offset, the offset moves the clip edge inwards: 90 is not below 100 - 20 = 80, 4 is below 0 +
  // 5, and 1 is not beyond 0 + 2. Several rows sit exactly on an edge to pin down whether the
  // comparison is strict.
  struct Case {
    int scroll, direction, kind, offset;
    float c0, c1;
    bool visible;
  } cases[] = {
      {1, 1, 0, 0, 90, 110, true},     // low edge before the clip's high edge
      {1, 1, 0, 20, 90, 110, false},   // ... pushed out by the offset
      {1, 1, 1, 0, 90, 110, false},    // low edge before the clip's low edge
      {1, 1, 1, 0, -5, 10, true},
      {1, 1, 2, 0, 40, 60, true},      // low edge before the middle
      {1, 1, 3, 0, 0, 10, false},      // crawls: strictly before the low edge plus offset
      {2, 1, 3, 0, 0, 10, true},       // rolls: at it will do
      {1, 1, 4, 0, 90, 110, false},    // high edge before the high edge
      {1, 1, 4, 0, 80, 99, true},
      {1, 1, 5, 0, -20, -1, true},
      {1, 1, 6, 0, 30, 49, true},
      {1, 1, 7, 5, 0, 4, true},
      {1, 1, 8, 0, 90, 109, true},     // middle 99.5 before 100
      {1, 1, 9, 0, -20, 10, true},
      {1, 1, 10, 0, 40, 58, true},
      {1, 1, 11, 0, -10, 8, true},
      {1, 2, 0, 0, -20, 1, true},      // other direction: high edge beyond the low edge
      {1, 2, 0, 2, -20, 1, false},
      {1, 2, 1, 0, 90, 110, true},
      {1, 2, 3, 0, -10, 0, true},      // crawls: at the low edge will do
      {2, 2, 3, 0, -10, 0, false},     // rolls: strictly beyond
      {1, 2, 4, 0, 1, 20, true},
      {1, 2, 7, 0, 0, 20, false},
      {1, 2, 8, 0, -10, 12, true},
      {1, 2, 11, 0, -10, 12, true},
      {1, 1, 12, 0, 10, 20, false},    // outside the table: never
      {1, 1, -1, 0, 10, 20, false},
      {0, 1, 12, 0, 500, 600, true},   // still text: always
  };
  for (const Case& c : cases) {
    // Rectangles are ordered low x, high x, low y, high y. For scroll 2 the tested span goes into
    // the vertical pair, otherwise into the horizontal one; the other axis gets 0..10, which lies
    // within the clip.
    const float rect[4] = {c.scroll == 2 ? 0.f : c.c0, c.scroll == 2 ? 10.f : c.c1, c.scroll == 2 ? c.c0 : 0.f,
                           c.scroll == 2 ? c.c1 : 10.f};
    EXPECT_EQ(C2DTextVBO::TestItem(c.scroll, c.direction, c.kind, c.offset, clip, rect), c.visible)
        << "scroll " << c.scroll << " direction " << c.direction << " kind " << c.kind << " at " << c.c0 << ".." << c.c1;
  }
}

// ---- a crawl window playing in a scene -----------------------------------------------------------------

class TextStream : public ::testing::Test {
protected:
  // Builds a playing scene around one empty crawl window, 200 by 60. No text is set and the
  // manager is not started here, so a test can look at the idle state first and then call
  // StartWith.
  void SetUp() override {
    scene = new CSceneGraph(false, nullptr);
    record = std::make_unique<CSceneElements>(scene, SceneRaster{}, SceneRaster{});
    scene->SetRecord(record.get());
    scene->SetChannel(&channel);
    record->SetFrameBuffer(&channel);
    window = new CWindow2D(CWindow2D::kCrawl);
    LOGFONTA font{};
    font.lfHeight = -30;
    font.lfWeight = 400;
    std::strcpy(font.lfFaceName, "Arial");
    window->Engine().m_DefaultFont = font;
    // Without edges a glyph is a single quad, which is what the vertex counts in the tests below
    // rely on: four vertices per inked glyph.
    window->Engine().m_DefaultEff.m_NumEdges = 0;
    ASSERT_TRUE(window->CreateEngineWindow(nullptr, 200, 60));
    window->m_nWidth = 200;
    window->m_nHeight = 60;
    // Set before the manager is started, so that the text goes through the manager's segments and
    // not through the window's own draw.
    window->m_bContinuousUpdate = true;
    node = new CNode(window, scene, true);
    node->SetName("Crawl");
    scene->AddNode(node, nullptr, -1, true);
    scene->ActivateTransition("Default", false);
    record->SetState(StatePlaying, true);
    manager = window->TextManager();
    manager->SetViewSize(200, 60);
  }
  // The scene holds a plain pointer to the record, so it is detached before the record is
  // destroyed.
  void TearDown() override {
    scene->SetRecord(nullptr);
    record.reset();
  }
  // Starts streaming the window's text and scrolls by a rate from then on (past the node's keys).
  void StartWith(const char* rtf, float rate) {
    // The text has to be in the window before Start, which builds the first segment from it. A
    // rate of 0 leaves the crawl to the node's keys, or at rest once the frames are past them.
    ASSERT_EQ(window->SetRtfText(0, 1, 1, rtf), S_OK);
    ASSERT_EQ(manager->Start(), S_OK);
    manager->SetRate(rate);
  }
  // FrameEvents yields pairs of frame and event number; this counts the requests for more text
  // that are waiting there, whatever their frame.
  int FramesOf80() const {
    int n = 0;
    for (const auto& [frame, event] : window->FrameEvents()) n += event == C2DTextMgr::kRequestEvent;
    return n;
  }
  // Draws frames past the node's out-frame (follow-keys ends there).
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) manager->Draw(m_frame++, 0, nullptr);
  }
  // A crawl moves along x, so the y offset is read and dropped.
  float OffsetX() const {
    float x = 0, y = 0;
    manager->GetOffset(x, y);
    return x;
  }

  SceneServicesGuard services;
  FakeSceneChannel channel;
  CSceneGraph* scene = nullptr;
  std::unique_ptr<CSceneElements> record;
  CWindow2D* window = nullptr;  // owned by its node
  CNode* node = nullptr;
  C2DTextMgr* manager = nullptr;
  // Run and the tests' own Draw and Advance calls take their frames from this counter, so frame
  // numbers keep rising through a test even when the two are mixed.
  int m_frame = 100000;
};

// The manager has not been started, so it refuses the text. The vector is passed as an lvalue, and
// both its size and its pointer are checked: a failed call must neither empty it nor move the
// event out of it.
TEST_F(TextStream, AddingTextOutsideTheRunningStateFailsAndTheCallerKeepsItsEvents) {
  std::vector<std::unique_ptr<RtfEvent>> events;
  events.push_back(std::make_unique<RtfEvent>());
  EXPECT_TRUE(manager->IsIdle());
  EXPECT_EQ(manager->AddRegionText(0, 2, events), E_FAIL);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NE(events[0], nullptr) << "the caller frees its events";
  EXPECT_EQ(manager->SegmentCount(), 0u);
}

TEST_F(TextStream, SegmentsAreBuiltFromTheWindowsText) {
  // Both objects are built with a null second argument, yet this one reports the bad region. The
  // region index is therefore checked before the pointer.
  C2DTextVBO refused(window, nullptr, -1);
  EXPECT_EQ(refused.Build(), E_INVALIDARG);
  C2DTextVBO unhosted(window, nullptr, 0);
  EXPECT_EQ(unhosted.Build(), E_POINTER);
  StartWith("{\\rtf1 AB CD}", 0);
  const std::vector<C2DTextVBO*> segments = manager->Segments(0);
  ASSERT_EQ(segments.size(), 1u);
  C2DTextVBO& s = *segments[0];
  EXPECT_TRUE(s.IsBuilt());
  EXPECT_EQ(s.GetVertexCount(), 16) << "four glyphs with ink, the space has none";
  ASSERT_EQ(s.Runs().size(), 1u) << "one page, one row scale";
  EXPECT_EQ(s.Runs()[0].count, 16);
  float b[4];
  s.GetBounds(b, false);
  EXPECT_GT(b[1], b[0]);
  EXPECT_GT(b[3], b[2]);
  // The units are keyed by unit number, with one entry per character, so count(key) gives the
  // length of a unit.
  std::multimap<int, ElementPtr> units;
  EXPECT_EQ(window->CollectRegionTextUnits(&units, -1, true), E_INVALIDARG);
  EXPECT_EQ(window->CollectRegionTextUnits(nullptr, 0, true), E_POINTER);
  EXPECT_EQ(window->CollectRegionTextUnits(&units, 0, false), S_OK);
  EXPECT_EQ(units.size(), 4u) << "blanks only when asked";
  // Emptied so that the totals below come from the next call alone.
  units.clear();
  // Here blanks are included: A, B and the space share unit 0, and C and D make up the remaining
  // two of the five entries.
  EXPECT_EQ(window->CollectTextUnits(&units, false, true), S_OK);
  EXPECT_EQ(units.size(), 5u);
  EXPECT_EQ(units.count(0), 3u) << "a crawl's space closes its unit";
}

TEST_F(TextStream, ARowScaleStartsARunOfItsOwn) {
  // Set before the text is laid out. The row of 26 letters is too wide for the region and gets a
  // scale below 1, while the short row fits and keeps 1. A run has one scale, so the two rows
  // cannot share one.
  window->Engine().DLObject().Elements().GetTextRegionPtr(0)->SetSizeToFit(true);
  StartWith("{\\rtf1 ABCDEFGHIJKLMNOPQRSTUVWXYZ\\par AB}", 0);
  const std::vector<C2DTextVBO*> segments = manager->Segments(0);
  ASSERT_EQ(segments.size(), 1u);
  const std::vector<C2DTextVBO::Run>& runs = segments[0]->Runs();
  ASSERT_EQ(runs.size(), 2u) << "the squeezed row and the plain one";
  EXPECT_LT(runs[0].scale, 1.0f);
  // Runs count in vertices, not glyphs: 26 letters take 26 * 4 = 104, so the first run covers
  // vertices 0 to 103 and the second begins at 104.
  EXPECT_EQ(runs[0].count, 26 * 4);
  EXPECT_EQ(runs[1].scale, 1.0f);
  EXPECT_EQ(runs[1].first, 26 * 4);
  EXPECT_EQ(runs[1].texture, runs[0].texture) << "one page";
}

TEST_F(TextStream, ItemsFireOnceWhenTheyComeIntoViewAndStillUpdateOutsideTheClip) {
  StartWith("{\\rtf1 ABCDEFGHIJ}", 0);
  C2DTextVBO& s = *manager->Segments(0)[0];
  float b[4];
  s.GetBounds(b, false);
  // An item entered while the text is in view fires only after it has been out of view once.
  std::vector<TextTriggerItem> items(1);
  // Kind 0 compares the text's low edge with the clip's high edge, so the two clips below switch
  // it by moving that high edge to either side of b[0].
  items[0].kind = 0;
  s.AddItems(std::move(items));
  ASSERT_EQ(s.ItemCount(), 1u);
  // The clip's high edge is b[1] + 10, beyond the text's low edge b[0], so the item counts as
  // visible.
  const float inView[4] = {b[0] - 10, b[1] + 10, b[2], b[3]};
  s.UpdateItems(inView);
  EXPECT_EQ(s.ItemCount(), 1u) << "visible at entry: no fire";
  // The clip's high edge is now b[0] - 500, short of the text's low edge, so the item counts as
  // out of view. This step arms it; without it the next update would not fire.
  const float before[4] = {b[0] - 700, b[0] - 500, b[2], b[3]};
  // Outside the clip: the segment does not draw but its items are updated.
  EXPECT_EQ(s.Draw(before, nullptr), E_FAIL);
  EXPECT_EQ(s.ItemCount(), 1u) << "out of view: it only leaves";
  // Receives the payloads of the items that fire. An item without a payload is still removed from
  // the segment, so the item count and not this list shows that it fired.
  std::vector<std::unique_ptr<ITextTriggerPayload>> fired;
  s.UpdateItems(inView, &fired);
  EXPECT_EQ(s.ItemCount(), 0u) << "came into view: fired and gone";
  EXPECT_EQ(fired.size(), 0u) << "the test item had no payload to hand on";
}

TEST_F(TextStream, TimedEventsOfTheTextGoWithItsSegmentAndFireIntoTheWindow) {
  // Events that fire are filed under the channel's current frame, which is where the 33 in the
  // final check comes from.
  channel.currentFrame = 33;
  StartWith("{\\rtf1 AB}", 0);
  manager->SetOffset(-1000, 0);  // the text far to the right, out of view
  ASSERT_EQ(window->SetRtfText(0, 1, 2, "{\\rtf1 CD\\ton\\event7 EF}"), S_OK);
  std::vector<C2DTextVBO*> segments = manager->Segments(0);
  ASSERT_EQ(segments.size(), 2u) << "appended, not replaced";
  EXPECT_EQ(segments[1]->ItemCount(), 1u) << "the element's event is the segment's item";
  // The event has moved from the element to the segment's item; if it stayed in both places it
  // could fire twice.
  EXPECT_EQ(window->EventsAt(*window->Engine().DLObject().Active().GetCharacter(1)), nullptr);
  manager->SetRate(0);
  // The first draw has to see the item out of view, as an item fires on the change from hidden to
  // visible. The frames are past the node's keys and the rate is 0, so offsets set by hand stay
  // put.
  manager->SetOffset(-20000, 0);
  manager->Draw(m_frame++, 0, nullptr);
  float b[4];
  segments[1]->GetBounds(b, true);
  // The screen position is the text position less the offset, so the segment's left edge lands at
  // b[0] - (b[0] - 100) = 100, in the middle of the 200 wide view.
  manager->SetOffset(b[0] - 100, 0);
  manager->Draw(m_frame++, 0, nullptr);
  EXPECT_EQ(segments[1]->ItemCount(), 0u);
  const auto events = window->FrameEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (std::pair<int, int>{33, 7}));
}

TEST_F(TextStream, AppendAfterTheTextHasScrolledOffStartsAtTheViewsEdge) {
  StartWith("{\\rtf1 ABC}", 8);
  // Read before the run, because the segment these bounds come from is dropped once it has
  // scrolled past.
  float b[4];
  manager->GetBounds(b);
  // 400 frames at rate 8 could cover 3200, far more than three letters need, so the offset is sure
  // to have reached its resting place.
  Run(400);
  const float offset = OffsetX();
  EXPECT_EQ(offset, b[1]) << "without loop the offset rests at the end of the text";
  EXPECT_EQ(manager->SegmentCount(), 0u) << "the passed segment is gone";
  ASSERT_EQ(window->SetRtfText(0, 1, 2, "{\\rtf1 NEW}"), S_OK);
  const std::vector<C2DTextVBO*> segments = manager->Segments(0);
  ASSERT_EQ(segments.size(), 1u);
  float s[4];
  segments[0]->GetBounds(s, true);
  // The view spans offset to offset + 200. The old text ended at the offset itself, so appending
  // there would make the new text pop up at the left edge instead of crawling in.
  EXPECT_FLOAT_EQ(s[0], offset + 200) << "at the right edge of the view, not after the old text's end";
}

TEST_F(TextStream, AppendToARunningCrawlFollowsTheText) {
  StartWith("{\\rtf1 ABCDEFGHIJKLMNOP}", 2);
  float before[4];
  manager->GetBounds(before);
  // This decides where the append goes: the old text still reaches beyond the view's right edge,
  // so the new segment joins its end. With a shorter text the view's edge would come into play, as
  // in the test above.
  ASSERT_GT(before[1], 200) << "a text longer than the view";
  ASSERT_EQ(window->SetRtfText(0, 1, 2, "{\\rtf1 QRS}"), S_OK);
  const std::vector<C2DTextVBO*> segments = manager->Segments(0);
  ASSERT_EQ(segments.size(), 2u);
  float s[4];
  segments[1]->GetBounds(s, true);
  EXPECT_FLOAT_EQ(s[0], before[1]);
  float after[4];
  manager->GetBounds(after);
  EXPECT_FLOAT_EQ(after[1], s[1]);
  float start[4];
  // The start bounds are fixed by Start and do not grow with appended text. The loop and the
  // key-driven offset both measure against this width.
  manager->GetStartBounds(start);
  EXPECT_FLOAT_EQ(start[1] - start[0], 200) << "the start width is the window's, as measured at the start";
}

TEST_F(TextStream, APauseHoldsTheCrawlUntilResume) {
  StartWith("{\\rtf1 ABCDEFGHIJKLMNOP}", 3);
  Run(2);
  const float held = OffsetX();
  RtfEvent pause;
  pause.kind = 3;
  // For kind 3 the value is the number of frames to hold. The largest int holds until another
  // event arrives, 0 resumes at once, and -1 ends the stream, as a later test shows.
  pause.value = Variant(int32_t(2147483647));
  ASSERT_EQ(window->DoEvent(pause), S_OK);
  Run(50);
  EXPECT_EQ(OffsetX(), held);
  RtfEvent resume = pause;
  resume.value = Variant(int32_t(0));
  ASSERT_EQ(window->DoEvent(resume), S_OK);
  // The crawl goes on from where it was held: the 50 paused frames are not made up for, and one
  // frame adds one step of 3.
  Run(1);
  EXPECT_EQ(OffsetX(), held + 3);
  // A short pause of N frames runs out by itself.
  pause.value = Variant(int32_t(2));
  window->DoEvent(pause);
  // Two of the three frames are held and the third moves by 3, which together with the step after
  // the resume gives held + 6.
  Run(3);
  EXPECT_EQ(OffsetX(), held + 3 + 3);
}

TEST_F(TextStream, SpeedRateFlushAndEndSteerTheManager) {
  StartWith("{\\rtf1 ABCDEFGHIJKLMNOP}", 1);
  struct Case {
    int kind, value;
    // Kind 5 sets the rate to its value as it stands, 7 to 7. Kind 4 takes a speed that is
    // converted first: 20 becomes 24 and 3 becomes 1.
    float rate;
  } cases[] = {{4, 20, 24.0f}, {4, 3, 1.0f}, {5, 7, 7.0f}};
  for (const Case& c : cases) {
    RtfEvent e;
    e.kind = c.kind;
    e.value = Variant(int32_t(c.value));
    ASSERT_EQ(window->DoEvent(e), S_OK);
    EXPECT_EQ(manager->GetRate(), c.rate) << c.kind << " " << c.value;
  }
  RtfEvent flush;
  flush.kind = 7;
  flush.value = Variant(int32_t(0));
  // The view now spans -5000 to -4800, well before the text. A flush with value 0 drops just the
  // segments out of view, so the text has to be moved away for it to go.
  manager->SetOffset(-5000, 0);
  ASSERT_EQ(window->DoEvent(flush), S_OK);
  EXPECT_EQ(manager->SegmentCount(), 0u) << "out of view: flushed";
  ASSERT_EQ(window->SetRtfText(0, 1, 2, "{\\rtf1 X}"), S_OK);
  manager->SetOffset(0, 0);
  ASSERT_EQ(window->SetRtfText(0, 1, 2, "{\\rtf1 Y}"), S_OK);
  // With value 1 the flush does not look at the view, so segments go wherever they stand.
  flush.value = Variant(int32_t(1));
  ASSERT_EQ(window->DoEvent(flush), S_OK);
  EXPECT_EQ(manager->SegmentCount(), 0u) << "clear takes everything";
  // Ending takes two draws: the first uses up the hold and leaves the state at kEnding, the second
  // makes the manager idle. From then on text is refused just as before the start, and the caller
  // keeps its events.
  RtfEvent end;
  end.kind = 3;
  end.value = Variant(int32_t(-1));
  ASSERT_EQ(window->DoEvent(end), S_OK);
  EXPECT_EQ(manager->GetState(), C2DTextMgr::kEnding);
  Run(1);
  EXPECT_EQ(manager->GetState(), C2DTextMgr::kEnding) << "the hold of one frame";
  Run(1);
  EXPECT_TRUE(manager->IsIdle());
  std::vector<std::unique_ptr<RtfEvent>> events;
  events.push_back(std::make_unique<RtfEvent>());
  EXPECT_EQ(manager->AddRegionText(0, 2, events), E_FAIL);
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(TextStream, LoopDrawsASecondCopyAndWrapsByTheTextWidth) {
  // Without looping the offset would rest at the end of the text and the segment would be dropped,
  // so neither a copy nor a jump would occur.
  node->SetLooping(true);
  StartWith("{\\rtf1 ABCDEFGHIJKLMNOP}", 5);
  float b[4];
  manager->GetBounds(b);
  float start[4];
  manager->GetStartBounds(start);
  const float w0 = start[1] - start[0];
  const float width = b[1] - b[0];
  // Walk until the end of the text enters the view: from then on a second copy is drawn.
  int copies = 0;
  float previous = OffsetX();
  bool jumped = false;
  // The loop ends at the first jump back. The limit of 1000 frames allows a travel of 5000, ample
  // for sixteen letters, and keeps the test finite should no jump come.
  for (int i = 0; i < 1000 && !jumped; ++i) {
    // Advance is called directly because its result tells whether a second copy is due: 1 while
    // the end of the text is in view, 0 otherwise.
    const int r = manager->Advance(m_frame++, 0);
    const float now = OffsetX();
    if (r == 1) {
      ++copies;
      EXPECT_LT(b[1] - now, w0) << "the end is in view";
    }
    if (now < previous) {
      jumped = true;
      // The step of the frame is kept in the wrap, so the motion stays even. For a text 500 wide,
      // a wrapping step from 498 would go to 498 + 5 - 500 = 3, not to 0.
      EXPECT_NEAR(now, previous + 5 - width, 0.01f) << "back by the text width";
    }
    previous = now;
  }
  EXPECT_GT(copies, 0);
  EXPECT_TRUE(jumped);
  EXPECT_FALSE(manager->IsWrapped());
  EXPECT_EQ(manager->SegmentCount(), 1u) << "looping text is kept";
}

TEST_F(TextStream, TheRequestForMoreTextFiresOnceWhenTheTextHasRunOut) {
  channel.currentFrame = 90;
  StartWith("{\\rtf1 ABC}", 10);
  RtfEvent loop;
  // Kind 10 with value 0 only marks the request. It is filed as a frame event once the text has
  // run out, and the mark is cleared then, which is why the further 100 frames add no second one.
  loop.kind = 10;
  loop.value = Variant(int32_t(0));
  ASSERT_EQ(window->DoEvent(loop), S_OK);
  EXPECT_TRUE(manager->IsEndRequested());
  Run(300);
  EXPECT_EQ(FramesOf80(), 1);
  EXPECT_FALSE(manager->IsEndRequested());
  Run(100);
  EXPECT_EQ(FramesOf80(), 1) << "once";
  // Firing the events of frame 90, the channel's current frame when the request was filed, takes
  // them out of the window's list.
  EXPECT_TRUE(window->FireTriggerEvents(90));
  EXPECT_EQ(FramesOf80(), 0);
}

TEST_F(TextStream, WithoutARateTheCrawlFollowsTheEffectPercentage) {
  StartWith("{\\rtf1 ABCDEFGHIJKLMNOP}", 0);
  float start[4];
  manager->GetStartBounds(start);
  const float w0 = start[1] - start[0];
  const int in = node->GetInFrame(), out = node->GetOutFrame();
  // Keeps the three sampled frames apart. With in 0 and out 3 they are 0, 1 and 2; with out 2 the
  // middle and the last would both be 1.
  ASSERT_GT(out, in + 2);
  for (int frame : {in, (in + out) / 2, out - 1}) {
    ASSERT_EQ(manager->Advance(frame, 0), 0);
    FrameValuesRef values = node->GetFrameValues(frame, 0, false);
    ASSERT_TRUE(values);
    // The percentage is taken of the start width, not of the text's length: at 50 percent and a
    // width of 200 the offset is 100.
    EXPECT_FLOAT_EQ(OffsetX(), float((*values.get())[EffectPct]) * 0.01f * w0) << frame;
  }
  EXPECT_TRUE(manager->FollowsKeys());
  manager->Advance(out + 1, 0);
  EXPECT_FALSE(manager->FollowsKeys()) << "for good, past the out-frame";
}

TEST_F(TextStream, TextAppendsWhileThePlayThreadDraws) {
  StartWith("{\\rtf1 ABCDEFGH}", 6);
  std::atomic<bool> done{false};
  // Draws without a pause while the main thread appends text and changes the rate, so both sides
  // work on the same segments. The thread counts its own frames, as m_frame is a plain int of the
  // fixture.
  std::thread play([&] {
    int frame = 200000;
    while (!done.load()) {
      manager->Draw(frame++, 0, nullptr);
      manager->Draw(frame, 1, nullptr);
    }
  });
  for (int i = 0; i < 20; ++i) {
    const std::string text = "{\\rtf1 Line " + std::to_string(i) + "}";
    // A non-fatal check on purpose: an ASSERT would return from the test while the thread is still
    // joinable, and destroying a joinable std::thread terminates the process.
    EXPECT_EQ(window->SetRtfText(0, 1, 2, text.c_str()), S_OK);
    RtfEvent rate;
    rate.kind = 5;
    rate.value = Variant(int32_t(6 + i % 3));
    window->DoEvent(rate);
  }
  // Has to come before the join, or the drawing loop would never end. The bounds are read after
  // the join, when nothing else is using the manager.
  done = true;
  play.join();
  float b[4];
  manager->GetBounds(b);
  // How many frames were drawn between two appends varies from run to run, so only the far end of
  // the text is checked, not exact positions or segment counts.
  EXPECT_GT(b[1], 200.0f) << "the appended text lengthened the crawl";
}

TEST_F(TextStream, ThePreparationStartsOnlyForABusyScene) {
  // The window has text and continuous update is set, so neither can be what Prepare turns down.
  // The refusal must also leave no trace: the manager stays idle and the update inactive.
  ASSERT_EQ(window->SetRtfText(0, 1, 1, "{\\rtf1 AB}"), S_OK);
  EXPECT_FALSE(manager->Prepare()) << "the scene is not on the output side";
  EXPECT_TRUE(manager->IsIdle());
  EXPECT_FALSE(window->IsContinuousUpdateActive());
}

// ---- on the GL: a streamed text draws as the window draws its own text -------------------------------

kesto::PROC EglProc(const char* name) { return reinterpret_cast<kesto::PROC>(eglGetProcAddress(name)); }

// Renders a window into a host device and reads the frame back, so that draw paths can be compared
// by their pixels.
class StreamedPixels : public HostDeviceTest {
protected:
  int Width() const override { return 200; }
  int Height() const override { return 60; }
  void TearDown() override {
    // The extension source is set globally, so it is cleared here and does not carry over into the
    // next test.
    SetGLExtensionSource({nullptr, nullptr});
    HostDeviceTest::TearDown();
  }
  std::vector<uint8_t> DrawFrame(CWindow2D& w, FrameValues& values) {
    host->Viewport(0, 0, Width(), Height());
    // Clearing alpha to 0 lets the tests take a non-zero alpha as the sign that something was
    // drawn there.
    host->ClearColor(0, 0, 0, 0);
    host->Clear(GL_COLOR_BUFFER_BIT);
    host->MatrixMode(GL_PROJECTION);
    host->LoadIdentity();
    // Top is 0 and bottom is the height, so y runs downwards and one unit is one pixel, as in the
    // window's own coordinates.
    host->Ortho(0, Width(), Height(), 0, -10, 10);
    host->MatrixMode(GL_MODELVIEW);
    host->LoadIdentity();
    w.SetFrameValues(&values);
    w.DrawWindow(&values, 0, 0);
    ::glFinish();
    std::vector<uint8_t> pixels(size_t(Width()) * size_t(Height()) * 4);
    ::glReadPixels(0, 0, Width(), Height(), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }
};

// A crawl on air draws from its text blocks.
class OnAirHost : public ITextDrawHost {
public:
  // Reporting the output side, together with the playing state below, makes the window choose its
  // text blocks; without a host it draws glyph by glyph.
  Side ChannelSide(const CWindow2D&) const override { return Side::output; }
  uint32_t ScenePlayState(const CWindow2D&) const override { return StatePlaying; }
};

TEST_F(StreamedPixels, AStreamedCrawlDrawsTheSamePixelsAsTheWindowsOwnDraw) {
  SetGLExtensionSource({&EglProc, nullptr});
  ASSERT_TRUE(LoadGLExtensions());
  if (!GLExtensions().vertexBuffer) GTEST_SKIP() << "no vertex buffers";
  OnAirHost onAir;
  for (bool blocks : {false, true}) {
    SCOPED_TRACE(blocks ? "against the block-drawn crawl" : "against the glyph-by-glyph draw");
    // The draw host is static and shared by all windows, so it is set on both passes, to null on
    // the first.
    CWindow2D::SetDrawHost(blocks ? &onAir : nullptr);
    auto w = MakeTextWindow(CWindow2D::kCrawl, Width(), Height(), u"AB Cd");
    FrameValues values{};
    values[XScale] = values[YScale] = values[ZScale] = 1;
    const std::vector<uint8_t> plain = DrawFrame(*w, values);
    EXPECT_EQ(w->m_bUseBlocks, blocks);
    size_t lit = 0;
    // Looks at the alpha bytes, at index 3, 7, 11 and so on. Without this check two empty frames
    // would compare as equal.
    for (size_t i = 3; i < plain.size(); i += 4) lit += plain[i] != 0;
    ASSERT_GT(lit, 50u) << "the window drew its glyphs";
    // Switched on only after the plain frame has been taken, so the same window and text give both
    // the reference and the streamed frame.
    w->m_bContinuousUpdate = true;
    ASSERT_EQ(w->TextManager()->Start(), S_OK);
    ASSERT_TRUE(w->StreamsText());
    ASSERT_EQ(w->TextManager()->SegmentCount(), 1u);
    const std::vector<uint8_t> streamed = DrawFrame(*w, values);
    // Streaming takes precedence over the blocks, even on the pass where the host would have the
    // window use them.
    EXPECT_FALSE(w->m_bUseBlocks);
    size_t differing = 0;
    // Counts differing colour bytes rather than pixels, and allows none.
    for (size_t i = 0; i < plain.size(); ++i) differing += plain[i] != streamed[i];
    EXPECT_EQ(differing, 0u);
    EXPECT_TRUE(w->TextManager()->Segments(0)[0]->IsDrawn());
  }
  // The host is a local of this test, so the static pointer to it is cleared before it goes out of
  // scope.
  CWindow2D::SetDrawHost(nullptr);
}

// A flipbook or movie of the text: it draws a solid quad over the box it is given.
class DrawnMedia : public CPrimitive, public C2DTextImage {
public:
  void DrawImage(CPrimitive*, const FrameValues*, int left, int top, int right, int bottom, int, int) override {
    // One entry per call, so the size of the list tells how often the object was drawn and the
    // entry tells where.
    rects.push_back(RECT{left, top, right, bottom});
    ::glDisable(GL_TEXTURE_2D);
    ::glColor4f(0, 1, 0, 1);
    ::glBegin(GL_QUADS);
    ::glVertex2i(left, top);
    ::glVertex2i(right, top);
    ::glVertex2i(right, bottom);
    ::glVertex2i(left, bottom);
    ::glEnd();
  }
  void SetDrawMode(int) override {}
  std::vector<RECT> rects;
};

// Streamed text draws its flipbooks and movies as it draws its pictures: each object draws itself over
// its item's box in the segment's place, and the text's glyphs still draw around it.
TEST_F(StreamedPixels, StreamedFlipbooksAndMoviesDrawThemselvesInTheirPlace) {
  SetGLExtensionSource({&EglProc, nullptr});
  ASSERT_TRUE(LoadGLExtensions());
  if (!GLExtensions().vertexBuffer) GTEST_SKIP() << "no vertex buffers";
  for (const auto kind : {CMyElementObj::kFlipbook, CMyElementObj::kMovie}) {
    SCOPED_TRACE(int(kind));
    auto w = MakeTextWindow(CWindow2D::kText, Width(), Height(), u"AB");
    auto media = std::make_shared<DrawnMedia>();
    // The same id links the layout element, the entry in the object table and the lookup further
    // down. AddBmp is given a raw pointer; the shared pointers in the test and in words->object
    // keep the object alive.
    const uint32_t id = w->Engine().DLObject().AddBmp(kind, media.get(), 24, 20);
    auto words = std::make_unique<CEmbeddedObjectWords>();
    words->object = media;
    words->kind = kind;
    w->m_ObjectTable.Add(uint16_t(id), std::move(words), 1);
    w->m_bContinuousUpdate = true;
    // Started after the object has been added, so that the segment is built with it.
    ASSERT_EQ(w->TextManager()->Start(), S_OK);
    ASSERT_TRUE(w->StreamsText());
    FrameValues values{};
    values[XScale] = values[YScale] = values[ZScale] = 1;
    const std::vector<uint8_t> pixels = DrawFrame(*w, values);
    // When the variable is set, the frame is also written as a PNG for viewing; the checks do not
    // depend on it.
    if (const char* keep = std::getenv("KESTO_TEST_KEEP_FRAMES"))
      WriteRgbaPng(std::filesystem::path(keep) / ("streamed-media-" + std::to_string(int(kind)) + ".png"),
                   pixels.data(), Width(), Height());
    ASSERT_EQ(media->rects.size(), 1u) << "the object drew itself once";
    const ElementPtr element = w->Engine().DLObject().Elements().Find(id);
    ASSERT_NE(element, nullptr);
    const RECT& box = media->rects[0];
    EXPECT_EQ(box.right - box.left, 24);
    EXPECT_EQ(box.bottom - box.top, 20);
    EXPECT_EQ(box.left, LONG(std::lround(element->GetX0())));
    size_t green = 0, glyphInk = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) {
      // The thresholds leave room for small colour deviations around the pure green that DrawImage
      // uses. Any other pixel with a non-zero alpha is counted as glyph ink.
      const bool isGreen = pixels[i + 1] > 200 && pixels[i] < 60 && pixels[i + 2] < 60;
      green += isGreen;
      glyphInk += !isGreen && pixels[i + 3] != 0;
    }
    // The full box has 24 * 20 = 480 pixels; more than 240 is enough, so the exact coverage of the
    // edges does not matter.
    EXPECT_GT(green, 24u * 20u / 2) << "the object's picture is in the frame";
    EXPECT_GT(glyphInk, 20u) << "the glyphs after it still draw";
  }
}

}  // namespace
}  // namespace kesto::testing
