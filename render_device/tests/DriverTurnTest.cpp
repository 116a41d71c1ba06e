// Turns at the software driver: contexts on two threads never draw at once while each holds its turn,
// and a thread that cannot have the turn draws without it rather than waiting for ever.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "platform/testing/EglContext.h"
#include "render_device/DriverTurn.h"

namespace kesto::render {
namespace {

// A frame's worth of what the crash needed: an immediate-mode batch (a buffer map) and a read.
void DrawAndRead(int width, int height) {
  glClearColor(0.f, 0.f, 0.f, 0.f);
  glClear(GL_COLOR_BUFFER_BIT);
  glBegin(GL_QUADS);
  for (int i = 0; i < 200; ++i) {
    const float x = -1.f + float(i % 20) * 0.1f, y = -1.f + float(i / 20) * 0.2f;
    glVertex2f(x, y);
    glVertex2f(x + 0.05f, y);
    glVertex2f(x + 0.05f, y + 0.1f);
    glVertex2f(x, y + 0.1f);
  }
  glEnd();
  std::vector<unsigned char> pixels(size_t(width) * size_t(height) * 4);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
}

TEST(DriverTurn, ContextsOnTwoThreadsDrawOneAtATime) {
  // Only drawings under a turn count: a thread kept waiting past the bound (a slow, loaded machine)
  // draws without one.
  std::atomic<int> inside{0}, mostInside{0}, heldTurns{0};
  const auto draw = [&] {
    testing::EglContext context(256, 256);
    ASSERT_TRUE(context.Ok()) << context.Error();
    for (int frame = 0; frame < 40; ++frame) {
      CDriverTurn turn;
      const bool held = turn.Held();
      if (held) ++heldTurns;
      const int now = held ? ++inside : 0;
      int most = mostInside.load();
      while (now > most && !mostInside.compare_exchange_weak(most, now)) {
      }
      DrawAndRead(context.Width(), context.Height());
      if (held) --inside;
      turn.Complete();
    }
  };
  std::thread first(draw), second(draw);
  first.join();
  second.join();
  if (heldTurns.load() == 0) GTEST_SKIP() << "a hardware driver: no turns to take";
  EXPECT_GT(heldTurns.load(), 40);
  EXPECT_EQ(mostInside.load(), 1) << "two contexts drew at once while each held its turn";
}

TEST(DriverTurn, AThreadThatCannotHaveTheTurnDrawsWithoutItInTheEnd) {
  std::promise<void> taken, done;
  std::shared_future<void> finish = done.get_future().share();
  std::atomic<bool> holds{false};
  std::thread holder([&] {
    testing::EglContext context(64, 64);
    CDriverTurn turn;
    holds = turn.Held();
    taken.set_value();
    finish.wait();  // holds the turn as a thread waiting on a lock the other holds would
  });
  taken.get_future().wait();
  if (!holds) {
    done.set_value();
    holder.join();
    GTEST_SKIP() << "a hardware driver: no turns to take";
  }
  testing::EglContext context(64, 64);
  ASSERT_TRUE(context.Ok()) << context.Error();
  {
    CDriverTurn turn;
    EXPECT_FALSE(turn.Held());
    DrawAndRead(context.Width(), context.Height());
  }
  done.set_value();
  holder.join();
  CDriverTurn after;
  EXPECT_TRUE(after.Held());
}

}  // namespace
}  // namespace kesto::render
