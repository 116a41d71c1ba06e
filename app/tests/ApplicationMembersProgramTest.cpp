// The application object's playlist, plug-in, canvas and overlay members as an outside client calls
// them on the running program's automation socket. The client runs on its own thread: the members do
// their work on the program's user-interface thread, which the test keeps running meanwhile.

#include <QApplication>
#include <QEventLoop>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <future>

#include "app/PreferencePages.h"
#include "app/tests/RunningProgram.h"
#include "automation/remote/AutomationClient.h"
#include "document/TimelineDoc.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/3DTemplate.h"
#include "elements/FlipbookPrimitive.h"
#include "elements/ITVElement.h"
#include "playlist/PlayListDoc.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto::testing {
namespace {

// Runs the program with its automation server on a socket in the test's own folder and lets a
// client call it from a second thread.
class ApplicationMembersProgramTest : public RunningProgramTest {
protected:
  void StartServerProgram(const std::string& name) {
    // The path is put into the environment before the program starts, and the server is then
    // opened on that same path, where the clients connect.
    m_socketPath = (m_folder.Path() / "run" / "automation.sock").string();
    ::setenv("KESTO_AUTOMATION_SOCKET", m_socketPath.c_str(), 1);
    StartProgram(name, true, {"-FORCESERVER"});
    ASSERT_TRUE(m_app->StartAutomationServer(m_socketPath));
  }
  void TearDown() override {
    // The program is taken down first, while the variable is still set.
    RunningProgramTest::TearDown();
    ::unsetenv("KESTO_AUTOMATION_SOCKET");
  }
  // Runs the client's work on a thread of its own while the program's events run here.
  template <class Work>
  auto AsClient(Work work) {
    // The client's calls wait for work done on this thread. Waiting for the result without
    // processing events would leave both threads waiting for each other, so the loop polls with a
    // zero wait and handles events in between.
    auto done = std::async(std::launch::async, std::move(work));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      if (std::chrono::steady_clock::now() > end) break;
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Hands over the client's result, or throws here what the client's work threw.
    return done.get();
  }
  std::string m_socketPath;
};

// Carries the client's results back so that the expectations run on the test's thread. The
// starting values count as failures: if no connection is made, root stays E_FAIL and the first
// assertion stops the test.
struct ClientAnswers {
  HRESULT root = E_FAIL;
  Variant pluginCount, missingPlugin;
  bool created = false, active = false;
  Variant playlistCount;
  Variant translationBefore, translationAfter;
};

TEST_F(ApplicationMembersProgramTest, AScriptOpensAPlaylistListsPluginsAndDrawsOverlayShapes) {
  StartServerProgram("application-members");
  const std::vector<BYTE> shapes = {2, 0, 0, 0,  1, 0, 0, 0, 50, 0, 0, 0, 60, 0, 0, 0, 5, 0, 0, 0, 0xFF, 0, 0, 0,
                                    9, 0, 0, 0};
  ClientAnswers answers = AsClient([&] {
    ClientAnswers a;
    std::shared_ptr<remote::AutomationClient> client = remote::AutomationClient::Connect(m_socketPath);
    if (!client) return a;
    DispatchPtr root = client->CreateRoot(&a.root);
    if (!root) return a;
    Variant plugins;
    // Count is asked only if Plugins gave an object, so a failed call leaves pluginCount as it was
    // built.
    if (InvokeByName(root.Get(), "Plugins", DISPATCH_METHOD, {Variant(0)}, &plugins) == S_OK && plugins.DispatchValue())
      InvokeByName(plugins.DispatchValue(), "Count", DISPATCH_METHOD, {}, &a.pluginCount);
    InvokeByName(root.Get(), "Plugins", DISPATCH_METHOD, {Variant("Kesto.No.Such.Plugin")}, &a.missingPlugin);

    Variant created, active;
    InvokeByName(root.Get(), "CreatePlaylist", DISPATCH_METHOD, {}, &created);
    a.created = created.DispatchValue() != nullptr;
    if (a.created) InvokeByName(created.DispatchValue(), "Count", DISPATCH_METHOD, {}, &a.playlistCount);
    // Asked after CreatePlaylist, since the new playlist is the one expected to be active.
    InvokeByName(root.Get(), "ActivePlaylist", DISPATCH_METHOD, {}, &active);
    a.active = active.DispatchValue() != nullptr;

    Variant canvas;
    if (InvokeByName(root.Get(), "ActiveCanvas", DISPATCH_PROPERTYGET, {}, &canvas) == S_OK && canvas.DispatchValue()) {
      // Reads, sets and reads again on the same canvas object, so the second answer shows that the
      // put took effect.
      InvokeByName(canvas.DispatchValue(), "TranslationMode", DISPATCH_PROPERTYGET, {}, &a.translationBefore);
      InvokeByName(canvas.DispatchValue(), "TranslationMode", DISPATCH_PROPERTYPUT, {Variant::Bool(true)}, nullptr);
      InvokeByName(canvas.DispatchValue(), "TranslationMode", DISPATCH_PROPERTYGET, {}, &a.translationAfter);
    }
    // The call's result is not looked at; what it drew is counted in the document at the end of
    // the test.
    InvokeByName(root.Get(), "DrawList", DISPATCH_METHOD, {Variant(shapes)}, nullptr);
    return a;
  });
  ASSERT_EQ(answers.root, S_OK);
  EXPECT_EQ(answers.pluginCount, Variant(0)) << "a number gives the collection; this program loads no plug-ins";
  EXPECT_EQ(answers.missingPlugin.DispatchValue(), nullptr);
  EXPECT_TRUE(answers.created) << "a new untitled playlist";
  EXPECT_EQ(answers.playlistCount, Variant(0));
  EXPECT_TRUE(answers.active) << "the playlist just made is the open one";
  // An open playlist is found by its name in any case, and a name not open without a control text gives none.
  std::string name = GetPlaylistDocTemplate()->GetDocument()->GetPlainTitle();
  // toupper is undefined for negative values, so the character goes through unsigned char first.
  for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
  const auto named = AsClient([&] {
    // Starts as the opposite of what is expected, so a client that cannot connect fails both
    // checks.
    std::pair<bool, bool> found{false, true};
    std::shared_ptr<remote::AutomationClient> client = remote::AutomationClient::Connect(m_socketPath);
    DispatchPtr root = client ? client->CreateRoot() : DispatchPtr();
    if (!root) return found;
    Variant open, missing;
    // The upper-case name still has to find the open playlist. The control text is empty and the
    // last argument is left out.
    InvokeByName(root.Get(), "CreateCustomPlaylist", DISPATCH_METHOD, {Variant(name), Variant(std::string()), Variant::Missing()},
                 &open);
    InvokeByName(root.Get(), "CreateCustomPlaylist", DISPATCH_METHOD,
                 {Variant("Not Open"), Variant(std::string()), Variant::Missing()}, &missing);
    return std::pair<bool, bool>{open.DispatchValue() != nullptr, missing.DispatchValue() != nullptr};
  });
  EXPECT_TRUE(named.first) << name;
  EXPECT_FALSE(named.second);
  ASSERT_NE(GetPlaylistDocTemplate(), nullptr);
  ASSERT_NE(GetPlaylistDocTemplate()->GetDocument(), nullptr);
  EXPECT_EQ(answers.translationBefore, Variant::Bool(false));
  EXPECT_EQ(answers.translationAfter, Variant::Bool(true));
  EXPECT_EQ(Document().GetITVElementList().GetCount(), 1u) << "the unknown second kind ends the reading";
}

// A script reaches a data-linked element by its GUID text through the scene's own lookup: the
// character a 3D template types with, a page of a flipbook, or a node's element; an unknown GUID
// gives nothing.
TEST_F(ApplicationMembersProgramTest, ElementFromGUIDFindsTemplateCharactersAndFlipbookPages) {
  StartServerProgram("element-from-guid");
  // The scene is built on this thread before the client starts, so no call can meet it half made.
  CSceneGraph* graph = Document().GetSceneGraph();
  ASSERT_NE(graph, nullptr);
  auto* title = new C3DTemplate();
  graph->AddNode(new CNode(title, graph, true), nullptr, -1, true);
  auto* book = new CFlipbookPrimitive();
  auto* second = new C2DObjectPrimitive();
  ASSERT_TRUE(book->AdoptImage(0, new C2DObjectPrimitive()));
  // The second page is the one looked up, so a lookup that stops at a flipbook's first page would
  // fail.
  ASSERT_TRUE(book->AdoptImage(1, second));
  graph->AddNode(new CNode(book, graph, true), nullptr, -1, true);
  // The order here is the order of the expected answers: template character, flipbook page, the
  // node's own element, and a GUID that belongs to nothing.
  const std::vector<std::string> guids = {title->prototype->GetName(true), second->GetName(true), book->GetName(true),
                                          "{00000000-0000-0000-0000-00000000ABCD}"};
  for (const std::string& guid : guids) ASSERT_FALSE(guid.empty());

  const std::vector<bool> found = AsClient([&] {
    // If the scene cannot be reached the list stays empty, which does not equal the four expected
    // answers.
    std::vector<bool> answers;
    std::shared_ptr<remote::AutomationClient> client = remote::AutomationClient::Connect(m_socketPath);
    DispatchPtr root = client ? client->CreateRoot() : DispatchPtr();
    Variant scene;
    if (!root || InvokeByName(root.Get(), "FrameBufferScene", DISPATCH_METHOD, {Variant(1)}, &scene) != S_OK ||
        !scene.DispatchValue())
      return answers;
    for (const std::string& guid : guids) {
      Variant element;
      InvokeByName(scene.DispatchValue(), "ElementFromGUID", DISPATCH_METHOD, {Variant(guid)}, &element);
      answers.push_back(element.DispatchValue() != nullptr);
    }
    return answers;
  });
  EXPECT_EQ(found, (std::vector<bool>{true, true, true, false})) << "template character, flipbook page, node, none";
}

// The 2D engine's text switches set by a script are the main frame's preferences too: the Preferences
// dialog shows each as it now stands (and so does not put the old state back when it is closed with OK).
TEST_F(ApplicationMembersProgramTest, TextSwitchesSetByAScriptAreWhatThePreferencesDialogShows) {
  StartServerProgram("text-switches");
  struct Case {
    const char* member;
    // Points to the page's field for the switch, so one loop can check all three cases.
    bool DisplayPrefsPg::*shown;
  };
  const Case cases[] = {{"UnicodeOnly", &DisplayPrefsPg::unicodeOnly},
                        {"ComplexScripting", &DisplayPrefsPg::complexScripting},
                        {"DigitSubstitution", &DisplayPrefsPg::digitSubstitution}};
  for (const Case& c : cases) {
    // Sets both states, so a switch that ignores the put and keeps its old state fails in one of
    // the two rounds.
    for (bool on : {true, false}) {
      SCOPED_TRACE(std::string(c.member) + (on ? " on" : " off"));
      // Each round connects anew and returns the result of the put; without a root object it
      // returns E_FAIL, which stops the test below.
      const HRESULT put = AsClient([&] {
        std::shared_ptr<remote::AutomationClient> client = remote::AutomationClient::Connect(m_socketPath);
        DispatchPtr root = client ? client->CreateRoot() : DispatchPtr();
        if (!root) return E_FAIL;
        return InvokeByName(root.Get(), c.member, DISPATCH_PROPERTYPUT, {Variant::Bool(on)}, nullptr);
      });
      ASSERT_EQ(put, S_OK);
      // The page is built after the put, because it takes its fields from the preferences as they
      // stand at that moment.
      DisplayPrefsPg page(m_frame->GetPreferences());
      EXPECT_EQ(page.*c.shown, on);
    }
  }
  // Digit substitution brings complex scripting with it.
  AsClient([&] {
    std::shared_ptr<remote::AutomationClient> client = remote::AutomationClient::Connect(m_socketPath);
    DispatchPtr root = client ? client->CreateRoot() : DispatchPtr();
    if (root) InvokeByName(root.Get(), "DigitSubstitution", DISPATCH_PROPERTYPUT, {Variant::Bool(true)}, nullptr);
    return 0;
  });
  DisplayPrefsPg page(m_frame->GetPreferences());
  EXPECT_TRUE(page.digitSubstitution);
  // Nobody set this switch directly in this step: the rounds above last put it to off, and setting
  // digit substitution turned it on.
  EXPECT_TRUE(page.complexScripting);
  // Turns both switches off again in the preferences, since the step above left them on.
  for (const char* name : {"DIGIT SUBSTITUTION", "COMPLEX SCRIPTING"}) m_frame->GetPreferences()->SetInt(name, 0);
}

}  // namespace
}  // namespace kesto::testing
