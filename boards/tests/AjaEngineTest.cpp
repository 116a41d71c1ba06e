// The AJA video engine with a memory source and a recording sink: only ready slots are delivered and
// in order, a busy slot is refused to the producer, delivery ends at the end index (also when the
// producer moves it while the worker waits), and a stop ends the worker cooperatively in every state.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

#include "boards/aja/VideoEngine.h"
#include "platform/Sync.h"
#include "platform/testing/WaitUntil.h"

namespace kesto::testing {
namespace {

// A sink that records what it was given, checking that every delivered slot is still marked ready.
class RecordingSink : public VEFrameSink {
public:
  RecordingSink(VEMemorySrc* source, int32_t depth) : VEFrameSink(0, 3, kVEPixelFormatBGRA), m_source(source), m_depth(depth) {}
  // Called during Preload for preroll frames and by the worker afterwards, hence the lock. The
  // index is the position minus one because the source has already moved past the frame it hands
  // over.
  bool OnFrame(VEFrameBuffer* frame) override {
    std::lock_guard guard(lock);
    const int32_t index = m_source->GetPosition() - 1;
    uint32_t value = 0;
    std::memcpy(&value, frame->GetData(), sizeof value);
    delivered.push_back(value);
    readyWhenDelivered.push_back(m_source->IsSlotReady(index));
    lastFlags.push_back(frame->IsLastFrame());
    return true;
  }
  // The incremented counter is above zero, so one expression both counts the call and answers
  // success. Start and Stop do the same.
  bool Configure(VEFrameBuffer*) override { return ++configured > 0; }
  int32_t GetPrerollDepth() override { return m_depth; }
  bool Preload(int32_t depth, bool) override {
    preloadDepth = depth;
    return true;
  }
  bool Start() override { return ++started > 0; }
  void BlockUntilLastFrameEmitted() override { ++drained; }
  bool Stop() override { return ++stopped > 0; }
  // Takes the lock so that a test can poll it while the worker is still appending.
  size_t Count() {
    std::lock_guard guard(lock);
    return delivered.size();
  }

  std::mutex lock;
  std::vector<uint32_t> delivered;
  std::vector<bool> readyWhenDelivered;
  std::vector<bool> lastFlags;
  // Atomic because tests read these without the lock while the worker may be changing them; a
  // preload depth of -1 means Preload was not called.
  std::atomic<int> configured{0}, started{0}, drained{0}, stopped{0};
  std::atomic<int> preloadDepth{-1};

private:
  VEMemorySrc* m_source;
  int32_t m_depth;
};

class AjaEngineTest : public ::testing::Test {
protected:
  // Four slots, so frame i lives in slot i % 4, and a producer more than four frames ahead has to
  // wait.
  void SetUp() override { ASSERT_TRUE(source.Allocate(4, 16, 8)); }
  // Writes the frame index into its slot and marks it (waiting while the slot is busy).
  void Produce(int32_t index) {
    uint8_t* buffer = source.WaitSlotBuffer(index, index, [] { return false; }, 10);
    ASSERT_NE(buffer, nullptr);
    const uint32_t value = uint32_t(index);
    // The pixels must be in place before the mark, since the mark is what lets the consumer take
    // the slot. A failing ASSERT here only leaves Produce, not the test that called it.
    std::memcpy(buffer, &value, sizeof value);
    ASSERT_TRUE(source.MarkSlotReady(index));
  }

  VEMemorySrc source{3, nullptr, true};
};

// The end index is exclusive: 10 means frames 0 to 9, with the last-frame flag on 9. The sink's
// preroll depth of 1 makes Preload deliver one frame itself, so frame 0 is produced before it.
TEST_F(AjaEngineTest, OnlyReadySlotsAreDeliveredInOrderUntilTheEndIndex) {
  RecordingSink sink(&source, 1);
  VEFrameBufferSequencer sequencer;
  EXPECT_EQ(sequencer.GetState(), VEFrameBufferSequencer::kIdle);
  sequencer.SetSource(&source);
  sequencer.AttachSink(&sink);
  source.SetPosition(0);
  source.SetEndFrame(10);
  ASSERT_TRUE(sequencer.Prepare(3));
  EXPECT_EQ(sequencer.GetState(), VEFrameBufferSequencer::kPrepared);
  EXPECT_FALSE(sequencer.GetFrame()->IsOwned()) << "the frame borrows the slot buffers";
  Produce(0);
  ASSERT_TRUE(sequencer.Preload(false));
  EXPECT_EQ(sink.preloadDepth.load(), 1);
  EXPECT_EQ(sink.Count(), 1u) << "the preroll frame";
  ASSERT_TRUE(sequencer.Start(false, 0));
  // The producer runs ahead of delivery by at most the slot count.
  std::thread producer([&] {
    // Nine more frames do not fit into four slots, so Produce blocks until delivery frees some.
    // The join can only return because the sequencer was started first.
    for (int32_t i = 1; i < 10; ++i) Produce(i);
  });
  producer.join();
  ASSERT_EQ(WaitForSingleObject(sequencer.GetDoneEvent(), 5000), WAIT_OBJECT_0);
  // The state is polled because it may turn idle slightly after the done event is signalled.
  ASSERT_TRUE(WaitUntil([&] { return sequencer.GetState() == VEFrameBufferSequencer::kIdle; }));
  std::lock_guard guard(sink.lock);
  ASSERT_EQ(sink.delivered.size(), 10u);
  for (uint32_t i = 0; i < 10; ++i) {
    EXPECT_EQ(sink.delivered[i], i);
    EXPECT_TRUE(sink.readyWhenDelivered[i]) << "slot of frame " << i << " delivered without its mark";
    EXPECT_EQ(sink.lastFlags[i], i == 9);
  }
  EXPECT_EQ(sink.started.load(), 1);
  EXPECT_EQ(sink.drained.load(), 1) << "the board drains once after the last frame";
  EXPECT_EQ(sink.stopped.load(), 1);
}

// Plays producer and consumer on one thread, calling FillFrame directly in place of a sequencer. A
// slot stays busy for one delivery longer than the position suggests: the first FillFrame takes
// slot 0 and the second, taking slot 1, releases it.
TEST_F(AjaEngineTest, ABusySlotIsRefusedUntilTheConsumerHasMovedPastIt) {
  VEFrameBuffer frame(kVEPixelFormatBGRA, 3, false);
  source.SetPosition(0);
  source.SetEndFrame(8);
  ASSERT_NE(source.GetSlotBuffer(0, true, 0), nullptr);
  EXPECT_TRUE(source.MarkSlotReady(0));
  EXPECT_FALSE(source.MarkSlotReady(0)) << "a second mark reports it was set";
  EXPECT_EQ(source.GetSlotBuffer(0, true, 0), nullptr);
  EXPECT_EQ(source.GetSlotBuffer(4, true, 4), nullptr) << "index 4 shares slot 0 of 4";
  EXPECT_NE(source.GetSlotBuffer(4, false, 4), nullptr) << "without the check the slot is handed out";
  ASSERT_NE(source.GetSlotBuffer(1, true, 1), nullptr);
  source.MarkSlotReady(1);

  EXPECT_EQ(source.FillFrame(&frame), kVEFrame);
  EXPECT_EQ(source.GetSlotBuffer(4, true, 4), nullptr) << "slot 0 is on its way to the board";
  EXPECT_EQ(source.FillFrame(&frame), kVEFrame);
  EXPECT_NE(source.GetSlotBuffer(4, true, 4), nullptr) << "delivering frame 1 frees slot 0";
  EXPECT_EQ(source.GetSlotBuffer(5, true, 5), nullptr) << "slot 1 is still being delivered";
}

// Two different moduli are at work. With three slots, indices 5 and 8 both use slot 2 (5 % 3 and 8
// % 3), yet their frame numbers 55 and 88 are kept apart because those are stored by index % 256.
// Index 300 lands on 300 - 256 = 44, and 6 was not written, so it answers -1.
TEST_F(AjaEngineTest, FrameNumbersAreKeptByIndexModulo256) {
  ASSERT_TRUE(source.Allocate(3, 16, 8));
  source.GetSlotBuffer(5, false, 55);
  source.GetSlotBuffer(8, false, 88);  // the same slot as 5
  source.GetSlotBuffer(300, false, 61);
  EXPECT_EQ(source.GetSlotFrameNumber(5), 55);
  EXPECT_EQ(source.GetSlotFrameNumber(8), 88);
  EXPECT_EQ(source.GetSlotFrameNumber(300), 61);
  EXPECT_EQ(source.GetSlotFrameNumber(44), 61) << "300 and 44 share their place modulo 256";
  EXPECT_EQ(source.GetSlotFrameNumber(6), -1);
  EXPECT_EQ(source.GetSlotFrameNumber(-1), -1) << "nothing is being delivered yet";
}

TEST_F(AjaEngineTest, MovingTheEndIndexToThePositionEndsAWaitingWorkerNormally) {
  // A preroll depth of 0 lets Preload succeed before a frame has been produced.
  RecordingSink sink(&source, 0);
  VEFrameBufferSequencer sequencer;
  sequencer.SetSource(&source);
  sequencer.AttachSink(&sink);
  source.SetPosition(0);
  source.SetEndFrame(100);
  ASSERT_TRUE(sequencer.Prepare(3));
  ASSERT_TRUE(sequencer.Preload(false));
  ASSERT_TRUE(sequencer.Start(false, 0));
  Produce(0);
  Produce(1);
  // Both frames must be delivered before the end moves. Otherwise frame 1 could still go out as
  // the flagged last frame, and the case of a worker waiting at position 2 when the end becomes 2
  // would not be reached.
  ASSERT_TRUE(WaitUntil([&] { return sink.Count() == 2; }));
  source.SetEndFrame(2);
  ASSERT_EQ(WaitForSingleObject(sequencer.GetDoneEvent(), 5000), WAIT_OBJECT_0);
  ASSERT_TRUE(WaitUntil([&] { return sequencer.GetState() == VEFrameBufferSequencer::kIdle; }));
  EXPECT_EQ(sink.Count(), 2u);
  EXPECT_EQ(sink.drained.load(), 1) << "the end without a last frame still drains the board";
  EXPECT_EQ(sink.stopped.load(), 1);
  EXPECT_FALSE(source.IsSlotReady(1)) << "the last delivered slot is given back";
}

TEST_F(AjaEngineTest, StopEndsTheWorkerInEveryState) {
  struct Case {
    const char* name;
    int32_t reach;  // 0 idle, 2 prepared, 3 preloaded, 4 running and waiting for a frame
  };
  // The reach values are thresholds: 3 runs Prepare and Preload but not Start, and 0 runs none of
  // them, so Stop meets a sequencer that has only its source and sink.
  for (const Case& c : {Case{"idle", 0}, Case{"prepared", 2}, Case{"preloaded", 3}, Case{"running", 4}}) {
    SCOPED_TRACE(c.name);
    // The source is shared by the four rounds, while the sink and sequencer are new in each, so
    // its slots are cleared here.
    source.ResetSlots();
    RecordingSink sink(&source, 0);
    VEFrameBufferSequencer sequencer;
    sequencer.SetSource(&source);
    sequencer.AttachSink(&sink);
    source.SetPosition(0);
    source.SetEndFrame(50);
    if (c.reach >= 2) ASSERT_TRUE(sequencer.Prepare(3));
    if (c.reach >= 3) ASSERT_TRUE(sequencer.Preload(false));
    if (c.reach >= 4) {
      ASSERT_TRUE(sequencer.Start(false, 0));
      // The worker is under way and waits for frame 0, which never comes.
      ASSERT_TRUE(WaitUntil([&] { return sink.started.load() == 1; }));
    }
    EXPECT_TRUE(sequencer.Stop());
    // Checked without polling, so Stop has to return only after the worker has ended.
    EXPECT_EQ(sequencer.GetState(), VEFrameBufferSequencer::kIdle);
    EXPECT_TRUE(sequencer.HasEnded());
    EXPECT_EQ(sink.stopped.load(), 1) << "the worker's exit stops the sinks";
    EXPECT_EQ(sink.started.load(), c.reach >= 4 ? 1 : 0);
    EXPECT_EQ(sink.drained.load(), 0) << "a stop does not wait for the board";
    EXPECT_EQ(sink.Count(), 0u);
  }
}

// Each refusal must leave the sequencer idle and usable, as the same object is then prepared and
// preloaded successfully.
TEST_F(AjaEngineTest, PrepareAndPreloadRefuseWhatTheyCannotDo) {
  VEFrameBufferSequencer sequencer;
  EXPECT_FALSE(sequencer.Prepare(0)) << "no source";
  sequencer.SetSource(&source);
  EXPECT_FALSE(sequencer.Prepare(0)) << "no sink";
  EXPECT_FALSE(sequencer.Preload(false)) << "not prepared";
  EXPECT_EQ(sequencer.GetState(), VEFrameBufferSequencer::kIdle);
  RecordingSink sink(&source, 0);
  sequencer.AttachSink(&sink);
  ASSERT_TRUE(sequencer.Prepare(0));
  ASSERT_TRUE(sequencer.Preload(false));
  EXPECT_FALSE(sequencer.Preload(false)) << "preloaded already";
  // The sink is declared after the sequencer and so is destroyed before it; stopping here ends the
  // worker while the sink still exists.
  EXPECT_TRUE(sequencer.Stop());
}

TEST_F(AjaEngineTest, FramesRoundTheirAllocationToPagesAndKnowTheirKind) {
  struct Case {
    int32_t kind;
    int32_t width, height;
  };
  // Kind 7 stands for an unknown kind: it yields 0 x 0 and size 0, so the checks on its data are
  // skipped below. Kind 2 gives 720 * 486 * 4 = 1399680 bytes before rounding.
  for (const Case& c : {Case{0, 1920, 1080}, Case{1, 1280, 720}, Case{2, 720, 486}, Case{3, 720, 576}, Case{7, 0, 0}}) {
    SCOPED_TRACE(c.kind);
    VEFrameBuffer frame(kVEPixelFormatBGRA, c.kind, true);
    EXPECT_EQ(frame.GetWidth(), c.width);
    EXPECT_EQ(frame.GetHeight(), c.height);
    EXPECT_EQ(frame.GetSize(), uint32_t(c.width * c.height * 4));
    EXPECT_EQ(frame.GetAllocationSize() % VEFrameBuffer::kPageSize, 0u);
    EXPECT_GE(frame.GetAllocationSize(), frame.GetSize());
    // Rounding adds less than one page, so a size that already fills whole pages gets no extra
    // one.
    EXPECT_LT(frame.GetAllocationSize() - frame.GetSize(), VEFrameBuffer::kPageSize);
    if (c.width == 0) continue;
    ASSERT_NE(frame.GetData(), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(frame.GetData()) % VEFrameBuffer::kPageSize, 0u);
    EXPECT_EQ(frame.GetData()[frame.GetSize() - 1], 0) << "zero-filled";
  }
}

// Covers both orders of destruction: one sink dies before the sequencer, the other outlives it.
// Either side would otherwise keep a dangling pointer.
TEST_F(AjaEngineTest, ObserversAndSubjectsForgetEachOther) {
  auto sink = std::make_unique<RecordingSink>(&source, 0);
  {
    auto other = std::make_unique<RecordingSink>(&source, 0);
    VEFrameBufferSequencer sequencer;
    sequencer.AttachSink(sink.get());
    sequencer.AttachSink(other.get());
    EXPECT_EQ(sequencer.ObserverCount(), 2);
    other.reset();
    EXPECT_EQ(sequencer.ObserverCount(), 1) << "a deleted sink leaves the list";
    EXPECT_NE(sink->GetSubject(), nullptr);
    sequencer.Stop();
  }
  EXPECT_EQ(sink->GetSubject(), nullptr) << "a deleted subject tells its observers";
}

TEST(AjaTimerTest, TimeItWritesItsLabelAndTheElapsedTime) {
  std::vector<std::string> lines;
  // The hook captures the local vector by reference, so it is removed again before the test ends.
  // Each timer writes its line when its braces close.
  SetVEDebugHook([&](const std::string& line) { lines.push_back(line); });
  { TimeIt timer("INIT!!!************"); }
  { TimeIt timer("step", true, false); }
  SetVEDebugHook(nullptr);
  ASSERT_EQ(lines.size(), 2u);
  // regex_match has to cover the whole string, so this also proves the trailing newline and the ms
  // unit of the default form; the next check proves that the second form uses us and has no
  // newline.
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"( <INIT!!!\*+ [0-9.e+-]+ ms>\n)"))) << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"( <step [0-9.e+-]+us >)"))) << lines[1];
  CPerfTimer timer;
  timer.Start();
  timer.Stop();
  // Zero is allowed because two readings taken back to back may be equal.
  EXPECT_GE(timer.ElapsedMicroseconds(), 0.0);
}

}  // namespace
}  // namespace kesto::testing
