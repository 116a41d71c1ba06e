// The texture pool used from several threads at once, as the canvas and the play threads use it: each
// thread with a context of its own loads, shares and releases the same pictures.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include "TexturePoolSupport.h"

namespace {

using kesto::testing::EglContext;
using kesto::testing::TexturePoolTest;

// A drawing thread's context: current on the thread that makes it, with the device told of it.
class ThreadContext {
public:
  ThreadContext() {
    kesto::render::ForgetThreadContext();
    m_host = static_cast<CHostGL*>(GL(2));
  }
  ~ThreadContext() {
    if (m_host) m_host->ContextMap().FreeContext(m_host->CurrentContext());
    m_gl.ReleaseCurrent();
    kesto::render::ForgetThreadContext();
  }
  bool Ok() const { return m_gl.Ok() && m_host != nullptr; }

private:
  EglContext m_gl{16, 16};
  CHostGL* m_host = nullptr;
};

class TexturePoolThreadsTest : public TexturePoolTest {
protected:
  // Every thread runs `rounds` rounds over `names`; in each it takes and releases every name
  // `holdsPerRound` times in a row, started together at a barrier.
  struct Tally {
    std::atomic<int> empty{0};
    std::atomic<int> noContext{0};
  };
  void RunThreads(int threads, int rounds, int holdsPerRound, const std::vector<std::string>& names,
                  int32_t flags, Tally& tally) {
    std::barrier start(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
      workers.emplace_back([&, t] {
        ThreadContext context;
        if (!context.Ok()) ++tally.noContext;
        start.arrive_and_wait();
        for (int round = 0; round < rounds; ++round)
          for (size_t n = 0; n < names.size(); ++n) {
            const std::string& name = names[(n + size_t(t)) % names.size()];
            for (int hold = 0; hold < holdsPerRound; ++hold)
              if (pool->RetrieveTexture(name, flags).IsEmpty()) ++tally.empty;
            for (int hold = 0; hold < holdsPerRound; ++hold) pool->ReleaseTexture(name, flags);
          }
      });
    for (std::thread& worker : workers) worker.join();
  }
};

TEST_F(TexturePoolThreadsTest, ThreadsSharingPicturesLoseNoneAndLeaveNoReference) {
  struct Case {
    const char* what;
    int threads, rounds, holdsPerRound, pictures;
    int32_t flags;
  };
  const Case cases[] = {
      {"one picture, a take and a release at a time", 4, 150, 1, 1, TEX_RGBA},
      {"one picture, several takes held at once", 4, 100, 3, 1, 0},
      {"several pictures taken in different orders", 4, 80, 2, 3, TEX_RGBA | TEX_NO_MIPMAP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> names;
    for (int p = 0; p < c.pictures; ++p)
      names.push_back(Picture("shared" + std::to_string(p) + ".png", 8 + 8 * p, 8, 0xFF102030u + uint32_t(p)));
    Tally tally;
    RunThreads(c.threads, c.rounds, c.holdsPerRound, names, c.flags, tally);
    EXPECT_EQ(tally.noContext.load(), 0);
    EXPECT_EQ(tally.empty.load(), 0) << "a retrieval found no texture while another thread used the picture";
    EXPECT_EQ(pool->PoolSize(), 0u) << "every take was released, so nothing stays pooled";
    for (const std::string& name : names) EXPECT_EQ(pool->FindDroplet(name, c.flags), nullptr) << name;
  }
}

TEST_F(TexturePoolThreadsTest, AHolderKeepsItsPictureWhileOtherThreadsTakeAndReleaseIt) {
  const std::string name = Picture("held.png", 16, 16);
  const TexData held = pool->RetrieveTexture(name, TEX_RGBA);
  ASSERT_FALSE(held.IsEmpty());
  Tally tally;
  RunThreads(4, 150, 2, {name}, TEX_RGBA, tally);
  EXPECT_EQ(tally.empty.load(), 0);
  TextureDroplet* entry = pool->FindDroplet(name, TEX_RGBA);
  ASSERT_NE(entry, nullptr) << "the first holder never released it";
  EXPECT_EQ(entry->refCount.load(), 1);
  EXPECT_EQ(entry->Handle().pixels, held.pixels) << "the holder's handle still points into its entry";
  EXPECT_TRUE(pool->ReleaseTexture(name, TEX_RGBA));
  EXPECT_EQ(pool->PoolSize(), 0u);
}

}  // namespace
