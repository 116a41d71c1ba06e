// Board field animations against a recording device: the display-list runs an animation owns, its play
// record and padding, its waits, and the board errors shown to the operator.

#include <gtest/gtest.h>

#include <chrono>
#include <deque>

#include "animation/BoardAnimation.h"
#include "platform/Prompt.h"
#include "render_device/GL.h"

namespace kesto {
namespace {

// Stands in for the board: the overrides either note their arguments in the public fields or
// answer from them, so a test sets a field to steer the animation and reads another to see what it
// sent.
class AnimationRecordingGL : public CGL {
public:
  void* GetCurrentContext() override { return context; }
  // Hands out the queued errors in order, one for each call, and 0 when the queue is empty, so a
  // caller that reads until 0 comes to an end.
  GLenum GetError() override {
    if (errors.empty()) return 0;
    const GLenum e = errors.front();
    errors.pop_front();
    return e;
  }
  // The value is noted even when the call is set to fail. The handle 0x40 only has to be non-null;
  // nothing in this device reads through it.
  void* CreateAnimation(void*, unsigned long value) override {
    created.push_back(int(value));
    return createFails ? nullptr : reinterpret_cast<void*>(uintptr_t(0x40));
  }
  // Blocks follow one another without gaps: with nextList at 100, a request for 4 returns 100 and
  // the next request starts at 104.
  GLuint GenLists(GLsizei range) override {
    const GLuint first = nextList;
    nextList += GLuint(range);
    return first;
  }
  void DeleteLists(GLuint list, GLsizei range) override { deleted.emplace_back(list, range); }
  // With missingList at its default 0, every real list id counts as existing; a test sets one id
  // to make that list vanish.
  GLboolean IsList(GLuint list) override { return list != missingList; }
  // sentFields holds the count of the latest call alone, while sentCounts grows over all calls.
  // Returning fieldCount reports every field as accepted.
  int AnimAddFields(void*, void*, unsigned fieldCount, unsigned* counts, void**) override {
    sentFields = fieldCount;
    for (unsigned i = 0; i < fieldCount; ++i) sentCounts.push_back(counts[i]);
    return int(fieldCount);
  }
  bool AnimPlay(void*, void*, void* record, const WCHAR*) override {
    const auto* words = static_cast<const uint32_t*>(record);
    // The words are copied, so a test can still compare them after the animation has changed its
    // own record.
    played.assign(words, words + CVlmAnimation::kPlayWords);
    return true;
  }
  bool SegmentFrame() override { return segmented; }

  // Non-null by default, so a board context counts as current; setting it to null plays the case
  // without one.
  void* context = reinterpret_cast<void*>(uintptr_t(0x10));
  std::deque<GLenum> errors;
  std::vector<int> created;
  GLuint nextList = 100;
  GLuint missingList = 0;
  std::vector<std::pair<GLuint, GLsizei>> deleted;
  unsigned sentFields = 0;
  std::vector<unsigned> sentCounts;
  std::vector<uint32_t> played;
  bool createFails = false;
  bool segmented = false;
};

// Gives the pure board steps trivial bodies, so that the run bookkeeping in the CAnimation base
// can be tested without a real board animation.
class RunsOnly : public CAnimation {
public:
  RunsOnly() : CAnimation(1, 1) {}
  bool Reset(CGL*) override { return true; }
  bool Play(CGL*) override { return true; }
  bool Stop(CGL*) override { return true; }
  bool Wait(DWORD) override { return true; }
};

using Runs = std::vector<std::pair<uint32_t, uint32_t>>;

TEST(BoardAnimationRuns, AddRemoveAndRelease) {
  struct Step {
    char op;  // a add (first, count), r remove (first)
    uint32_t first, count;
    bool result;
  };
  // Each case applies its steps in order, then compares the runs held and the deletes sent. In the
  // first, adding 5 with count 3 owns lists 5, 6 and 7; taking out 6 leaves the runs {5, 1} and
  // {7, 1}, which need two deletes.
  struct Case {
    const char* what;
    std::vector<Step> steps;
    Runs runs;
    std::vector<std::pair<GLuint, GLsizei>> released;
  } cases[] = {
      {"a removed list splits its run", {{'a', 5, 3, true}, {'r', 6, 0, true}}, {{5, 1}, {7, 1}}, {{5, 1}, {7, 1}}},
      {"adjacent runs go in one delete", {{'a', 8, 2, true}, {'a', 5, 3, true}}, {{5, 3}, {8, 2}}, {{5, 5}}},
      {"list 0 is never a run", {{'a', 0, 4, false}, {'a', 3, 0, false}}, {}, {}},
      {"a single list already held", {{'a', 5, 3, true}, {'a', 6, 1, true}}, {{5, 3}}, {{5, 3}}},
      {"the same first id twice", {{'a', 5, 3, true}, {'a', 5, 2, false}}, {{5, 3}}, {{5, 3}}},
      {"removing an unowned list", {{'a', 5, 1, true}, {'r', 9, 0, false}}, {{5, 1}}, {{5, 1}}},
      {"removing the ends", {{'a', 5, 3, true}, {'r', 5, 0, true}, {'r', 7, 0, true}}, {{6, 1}}, {{6, 1}}},
  };
  for (const Case& c : cases) {
    // A new animation for each case, so no run carries over from the case before.
    RunsOnly animation;
    for (const Step& s : c.steps) {
      const bool got = s.op == 'a' ? animation.AddRun(s.first, s.count) : animation.RemoveList(s.first);
      EXPECT_EQ(got, s.result) << c.what;
    }
    EXPECT_EQ(animation.Runs(), c.runs) << c.what;
    AnimationRecordingGL device;
    // Verifying without any run is expected to give false, the same answer as for a missing list.
    EXPECT_EQ(animation.VerifyLists(&device), !c.runs.empty()) << c.what;
    EXPECT_EQ(animation.ReleaseLists(&device), !c.runs.empty()) << c.what;
    // Runs are joined only for the delete: {5, 3} and {8, 2} stay separate in Runs() but cover 5
    // to 9 without a gap, so one delete of {5, 5} is expected.
    EXPECT_EQ(device.deleted, c.released) << c.what;
    EXPECT_FALSE(animation.ReleaseLists(&device)) << "nothing is left: " << c.what;
  }
}

TEST(BoardAnimationRuns, VerifyStopsAtAMissingList) {
  RunsOnly animation;
  animation.AddRun(5, 3);
  AnimationRecordingGL device;
  // List 6 lies in the middle of the run 5 to 7, so a check of the first id alone would not notice
  // it.
  device.missingList = 6;
  EXPECT_FALSE(animation.VerifyLists(&device));
  device.missingList = 0;
  // Success after the list is back shows that the failed check did not drop the run.
  EXPECT_TRUE(animation.VerifyLists(&device));
}

TEST(VlmAnimation, PlayRecordFieldWordAndPadding) {
  AnimationRecordingGL device;
  // Set before Create, because the segment flag is expected in the record as soon as Create
  // returns.
  device.segmented = true;
  CVlmAnimation animation(1, 1);
  ASSERT_TRUE(animation.Create(1, &device));
  EXPECT_EQ(animation.PlayRecord()[2], CVlmAnimation::kCreatedFlag | CVlmAnimation::kSegmentFlag);
  EXPECT_EQ(animation.PlayRecord()[1], 1u);
  EXPECT_EQ(animation.PlayRecord()[5], 1u);
  const VlmPair pair{1, 7};
  // Word 4 after one, two and three fields. The values fit the field count rounded up to even,
  // less one: 1 gives 2 - 1 = 1, 2 gives 1, and 3 gives 4 - 1 = 3.
  const uint32_t expectedWord4[] = {1, 1, 3};
  for (uint32_t expected : expectedWord4) {
    ASSERT_TRUE(animation.AddField(1, &pair, &device, true));
    EXPECT_EQ(animation.PlayRecord()[4], expected) << "after " << animation.FieldCount() << " fields";
  }
  EXPECT_TRUE(animation.ContainsList(7));
  EXPECT_EQ(animation.Runs(), (Runs{{7, 1}})) << "an owned list becomes a run once";

  // Clearing with -1 leaves 0xFFFFFFFF in word 0 as a 32-bit value and the chain flag off, which
  // the played record is checked for below.
  animation.ClearChain(-1);
  animation.SetPlayFlag(true);
  ASSERT_TRUE(animation.Play(&device));
  EXPECT_EQ(device.sentFields, 4u) << "three fields and one output: one copy of the last pads to four";
  EXPECT_TRUE(animation.IsSent());
  ASSERT_EQ(device.played.size(), 13u);
  EXPECT_EQ(device.played[0], 0xFFFFFFFFu);
  EXPECT_EQ(device.played[2] & CVlmAnimation::kPlayFlag, CVlmAnimation::kPlayFlag);
  EXPECT_EQ(device.played[2] & CVlmAnimation::kChainFlag, 0u);
  EXPECT_EQ(device.played[4], 3u) << "four fields give word 4 = 3";

  void* other = reinterpret_cast<void*>(uintptr_t(0x99));
  // Only the pointer's value matters here: it lands in word 0 and turns the chain flag on. The
  // address itself is made up.
  animation.SetChain(other);
  EXPECT_EQ(animation.PlayRecord()[0], 0x99u);
  EXPECT_EQ(animation.PlayRecord()[2] & CVlmAnimation::kChainFlag, CVlmAnimation::kChainFlag);

  ASSERT_TRUE(animation.DeleteFields(&device));
  EXPECT_EQ(animation.FieldCount(), 0);
  EXPECT_FALSE(animation.IsSent());
  EXPECT_EQ(animation.PlayRecord()[2] & CVlmAnimation::kPlayFlag, CVlmAnimation::kPlayFlag) << "flags stay";
  // List 7 was added three times but is owned as one run, so it is deleted once.
  EXPECT_EQ(device.deleted, (std::vector<std::pair<GLuint, GLsizei>>{{7, 1}}));
  animation.Reset(&device);
}

TEST(VlmAnimation, FieldBlockListsAndFailedCreate) {
  AnimationRecordingGL device;
  CVlmAnimation animation(1, 2);
  uint32_t first = 0;
  ASSERT_TRUE(animation.AllocateFields(2, &first, &device));
  // AllocateFields created the board animation itself, without a Create call before it.
  EXPECT_EQ(device.created, std::vector<int>{10});
  // ListIdFor gives the next unused id of the block: if the block starts at 100, it answers 100,
  // then 101 after the first field is added, then 0.
  EXPECT_EQ(animation.ListIdFor(1), first);
  ASSERT_TRUE(animation.AddFieldFromArray(1, &first, 1, &device, true));
  EXPECT_EQ(animation.ListIdFor(1), first + 1);
  EXPECT_EQ(animation.ListIdFor(2), 0u) << "one list per field";
  const uint32_t second = first + 1;
  ASSERT_TRUE(animation.AddFieldFromArray(1, &second, 1, &device, true));
  EXPECT_EQ(animation.ListIdFor(1), 0u) << "the block is used up";
  EXPECT_EQ(animation.Runs(), (Runs{{first, 2}})) << "the block's lists are already owned";

  // Two outputs pad a chunk to a multiple of four fields.
  CVlmAnimation padded(1, 2);
  ASSERT_TRUE(padded.Create(1, &device));
  const VlmPair pair{1, 3};
  padded.AddField(1, &pair, &device, false);
  ASSERT_TRUE(padded.Finish(&device));
  EXPECT_EQ(padded.FieldCount(), 4);

  AnimationRecordingGL refusing;
  refusing.createFails = true;
  CVlmAnimation failed(1, 1);
  EXPECT_FALSE(failed.Create(1, &refusing));
  // A refused creation leaves the handle null as well as returning false.
  EXPECT_EQ(failed.BoardAnimation(), nullptr);
  animation.Reset(&device);
  padded.Reset(&device);
}

TEST(VlmAnimation, WaitsEndOnTimeOrWhenNotPlaying) {
  AnimationRecordingGL device;
  CVlmAnimation animation(1, 1);
  EXPECT_TRUE(animation.Wait(40)) << "not playing";
  ASSERT_TRUE(animation.Create(1, &device));
  const VlmPair pair{1, 3};
  animation.AddField(1, &pair, &device, false);
  ASSERT_TRUE(animation.Play(&device));
  // The elapsed time is measured to show that the false result comes from the full 40 ms running
  // out and not from an early return.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(animation.Wait(40));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
  EXPECT_FALSE(animation.IsDone());
  // The board signals the end through the event named after the animation.
  HANDLE event = OpenEventA(EVENT_ALL_ACCESS, FALSE, animation.EventName().c_str());
  // Opening by name gives a second handle to the same event, so closing it does not close the one
  // the animation holds.
  ASSERT_NE(event, nullptr);
  SetEvent(event);
  CloseHandle(event);
  // An unlimited wait can stand here only because the event has been signalled already; otherwise
  // the test would hang.
  EXPECT_TRUE(animation.Wait(INFINITE));
  EXPECT_TRUE(animation.IsDone());
  // Searching backwards from position 0 makes this a prefix test; the rest of the name is left
  // open.
  EXPECT_EQ(animation.EventName().rfind("CVlmAnimation(", 0), 0u);
  EXPECT_TRUE(animation.Stop(&device));
  EXPECT_FALSE(animation.IsPlaying());
  animation.Reset(&device);
}

TEST(VlmAnimation, BoardErrorsAreShownAndFailTheStep) {
  ScriptedPrompt prompt;
  SetPrompt(&prompt);
  AnimationRecordingGL device;
  CVlmAnimation animation(1, 1);
  ASSERT_TRUE(animation.Create(1, &device));
  // Queued after Create, so that the errors meet AddField. These are OpenGL's out-of-memory and
  // invalid-operation codes, and each brings its own message, in order.
  device.errors = {0x505, 0x502};
  const VlmPair pair{1, 3};
  EXPECT_FALSE(animation.AddField(1, &pair, &device, false));
  const auto asked = prompt.Asked();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].text, kBoardOutOfMemoryText);
  EXPECT_EQ(asked[1].text, kBoardCannotCompleteText);
  EXPECT_EQ(asked[0].caption, "Quon Animation Error!");

  // More than twenty errors show twenty messages.
  device.errors.assign(25, 0x500);
  EXPECT_TRUE(CheckBoardAnimationError("Start", &device));
  // The 2 messages from before plus the limit of 20 make 22, although 25 errors were queued.
  EXPECT_EQ(prompt.Asked().size(), 22u);

  // Without a current board context the step fails and nothing is shown.
  device.context = nullptr;
  // Emptied so that the failure below can come only from the missing context and not from an error
  // left in the queue.
  device.errors.clear();
  EXPECT_FALSE(animation.AddField(1, &pair, &device, false));
  EXPECT_EQ(prompt.Asked().size(), 22u);
  animation.Reset(&device);
  // The prompt is a local object, so it is uninstalled before it goes out of scope.
  SetPrompt(nullptr);
}

TEST(VlmAnimList, StopsClearsAndWaitsForAll) {
  AnimationRecordingGL device;
  CVlmAnimList list;
  EXPECT_TRUE(list.AllDone());
  EXPECT_TRUE(list.WaitAll(0));
  // Stopping an empty list reports false, while waiting for it and asking whether it is done
  // report true.
  EXPECT_FALSE(list.StopAll(&device));
  for (int i = 0; i < 2; ++i) list.Items().push_back(new CVlmAnimation(1, 1));
  EXPECT_FALSE(list.AllDone());
  // Neither animation has played, yet the wait fails: the list goes by the end events, unlike Wait
  // on a single animation, which succeeds at once when nothing plays.
  EXPECT_FALSE(list.WaitAll(10));
  SetEvent(list.Items()[0]->EndEvent());
  EXPECT_FALSE(list.WaitAll(10)) << "one of two ended";
  SetEvent(list.Items()[1]->EndEvent());
  EXPECT_TRUE(list.WaitAll(10));
  // Still true after the successful wait, so waiting does not use up the ended state.
  EXPECT_TRUE(list.AllDone());
  EXPECT_TRUE(list.StopAndClear(&device));
  EXPECT_TRUE(list.Items().empty());
}

}  // namespace
}  // namespace kesto
