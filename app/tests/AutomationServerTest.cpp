// The automation server's rules without the program: the server object's two methods, the endpoint's
// socket (modes, frames, peers) and the watch on the automated client.

#include <gtest/gtest.h>

#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "app/ClientWatch.h"
#include "app/KestoApp.h"
#include "app/KestoServer.h"
#include "app/tests/TestSupport.h"
#include "app/tests/AutomationTestClient.h"
#include "automation/remote/AutomationSocket.h"
#include "platform/Dispatch.h"

namespace kesto::testing {
namespace {

// A dispatch object that counts its references.
class CountedObject : public IDispatch {
public:
  // Both calls return the count after the change, and reaching 0 deletes nothing: the object
  // belongs to the test, which can still read `refs` after the last release.
  unsigned long AddRef() override { return ++refs; }
  unsigned long Release() override { return --refs; }
  HRESULT GetIDsOfNames(std::string_view, DISPID&) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID, WORD, std::span<const Variant>, Variant*, ExcepInfo*, uint32_t*) override { return E_NOTIMPL; }
  // Atomic, so the test can read it while the endpoint takes and drops references.
  std::atomic<unsigned long> refs{0};
};

// Stands in for the application behind CKestoServer: each call is recorded in a plain member, and
// `haveRoot` chooses whether a root object can be had.
class FakeServerApp : public IKestoServerApp {
public:
  bool IsLogging() const override { return true; }
  void WriteLog(const std::string& text, const char*, int) override { log.push_back(text); }
  void SetServer(CKestoServer* s) override { server = s; }
  CKestoServer* GetServer() const override { return server; }
  // The reference is added before the pointer is handed out, so the caller owns it and must
  // release it. Null means there is no root, which GetApplication turns into S_FALSE and an empty
  // result.
  IDispatch* NewRootObject() override {
    if (!haveRoot) return nullptr;
    root.AddRef();
    return &root;
  }
  void SetAutomationUI(bool on) override { automationUI = on; }
  void PostCloseToMainWindow() override { ++closes; }

  std::vector<std::string> log;
  CKestoServer* server = nullptr;
  CountedObject root;
  bool haveRoot = true;
  bool automationUI = true;
  int closes = 0;
};

TEST(KestoServerTest, GetApplicationHandsOutTheRootAndShutdownClosesTheMainWindow) {
  FakeServerApp app;
  {
    CKestoServer server(app);
    // Starts as a Bool so the checks below prove that GetApplication overwrote it.
    Variant result = Variant::Bool(true);
    EXPECT_EQ(server.GetApplication(&result), S_OK);
    EXPECT_EQ(result.DispatchValue(), &app.root);
    EXPECT_EQ(app.root.refs.load(), 1u) << "the caller holds the one reference";
    EXPECT_EQ(app.server, &server);
    EXPECT_EQ(app.log.front(), "Client obtaining Kesto interface");

    EXPECT_EQ(server.Shutdown(), S_OK);
    EXPECT_FALSE(app.automationUI);
    EXPECT_EQ(app.closes, 1);
    EXPECT_EQ(app.log.back(), "Server is shutting down...");
    // Clearing the variant drops the caller's reference, so the count goes from 1 back to 0.
    result.Clear();
    EXPECT_EQ(app.root.refs.load(), 0u);
  }
  EXPECT_EQ(app.server, nullptr) << "the released server is forgotten";

  app.haveRoot = false;
  // Declared outside the inner scope so that it outlives `older`.
  CKestoServer later(app);
  {
    CKestoServer older(app);
    Variant result = Variant::Bool(true);
    EXPECT_EQ(older.GetApplication(&result), S_FALSE);
    EXPECT_EQ(result.Type(), VT_EMPTY);
    EXPECT_EQ(app.server, &older);
    // Puts `later` on record by hand while `older` is still alive; the destructor of `older` may
    // clear the record only if it still names itself.
    app.server = &later;
  }
  EXPECT_EQ(app.server, &later) << "an older server going leaves the later one recorded";
}

// Runs a real endpoint in a fresh temporary folder for each test, with two handlers: one answers
// with the protocol version, the other hands out counted references to `m_object`.
class AutomationSocketTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/kesto-socket-XXXXXX";
    m_root = ::mkdtemp(pattern);
    // The inner folder is not made here: Open has to create it, and its mode is checked below.
    m_path = (m_root / "kesto" / "automation.sock").string();
    m_socket.SetLog([this](const std::string& text) {
      std::lock_guard lock(m_lock);
      m_log.push_back(text);
    });
    // Small enough that a six-byte test frame can announce a length beyond it.
    m_socket.SetFrameBound(1024);
    m_socket.SetHandler(frame::kHello, [](AutomationConnection&, const AutomationFrame& request) {
      AutomationFrame answer{uint16_t(request.type | frame::kAnswer), {}};
      // Answers carry a signed result first and the value after it, the order in which the test
      // client's Result and Value are used.
      PutI32(answer.payload, 0);
      PutU32(answer.payload, kAutomationProtocolVersion);
      return std::optional(answer);
    });
    m_socket.SetHandler(frame::kCreateRoot, [this](AutomationConnection& connection, const AutomationFrame& request) {
      // This reference goes to the connection along with the handle; it is given back when the
      // client leaves.
      m_object.AddRef();
      AutomationFrame answer{uint16_t(request.type | frame::kAnswer), {}};
      PutI32(answer.payload, 0);
      PutU32(answer.payload, connection.AddHandle(&m_object));
      return std::optional(answer);
    });
    std::string error;
    ASSERT_TRUE(m_socket.Open(m_path, &error)) << error;
  }
  void TearDown() override {
    // Closed before the fixture's members go: the handlers and the log use `m_object`, `m_lock`
    // and `m_log`, which are declared after the socket and so are destroyed before it.
    m_socket.Close();
    std::filesystem::remove_all(m_root);
  }
  // Polls every 5 ms for effects that follow a client's action with no answer to wait for, and
  // gives up after ten seconds.
  bool WaitFor(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      ::poll(nullptr, 0, 5);
    }
    return true;
  }

  std::filesystem::path m_root;
  std::string m_path;
  AutomationSocket m_socket;
  CountedObject m_object;
  std::mutex m_lock;
  std::vector<std::string> m_log;
};

TEST_F(AutomationSocketTest, TheSocketAndItsFolderAreTheUsersAlone) {
  struct stat info {};
  ASSERT_EQ(::stat(m_path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((m_root / "kesto").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // A stale socket is replaced on the next start; something else at the path is left alone.
  m_socket.Close();
  // Close takes the socket file with it, so the Open that follows finds the path free.
  EXPECT_FALSE(std::filesystem::exists(m_path));
  ASSERT_TRUE(m_socket.Open(m_path));
  AutomationTestClient client(m_path);
  ASSERT_TRUE(client.Connected());
  m_socket.Close();
  { std::ofstream(m_path) << "not a socket"; }
  std::string error;
  // A failed Open must also leave the ordinary file where it is, as the last check confirms.
  EXPECT_FALSE(m_socket.Open(m_path, &error));
  EXPECT_NE(error.find("not a socket"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(m_path));
}

TEST_F(AutomationSocketTest, MalformedFramesEndOnlyTheirConnection) {
  // Connected before the bad ones, so it is open while each of them is cut off.
  AutomationTestClient good(m_path);
  ASSERT_TRUE(good.Connected());
  // A frame is a four-byte length, low byte first, then a two-byte type. Length 1 cannot hold a
  // type; 0x01, 0x10 gives 0x1001 = 4097, over the bound of 1024; length 0 has no type at all.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"shorter than its type", {1, 0, 0, 0, 7}},
      {"over the bound", {0x01, 0x10, 0, 0, 1, 0}},
      {"a length of zero", {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    // A new connection for each case, since the server closes the one that sent the bad frame.
    AutomationTestClient bad(m_path);
    ASSERT_TRUE(bad.Connected()) << c.what;
    ASSERT_TRUE(bad.SendBytes(c.bytes)) << c.what;
    EXPECT_TRUE(bad.ClosedByServer()) << c.what;
  }
  std::optional<AutomationFrame> hello = good.Request(frame::kHello);
  ASSERT_TRUE(hello) << "the endpoint and the other connection go on";
  EXPECT_EQ(hello->type, frame::kHello | frame::kAnswer);
  EXPECT_EQ(AutomationTestClient::Value(*hello), kAutomationProtocolVersion);

  // An unknown type is answered with an error; the connection stays.
  std::optional<AutomationFrame> unknown = good.Request(999);
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->type, frame::kError);
  EXPECT_TRUE(good.Request(frame::kHello));
}

TEST_F(AutomationSocketTest, AClientThatGoesAwayLetsGoOfItsObjects) {
  {
    AutomationTestClient client(m_path);
    ASSERT_TRUE(client.Connected());
    for (int i = 1; i <= 2; ++i) {
      std::optional<AutomationFrame> root = client.Request(frame::kCreateRoot);
      ASSERT_TRUE(root);
      EXPECT_EQ(AutomationTestClient::Value(*root), uint32_t(i)) << "handles count from 1";
    }
    // The same object was handed out twice, and each handle holds a reference of its own.
    EXPECT_EQ(m_object.refs.load(), 2u);
  }
  // The server notices the closed connection some time after the client's destructor returns,
  // hence the wait.
  EXPECT_TRUE(WaitFor([this] { return m_object.refs.load() == 0; }));
}

TEST_F(AutomationSocketTest, APeerOfAnotherUserIsRefused) {
  // The rule itself can be checked as any user; the real connection below needs root.
  EXPECT_TRUE(AutomationSocket::AcceptsPeer(::geteuid()));
  EXPECT_FALSE(AutomationSocket::AcceptsPeer(::geteuid() + 1));
  if (::geteuid() != 0) GTEST_SKIP() << "switching to another user needs root";
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  // The child may reach the socket (the folder is opened to it for this test) but is another user.
  ::chmod(m_root.c_str(), 0711);
  ::chmod((m_root / "kesto").c_str(), 0711);
  ::chmod(m_path.c_str(), 0666);
  // Carries the child's verdict back, as a failed expectation in the forked child would not reach
  // the parent's test result.
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(report[0]);
    // 'x' stays if the user switch fails, 'c' means no connection, 'a' an answer and 'r' a
    // connection without an answer. Only 'r' passes, so a child that never reached the socket
    // cannot pass for a refusal.
    char result = 'x';
    // The group goes first: once the user is no longer root, the process may not change its group.
    if (::setgid(nobody->pw_gid) == 0 && ::setuid(nobody->pw_uid) == 0) {
      AutomationTestClient client(m_path);
      if (!client.Connected()) result = 'c';
      else if (client.Request(frame::kHello)) result = 'a';  // answered: the fault
      else result = 'r';
    }
    [[maybe_unused]] ssize_t n = ::write(report[1], &result, 1);
    ::_exit(0);
  }
  ::close(report[1]);
  char result = 0;
  // The parent has closed its own write end, so a child that dies without reporting gives end of
  // file here and not an endless wait.
  ASSERT_EQ(::read(report[0], &result, 1), 1);
  ::close(report[0]);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(result, 'r') << "the other user's request is never answered";
  std::lock_guard lock(m_lock);
  ASSERT_FALSE(m_log.empty());
  EXPECT_NE(m_log.back().find("refused"), std::string::npos);
}

// A child process that ends when told (its pipe closes).
class ChildProcess {
public:
  // If the pipe or the fork fails, the pid stays -1, which the first watch test checks for. The
  // child closes its copy of the write end; otherwise it would hold its own pipe open and its read
  // would never return.
  ChildProcess() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::close(fds[1]);
      char byte;
      [[maybe_unused]] ssize_t n = ::read(fds[0], &byte, 1);
      ::_exit(0);
    }
    ::close(fds[0]);
    m_end = fds[1];
  }
  // The pipe is closed before the wait; the other way round, waitpid would block on a child still
  // reading.
  ~ChildProcess() {
    End();
    if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
  }
  void End() {
    if (m_end >= 0) ::close(m_end);
    // Makes a second End harmless: the destructor calls it again, and the old number may by then
    // belong to another descriptor.
    m_end = -1;
  }
  pid_t Pid() const { return m_pid; }

private:
  pid_t m_pid = -1;
  int m_end = -1;
};

TEST(ClientWatchTest, AClientThatEndsIsNoticedWithinAboutASecond) {
  ChildProcess client;
  ASSERT_GT(client.Pid(), 0);
  EXPECT_FALSE(ProcessTitle(client.Pid()).empty());
  std::mutex lock;
  std::condition_variable changed;
  bool gone = false;
  // Declared after the lock, the condition and the flag, so it is destroyed before the things its
  // callback refers to.
  ClientWatch watch;
  ASSERT_TRUE(watch.Start(client.Pid(), [&] {
    std::lock_guard hold(lock);
    gone = true;
    changed.notify_all();
  }));
  EXPECT_TRUE(watch.IsWatching());
  const auto ended = std::chrono::steady_clock::now();
  // The child is reaped only in its destructor, so the watch has to notice a process that has
  // ended but still has its entry in the process table.
  client.End();
  std::unique_lock hold(lock);
  // The flag is tested before waiting, so a callback that ran before this point is not missed.
  ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(10), [&] { return gone; }));
  EXPECT_LT(std::chrono::steady_clock::now() - ended, std::chrono::milliseconds(2500));
}

TEST(ClientWatchTest, StoppingTheWatchCallsNothingAndAProcessThatDoesNotRunIsNotWatched) {
  ChildProcess client;
  bool gone = false;
  {
    ClientWatch watch;
    ASSERT_TRUE(watch.Start(client.Pid(), [&] { gone = true; }));
    watch.Stop();
    EXPECT_FALSE(watch.IsWatching());
  }
  // Read after the watch is destroyed, with the client still running, so neither Stop nor the
  // destructor may call back.
  EXPECT_FALSE(gone);
  ClientWatch none;
  EXPECT_FALSE(none.Start(0, [] {}));
  EXPECT_FALSE(none.Start(-5, [] {}));
  EXPECT_FALSE(none.IsWatching());
  EXPECT_EQ(none.ThreadId(), -1);
}

}  // namespace
}  // namespace kesto::testing

namespace kesto::testing {
namespace {

// The application's plug-in services over a scripted plug-in layer: the command counter, the refusals
// and the command range.
TEST(PluginServicesTest, MenuItemsTakeTheNextCommandAndOnlyTheRangeReachesThePlugins) {
  ConfigFolder folder;
  FakeShell shell;
  CKestoApp app(&shell, {}, (folder.Path() / "bin" / "kesto").string());
  // The services capture these locals by reference, so the test can change the plug-in layer's
  // state between calls.
  bool initialising = false;
  std::vector<UINT> registered, ran;
  PluginUiServices& s = app.PluginServices();
  s.pluginBeingInitialised = [&] { return initialising; };
  s.registerMenuItem = [&](const std::string& path, const std::string&, const std::string&, UINT command) {
    // A prefix test: any path that begins with "Help" is refused.
    if (path.rfind("Help", 0) == 0) return false;
    registered.push_back(command);
    return true;
  };
  s.runMenuCommand = [&](UINT command) {
    ran.push_back(command);
    return true;
  };
  // The result is 0 here as well as on success, so only the empty `registered` list shows that
  // nothing was added.
  EXPECT_EQ(app.RegisterPluginMenuItem("Tools|Video Capture", "Mine", "Run"), 0) << "outside initialisation";
  EXPECT_TRUE(registered.empty());
  initialising = true;
  EXPECT_EQ(app.RegisterPluginMenuItem("Tools|Video Capture", "Mine", "Run"), 0);
  EXPECT_EQ(app.RegisterPluginMenuItem("Help|About", "Mine", "Run"), -1);
  EXPECT_EQ(app.RegisterPluginMenuItem("File|", "Other", "Run"), 0);
  // The first item gets 33338, the refused Help item leaves the counter alone, and the File item
  // gets 33339, so 33340 is next.
  EXPECT_EQ(registered, (std::vector<UINT>{33338, 33339})) << "a refused item takes no number";
  EXPECT_EQ(app.GetNextPluginCommand(), 33340);

  EXPECT_TRUE(app.OnPluginCommand(33338));
  // The range is 33338 to 33437, 100 commands. Routing goes by number alone: 33437 was never
  // registered and still reaches the plug-ins.
  EXPECT_TRUE(app.OnPluginCommand(33437));
  EXPECT_FALSE(app.OnPluginCommand(33438)) << "the 101st item is not routed";
  EXPECT_FALSE(app.OnPluginCommand(33337));
  EXPECT_EQ(ran, (std::vector<UINT>{33338, 33437}));

  // Without plug-ins a popup stays as it is; input goes to the canvas.
  bool filtered = false;
  // Notes the call and returns true, so the later false result is shown to come from
  // FilterMenuPopup itself.
  s.filterMenuPopup = [&](const std::string&, void*) { return filtered = true; };
  s.pluginCount = [] { return size_t(0); };
  EXPECT_FALSE(app.FilterMenuPopup("&Tools", nullptr));
  EXPECT_FALSE(filtered);
  s.pluginCount = [] { return size_t(1); };
  EXPECT_FALSE(app.FilterMenuPopup("&Tools", nullptr)) << "the result is false";
  EXPECT_TRUE(filtered);
  EXPECT_FALSE(app.IsHandledByPlugins(513, 0, POINT{1, 2}));
  EXPECT_EQ(app.RefreshStatusBar(), 0);
}

}  // namespace
}  // namespace kesto::testing
