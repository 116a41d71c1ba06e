// The scene object's playout in the running program with the memory channel: Play on output waits
// for the scene's end and its last frames, the current-frame play returns at once, a scene detached
// on another thread ends the wait, Escape ends the macro; the erase kinds; cut transitions set from
// another thread.

#include <gtest/gtest.h>

#include <QStatusBar>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/MovingTextWindow.h"
#include "app/tests/RunningProgram.h"
#include "automation/AutomationHost.h"
#include "automation/FrameBufferProxy.h"
#include "automation/KestoObject.h"
#include "automation/SceneProxy.h"
#include "canvas/MfcglView.h"
#include "effects/CutEffect.h"
#include "playout/SceneManager.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scripting/ScriptSite.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

// The member's own waits, kept for the test: every sleep it asks for (it still sleeps).
class RecordingClock : public IWaitClock {
public:
  uint64_t TickCount() override {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
  }
  void Sleep(uint32_t milliseconds) override {
    {
      std::lock_guard lock(m_lock);
      m_sleeps.push_back(milliseconds);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
  std::vector<uint32_t> Sleeps() {
    std::lock_guard lock(m_lock);
    return m_sleeps;
  }
  void Clear() {
    std::lock_guard lock(m_lock);
    m_sleeps.clear();
  }

private:
  std::mutex m_lock;
  std::vector<uint32_t> m_sleeps;
};

size_t PollsIn(const std::vector<uint32_t>& sleeps) {
  size_t polls = 0;
  for (uint32_t ms : sleeps) polls += ms == 10 ? 1 : 0;
  return polls;
}

class ScenePlayoutProgramTest : public testing::RunningProgramTest {
protected:
  void SetUp() override {
    StartProgram("kesto-scene-playout");
    SetWaitClock(&m_clock);
  }
  void TearDown() override {
    SetWaitClock(nullptr);
    testing::RunningProgramTest::TearDown();
  }

  // A white text window named "Title" on the canvas scene, lasting `frames` frames.
  CNode* AddText(int32_t frames) {
    return testing::AddMovingTextWindow(*m_session, Channel()->GetSceneGraph(), "Title", frames, 0.5);
  }

  DispatchPtr SceneObject(CSceneGraph* graph) {
    CSceneProxy::Binding binding;
    binding.scene = graph;
    return DispatchPtr::Attach(new CSceneProxy(binding));
  }

  HRESULT Invoke(IDispatch* object, const char* name, std::vector<Variant> args, Variant* result = nullptr,
                 std::string* error = nullptr) {
    Variant ignored;
    ExcepInfo info;
    const HRESULT hr = InvokeByName(object, name, DISPATCH_METHOD, std::move(args), result ? result : &ignored, &info);
    if (error) *error = info.description;
    return hr;
  }

  std::string Status() { return m_shell->GetMainWindow()->statusBar()->currentMessage().toStdString(); }

  // Takes whatever plays off the output and waits until it has stopped.
  void StopOutput() {
    Channel()->StopOutput(4 | 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Channel()->GetOutputSceneManager()->HasPlayingScene() && std::chrono::steady_clock::now() < deadline) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
  }

  RecordingClock m_clock;
};

TEST_F(ScenePlayoutProgramTest, PlayOnOutputWaitsForTheEndAndTheLastFramesAndTheCurrentFramePlayReturnsAtOnce) {
  ASSERT_NE(GetScriptSite(), nullptr);
  ASSERT_NE(AddText(20), nullptr);
  CSceneGraph* graph = Channel()->GetSceneGraph();
  const int32_t preload = std::max(2, graph->GetPreloadFrame());
  const double rate = Channel()->GetFrameRate() > 0 ? Channel()->GetFrameRate() : 29.97;
  const int64_t before = m_session->Output()->FrameCount();

  const int32_t result = RunMacroScript("ActiveCanvas.Scene.Play PlayOutput, PlayWait\r\nKesto.Status = \"played\"");
  ASSERT_EQ(result, 0) << GetMacroEngineErrorText();
  EXPECT_EQ(Status(), "played");
  // It returned once the scene had played out on the output, polling meanwhile, then waited for the
  // frames still on their way.
  CSceneElements* onAir = Channel()->GetOutputSceneManager()->GetCurrentScene();
  ASSERT_NE(onAir, nullptr);
  ASSERT_NE(onAir->GetSceneGraph(), nullptr);
  EXPECT_NE(onAir->GetSceneGraph()->FindNodeByName("Title"), nullptr);
  EXPECT_FALSE(onAir->GetSceneGraph()->IsPlaying(false, false)) << "Play returned while the scene still played";
  EXPECT_GE(m_session->Output()->FrameCount() - before, 20) << "fewer frames than the scene has reached the output";
  const std::vector<uint32_t> sleeps = m_clock.Sleeps();
  EXPECT_GE(PollsIn(sleeps), 5u);
  ASSERT_FALSE(sleeps.empty());
  EXPECT_EQ(sleeps.back(), uint32_t(double(preload + 12) * (1.0 / rate) * 1000.0));

  // The current frame to the output: the canvas's command, and no wait at all.
  m_clock.Clear();
  DispatchPtr scene = SceneObject(Channel()->GetSceneGraph());
  ASSERT_EQ(Invoke(scene.Get(), "Play", {Variant::Integer(VT_I2, 3), Variant::Integer(VT_I2, 1)}), S_OK);
  EXPECT_TRUE(m_clock.Sleeps().empty());
  // A mode that is none of the four does nothing and waits for nothing.
  ASSERT_EQ(Invoke(scene.Get(), "Play", {Variant::Integer(VT_I2, 9), Variant::Integer(VT_I2, 1)}), S_OK);
  EXPECT_TRUE(m_clock.Sleeps().empty());
}

TEST_F(ScenePlayoutProgramTest, ASceneDetachedOnAnotherThreadEndsTheWaitAndEscapeEndsTheMacro) {
  ASSERT_NE(AddText(900), nullptr);
  CSceneGraph* graph = Channel()->GetSceneGraph();
  DispatchPtr scene = SceneObject(graph);
  auto* object = dynamic_cast<CSceneProxy*>(scene.Get());

  // Once the wait runs, another thread does what a scene's deletion does to its objects.
  std::thread detacher;
  std::atomic<bool> detached{false};
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (detacher.joinable() || object->IsStopWaiting() || !graph->IsPlaying(false, false)) return;
    detacher = std::thread([&] {
      graph->DetachAutomationObjects();
      detached.store(true);
    });
  });
  watch.start(5);
  ASSERT_EQ(Invoke(scene.Get(), "Play", {Variant::Integer(VT_I2, 1), Variant::Integer(VT_I2, 1)}), S_OK);
  watch.stop();
  ASSERT_TRUE(detacher.joinable()) << "the wait never began";
  detacher.join();
  EXPECT_TRUE(detached.load());
  EXPECT_EQ(object->GetScene(), nullptr);
  EXPECT_TRUE(graph->IsPlaying(false, false)) << "the wait ran to the scene's end";
  const std::vector<uint32_t> sleeps = m_clock.Sleeps();
  ASSERT_FALSE(sleeps.empty());
  EXPECT_EQ(sleeps.back(), 10u) << "a detached scene still got the final wait";
  StopOutput();

  // Escape during the wait of a macro's Play: Play returns, and the macro ends at its next statement.
  Channel()->PrepareNewScene(20);
  ASSERT_NE(AddText(900), nullptr);
  CSceneGraph* second = Channel()->GetSceneGraph();
  bool escaped = false;
  QTimer escape;
  QObject::connect(&escape, &QTimer::timeout, [&] {
    if (escaped || !second->IsPlaying(false, false)) return;
    escaped = true;
    OnMacroEscapeKey();
  });
  escape.start(5);
  m_frame->SetStatusText("before");
  const int32_t result = RunMacroScript("ActiveCanvas.Scene.Play 1, 1\r\nKesto.Status = \"after\"");
  escape.stop();
  EXPECT_TRUE(escaped);
  EXPECT_NE(result, 0) << "the macro ran on after Escape";
  EXPECT_NE(Status(), "after");
  EXPECT_TRUE(second->IsPlaying(false, false)) << "the wait ran to the scene's end";
  StopOutput();
}

TEST_F(ScenePlayoutProgramTest, PlayWithTheEffectsLineTakesTheCutInAndWaitsUntilItHasRun) {
  ASSERT_NE(AddText(12), nullptr);
  DispatchPtr kesto = DispatchPtr::Attach(new CKestoObject());
  Variant fb;
  ASSERT_EQ(Invoke(kesto.Get(), "FrameBuffer", {Variant(int32_t(1))}, &fb), S_OK);
  Variant cut;
  ASSERT_EQ(Invoke(fb.DispatchValue(), "Effect", {Variant("Dissolve"), Variant::Bool(true)}, &cut), S_OK);
  ASSERT_NE(cut.DispatchValue(), nullptr);
  CSceneGraph* graph = Channel()->GetSceneGraph();
  DispatchPtr scene = SceneObject(graph);
  Variant applied;
  ASSERT_EQ(Invoke(scene.Get(), "SetEffects", {cut, Variant::Dispatch(nullptr)}, &applied), S_OK);
  ASSERT_NE(applied.BoolValue(), VARIANT_FALSE);

  ASSERT_EQ(Invoke(scene.Get(), "Play", {Variant::Integer(VT_I2, 1), Variant::Integer(VT_I2, 1)}), S_OK);
  CSceneElements* onAir = Channel()->GetOutputSceneManager()->GetCurrentScene();
  ASSERT_NE(onAir, nullptr);
  EXPECT_EQ(onAir->GetSceneGraph(), graph);
  EXPECT_FALSE(graph->IsPlaying(false, false));
  EXPECT_FALSE(onAir->IsStateBit11()) << "Play returned while the cut-in still ran";
  // The take's transitions leave the channel with the member; the scene object keeps its line.
  EXPECT_FALSE(Channel()->IsCutTake());
  EXPECT_TRUE(dynamic_cast<CSceneProxy*>(scene.Get())->HasEffectsLine());
  EXPECT_GE(PollsIn(m_clock.Sleeps()), 5u);
}

TEST_F(ScenePlayoutProgramTest, EraseKindsAndAnEraseWithoutScene) {
  struct Case {
    int16_t kind;
    const char* name;
    bool titleLeft;
  };
  const Case cases[] = {
      {11, "no such kind", true},
      {7, "EraseOutput3 of a channel that does not exist", true},
      {8, "EraseOutput4 of a channel that does not exist", true},
      {3, "EraseAllOutput leaves the canvas", true},
      {2, "EraseScene", false},
  };
  for (const Case& c : cases) {
    Channel()->PrepareNewScene(20);
    ASSERT_NE(AddText(30), nullptr) << c.name;
    DispatchPtr scene = SceneObject(Channel()->GetSceneGraph());
    ASSERT_EQ(Invoke(scene.Get(), "Erase", {Variant::Integer(VT_I2, c.kind)}), S_OK) << c.name;
    ASSERT_NE(Channel()->GetSceneGraph(), nullptr) << c.name;
    EXPECT_EQ(Channel()->GetSceneGraph()->FindNodeByName("Title") != nullptr, c.titleLeft) << c.name;
  }
  CSceneGraph loose(false, nullptr);
  DispatchPtr gone = SceneObject(&loose);
  loose.DetachAutomationObjects();
  std::string error;
  EXPECT_EQ(Invoke(gone.Get(), "Erase", {Variant::Integer(VT_I2, 2)}, nullptr, &error), DISP_E_EXCEPTION);
  EXPECT_EQ(error, "Invalid Scene");
}

TEST_F(ScenePlayoutProgramTest, SetEffectsFromAnotherThreadBuildsTheLineOnTheUserInterfaceThread) {
  DispatchPtr kesto = DispatchPtr::Attach(new CKestoObject());
  Variant fb;
  ASSERT_EQ(Invoke(kesto.Get(), "FrameBuffer", {Variant(int32_t(1))}, &fb), S_OK);
  Variant cut;
  ASSERT_EQ(Invoke(fb.DispatchValue(), "Effect", {Variant("Dissolve"), Variant::Bool(true)}, &cut), S_OK);
  auto* effect = dynamic_cast<CFBEffectProxy*>(cut.DispatchValue());
  ASSERT_NE(effect, nullptr);
  ASSERT_TRUE(effect->Owns());
  CCutEffect* transition = effect->GetEffect();
  const int32_t uses = transition->UserCount();
  DispatchPtr scene = SceneObject(Channel()->GetSceneGraph());
  auto* object = dynamic_cast<CSceneProxy*>(scene.Get());

  auto fromWorker = [&](std::vector<Variant> args) {
    Variant result;
    std::atomic<bool> done{false};
    std::thread worker([&] {
      InvokeByName(scene.Get(), "SetEffects", DISPATCH_METHOD, args, &result);
      done.store(true);
    });
    // The worker waits for this thread, the user-interface thread, to build the line.
    while (!done.load()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    return result;
  };
  EXPECT_NE(fromWorker({cut, Variant::Dispatch(nullptr)}).BoolValue(), VARIANT_FALSE);
  EXPECT_TRUE(object->HasEffectsLine());
  EXPECT_FALSE(effect->Owns()) << "the line did not take the transition over";
  EXPECT_EQ(transition->UserCount(), uses + 1);
  // Two Nothing arguments clear the line, which lets go of its use.
  EXPECT_NE(fromWorker({Variant::Dispatch(nullptr), Variant::Dispatch(nullptr)}).BoolValue(), VARIANT_FALSE);
  EXPECT_FALSE(object->HasEffectsLine());
  EXPECT_EQ(transition->UserCount(), uses);
  // A scene that no channel holds takes nothing: false.
  CSceneGraph loose(false, nullptr);
  DispatchPtr stray = SceneObject(&loose);
  Variant applied;
  ASSERT_EQ(Invoke(stray.Get(), "SetEffects", {cut, Variant::Dispatch(nullptr)}, &applied), S_OK);
  EXPECT_EQ(applied.BoolValue(), VARIANT_FALSE);
}

}  // namespace
}  // namespace kesto
