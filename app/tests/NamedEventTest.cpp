/*
 * Exercises two cross-process primitives, a named event and a per-folder instance lock, within one
 * process and across fork. Each test first makes its own configuration folder, on which event
 * names depend, so tests don't meet each other's events. The forked children leave through _exit
 * or a kill, so they never run the destructors of objects copied from the parent.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/InstanceLock.h"
#include "app/NamedEvent.h"
#include "app/tests/TestSupport.h"

namespace kesto {
namespace {

TEST(NamedEventTest, NamesAreSafeAndPerUserAndFolder) {
  testing::ConfigFolder folder;
  std::string name = CrossProcessEvent::SystemName("Kesto/../Startup Event");
  // The four characters "/../" become four underscores and the space becomes one, leaving the
  // leading slash as the only one.
  EXPECT_EQ(name.rfind("/Kesto____Startup_Event-" + std::to_string(getuid()) + "-", 0), 0u) << name;
  EXPECT_EQ(name.find('/', 1), std::string::npos);
  std::string first = CrossProcessEvent::SystemName(kStartupEventName);
  testing::ConfigFolder other;
  EXPECT_NE(CrossProcessEvent::SystemName(kStartupEventName), first);
}

TEST(NamedEventTest, OpenFindsOnlyACreatedEvent) {
  testing::ConfigFolder folder;
  CrossProcessEvent opener;
  EXPECT_FALSE(opener.Open(kStartupEventName));
  EXPECT_FALSE(opener.Set());
  CrossProcessEvent client;
  ASSERT_TRUE(client.Create(kStartupEventName));
  // A zero timeout polls the state without blocking.
  EXPECT_FALSE(client.Wait(0));
  ASSERT_TRUE(opener.Open(kStartupEventName));
  EXPECT_TRUE(opener.Set());
  EXPECT_TRUE(opener.Set());  // setting twice leaves it set once
  EXPECT_TRUE(client.Wait(0));
  EXPECT_TRUE(client.Wait(0));  // stays set, like a manual-reset event
  client.Close();
  opener.Close();
  EXPECT_FALSE(opener.Open(kStartupEventName));  // the creator removed the name
}

TEST(NamedEventTest, AnotherProcessSetsTheEvent) {
  testing::ConfigFolder folder;
  CrossProcessEvent client;
  ASSERT_TRUE(client.Create(kStartupEventName));
  pid_t child = fork();
  if (child == 0) {
    CrossProcessEvent server;
    _exit(server.Open(kStartupEventName) && server.Set() ? 0 : 1);
  }
  ASSERT_GT(child, 0);
  // The order of the two processes doesn't matter: an event set before this wait begins is still
  // set.
  EXPECT_TRUE(client.Wait(10000));
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(InstanceLockTest, OneHolderPerFolder) {
  testing::ConfigFolder folder;
  InstanceLock first;
  InstanceLock second;
  ASSERT_TRUE(first.TryAcquire(folder.Path()));
  EXPECT_EQ(InstanceLock::HolderPid(folder.Path()), long(getpid()));
  EXPECT_FALSE(second.TryAcquire(folder.Path()));
  EXPECT_TRUE(second.WasBusy());
  EXPECT_FALSE(second.AcquireWithin(folder.Path(), 100));
  first.Release();
  EXPECT_TRUE(second.TryAcquire(folder.Path()));
  testing::ConfigFolder other;
  EXPECT_TRUE(first.TryAcquire(other.Path()));
  InstanceLock nowhere;
  // /proc takes no new directories, even from root, so this fails without a holder and must not
  // count as busy.
  EXPECT_FALSE(nowhere.TryAcquire("/proc/kesto-cannot-be-made"));
  EXPECT_FALSE(nowhere.WasBusy());
}

TEST(InstanceLockTest, TheLockEndsWithItsProcess) {
  testing::ConfigFolder folder;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    InstanceLock lock;
    bool held = lock.TryAcquire(folder.Path());
    char byte = held ? 1 : 0;
    // Sent only after the attempt, so the parent's read returns once the outcome is known.
    ssize_t w = write(ready[1], &byte, 1);
    (void)w;
    pause();
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 1);
  InstanceLock mine;
  EXPECT_FALSE(mine.TryAcquire(folder.Path()));
  // SIGKILL lets no cleanup run in the child, so the lock has to end with the process itself.
  kill(child, SIGKILL);
  // Reaping the child ensures it has ended before the lock is tried again.
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(mine.TryAcquire(folder.Path()));
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
}  // namespace kesto
