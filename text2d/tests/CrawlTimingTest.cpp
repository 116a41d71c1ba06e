/*
 * Checks how crawls, rolls and type-on text turn their extent into a rate, a duration and pause
 * keys. The first half calls the static functions of CCrawlTiming with plain numbers. The second
 * half puts a CWindow2D on a node of a fake scene and reads the results back from the node's
 * tracks and from a recording content host. The pause tests there follow one order: make the
 * window, set its initial keys, lay out text or blocks, set the pause on frame 0, then call
 * UpdatePauseKeys.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "scene/AnimParam.h"
#include "scene/tests/PropertyBagFakes.h"
#include "scene/tests/SceneFakes.h"
#include "text2d/CrawlTiming.h"
#include "text2d/Window2D.h"

using namespace kesto;
using namespace kesto::testing;

namespace {

// This matters only for type-on, whose rate is characters per second. Crawls and rolls count
// pixels per frame, so their expected values don't contain it.
constexpr float kRate = CWindow2D::kTimingFrameRate;

// ---- the arithmetic on plain numbers ----

struct RateCase {
  // The name becomes part of the test's name, so it must be unique in its table and hold only
  // letters, digits and underscores.
  const char* name;
  TimingExtent extent;
  int frames;
  double rate;
};

TimingExtent Crawl(int width) {
  TimingExtent t;
  t.kind = CWindow2D::kCrawl;
  t.bounds = RECT{0, 0, width, 40};
  return t;
}
// The top sits at 10 so that the bottom edge differs from the height: a height of 450 ends at 460,
// and using the bottom by mistake would miss the expected rate.
TimingExtent Roll(int height) {
  TimingExtent t;
  t.kind = CWindow2D::kRoll;
  t.bounds = RECT{0, 10, 100, 10 + height};
  return t;
}
TimingExtent TypeOn(int characters, bool fade) {
  TimingExtent t;
  t.kind = CWindow2D::kTypeOn;
  t.visibleCharacters = characters;
  t.fade = fade;
  return t;
}
TimingExtent CentredCrawl() {
  TimingExtent t = Crawl(1000);
  t.centrePause = true;
  t.extreme = RECT{900, 0, 1000, 40};
  // The third entry is the width of the drawn window. Half of it and the pause offset come off the
  // travel: 1000 - 360 - 40 = 600 pixels.
  t.drawn[2] = 720;
  t.pauseOffset = 40;
  return t;
}

class Rates : public ::testing::TestWithParam<RateCase> {};

TEST_P(Rates, DurationGivesTheRate) {
  const RateCase& c = GetParam();
  EXPECT_NEAR(CCrawlTiming::Rate(c.extent, c.frames, kRate), c.rate, 1e-9);
}

// A faded type-on gives up four frames to the fade, so 63 frames leave 59 for the characters. With
// just four frames nothing is left, and the rate must be 0 instead of a division by zero.
INSTANTIATE_TEST_SUITE_P(
    Table, Rates,
    ::testing::Values(RateCase{"CrawlOf600Over300", Crawl(600), 300, 2.0},
                      RateCase{"RollUsesHeights", Roll(450), 150, 3.0},
                      RateCase{"TypeOnFadedTakesFourFramesOff", TypeOn(30, true), 63, 30 * double(kRate) / 59},
                      RateCase{"TypeOnUnfaded", TypeOn(30, false), 63, 30 * double(kRate) / 63},
                      // centred: (1000 - 720 / 2 - 40) / 300
                      RateCase{"CentrePauseStopsAtTheCentre", CentredCrawl(), 300, 2.0},
                      RateCase{"NoFramesNoRate", Crawl(600), 0, 0.0},
                      RateCase{"FadeEatsAllFrames", TypeOn(30, true), 4, 0.0},
                      RateCase{"OtherKindsHaveNoRate", TimingExtent{}, 100, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

struct DurationCase {
  const char* name;
  TimingExtent extent;
  double rate;
  int frames;
};

class Durations : public ::testing::TestWithParam<DurationCase> {};

TEST_P(Durations, RateGivesTheDuration) {
  const DurationCase& c = GetParam();
  EXPECT_EQ(CCrawlTiming::Duration(c.extent, c.rate, kRate), c.frames);
}

// A crawl of 721 pixels at 2 needs 360.5 frames and gets 361, so the last pixels still pass.
// Thirty characters at 15 per second take two seconds, 60 frames, and the fade adds four. A rate
// of zero or less has no duration, reported as -1.
INSTANTIATE_TEST_SUITE_P(
    Table, Durations,
    ::testing::Values(DurationCase{"CrawlOf720AtTwo", Crawl(720), 2.0, 360},
                      DurationCase{"PartPixelsRoundUp", Crawl(721), 2.0, 361},
                      DurationCase{"TypeOnFadedAddsFour", TypeOn(30, true), 15.0, 64},
                      DurationCase{"TypeOnUnfaded", TypeOn(30, false), 15.0, 60},
                      DurationCase{"ZeroRateGivesNone", Crawl(720), 0.0, -1},
                      DurationCase{"NegativeRateGivesNone", Crawl(720), -1.0, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CrawlTimingPauses, TypeOnRowStartsPauseAtTheirShareOfTheRun) {
  // 30 characters in rows of 10 over frames 0 to 60.
  const auto keys = CCrawlTiming::TypeOnRowPauses({0, 10, 20}, 30, 60, 0);
  ASSERT_EQ(keys.size(), 3u);
  // The second row starts at character 10 of 30, a third of the run. The frame steps back by one
  // frame, 60 / 3 - 1 = 19, while the percent steps back by one character, 33.3 - 3.3 = 30.
  EXPECT_EQ(keys[1].frame, 19);
  EXPECT_NEAR(keys[1].percent, (1.0 / 3 - 1.0 / 30) * 100, 1e-9);
  EXPECT_EQ(keys[2].frame, 39);
  EXPECT_NEAR(keys[2].percent, (2.0 / 3 - 1.0 / 30) * 100, 1e-9);
  EXPECT_EQ(keys[0].frame, -1);  // before the in-frame: no node takes it
}

TEST(CrawlTimingPauses, EachFurtherWindowFullPausesOnce) {
  std::vector<double> percent;
  // Frame and percent are equal here, which makes the pauses easy to work out. Text 2.5 windows
  // long fills a window per 40 percent, so the fills at 40 and 80 move on by 10 to frames 50 and
  // 90. Text shorter than one window, 0.9, has no further fill and no pause.
  for (int f = 0; f < 100; ++f) percent.push_back(f);
  EXPECT_EQ(CCrawlTiming::WindowFullPauses(percent, 2.5, 10), (std::vector<int>{50, 90}));
  EXPECT_TRUE(CCrawlTiming::WindowFullPauses(percent, 0.9, 0).empty());
}

TEST(CrawlTimingPauses, CentrePercentPlacesTheFirstBlockMidWindow) {
  const RECT block{700, 0, 800, 40}, map{0, 0, 1000, 40};
  // (700 + 800 - 720) / 2 - 10 over 1000
  EXPECT_NEAR(CCrawlTiming::CentrePausePercent(CWindow2D::kCrawl, block, map, 720, 100, 10.0f, 0), 38.0, 1e-9);
  // The last argument lengthens the run: the same 380 pixels over 1000 + 1000 give 19 percent.
  EXPECT_NEAR(CCrawlTiming::CentrePausePercent(CWindow2D::kCrawl, block, map, 720, 100, 10.0f, 1000), 19.0, 1e-9);
  const RECT rollBlock{0, 300, 100, 400}, rollMap{0, 0, 100, 500};
  // A roll uses the vertical edges and the window height: (300 + 400 - 100) / 2 = 300 of 500
  // pixels, 60 percent. A kind that doesn't move gets 100.
  EXPECT_NEAR(CCrawlTiming::CentrePausePercent(CWindow2D::kRoll, rollBlock, rollMap, 720, 100, 0.0f, 0), 60.0, 1e-9);
  EXPECT_EQ(CCrawlTiming::CentrePausePercent(CWindow2D::kText, block, map, 720, 100, 0.0f, 0), 100.0);
}

struct AlphaCase {
  const char* name;
  int key, shown, id, total, limit;
  bool fields;
  float alpha;
};

class TimelineAlphas : public ::testing::TestWithParam<AlphaCase> {};

TEST_P(TimelineAlphas, AlphaFollowsTheFrameOnShow) {
  const AlphaCase& c = GetParam();
  EXPECT_FLOAT_EQ(CCrawlTiming::TimelineAlpha(c.key, c.shown, c.id, c.total, c.limit, c.fields), c.alpha);
}

// A block's own start is the key scaled by its share of the blocks: block 5 of 10 with key 40
// starts at frame 20. From there alpha grows by a quarter per frame, or an eighth with fields, so
// frame 21 shows 0.25. The result stays within 0 and 1, and a block numbered above the limit is
// still hidden.
INSTANTIATE_TEST_SUITE_P(
    Table, TimelineAlphas,
    ::testing::Values(AlphaCase{"LastBlockTwoFramesAfterItsKey", 40, 42, 10, 10, 10, false, 0.5f},
                      AlphaCase{"HalfwayBlockScalesTheKey", 40, 21, 5, 10, 10, false, 0.25f},
                      AlphaCase{"FieldsStepByAnEighth", 40, 42, 10, 10, 10, true, 0.25f},
                      AlphaCase{"CappedAtOne", 40, 100, 10, 10, 10, false, 1.0f},
                      AlphaCase{"NotYetRevealed", 40, 100, 8, 10, 7, false, 0.0f},
                      AlphaCase{"BeforeTheInFrame", 40, -1, 10, 10, 10, false, 0.0f},
                      AlphaCase{"NoBlocks", 40, 42, 1, 0, 10, false, 0.0f},
                      AlphaCase{"NoKey", -1, 42, 1, 1, 10, false, 0.0f},
                      AlphaCase{"BeforeItsKeyIsNotNegative", 40, 30, 10, 10, 10, false, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the window on a node ----

class RecordingContentHost : public ITextContentHost {
public:
  void SetWaitingNode(CWindow2D&, CNode* node) override { waiting.push_back(node); }
  int LastOutFrame(const CWindow2D&) const override { return lastOut; }
  // It only records the request and reports success, so a test that goes this way finds the node's
  // own frames unchanged.
  bool ScaleTimeline(CWindow2D&, int endFrame, int mask) override {
    scaledTo.push_back({endFrame, mask});
    return true;
  }
  void NotifyViews(CWindow2D&, int hint) override { hints.push_back(hint); }
  std::vector<CNode*> waiting;
  int lastOut = -1;
  std::vector<std::pair<int, int>> scaledTo;
  std::vector<int> hints;
};

// A window of the given kind on a node of a scene, with the timing properties registered.
class TimedWindow : public ::testing::Test {
protected:
  // The duration counts both end frames, so 301 means frames 0 to 300. The two properties are
  // defined with zero before the window exists, so a rate of 0.0 means that none has been stored.
  void Make(int kind, int duration) {
    bags.system.Define(CWindow2D::kAnimationRateProperty, Variant(0.0));
    bags.system.Define(CWindow2D::kPauseDataProperty, Variant(int32_t(0)));
    window = new CWindow2D(kind);
    node = std::make_unique<NodeRef>(new CNode(window, &scene, true));
    (*node)->SetScene(&scene);
    (*node)->GetActiveAnimation()->SetDuration(duration);
    (*node)->RebuildFrameCache();
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ((*node)->GetDuration(), duration);
    CWindow2D::SetContentHost(&host);
  }
  // The content host is set for the whole class while this one lives in the fixture, so it must be
  // withdrawn before the fixture's members go.
  void TearDown() override { CWindow2D::SetContentHost(nullptr); }

  // Text of `rows` rows of ten characters, each character placed 60 by 40 pixels at its own spot.
  void PlaceText(int rows, int columns = 10) {
    std::u16string text;
    for (int r = 0; r < rows; ++r) {
      if (r) text += u'\r';
      text += std::u16string(size_t(columns), u'X');
    }
    CLegacyRowBased& region = window->Engine().DLObject().Active();
    region.SetText(text);
    region.UpdateIfNeeded();
    int i = 0;
    for (const Paragraph& p : region.Paragraphs())
      for (const CLegacyRowEntry& e : p.entries) {
        // The index runs on across paragraphs: entry 12 with ten columns is column 2 of row 1 and
        // lands at (120, 40).
        const int column = i % columns, row = i / columns;
        e.m_Element->Place(column * 60, row * 40, 60, 40);
        ++i;
      }
  }
  // A block per row in the window's block map, keyed by the row's first character index.
  void EnterBlocks(int rows, int columns, int width, int height) {
    // The bounds of the map grow with each block, so five rows of 50 make a map 250 high. With ten
    // columns the keys are 0, 10, 20 and so on, the row starts from which type-on pauses are
    // worked out.
    CTextBlockMap& map = window->HostBlocks();
    for (int r = 0; r < rows; ++r) {
      auto block = std::make_unique<CTextBlock>(false);
      block->m_nGroupId = r;
      block->m_Bounds = RECT{0, r * height, width, (r + 1) * height};
      map.ExtendBounds(0, r * height, width, (r + 1) * height);
      map.Enter(r * columns, std::move(block));
    }
  }
  double Percent(int frame) {
    // Starting at -1 keeps a failed read apart from a real 0 percent.
    double p = -1;
    (*node)->GetParamValue(EffectPct, &p, frame, 0);
    return p;
  }
  bool PauseKeyAt(int frame) {
    double v = 0;
    // Only keys with the value 5.0 count. The pause a test sets on frame 0 carries another value,
    // such as 4 or 6, and so doesn't show up in PauseKeyFrames.
    return (*node)->GetKeyAt(PauseEnabled, frame, &v, nullptr) && v == 5.0;
  }
  std::vector<int> PauseKeyFrames() {
    std::vector<int> frames;
    for (int f = (*node)->GetInFrame(); f <= (*node)->GetOutFrame(); ++f)
      if (PauseKeyAt(f)) frames.push_back(f);
    return frames;
  }

  // Members are destroyed in reverse order, so the node and its window go first, while the host,
  // the scene and the property bags still exist.
  PropertyBagGuard bags;
  FakeScene scene;
  RecordingContentHost host;
  CWindow2D* window = nullptr;  // owned by the node
  std::unique_ptr<NodeRef> node;
};

TEST_F(TimedWindow, NewCrawlHasJustTheTwoEndKeys) {
  Make(CWindow2D::kCrawl, 301);
  EXPECT_TRUE(window->InitAnimationKeys());
  CNodeAnimation* anim = (*node)->GetActiveAnimation();
  EXPECT_EQ(anim->GetFirstKeyFrame(EffectPct), 0);
  EXPECT_EQ(anim->NextKeyFrame(EffectPct, 0), 300);
  EXPECT_EQ(anim->NextKeyFrame(EffectPct, 300), -1);
  EXPECT_DOUBLE_EQ(Percent(0), 0.0);
  EXPECT_DOUBLE_EQ(Percent(300), 100.0);
}

TEST_F(TimedWindow, StaticTextGetsNoKeysAndNoRate) {
  Make(CWindow2D::kText, 301);
  EXPECT_FALSE(window->InitAnimationKeys());
  EXPECT_EQ((*node)->GetActiveAnimation()->GetTrack(EffectPct), nullptr);
  EXPECT_EQ(window->GetAnimationRate(true), 0.0);
  // Text that doesn't move ignores the rate offered and keeps its present length, 300 frames from
  // first to last.
  EXPECT_EQ(window->ComputeDuration(2.0, kRate), 300);
}

TEST_F(TimedWindow, CrawlRateComesFromTheTextAndDurationFromTheWindowToo) {
  Make(CWindow2D::kCrawl, 301);
  window->m_nWidth = 720;
  PlaceText(1);  // ten characters of 60: 600 pixels
  // With true and nothing stored, the rate is worked out from the text: 600 pixels over 300
  // frames. With false only the stored value counts, still 0.0. The duration takes the 720 of the
  // window instead: 720 / 2 = 360.
  EXPECT_DOUBLE_EQ(window->GetAnimationRate(true), 2.0);
  EXPECT_DOUBLE_EQ(window->GetAnimationRate(false), 0.0);
  EXPECT_EQ(window->ComputeDuration(2.0, kRate), 360);
  window->SetAnimationRate(3.0);
  EXPECT_DOUBLE_EQ(window->GetAnimationRate(true), 3.0);
}

TEST_F(TimedWindow, TypeOnRateCountsVisibleCharacters) {
  Make(CWindow2D::kTypeOn, 64);
  window->m_bFade = 1;
  // Six groups of five characters with five spaces between them: the spaces don't count, which
  // leaves 30. A duration of 64 spans 63 frames, and the fade takes four of them, hence 59 below.
  window->Engine().DLObject().Active().SetText(std::u16string(u"ABCDE FGHIJ KLMNO PQRST UVWXY Z1234"));
  ASSERT_EQ(window->CountVisibleCharacters(), 30);
  EXPECT_NEAR(window->GetAnimationRate(true), 30 * double(kRate) / 59, 1e-9);
  EXPECT_EQ(window->ComputeDuration(15.0, kRate), 64);
}

TEST_F(TimedWindow, ApplyingTheRateMovesTheOutFrame) {
  Make(CWindow2D::kCrawl, 301);
  window->m_nWidth = 720;
  PlaceText(1);
  EXPECT_FALSE(window->ApplyAnimationRate());  // no stored rate
  window->SetAnimationRate(4.0);
  host.lastOut = 1000;  // a later node ends the scene: only this node changes
  EXPECT_TRUE(window->ApplyAnimationRate());
  EXPECT_EQ((*node)->GetOutFrame(), 180);  // in-frame + ceil(720 / 4)
  EXPECT_TRUE(host.scaledTo.empty());
  EXPECT_EQ(host.hints, (std::vector<int>{3}));
}

TEST_F(TimedWindow, ApplyingTheRateToTheLastNodeRescalesTheScene) {
  Make(CWindow2D::kCrawl, 301);
  window->m_nWidth = 720;
  PlaceText(1);
  window->SetAnimationRate(4.0);
  host.lastOut = 300;  // this node ends the scene
  EXPECT_TRUE(window->ApplyAnimationRate());
  // The new end is 180, as in the test before, but it goes to the host for the whole scene. The
  // fake host doesn't scale anything, so the out-frame is still 300.
  EXPECT_EQ(host.scaledTo, (std::vector<std::pair<int, int>>{{180, 130}}));
  EXPECT_EQ((*node)->GetOutFrame(), 300);
}

TEST_F(TimedWindow, WindowFullPausesOnARollTwoAndAHalfWindowsHigh) {
  Make(CWindow2D::kRoll, 101);
  window->InitAnimationKeys();
  window->m_DrawnRect[2] = 200;
  window->m_DrawnRect[3] = 100;
  EnterBlocks(5, 10, 200, 50);  // 250 pixels of text
  // The arguments are frame, enabled value, type and timeout. The 250 pixels of text are 2.5
  // windows of 100, so another window is filled at 40 and 80 percent; a third would lie at 120,
  // past the end.
  ASSERT_TRUE((*node)->SetPause(0, 4, 3, 25));
  window->UpdatePauseKeys(false);
  EXPECT_EQ(PauseKeyFrames(), (std::vector<int>{40, 80}));
}

TEST_F(TimedWindow, SwitchingThePauseOffRestoresTheTracks) {
  Make(CWindow2D::kRoll, 101);
  window->InitAnimationKeys();
  window->m_DrawnRect[2] = 200;
  window->m_DrawnRect[3] = 100;
  EnterBlocks(5, 10, 200, 50);
  ASSERT_TRUE((*node)->SetPause(0, 4, 3, 25));
  window->UpdatePauseKeys(false);
  ASSERT_FALSE(PauseKeyFrames().empty());
  // This stands in for playback that has already stopped at frame 40. Switching the pause off must
  // clear it to -1 together with the keys.
  window->m_nLastPauseFrame = 40;

  ASSERT_TRUE((*node)->SetPause(0, 0, 0, 0));
  window->UpdatePauseKeys(false);
  EXPECT_TRUE(PauseKeyFrames().empty());
  EXPECT_EQ(window->m_nLastPauseFrame.load(), -1);
  EXPECT_EQ((*node)->GetDuration(), 101);
  int enabled = -1, type = -1, timeout = -1;
  (*node)->GetPause(0, &enabled, &type, &timeout);
  EXPECT_EQ(enabled, 0);  // restoring the tracks does not switch the pause back on
  EXPECT_DOUBLE_EQ(Percent(50), 50.0);
}

TEST_F(TimedWindow, TypeOnPausesAtEachRowStart) {
  Make(CWindow2D::kTypeOn, 61);
  window->InitAnimationKeys();
  PlaceText(3);
  EnterBlocks(3, 10, 600, 40);
  ASSERT_TRUE((*node)->SetPause(0, 2, 4, 0));
  window->UpdatePauseKeys(false);
  // These are the numbers of the plain row test, now on a node. The first row would pause at frame
  // -1, which the node doesn't have, so two keys remain of three rows.
  EXPECT_EQ(PauseKeyFrames(), (std::vector<int>{19, 39}));
  EXPECT_NEAR(Percent(19), (1.0 / 3 - 1.0 / 30) * 100, 1e-9);
  EXPECT_NEAR(Percent(39), (2.0 / 3 - 1.0 / 30) * 100, 1e-9);
}

TEST_F(TimedWindow, TypeOnRowPausesNeedTheTypeOnKind) {
  Make(CWindow2D::kCrawl, 61);
  window->InitAnimationKeys();
  PlaceText(3);
  EnterBlocks(3, 10, 600, 40);
  // The same text, blocks and pause as in the type-on test; only the kind of window differs, and
  // no key may appear.
  ASSERT_TRUE((*node)->SetPause(0, 2, 4, 0));
  window->UpdatePauseKeys(false);
  EXPECT_TRUE(PauseKeyFrames().empty());
}

TEST_F(TimedWindow, CentrePauseKeysTheCrawlWhereTheFirstBlockIsCentred) {
  Make(CWindow2D::kCrawl, 101);
  window->m_nWidth = 200;
  window->InitAnimationKeys();
  // First block 600 to 800 of a 1000-pixel map: centred at (600 + 800 - 200) / 2 / 1000 = 60 %.
  auto block = std::make_unique<CTextBlock>(false);
  block->m_Bounds = RECT{600, 0, 800, 40};
  window->HostBlocks().ExtendBounds(0, 0, 1000, 40);
  window->HostBlocks().Enter(0, std::move(block));
  ASSERT_TRUE((*node)->SetPause(0, 6, 3, 30));
  window->UpdatePauseKeys(false);
  const std::vector<int> pauses = PauseKeyFrames();
  ASSERT_EQ(pauses.size(), 1u);
  EXPECT_EQ(pauses[0], 60);
  EXPECT_NEAR(Percent(60), 60.0, 1e-9);
  // The key in the middle must not disturb the end of the crawl, nor the settings on frame 0 from
  // which it was made.
  EXPECT_DOUBLE_EQ(Percent(100), 100.0);
  int enabled = 0, type = 0, timeout = 0;
  (*node)->GetPause(0, &enabled, &type, &timeout);
  EXPECT_EQ(enabled, 6);
  EXPECT_EQ(type, 3);
  EXPECT_EQ(timeout, 30);
}

TEST_F(TimedWindow, PlaybackStopsOnceAtAGeneratedPause) {
  Make(CWindow2D::kRoll, 101);
  window->InitAnimationKeys();
  window->m_DrawnRect[2] = 200;
  window->m_DrawnRect[3] = 100;
  EnterBlocks(5, 10, 200, 50);
  ASSERT_TRUE((*node)->SetPause(0, 4, 3, 25));
  window->UpdatePauseKeys(false);
  CNodeAnimation* anim = (*node)->GetActiveAnimation();

  anim->SetPlayFrame(39);
  // One frame early nothing happens. On frame 40 the node is handed to the host as waiting, and
  // its end trigger takes over the type 3 and timeout 25 given to SetPause.
  EXPECT_FALSE(window->CheckGeneratedPause());
  anim->SetPlayFrame(40);
  EXPECT_TRUE(window->CheckGeneratedPause());
  ASSERT_EQ(host.waiting.size(), 1u);
  EXPECT_EQ(host.waiting[0], node->get());
  EXPECT_EQ(anim->GetEndTriggerMode(), 3);
  EXPECT_EQ(anim->GetEndTriggerArg(), 25);
  // Drawing the frame again must not stop playback again, or it could not get past the pause.
  EXPECT_FALSE(window->CheckGeneratedPause());  // the same frame drawn again
  EXPECT_EQ(std::count(host.waiting.begin(), host.waiting.end(), node->get()), 1);
}

TEST_F(TimedWindow, PauseAtFrameZeroIsReported) {
  Make(CWindow2D::kCrawl, 101);
  int enabled = -1, type = -1, timeout = -1;
  // The output is written even when the answer is false: enabled goes from -1 to 0.
  EXPECT_FALSE(window->HasPauseAtFrameZero(&enabled, &type, &timeout));
  EXPECT_EQ(enabled, 0);
  ASSERT_TRUE((*node)->SetPause(0, 6, 4, 0));
  EXPECT_TRUE(window->HasPauseAtFrameZero(&enabled, &type, &timeout));
  EXPECT_EQ(enabled, 6);
  EXPECT_EQ(type, 4);
}

TEST_F(TimedWindow, PauseDataHoldsAFloatPattern) {
  Make(CWindow2D::kCrawl, 101);
  EXPECT_EQ(window->GetPauseData(), 0);
  const float offset = 12.5f;
  int bits = 0;
  // The property is an integer but carries the bits of a float. Copying the bytes keeps the
  // pattern, whereas a conversion would turn 12.5 into 12.
  std::memcpy(&bits, &offset, sizeof bits);
  window->SetPauseData(bits);
  EXPECT_EQ(window->GetPauseData(), bits);
}

TEST_F(TimedWindow, FadeRampsWhilePlayingAndIsWholeOffAir) {
  Make(CWindow2D::kTypeOn, 101);
  window->m_bFade = 1;
  FakeChannel channel;
  scene.channel = &channel;
  CTextBlock block(false);
  block.m_nOrder = 1;
  // The block's order is above that of the last block drawn, so it counts as new and its fade
  // starts from 0.
  window->m_nLastDrawnBlock = 0;

  EXPECT_FLOAT_EQ(window->GetTypeOnAlpha(block, nullptr), 1.0f);  // scene not playing

  scene.state = StatePlaying;
  std::vector<float> seen;
  for (int i = 0; i < 6; ++i) {
    seen.push_back(window->GetTypeOnAlpha(block, nullptr));
    // Marks the block as drawn after its first call. From then on each call adds a quarter, so the
    // fifth reaches 1.0 and the sixth stays there.
    window->m_nLastDrawnBlock = 1;
  }
  EXPECT_EQ(seen, (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f}));
  // The channel is local to this test while the scene lives on in the fixture, so the scene must
  // let go of it first.
  scene.channel = nullptr;
}

}  // namespace
