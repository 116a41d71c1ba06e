// The loop element and the old pause element: which loop holds a frame, how playback repeats it, the status texts it posts, the
// endless loop and its Shift+Esc break, and its record.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "elements/LoopPrimitive.h"
#include "elements/PausePrimitive.h"
#include "elements/SceneObjects.h"
#include "scene/ElementFactory.h"
#include "platform/testing/ArchiveBytes.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto::testing {
namespace {

// Drives the loop element frame by frame without a real player and compares the frames shown and
// the status texts with written-out lists. The fixture puts one loop element on a node, AddLoop
// keys a stretch on it, and Play calls RunLoop, which may move the frame back to the loop's start.
// Texts arrive through a poster function and gather in a global list, which the fixture clears.
// Break requests are also shared between tests, so they are drained before and after each one.
std::mutex g_loopTextLock;
std::vector<std::string> g_loopTexts;

void CollectLoopText(const std::string& text) {
  std::lock_guard lock(g_loopTextLock);
  g_loopTexts.push_back(text);
}

constexpr double kEndless = std::numeric_limits<double>::infinity();

class LoopPlayback : public ::testing::Test {
protected:
  void SetUp() override {
    SetLoopStatusPoster(&CollectLoopText);
    g_loopTexts.clear();
    // A break request left over from another test would end an endless loop at once.
    while (LoopBreak::HandleKey(true, true)) {}
    // Cleared a second time because draining the break requests may itself post texts, which would
    // otherwise count as output of the test.
    g_loopTexts.clear();
    loop = new CLoopPrimitive();
    node = new CNode(loop, &scene, true);
    node->SetName("Loops");
    loop->SetNode(node);
    ASSERT_GE(scene.AddNode(node, nullptr, -1, false), 0);
  }
  void TearDown() override {
    // Drains any request still armed while the poster is installed, so a test that stopped inside
    // an endless loop does not affect the next one.
    while (LoopBreak::HandleKey(true, true)) {}
    SetLoopStatusPoster(nullptr);
  }
  // A loop is three keys on one frame: enabled, length and repeats. Iterations counts the repeats
  // after the first pass, so 2 shows the stretch three times and 0 plays straight through.
  void AddLoop(int32_t start, double frames, double iterations, double enabled = 1.0) {
    ASSERT_TRUE(node->SetKey(LoopEnabled, start, enabled, ModeDefault, true));
    ASSERT_TRUE(node->SetKey(LoopFrames, start, frames, ModeDefault, true));
    ASSERT_TRUE(node->SetKey(LoopIterations, start, iterations, ModeDefault, true));
  }
  // Plays from the frame on, one frame after another as the loop moves them, and lists what shows,
  // until the frame passes `until` or `limit` frames have shown. `each` runs before every frame.
  std::vector<int32_t> Play(int32_t from, int32_t until, size_t limit = 200,
                            const std::function<void(size_t)>& each = nullptr, int32_t mode = 0) {
    // RunLoop changes f in place when it jumps back, and the frame it leaves there is the one
    // shown. With a loop from 10 of 10 frames, f arrives at 20, becomes 10 and 10 is listed, so 20
    // shows only once the repeats are used up. The limit ends plays that would never pass `until`.
    std::vector<int32_t> shown;
    for (int32_t f = from; f <= until && shown.size() < limit;) {
      if (each) each(shown.size());
      loop->RunLoop(f, mode);
      shown.push_back(f);
      ++f;
    }
    return shown;
  }
  static std::vector<int32_t> Range(int32_t a, int32_t b) {
    std::vector<int32_t> r;
    for (int32_t f = a; f <= b; ++f) r.push_back(f);
    return r;
  }
  static std::vector<int32_t> Join(std::initializer_list<std::vector<int32_t>> parts) {
    std::vector<int32_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  }

  CSceneGraph scene{false, nullptr};
  CLoopPrimitive* loop = nullptr;
  CNode* node = nullptr;
};

TEST_F(LoopPlayback, RepeatsAndTellsWhichRepeatStarts) {
  struct Case {
    const char* name;
    int32_t from;
    double iterations, enabled;
    std::vector<int32_t> shown;
    std::vector<std::string> texts;
  } cases[] = {
      {"two repeats", 8, 2, 1,
       Join({Range(8, 19), Range(10, 19), Range(10, 22)}),
       {"Starting 1 of 2 iterations...", "Starting 2 of 2 iterations..."}},
      {"entered in the middle", 15, 1, 1, Join({Range(15, 19), Range(10, 22)}), {"Starting 1 of 1 iterations..."}},
      {"no repeat", 8, 0, 1, Range(8, 22), {}},
      {"disabled", 8, 3, 0, Range(8, 22), {}},
  };
  for (Case& c : cases) {
    // Runs the fixture's set-up again so that each case has a new loop element with only its own
    // keys and an empty text list. `loop` and `node` then point to the newest pair.
    SetUp();
    AddLoop(10, 10, c.iterations, c.enabled);
    EXPECT_EQ(Play(c.from, 22), c.shown) << c.name;
    EXPECT_EQ(g_loopTexts, c.texts) << c.name;
    // Once the repeats are done and playback has left the stretch, no loop state may remain, or a
    // later pass would start with a used-up count.
    EXPECT_EQ(loop->CurrentState(), nullptr) << c.name;
  }
}

TEST_F(LoopPlayback, FindsTheLoopOfAFrame) {
  AddLoop(10, 10, 2);
  AddLoop(15, 10, 5);   // overlaps the first: the earlier key wins in both
  AddLoop(140, 20, 1);  // ends past the node's span: ignored
  struct Case {
    int32_t frame;
    int32_t start;  // -1: no loop
  } cases[] = {{9, -1}, {10, 10}, {17, 10}, {20, 10}, {21, 15}, {25, 15}, {26, -1}, {145, -1}};
  // The end frame belongs to the loop: 10 + 10 gives 20, which still finds the first loop, since
  // that is where the jump back is decided. Frame 21 is held only by the second loop, which ends
  // at 25, so 26 finds none.
  for (const Case& c : cases) {
    auto state = loop->GetIterationAt(c.frame);
    if (c.start < 0) {
      EXPECT_EQ(state, nullptr) << c.frame;
      continue;
    }
    ASSERT_NE(state, nullptr) << c.frame;
    EXPECT_EQ(state->start, c.start) << c.frame;
    EXPECT_EQ(state->end, c.start + 10) << c.frame;
  }
  // Frame 12 lies inside the first loop, so finding nothing there is due to the inactive element
  // alone.
  loop->SetActive(false, false);
  EXPECT_EQ(loop->GetIterationAt(12), nullptr);
}

TEST_F(LoopPlayback, OverlappingLoopsTheEarlierKeyWinsWhereBothHold) {
  AddLoop(10, 10, 1);
  AddLoop(15, 10, 1);
  // The first loop plays its repeat; the second takes over past the first's end and jumps back into
  // the stretch both hold, where the first one's key counts again.
  const auto shown = Play(8, 30, 40);
  // At 20 the first loop jumps to 10 and uses its one repeat, so the next time playback runs on.
  // At 25 the second loop jumps to 15. Only these 32 frames are compared; what follows, up to the
  // limit of 40, is left open.
  const auto expected = Join({Range(8, 19), Range(10, 24), Range(15, 19)});
  ASSERT_GE(shown.size(), expected.size());
  EXPECT_EQ(std::vector<int32_t>(shown.begin(), shown.begin() + std::ptrdiff_t(expected.size())), expected);
  ASSERT_GE(g_loopTexts.size(), 2u);
  EXPECT_EQ(g_loopTexts[0], "Starting 1 of 1 iterations...");
  EXPECT_EQ(g_loopTexts[1], "Starting 1 of 1 iterations...");
}

TEST_F(LoopPlayback, ModeTwoRepeatsWithoutCounting) {
  AddLoop(10, 5, 1);
  const auto shown = Play(10, 30, 40, nullptr, 2);
  // Eight passes of 5 frames fill the limit of 40. With mode 0 the single iteration would have
  // allowed only two passes before playback moved on.
  EXPECT_EQ(shown, Join({Range(10, 14), Range(10, 14), Range(10, 14), Range(10, 14), Range(10, 14),
                         Range(10, 14), Range(10, 14), Range(10, 14)}));
  EXPECT_EQ(loop->RemainingRepeats(), 1.0);
  EXPECT_TRUE(g_loopTexts.empty());
}

TEST_F(LoopPlayback, EndlessLoopRunsUntilShiftEscape) {
  AddLoop(10, 5, kEndless);
  // Frames 8 to 14 are 7 entries and three more passes make 22, so entry 23 is frame 11 of the
  // fifth pass. The break does not cut that pass short: it plays to 14 and then runs on to 20
  // instead of jumping back.
  const size_t breakAt = 23;
  const auto shown = Play(8, 20, 60, [&](size_t n) {
    EXPECT_FALSE(LoopBreak::HandleKey(true, false));  // Escape alone does not break it
    if (n == breakAt) {
      EXPECT_TRUE(LoopBreak::HandleKey(true, true));
    }
  });
  EXPECT_EQ(shown, Join({Range(8, 14), Range(10, 14), Range(10, 14), Range(10, 14), Range(10, 20)}));
  ASSERT_GE(g_loopTexts.size(), 2u);
  EXPECT_EQ(g_loopTexts.front(), "Infinite Loop; Press Shift+ESC to break loop.");
  EXPECT_EQ(g_loopTexts.back(), "Infinite loop ended");
  EXPECT_FALSE(LoopBreak::IsArmed());
  EXPECT_FALSE(LoopBreak::HandleKey(true, true));  // nothing left to break: the key passes on
}

TEST(LoopRecord, VersionOneOnlyNewerIsBadSchema) {
  CLoopPrimitive loop;
  EXPECT_TRUE(loop.AcceptsParameter(LoopEnabled));
  EXPECT_TRUE(loop.AcceptsParameter(LoopIterations));
  EXPECT_FALSE(loop.AcceptsParameter(XPosition));
  auto bytes = Store([&](Archive& ar) { loop.Serialize(ar); });
  CLoopPrimitive read;
  EXPECT_EQ(CauseOf(bytes, [&](Archive& ar) { read.Serialize(ar); }), ArchiveException::none);
  // The version is stored at the end of the record, and this is its low byte. A field added after
  // it would move the byte that has to be changed here.
  bytes[bytes.size() - 4] = 2;
  EXPECT_EQ(CauseOf(bytes, [&](Archive& ar) { read.Serialize(ar); }), ArchiveException::badSchema);
}

TEST(PauseElement, KeysOnlyThePauseParametersAndReadsItsRecord) {
  CPausePrimitive pause;
  EXPECT_EQ(pause.GetTypeId(), TypePause);
  EXPECT_EQ(pause.GetKind(), KindControl);
  // Goes through every parameter id, so one that the pause element wrongly starts to accept fails
  // here with its number.
  for (int32_t id = 0; id < kAnimParamCount; ++id)
    EXPECT_EQ(pause.AcceptsParameter(id), id == PauseEnabled || id == PauseType || id == PauseTimeout) << id;
  auto bytes = Store([&](Archive& ar) { pause.Serialize(ar); });
  CPausePrimitive read;
  EXPECT_EQ(CauseOf(bytes, [&](Archive& ar) { read.Serialize(ar); }), ArchiveException::none);
  bytes[bytes.size() - 4] = 2;
  EXPECT_EQ(CauseOf(bytes, [&](Archive& ar) { read.Serialize(ar); }), ArchiveException::badSchema);
}

TEST(PauseElement, ThePausesNodeHoldsPausesAndRefusesOtherKeys) {
  CSceneObjectFactory factory;
  // The factory is a local object, so it has to be uninstalled before the test returns, and the
  // scene is released before that.
  SetSceneObjectFactory(&factory);
  RegisterSceneObjectElements();
  std::unique_ptr<CPrimitive> made(CreateElement(TypePause));
  ASSERT_NE(dynamic_cast<CPausePrimitive*>(made.get()), nullptr) << "stored pause elements are read";
  auto scene = std::make_unique<CSceneGraph>(false, nullptr);
  bool create = true;
  CNode* pauses = scene->GetPausesNode(&create);
  ASSERT_NE(pauses, nullptr);
  EXPECT_TRUE(create);
  // Extends the node's span so that both the key at 30 and the query at 50 lie inside it.
  pauses->SetOutFrame(100, false, true);
  EXPECT_TRUE(pauses->SetPause(30, 1, 1, 0));
  // Starting at 0 means the two values of 1 checked below must have been written by GetPause.
  int32_t enabled = 0, type = 0, timeout = 0;
  ASSERT_TRUE(pauses->GetPause(50, &enabled, &type, &timeout));
  EXPECT_EQ(enabled, 1) << "a pause holds until the next pause key";
  EXPECT_EQ(type, 1);
  // The node passes on its element's rule: a position key is refused because the pause element
  // does not accept that parameter.
  EXPECT_FALSE(pauses->SetKey(XPosition, 30, 5.0, ModeDefault, true));
  scene.reset();
  SetSceneObjectFactory(nullptr);
}

}  // namespace
}  // namespace kesto::testing
