// Plug-ins loaded as real shared objects from a "Plugins" folder the test makes: loading and the files
// that may load, connection, the calling rules from other threads, and the events, status texts and
// frame, transition and database-link calls.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/PluginSearch.h"
#include "automation/AutomationClients.h"
#include "automation/AutomationHost.h"
#include "automation/CustomProperties.h"
#include "automation/KestoObject.h"
#include "automation/RegisteredObjectManager.h"
#include "platform/MessageHub.h"
#include "platform/Prompt.h"
#include "scripting/KestoPlugin.h"
#include "scripting/PluginMessages.h"
#include "scripting/PluginsProxy.h"
#include "scripting/PluginDispatch.h"
#include "scripting/PluginEvents.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool AnyContains(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& line : lines)
    if (Contains(line, part)) return true;
  return false;
}

// What the plug-in layer showed and logged, and the settings it reads.
class RecordingPluginHost : public IPluginHost {
public:
  int MessageBox(const std::string& text, unsigned) override {
    std::lock_guard guard(m_lock);
    boxes.push_back(text);
    return IDOK;
  }
  void ShowErrorBox(const std::string& text) override {
    std::lock_guard guard(m_lock);
    errors.push_back(text);
  }
  void ShowSplashStatus(const std::string& text) override {
    std::lock_guard guard(m_lock);
    splash.push_back(text);
  }
  bool IsLogging() const override { return true; }
  void WriteLog(const std::string& text, const char* category, int level) override {
    std::lock_guard guard(m_lock);
    logs.push_back(std::string(category) + "/" + std::to_string(level) + ": " + text);
  }
  int32_t GetSetting(const std::string& name, int32_t fallback) override {
    std::lock_guard guard(m_lock);
    auto it = settings.find(name);
    return it != settings.end() ? it->second : fallback;
  }
  void RunEmbeddedMacro(int32_t event, CSceneElements* record) override {
    std::lock_guard guard(m_lock);
    documentEvents.emplace_back(event, record);
  }
  std::vector<std::string> Logs() {
    std::lock_guard guard(m_lock);
    return logs;
  }

  std::vector<std::string> boxes, errors, splash, logs;
  std::vector<std::pair<int32_t, CSceneElements*>> documentEvents;
  std::map<std::string, int32_t> settings;

private:
  std::mutex m_lock;
};

class RegistryHost : public IAutomationHost {
public:
  CRegisteredObjectManager* RegisteredObjects() override { return &types; }
  CRegisteredObjectManager types;
};

// The automation clients of server mode, recording what they were sent.
class RecordingClients : public IAutomationClients {
public:
  bool IsServing() const override { return serving; }
  HRESULT Invoke(const char* method, const std::vector<Variant>& args) override {
    std::string line = method;
    for (const Variant& arg : args) line += " " + (arg.Type() == VT_BSTR ? arg.Str() : std::to_string(arg.I4()));
    calls.push_back(line);
    return S_OK;
  }
  bool serving = true;
  std::vector<std::string> calls;
};

// A program folder with its "Plugins" folder; test plug-ins are copied in by kind.
class ProgramFolder {
public:
  ProgramFolder() {
    char pattern[] = "/tmp/kesto-plugins-XXXXXX";
    m_root = ::mkdtemp(pattern);
    fs::create_directories(Plugins());
    fs::permissions(Plugins(), fs::perms(0755));
  }
  ~ProgramFolder() {
    std::error_code error;
    fs::remove_all(m_root, error);
  }
  const fs::path& Root() const { return m_root; }
  fs::path Plugins() const { return m_root / "Plugins"; }
  fs::path Add(const std::string& kind, const fs::path& sub = {}) {
    fs::path folder = Plugins() / sub;
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms(0755));
    fs::path target = folder / (kind + ".so");
    fs::copy_file(fs::path(KESTO_TEST_PLUGIN_DIR) / (kind + ".so"), target, fs::copy_options::overwrite_existing);
    fs::permissions(target, fs::perms(0755));
    return target;
  }

private:
  fs::path m_root;
};

class PluginTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetCustomProperties(&m_registry);
    SetAutomationHost(&m_automation);
    MakeList();
  }
  void TearDown() override {
    m_list.reset();
    SetPluginList(nullptr);
    SetAutomationClients(nullptr);
    SetAutomationHost(nullptr);
    SetCustomProperties(nullptr);
  }
  void MakeList() {
    m_list = std::make_unique<CPluginList>(&m_host);
    m_list->SetPluginFolder(m_folder.Plugins());
    m_list->SetProgramFolder(m_folder.Root().string() + "/");
    SetPluginList(m_list.get());
  }
  void LoadFolder() {
    SearchPluginFolder(m_folder.Plugins(), [this](const std::string& path) { m_list->LoadPluginFile(path); });
  }
  std::vector<std::string> ListOrder() const {
    std::vector<std::string> ids;
    for (CKestoPlugin* p = NextPlugin(nullptr); p != nullptr; p = NextPlugin(p)) ids.push_back(p->GetProgID());
    return ids;
  }
  std::string Journal(const std::string& progId) {
    CKestoPlugin* plugin = FindPluginByProgID(progId);
    if (plugin == nullptr) return "(no plug-in " + progId + ")";
    Variant text;
    EXPECT_TRUE(plugin->CallNoArgs("Journal", VT_BSTR, &text));
    return text.Str();
  }

  ProgramFolder m_folder;
  RecordingPluginHost m_host;
  CCustomProperties m_registry;
  RegistryHost m_automation;
  std::unique_ptr<CPluginList> m_list;
};

TEST_F(PluginTest, AFolderOfPluginsAndOtherFilesConnectsEachPluginObjectAndSkipsTheRest) {
  const fs::path two = m_folder.Add("two_classes");
  const fs::path noInit = m_folder.Add("no_init");
  const fs::path old = m_folder.Add("old_abi");
  m_folder.Add("no_class", "sub");
  { std::ofstream(m_folder.Plugins() / "readme.txt") << "not a plug-in"; }
  { std::ofstream(m_folder.Plugins() / "fake.so") << "not a library either"; }
  LoadFolder();

  // Files in name order; a module's classes in table order, each connected one at the head.
  EXPECT_EQ(ListOrder(), (std::vector<std::string>{"Kesto.Test.Second.1", "Kesto.Test.First.1", "Kesto.Test.Survivor.1"}));
  EXPECT_EQ(m_list->Count(), 3u);
  // The refused version is the registration failure; the throwing object its initialisation box.
  EXPECT_EQ(m_host.boxes, (std::vector<std::string>{
                              "Cannot initialize plugin " + noInit.string() + "\nthe test plug-in refuses to start\n",
                              "Failure registering plugin " + old.string() + " (0x80004002)\n"}));
  // The object that could not be made is the error box's.
  EXPECT_EQ(m_host.errors, std::vector<std::string>{"Plugin Connect Failed: 0x80004005\nFile: " + noInit.string()});
  // The object that left its BOOL false is not connected, and that is logged; the module's other
  // classes still are.
  EXPECT_TRUE(AnyContains(m_host.logs, "Plugin/1: Failed to connect plugin " + noInit.string()));
  EXPECT_EQ(FindPluginByProgID("Kesto.Test.NoInit.1"), nullptr);
  EXPECT_EQ(FindPluginByProgID("Kesto.Test.NoClass.1"), nullptr);
  EXPECT_TRUE(AnyContains(m_host.logs, "Plugin/1: Loaded plugin " + fs::canonical(two).string()));
  EXPECT_FALSE(AnyContains(m_host.logs, "readme.txt"));
  EXPECT_FALSE(AnyContains(m_host.logs, "fake.so"));
  // The splash screen shows the path without the program folder, and every class it connects.
  EXPECT_TRUE(AnyContains(m_host.splash, "Checking Plugins/two_classes.so"));
  EXPECT_TRUE(AnyContains(m_host.splash, "Connecting to Kesto.Test.First.1"));
  EXPECT_EQ(m_list->PluginBeingInitialised(), nullptr);

  m_list->ReleasePlugins();
  EXPECT_EQ(m_list->Count(), 0u);
  EXPECT_EQ(NextPlugin(nullptr), nullptr);
}

TEST_F(PluginTest, TheRecordsAnswerLookUpsAndTheirRootObjectsCarryTheProgIdPrefix) {
  m_folder.Add("two_classes");
  LoadFolder();
  CKestoPlugin* first = FindPluginByProgID("Kesto.Test.First.1");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(FindPluginByName("First"), first);
  EXPECT_EQ(FindPluginByName("first"), nullptr);  // case counts
  EXPECT_EQ(FindPluginByProgID("kesto.test.first.1"), nullptr);
  EXPECT_EQ(NextPlugin(first), nullptr);  // the first connected is the tail
  CKestoPlugin stranger("Kesto.Test.Stranger.1");
  EXPECT_EQ(NextPlugin(&stranger), nullptr);

  ASSERT_NE(first->GetRootObject(), nullptr);
  EXPECT_EQ(first->GetRootObject()->GetPrefix(), "Kesto.Test.First.1::");
  // The namespace it registered while it was initialised lives in its own space.
  EXPECT_NE(m_registry.FindNamespace("Kesto.Test.First.1::Props"), nullptr);
  EXPECT_EQ(m_registry.FindNamespace("Props"), nullptr);
  // The root object handed out comes back as itself.
  Variant root;
  ASSERT_TRUE(first->CallNoArgs("Root", VT_DISPATCH, &root));
  EXPECT_EQ(root.DispatchValue(), static_cast<IDispatch*>(first->GetRootObject()));
  // And the plug-in reaches the root object's members.
  Variant prefix;
  EXPECT_TRUE(first->Execute("AskRoot", Variant("NamespaceCount"), VT_I4, &prefix));
  EXPECT_EQ(prefix.I4(), m_registry.GetNamespaceCount());

  // The kept method ids and the clip control.
  EXPECT_TRUE(first->HasKestoFrame());
  EXPECT_TRUE(first->HasMethod(kKestoDBLink));
  EXPECT_FALSE(first->HasMethod(kOnMouseDown));
  ASSERT_NE(first->GetHardware(), nullptr);
  EXPECT_NE(first->GetHardware()->ClipControl(), nullptr);
  EXPECT_EQ(FindPluginByProgID("Kesto.Test.Second.1")->GetHardware(), nullptr);
  // A missing method is not called and not delivered, and costs the plug-in nothing.
  EXPECT_FALSE(first->CallNoArgs("NoSuchMethod", VT_EMPTY, nullptr));
  DISPID id = 0;
  EXPECT_FALSE(first->GetDispatchID("NoSuchMethod", id));
  EXPECT_TRUE(first->GetDispatchID("journal", id));
  EXPECT_EQ(first->GetThreadMode(), 1);
  EXPECT_FALSE(IsITVEngineLoaded());
  // The object-event handlers' call: the handler's failure reaches its caller.
  EXPECT_EQ(first->CallWithObject("Journal", first->GetRootObject()), 0);
  EXPECT_THROW(first->CallWithObject("NoSuchMethod", first->GetRootObject()), DispatchException);
}

TEST_F(PluginTest, ASecondClassWithAConnectedProgIdShowsTheDuplicateBoxAndKeepsTheFirst) {
  const fs::path two = m_folder.Add("two_classes");
  const fs::path duplicate = m_folder.Add("duplicate");
  m_list->LoadPluginFile(two.string());
  m_list->LoadPluginFile(duplicate.string());
  EXPECT_EQ(m_host.boxes, std::vector<std::string>{"Duplicate KEIFlet detected while loading duplicate.so"});
  EXPECT_EQ(m_list->Count(), 2u);
  EXPECT_EQ(FindPluginByProgID("Kesto.Test.First.1")->GetFile(), two.string());
  EXPECT_TRUE(AnyContains(m_host.logs, "Failed to connect plugin " + duplicate.string()));
}

// Files that others could have changed, and files outside the Plugins folder, never load.
TEST_F(PluginTest, FilesThatAreNotSafelyTheProgramsOwnAreRefusedAndLogged) {
  struct Case {
    const char* name;
    std::function<fs::path(ProgramFolder&)> make;
    const char* cause;
  };
  const Case cases[] = {
      {"group-writable file",
       [](ProgramFolder& f) {
         fs::path p = f.Add("two_classes");
         fs::permissions(p, fs::perms::group_write, fs::perm_options::add);
         return p;
       },
       "writable by group or others"},
      {"folder writable by others",
       [](ProgramFolder& f) {
         fs::path p = f.Add("two_classes", "open");
         fs::permissions(f.Plugins() / "open", fs::perms::others_write, fs::perm_options::add);
         return p;
       },
       "writable by group or others"},
      {"link to a file outside the folder",
       [](ProgramFolder& f) {
         fs::path outside = f.Root() / "two_classes.so";
         fs::copy_file(fs::path(KESTO_TEST_PLUGIN_DIR) / "two_classes.so", outside);
         fs::permissions(outside, fs::perms(0755));
         fs::path link = f.Plugins() / "linked.so";
         fs::create_symlink(outside, link);
         return link;
       },
       "not inside the Plugins folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramFolder folder;
    CPluginList list(&m_host);
    list.SetPluginFolder(folder.Plugins());
    m_host.logs.clear();
    const fs::path file = c.make(folder);
    list.LoadPluginFile(file.string());
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_TRUE(AnyContains(m_host.Logs(), "Plugin/7: Plugin refused: " + file.string())) << c.name;
    EXPECT_TRUE(AnyContains(m_host.Logs(), c.cause));
    EXPECT_FALSE(AnyContains(m_host.Logs(), "Loaded plugin"));
  }
}

TEST_F(PluginTest, EventsReachTheDocumentThenEveryPluginAndExtendedOnesArriveAsNumbersWithoutKestoEventEx) {
  m_folder.Add("two_classes");
  m_folder.Add("event_only");
  LoadFolder();
  RecordingClients clients;
  SetAutomationClients(&clients);
  const Variant channel(2);
  FireKestoEventEx(3, &channel, nullptr);
  FireKestoEvent(12, nullptr);
  EXPECT_EQ(m_host.documentEvents, (std::vector<std::pair<int32_t, CSceneElements*>>{{3, nullptr}, {12, nullptr}}));
  EXPECT_TRUE(Contains(Journal("Kesto.Test.First.1"), "EventEx 3 2\nEvent 12\n"));
  EXPECT_TRUE(Contains(Journal("Kesto.Test.Second.1"), "EventEx 3 2\nEvent 12\n"));
  EXPECT_TRUE(Contains(Journal("Kesto.Test.EventOnly.1"), "Event 3\nEvent 12\n"));
  EXPECT_EQ(clients.calls, (std::vector<std::string>{"EventEx 3 2", "Event 12"}));
  EXPECT_TRUE(AnyContains(m_host.logs, "Plugin/1: EventEx 3 fired to server; hr = 0x0"));

  // Outside server mode no client is called and nothing is logged for them.
  clients.serving = false;
  m_host.logs.clear();
  FireKestoEventEx(4, &channel, nullptr);
  EXPECT_EQ(clients.calls.size(), 2u);
  EXPECT_FALSE(AnyContains(m_host.logs, "fired to server"));

  // Without KestoFrame and KestoTransition anywhere the broadcasts answer 0.
  m_list->ReleasePlugins();
  m_list->LoadPluginFile((m_folder.Plugins() / "event_only.so").string());
  EXPECT_EQ(FireKestoFrame(1, 10, kFrameRendered), S_OK);
  EXPECT_EQ(FireKestoTransition(1, 5, "In", kTransitionEnded), S_OK);
  EXPECT_EQ(OfferDBLinkToPlugins(1, 5), E_FAIL);
}

TEST_F(PluginTest, TheFirstNonZeroStatusReplyAndTheFirstAcceptingDBLinkEndTheirWalks) {
  m_list->LoadPluginFile(m_folder.Add("two_classes").string());
  m_list->LoadPluginFile(m_folder.Add("status_reply").string());
  ASSERT_EQ(ListOrder().front(), "Kesto.Test.Reply.1");
  RecordingClients clients;
  SetAutomationClients(&clients);

  EXPECT_EQ(FireKestoStatus(kStatusWarning, "Careful"), 7);
  EXPECT_TRUE(Contains(Journal("Kesto.Test.Reply.1"), "Status 3 Careful\n"));
  EXPECT_FALSE(Contains(Journal("Kesto.Test.First.1"), "Status"));
  EXPECT_TRUE(clients.calls.empty());
  EXPECT_EQ(OfferDBLinkToPlugins(1, 77), S_OK);
  EXPECT_TRUE(Contains(Journal("Kesto.Test.Reply.1"), "DBLink 1 77\n"));
  EXPECT_FALSE(Contains(Journal("Kesto.Test.Second.1"), "DBLink"));

  // Without the replying plug-in every one gets the status, then the clients; both decline the link.
  m_list->ReleasePlugins();
  m_list->LoadPluginFile((m_folder.Plugins() / "two_classes.so").string());
  EXPECT_EQ(FireKestoStatus(kStatusChannel, "FB1 Playing"), 0);
  EXPECT_TRUE(Contains(Journal("Kesto.Test.First.1"), "Status 6 FB1 Playing\n"));
  EXPECT_TRUE(Contains(Journal("Kesto.Test.Second.1"), "Status 6 FB1 Playing\n"));
  EXPECT_EQ(clients.calls, std::vector<std::string>{"Status 6 FB1 Playing"});
  EXPECT_EQ(OfferDBLinkToPlugins(2, 9), E_FAIL);
  EXPECT_TRUE(Contains(Journal("Kesto.Test.First.1"), "DBLink 2 9\n"));
  EXPECT_TRUE(Contains(Journal("Kesto.Test.Second.1"), "DBLink 2 9\n"));
  EXPECT_EQ(FireKestoTransition(1, 4, "Out", kTransitionEnded), S_OK);
  EXPECT_TRUE(Contains(Journal("Kesto.Test.Second.1"), "Transition 1 4 Out 2\n"));
}

// The user-interface thread is the test's; "play threads" are threads of its own, and the hub's
// messages are handled when the test pumps them.
class PluginThreadTest : public PluginTest {
protected:
  void SetUp() override {
    m_hub = std::make_unique<QueueMessageHub>(QueueMessageHub::Mode::CallerPumps);
    SetMessageHub(m_hub.get());
    PluginTest::SetUp();
    m_list->LoadPluginFile(m_folder.Add("thread_bound").string());
    m_plugin = FindPluginByProgID("Kesto.Test.ThreadBound.1");
    ASSERT_NE(m_plugin, nullptr);
  }
  void TearDown() override {
    PluginTest::TearDown();
    m_hub->Shutdown();
    SetMessageHub(nullptr);
  }
  // Runs the work on a thread of its own, pumping the hub until it is done.
  template <class Work>
  void OnPlayThread(Work work, bool pump = true) {
    std::atomic<bool> done{false};
    std::thread play([&] {
      work();
      done.store(true);
    });
    while (pump && !done.load()) {
      m_hub->PumpMessages();
      std::this_thread::yield();
    }
    play.join();
  }

  std::unique_ptr<QueueMessageHub> m_hub;
  CKestoPlugin* m_plugin = nullptr;
};

TEST_F(PluginThreadTest, APluginThatRefusesOtherThreadsIsCutOffOrServedThroughTheHub) {
  struct Row {
    int allow;
    int modeAfter;
    HRESULT firstAnswer;
    bool servedOnItsThread;
  };
  const Row rows[] = {{0, 0, E_FAIL, false}, {1, 2, S_OK, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE("AllowPluginMultiThread " + std::to_string(row.allow));
    m_list->ReleasePlugins();
    m_list->LoadPluginFile((m_folder.Plugins() / "thread_bound.so").string());
    m_plugin = FindPluginByProgID("Kesto.Test.ThreadBound.1");
    ASSERT_NE(m_plugin, nullptr);
    m_host.settings[kAllowPluginMultiThread] = row.allow;
    m_host.logs.clear();
    HRESULT first = S_FALSE, second = S_FALSE;
    OnPlayThread([&] {
      first = FireKestoFrame(1, 5, kFrameRendered);
      second = FireKestoFrame(1, 6, kFrameRendered);
    });
    EXPECT_EQ(first, row.firstAnswer);
    EXPECT_EQ(second, row.firstAnswer);
    EXPECT_EQ(m_plugin->GetThreadMode(), row.modeAfter);
    const std::string journal = Journal("Kesto.Test.ThreadBound.1");
    EXPECT_TRUE(Contains(journal, "refused KestoFrame (other thread)\n"));
    EXPECT_EQ(Contains(journal, "Frame 1 5 4\nFrame 1 6 4\n"), row.servedOnItsThread) << journal;
    EXPECT_EQ(AnyContains(m_host.Logs(), "Plugin/7: Disabling multi-threaded support in ThreadBound; cause Frame FB1 Frame5"),
              row.allow == 0);
    // The plug-in keeps working on the user-interface thread either way.
    EXPECT_EQ(m_plugin->SendFrame(1, 7, kFrameSet), S_OK);
    EXPECT_TRUE(Contains(Journal("Kesto.Test.ThreadBound.1"), "Frame 1 7 1\n"));
  }
}

TEST_F(PluginThreadTest, AHandedOverCallThatIsNotServedInTimeIsNotDeliveredAndNeverRunsLate) {
  m_host.settings[kAllowPluginMultiThread] = 1;
  m_list->SetMarshalTimeout(20);
  int32_t reply = -1;
  // Nobody pumps the hub: the play thread gives up after its time-out.
  OnPlayThread([&] { reply = m_plugin->SendStatus(kStatusZeltrin, "*"); }, false);
  EXPECT_EQ(reply, 0);
  EXPECT_EQ(m_plugin->GetThreadMode(), 2);  // not cut off: the hub may answer next time
  m_hub->PumpMessages();
  EXPECT_FALSE(Contains(Journal("Kesto.Test.ThreadBound.1"), "Status 5"));
  // Served in time, the call is delivered on the user-interface thread.
  m_list->SetMarshalTimeout(2000);
  bool delivered = false;
  const Variant value(4);
  OnPlayThread([&] { delivered = m_plugin->SendEventEx(30, value); });
  EXPECT_TRUE(delivered);
  EXPECT_TRUE(Contains(Journal("Kesto.Test.ThreadBound.1"), "EventEx 30 4\n"));
}

TEST(PluginDispatchTest, ValuesCrossTheInterfaceAndObjectsComeBackAsThemselves) {
  const Variant values[] = {Variant(), Variant(int32_t(-5)), Variant(2.5), Variant::Bool(true), Variant("Kesto text"),
                            Variant(std::vector<BYTE>{1, 2, 3}), Variant::Missing()};
  for (const Variant& value : values) {
    kesto_variant c;
    ASSERT_EQ(VariantToAbi(value, c), S_OK);
    EXPECT_EQ(TakeVariantFromAbi(c), value);
    EXPECT_EQ(c.type, KESTO_VT_EMPTY);
  }
  kesto_variant c;
  EXPECT_EQ(VariantToAbi(Variant::Array(SafeArray::FromStrings({"a"})), c), DISP_E_BADVARTYPE);

  auto* root = new CKestoObject();
  kesto_dispatch* wrapped = WrapProgramObject(root);
  IDispatch* back = WrapPluginObject(wrapped);
  EXPECT_EQ(back, static_cast<IDispatch*>(root));
  // The program's member answers through the C table, by name and without regard to case.
  int32_t id = -1;
  ASSERT_EQ(wrapped->vtbl->get_id(wrapped, "namespacecount", 14, &id), S_OK);
  kesto_variant answer;
  EXPECT_EQ(wrapped->vtbl->invoke(wrapped, id, KESTO_INVOKE_GET, nullptr, 0, &answer, nullptr), S_OK);
  EXPECT_EQ(answer.type, KESTO_VT_I4);
  EXPECT_EQ(wrapped->vtbl->get_id(wrapped, "NoSuchMember", 12, &id), DISP_E_UNKNOWNNAME);
  back->Release();
  wrapped->vtbl->release(wrapped);
  root->Release();
}

TEST_F(PluginTest, ThePluginObjectsFindPluginsByTrimmedKeyAndCallTheirMethods) {
  m_folder.Add("two_classes");
  LoadFolder();
  CKestoPlugin* first = FindPluginByProgID("Kesto.Test.First.1");
  CKestoPlugin* second = FindPluginByProgID("Kesto.Test.Second.1");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  struct Case {
    const char* key;
    CKestoPlugin* found;
  };
  const Case cases[] = {{"0", second},  {" 1 ", first}, {"", second}, {"kesto.test.FIRST.1", first},
                        {"2", nullptr}, {"Kesto.Test.None.1", nullptr}, {"-1", nullptr}};
  for (const Case& c : cases) EXPECT_EQ(FindPluginByKey(c.key), c.found) << "'" << c.key << "'";

  IDispatch* plugins = MakePluginCollection();
  Variant count, found;
  ASSERT_EQ(InvokeByName(plugins, "Count", DISPATCH_METHOD, {}, &count), S_OK);
  EXPECT_EQ(count, Variant(2));
  ASSERT_EQ(InvokeByName(plugins, "Plugin", DISPATCH_METHOD, {Variant(" 1 ")}, &found), S_OK);
  ASSERT_NE(found.DispatchValue(), nullptr);
  // The object a method answers comes back; a method answering no object gives none.
  Variant root, text;
  ASSERT_EQ(InvokeByName(found.DispatchValue(), "GetObject", DISPATCH_METHOD, {Variant("Root")}, &root), S_OK);
  EXPECT_EQ(root.DispatchValue(), static_cast<IDispatch*>(first->GetRootObject()));
  ASSERT_EQ(InvokeByName(found.DispatchValue(), "GetObject", DISPATCH_METHOD, {Variant("Journal")}, &text), S_OK);
  EXPECT_EQ(text, Variant::Dispatch(nullptr));
  ASSERT_EQ(InvokeByName(found.DispatchValue(), "GetObject", DISPATCH_METHOD, {Variant("NoSuchMethod")}, &text), S_OK);
  EXPECT_EQ(text, Variant::Dispatch(nullptr));
  // Execute calls the method with its argument and answers nothing.
  Variant executed;
  ASSERT_EQ(InvokeByName(found.DispatchValue(), "Execute", DISPATCH_METHOD, {Variant("AskRoot"), Variant("NamespaceCount")},
                         &executed),
            S_OK);
  EXPECT_TRUE(executed.IsEmpty());
  EXPECT_EQ(InvokeByName(found.DispatchValue(), "Execute", DISPATCH_METHOD, {Variant("NoSuchMethod"), Variant(1)}, nullptr),
            S_OK);
  Variant none;
  ASSERT_EQ(InvokeByName(plugins, "Plugin", DISPATCH_METHOD, {Variant("9")}, &none), S_OK);
  EXPECT_EQ(none, Variant::Dispatch(nullptr));
  plugins->Release();
}

TEST_F(PluginTest, APluginTakesItsCommandsAndReadsAndRecordsItsOwnMessageFiles) {
  m_folder.Add("messages");
  LoadFolder();
  CKestoPlugin* plugin = FindPluginByProgID("Kesto.Test.Messages.1");
  CKestoPlugin* quiet = FindPluginByProgID("Kesto.Test.Quiet.1");
  ASSERT_NE(plugin, nullptr);
  ASSERT_NE(quiet, nullptr);

  // Commands: the first plug-in that sets its BOOL to 1 takes the command; the one without OnCommand is skipped.
  EXPECT_TRUE(OfferPluginCommand("Plug:Spell Check"));
  EXPECT_FALSE(OfferPluginCommand("Kesto.ActiveCanvas.Transfer"));
  EXPECT_FALSE(OfferPluginCommand(""));
  EXPECT_FALSE(OfferCommand(*quiet, "Plug:Spell Check"));
  const std::string journal = Journal("Kesto.Test.Messages.1");
  EXPECT_NE(journal.find("Command Plug:Spell Check"), std::string::npos) << journal;
  EXPECT_NE(journal.find("Command Kesto.ActiveCanvas.Transfer"), std::string::npos) << journal;

  // Recording writes the plug-in's own file, header included; reading finds the plug-in by its ProgID.
  EXPECT_TRUE(HasOnRecord(*plugin));
  EXPECT_FALSE(HasOnRecord(*quiet));
  const std::string path = (m_folder.Root() / "own.kst").string();
  ASSERT_TRUE(RecordMessage(*plugin, path));
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x0A\x03\x0A\x03", 4)) << "the plug-in message kind, twice";
  EXPECT_EQ(ReadPluginMessageFile("Kesto.Test.Messages.1", path), std::optional<int>(1));
  EXPECT_EQ(ReadPluginMessageFile("Kesto.Test.NotLoaded.1", path), std::nullopt) << "a plug-in that is not registered";
  EXPECT_FALSE(RecordMessage(*quiet, path)) << "without OnRecord nothing is written";
  EXPECT_FALSE(ReadMessage(*quiet, path));

  // A file the plug-in does not take, and one it raises an error for.
  const std::string other = (m_folder.Root() / "other.kst").string();
  { std::ofstream(other) << "someone else's data"; }
  EXPECT_EQ(ReadPluginMessageFile("Kesto.Test.Messages.1", other), std::optional<int>(0));
  const size_t errorsBefore = m_host.errors.size();
  EXPECT_FALSE(ReadMessage(*plugin, (m_folder.Root() / "missing.kst").string()));
  EXPECT_EQ(m_host.errors.size(), errorsBefore + 1) << "the plug-in's error is shown";
}

}  // namespace
}  // namespace kesto
