// The shared image memory: the names it takes, a second process that maps the image by name, checks
// the header and pixels and waits on the frame counter, and the release of a first mapping.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <ctime>
#include <string>
#include <vector>

#include "automation/SharedImageMemory.h"

namespace kesto {
namespace {

std::string UniqueName(const char* stem) { return std::string(stem) + "-" + std::to_string(::getpid()); }

bool WaitOn(sem_t* semaphore, int seconds) {
  timespec deadline{};
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += seconds;
  while (sem_timedwait(semaphore, &deadline) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

TEST(SharedImageMemory, NamesAreMadeSafe) {
  struct Case {
    const char* name;
    std::optional<std::string> safe;
  };
  const Case cases[] = {{"frames", "/frames"}, {"/frames", "/frames"}, {"///frames", "/frames"},
                        {"a/b", std::nullopt}, {"../etc", std::nullopt}, {"", std::nullopt}, {"/", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(SharedMemoryName(c.name), c.safe) << c.name;
  EXPECT_FALSE(SharedMemoryName(std::string(201, 'x')));
  SharedImageMemory memory;
  EXPECT_FALSE(memory.Open("a/b", 64));
  EXPECT_FALSE(memory.IsOpen());
}

TEST(SharedImageMemory, ASecondProcessReadsCompleteFrames) {
  const std::string name = UniqueName("kesto-shm-test");
  SharedImageMemory memory;
  ASSERT_TRUE(memory.Open(name, 4096));
  struct stat info {};
  const int probe = shm_open(("/" + name).c_str(), O_RDONLY, 0);
  ASSERT_GE(probe, 0);
  ASSERT_EQ(fstat(probe, &info), 0);
  close(probe);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, 4096);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The reader: by name only, as another program would.
    const int fd = shm_open(("/" + name).c_str(), O_RDONLY, 0);
    sem_t* frames = sem_open(SharedFrameCounterName("/" + name).c_str(), 0);
    sem_t* lock = sem_open(SharedFrameLockName("/" + name).c_str(), 0);
    if (fd < 0 || frames == SEM_FAILED || lock == SEM_FAILED) _exit(2);
    auto* view = static_cast<const uint8_t*>(mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
    if (view == MAP_FAILED) _exit(3);
    for (int frame = 1; frame <= 2; ++frame) {
      if (!WaitOn(frames, 20) || !WaitOn(lock, 20)) _exit(4);
      int32_t w = 0, h = 0;
      std::memcpy(&w, view, 4);
      std::memcpy(&h, view + 4, 4);
      // Whichever frame is there now, it is one whole frame: every byte of it from the same write.
      const int first = view[8] - 0;
      bool whole = w == 3 && h == 2 && (first == 10 || first == 20);
      for (int i = 0; i < 3 * 2 * 4 && whole; ++i) whole = view[8 + i] == uint8_t(first + i);
      sem_post(lock);
      if (!whole) _exit(10 + frame);
    }
    _exit(0);
  }
  for (int frame = 1; frame <= 2; ++frame) {
    std::vector<uint8_t> pixels(3 * 2 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(frame * 10 + int(i));
    // The writer takes the frame lock for each write; the reader's copy holds it off.
    ASSERT_TRUE(memory.WriteFrame(3, 2, pixels.data()));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(memory.FramesWritten(), 2u);
}

TEST(SharedImageMemory, FramesThatDoNotFitAreRefusedAndReopeningReleases) {
  const std::string first = UniqueName("kesto-shm-first");
  const std::string second = UniqueName("kesto-shm-second");
  SharedImageMemory memory;
  ASSERT_TRUE(memory.Open(first, kSharedImageHeader + 16));
  EXPECT_TRUE(memory.Fits(2, 2));
  EXPECT_FALSE(memory.Fits(3, 2));
  std::vector<uint8_t> pixels(3 * 2 * 4, 1);
  EXPECT_FALSE(memory.WriteFrame(3, 2, pixels.data()));
  int32_t header[2] = {-1, -1};
  std::memcpy(header, memory.View(), 8);
  EXPECT_EQ(header[0], 0);  // nothing written
  ASSERT_TRUE(memory.Open(second, 64));
  EXPECT_LT(shm_open(("/" + first).c_str(), O_RDONLY, 0), 0);  // the first one is gone
  EXPECT_EQ(sem_open(SharedFrameCounterName("/" + first).c_str(), 0), SEM_FAILED);
  memory.Close();
  EXPECT_LT(shm_open(("/" + second).c_str(), O_RDONLY, 0), 0);
}

}  // namespace
}  // namespace kesto
