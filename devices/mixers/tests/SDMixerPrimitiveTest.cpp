// The SD mixer element over the emulated SD mixer: the field sent for each frame of a node's span,
// the levels the rebuild computes from the settings, the record and its older versions, and the end
// of a play setting the element back.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "devices/mixers/SDMixerLib.h"
#include "devices/mixers/SDMixerPrimitive.h"
#include "outside/sdmixer/SDMixerEmulator.h"
#include "platform/Archive.h"
#include "platform/DynamicLibrary.h"
#include "playout/TimedEvents.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

namespace e = sdmixer_emulator;

// Entry l carries level l on input 1, so the journal tells which entry went out.
std::vector<SDMixerField> NumberedFields(int32_t count) {
  std::vector<SDMixerField> fields(static_cast<size_t>(count));
  for (int32_t l = 0; l < count; ++l) {
    fields[size_t(l)].HasLevel(1) = 1;
    fields[size_t(l)].Level(1) = l;
  }
  return fields;
}

class SDMixerPrimitiveTest : public ::testing::Test {
protected:
  void SetUp() override {
    e::Reset();
    DynamicLibrary::SetLibraryFolder(KESTO_SDMIXER_LIB_DIR);
    ASSERT_TRUE(mixer.Load());
  }
  void TearDown() override { DynamicLibrary::SetLibraryFolder({}); }

  CSDMixerPrimitive* AddMixerNode(int32_t in, int32_t out, int32_t entries) {
    auto* element = new CSDMixerPrimitive();
    element->SetMixerLib(&mixer);
    std::vector<SDMixerField> fields = NumberedFields(entries);
    SDMixState state = SDMixState::Zero();
    SDMixerEffect effect;
    effect.Flags() = SDMixerEffect::kAlwaysSet | SDMixerEffect::kKeySourceMixer | SDMixerEffect::kMixerShapingLow;
    element->SetMixState(effect, fields.data(), state, entries);
    auto* node = new CNode(element, &graph, true);
    EXPECT_GE(graph.AddNode(node, nullptr, -1, false), 0);
    node->SetInFrame(in, false);
    node->SetOutFrame(out, false, false);
    return element;
  }
  // The level of input 1 of every field the mixer was given.
  std::vector<int32_t> SentEntries() {
    std::vector<int32_t> sent;
    for (const e::EffectList& list : e::Lists()) {
      for (const e::Effect& effect : list.effects)
        for (const auto& field : effect.fields) sent.push_back(int32_t(field[6]));
    }
    return sent;
  }

  CSDMixerLib mixer;
  CSceneGraph graph{false, nullptr};
};

TEST_F(SDMixerPrimitiveTest, SendsTheFieldOfEachFrameOfTheSpanOnlyWhileTheChannelIsIdle) {
  CSDMixerPrimitive* element = AddMixerNode(10, 19, 20);
  element->SetClipDrawFlags(true, false);
  for (int32_t frame : {9, 10, 15, 19, 20}) element->DrawAtFrame(frame);
  // Outside the span nothing is sent; frame f sends entry 2 (f - in), the last one at most.
  EXPECT_EQ(SentEntries(), (std::vector<int32_t>{0, 10, 18}));
  EXPECT_EQ(element->GetCurrentField(), 18);
  // Each send is one whole effect list: created with the low flag bits only, sent and deleted.
  const std::vector<e::EffectList> lists = e::Lists();
  ASSERT_EQ(lists.size(), 3u);
  for (const e::EffectList& list : lists) {
    EXPECT_EQ(list.parameters[1], SDMixerEffect::kKeySourceMixer | SDMixerEffect::kMixerShapingLow);
    EXPECT_EQ(list.sends, 1);
    EXPECT_TRUE(list.deleted);
  }
  EXPECT_EQ(element->GetMixState().effect.words[1] & SDMixerEffect::kAlwaysSet, SDMixerEffect::kAlwaysSet);

  // Busy (the channel cues or plays) or not updated: the element sends nothing.
  e::Reset();
  element->SetClipDrawFlags(true, true);
  element->DrawAtFrame(12);
  element->SetClipDrawFlags(false, false);
  element->DrawAtFrame(12);
  EXPECT_TRUE(SentEntries().empty());
}

TEST_F(SDMixerPrimitiveTest, TheHighestNodeIdWinsAndASingleEntryServesTheWholeSpan) {
  CSDMixerPrimitive* low = AddMixerNode(0, 30, 40);
  CSDMixerPrimitive* high = AddMixerNode(5, 25, 1);
  low->SetClipDrawFlags(true, false);
  for (int32_t frame : {3, 6, 25}) low->DrawAtFrame(frame);
  // Frame 3 only the first node holds; later the second, with its one entry every time.
  EXPECT_EQ(SentEntries(), (std::vector<int32_t>{6, 0, 0}));
  EXPECT_EQ(high->GetCurrentField(), 0);
}

TEST_F(SDMixerPrimitiveTest, AFailingCallEndsTheSendAndTheFieldIsStillStored) {
  CSDMixerPrimitive* element = AddMixerNode(0, 9, 20);
  e::FailNext("AddFields", 5);
  element->SetClipDrawFlags(true, false);
  element->DrawAtFrame(4);
  EXPECT_TRUE(e::JournalOf("SDMixerSendEffects").empty());
  EXPECT_EQ(element->GetCurrentField(), 8);
  // Without hardware the board steps are skipped.
  e::Reset();
  CNode* node = graph.GetNextNode(nullptr);
  EXPECT_EQ(element->SendFieldState(node, 5, true), 10);
  EXPECT_TRUE(e::Journal().empty());
}

struct LevelCase {
  const char* name;
  int32_t start, end, count;
  int32_t transition;
  std::vector<int32_t> input1Levels;
};

class SDMixerLevels : public SDMixerPrimitiveTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(SDMixerLevels, RebuildRoundsPercentToTheMixerScale) {
  const LevelCase& c = GetParam();
  CSDMixerPrimitive element;
  SDMixState state = SDMixState::Zero();
  state.layers[0] = {0, 40, 1};  // A on input 1, level 40 percent
  state.startEnd[0] = {c.start, c.end};
  state.transitionMode = c.transition;
  SDMixerEffect effect;
  effect.Prepared() = 1;
  std::vector<SDMixerField> fields(static_cast<size_t>(c.count));
  element.SetMixState(effect, fields.data(), state, c.count);
  element.RebuildFields();
  std::vector<int32_t> levels;
  for (const SDMixerField& f : element.GetFields()) levels.push_back(f.Level(1));
  EXPECT_EQ(levels, c.input1Levels);
  // Mode 0 keys layer A: input 1 carries A and is the key input as well.
  EXPECT_EQ(element.GetMixState().effect.words[8], 1u);
  EXPECT_EQ(element.GetMixState().effect.words[11], 1u);
  EXPECT_EQ(element.GetFields()[0].words[1], 1);
  if (c.count > 1) EXPECT_EQ(element.GetFields()[1].words[1], 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SDMixerLevels,
    ::testing::Values(LevelCase{"FullIsTwoFiftyFive", 100, 100, 2, 1, {255, 255}},
                      LevelCase{"HalfRoundsDown", 50, 50, 1, 1, {127}},
                      LevelCase{"RampOverFiveFields", 0, 100, 5, 1, {0, 64, 127, 191, 255}},
                      LevelCase{"AboveFullIsCapped", 120, 0, 3, 1, {255, 153, 0}},
                      LevelCase{"WithoutTransitionEveryFieldHasTheLevel", 0, 100, 3, 0, {102, 102, 102}}),
    [](const auto& info) { return std::string(info.param.name); });

std::vector<uint8_t> Stored(CSDMixerPrimitive& element) {
  MemoryStream stream;
  {
    Archive ar(stream, Archive::store);
    element.Serialize(ar);
    ar.Flush();
  }
  return stream.Detach();
}

TEST(SDMixerRecord, RoundTripsAndRefusesNewerVersionsAndBadCounts) {
  CSDMixerPrimitive original;
  SDMixState state = SDMixState::Zero();
  state.layers[1] = {2, 80, 1};
  state.from = 1;
  state.to = 0;
  state.keySource = 1;
  SDMixerEffect effect;
  effect.Flags() = SDMixerEffect::kAlwaysSet;
  std::vector<SDMixerField> fields = NumberedFields(4);
  original.SetMixState(effect, fields.data(), state, 4);
  original.RebuildFields();
  std::vector<uint8_t> bytes = Stored(original);

  CSDMixerPrimitive read;
  {
    MemoryStream stream(bytes);
    Archive ar(stream, Archive::load);
    read.Serialize(ar);
  }
  EXPECT_TRUE(read.IsLoaded());
  EXPECT_EQ(read.GetFields(), original.GetFields());
  EXPECT_EQ(read.GetMixState().layers[1].source, 2);
  EXPECT_EQ(read.GetMixState().keySource, 1);
  EXPECT_EQ(read.GetMixState().effect.words, original.GetMixState().effect.words);

  // The version and field-count words follow the base record: find them by the version's value.
  const size_t base = bytes.size() - (8 + 4 * 40 + 56 + 36 + 8 + 40 + 4 + 4);
  auto patched = [&](size_t at, int32_t value) {
    std::vector<uint8_t> b = bytes;
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(uint32_t(value) >> (8 * i));
    return b;
  };
  for (const auto& [bad, cause] : {std::pair{patched(base, 6), int(ArchiveException::badSchema)},
                                   std::pair{patched(base + 4, 1000000), int(ArchiveException::badFormat)},
                                   std::pair{patched(base + 4, -1), int(ArchiveException::badFormat)}}) {
    CSDMixerPrimitive refused;
    MemoryStream stream(bad);
    Archive ar(stream, Archive::load);
    try {
      refused.Serialize(ar);
      ADD_FAILURE() << "read a bad record";
    } catch (const ArchiveException& ex) {
      EXPECT_EQ(int(ex.m_cause), cause);
    }
  }
}

TEST(SDMixerRecord, AVersionTwoRecordKeepsOnlyEntriesAndEffect) {
  CSDMixerPrimitive base;
  std::vector<uint8_t> bytes = Stored(base);
  bytes.resize(bytes.size() - (8 + 56 + 36 + 8 + 40 + 4 + 4));  // the base record alone
  std::vector<uint8_t> v2 = bytes;
  auto put = [&](int32_t value) {
    for (int i = 0; i < 4; ++i) v2.push_back(uint8_t(uint32_t(value) >> (8 * i)));
  };
  put(2);
  put(1);
  for (int w = 0; w < 10; ++w) put(w == 1 ? 1 : 0);
  for (int w = 0; w < 14; ++w) put(w == 1 ? int32_t(SDMixerEffect::kAlwaysSet) : 0);
  CSDMixerPrimitive read;
  MemoryStream in(v2);
  Archive ar(in, Archive::load);
  read.Serialize(ar);
  EXPECT_EQ(read.GetFields().size(), 1u);
  EXPECT_EQ(read.GetMixState().effect.words[1], SDMixerEffect::kAlwaysSet);
  EXPECT_EQ(read.GetMixState().from, 0);
  EXPECT_EQ(read.GetMixState().to, 0);
  EXPECT_EQ(read.GetMixState().layers[0].level, 0);
  EXPECT_EQ(ar.Remaining(), 0u);
}

TEST_F(SDMixerPrimitiveTest, TheEndOfAPlaySetsEveryMixerElementBack) {
  CSDMixerPrimitive* a = AddMixerNode(0, 9, 20);
  CSDMixerPrimitive* b = AddMixerNode(5, 9, 20);
  a->SetClipDrawFlags(true, false);
  a->DrawAtFrame(2);
  b->SendFieldState(graph.GetNextNode(graph.GetNextNode(nullptr)), 8, true);
  ASSERT_FALSE(a->GetRestart());
  ASSERT_EQ(b->GetCurrentField(), 6);
  SetMixerRestartHook(&RestartSDMixerElement);
  CTimedEventMap map;
  ASSERT_TRUE(map.Build(&graph));
  EXPECT_EQ(RestartMixers(map), 2);
  SetMixerRestartHook(nullptr);
  for (CSDMixerPrimitive* element : {a, b}) {
    EXPECT_TRUE(element->GetRestart());
    EXPECT_EQ(element->GetCurrentField(), 0);
  }
}

}  // namespace
}  // namespace kesto
