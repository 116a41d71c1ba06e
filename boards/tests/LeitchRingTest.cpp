// The frame rings of the Leitch renderer: slot hand-over between the semaphores and indices, picture
// rings with planes, the framestore ring's on-air slot, and pixel buffers in memory and as GL pack
// buffers.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "boards/leitch/RingBuffer.h"
#include "render_device/GL.h"
#include "render_device/testing/HostDeviceTest.h"

namespace kesto {
namespace {

enum class RingOp { kAcquireWrite, kReleaseWrite, kAcquireRead, kReleaseRead, kUndoRead, kFlush, kTryWriteAt };

// One table row per call, with slots and truth values brought to one number type so that a single
// comparison serves for both.
struct RingStep {
  RingOp op;
  unsigned argument;  // the slot of kTryWriteAt
  long expected;      // the slot (-1 none) or 1/0 for true/false
};

struct RingCase {
  const char* name;
  unsigned slots;
  std::vector<RingStep> steps;
  unsigned read;   // the indices afterwards
  unsigned write;
};

// Runs one step with a wait of 0 ms, so a step that would block reports "no slot" at once. kNoSlot
// is unsigned and becomes -1 for the table. The -2 at the end matches no expectation, so an
// operation without a case would fail.
long RunRingStep(CRingBuffer& ring, const RingStep& step) {
  auto slot = [](unsigned s) { return s == kNoSlot ? -1L : long(s); };
  switch (step.op) {
    case RingOp::kAcquireWrite: return slot(ring.AcquireWrite(0));
    case RingOp::kReleaseWrite: return ring.ReleaseWrite();
    case RingOp::kAcquireRead: return slot(ring.AcquireRead(0));
    case RingOp::kReleaseRead: return ring.ReleaseRead();
    case RingOp::kUndoRead: return ring.UndoRead();
    case RingOp::kFlush: return ring.Flush();
    case RingOp::kTryWriteAt: return ring.TryAcquireWriteAt(step.argument);
  }
  return -2;
}

TEST(LeitchRingTest, OperationsMoveSlotsAndIndicesAsTheCountsAllow) {
  using enum RingOp;
  // An index moves on when a slot is acquired, not when it is released. Equal indices don't tell
  // full from empty: after two writes into a 2-slot ring both are 0, as at the start, and it is
  // the semaphore counts that refuse the third. UndoRead steps the read index back and takes the
  // write index along if they were equal: (1, 1) becomes (0, 0), but (1, 2) becomes (0, 2).
  const RingCase cases[] = {
      {"a full 2-slot ring gives no slot at 0 ms", 2,
       {{kAcquireWrite, 0, 0}, {kAcquireWrite, 0, 1}, {kAcquireWrite, 0, -1}, {kAcquireRead, 0, -1}}, 0, 0},
      {"a filled slot is read in order, a read one is free again", 2,
       {{kAcquireWrite, 0, 0}, {kReleaseWrite, 0, 1}, {kAcquireRead, 0, 0}, {kAcquireRead, 0, -1},
        {kReleaseRead, 0, 1}, {kAcquireWrite, 0, 1}, {kAcquireWrite, 0, 0}, {kAcquireWrite, 0, -1}},
       1, 1},
      {"Flush after a read keeps the read index", 6,
       {{kAcquireWrite, 0, 0}, {kReleaseWrite, 0, 1}, {kAcquireRead, 0, 0}, {kFlush, 0, 1}}, 1, 1},
      {"UndoRead gives back the slot just read as the next one written", 6,
       {{kAcquireWrite, 0, 0}, {kReleaseWrite, 0, 1}, {kAcquireRead, 0, 0}, {kUndoRead, 0, 1}}, 0, 0},
      {"UndoRead leaves a write index ahead of the read index", 8,
       {{kAcquireWrite, 0, 0}, {kAcquireWrite, 0, 1}, {kReleaseWrite, 0, 1}, {kReleaseWrite, 0, 1},
        {kAcquireRead, 0, 0}, {kUndoRead, 0, 1}, {kAcquireRead, 0, 0}},
       1, 2},
      {"UndoRead at read index 0 of a 6-slot ring moves the read index to 5", 6,
       {{kUndoRead, 0, 1}}, 5, 5},
      {"UndoRead at the start leaves a free ring free", 2,
       {{kUndoRead, 0, 1}, {kAcquireWrite, 0, 1}, {kAcquireWrite, 0, 0}, {kAcquireWrite, 0, -1}}, 1, 1},
      {"Flush frees every filled slot and keeps the read index", 6,
       {{kAcquireWrite, 0, 0}, {kAcquireWrite, 0, 1}, {kAcquireWrite, 0, 2}, {kReleaseWrite, 0, 1},
        {kReleaseWrite, 0, 1}, {kReleaseWrite, 0, 1}, {kAcquireRead, 0, 0}, {kReleaseRead, 0, 1}, {kFlush, 0, 1},
        {kAcquireRead, 0, -1}},
       1, 1},
      {"TryAcquireWriteAt holds a slot and writes after the index", 8,
       {{kTryWriteAt, 5, 1}, {kAcquireWrite, 0, 6}}, 6, 7},
      {"TryAcquireWriteAt of the last slot wraps to 0", 6, {{kTryWriteAt, 5, 1}}, 0, 0},
      {"TryAcquireWriteAt on a full ring fails and leaves the indices", 2,
       {{kAcquireWrite, 0, 0}, {kAcquireWrite, 0, 1}, {kTryWriteAt, 0, 0}}, 0, 0},
  };
  for (const RingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new ring per row, because the expected slots count from index 0.
    CRingBuffer ring;
    ASSERT_TRUE(ring.Create(c.slots));
    // Expectations and not assertions, so a wrong step still shows where the indices end up.
    for (size_t i = 0; i < c.steps.size(); ++i) EXPECT_EQ(RunRingStep(ring, c.steps[i]), c.steps[i].expected) << "step " << i;
    EXPECT_EQ(ring.ReadIndex(), c.read);
    EXPECT_EQ(ring.WriteIndex(), c.write);
  }
}

// The read leaves both indices at 1; they are then set to 0 to reach the edge.
TEST(LeitchRingTest, UndoReadAtTheFirstSlotWrapsBothIndices) {
  CRingBuffer ring;
  ASSERT_TRUE(ring.Create(6));
  ASSERT_EQ(ring.AcquireWrite(0), 0u);
  ring.ReleaseWrite();
  ASSERT_EQ(ring.AcquireRead(0), 0u);
  // Read 1, write 1: both step back; from 0 they go to 5.
  ring.SetIndices(0);
  EXPECT_TRUE(ring.UndoRead());
  // Six slots make this telling: subtracting 1 from an unsigned 0 and taking the remainder by 6
  // gives 3, not 5. With 8 slots the same sum would come out right by chance.
  EXPECT_EQ(ring.ReadIndex(), 5u);
  EXPECT_EQ(ring.WriteIndex(), 5u);
}

// A ring that was never created, or was closed, has nothing to wait on. Its calls must return "no
// slot" or false and neither block nor fail in another way.
TEST(LeitchRingTest, ARingWithoutSemaphoresRefusesEveryHandOver) {
  CRingBuffer ring;
  EXPECT_FALSE(ring.Create(0));
  EXPECT_EQ(ring.AcquireWrite(0), kNoSlot);
  EXPECT_EQ(ring.AcquireRead(0), kNoSlot);
  EXPECT_FALSE(ring.ReleaseRead());
  EXPECT_FALSE(ring.ReleaseWrite());
  ASSERT_TRUE(ring.Create(2));
  EXPECT_TRUE(ring.Close());
  EXPECT_EQ(ring.AcquireWrite(0), kNoSlot);
}

TEST(LeitchRingTest, PictureRingsHaveAPlaneArrayPerTypeSizedByTheStandard) {
  CLtvPixelRingBuffer ring;
  ASSERT_TRUE(ring.Create(150, 0, 3, {513, 512}));
  EXPECT_EQ(ring.PlaneCount(), 2u);
  EXPECT_EQ(ring.Count(), 3u);
  EXPECT_EQ(ring.GetPlaneType(0), 513u);
  EXPECT_EQ(ring.GetPlaneType(1), 512u);
  // A plane that doesn't exist answers type 19 here, so the caller gets a value and not an error.
  EXPECT_EQ(ring.GetPlaneType(2), 19u);
  // Slot first, then plane. The fill takes 2 bytes a pixel, 4147200 for 1920 by 1080, and the key
  // 1 byte, 2073600.
  CLtvPixelBuffer* fill = ring.GetPlaneBuffer(2, 0);
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(fill->Size(), size_t(1920) * 1080 * 2);
  EXPECT_EQ(ring.GetPlaneBuffer(1, 1)->Size(), size_t(1920) * 1080);
  EXPECT_EQ(fill->Slot(), 2u);
  EXPECT_EQ(fill->Ring(), &ring);
  EXPECT_EQ(fill->Standard(), 150);
  EXPECT_EQ(fill->FrameNumber(), -1);
  EXPECT_EQ(ring.GetPlaneBuffer(7, 0), ring.GetPlaneBuffer(0, 0)) << "a slot out of range gives the first";
  // Unlike the slot, a plane out of range gives null, so callers have to check for it.
  EXPECT_EQ(ring.GetPlaneBuffer(0, 2), nullptr);
  EXPECT_TRUE(ring.IsValid(2, 1));
  EXPECT_FALSE(ring.IsValid(3, 0));
  EXPECT_EQ(ring.SetPlane(2, nullptr), kLtvPointer);
}

TEST(LeitchRingTest, AnUnknownStandardIsRefusedWithoutTouchingTheRing) {
  CLtvPixelRingBuffer ring;
  ASSERT_TRUE(ring.Create(625, 0, 2, {0}));
  // Kept to show that a refused Create frees nothing: the same memory must still be there after
  // each attempt.
  void* data = ring.GetPlaneBuffer(1, 0)->Data();
  // 0 is refused at this level; it is the renderer that turns it into the board's own standard
  // before it builds its rings.
  for (int32_t standard : {0, 151, 999, 627}) {
    EXPECT_FALSE(ring.Create(standard, 0, 2, {0})) << standard;
    EXPECT_EQ(ring.Standard(), 625);
    EXPECT_EQ(ring.GetPlaneBuffer(1, 0)->Data(), data);
  }
  EXPECT_FALSE(ring.Create(625, 0, 2, {})) << "no planes";
  EXPECT_EQ(ring.PlaneCount(), 1u);
}

TEST(LeitchRingTest, TheSameShapeReusesItsAllocationsAndAnotherRebuilds) {
  CLtvPixelRingBuffer ring;
  ASSERT_TRUE(ring.Create(525, 0, 2, {0}));
  CLtvPixelBuffer* buffer = ring.GetPlaneBuffer(0, 0);
  void* data = buffer->Data();
  // A mark in the memory: it survives when the allocation is reused and is gone when a new one is
  // made.
  static_cast<uint8_t*>(data)[0] = 0x5A;
  // Leaves one filled slot behind, so the failed read after the second Create shows that the ring
  // was emptied.
  ASSERT_EQ(ring.AcquireWrite(0), 0u);
  ring.ReleaseWrite();
  ASSERT_TRUE(ring.Create(525, 0, 2, {0}));
  EXPECT_EQ(ring.GetPlaneBuffer(0, 0), buffer);
  EXPECT_EQ(buffer->Data(), data);
  EXPECT_EQ(static_cast<uint8_t*>(data)[0], 0x5A);
  EXPECT_EQ(ring.AcquireRead(0), kNoSlot) << "the same shape flushes";
  ASSERT_TRUE(ring.Create(525, 0, 3, {0, 17}));
  EXPECT_EQ(ring.PlaneCount(), 2u);
  EXPECT_EQ(static_cast<uint8_t*>(ring.GetPlaneBuffer(0, 0)->Data())[0], 0) << "a new shape allocates anew";
}

// Reallocate gives fresh, zeroed memory but must leave each buffer its ring, slot, type and
// standard, since the workers find their way by these.
TEST(LeitchRingTest, ReallocatingKeepsEachBufferInItsRing) {
  CLtvPixelRingBuffer ring;
  ASSERT_TRUE(ring.Create(625, 0, 2, {0, 512}));
  static_cast<uint8_t*>(ring.GetPlaneBuffer(1, 1)->Data())[0] = 7;
  ASSERT_TRUE(ring.Reallocate());
  CLtvPixelBuffer* key = ring.GetPlaneBuffer(1, 1);
  EXPECT_EQ(static_cast<uint8_t*>(key->Data())[0], 0);
  EXPECT_EQ(key->Ring(), &ring);
  EXPECT_EQ(key->Slot(), 1u);
  EXPECT_EQ(key->PixelType(), 512u);
  EXPECT_EQ(key->Standard(), 625);
}

TEST(LeitchRingTest, PixelBuffersAllocateOncePerShapeUnlessForced) {
  CPixelBuffer buffer;
  ASSERT_TRUE(buffer.Allocate(4096, 0));
  auto* data = static_cast<uint8_t*>(buffer.Data());
  data[10] = 9;
  ASSERT_TRUE(buffer.Allocate(4096, 0));
  EXPECT_EQ(buffer.Data(), data);
  EXPECT_EQ(data[10], 9);
  // The flag asks for new memory even for an unchanged size. The test looks at the contents and
  // not the address, because an allocator may hand out the same address again.
  ASSERT_TRUE(buffer.Allocate(4096, kPixelForceAllocate));
  EXPECT_EQ(static_cast<uint8_t*>(buffer.Data())[10], 0);
  EXPECT_EQ(buffer.BufferFlags(), 0u) << "flag 1 is never stored";

  const uint8_t source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  CPixelBuffer small;
  ASSERT_TRUE(small.Allocate(4, 0));
  // Eight bytes don't fit into four, and the copy is refused as a whole, not cut short.
  EXPECT_FALSE(small.CopyFrom(source, 8));
  EXPECT_TRUE(small.CopyFrom(source, 0)) << "0 copies the whole own size";
  EXPECT_EQ(std::memcmp(small.Data(), source, 4), 0);
  EXPECT_FALSE(small.CopyFrom(nullptr, 4));
  EXPECT_TRUE(small.Free());
  EXPECT_FALSE(small.Free());
  EXPECT_FALSE(small.IsGlBuffer());
  // Mapping is for GL buffers; a memory buffer is read through Data() and refuses it.
  EXPECT_FALSE(small.Map(0x88B8));
}

TEST(LeitchRingTest, FramestoreRingsBankTheirFramestoresByTheStandard) {
  struct FramestoreCase {
    int32_t standard;
    unsigned slots;
    uint32_t lastId;
  };
  for (const FramestoreCase& c : {FramestoreCase{150, 8, (1080u << 16) | (3u << 8)},
                                  FramestoreCase{330, 8, (720u << 16) | (3u << 8)},
                                  FramestoreCase{525, 6, (486u << 16) | (2u << 8)},
                                  FramestoreCase{625, 6, (576u << 16) | (2u << 8)}}) {
    SCOPED_TRACE(c.standard);
    CGfxRingBuffer ring;
    ASSERT_TRUE(ring.Create(c.standard, kPixelForceAllocate));
    EXPECT_EQ(ring.Count(), c.slots);
    // The force flag applies to this one call and is not kept in the ring.
    EXPECT_EQ(ring.Flags(), 0u);
    EXPECT_EQ(ring.GetBuffer(0)->framestoreId, 0u);
    EXPECT_EQ(ring.GetBuffer(c.slots - 1)->framestoreId, c.lastId);
    EXPECT_EQ(ring.GetBuffer(c.slots), nullptr);
  }
  CGfxRingBuffer none;
  EXPECT_FALSE(none.Create(7, 0));
  EXPECT_EQ(none.EraseAll(), kLtvPointer) << "no owner";
}

TEST(LeitchRingTest, TheFramestoreOnAirLeavesCirculation) {
  CGfxRingBuffer ring;
  ASSERT_TRUE(ring.Create(625, 0));
  const uint32_t onAir = MakeFramestoreId(1, 2, 576);  // slot 5
  ring.SetOnAir(&onAir);
  ASSERT_EQ(ring.GetCurrent(), ring.GetBuffer(5));
  EXPECT_EQ(ring.GetBuffer(0)->framestoreId & 0xFF, 1u) << "every id takes the channel";
  EXPECT_EQ(ring.AcquireWrite(0), 0u) << "the first write goes after the framestore on air";
  // Slot 0 above and four more make five of six.
  for (int i = 0; i < 4; ++i) EXPECT_NE(ring.AcquireWrite(0), kNoSlot);
  EXPECT_EQ(ring.AcquireWrite(0), kNoSlot) << "one slot stays out for the framestore on air";

  CGfxRingBuffer unknown;
  ASSERT_TRUE(unknown.Create(150, 0));
  const uint32_t nowhere = MakeFramestoreId(0, 9, 3);
  unknown.SetOnAir(&nowhere);
  EXPECT_EQ(unknown.GetCurrent(), nullptr);
  EXPECT_EQ(unknown.WriteIndex(), 0u);
  EXPECT_EQ(unknown.AcquireWrite(0), 0u) << "an id that matches nothing positions the ring at slot 0";
}

// The same depth keeps the array and empties the ring, so event pointers stay valid; a new depth
// makes a new array. A second Close finds nothing to close and returns false.
TEST(LeitchRingTest, EventRingsReuseTheirArrayForTheSameDepth) {
  CEventRingBuffer ring;
  EXPECT_FALSE(ring.Create(0));
  ASSERT_TRUE(ring.Create(30));
  CEventBuffer* first = ring.GetEvent(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->frameNumber, -1);
  EXPECT_EQ(first->kind, 0);
  ring.AcquireWrite(0);
  ring.ReleaseWrite();
  ASSERT_TRUE(ring.Create(30));
  EXPECT_EQ(ring.GetEvent(0), first);
  EXPECT_EQ(ring.AcquireRead(0), kNoSlot);
  EXPECT_EQ(ring.GetEvent(30), nullptr);
  ASSERT_TRUE(ring.Create(31));
  EXPECT_NE(ring.GetEvent(30), nullptr);
  EXPECT_TRUE(ring.Close());
  EXPECT_FALSE(ring.Close());
}

// GL pack buffers on the headless Mesa context: frames read back into the buffer and mapped.
class LeitchPackBufferTest : public testing::HostDeviceTest {
protected:
  void SetUp() override {
    HostDeviceTest::SetUp();
    // A fatal failure in the base's set-up leaves just that function, so without this check the
    // work would go on without a GL context.
    if (HasFatalFailure()) return;
    CPixelBuffer::SetPixelBufferObjectsSupported(true);
  }
  void TearDown() override {
    // The switch is shared by all pixel buffers, so it is turned off again for tests that run
    // without a GL context.
    CPixelBuffer::SetPixelBufferObjectsSupported(false);
    HostDeviceTest::TearDown();
  }
};

TEST_F(LeitchPackBufferTest, FramesReadBackIntoAPackBufferAreMappedAndRead) {
  CLtvPixelRingBuffer ring;
  ASSERT_TRUE(ring.Create(625, kPixelPackBuffer, 2, {0}));
  CLtvPixelBuffer* buffer = ring.GetPlaneBuffer(0, 0);
  ASSERT_TRUE(buffer->IsGlBuffer()) << "the device made no buffer object";
  EXPECT_EQ(buffer->Data(), nullptr) << "unmapped until the workers read it";
  // 0x88EB is GL_PIXEL_PACK_BUFFER, the target glReadPixels writes to.
  EXPECT_EQ(buffer->Target(), 0x88EBu);
  ::glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  ::glClear(GL_COLOR_BUFFER_BIT);
  // While a pack buffer is bound, the last argument of glReadPixels is an offset into it, so the
  // null pointer below means its start. Unbound, the same call would write to address 0.
  ASSERT_TRUE(buffer->Bind(true));
  ::glReadPixels(0, 0, 8, 8, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  // 0x88B8 is GL_READ_ONLY. Data() gives an address between Map and Unmap and null outside, so a
  // pointer taken from it must not be kept past the Unmap.
  ASSERT_TRUE(buffer->Map(0x88B8));
  ASSERT_NE(buffer->Data(), nullptr);
  const auto* pixel = static_cast<const uint8_t*>(buffer->Data());
  EXPECT_EQ(pixel[0], 0);    // blue
  EXPECT_EQ(pixel[2], 255);  // red
  EXPECT_EQ(pixel[3], 255);
  EXPECT_TRUE(buffer->Unmap());
  EXPECT_EQ(buffer->Data(), nullptr);
  EXPECT_TRUE(buffer->Bind(false));
  // 0x88E9 is GL_DYNAMIC_READ, the usage under which the buffer's storage is specified again.
  EXPECT_TRUE(buffer->Respecify(0x88E9));
  EXPECT_TRUE(buffer->Free());
  EXPECT_FALSE(buffer->IsGlBuffer());
}

TEST_F(LeitchPackBufferTest, WithoutBufferObjectsTheRingFallsBackToMemory) {
  // SetUp has just switched the objects on; turning them off makes the same Create take the other
  // way.
  CPixelBuffer::SetPixelBufferObjectsSupported(false);
  CLtvPixelRingBuffer ring;
  ASSERT_TRUE(ring.Create(625, kPixelPackBuffer, 2, {0}));
  EXPECT_FALSE(ring.GetPlaneBuffer(0, 0)->IsGlBuffer());
  EXPECT_NE(ring.GetPlaneBuffer(0, 0)->Data(), nullptr);
  // The pack flag was asked for but is not kept, so the flags tell what the buffer is and not what
  // was wanted.
  EXPECT_EQ(ring.GetPlaneBuffer(0, 0)->BufferFlags(), 0u);
}

}  // namespace
}  // namespace kesto
