// The channel and scene objects in the running program: a macro reads a stored message into channel 1
// through Kesto.FrameBuffer(1), plays it with a Dissolve cut and waits for its end; the channel's
// scenes, the application object's channel members and the cut-transition objects.

#include <gtest/gtest.h>

#include <QStatusBar>
#include <QTimer>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/tests/RunningProgram.h"
#include "automation/AutomationErrors.h"
#include "automation/FrameBufferProxy.h"
#include "automation/KestoObject.h"
#include "automation/SceneProxy.h"
#include "canvas/MfcglView.h"
#include "effects/ChannelCuts.h"
#include "effects/CutEffect.h"
#include "playout/SceneManager.h"
#include "scene/Node.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scripting/ScriptSite.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

constexpr int32_t kStoredMessage = 4242;

// The mean brightness of a frame (0 to 255).
double Brightness(const OutputFrame& frame) {
  if (frame.rgba.empty()) return 0;
  double sum = 0;
  for (size_t i = 0; i + 3 < frame.rgba.size(); i += 4) sum += frame.rgba[i] + frame.rgba[i + 1] + frame.rgba[i + 2];
  return sum / double(frame.rgba.size() / 4 * 3);
}

class ChannelObjectsProgramTest : public testing::RunningProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-channel-objects"); }

  // A white text window on the current channel's canvas scene.
  CWindow2D* AddText(const std::u16string& text) {
    CSceneGraph* graph = Channel()->GetSceneGraph();
    CMfcglView* canvas = m_session->Canvas();
    if (graph == nullptr || canvas == nullptr) return nullptr;
    const bool wasCurrent = canvas->GetWindowContext() != nullptr && canvas->GetWindowContext()->IsCurrent();
    if (!canvas->MakeCurrent()) return nullptr;
    auto* window = new CWindow2D(CWindow2D::kText);
    LOGFONTA font{};
    font.lfHeight = -96;
    font.lfWeight = 700;
    std::strcpy(font.lfFaceName, "Arial");
    window->Engine().m_DefaultFont = font;
    window->Engine().m_DefaultEff.m_NumEdges = 0;
    window->Engine().m_DefaultEff.m_FaceColor = 0xFFFFFF;
    if (!window->CreateEngineWindow(nullptr, 600, 160)) {
      delete window;
      canvas->ReleaseCurrent(wasCurrent);
      return nullptr;
    }
    window->Engine().DLObject().SetWideText(text.c_str());
    window->Engine().DLObject().Elements().GetTextRegionPtr(0)->UpdateIfNeeded();
    auto* node = new CNode(window, graph, true);
    node->SetName("Title");
    graph->AddNode(node, nullptr, -1, false);
    window->ResetTransformKeys();
    canvas->ReleaseCurrent(wasCurrent);
    return window;
  }

  // The application object a script would reach as "Kesto".
  DispatchPtr Application() { return DispatchPtr::Attach(new CKestoObject()); }

  Variant Call(IDispatch* object, const char* name, std::vector<Variant> args = {}, WORD flags = DISPATCH_METHOD) {
    Variant result;
    ExcepInfo error;
    const HRESULT hr = InvokeByName(object, name, flags, std::move(args), &result, &error);
    EXPECT_EQ(hr, S_OK) << name << ": " << error.description;
    return result;
  }
};

TEST_F(ChannelObjectsProgramTest, AMacroReadsAStoredMessageIntoChannelOnePlaysItWithADissolveAndWaitsForItsEnd) {
  ASSERT_NE(GetScriptSite(), nullptr) << "the program did not start the macro engine";
  ASSERT_NE(AddText(u"KESTO"), nullptr);
  ASSERT_TRUE(Document().OnSaveDocument(MessagePath(kStoredMessage)));
  Channel()->PrepareNewScene(20);
  ASSERT_EQ(Channel()->GetSceneGraph()->GetNodeCount(), 0u);

  // The output is watched while the macro waits inside Play: the user-interface thread keeps running.
  std::vector<std::pair<int32_t, double>> seen;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    const OutputFrame frame = m_session->Output()->LatestFrame();
    if (frame.number >= 0 && (seen.empty() || seen.back().first != frame.number))
      seen.emplace_back(frame.number, Brightness(frame));
  });
  watch.start(2);
  const int64_t before = m_session->Output()->FrameCount();
  const int32_t result = RunMacroScript(
      "Set fb = Kesto.FrameBuffer(1)\r\n"
      "If fb.Load(4242) Then s = \"read, \" Else s = \"not read, \"\r\n"
      "Set cut = fb.Effect(\"Dissolve\", True)\r\n"
      "cut.Duration = 24\r\n"
      "If fb.Play(1, cut) Then Kesto.Status = s & \"played\" Else Kesto.Status = s & \"not played\"\r\n");
  watch.stop();
  ASSERT_EQ(result, 0) << GetMacroEngineErrorText();
  EXPECT_EQ(m_shell->GetMainWindow()->statusBar()->currentMessage().toStdString(), "read, played");

  // The read brought the scene back, and Play returned once the scene had played out.
  EXPECT_GT(m_session->Output()->FrameCount(), before) << "no frames reached the output";
  CSceneElements* onAir = Channel()->GetOutputSceneManager()->GetCurrentScene();
  ASSERT_NE(onAir, nullptr);
  ASSERT_NE(onAir->GetSceneGraph(), nullptr);
  EXPECT_NE(onAir->GetSceneGraph()->FindNodeByName("Title"), nullptr) << "the stored message is not the one on air";
  EXPECT_FALSE(onAir->GetSceneGraph()->IsPlaying(false, false));
  EXPECT_FALSE(onAir->IsStateBit11()) << "the cut-in was still running when Play returned";
  const OutputFrame last = m_session->Output()->LatestFrame();
  std::string trace;
  for (const auto& [number, brightness] : seen) trace += std::to_string(number) + ":" + std::to_string(int(brightness)) + " ";
  EXPECT_GT(testing::WhiteInk(last), 200) << "the text is not on the output; frames " << trace << " last " << last.number;

  // The scene came in through the dissolve: the early frames are darker than the last, growing.
  const double full = Brightness(last);
  ASSERT_GT(full, 0);
  bool between = false;
  for (const auto& [number, brightness] : seen) {
    if (number >= 1 && number <= 20 && brightness > 0.1 * full && brightness < 0.9 * full) between = true;
  }
  EXPECT_TRUE(between) << "no frame of the dissolve was seen half-way; " << seen.size() << " frames seen";
  // The channel keeps no transition of the play: the take's transitions left with it.
  auto* cuts = dynamic_cast<CChannelCutTransitions*>(Channel()->GetCutTransitions());
  ASSERT_NE(cuts, nullptr);
  EXPECT_EQ(cuts->GetTake(false), nullptr);
  EXPECT_FALSE(Channel()->IsCutTake());
}

TEST_F(ChannelObjectsProgramTest, ChannelObjectsScenesAddDeleteAndSelect) {
  DispatchPtr kesto = Application();
  EXPECT_EQ(Call(kesto.Get(), "FrameBuffers", {}, DISPATCH_PROPERTYGET).I4(), 1);
  EXPECT_EQ(Call(kesto.Get(), "FrameBuffer", {Variant(int32_t(7))}).DispatchValue(), nullptr);
  Variant fb = Call(kesto.Get(), "FrameBuffer", {Variant(int32_t(1))});
  ASSERT_NE(fb.DispatchValue(), nullptr);
  EXPECT_EQ(Call(fb.DispatchValue(), "Name", {}, DISPATCH_PROPERTYGET).Str(), "FB1");

  // AddScene makes a new canvas scene on the channel; Scenes(1) lists the canvas side, Scenes(2) the
  // output side, empty while nothing is on air.
  Variant added = Call(fb.DispatchValue(), "AddScene");
  ASSERT_NE(added.DispatchValue(), nullptr);
  CSceneGraph* addedGraph = dynamic_cast<CSceneProxy*>(added.DispatchValue())->GetScene();
  ASSERT_NE(addedGraph, nullptr);
  EXPECT_TRUE(Channel()->HoldsScene(addedGraph->GetRecord()));
  EXPECT_EQ(Channel()->GetSceneGraph(), addedGraph);
  const size_t canvasCount = size_t(Channel()->GetCanvasSceneManager()->GetSceneCount());
  Variant canvasScenes = Call(fb.DispatchValue(), "Scenes", {Variant(int32_t(1))});
  ASSERT_NE(canvasScenes.ArrayValue(), nullptr);
  EXPECT_EQ(canvasScenes.ArrayValue()->TotalElements(), canvasCount);
  Variant outputScenes = Call(fb.DispatchValue(), "Scenes", {Variant(int32_t(2))});
  EXPECT_EQ(outputScenes.ArrayValue()->TotalElements(), 0u);
  // Scenes(101): each scene's own shared object, the one the scene keeps.
  Variant shared = Call(fb.DispatchValue(), "Scenes", {Variant(int32_t(101))});
  ASSERT_EQ(shared.ArrayValue()->TotalElements(), canvasCount);
  Variant first;
  ASSERT_EQ(shared.ArrayValue()->GetAt(0, first), S_OK);
  IDispatch* own = first.DispatchValue()
                       ? dynamic_cast<CSceneProxy*>(first.DispatchValue())->GetScene()->GetProxy()
                       : nullptr;
  EXPECT_EQ(own, first.DispatchValue());
  if (own) own->Release();

  // A scene that is not on this channel is refused and left alone.
  CSceneGraph loose(false, nullptr);
  CSceneProxy::Binding binding;
  binding.scene = &loose;
  DispatchPtr stranger = DispatchPtr::Attach(new CSceneProxy(binding));
  EXPECT_FALSE(Call(fb.DispatchValue(), "DeleteScene", {Variant::Dispatch(stranger.Get())}).BoolValue());
  EXPECT_FALSE(Call(fb.DispatchValue(), "SelectScene", {Variant::Dispatch(stranger.Get())}).BoolValue());
  EXPECT_EQ(dynamic_cast<CSceneProxy*>(stranger.Get())->GetScene(), &loose);

  // SelectScene and DeleteScene of the added scene: the scene goes, its object is detached.
  EXPECT_TRUE(Call(fb.DispatchValue(), "SelectScene", {added}).BoolValue());
  EXPECT_TRUE(Call(fb.DispatchValue(), "DeleteScene", {added}).BoolValue());
  EXPECT_EQ(dynamic_cast<CSceneProxy*>(added.DispatchValue())->GetScene(), nullptr);
  Variant left = Call(fb.DispatchValue(), "Scenes", {Variant::Missing()});
  EXPECT_GE(left.ArrayValue()->TotalElements(), 1u);
  EXPECT_NE(Channel()->GetSceneGraph(), nullptr);
  Variant name;
  ExcepInfo error;
  EXPECT_EQ(InvokeByName(added.DispatchValue(), "Name", DISPATCH_PROPERTYGET, {}, &name, &error), S_OK);
  EXPECT_EQ(name.Str(), "");
  EXPECT_EQ(InvokeByName(added.DispatchValue(), "NodeCount", DISPATCH_PROPERTYGET, {}, &name, &error), DISP_E_EXCEPTION);
  EXPECT_EQ(error.description, "Invalid Scene");
}

TEST_F(ChannelObjectsProgramTest, CutTransitionObjectsOverTheChannelsOwnAndFreeTransitions) {
  Channel()->SetCutEffectIn("Dissolve");
  auto* cuts = dynamic_cast<CChannelCutTransitions*>(Channel()->GetCutTransitions());
  ASSERT_NE(cuts, nullptr);
  CCutEffect* own = cuts->GetDefault(false);
  ASSERT_NE(own, nullptr);
  DispatchPtr kesto = Application();
  Variant fb = Call(kesto.Get(), "FrameBuffer", {Variant(int32_t(1))});
  ASSERT_NE(fb.DispatchValue(), nullptr);

  Variant channelCut = Call(fb.DispatchValue(), "Effect", {Variant("default"), Variant::Bool(true)});
  auto* overOwn = dynamic_cast<CFBEffectProxy*>(channelCut.DispatchValue());
  ASSERT_NE(overOwn, nullptr);
  EXPECT_EQ(overOwn->GetEffect(), own);
  EXPECT_FALSE(overOwn->Owns());
  Variant freeCut = Call(fb.DispatchValue(), "Effect", {Variant("Push"), Variant::Bool(true)});
  auto* overFree = dynamic_cast<CFBEffectProxy*>(freeCut.DispatchValue());
  ASSERT_NE(overFree, nullptr);
  EXPECT_TRUE(overFree->Owns());
  EXPECT_EQ(Call(freeCut.DispatchValue(), "Type", {}, DISPATCH_PROPERTYGET).Str(), "Push");

  // The same name in another case changes nothing: the channel keeps its transition.
  Call(channelCut.DispatchValue(), "Type", {Variant("DISSOLVE")}, DISPATCH_PROPERTYPUT);
  EXPECT_EQ(cuts->GetDefault(false), own);
  // A duration as a timecode: one second at the channel's rounded rate, the channel's slot replaced
  // by a transition of the same name with that length.
  const int32_t rate = overOwn->FrameRate();
  Call(channelCut.DispatchValue(), "Duration", {Variant("00:00:01:00")}, DISPATCH_PROPERTYPUT);
  ASSERT_NE(cuts->GetDefault(false), nullptr);
  EXPECT_EQ(cuts->GetDefault(false)->GetFrames(), rate);
  EXPECT_EQ(overOwn->GetEffect(), cuts->GetDefault(false));
  EXPECT_EQ(Call(channelCut.DispatchValue(), "Duration", {}, DISPATCH_PROPERTYGET).I4(), rate);
  // Another name replaces the channel's transition by a new one of that name.
  Call(channelCut.DispatchValue(), "Type", {Variant("Wipe")}, DISPATCH_PROPERTYPUT);
  EXPECT_EQ(cuts->GetDefaultName(false), "Wipe");
  EXPECT_EQ(cuts->GetDefault(false)->GetFrames(), rate);
}

TEST_F(ChannelObjectsProgramTest, TheApplicationsChannelMembersAndTheCanvasScene) {
  DispatchPtr kesto = Application();
  EXPECT_EQ(Call(kesto.Get(), "ActiveFrameBuffer", {}, DISPATCH_PROPERTYGET).I4(), 1);
  std::vector<WPARAM> selected;
  m_hub->SetHandler(m_frame->GetReceiver(), 1187, [&](Message& m) {
    selected.push_back(m.wParam);
    return LRESULT(0);
  });
  for (int32_t value : {0, 5, -1, 2}) Call(kesto.Get(), "ActiveFrameBuffer", {Variant(value)}, DISPATCH_PROPERTYPUT);
  EXPECT_EQ(selected, std::vector<WPARAM>{2}) << "only channels 1 to 4 are asked for";

  // GetScene by index: the current channel's canvas scene.
  const int32_t index = Channel()->GetCanvasSceneManager()->GetCurrentScene()->GetSerial();
  Variant scene = Call(kesto.Get(), "GetScene", {Variant(index)});
  ASSERT_NE(scene.DispatchValue(), nullptr);
  EXPECT_EQ(Call(scene.DispatchValue(), "Index", {}, DISPATCH_PROPERTYGET).I4(), index);
  EXPECT_EQ(Call(kesto.Get(), "GetScene", {Variant(index + 1000)}).DispatchValue(), nullptr);
  // The scene's channel object, and FrameBufferScene the same scene.
  Variant channel = Call(scene.DispatchValue(), "FrameBuffer", {}, DISPATCH_PROPERTYGET);
  ASSERT_NE(channel.DispatchValue(), nullptr);
  EXPECT_EQ(Call(channel.DispatchValue(), "FBIndex", {}, DISPATCH_PROPERTYGET).IntValue(), 1);
  Variant viaChannel = Call(kesto.Get(), "FrameBufferScene", {Variant(int32_t(1))});
  EXPECT_EQ(dynamic_cast<CSceneProxy*>(viaChannel.DispatchValue())->GetScene(), Channel()->GetSceneGraph());

  // ActiveCanvas.Scene is made for the canvas object: its namespaces take the application's prefix.
  EXPECT_EQ(RunMacroScript("Kesto.Status = ActiveCanvas.Scene.Name"), 0) << GetMacroEngineErrorText();
  EXPECT_EQ(m_shell->GetMainWindow()->statusBar()->currentMessage().toStdString(), "Untitled");
  EXPECT_EQ(RunMacroScript("Kesto.Status = ActiveCanvas.Scene.Exists(\"nothing\")"), 0) << GetMacroEngineErrorText();

  // Playing state and the frame wait of a channel that is not playing.
  EXPECT_FALSE(Call(kesto.Get(), "FrameBufferPlaying", {Variant(int32_t(1))}).BoolValue());
  EXPECT_EQ(Call(kesto.Get(), "WaitForNextFrame", {Variant(int32_t(1))}).I4(), -1);
  // No GPI input beyond the manager's 64, and none below 1.
  EXPECT_EQ(Call(kesto.Get(), "TriggerGPI", {Variant(int32_t(65))}).I4(), 0);
  EXPECT_EQ(Call(kesto.Get(), "TriggerGPI", {Variant(int32_t(0))}).I4(), 0);
}

}  // namespace
}  // namespace kesto

