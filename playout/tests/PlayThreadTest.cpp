// The output side's play thread on the memory channel over headless GL: a played scene yields its frames
// in order with the play's events, an empty play renders one frame, a cut transition on an interlaced
// channel advances once per frame, a stop during a play ends it, and the operator's questions.
#include <gtest/gtest.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ChannelFakes.h"
#include "platform/MessageHub.h"
#include "platform/Prompt.h"
#include "platform/Variant.h"
#include "playout/tests/FrameConsumer.h"
#include "playout/FrameBufferMemory.h"
#include "playout/PlayState.h"
#include "playout/PlayThread.h"
#include "playout/SceneManager.h"
#include "scene/NodeAnimation.h"
#include "scene/ObjectEffect.h"
#include "platform/testing/WaitUntil.h"

namespace kesto::channel_testing {
namespace {

constexpr int32_t kProgressiveFormat = 0x20;  // scan 2 (progressive), standard 0
constexpr int32_t kInterlacedFormat = 0x10;   // scan 1 (interlaced), standard 0

using testing::WaitUntil;

class RecordedLog : public ChannelServices::ILog {
public:
  void Write(const std::string& category, int32_t, const std::string& text) override {
    std::lock_guard lock(m_lock);
    m_lines.push_back(category + ": " + text);
  }
  bool Has(const std::string& line) const {
    std::lock_guard lock(m_lock);
    return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
  }
  bool HasPrefix(const std::string& prefix) const {
    std::lock_guard lock(m_lock);
    return std::any_of(m_lines.begin(), m_lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }

private:
  mutable std::mutex m_lock;
  std::vector<std::string> m_lines;
};

class PlayEvents : public IApplicationEvents, public IChannelEvents {
public:
  void FireKestoEventEx(int32_t event, const Variant&) override {
    std::lock_guard lock(m_lock);
    if (event == kEventPlayBegins || event == kEventPreloadComplete || event == kEventPlayEnds) m_events.push_back(event);
  }
  void FireKestoStatus(int32_t kind, const std::string& text) override {
    std::lock_guard lock(m_lock);
    m_statuses.push_back(std::to_string(kind) + " " + text);
  }
  // Kind 4: the play thread drew the frame; kind 1: the frame went to air.
  void FireKestoFrame(int32_t kind, int32_t, int32_t frame) override {
    std::lock_guard lock(m_lock);
    (kind == 1 ? m_onAir : m_frames).push_back(frame);
  }
  std::vector<int32_t> OnAirFrames() const {
    std::lock_guard lock(m_lock);
    return m_onAir;
  }
  std::vector<int32_t> Events() const {
    std::lock_guard lock(m_lock);
    return m_events;
  }
  std::vector<int32_t> Frames() const {
    std::lock_guard lock(m_lock);
    return m_frames;
  }
  std::vector<std::string> Statuses() const {
    std::lock_guard lock(m_lock);
    return m_statuses;
  }
  void Reset() {
    std::lock_guard lock(m_lock);
    m_events.clear();
    m_frames.clear();
    m_onAir.clear();
    m_statuses.clear();
  }

private:
  mutable std::mutex m_lock;
  std::vector<int32_t> m_events, m_frames, m_onAir;
  std::vector<std::string> m_statuses;
};

// A cut transition that records the frames it is asked to draw.
class RecordedCuts : public ICutTransitions {
public:
  struct Effect : ICutEffect {
    void AddUser() override {}
    void ReleaseUser() override {}
  };
  ICutEffect* GetCutIn() override { return &in; }
  ICutEffect* GetCutOut() override { return &out; }
  ICutEffect* GetTakeCutOut(CSceneElements&) override { return &out; }
  int32_t GetFrameCount(ICutEffect&) override { return frames; }
  bool IsSetUp(ICutEffect&) override { return true; }
  void Setup(ICutEffect&) override {}
  void BindTarget(bool) override {}
  void RenderFrame(ICutEffect& effect, int32_t n, int32_t fieldMode, bool outgoing) override {
    drawn.push_back({n, fieldMode, outgoing, &effect == &in});
  }
  struct Drawn {
    int32_t n, fieldMode;
    bool outgoing, incoming;
  };
  Effect in, out;
  int32_t frames = 15;
  std::vector<Drawn> drawn;
};

class PlayThreadTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetPrompt(&prompt);
    SetApplicationEvents(&events);
    ChannelServices::SetChannelEvents(&events);
    ChannelServices::SetLog(&log);
    ASSERT_TRUE(DiscoverGL());
    view = std::make_unique<FakeCanvasView>(64, 64);
    manager.canvas = view.get();
    manager.current = 1;
  }
  void TearDown() override {
    StopConsumer();
    channel.reset();
    ReleaseContexts();
    view.reset();
    ChannelServices::SetLog(nullptr);
    ChannelServices::SetChannelEvents(nullptr);
    SetApplicationEvents(nullptr);
    SetPrompt(nullptr);
  }
  // The 720 x 486 standard, scanned progressive or interlaced.
  void MakeChannel(bool interlaced, int32_t slots = 16) {
    channel = std::make_unique<CFrameBufferMemory>(&manager, slots);
    channel->AttachView(view.get());
    ASSERT_TRUE(channel->SetVideoFormat(interlaced ? kInterlacedFormat : kProgressiveFormat));
    ASSERT_EQ(channel->IsInterlaced(), interlaced);
    ASSERT_TRUE(channel->InitBoard(0, nullptr, false));
    consumer.Start(channel.get());
  }
  void StopConsumer() { consumer.Stop(); }
  // A quad whose position is keyed over `frames` frames, so the scene animates for that long.
  void PutAnimatedScene(int32_t frames) {
    PutQuadScene(*channel, 0xFF0000, "moving", -1, -1, 0, 1);
    CSceneGraph* graph = channel->GetSceneGraph();
    ASSERT_NE(graph, nullptr);
    CNode* node = graph->FindNodeByName("moving");
    ASSERT_NE(node, nullptr);
    node->GetAnimation()->SetDuration(frames);
    ASSERT_TRUE(node->SetKey(0, 0, 0.0, 0, true));
    ASSERT_TRUE(node->SetKey(0, frames - 1, 1.0, 0, true));
  }
  bool WaitForPlayEnd() {
    return WaitUntil([&] {
      const std::vector<int32_t> e = events.Events();
      return !e.empty() && e.back() == kEventPlayEnds && !channel->GetOutputSceneManager()->IsPlaying();
    });
  }
  // The frames the board took, once the queue is empty.
  std::vector<int32_t> QueuedFrames() {
    WaitUntil([&] { return channel->GetRenderedCount() == int32_t(Consumed().size()); });
    return Consumed();
  }
  std::vector<int32_t> Consumed() { return consumer.Frames(); }

  ScriptedPrompt prompt;
  PlayEvents events;
  RecordedLog log;
  FakeManager manager;
  std::unique_ptr<FakeCanvasView> view;
  std::unique_ptr<CFrameBufferMemory> channel;
  testing::FrameConsumer consumer;
};

TEST_F(PlayThreadTest, APlayedSceneYieldsItsFramesInOrderWithTheEventsInOrder) {
  MakeChannel(false);
  PutAnimatedScene(6);
  ASSERT_FALSE(channel->StartPlayback(false));  // false: the play started
  ASSERT_TRUE(WaitForPlayEnd());

  const std::vector<int32_t> frames = QueuedFrames();
  ASSERT_GE(frames.size(), 6u);
  for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i], int32_t(i));
  EXPECT_EQ(events.Events(), (std::vector<int32_t>{kEventPlayBegins, kEventPreloadComplete, kEventPlayEnds}));
  std::vector<int32_t> expectedFrames;
  for (size_t i = 0; i < frames.size(); ++i) expectedFrames.push_back(int32_t(i));
  expectedFrames.push_back(-1);
  EXPECT_EQ(events.Frames(), expectedFrames);
  // Each frame taken off the queue puts the one before it on air, in order: all but the last at least.
  const std::vector<int32_t> onAir = events.OnAirFrames();
  EXPECT_GE(onAir.size() + 1, frames.size());
  for (size_t i = 0; i < onAir.size(); ++i) EXPECT_EQ(onAir[i], int32_t(i));
  EXPECT_TRUE(log.Has("Main: FB1 finished (" + std::to_string(frames.size()) + " frames played)"));
  EXPECT_FALSE(channel->IsPlaying());
  EXPECT_EQ(WaitForSingleObject(channel->GetAsyncStopEvent(), 0), WAIT_OBJECT_0);
}

TEST_F(PlayThreadTest, AnEmptyPlayRendersOneFrame) {
  MakeChannel(false);
  CSceneManager* output = channel->GetOutputSceneManager();
  {
    std::lock_guard lock(output->PlayingLock());
    ASSERT_TRUE(channel->StartPlayThread(*output));
  }
  ASSERT_TRUE(WaitForPlayEnd());
  EXPECT_TRUE(log.Has("Main: FB1 finished (1 frames played)"));
  EXPECT_EQ(QueuedFrames(), std::vector<int32_t>{0});
}

TEST_F(PlayThreadTest, TheThreadIsResumedForEveryPlay) {
  MakeChannel(false);
  CSceneManager* output = channel->GetOutputSceneManager();
  for (int play = 1; play <= 3; ++play) {
    {
      std::lock_guard lock(output->PlayingLock());
      ASSERT_TRUE(channel->StartPlayThread(*output));
    }
    ASSERT_TRUE(WaitUntil([&] { return int(events.Events().size()) == 3 * play && !output->IsPlaying(); }))
        << "play " << play;
  }
  EXPECT_TRUE(log.Has("OSG: Play thread resuming"));
}

TEST_F(PlayThreadTest, ACutInOnAnInterlacedChannelAdvancesOncePerFrame) {
  MakeChannel(true, 24);
  RecordedCuts cuts;
  channel->SetCutTransitions(&cuts);
  PutQuadScene(*channel, 0x00FF00, "cut");
  CSceneElements* scene = channel->GetCanvasSceneManager()->GetCurrentScene();
  ASSERT_NE(scene, nullptr);
  scene->SetState(PS_TAKE_CUT_IN, true);
  channel->GetCanvasSceneManager()->RemoveScene(scene);
  channel->GetOutputSceneManager()->AddScene(scene, kAddTakeCutIn);
  CSceneManager* output = channel->GetOutputSceneManager();
  {
    std::lock_guard lock(output->PlayingLock());
    ASSERT_TRUE(channel->StartPlayThread(*output));
  }
  ASSERT_TRUE(WaitForPlayEnd());
  channel->SetCutTransitions(nullptr);

  // Two fields a frame draw the same transition frame; it advances on the second field only.
  ASSERT_GE(cuts.drawn.size(), 2u * 16);
  for (int32_t n = 0; n < 16; ++n) {
    const RecordedCuts::Drawn& first = cuts.drawn[size_t(2 * n)];
    const RecordedCuts::Drawn& second = cuts.drawn[size_t(2 * n + 1)];
    EXPECT_EQ(first.n, n);
    EXPECT_EQ(first.fieldMode, 2);
    EXPECT_EQ(second.n, n);
    EXPECT_EQ(second.fieldMode, 1);
    EXPECT_TRUE(first.incoming && !first.outgoing);
  }
}

// A quad that notes which scene its channel calls current while the quad is drawn.
class SceneNotingQuad : public QuadElement {
public:
  SceneNotingQuad() : QuadElement(0x0000FF) {}
  int32_t RenderAt(const FrameValues* values, int32_t frame, int32_t field) override {
    INodeChannel* channel = GetFrameBuffer();
    seen.push_back(channel ? channel->GetCurrentScene() : nullptr);
    return QuadElement::RenderAt(values, frame, field);
  }
  std::vector<INodeScene*> seen;
};

TEST_F(PlayThreadTest, ThePlayThreadSeesThePlayedSceneAsCurrentWhileTheCanvasHasNone) {
  // Elements ask their channel for its current scene while they draw (the scene camera keeps the
  // default view without one). On the play thread that is the scene on air, not whatever the canvas
  // holds at that moment: a transfer leaves the canvas without a scene until its next one is made.
  MakeChannel(false);
  PutQuadScene(*channel, 0xFF0000, "played");
  CSceneElements* scene = channel->GetCanvasSceneManager()->GetCurrentScene();
  ASSERT_NE(scene, nullptr);
  CSceneGraph* graph = scene->GetSceneGraph();
  auto* quad = new SceneNotingQuad();
  auto* node = new CNode(quad, graph, true);
  node->SetName("noting");
  graph->AddNode(node, nullptr, -1, false);
  channel->GetCanvasSceneManager()->RemoveScene(scene);
  ASSERT_EQ(channel->GetSceneGraph(), nullptr);
  ASSERT_GE(channel->GetOutputSceneManager()->AddScene(scene, kAddHold, true), 0);
  CSceneManager* output = channel->GetOutputSceneManager();
  {
    std::lock_guard lock(output->PlayingLock());
    ASSERT_TRUE(channel->StartPlayThread(*output));
  }
  ASSERT_TRUE(WaitForPlayEnd());
  ASSERT_FALSE(quad->seen.empty()) << "the played scene was not drawn";
  for (INodeScene* seen : quad->seen) EXPECT_EQ(seen, static_cast<INodeScene*>(graph));
  // Off the play thread the channel's current scene stays the canvas's: it has none.
  EXPECT_EQ(channel->GetNodeChannel()->GetCurrentScene(), nullptr);
}

TEST_F(PlayThreadTest, AStopDuringAPlayEndsItWithinTheBound) {
  MakeChannel(false, 2);
  PutAnimatedScene(500);
  ASSERT_FALSE(channel->StartPlayback(false));
  CSceneManager* output = channel->GetOutputSceneManager();
  ASSERT_TRUE(WaitUntil([&] { return channel->GetRenderedCount() >= 2; }));
  channel->StopPlayThread(*output);
  EXPECT_FALSE(output->IsPlaying());
  EXPECT_FALSE(channel->IsPlaying());
  EXPECT_TRUE(log.HasPrefix("Main: FB1 cancelled ("));
  EXPECT_LT(channel->GetRenderedCount(), 500);
}

TEST_F(PlayThreadTest, EraseDuringAPlayTakesTheScenesBackToTheCanvas) {
  MakeChannel(false, 2);
  PutAnimatedScene(500);
  ASSERT_FALSE(channel->StartPlayback(false));
  ASSERT_TRUE(WaitUntil([&] { return channel->GetRenderedCount() >= 2; }));
  channel->Erase();
  ASSERT_TRUE(WaitUntil([&] { return !channel->GetOutputSceneManager()->IsPlaying(); }));
  EXPECT_TRUE(log.Has("Erase: Calling the Cancel for FB1"));
  EXPECT_TRUE(log.HasPrefix("Erase: Waited "));
  EXPECT_TRUE(log.HasPrefix("Main: FB1 cancelled ("));
  EXPECT_EQ(channel->GetOutputSceneManager()->GetSceneCount(), 0);
}

TEST_F(PlayThreadTest, EraseWithoutOutputScenesNeitherLogsNorWaits) {
  MakeChannel(false);
  channel->Erase();
  EXPECT_FALSE(log.Has("Erase: Calling the Cancel for FB1"));
}

TEST_F(PlayThreadTest, TheOperatorDecliningThePromptCancelsThePlay) {
  MakeChannel(false);
  PutAnimatedScene(20);
  channel->SetPromptToPlayPreference(true);
  prompt.Answer(IDCANCEL);
  ASSERT_FALSE(channel->StartPlayback(true));
  ASSERT_TRUE(WaitForPlayEnd());
  EXPECT_TRUE(log.Has("OSG: Playback cancelled on FB1"));
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].text, "Animation Ready. Continue?");
  EXPECT_EQ(events.Statuses(), std::vector<std::string>{"2 Animation Ready. Continue?"});
  // No board start: the preload-complete event is not raised.
  EXPECT_EQ(events.Events(), (std::vector<int32_t>{kEventPlayBegins, kEventPlayEnds}));
}

TEST_F(PlayThreadTest, ATakeToAirPutsTheSceneOnOutputHeldAndThePlayEnds) {
  MakeChannel(false);
  PutAnimatedScene(30);
  EXPECT_FALSE(channel->TransferToOutput());  // false: taken
  ASSERT_TRUE(WaitForPlayEnd());
  EXPECT_EQ(channel->GetOutputSceneManager()->GetSceneCount(), 1);
  CSceneElements* onAir = channel->GetOutputSceneManager()->GetOutputScene();
  ASSERT_NE(onAir, nullptr);
  EXPECT_TRUE(onAir->GetState() & PS_HOLD);
  // A held scene has nothing left to play: the play stops after its first frame.
  EXPECT_TRUE(log.Has("Main: FB1 finished (1 frames played)"));
}

TEST_F(PlayThreadTest, ASecondStartDuringAPlayOnlyClearsTheNoPromptFlag) {
  MakeChannel(false, 2);
  PutAnimatedScene(300);
  ASSERT_FALSE(channel->StartPlayback(false));
  CSceneManager* output = channel->GetOutputSceneManager();
  ASSERT_TRUE(WaitUntil([&] { return channel->GetRenderedCount() >= 2; }));
  output->SetNoPromptStart(true);
  {
    std::lock_guard lock(output->PlayingLock());
    EXPECT_TRUE(channel->StartPlayThread(*output));
  }
  EXPECT_FALSE(output->GetNoPromptStart());
  channel->StopPlayThread(*output);
  EXPECT_EQ(events.Events(), (std::vector<int32_t>{kEventPlayBegins, kEventPreloadComplete, kEventPlayEnds}));
}

TEST_F(PlayThreadTest, WithoutAnOffscreenContextThePlayIsRefusedAndTheOperatorTold) {
  channel = std::make_unique<CFrameBufferMemory>(&manager, 2);  // no video standard: no context
  CSceneManager* output = channel->GetOutputSceneManager();
  {
    std::lock_guard lock(output->PlayingLock());
    EXPECT_FALSE(channel->StartPlayThread(*output));
  }
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].text, "Could not acquire a nondisplay buffer.\nPlay aborted!");
  EXPECT_EQ(channel->GetPostedStatus(), "NO NONDISPLAYING BUFFER!");
  EXPECT_FALSE(output->IsPlaying());
}

struct PriorityCase {
  const char* text;
  int priority;
};

TEST(OsgPriority, TextsGiveTheirPriorityAnythingElseHighest) {
  const PriorityCase cases[] = {
      {"Critical", THREAD_PRIORITY_TIME_CRITICAL}, {"Highest", THREAD_PRIORITY_HIGHEST},
      {"Above Normal", THREAD_PRIORITY_ABOVE_NORMAL}, {"normal", THREAD_PRIORITY_NORMAL},
      {"BELOW NORMAL", THREAD_PRIORITY_BELOW_NORMAL}, {"lowest", THREAD_PRIORITY_LOWEST},
      {"", THREAD_PRIORITY_HIGHEST}, {"Idle", THREAD_PRIORITY_HIGHEST},
  };
  for (const PriorityCase& c : cases) EXPECT_EQ(OsgPriorityFromText(c.text), c.priority) << c.text;
}

// A prompt that holds its answer until released, as a dialog the operator has not answered yet.
class HeldPrompt : public Prompt {
public:
  int Ask(const std::string& text, const std::string&, unsigned) override {
    std::unique_lock lock(m_lock);
    asked.push_back(text);
    m_wake.wait(lock, [&] { return m_released; });
    return IDOK;
  }
  void Release() {
    std::lock_guard lock(m_lock);
    m_released = true;
    m_wake.notify_all();
  }
  std::vector<std::string> Asked() {
    std::lock_guard lock(m_lock);
    return asked;
  }

private:
  std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_released = false;
  std::vector<std::string> asked;
};

TEST(ChannelQuestions, AnErrorFromAnotherThreadIsShownOnTheHubThreadWithoutWaiting) {
  HeldPrompt held;
  SetPrompt(&held);
  QueueMessageHub hub;
  SetMessageHub(&hub);
  {
    auto channel = CFrameBuffer::CreateObject();
    std::thread worker([&] { channel->ShowError("Could not acquire a nondisplay buffer."); });
    worker.join();  // returns while the question is still open
    ASSERT_TRUE(WaitUntil([&] { return held.Asked().size() == 1; }));
    EXPECT_EQ(held.Asked()[0], "Could not acquire a nondisplay buffer.");
    held.Release();
  }
  hub.Shutdown();
  SetMessageHub(nullptr);
  SetPrompt(nullptr);
}

TEST(ChannelQuestions, AnAbortCancelsAQuestionNotYetAnswered) {
  HeldPrompt held;
  SetPrompt(&held);
  QueueMessageHub hub;
  SetMessageHub(&hub);
  {
    auto channel = CFrameBuffer::CreateObject();
    bool answer = true;
    std::thread worker([&] { answer = channel->CanStartPlayback(true); });
    ASSERT_TRUE(WaitUntil([&] { return held.Asked().size() == 1; }));
    channel->SetAbort(true);
    worker.join();
    EXPECT_FALSE(answer);
    held.Release();
  }
  hub.Shutdown();
  SetMessageHub(nullptr);
  SetPrompt(nullptr);
}


// ---- the fields of an interlaced frame ----

// Red in the first field of a frame (2), blue in the second (1), green in a progressive one. Each
// draw of a field counts whether it went through the stencil test.
class FieldColourQuad : public QuadElement {
public:
  FieldColourQuad() : QuadElement(0, -0.5f) {}
  int32_t RenderAt(const FrameValues* values, int32_t frame, int32_t field) override {
    rgb = field == 2 ? 0xFF0000 : field == 1 ? 0x0000FF : 0x00FF00;
    if (field != 0) (glIsEnabled(GL_STENCIL_TEST) ? drawsThroughStencil : drawsWithoutStencil)++;
    return QuadElement::RenderAt(values, frame, field);
  }
  static inline std::atomic<int32_t> drawsThroughStencil{0}, drawsWithoutStencil{0};
  static void ResetCounts() {
    drawsThroughStencil = 0;
    drawsWithoutStencil = 0;
  }
};

// The memory channel reading an interlaced frame whole, once both fields are drawn through the stencil
// of every second line.
class StencilFieldsChannel : public CFrameBufferMemory {
public:
  using CFrameBufferMemory::CFrameBufferMemory;
  bool ReadsOutputFields() const override { return false; }
};

// The memory channel reading as every other back-end does, through the channel's own reads: each
// field's lines at once, the frame whole and at once.
class BaseReadsChannel : public CFrameBufferMemory {
public:
  using CFrameBufferMemory::CFrameBufferMemory;
  void ReadOutputFrame(int32_t width, int32_t height, int32_t pixelFormat, uint8_t* pixels) override {
    CFrameBuffer::ReadOutputFrame(width, height, pixelFormat, pixels);
  }
  void ReadOutputField(int32_t width, int32_t height, int32_t pixelFormat, uint8_t* pixels, int32_t lines,
                       bool halfHeight) override {
    CFrameBuffer::ReadOutputField(width, height, pixelFormat, pixels, lines, halfHeight);
  }
};

struct FieldCase {
  bool inverted;       // the invert-fields option
  uint32_t evenLines;  // RGBA of the lines 0, 2, ... (bottom first) right of the half-width quad
  uint32_t oddLines;
};

// An effect that changes nothing: its element draws as without it.
class IdleEffect : public CObjectEffect {
public:
  void UpdateKeyFrames(bool) override {}
};

// The rows of the colour the read frame buffer holds (0: none, or the surface).
int32_t BoundTargetRows() {
  GLint framebuffer = 0, type = GL_NONE, name = 0, rows = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &framebuffer);
  if (framebuffer == 0) return 0;
  glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
  if (type != GL_RENDERBUFFER) return 0;
  glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
  glBindRenderbuffer(GL_RENDERBUFFER, GLuint(name));
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &rows);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  return rows;
}

// The memory channel noting, for each field it reads, whether the field was drawn at half height and
// the rows of the target it was read from.
class FieldHeightChannel : public CFrameBufferMemory {
public:
  using CFrameBufferMemory::CFrameBufferMemory;
  void ReadOutputField(int32_t width, int32_t height, int32_t pixelFormat, uint8_t* pixels, int32_t lines,
                       bool halfHeight) override {
    (halfHeight ? half : whole)++;
    targetRows = BoundTargetRows();
    CFrameBufferMemory::ReadOutputField(width, height, pixelFormat, pixels, lines, halfHeight);
  }
  std::atomic<int32_t> half{0}, whole{0}, targetRows{-1};
};

class InterlacedFrame : public PlayThreadTest, public ::testing::WithParamInterface<FieldCase> {
protected:
  // The first frame of a short play of a white quad on the left half and a field quad over the right
  // three quarters, the field quad drawn through an effect when asked.
  std::vector<uint8_t> PlayFirstFrame(std::unique_ptr<CFrameBufferMemory> memory, bool effect = false,
                                      uint8_t maskBits = 0) {
    channel = std::move(memory);
    channel->AttachView(view.get());
    EXPECT_TRUE(channel->SetVideoFormat(kInterlacedFormat));
    EXPECT_TRUE(channel->InitBoard(0, nullptr, false));
    if (GetParam().inverted) channel->SetVideoOption(27, 1);
    PutQuadScene(*channel, 0xFFFFFF, "left", -1, -1, 0, 1);
    CSceneGraph* graph = channel->GetSceneGraph();
    EXPECT_NE(graph, nullptr);
    if (!graph) return {};
    auto* node = new CNode(new FieldColourQuad(), graph, true);
    node->SetName("fields");
    graph->AddNode(node, nullptr, -1, false);
    node->GetAnimation()->SetDuration(3);
    node->SetKey(0, 0, 0.0, 0, true);
    node->SetKey(0, 2, 0.0, 0, true);
    if (effect) node->GetPrimitive()->AddObjectEffect(std::make_unique<IdleEffect>());
    node->GetPrimitive()->SetMaskBits(maskBits);
    FieldColourQuad::ResetCounts();
    EXPECT_FALSE(channel->StartPlayback(false));
    EXPECT_TRUE(WaitForPlayEnd());
    std::unique_ptr<CCaptureFrameItem> first = channel->GetMemorySource()->TakeFrame(false);
    EXPECT_NE(first, nullptr);
    if (!first) return {};
    const auto* bytes = reinterpret_cast<const uint8_t*>(first->pixels.data());
    std::vector<uint8_t> pixels(bytes, bytes + size_t(channel->GetOutputWidth()) * channel->GetOutputHeight() * 4);
    channel->GetMemorySource()->ReturnFrame(std::move(first));
    return pixels;
  }
  static uint32_t Pixel(const std::vector<uint8_t>& pixels, int32_t width, int32_t x, int32_t y) {
    const uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  }
};

TEST_P(InterlacedFrame, EachLineComesFromItsFieldWhetherTheFieldsAreReadApartOrThroughTheStencil) {
  const FieldCase& c = GetParam();
  const std::vector<uint8_t> apart = PlayFirstFrame(std::make_unique<CFrameBufferMemory>(&manager, 16));
  const int32_t width = channel->GetOutputWidth(), height = channel->GetOutputHeight();
  channel.reset();
  events.Reset();
  const std::vector<uint8_t> stencil = PlayFirstFrame(std::make_unique<StencilFieldsChannel>(&manager, 16));
  channel.reset();
  events.Reset();
  const std::vector<uint8_t> boards = PlayFirstFrame(std::make_unique<BaseReadsChannel>(&manager, 16));
  ASSERT_EQ(apart.size(), size_t(width) * size_t(height) * 4);
  ASSERT_EQ(stencil.size(), apart.size());
  ASSERT_EQ(boards.size(), apart.size());
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t expected = y % 2 == 0 ? c.evenLines : c.oddLines;
    ASSERT_EQ(Pixel(apart, width, width * 3 / 4, y), expected) << "line " << y << " read apart";
    ASSERT_EQ(Pixel(stencil, width, width * 3 / 4, y), expected) << "line " << y << " through the stencil";
    ASSERT_EQ(Pixel(apart, width, width / 8, y), 0xFFFFFFFFu) << "line " << y;
  }
  EXPECT_TRUE(apart == stencil) << "the two ways give different frames";
  EXPECT_TRUE(boards == stencil) << "the channel's own field reads give another frame than the stencil";
}

TEST_P(InterlacedFrame, FieldsAreDrawnAtHalfHeightUnlessAnElementDrawsThroughAnEffect) {
  auto plain = std::make_unique<FieldHeightChannel>(&manager, 16);
  FieldHeightChannel* counted = plain.get();
  const std::vector<uint8_t> half = PlayFirstFrame(std::move(plain));
  EXPECT_GT(counted->half.load(), 0);
  EXPECT_EQ(counted->whole.load(), 0);
  // Each field is drawn into a target of its own rows: half the frame's lines, the odd one included.
  EXPECT_EQ(counted->targetRows.load(), (channel->GetOutputHeight() + 1) / 2);
  channel.reset();
  events.Reset();
  auto effected = std::make_unique<FieldHeightChannel>(&manager, 16);
  counted = effected.get();
  const std::vector<uint8_t> whole = PlayFirstFrame(std::move(effected), true);
  EXPECT_EQ(counted->half.load(), 0);
  EXPECT_GT(counted->whole.load(), 0);
  EXPECT_EQ(counted->targetRows.load(), channel->GetOutputHeight());
  ASSERT_FALSE(half.empty());
  EXPECT_TRUE(half == whole) << "the two ways give different frames";
}

TEST_P(InterlacedFrame, ElementsDrawWithoutTheStencilTestUnlessTheStencilHoldsTheFieldOrAMask) {
  const std::vector<uint8_t> apart = PlayFirstFrame(std::make_unique<CFrameBufferMemory>(&manager, 16));
  EXPECT_GT(FieldColourQuad::drawsWithoutStencil.load(), 0);
  EXPECT_EQ(FieldColourQuad::drawsThroughStencil.load(), 0);
  channel.reset();
  events.Reset();
  // Drawn through the stencil of every second line, the test keeps the second field to its lines (the
  // first, drawn first, covers them all).
  const std::vector<uint8_t> stencil = PlayFirstFrame(std::make_unique<StencilFieldsChannel>(&manager, 16));
  EXPECT_GT(FieldColourQuad::drawsThroughStencil.load(), 0);
  channel.reset();
  events.Reset();
  // An element masked by another finds the test on, as masks leave it for the elements after them.
  const std::vector<uint8_t> masked = PlayFirstFrame(std::make_unique<CFrameBufferMemory>(&manager, 16), false, 1);
  EXPECT_GT(FieldColourQuad::drawsThroughStencil.load(), 0);
  ASSERT_FALSE(apart.empty());
  EXPECT_TRUE(apart == stencil) << "the two ways give different frames";
  EXPECT_TRUE(apart == masked) << "the stencil test of a mask-free stencil changed the frame";
}

INSTANTIATE_TEST_SUITE_P(Fields, InterlacedFrame,
                         ::testing::Values(FieldCase{false, 0xFF0000FFu, 0x0000FFFFu},
                                           FieldCase{true, 0x0000FFFFu, 0xFF0000FFu}));

// The lines a field's read keeps, and the order of red and blue on the way out.
struct LinesCase {
  int32_t lines;
  bool swap;
  std::vector<uint32_t> rows;  // the first pixel of each of the four rows afterwards
};

class ReadbackLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(ReadbackLines, KeepTheirOwnRowsAndSwapRedAndBlueWhenAsked) {
  const LinesCase& c = GetParam();
  // Four rows of two pixels, bytes R = 0x10 + row, G 0x20, B 0x30, A 0x40; the destination marked.
  std::vector<uint32_t> source(8), destination(8, 0x11111111u);
  for (size_t i = 0; i < 8; ++i) source[i] = 0x40302010u + uint32_t(i / 2);
  CFrameReadback::CopyLines(reinterpret_cast<uint8_t*>(destination.data()), reinterpret_cast<const uint8_t*>(source.data()),
                            8, 4, c.lines, c.swap);
  for (size_t row = 0; row < 4; ++row) {
    EXPECT_EQ(destination[row * 2], c.rows[row]) << "row " << row;
    EXPECT_EQ(destination[row * 2 + 1], c.rows[row]) << "row " << row;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ReadbackLines,
    ::testing::Values(LinesCase{CFrameReadback::kAllLines, false, {0x40302010u, 0x40302011u, 0x40302012u, 0x40302013u}},
                      LinesCase{CFrameReadback::kAllLines, true, {0x40102030u, 0x40112030u, 0x40122030u, 0x40132030u}},
                      LinesCase{CFrameReadback::kEvenLines, false, {0x40302010u, 0x11111111u, 0x40302012u, 0x11111111u}},
                      LinesCase{CFrameReadback::kOddLines, true, {0x11111111u, 0x40112030u, 0x11111111u, 0x40132030u}}));

TEST(ReadbackFormat, AnRgbaFrameIsReadBlueFirstAndOthersAsAsked) {
  EXPECT_EQ(CFrameReadback::ReadFormat(kPixelFormatRGBA), kPixelFormatBGRA);
  EXPECT_EQ(CFrameReadback::ReadFormat(kPixelFormatBGRA), kPixelFormatBGRA);
}

}  // namespace
}  // namespace kesto::channel_testing
