/*
 * Pins down the byte layout of a stored animation and how older, windowed and broken records are
 * read. Rec builds records by hand and Scan takes written ones apart field by field, while Write
 * and Read run the animation's own Serialize in either direction. The scans depend on exact field
 * order, so a field added to the record shifts everything read after it. CountedEvent stands in
 * for real playback events and lets the tests count those still alive.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Archive.h"
#include "scene/MotionPath.h"
#include "scene/NodeAnimation.h"
#include "scene/PlaybackEvent.h"
#include "SceneFakes.h"

namespace kesto {
namespace {

using testing::CountedEvent;
using testing::MakeChain;

// Type 6 is the only one known here; the null for other types is what makes the record with type
// 99 fail.
CPlaybackEvent* MakeCounted(int32_t typeId, CNodeAnimation*) { return typeId == 6 ? new CountedEvent : nullptr; }

// Builds stored bytes field by field, for hand-made records.
class Rec {
public:
  Rec& I(int32_t v) { ar << LONG(v); return *this; }
  Rec& D(double v) { ar << v; return *this; }
  Rec& S(const std::string& v) { ar << v; return *this; }
  std::vector<uint8_t> Bytes() { ar.Flush(); return ms.Bytes(); }

private:
  // Declared before the archive, which is built on this stream and must be destroyed before it.
  MemoryStream ms;
  Archive ar{ms, Archive::store};
};

// Reads fields back from stored bytes.
class Scan {
public:
  explicit Scan(std::vector<uint8_t> bytes) : ms(std::move(bytes)) {}
  int32_t I() { LONG v = 0; ar >> v; return v; }
  double D() { double v = 0; ar >> v; return v; }
  std::string S() { std::string v; ar >> v; return v; }
  uint64_t Left() const { return ar.Remaining(); }

private:
  MemoryStream ms;
  Archive ar{ms, Archive::load};
};

// The defaults of -1 write the whole animation; other values cut out a window by start and span.
// Serialize is expected to return the more flag it was given.
std::vector<uint8_t> Write(CNodeAnimation& a, int32_t start = -1, int32_t span = -1, bool more = false) {
  MemoryStream ms;
  Archive ar(ms, Archive::store);
  int32_t window[2] = {start, span};
  EXPECT_EQ(a.Serialize(ar, window, more, false), more);
  ar.Flush();
  return ms.Bytes();
}

// The result is the value Serialize returns, which for versions 3 and 4 is the more flag stored in
// the record.
bool Read(CNodeAnimation& a, std::vector<uint8_t> bytes, bool keepName = false) {
  MemoryStream ms(std::move(bytes));
  Archive ar(ms, Archive::load);
  int32_t window[2] = {-1, -1};
  return a.Serialize(ar, window, false, keepName);
}

KeyFrame& AddKey(CNodeAnimation& a, int32_t param, int32_t frame, double value, int32_t mode = ModeLinear) {
  CKeyTrack* t = a.FindOrCreateTrack(param);
  // Indexing creates the key when the frame has none; an existing key keeps the fields not set
  // below.
  KeyFrame& k = t->keys[frame];
  k.frame = frame;
  k.value = value;
  k.mode = mode;
  return k;
}

class AnimationRecord : public ::testing::Test {
protected:
  void SetUp() override {
    SetPlaybackEventCreator(&MakeCounted);
    // A new animation already has eight tracks, which would upset the track counts the tests
    // expect.
    anim.Tracks().clear();
  }
  // The creator is global, so it is taken back before other tests run.
  void TearDown() override { SetPlaybackEventCreator(nullptr); }
  CNodeAnimation anim{"In"};
};

TEST_F(AnimationRecord, NewAnimationWritesItsFieldsInOrder) {
  CNodeAnimation fresh("Intro");
  Scan s(Write(fresh, -1, -1, true));
  EXPECT_EQ(s.I(), 4);
  EXPECT_EQ(s.I(), fresh.GetDuration());
  const int32_t tracks = s.I();
  EXPECT_EQ(tracks, int32_t(fresh.Tracks().size()));
  EXPECT_EQ(tracks, 8);
  for (int32_t i = 0; i < tracks; ++i) {
    s.I();
    EXPECT_EQ(s.I(), 3);
    ASSERT_EQ(s.I(), 1);
    // One key is nine fields: frame, value, mode, four handle coordinates, previous mode and ease
    // length.
    s.I(), s.D(), s.I(), s.D(), s.D(), s.D(), s.D(), s.I(), s.I();
  }
  EXPECT_EQ(s.I(), 0);
  EXPECT_EQ(s.S(), "Intro");
  EXPECT_EQ(s.S(), "");
  EXPECT_EQ(s.I(), 1);  // hold
  EXPECT_EQ(s.I(), 0);  // loop
  EXPECT_EQ(s.I(), 1);  // more
  EXPECT_EQ(s.I(), 0);  // no motion path
  // Nothing may be left over, which proves that the fields above are the whole record.
  EXPECT_EQ(s.Left(), 0u);
}

TEST_F(AnimationRecord, WriteReadWriteIsByteIdentical) {
  anim.SetDuration(60);
  anim.SetInFrameValue(7);
  anim.nextTransition = "Out";
  anim.SetLoop(true);
  anim.SetHoldLastFrame(false);
  AddKey(anim, XPosition, 0, 1.5);
  KeyFrame& k = AddKey(anim, XPosition, 30, -2.25, ModeEaseIn);
  k.outHandle = {3, 4};
  k.inHandle = {5, 6};
  k.previousMode = 2;
  k.easeLength = 9;
  AddKey(anim, Transparency, 12, 40);
  AddKey(anim, PlaybackEvent, 5, 1.0).events = MakeChain(2, 10);
  AddKey(anim, PlaybackEvent, 20, 0.0);
  const std::vector<uint8_t> first = Write(anim, -1, -1, true);

  CNodeAnimation back;
  // Without this, the default tracks of the new animation could hide a track that the record
  // failed to restore.
  back.Tracks().clear();
  EXPECT_TRUE(Read(back, first));
  // Comparing the rewritten bytes covers every stored field at once, including handles and event
  // chains that are not checked one by one.
  EXPECT_EQ(Write(back, -1, -1, true), first);
  EXPECT_EQ(back.name, "In");
  EXPECT_EQ(back.GetInFrame(), 7);
  EXPECT_EQ(back.recordVersion, 4);
  auto* ev = static_cast<CountedEvent*>(back.GetEvents(5));
  ASSERT_NE(ev, nullptr);
  EXPECT_EQ(ev->tag, 10);
  ASSERT_NE(ev->next, nullptr);
  EXPECT_EQ(static_cast<CountedEvent*>(ev->next)->tag, 11);
  EXPECT_EQ(back.GetKeyRecord(XPosition, 30)->parametric, 0);

  CNodeAnimation named("Kept");
  EXPECT_TRUE(Read(named, first, true));
  // With keepName set, the stored name "In" must not replace the animation's own.
  EXPECT_EQ(named.name, "Kept");
}

TEST_F(AnimationRecord, EventChainLayout) {
  AddKey(anim, PlaybackEvent, 0, 1.0).events = MakeChain(2, 3);
  Scan s(Write(anim));
  s.I(), s.I();
  ASSERT_EQ(s.I(), 1);
  EXPECT_EQ(s.I(), PlaybackEvent);
  EXPECT_EQ(s.I(), 3);
  EXPECT_EQ(s.I(), 1);
  EXPECT_EQ(s.I(), 0);  // frame
  EXPECT_EQ(s.D(), 1.0);
  // The chain follows the key's value directly. Each event gives its type, its own data (here the
  // tag) and a number telling whether another follows: 1.0 after tag 3, 0.0 after tag 4.
  EXPECT_EQ(s.I(), 6);
  EXPECT_EQ(s.I(), 3);
  EXPECT_EQ(s.D(), 1.0);
  EXPECT_EQ(s.I(), 6);
  EXPECT_EQ(s.I(), 4);
  EXPECT_EQ(s.D(), 0.0);
}

TEST_F(AnimationRecord, MissingTrackIsWrittenEmptyAndDroppedOnRead) {
  AddKey(anim, XPosition, 0, 1);
  anim.Tracks()[5] = nullptr;
  const auto bytes = Write(anim);
  Scan s(bytes);
  s.I(), s.I();
  ASSERT_EQ(s.I(), 2);
  EXPECT_EQ(s.I(), XPosition);
  s.I(), s.I();
  s.I(), s.D(), s.I(), s.D(), s.D(), s.D(), s.D(), s.I(), s.I();
  EXPECT_EQ(s.I(), 5);
  // A missing track writes 4 where a real one writes 3, followed by a key count of zero.
  EXPECT_EQ(s.I(), 4);
  EXPECT_EQ(s.I(), 0);

  CNodeAnimation back;
  back.Tracks().clear();
  Read(back, bytes);
  EXPECT_EQ(back.Tracks().count(5), 0u);
  EXPECT_NE(back.GetTrack(XPosition), nullptr);
}

// The window starts at frame 10 and spans 10, so the stored duration is min(40, 11) = 11. The key
// at 15 moves to 15 - 10 = 5. The track has no keys at the window's ends, so they are computed:
// source frame 10 gives value 10 at frame 0, and source frame 19 gives value 19 at frame 9. Both
// take previous mode 4 from the key at 30.
TEST_F(AnimationRecord, WindowCutsTrackAndSynthesizesEnds) {
  anim.SetDuration(40);
  AddKey(anim, XPosition, 0, 0);
  AddKey(anim, XPosition, 15, 15);
  KeyFrame& last = AddKey(anim, XPosition, 30, 30);
  last.previousMode = 4;
  last.easeLength = 2;
  Scan s(Write(anim, 10, 10));
  EXPECT_EQ(s.I(), 4);
  EXPECT_EQ(s.I(), 11);  // min(duration, span + 1)
  ASSERT_EQ(s.I(), 1);
  EXPECT_EQ(s.I(), XPosition);
  EXPECT_EQ(s.I(), 3);
  ASSERT_EQ(s.I(), 3);
  struct Expect { int32_t frame; double value; int32_t previousMode; };
  // The kept key is stored before the two computed ends, so the frames are not in ascending order.
  for (Expect e : {Expect{5, 15, -1}, Expect{0, 10, 4}, Expect{9, 19, 4}}) {
    EXPECT_EQ(s.I(), e.frame);
    EXPECT_NEAR(s.D(), e.value, 1e-9) << e.frame;
    EXPECT_EQ(s.I(), ModeLinear);
    s.D(), s.D(), s.D(), s.D();
    EXPECT_EQ(s.I(), e.previousMode) << e.frame;
    s.I();
  }
}

// A version 1 key has only frame, value and mode, and the record stops after its tracks. Handles,
// previous mode and ease length must therefore come from defaults, and so must the name and hold
// flag.
TEST_F(AnimationRecord, VersionOneRecordGetsDefaults) {
  CNodeAnimation back;
  back.Tracks().clear();
  back.SetLoop(true);
  // version, duration, one entry: id 18 (stored for 17) with a version-1 track of two keys.
  const auto bytes = Rec().I(1).I(25).I(1).I(18).I(1).I(2)
                         .I(0).D(5).I(ModeLinear)
                         .I(10).D(8).I(ModeLinear)
                         .Bytes();
  EXPECT_FALSE(Read(back, bytes));
  EXPECT_EQ(back.GetDuration(), 25);
  EXPECT_EQ(back.GetTrack(Unused), nullptr);
  const KeyFrame* k = back.GetKeyRecord(EffectPct, 10);
  ASSERT_NE(k, nullptr);
  EXPECT_TRUE(k->outHandle.IsAuto());
  EXPECT_TRUE(k->inHandle.IsAuto());
  EXPECT_EQ(k->previousMode, -1);
  EXPECT_EQ(k->easeLength, 0);
  EXPECT_EQ(k->parametric, 1);
  EXPECT_EQ(back.name, "Default");
  EXPECT_EQ(back.nextTransition, "");
  EXPECT_FALSE(back.GetHoldLastFrame());
  EXPECT_TRUE(back.GetLoop());  // untouched by old records
  EXPECT_EQ(back.recordVersion, 1);
}

TEST_F(AnimationRecord, VersionThreeKeyWithParametricStepping) {
  CNodeAnimation back;
  back.Tracks().clear();
  // The words 9 and 5 stand where version 4 keeps previous mode and ease length; here they must be
  // read past but not kept. The record also ends with the more flag, without the motion path word
  // of version 4.
  const auto bytes = Rec().I(3).I(10).I(1).I(XPosition).I(3).I(1)
                         .I(0).D(2).I(ModeLinear).D(1).D(2).D(3).D(4).I(9).I(5)
                         .I(0).S("N").S("").I(1).I(0).I(1)
                         .Bytes();
  EXPECT_TRUE(Read(back, bytes));
  const KeyFrame* k = back.GetKeyRecord(XPosition, 0);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->parametric, 1);
  EXPECT_EQ(k->previousMode, -1);
  EXPECT_EQ(k->easeLength, 0);
  // The stored coordinates 1 to 4 are the out handle first and then the in handle.
  EXPECT_EQ(k->inHandle, (KeyPoint{3, 4}));
}

struct BadCase {
  const char* name;
  std::vector<uint8_t> bytes;
  ArchiveException::Cause cause;
};

// Each record is well formed up to the fault it is named for, so the expected cause belongs to
// that fault. The count of 100000 tracks, for instance, is followed by a single word, and must be
// refused as a bad format rather than by running into the end of the data.
std::vector<BadCase> BadCases() {
  return {
      {"negative duration", Rec().I(4).I(-1).I(0).Bytes(), ArchiveException::badSchema},
      {"track count beyond the bytes", Rec().I(4).I(10).I(100000).I(0).Bytes(), ArchiveException::badFormat},
      {"negative track count", Rec().I(4).I(10).I(-1).Bytes(), ArchiveException::badFormat},
      {"parameter out of range", Rec().I(4).I(10).I(1).I(48).I(3).I(0).Bytes(), ArchiveException::badFormat},
      {"negative key count", Rec().I(4).I(10).I(1).I(0).I(3).I(-2).Bytes(), ArchiveException::badFormat},
      {"key count beyond the bytes", Rec().I(4).I(10).I(1).I(0).I(3).I(50).I(0).D(1).I(0).Bytes(),
       ArchiveException::badFormat},
      {"unknown event type", Rec().I(4).I(10).I(1).I(PlaybackEvent).I(3).I(1).I(0).D(1).I(99).I(0).D(0)
                                 .I(0).D(0).D(0).D(0).D(0).I(0).I(0).Bytes(),
       ArchiveException::badIndex},
      {"motion path without a reader", Rec().I(4).I(10).I(0).I(0).S("A").S("").I(0).I(0).I(0).I(1).Bytes(),
       ArchiveException::badFormat},
      {"truncated tail", Rec().I(4).I(10).I(0).I(0).S("A").Bytes(), ArchiveException::endOfFile},
  };
}

TEST_F(AnimationRecord, BadRecordsAreRefused) {
  const int live = CountedEvent::Live();
  for (const BadCase& c : BadCases()) {
    CNodeAnimation back;
    try {
      Read(back, c.bytes);
      // Reports a record that was accepted but goes on, so one run shows every such case.
      ADD_FAILURE() << c.name << ": read";
    } catch (const ArchiveException& e) {
      EXPECT_EQ(e.m_cause, c.cause) << c.name;
    }
  }
  // A refused record must release the events it had already created, so the number alive is the
  // same as before.
  EXPECT_EQ(CountedEvent::Live(), live);
}

}  // namespace
}  // namespace kesto
