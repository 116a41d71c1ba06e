/*
 * Checks how the program finds another running copy of itself and what it does with the operator's
 * answer. Real child processes play the other copy: OtherProcess starts a renamed sleep with a
 * chosen settings folder in its environment, and the search must recognise it by program name and
 * folder. A scripted prompt answers the question and can end the child at that moment, so the
 * outcome can be tested with the copy still there or already gone.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "app/KestoApp.h"
#include "app/RunningInstance.h"
#include "app/tests/TestSupport.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"

extern char** environ;

namespace kesto {
namespace {

namespace fs = std::filesystem;

// Another program file that stands in for a running copy: a copy of sleep under the given name.
class OtherProcess {
public:
  // Returns once the child can be found in the process table, or after about five seconds of
  // polling; callers check Pid() for a failed start.
  OtherProcess(const fs::path& file, const std::string& configFolder) {
    fs::create_directories(file.parent_path());
    fs::copy_file("/bin/sleep", file, fs::copy_options::overwrite_existing);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      // The inherited setting is dropped so that the child's environment holds just the one entry
      // added below.
      if (std::string(*e).rfind("KESTO_CONFIG_DIR=", 0) != 0) env.push_back(*e);
    }
    env.push_back("KESTO_CONFIG_DIR=" + configFolder);
    std::vector<char*> envp;
    // The pointers refer into the strings of env, so they are taken only after its last push_back,
    // which could move them.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = file.string();
    // A child that is never ended still exits by itself after two minutes.
    char seconds[] = "120";
    char* argv[] = {program.data(), seconds, nullptr};
    // With -1 the wait below is skipped and End() does nothing.
    if (posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) m_pid = -1;
    // The child runs the copy once its program file and its environment show in the process table.
    for (int i = 0; i < 5000 && m_pid > 0; ++i) {
      std::error_code error;
      // Right after the spawn the entry may still show the parent's program or no settings, and a
      // search made then would miss the copy.
      if (fs::read_symlink("/proc/" + std::to_string(m_pid) + "/exe", error) == file &&
          !SettingsFolderOfProcess(m_pid).empty())
        break;
      usleep(1000);
    }
  }
  ~OtherProcess() { End(); }
  // Kills the child and waits for it, so no zombie entry stays behind. It may be called twice, by
  // the prompt and then by the destructor.
  void End() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    // Forgetting the number keeps a later call from signalling an unrelated process that has been
    // given it since.
    m_pid = -1;
  }
  pid_t Pid() const { return m_pid; }

private:
  pid_t m_pid = -1;
};

// Ends the other copy when the operator is first asked, then answers.
class EndingPrompt : public ScriptedPrompt {
public:
  // Not owned; it must outlive the questions asked, and null leaves the other copy running.
  OtherProcess* other = nullptr;
  int Ask(const std::string& text, const std::string& caption, unsigned type) override {
    // The copy is gone before the answer is returned, so whatever the program checks next no
    // longer finds it.
    if (other != nullptr) other->End();
    return ScriptedPrompt::Ask(text, caption, type);
  }
};

class RunningInstanceTest : public ::testing::Test {
protected:
  void SetUp() override { SetPrompt(&m_prompt); }
  // Takes the fixture's prompt out of use before that member is destroyed.
  void TearDown() override { SetPrompt(nullptr); }
  std::unique_ptr<CKestoApp> MakeApp() {
    return std::make_unique<CKestoApp>(&m_shell, std::vector<std::string>{}, (m_folder.Path() / "bin" / "kesto").string());
  }

  testing::ConfigFolder m_folder;
  testing::FakeShell m_shell;
  EndingPrompt m_prompt;
};

TEST_F(RunningInstanceTest, TheProcessTableShowsCopiesOfThisUserWithTheseSettings) {
  testing::ConfigFolder elsewhere;
  ::setenv("KESTO_CONFIG_DIR", m_folder.Path().c_str(), 1);
  struct Case {
    const char* name;
    std::string config;
    bool found;
  };
  const Case cases[] = {
      {"kesto", m_folder.Path().string(), true},
      {"old-KESTO", m_folder.Path().string() + "/", true},  // any case, after a prefix, same folder
      {"kesto", elsewhere.Path().string(), false},
      {"kestrel", m_folder.Path().string(), false},
      {"kesto-auto", m_folder.Path().string(), false},  // the automation client is no copy
  };
  for (const Case& c : cases) {
    // Lives for one turn of the loop, so a copy from one case cannot be found in the next.
    OtherProcess other(m_folder.Path() / "other" / c.name, c.config);
    ASSERT_GT(other.Pid(), 0);
    std::optional<pid_t> found = FindRunningInstance("kesto", m_folder.Path());
    std::error_code error;
    EXPECT_EQ(found.has_value(), c.found) << c.name << " " << c.config << " exe "
                                          << fs::read_symlink("/proc/" + std::to_string(other.Pid()) + "/exe", error)
                                          << " settings " << SettingsFolderOfProcess(other.Pid());
    if (found && c.found) {
      EXPECT_EQ(*found, other.Pid());
    }
  }
}

TEST_F(RunningInstanceTest, TheOperatorDecidesAboutASecondCopy) {
  struct Case {
    int answer;
    bool endFirst;  // the other copy ends while the box is up
    bool refused;
    size_t boxes;
    int exitMark;
  };
  // Abort refuses the start and ignore lets it go on, whether or not the copy still runs. Retry
  // looks again: the copy ended during the first box, so no second box follows and the start goes
  // on. The mark is 1 in the two cases where the copy outlives the question and 0 where it has
  // ended, even for abort.
  const Case cases[] = {
      {IDABORT, false, true, 1, 1},
      {IDIGNORE, false, false, 1, 1},
      {IDRETRY, true, false, 1, 0},
      {IDABORT, true, true, 1, 0},
  };
  for (const Case& c : cases) {
    // Clears the mark left by the previous case, so a 1 read below was written in this one.
    WriteProfileInt(kStatusSection, "Exit", 0);
    OtherProcess other(m_folder.Path() / "other" / "kesto", m_folder.Path().string());
    ASSERT_GT(other.Pid(), 0);
    EndingPrompt prompt;
    prompt.other = c.endFirst ? &other : nullptr;
    prompt.Answer(c.answer);
    SetPrompt(&prompt);
    auto app = MakeApp();
    std::error_code error;
    EXPECT_EQ(app->IsAnotherInstanceRunning(), c.refused)
        << c.answer << " exe " << fs::read_symlink("/proc/" + std::to_string(other.Pid()) + "/exe", error)
        << " settings " << SettingsFolderOfProcess(other.Pid()) << " ours " << Registry::Folder();
    ASSERT_EQ(prompt.Asked().size(), c.boxes);
    EXPECT_EQ(prompt.Asked()[0].text, "Kesto is already running!\n");
    EXPECT_EQ(prompt.Asked()[0].caption, "Warning!");
    EXPECT_EQ(prompt.Asked()[0].type, unsigned(MB_ABORTRETRYIGNORE) | MB_ICONWARNING);
    EXPECT_EQ(GetProfileInt(kStatusSection, "Exit", 0), c.exitMark) << c.answer;
    // The local prompt ends with this turn, so the fixture's longer-lived one takes its place
    // first.
    SetPrompt(&m_prompt);
  }
}

TEST_F(RunningInstanceTest, NoOtherCopyNoQuestion) {
  auto app = MakeApp();
  EXPECT_FALSE(app->IsAnotherInstanceRunning());
  EXPECT_TRUE(m_prompt.Asked().empty());
}

}  // namespace
}  // namespace kesto
