// Playback events: their records of every version, whole chains through a key track (an unknown type is
// the archive's bad-index error), the names, fresh notification ids, and the macro's safe firing.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "animation/PlaybackEvents.h"
#include "animation/GpiPin.h"
#include "platform/testing/ArchiveBytes.h"
#include "scene/GpiManager.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"

namespace kesto {
namespace {

using kesto::testing::CauseOf;
using kesto::testing::Load;
using kesto::testing::Store;

// Knows pins 3, 5 and 9 and nothing else. Only the lookup does real work; the other calls report
// failure or zero.
class EventGpis : public IGpiManager {
public:
  EventGpis() {
    for (uint16_t n : {3, 5, 9}) {
      auto pin = std::make_unique<CGpiPin>();
      pin->number = n;
      pins.push_back(std::move(pin));
    }
  }
  bool AddTransitionGPI(int32_t, int32_t, int32_t, const std::string&) override { return false; }
  bool RemoveTransitionGPI(int32_t, int32_t, int32_t, const std::string&) override { return false; }
  // The pin stays owned by this manager, so callers get a borrowed pointer. An unknown number
  // gives null, which is how the tests make an event drop a pin number.
  CGpiPin* FindGPI(int32_t number) override {
    for (auto& pin : pins)
      if (pin->number == number) return pin.get();
    return nullptr;
  }
  int FireGPIOutput(int, int) override { return 0; }
  bool IsPauseReleased(CGpiPin*) override { return false; }
  bool TriggerPauseGPI(CGpiPin*) override { return false; }
  bool SignalPauseEvent(CGpiPin*) override { return false; }
  std::vector<std::unique_ptr<CGpiPin>> pins;
};

// Writes each request down as a line of text in the order it arrives, so one comparison checks the
// calls, their arguments and their order. The public fields set how the host answers.
class EventHostRecorder : public IPlaybackEventHost {
public:
  bool ActivateTransition(CNodeAnimation*, const std::string& name) override {
    calls.push_back("activate " + name);
    return true;
  }
  bool RefreshDatabaseLinks(CNodeAnimation*) override {
    calls.push_back("33515");
    return true;
  }
  bool QueueGlobalActivation(CNodeAnimation*, const std::string& t, int32_t tm, const std::string& d, int32_t dm,
                             bool all) override {
    calls.push_back("global " + t + " " + std::to_string(tm) + " " + d + " " + std::to_string(dm) + (all ? " all" : ""));
    return true;
  }
  // Ownership of the text depends on the result. True means the receiver has taken the block and
  // deletes it; false leaves it with the sender. The text is recorded first, since it may be gone
  // afterwards.
  bool PostMacro(CNodeAnimation*, std::string* text) override {
    calls.push_back("1205 " + *text);
    if (!receives) return false;
    delete text;  // the receiver frees the block
    return true;
  }
  bool FireGpiOutput(CNodeAnimation*, int32_t number, int32_t mode) override {
    calls.push_back("gpi " + std::to_string(number) + " " + std::to_string(mode));
    return true;
  }
  IGpiManager* GpiManager(CNodeAnimation*) override { return gpi; }
  bool RunsEmbeddedMacros() override { return macros; }
  std::string SceneFile(CNodeAnimation*) override { return "news.msg"; }
  int32_t SceneIndex(CNodeAnimation*) override { return sceneIndex; }
  void Log(const std::string& line) override { log.push_back(line); }

  IGpiManager* gpi = nullptr;
  bool macros = false;
  bool receives = true;
  int32_t sceneIndex = -1;
  std::vector<std::string> calls, log;
};

class EventNotifications : public IApplicationEvents {
public:
  void FireKestoEventEx(int32_t event, const Variant& argument) override { fired.emplace_back(event, argument.I4()); }
  std::vector<std::pair<int32_t, int32_t>> fired;
};

class PlaybackEvents : public ::testing::Test {
protected:
  // The host pointer is global while the recorder lives in the fixture, so TearDown has to clear
  // it before the recorder is destroyed.
  void SetUp() override {
    host.gpi = &gpis;
    SetPlaybackEventHost(&host);
    InstallPlaybackEvents(true);
  }
  void TearDown() override {
    InstallPlaybackEvents(false);
    SetPlaybackEventHost(nullptr);
  }
  // Stores the event and loads the bytes into a new one that has no animation. The same Serialize
  // runs both ways, so the event cannot be const. The bytes left unread go to the optional second
  // argument: zero shows that the reader took exactly what the writer produced.
  template <class Event>
  std::unique_ptr<Event> RoundTrip(Event& written, size_t* left = nullptr) {
    const std::vector<uint8_t> bytes = Store([&](Archive& ar) { written.Serialize(ar); });
    auto read = std::make_unique<Event>(nullptr);
    const size_t remaining = Load(bytes, [&](Archive& ar) { read->Serialize(ar); });
    if (left) *left = remaining;
    return read;
  }
  EventGpis gpis;
  EventHostRecorder host;
};

TEST_F(PlaybackEvents, RecordsRoundTripPerKind) {
  // Starts at 1 so that a later zero can only have come from the load.
  size_t left = 1;
  CPBEActivation activation(nullptr);
  activation.SetPhase(2);
  EXPECT_TRUE(activation.AddTransition("In"));
  EXPECT_TRUE(activation.AddTransition("Out"));
  // A name already in the list and an empty name are both refused and leave the list unchanged.
  EXPECT_FALSE(activation.AddTransition("In"));
  EXPECT_FALSE(activation.AddTransition(""));
  auto a = RoundTrip(activation, &left);
  EXPECT_EQ(a->Transitions(), (std::vector<std::string>{"In", "Out"}));
  EXPECT_EQ(a->Phase(), 2);
  EXPECT_EQ(left, 0u);

  CPBEGlobalActivation global(nullptr);
  global.transition = "Take";
  global.description = "Score";
  // The two match words get different values, 3 and 2, so that reading them in the wrong order
  // would show.
  global.descriptionMatch = CPBEGlobalActivation::kContains;
  global.transitionMatch = CPBEGlobalActivation::kEndsWith;
  global.allChannels = true;
  auto g = RoundTrip(global, &left);
  EXPECT_EQ(g->transition, "Take");
  EXPECT_EQ(g->description, "Score");
  EXPECT_EQ(g->descriptionMatch, 3);
  EXPECT_EQ(g->transitionMatch, 2);
  EXPECT_TRUE(g->allChannels);
  EXPECT_EQ(left, 0u);

  CPBEMacro macro(nullptr);
  macro.code = "ActiveCanvas.Scene.Play";
  macro.first = "a";
  macro.second = "b";
  auto m = RoundTrip(macro, &left);
  EXPECT_EQ(m->code, macro.code);
  EXPECT_EQ(m->first, "a");
  EXPECT_EQ(m->second, "b");
  EXPECT_EQ(left, 0u);

  CPBEGPIOut gpi(nullptr);
  gpi.AddPin(gpis.FindGPI(5));
  gpi.AddPin(gpis.FindGPI(3));
  // Pin 5 is added a second time and ignored. The pins keep the order in which they were first
  // added, 5 then 3, not the order of their numbers.
  gpi.AddPin(gpis.FindGPI(5));
  gpi.mode = CPBEGPIOut::kHigh;
  auto o = RoundTrip(gpi, &left);
  ASSERT_EQ(o->Pins().size(), 2u);
  EXPECT_EQ(o->Pins()[0]->number, 5);
  EXPECT_EQ(o->Pins()[1]->number, 3);
  EXPECT_EQ(o->mode, 2);
  EXPECT_EQ(left, 0u);

  CPBEUpdateDBLink link(nullptr);
  // The loaded event is of no interest here, only that nothing is left over.
  RoundTrip(link, &left);
  EXPECT_EQ(left, 0u);
  const std::vector<uint8_t> base = Store([&](Archive& ar) { link.Serialize(ar); });
  EXPECT_EQ(base.size(), 48u) << "version, phase and ten reserved words";
}

TEST_F(PlaybackEvents, OlderAndNewerVersions) {
  // External activation version 1: one match word; version 0: none; version 3: refused.
  auto global = [](int32_t version, bool matchWord) {
    return Store([&](Archive& ar) {
      // The common record that comes before the event's own: version 1, phase 1 and ten reserved
      // words.
      ar << LONG(1) << LONG(1);
      for (int i = 0; i < 10; ++i) ar << LONG(0);
      ar << LONG(version) << std::string("D") << std::string("T");
      if (matchWord) ar << LONG(2);
      ar << LONG(7);
    });
  };
  CPBEGlobalActivation read(nullptr);
  EXPECT_EQ(Load(global(1, true), [&](Archive& ar) { read.Serialize(ar); }), 0u);
  // The single match word of version 1 goes to the description; the transition match falls back to
  // 0.
  EXPECT_EQ(read.descriptionMatch, 2);
  EXPECT_EQ(read.transitionMatch, 0);
  EXPECT_TRUE(read.allChannels) << "any nonzero word";
  EXPECT_EQ(Load(global(0, false), [&](Archive& ar) { read.Serialize(ar); }), 0u);
  // The same object was left at 2 by the previous load, so this also shows that an absent word
  // resets the field instead of keeping its old value.
  EXPECT_EQ(read.descriptionMatch, 0);
  EXPECT_EQ(CauseOf(global(3, false), [&](Archive& ar) { read.Serialize(ar); }), ArchiveException::badSchema);

  CPBEMacro macro(nullptr);
  // The leading 2 is a newer version than the macro accepts, so loading throws instead of guessing
  // at the layout.
  const auto newMacro = Store([](Archive& ar) { ar << LONG(2) << std::string() << std::string() << std::string("x"); });
  EXPECT_EQ(CauseOf(newMacro, [&](Archive& ar) { macro.Serialize(ar); }), ArchiveException::badSchema);

  // GPI out version 1 ends after the numbers; a larger record size is skipped; unknown numbers drop.
  CPBEGPIOut gpi(nullptr);
  // Version 1, a count of two, then 16-bit pin numbers. Pin 4 is unknown to the manager, so only 9
  // remains, and the mode takes its default of 0.
  const auto v1 = Store([](Archive& ar) { ar << LONG(1) << LONG(2) << WORD(9) << WORD(4); });
  EXPECT_EQ(Load(v1, [&](Archive& ar) { gpi.Serialize(ar); }), 0u);
  ASSERT_EQ(gpi.Pins().size(), 1u);
  EXPECT_EQ(gpi.Pins()[0]->number, 9);
  EXPECT_EQ(gpi.mode, 0);
  // After the pin number come the mode and the record size. The size counts the whole record: four
  // words make 16, one pin number adds 2, and the three bytes at the end are unknown extras. The
  // reader has to skip those to leave nothing over.
  const auto v2 = Store([](Archive& ar) { ar << LONG(2) << LONG(1) << WORD(3) << LONG(1) << LONG(16 + 2 + 3) << BYTE(1) << BYTE(2) << BYTE(3); });
  EXPECT_EQ(Load(v2, [&](Archive& ar) { gpi.Serialize(ar); }), 0u);
  EXPECT_EQ(gpi.mode, 1);
  host.gpi = nullptr;
  // The event still holds pin 3 from the load before, so an empty list shows that loading replaces
  // the pins instead of adding to them.
  EXPECT_EQ(Load(v2, [&](Archive& ar) { gpi.Serialize(ar); }), 0u);
  EXPECT_TRUE(gpi.Pins().empty()) << "without a GPI manager every number drops";
}

TEST_F(PlaybackEvents, ChainsThroughTheKeyTrackAndUnknownTypes) {
  CNodeAnimation animation;
  CKeyTrack* track = animation.FindOrCreateTrack(PlaybackEvent);
  ASSERT_NE(track, nullptr);
  // A whole track: one key whose chain holds every kind.
  CNodeAnimation written;
  CKeyTrack* source = written.FindOrCreateTrack(PlaybackEvent);
  KeyFrame& key = source->keys[4];
  key.frame = 4;
  // Tail of the chain. While it is null the new event becomes the key's first one; after that each
  // event is hung on the previous event's next pointer.
  CPlaybackEvent* last = nullptr;
  for (int32_t type = 1; type <= 6; ++type) {
    CPlaybackEvent* e = CreatePlaybackEventOfType(type, &written);
    (last ? last->next : key.events) = e;
    last = e;
  }
  // Frame 4, where the key sits, lies inside this range both when storing and when loading.
  const int32_t window[2] = {0, 100};
  const auto bytes = Store([&](Archive& ar) { source->Serialize(ar, window, &written); });
  EXPECT_EQ(Load(bytes, [&](Archive& ar) { track->Serialize(ar, window, &animation); }), 0u);
  ASSERT_EQ(track->keys.count(4), 1u);
  std::vector<int32_t> types;
  // Walking the next pointers shows that the loaded chain keeps the stored order.
  for (CPlaybackEvent* e = track->keys[4].events; e; e = e->next) types.push_back(e->GetTypeId());
  EXPECT_EQ(types, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));

  CNodeAnimation bad;
  CKeyTrack* badTrack = bad.FindOrCreateTrack(PlaybackEvent);
  // Altering one byte of a good track keeps everything else valid, so the type id alone can cause
  // the error.
  std::vector<uint8_t> badBytes = bytes;
  // Find the type id 1 just after the first 1.0 double of the chain and make it 9.
  const std::vector<uint8_t> marker = Store([](Archive& ar) { ar << 1.0 << LONG(1); });
  auto at = std::search(badBytes.begin(), badBytes.end(), marker.begin(), marker.end());
  ASSERT_NE(at, badBytes.end());
  // The marker begins with an eight-byte double, so offset 8 is the low byte of the type id. Its
  // upper bytes are already zero, and the id becomes 9, beyond the known kinds 1 to 6.
  at[8] = 9;
  EXPECT_EQ(CauseOf(badBytes, [&](Archive& ar) { badTrack->Serialize(ar, window, &bad); }), ArchiveException::badIndex);
}

TEST_F(PlaybackEvents, NamesAndFreshNotificationIds) {
  for (int32_t type = 1; type <= 6; ++type) {
    EXPECT_EQ(PlaybackEventTypeFromName(PlaybackEventTypeName(type)), type);
    std::unique_ptr<CPlaybackEvent> e(CreatePlaybackEventOfType(type, nullptr));
    ASSERT_NE(e, nullptr);
    // The factory returns the general event type, while the type name and phase belong to the base
    // class of these kinds, hence the cast. A new event starts in phase 1.
    EXPECT_EQ(static_cast<CPlaybackEventBase*>(e.get())->GetTypeName(), PlaybackEventTypeName(type));
    EXPECT_EQ(static_cast<CPlaybackEventBase*>(e.get())->Phase(), 1);
  }
  EXPECT_EQ(PlaybackEventTypeName(0), "Unknown");
  EXPECT_EQ(PlaybackEventTypeFromName("macro"), kUnknownPlaybackEventType) << "case-sensitive";
  EXPECT_EQ(CreatePlaybackEventOfType(7, nullptr), nullptr);

  // Made before the load, so its id is the older one. Ids grow, and the loaded event's id is
  // neither read from the record nor shared with this event.
  CPBEFrameNotify first(nullptr);
  size_t left = 1;
  auto loaded = RoundTrip(first, &left);
  EXPECT_GT(loaded->NotificationId(), first.NotificationId()) << "a loaded event takes a fresh id";
  EventNotifications notifications;
  SetApplicationEvents(&notifications);
  EXPECT_FALSE(loaded->Fire()) << "raising the event reports false";
  // The receiver is a local object, so the global pointer to it is cleared before it goes out of
  // scope.
  SetApplicationEvents(nullptr);
  ASSERT_EQ(notifications.fired.size(), 1u);
  // Only the low 16 bits of the id are passed on: an id of 0x10005 would arrive as 5. Ids that
  // differ by a multiple of 65536 therefore look alike to the receiver.
  EXPECT_EQ(notifications.fired[0], std::make_pair(27, loaded->NotificationId() & 0xFFFF));
}

TEST_F(PlaybackEvents, FiringGoesToTheHostAndMacrosNeedThePreference) {
  CPBEMacro macro(nullptr);
  macro.code = "Beep";
  // The recorder starts with embedded macros switched off. The refusal must reach no host action,
  // yet leave one log line that names the scene file.
  EXPECT_FALSE(macro.Fire()) << "refused by default";
  EXPECT_TRUE(host.calls.empty());
  ASSERT_EQ(host.log.size(), 1u);
  EXPECT_NE(host.log[0].find("news.msg"), std::string::npos);
  host.macros = true;
  EXPECT_TRUE(macro.Fire());
  EXPECT_EQ(macro.workingCopy, "Beep");
  host.receives = false;
  // The host runs macros but declines the block, so the request is made and still reported as
  // failed.
  EXPECT_FALSE(macro.Fire()) << "an unhandled block is freed by the sender";
  // The three firings so far, one refused, one taken and one declined, leave three lines in the
  // log.
  EXPECT_EQ(host.log.size(), 3u);
  host.receives = true;
  host.sceneIndex = 12;
  // The placeholder occurs twice to show that each occurrence is replaced, not just the first.
  macro.code = "Play {THIS_SCENE_INDEX}; Stop {THIS_SCENE_INDEX}";
  host.calls.clear();
  EXPECT_TRUE(macro.Fire());
  EXPECT_EQ(host.calls, std::vector<std::string>{"1205 Play 12; Stop 12"});

  CPBEActivation activation(nullptr);
  activation.AddTransition("In");
  activation.AddTransition("Out");
  CPBEGPIOut gpi(nullptr);
  gpi.AddPin(gpis.FindGPI(9));
  gpi.mode = CPBEGPIOut::kLow;
  CPBEUpdateDBLink link(nullptr);
  // With no pins there is no output to set, and firing reports false.
  EXPECT_FALSE(CPBEGPIOut(nullptr).Fire()) << "no pins";
  host.calls.clear();
  EXPECT_TRUE(activation.Fire());
  EXPECT_TRUE(link.Fire());
  EXPECT_TRUE(gpi.Fire());
  // One call per transition in list order, then the link, then the pin with its mode, where low is
  // 1.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"activate In", "activate Out", "33515", "gpi 9 1"}));
}

TEST_F(PlaybackEvents, EventsTrackAddFindRemoveAndLoops) {
  CSceneGraph scene{false, nullptr};
  auto* element = new CPrimitive;
  CNode* node = new CNode(element, &scene, true);
  // This reference is given back by the Release at the end of the test.
  node->AddRef();
  node->SetScene(&scene);
  // Read before any event is added, so the later growth can be measured from it.
  const int32_t out = node->GetOutFrame();

  CPlaybackEvent* activation = AddPlaybackEvent(*element, kEventActivation, 10);
  ASSERT_NE(activation, nullptr);
  EXPECT_EQ(AddPlaybackEvent(*element, kEventActivation, 10), activation) << "one event of a kind per frame";
  CPlaybackEvent* gpi = AddPlaybackEvent(*element, kEventGpiOut, 10);
  ASSERT_NE(gpi, nullptr);
  EXPECT_EQ(activation->next, gpi) << "in the order they were added";
  // Nothing is created for kind 9, yet the result is not null. A caller cannot take a non-null
  // result as proof that the event it asked for exists.
  EXPECT_EQ(AddPlaybackEvent(*element, 9, 10), gpi) << "an unknown kind gives the chain's last event";
  EXPECT_EQ(FindPlaybackEvent(*element, kEventGpiOut, 10), gpi);
  EXPECT_EQ(FindPlaybackEvent(*element, kEventMacro, 10), nullptr);
  EXPECT_EQ(GetEventFrame(*static_cast<CPlaybackEventBase*>(gpi)), 10);

  ASSERT_NE(AddPlaybackEvent(*element, kEventFrameNotify, out + 40), nullptr);
  EXPECT_EQ(node->GetOutFrame(), out + 40) << "an event past the end extends the node";

  // Frame 10 has a chain but no macro in it, so removing one reports false and leaves the chain
  // alone.
  EXPECT_FALSE(RemovePlaybackEvent(*element, kEventMacro, 10));
  // Removes the head of the chain, so the key has to point at the GPI event from now on.
  EXPECT_TRUE(RemovePlaybackEvent(*element, kEventActivation, 10));
  EXPECT_EQ(FindPlaybackEvent(*element, kEventGpiOut, 10), gpi) << "the rest of the chain stays";
  EXPECT_TRUE(RemovePlaybackEvent(*element, kEventGpiOut, 10));
  // The element's keys may be in an active animation; the node's own is used when there is none.
  CNodeAnimation* animation = node->GetActiveAnimation() ? node->GetActiveAnimation() : node->GetAnimation();
  EXPECT_EQ(animation->GetKeyRecord(PlaybackEvent, 10), nullptr) << "the only event takes its key along";

  // A loop ending at frame 30 of 10 frames, twice.
  animation->SetKey(LoopEnabled, 30, 1.0, -1, true, false);
  // The loop keys sit on the loop's last frame and the length counts back from it: 30 - 10 gives a
  // start of 20.
  animation->SetKey(LoopFrames, 30, 10.0, -1, true, false);
  animation->SetKey(LoopIterations, 30, 2.0, -1, true, false);
  struct Case {
    int32_t frame;
    // Both ends belong to the loop: 20 and 30 are found, while 19 and 31, one frame outside, are
    // not.
    bool found;
  } cases[] = {{19, false}, {20, true}, {25, true}, {30, true}, {31, false}};
  for (const Case& c : cases) {
    // The caller owns the returned record; null means that no loop covers the frame.
    std::unique_ptr<LoopInfo> loop = GetLoopInfo(*element, c.frame);
    ASSERT_EQ(loop != nullptr, c.found) << c.frame;
    if (!loop) continue;
    EXPECT_TRUE(loop->enabled);
    EXPECT_EQ(loop->start, 20);
    EXPECT_EQ(loop->end, 30);
    EXPECT_EQ(loop->iterations, 2.0);
  }
  CNode::Release(node);
}

}  // namespace
}  // namespace kesto
