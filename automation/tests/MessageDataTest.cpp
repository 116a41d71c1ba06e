// Message data blocks: a block gives back exactly its bytes, and every block that does not (short,
// cut, lengthened, wrong stated length, over the cap) is refused without touching the output; a
// block file whose write fails leaves the old file whole; the kind numbers of first words.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "automation/MessageData.h"

namespace kesto {
namespace {

std::vector<uint8_t> SomeMessage(size_t size) {
  std::vector<uint8_t> bytes(size);
  std::mt19937 random(7);
  // Half text-like, half noise: the stream has both runs and literals.
  for (size_t i = 0; i < size; ++i) bytes[i] = i % 2 ? uint8_t(random()) : uint8_t('A' + i % 7);
  return bytes;
}

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class TemporaryFolder {
public:
  TemporaryFolder() {
    char name[] = "/tmp/kesto-message-data-XXXXXX";
    m_path = ::mkdtemp(name);
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(m_path, ignored);
  }
  const std::filesystem::path& Path() const { return m_path; }

private:
  std::filesystem::path m_path;
};

TEST(MessageDataBlocks, ABlockGivesBackItsBytesAndABadBlockIsRefusedWithoutTouchingTheOutput) {
  const std::vector<uint8_t> message = SomeMessage(5000);
  const std::vector<uint8_t> block = PackMessageData(message.data(), message.size());
  ASSERT_GT(block.size(), 4u);
  EXPECT_EQ(block[0] | block[1] << 8 | block[2] << 16 | uint32_t(block[3]) << 24, message.size());
  std::vector<uint8_t> out;
  ASSERT_TRUE(UnpackMessageData(block.data(), block.size(), out));
  EXPECT_EQ(out, message);

  auto withLength = [&](uint32_t stated) {
    std::vector<uint8_t> changed = block;
    for (int i = 0; i < 4; ++i) changed[size_t(i)] = uint8_t(stated >> (8 * i));
    return changed;
  };
  std::vector<uint8_t> lengthened = block;
  lengthened.push_back(0);
  lengthened.push_back(0x55);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"shorter than its header", {block.begin(), block.begin() + 3}},
      {"only its header", {block.begin(), block.begin() + 4}},
      {"cut", {block.begin(), block.end() - 9}},
      {"lengthened", lengthened},
      {"stating one byte more", withLength(uint32_t(message.size() + 1))},
      {"stating one byte less", withLength(uint32_t(message.size() - 1))},
      {"stating nothing", withLength(0)},
      {"stating more than the cap", withLength(kMaxMessageDataBytes + 1)},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> kept = {1, 2, 3};
    EXPECT_FALSE(UnpackMessageData(c.bytes.data(), c.bytes.size(), kept)) << c.what;
    EXPECT_EQ(kept, (std::vector<uint8_t>{1, 2, 3})) << c.what;
  }
}

TEST(MessageDataBlocks, AFailedWriteLeavesTheOldFileWhole) {
  TemporaryFolder folder;
  const std::filesystem::path target = folder.Path() / "message.kmd";
  const std::vector<uint8_t> message = SomeMessage(200000);
  const std::vector<uint8_t> block = PackMessageData(message.data(), message.size());
  std::string error;
  ASSERT_TRUE(WriteMessageDataFile(target.string(), block, error)) << error;
  const std::string written = ReadAll(target);
  EXPECT_EQ(written, std::string(block.begin(), block.end()));

  // A write that runs out of room half-way (the file-size limit, which binds the superuser too) in a
  // child process: the new block never takes the old one's place.
  const std::vector<uint8_t> other = SomeMessage(300000);
  const std::vector<uint8_t> bigger = PackMessageData(other.data(), other.size());
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string reason;
    const bool wrote = WriteMessageDataFile(target.string(), bigger, reason);
    ::_exit(wrote ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the cut-off write was reported as written";
  EXPECT_EQ(ReadAll(target), written);

  // A folder that may not be written, where the permissions bind.
  if (::geteuid() != 0) {
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_FALSE(WriteMessageDataFile(target.string(), bigger, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadAll(target), written);
  }
  // Nothing but the target is left in the folder.
  std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_all);
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1u);
}

TEST(MessageKinds, FirstWordsGiveTheirKindNumbers) {
  struct Case {
    uint32_t word;
    int32_t kind;
  };
  const Case cases[] = {
      {0, 0},           {0x1200, 1},     {0x2700, 2},        {0x4D27, 3}, {0xC2020000u, 4}, {0xC2040000u, 4},
      {15360, 5},       {0x1234, 6},     {0x525, 7},         {0x42000000u, 8}, {0x29A, 9},
      {uint32_t(-1), -1}, {uint32_t(-2), -1}, {0x43000000u, -1}, {778, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageKindOf(int32_t(c.word)), c.kind) << std::hex << c.word;
}

}  // namespace
}  // namespace kesto
