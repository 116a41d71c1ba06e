// A movie element played on the memory channel's play thread over headless GL: output frame n shows
// movie frame n at the movie's place.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "elements/tests/ImageTestSupport.h"
#include "gl_resources/textures/TextureManager.h"
#include "media/MoviePrimitive.h"
#include "media/MovieScene.h"
#include "media/tests/MovieFixtures.h"
#include "media/tests/MovieTestHost.h"
#include "platform/Prompt.h"
#include "platform/testing/WaitUntil.h"
#include "playout/FrameBufferMemory.h"
#include "playout/PlayState.h"
#include "playout/PlayThread.h"
#include "playout/SceneGraphOps.h"
#include "playout/SceneManager.h"
#include "playout/tests/ChannelFakes.h"
#include "scene/NodeAnimation.h"
#include "scene/SceneServices.h"
#include "text2d/EmbeddedMedia.h"
#include "text2d/Window2D.h"

namespace kesto::testing {
namespace {

using channel_testing::FakeCanvasView;
using channel_testing::FakeManager;

constexpr int32_t kProgressiveFormat = 0x20;  // scan 2 (progressive), standard 0: 720 x 486
// The sampler derives its byte offsets from this size and both scene builders use it as their
// raster, so it has to match the frames that the format above yields.
constexpr int kWidth = 720, kHeight = 486;

// Red rises by 40 and blue falls by 30 per frame: frame 0 is 20, 100, 200 and frame 5 is 220, 100,
// 50. Neighbours therefore lie far outside the tolerance of 3 in CountColour. Red fits a byte only
// up to frame 5; frame 6 would give 260 and wrap to 4.
Rgb FrameColour(int f) { return {uint8_t(20 + 40 * f), 100, uint8_t(200 - 30 * f)}; }

// Latches the end of play for the test thread to poll. The flag is atomic because the event can
// arrive on another thread, and it is not cleared again, so one instance serves one playback.
class PlayEnds : public IApplicationEvents {
public:
  void FireKestoEventEx(int32_t event, const Variant&) override {
    if (event == kEventPlayEnds) ended.store(true);
  }
  std::atomic<bool> ended{false};
};

// Takes the queued frames as a board would and keeps each frame's centre colour.
class CentreSampler {
public:
  // Joins before the members go away; destroying a std::thread that is still joinable ends the
  // program.
  ~CentreSampler() { Stop(); }
  // Call it once per sampler: Stop leaves m_running false, so a second thread would quit at once.
  // The channel is stored before the thread starts, which lets the thread read it without the
  // lock.
  void Start(CFrameBufferMemory* channel) {
    m_channel = channel;
    m_thread = std::thread([this] {
      while (m_running.load()) {
        // An empty slot means no frame is queued yet, so the loop polls again after a millisecond.
        auto slot = m_channel->GetMemorySource()->TakeFrame(false);
        if (!slot) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
          continue;
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(slot->pixels.data());
        // Rows are read as tightly packed, four bytes a pixel. The centre is row 243, column 360:
        // (243 * 720 + 360) * 4 = byte 701280.
        const uint8_t* p = bytes + (size_t(kHeight / 2) * kWidth + kWidth / 2) * 4;
        {
          std::lock_guard lock(m_lock);
          m_samples.push_back({slot->frame, Rgb{p[0], p[1], p[2]}});
          // A copy takes about 1.4 MB, hence the limit of 16. An index here matches the one in
          // m_samples only if keepFrames was set before the first frame was taken.
          if (keepFrames && m_frames.size() < 16) m_frames.emplace_back(bytes, bytes + size_t(kWidth) * kHeight * 4);
        }
        // The slot is given up here, so bytes and p must not be used afterwards; what is needed
        // from them has been copied above.
        m_channel->GetMemorySource()->ReturnFrame(std::move(slot));
      }
    });
  }
  void Stop() {
    // Can be called repeatedly: TearDown stops the sampler and the destructor does so again, where
    // joinable() skips the second join.
    m_running.store(false);
    if (m_thread.joinable()) m_thread.join();
  }
  // Hands out a copy, so a caller can walk the list while the thread still appends to it.
  std::vector<std::pair<int32_t, Rgb>> Samples() {
    std::lock_guard lock(m_lock);
    return m_samples;
  }
  // The pixels of a whole taken frame that show the colour (within 3 per channel).
  int CountColour(size_t index, Rgb colour) {
    std::lock_guard lock(m_lock);
    // A frame that was not kept gives -1 rather than 0, so a check for no matching pixels fails
    // instead of passing on a missing frame.
    if (index >= m_frames.size()) return -1;
    const std::vector<uint8_t>& f = m_frames[index];
    auto near = [](uint8_t a, uint8_t b) { return std::abs(int(a) - int(b)) <= 3; };
    int n = 0;
    // Alpha is not compared, and the i + 3 bound keeps the reads inside a buffer whose length is
    // not a multiple of four.
    for (size_t i = 0; i + 3 < f.size(); i += 4)
      n += near(f[i], colour.r) && near(f[i + 1], colour.g) && near(f[i + 2], colour.b);
    return n;
  }

  std::atomic<bool> keepFrames{false};

private:
  CFrameBufferMemory* m_channel = nullptr;
  std::atomic<bool> m_running{true};
  std::mutex m_lock;
  std::vector<std::pair<int32_t, Rgb>> m_samples;
  std::vector<std::vector<uint8_t>> m_frames;
  std::thread m_thread;
};

// Wires a memory channel to fake surroundings, puts a one-node scene on its canvas and lets the
// play thread run while CentreSampler drains the output. A test builds its scene, starts playback,
// waits for the end and then for the sampler, and only then compares colours.
class MoviePlayTest : public ::testing::Test {
protected:
  // The sampler starts last because its thread immediately asks the channel for frames. The
  // manager and the channel get plain pointers to the view, which the fixture owns.
  void SetUp() override {
    SetPrompt(&prompt);
    SetApplicationEvents(&events);
    SetImageElementHost(&imageHost);
    imageHost.mainFrame = true;
    imageHost.mode = 1;
    ASSERT_TRUE(channel_testing::DiscoverGL());
    view = std::make_unique<FakeCanvasView>(64, 64);
    manager.canvas = view.get();
    manager.current = 1;
    channel = std::make_unique<CFrameBufferMemory>(&manager, 40);
    channel->AttachView(view.get());
    ASSERT_TRUE(channel->SetVideoFormat(kProgressiveFormat));
    ASSERT_TRUE(channel->InitBoard(0, nullptr, false));
    pool = std::make_unique<CTextureManager>();
    SetTextureManager(pool.get());
    sampler.Start(channel.get());
  }
  // The order matters: the sampler thread uses the channel, so it is joined before the channel
  // goes, and the channel goes before the view attached to it.
  void TearDown() override {
    sampler.Stop();
    channel.reset();
    // Textures have to be deleted with their GL context current, so the pool is destroyed between
    // these two calls.
    if (view->MakeContextCurrent(true)) {
      pool.reset();
      view->MakeContextCurrent(false);
    }
    SetTextureManager(nullptr);
    // Does nothing if the pool was destroyed above; it frees the pool when the context could not
    // be made current.
    pool.reset();
    channel_testing::ReleaseContexts();
    view.reset();
    SetImageElementHost(nullptr);
    SetApplicationEvents(nullptr);
    SetPrompt(nullptr);
  }
  // A scene of one movie element, played for `frames` frames, on the channel's canvas.
  CMoviePrimitive* PutMovieScene(const std::string& path, int32_t frames) {
    auto* graph = new CSceneGraph(false, nullptr);
    graph->SetName("movie");
    const SceneRaster raster{kWidth, kHeight, 1, 1, 0, 0, 25.0f};
    auto* record = new CSceneElements(graph, raster, raster);
    record->SetName("movie");
    graph->SetRecord(record);
    graph->SetChannel(channel->GetNodeChannel());
    record->SetFrameBuffer(channel->GetNodeChannel());
    auto* movie = new CMoviePrimitive();
    auto* node = new CNode(movie, graph, true);
    node->SetName("clip");
    graph->AddNode(node, nullptr, -1, false);
    movie->ResetTransformKeys();
    // The keys sit on the first and last frame of the duration, so 6 frames give keys at 0 and 5.
    node->GetAnimation()->SetDuration(frames);
    EXPECT_TRUE(node->SetKey(0, 0, 0.0, 0, true));
    EXPECT_TRUE(node->SetKey(0, frames - 1, 0.0, 0, true));
    // Loading fills a GL texture and needs the context on this thread. It is released again before
    // the scene goes to the channel, since a context can be current on only one thread at a time.
    EXPECT_TRUE(view->MakeContextCurrent(true));
    EXPECT_TRUE(movie->SetMovieFile(path));
    EXPECT_TRUE(movie->LoadMovie(0));
    view->MakeContextCurrent(false);
    channel_testing::ReleaseContexts();
    channel->PutSceneOnCanvas(record, "", false);
    return movie;
  }

  // A scene of one text window whose text holds the movie, played for `frames` frames.
  CWindow2D* PutWindowScene(const std::string& path, int32_t frames) {
    auto* graph = new CSceneGraph(false, nullptr);
    graph->SetName("window");
    const SceneRaster raster{kWidth, kHeight, 1, 1, 0, 0, 25.0f};
    auto* record = new CSceneElements(graph, raster, raster);
    record->SetName("window");
    graph->SetRecord(record);
    graph->SetChannel(channel->GetNodeChannel());
    record->SetFrameBuffer(channel->GetNodeChannel());
    auto* window = new CWindow2D(CWindow2D::kText);
    auto* node = new CNode(window, graph, true);
    node->SetName("Text 1");
    graph->AddNode(node, nullptr, -1, false);
    window->ResetTransformKeys();
    node->GetAnimation()->SetDuration(frames);
    EXPECT_TRUE(node->SetKey(0, 0, 0.0, 0, true));
    EXPECT_TRUE(node->SetKey(0, frames - 1, 0.0, 0, true));
    EXPECT_TRUE(view->MakeContextCurrent(true));
    EXPECT_TRUE(window->CreateEngineWindow(nullptr, 200, 100));
    view->MakeContextCurrent(false);
    // The context has been released by now; ViewTextMediaHost lends it for the insertion, so one
    // must be alive when this method is called.
    window->InsertMovieFile(path, "play");
    channel_testing::ReleaseContexts();
    channel->PutSceneOnCanvas(record, "", false);
    return window;
  }

  // The canvas view a text window borrows while it takes a movie into its text.
  class ViewTextMediaHost : public ITextMediaHost {
  public:
    // Registers itself for its lifetime, so it is declared before the scene is built and stays in
    // scope through the playback.
    explicit ViewTextMediaHost(MoviePlayTest& test) : m_test(test) { SetTextMediaHost(this); }
    ~ViewTextMediaHost() override { SetTextMediaHost(nullptr); }
    bool HasCanvasView() const override { return true; }
    bool MakeCanvasContextCurrent(bool current) override { return m_test.view->MakeContextCurrent(current); }

  private:
    MoviePlayTest& m_test;
  };

  ScriptedPrompt prompt;
  PlayEnds events;
  TestImageHost imageHost;
  TestMovieHost movieHost;
  FakeManager manager;
  std::unique_ptr<FakeCanvasView> view;
  std::unique_ptr<CFrameBufferMemory> channel;
  std::unique_ptr<CTextureManager> pool;
  CentreSampler sampler;
  MovieFolder folder;
};

TEST_F(MoviePlayTest, OutputFrameNShowsMovieFrameN) {
  MovieShape shape;
  shape.width = 64, shape.height = 64, shape.frames = 6;
  shape.colour = [](int f, int, int) { return FrameColour(f); };
  movieHost.canvas = false;
  CMoviePrimitive* movie = PutMovieScene(folder.Movie("play.avi", shape), 6);
  ASSERT_TRUE(movie->FrameTextureReady);
  ASSERT_FALSE(channel->StartPlayback(false));  // false: the play started
  // Both conditions are awaited: the end event has been fired and the output scene manager no
  // longer plays.
  ASSERT_TRUE(WaitUntil([&] { return events.ended.load() && !channel->GetOutputSceneManager()->IsPlaying(); }));
  // The sampler runs on its own thread and may lag behind, so the test waits until it has taken as
  // many frames as were rendered.
  ASSERT_TRUE(WaitUntil([&] { return int32_t(sampler.Samples().size()) == channel->GetRenderedCount(); }));
  const auto samples = sampler.Samples();
  ASSERT_GE(samples.size(), 6u);
  for (int n = 0; n < 6; ++n) {
    EXPECT_EQ(samples[size_t(n)].first, n);
    EXPECT_EQ(samples[size_t(n)].second, FrameColour(n)) << "output frame " << n;
  }
}

TEST_F(MoviePlayTest, ATextWindowWithAnEmbeddedMovieShowsItsFrames) {
  MovieShape shape;
  shape.width = 64, shape.height = 64, shape.frames = 6;
  shape.colour = [](int f, int, int) { return FrameColour(f); };
  movieHost.canvas = false;
  RegisterMovieElement();
  ViewTextMediaHost textHost(*this);
  CWindow2D* window = PutWindowScene(folder.Movie("text.avi", shape), 6);
  ASSERT_EQ(window->m_ObjectTable.Count(), 1u) << "the movie is not in the window's text";
  EXPECT_TRUE(window->AnimatesItself()) << "a window showing a movie must not count as static";
  // Set before playback so that kept frame n is also sample n.
  sampler.keepFrames.store(true);
  ASSERT_FALSE(channel->StartPlayback(false));
  ASSERT_TRUE(WaitUntil([&] { return events.ended.load() && !channel->GetOutputSceneManager()->IsPlaying(); }));
  ASSERT_TRUE(WaitUntil([&] { return int32_t(sampler.Samples().size()) == channel->GetRenderedCount(); }));
  ASSERT_GE(sampler.Samples().size(), 6u) << "the scene ended early";
  // More than 2048 of the movie's 64 x 64 = 4096 pixels must show the frame's own colour.
  for (int n = 0; n < 6; ++n) {
    EXPECT_EQ(sampler.Samples()[size_t(n)].first, n);
    // The frame of the channel's play frame fills the movie's rectangle; the next one is nowhere yet.
    EXPECT_GT(sampler.CountColour(size_t(n), FrameColour(n)), 64 * 64 / 2) << "output frame " << n;
    // Frame 5 is the movie's last, so there is no following colour to look for.
    if (n < 5) {
      EXPECT_EQ(sampler.CountColour(size_t(n), FrameColour(n + 1)), 0) << "output frame " << n;
    }
  }
}

// The program's answer to the play engine: the scene's movies that must play to their end.
class MovieEndOps : public ISceneGraphOps {
public:
  // The play engine reaches this object through the global hook for as long as it lives.
  MovieEndOps() { SetSceneGraphOps(this); }
  ~MovieEndOps() override { SetSceneGraphOps(nullptr); }
  bool HaveMediaFinished(CSceneGraph& graph, int32_t frame) override { return HaveMoviesFinished(graph, frame); }
};

class MoviePlayToEndTest : public MoviePlayTest {
protected:
  // A three-frame scene of a six-frame movie; answers how many frames it showed, each checked.
  int32_t PlayThreeFrameScene(bool playToEnd) {
    MovieShape shape;
    shape.width = 64, shape.height = 64, shape.frames = 6;
    shape.colour = [](int f, int, int) { return FrameColour(f); };
    movieHost.canvas = false;
    CMoviePrimitive* movie = PutMovieScene(folder.Movie("end.avi", shape), 3);
    // Set before StartPlayback, so the setting is in place when the play thread starts on the
    // scene.
    movie->Movie->PlayToEnd = playToEnd;
    EXPECT_FALSE(channel->StartPlayback(false));
    EXPECT_TRUE(WaitUntil([&] { return events.ended.load() && !channel->GetOutputSceneManager()->IsPlaying(); }));
    EXPECT_TRUE(WaitUntil([&] { return int32_t(sampler.Samples().size()) == channel->GetRenderedCount(); }));
    const auto samples = sampler.Samples();
    // Checks frames past the scene's own end too: when held open, samples 3 to 5 must show movie
    // frames 3 to 5.
    for (size_t n = 0; n < samples.size(); ++n)
      EXPECT_EQ(samples[n].second, FrameColour(int(n))) << "output frame " << n;
    return channel->GetRenderedCount();
  }
  // A member rather than a local, so the hook outlasts TearDown, where the channel is destroyed.
  MovieEndOps ops;
};

TEST_F(MoviePlayToEndTest, AMovieSetToPlayToTheEndHoldsItsSceneOpenUntilItIsDone) {
  EXPECT_EQ(PlayThreeFrameScene(true), 6) << "every frame of the movie, then the scene ends";
}

// The same hook is registered here, so the difference between 3 and 6 frames comes from PlayToEnd
// alone.
TEST_F(MoviePlayToEndTest, ASceneWithoutSuchAMovieEndsAtItsOwnEnd) {
  EXPECT_EQ(PlayThreeFrameScene(false), 3);
}

}  // namespace
}  // namespace kesto::testing
