// The video mixer panel over the emulated SD mixer: the effect words from the layers and the
// transition, the field records and their levels, the settings files (and the malformed ones Recall
// refuses), the document archive, and handing the settings to a scene's SD mixer element.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "devices/mixers/SDMixerHost.h"
#include "devices/mixers/SDMixerLib.h"
#include "devices/mixers/SDMixerPrimitive.h"
#include "devices/mixers/SDMixerView.h"
#include "outside/sdmixer/SDMixerEmulator.h"
#include "platform/Archive.h"
#include "platform/DynamicLibrary.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

namespace e = sdmixer_emulator;
namespace fs = std::filesystem;

// A host over a scene graph of the test's own: new elements get a node at frame 0.
class SceneHost : public ISDMixerHost {
public:
  CSceneGraph* ActiveSceneGraph() override { return &graph; }
  void SetBoardVideo(bool key, bool shaping) override { board.push_back({key, shaping}); }
  void ShowError(const std::string& text) override { errors.push_back(text); }
  void ShowWarning(const std::string&) override {}
  std::vector<std::string> ChannelCaptions() override { return {"FB1", "FB2"}; }
  bool AddSceneElement(CPrimitive* element, int32_t frames) override {
    auto* node = new CNode(element, &graph, true);
    if (graph.AddNode(node, nullptr, -1, false) < 0) return false;
    node->SetInFrame(0, false);
    node->SetOutFrame(frames - 1, false, false);
    return true;
  }
  void RefreshCanvas() override { ++refreshes; }
  CSceneGraph graph{false, nullptr};
  std::vector<std::pair<bool, bool>> board;
  std::vector<std::string> errors;
  int refreshes = 0;
};

class SDMixerViewTest : public ::testing::Test {
protected:
  void SetUp() override {
    e::Reset();
    DynamicLibrary::SetLibraryFolder(KESTO_SDMIXER_LIB_DIR);
    ASSERT_TRUE(mixer.Load());
    SetSDMixerHost(&host);
    CSDMixerView::ClearSharedSettings();
    view.SetMixerLib(&mixer);
    folder = fs::temp_directory_path() / ("sdmixer-view-" + std::to_string(::getpid()));
    fs::create_directories(folder);
  }
  void TearDown() override {
    SetSDMixerHost(nullptr);
    DynamicLibrary::SetLibraryFolder({});
    fs::remove_all(folder);
  }
  CSDMixerLib mixer;
  SceneHost host;
  CSDMixerView view;
  fs::path folder;
};

struct ResolveCase {
  const char* name;
  int32_t from, to;
  std::array<uint32_t, 3> layerInputs;
  uint32_t w11, w12, w13;
};

class SDMixerResolve : public SDMixerViewTest, public ::testing::WithParamInterface<ResolveCase> {};

TEST_P(SDMixerResolve, TheTransitionDecidesTheInputWords) {
  const ResolveCase& c = GetParam();
  view.settings.layers[1].on = 0;  // layer 2 (channel 2) switched off
  view.settings.from = c.from;
  view.settings.to = c.to;
  view.ResolveEffect();
  const SDMixerEffect& fx = view.Effect();
  EXPECT_EQ((std::array<uint32_t, 3>{fx.words[8], fx.words[9], fx.words[10]}), c.layerInputs);
  EXPECT_EQ(fx.words[11], c.w11);
  EXPECT_EQ(fx.words[12], c.w12);
  EXPECT_EQ(fx.words[13], c.w13);
  for (size_t w = 2; w <= 7; ++w) EXPECT_EQ(fx.words[w], 1u);
  EXPECT_NE(fx.words[1] & SDMixerEffect::kAlwaysSet, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SDMixerResolve,
    ::testing::Values(ResolveCase{"LayerToLayerForcesTheFromLayerOn", 1, 0, {0, 2, 0}, 1, 1, 0},
                      ResolveCase{"LayerToMix", 0, 3, {1, 0, 3}, 1, 0, 1},
                      ResolveCase{"MixToLayer", 3, 2, {1, 0, 3}, 3, 1, 0},
                      ResolveCase{"MixToMix", 3, 3, {1, 0, 3}, 0, 1, 1},
                      ResolveCase{"VideoInOnTheThirdLayer", 4, 0, {0, 0, 4}, 1, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SDMixerViewTest, FieldRecordsCarryTheScaledLevelsOfTheirInputs) {
  view.SetFrames(30);
  EXPECT_EQ(view.LastPosition(), 59);
  EXPECT_EQ(view.settings.duration, 60);
  // Outside live mode the levels come from the start and end values.
  view.settings.startEnd[0] = {50, 50};
  view.settings.startEnd[2] = {100, 100};
  view.settings.from = CSDMixerView::kMix;
  view.settings.to = CSDMixerView::kMix;
  view.mode = CSDMixerView::kCut;
  view.ResolveEffect();
  view.BuildFields(0, 59);
  ASSERT_EQ(view.Fields().size(), 1u);  // cut mode: one record
  const SDMixerField& f = view.Fields()[0];
  EXPECT_EQ(f.Level(1), 127);  // 50 x 2.55 + 0.5 stays below 128
  EXPECT_EQ(f.Level(3), 255);
  EXPECT_EQ(f.HasLevel(4), 1);  // position 0 marks every input

  view.mode = CSDMixerView::kTransition;
  view.settings.startEnd[0] = {0, 100};
  view.ResolveEffect();
  view.BuildFields(0, 59);
  ASSERT_EQ(view.Fields().size(), 60u);
  EXPECT_EQ(view.Fields()[0].Level(1), 0);
  EXPECT_EQ(view.Fields()[59].Level(1), 255);
  EXPECT_EQ(view.Fields()[1].HasLevel(2), 1);  // layer 2 feeds input 2
  EXPECT_EQ(view.Fields()[1].HasLevel(4), 0);
  EXPECT_EQ(view.Effect().words[0], 1u);

  view.mode = CSDMixerView::kLive;
  view.ResolveEffect();
  view.BuildFields(0, 59);
  EXPECT_EQ(view.Fields()[59].MixPosition(), 255);
  EXPECT_EQ(view.Fields()[30].MixPosition(), int32_t(30 * (255.0 / 59)));
  EXPECT_EQ(view.Fields()[5].Live(), 1);
  EXPECT_EQ(view.Effect().words[0], 0u);
}

TEST_F(SDMixerViewTest, ApplySendsOneListAndWaitsForTheMixer) {
  view.settings.keySource = 0;
  view.boardShaping = true;
  view.Apply();
  const std::vector<e::EffectList> lists = e::Lists();
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].parameters[1], 0u);  // only the low four bits reach the library
  ASSERT_EQ(lists[0].effects.size(), 1u);
  EXPECT_EQ(lists[0].effects[0].fields.size(), 1u);
  EXPECT_TRUE(lists[0].deleted);
  EXPECT_FALSE(e::JournalOf("SDMixerReadRegister").empty());
  EXPECT_EQ(e::Register(84) & 2u, 0u);
  // Key source on the board: its shaper and key capture are set through the canvas.
  ASSERT_FALSE(host.board.empty());
  EXPECT_EQ(host.board.back(), (std::pair<bool, bool>{false, true}));
  EXPECT_TRUE(CSDMixerView::HasSharedSettings());
  EXPECT_EQ(view.settings.effect.words, view.Effect().words);

  e::FailNext("SendEffects", 5);
  view.Apply();
  ASSERT_EQ(host.errors.size(), 1u);
  EXPECT_EQ(host.errors[0], "Failure Sending SDMixer Effects");
}

TEST_F(SDMixerViewTest, SaveAndRecallAndRefuseAMalformedFile) {
  view.SetFrames(10);
  view.mode = CSDMixerView::kTransition;
  view.settings.layers[2] = {3, 70, 1};
  view.settings.startEnd[1] = {20, 80};
  const std::string path = (folder / "mix.kst").string();
  ASSERT_TRUE(view.Save(path));
  std::vector<char> bytes(fs::file_size(path));
  std::ifstream(path, std::ios::binary).read(bytes.data(), std::streamsize(bytes.size()));
  ASSERT_EQ(bytes.size(), 4 + 152 + 56 + 4 + 20 * 40u);
  EXPECT_EQ(uint8_t(bytes[1]), 0x27);
  auto word = [&](size_t at) { return *reinterpret_cast<const int32_t*>(bytes.data() + at); };
  EXPECT_EQ(word(4 + 56), 20);   // duration in fields
  EXPECT_EQ(word(4 + 144), 0);   // never an address
  EXPECT_EQ(word(4 + 148), 1);   // the writer's count word
  EXPECT_EQ(word(4 + 152 + 56), 20);

  CSDMixerView other;
  other.SetMixerLib(&mixer);
  other.settings.layers[0].level = 33;
  // Cut short inside the field records, or a count beyond the file: refused, nothing taken.
  for (const auto& [name, cut] : {std::pair{"short", size_t(4 + 152 + 56 + 4 + 5 * 40)}, std::pair{"head", size_t(100)}}) {
    const std::string bad = (folder / name).string();
    std::ofstream(bad, std::ios::binary).write(bytes.data(), std::streamsize(cut));
    EXPECT_FALSE(other.Recall(bad)) << name;
    EXPECT_EQ(other.settings.layers[0].level, 33) << name;
  }
  EXPECT_FALSE(other.Recall((folder / "missing.kst").string()));

  ASSERT_TRUE(other.Recall(path));
  EXPECT_EQ(other.settings.layers[2].source, 3);
  EXPECT_EQ(other.settings.startEnd[1][1], 80);
  EXPECT_EQ(other.Frames(), 10);
  EXPECT_EQ(other.mode, CSDMixerView::kTransition);
  EXPECT_EQ(other.settings.timePosition, 0);
}

TEST_F(SDMixerViewTest, TheDocumentArchiveRoundTrips) {
  view.settings.layers[1] = {2, 45, 0};
  view.settings.from = 4;
  view.settings.curve = 3;
  view.SetFrames(12);
  view.settings.keySource = 1;
  MemoryStream stream;
  CSDMixerDoc doc(view);
  EXPECT_EQ(doc.GetTitle(), "Video Mixer Control");
  {
    Archive ar(stream, Archive::store);
    doc.Serialize(ar);
    ar.Flush();
  }
  EXPECT_EQ(stream.Bytes().size(), size_t(4 * (2 + 9 + 1 + 3 + 10)));
  CSDMixerView read;
  read.SetMixerLib(&mixer);
  CSDMixerDoc readDoc(read);
  MemoryStream in(stream.Detach());
  Archive ar(in, Archive::load);
  readDoc.Serialize(ar);
  EXPECT_EQ(read.settings.layers[1].level, 45);
  EXPECT_EQ(read.settings.layers[1].on, 0);
  EXPECT_EQ(read.settings.from, 4);
  EXPECT_EQ(read.settings.curve, 3);
  EXPECT_EQ(read.settings.duration, 24);
  EXPECT_EQ(read.settings.keySource, 1);
}

TEST_F(SDMixerViewTest, TimelineAddPutsAnElementOnTheSceneThatDrivesTheMixer) {
  view.SetFrames(5);
  view.mode = CSDMixerView::kTransition;
  view.settings.from = CSDMixerView::kMix;
  view.settings.to = CSDMixerView::kMix;
  view.settings.startEnd[0] = {0, 100};
  ASSERT_TRUE(view.TimelineAdd());
  CNode* node = host.graph.GetNextNode(nullptr);
  ASSERT_NE(node, nullptr);
  auto* element = dynamic_cast<CSDMixerPrimitive*>(node->GetPrimitive());
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->GetFields().size(), 10u);
  EXPECT_EQ(node->GetOutFrame(), 4);
  element->SetMixerLib(&mixer);
  e::Reset();
  element->SetClipDrawFlags(true, false);
  for (int32_t frame = 0; frame <= 4; ++frame) element->DrawAtFrame(frame);
  std::vector<uint32_t> levels;
  for (const e::EffectList& list : e::Lists()) levels.push_back(list.effects.at(0).fields.at(0)[6]);
  // Fields 0, 2, 4, 6, 8 of the ramp: percent 0, 22, 44, 67, 89 on the 0-255 scale.
  EXPECT_EQ(levels, (std::vector<uint32_t>{0, 56, 112, 171, 227}));

  // Update Element: the same element takes the panel's new settings and a span of count / 2 frames.
  view.SetFrames(8);
  ASSERT_TRUE(view.UpdateElement());
  EXPECT_EQ(element->GetFields().size(), 16u);
  EXPECT_EQ(node->GetOutFrame(), 7);
}

TEST_F(SDMixerViewTest, ApplyRefreshesTheCanvasAfterSending) {
  view.Apply();
  EXPECT_EQ(host.refreshes, 1);
  EXPECT_FALSE(e::Lists().empty());
  view.SetTimePosition(3);
  EXPECT_EQ(host.refreshes, 2);
}

// Message 1191: the element named is shown only while the scene holds it; otherwise (gone, or not an
// SD mixer element) the panel applies its own settings again.
TEST_F(SDMixerViewTest, TheElementMessageShowsOnlyAnElementOfTheScene) {
  view.SetFrames(6);
  view.mode = CSDMixerView::kTransition;
  view.settings.curve = 2;
  ASSERT_TRUE(view.TimelineAdd());
  auto* element = dynamic_cast<CSDMixerPrimitive*>(host.graph.GetNextNode(nullptr)->GetPrimitive());
  ASSERT_NE(element, nullptr);

  view.SetFrames(20);
  view.settings.curve = 0;
  view.OnShowElementMessage(reinterpret_cast<LPARAM>(element));
  EXPECT_EQ(view.Frames(), 6) << "the element's settings were not shown";
  EXPECT_EQ(view.settings.curve, 2);

  CSDMixerPrimitive stranger;  // not on the scene: never read
  view.SetFrames(20);
  e::Reset();
  view.OnShowElementMessage(reinterpret_cast<LPARAM>(&stranger));
  EXPECT_EQ(view.Frames(), 20);
  EXPECT_FALSE(e::Lists().empty()) << "the panel's own settings were not applied again";
  view.OnShowElementMessage(0);
  EXPECT_EQ(view.Frames(), 20);
}

// The level sliders: position p is the level 100 - p, in the edit box and in the percent display.
TEST(SDMixerSlider, PositionsShowAsOneHundredLess) {
  struct Case {
    int32_t position, range;
    const char* text;
    const char* percent;
  };
  const Case cases[] = {{0, 100, "100", "100"}, {100, 100, "0", "  0"}, {25, 100, "75", " 75"}, {1, 3, "99", " 66"}};
  for (const Case& c : cases) {
    EXPECT_EQ(CSDMixerView::SliderText(c.position), c.text) << c.position;
    EXPECT_EQ(CSDMixerView::SliderPercentText(c.position, c.range), c.percent) << c.position << "/" << c.range;
  }
  EXPECT_EQ(CSDMixerView::SliderPosition(30), 70);
  EXPECT_EQ(CSDMixerView::SliderPosition(130), 0);
}

// The framework's Save and Save As reach the view's Save command through the document.
TEST_F(SDMixerViewTest, TheDocumentTakesTheFrameworksSaveCommands) {
  CSDMixerDoc doc(view);
  int saves = 0;
  doc.saveCommand = [&] { ++saves; };
  EXPECT_TRUE(doc.OnCmdMsg(CSDMixerDoc::kFileSave, CN_COMMAND, nullptr));
  EXPECT_TRUE(doc.OnCmdMsg(CSDMixerDoc::kFileSaveAs, CN_COMMAND, nullptr));
  EXPECT_EQ(saves, 2);
  CCmdUI update(CSDMixerDoc::kFileSave);
  update.enabled = false;
  EXPECT_TRUE(doc.OnCmdMsg(CSDMixerDoc::kFileSave, CN_UPDATE_COMMAND_UI, &update));
  EXPECT_TRUE(update.enabled);
  EXPECT_FALSE(doc.OnCmdMsg(57601, CN_COMMAND, nullptr)) << "Open is not the document's";

  int raised = 0;
  doc.activateFrame = [&] { ++raised; };
  view.SetFrames(9);
  const std::string path = (folder / "doc.kst").string();
  ASSERT_TRUE(doc.OnSaveDocument(path));
  view.SetFrames(3);
  ASSERT_TRUE(doc.OnOpenDocument(path));
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(view.Frames(), 9);
}

}  // namespace
}  // namespace kesto
