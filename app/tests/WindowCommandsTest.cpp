// The application's window toggles over a scripted set of windows: which frames are shown, hidden or
// made, and how the open flags and menu states follow the windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/KestoApp.h"
#include "platform/Profile.h"
#include "app/tests/TestSupport.h"
#include "platform/Prompt.h"
#include "platform/WindowLayout.h"

namespace kesto {
namespace {

// Windows by kind: a kind is either absent, or present and visible or hidden. A new scene document
// brings its canvas; `makeable` says which kinds NewFrame can make.
class ScriptedWindows : public IWindowKinds {
public:
  bool HasSceneDocument() const override { return document; }
  bool HasFrame(WindowKind kind) const override { return frames.count(kind) != 0; }
  bool IsFrameVisible(WindowKind kind) const override {
    auto it = frames.find(kind);
    return it != frames.end() && it->second;
  }
  // Writes the entry even when the kind had none. Hiding therefore leaves a frame that is present
  // but not visible, which is what lets a later press show it again instead of making another.
  void ShowFrames(WindowKind kind, bool show) override {
    calls.push_back(std::string(show ? "show " : "hide ") + Name(kind));
    frames[kind] = show;
  }
  // The call is logged before the refusal, so a test also sees attempts that fail. A frame is made
  // only with a scene document open and for a kind listed in `makeable`.
  bool NewFrame(WindowKind kind) override {
    calls.push_back(std::string("new ") + Name(kind));
    if (!document || makeable.count(kind) == 0) return false;
    frames[kind] = true;
    return true;
  }
  // Properties stand apart from the scene and leave `document` alone. Any other kind opens a scene
  // document with its canvas, plus its own frame when that kind is makeable, so opening the scene
  // graph yields two frames from one call.
  bool OpenDocument(WindowKind kind) override {
    calls.push_back(std::string("open ") + Name(kind));
    if (kind == WindowKind::Properties) {
      frames[kind] = true;
      return true;
    }
    document = true;
    frames[WindowKind::Canvas] = true;
    if (makeable.count(kind) != 0) frames[kind] = true;
    return true;
  }
  void RefreshTimelineTrees() override { calls.push_back("refresh trees"); }
  bool HasTemplate(WindowKind kind) const override { return templates.count(kind) != 0; }
  int DocumentCount(WindowKind kind) const override {
    auto it = documents.find(kind);
    return it == documents.end() ? 0 : it->second;
  }
  // Needs a template for the kind, not a scene document. The count and the visible frame are set
  // together, but tests may later remove one without the other to imitate a closed window.
  bool NewDocument(WindowKind kind) override {
    calls.push_back(std::string("new document ") + Name(kind));
    if (templates.count(kind) == 0) return false;
    ++documents[kind];
    frames[kind] = true;
    return true;
  }
  void CloseDocuments(WindowKind kind) override {
    calls.push_back(std::string("close ") + Name(kind));
    documents.erase(kind);
    frames.erase(kind);
  }
  // Can lower the count but not raise it: 3 open with a limit of 2 leaves 2, while 1 open stays 1.
  // The frames entry is not touched.
  void KeepDocuments(WindowKind kind, int count) override {
    calls.push_back("keep " + std::to_string(count) + " " + Name(kind));
    documents[kind] = std::min(documents[kind], count);
  }
  bool SceneTakesTemplateUpdate() const override { return templateFields; }
  bool ShowItvWindow(bool show) override {
    calls.push_back(show ? "show itv" : "hide itv");
    return true;
  }
  void ResetPlaylistFileName() override { calls.push_back("forget playlist file"); }
  bool HasChannelManager() const override { return channelManager; }
  bool NewSceneOnChannel() override {
    calls.push_back("new scene on channel");
    return outputSide;
  }
  void ClearScene() override { calls.push_back("clear scene"); }
  bool OpenCanvasDocument() override {
    calls.push_back("open canvas");
    document = true;
    frames[WindowKind::Canvas] = true;
    return true;
  }
  void ActivateCanvas(bool fullScreen) override { calls.push_back(fullScreen ? "activate canvas full" : "activate canvas"); }
  void ResetFindReplace() override { calls.push_back("reset find"); }
  void ForgetPlayoutMenus() override { calls.push_back("forget playout menus"); }
  // Of all the keeps, only the time line's reaches the log, so tests can tell the settings apart
  // by that one suffix.
  void ShowNonBasicFrames(bool show, const BasicWindowKeeps& keep) override {
    calls.push_back(std::string(show ? "show" : "hide") + " non-basic" + (keep.timeLine ? " keeping time line" : ""));
  }

  // These words become part of the logged calls that the tests compare literally; changing one
  // means changing the expected strings too.
  static const char* Name(WindowKind kind) {
    switch (kind) {
      case WindowKind::Canvas: return "canvas";
      case WindowKind::SceneGraph: return "scene graph";
      case WindowKind::TimeLine: return "time line";
      case WindowKind::SceneTree: return "scene tree";
      case WindowKind::KeyFrameGraph: return "key frame";
      case WindowKind::Properties: return "properties";
      case WindowKind::Browser: return "browser";
      case WindowKind::Playlist: return "playlist";
      case WindowKind::ClipControl: return "clip";
      case WindowKind::TemplateUpdate: return "template update";
      case WindowKind::ItvEvent: return "itv";
    }
    return "?";
  }

  bool document = false;
  // A missing key means there is no such frame; a stored false means the frame exists but is
  // hidden. The toggles treat the two differently, so a test erases the key to imitate a closed
  // window and stores false to imitate a hidden one.
  std::map<WindowKind, bool> frames;
  // Only the presence of a key counts, here and in `templates`; the stored bool is not read. Erase
  // a key to withdraw a kind, as setting it to false would change nothing.
  std::map<WindowKind, bool> makeable{{WindowKind::SceneGraph, true}, {WindowKind::TimeLine, true},
                                      {WindowKind::SceneTree, true}, {WindowKind::KeyFrameGraph, true}};
  std::vector<std::string> calls;
  std::map<WindowKind, bool> templates{{WindowKind::Playlist, true}, {WindowKind::ClipControl, true}};
  std::map<WindowKind, int> documents;
  bool templateFields = false;
  bool channelManager = true;
  bool outputSide = true;
};

// Sends commands and menu updates through the real main frame and compares the calls that reach
// the scripted windows. m_app is declared last, so it is destroyed first, while the shell, the
// prompt and the windows it was given still exist.
class WindowCommandsTest : public ::testing::Test {
protected:
  void SetUp() override { SetPrompt(&m_prompt); }
  // Detaches the scripted windows and the prompt while the fixture's members are still alive. The
  // app may be null here when a test stops before starting one.
  void TearDown() override {
    if (m_app) m_app->SetWindowKinds(nullptr);
    SetPrompt(nullptr);
  }

  // The scripted windows are installed after InitInstance, so nothing done during startup lands in
  // their log. The flags that startup set remain, though, and may name windows that the script
  // does not have.
  CKestoApp& StartApp(std::vector<std::string> args = {}) {
    m_app = std::make_unique<CKestoApp>(&m_shell, std::move(args), (m_folder.Path() / "bin" / "kesto").string());
    EXPECT_TRUE(m_app->InitInstance());
    m_app->SetWindowKinds(&m_windows);
    return *m_app;
  }
  // Besides filling in the check and enabled state, the update can correct the open flags to match
  // the windows. Calling it is therefore a step of a test with effects of its own, not just a
  // query.
  CCmdUI Update(UINT id) {
    CCmdUI cmd(id);
    EXPECT_TRUE(m_app->GetMainFrame()->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &cmd)) << id;
    return cmd;
  }
  void Run(UINT id) { EXPECT_TRUE(m_app->GetMainFrame()->OnCmdMsg(id, CN_COMMAND, nullptr)) << id; }
  // Moves the log out and leaves it empty, so each comparison covers only the calls made since the
  // previous one.
  std::vector<std::string> TakeCalls() { return std::exchange(m_windows.calls, {}); }

  testing::ConfigFolder m_folder;
  testing::FakeShell m_shell;
  testing::FakeLogLibrary m_library;
  testing::ScopedLogLibrary m_installed{&m_library};
  ScriptedPrompt m_prompt;
  ScriptedWindows m_windows;
  std::unique_ptr<CKestoApp> m_app;
};

// With no scene document, the first press goes through OpenDocument rather than NewFrame. That
// also creates the scene graph's frame, so the second press finds a visible window and hides it.
TEST_F(WindowCommandsTest, SceneGraphTwiceWithoutADocumentOpensOneAndThenHidesItsWindow) {
  CKestoApp& app = StartApp();
  m_windows.document = false;
  m_windows.frames.clear();
  Run(kSceneGraphCommand);
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"open scene graph"}));
  EXPECT_TRUE(app.GetWindowFlags().sceneGraph);
  EXPECT_EQ(Update(kSceneGraphCommand).check, 1);
  Run(kSceneGraphCommand);
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"hide scene graph"}));
  EXPECT_FALSE(app.GetWindowFlags().sceneGraph);
  EXPECT_EQ(Update(kSceneGraphCommand).check, 0);
  // A third press shows the hidden window again rather than making a second one.
  Run(kSceneGraphCommand);
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"show scene graph"}));
}

// Each view kind on an open scene document: made when missing, hidden, shown; a window that went
// away clears its flag so the next press makes a new one.
TEST_F(WindowCommandsTest, ViewKindsAreMadeHiddenShownAndFollowClosedWindows) {
  const struct {
    UINT id;
    WindowKind kind;
    const char* name;
    // A pointer to member lets one loop read a different flag of the same structure for each case.
    bool WindowOpenFlags::*flag;
  } cases[] = {
      {UINT(kSceneGraphCommand), WindowKind::SceneGraph, "scene graph", &WindowOpenFlags::sceneGraph},
      {UINT(kTimeLineCommand), WindowKind::TimeLine, "time line", &WindowOpenFlags::timeLine},
      {kSceneTreeCommand, WindowKind::SceneTree, "scene tree", &WindowOpenFlags::sceneTree},
      {kKeyFrameGraphCommand, WindowKind::KeyFrameGraph, "key frame", &WindowOpenFlags::keyFrameGraph},
  };
  CKestoApp& app = StartApp();
  m_windows.document = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Earlier cases share the same app and windows, so this kind's frame is removed and the log
    // emptied before its own sequence starts.
    m_windows.frames.erase(c.kind);
    TakeCalls();
    // A set flag without a window (a first run's flags) is cleared by the update.
    EXPECT_TRUE(Update(c.id).enabled);
    EXPECT_EQ(Update(c.id).check, 0);
    Run(c.id);
    std::vector<std::string> calls = TakeCalls();
    // Stops the test before calls[0] is read from an empty list. Only the first call is compared,
    // which leaves room for follow-up calls such as a tree refresh.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], std::string("new ") + c.name);
    EXPECT_TRUE(app.GetWindowFlags().*c.flag);
    Run(c.id);
    EXPECT_EQ(TakeCalls()[0], std::string("hide ") + c.name);
    EXPECT_FALSE(app.GetWindowFlags().*c.flag);
    Run(c.id);
    EXPECT_EQ(TakeCalls()[0], std::string("show ") + c.name);
    // The operator closes the window: the flag follows, and the next press makes a new one.
    m_windows.frames.erase(c.kind);
    EXPECT_EQ(Update(c.id).check, 0);
    // Read after the update above, since the update is what notices the missing frame and clears
    // the flag. A press would otherwise start from a flag that is still set.
    EXPECT_FALSE(app.GetWindowFlags().*c.flag);
    Run(c.id);
    EXPECT_EQ(TakeCalls()[0], std::string("new ") + c.name);
    EXPECT_TRUE(app.GetWindowFlags().*c.flag);
  }
  // Without a scene document the four are disabled.
  m_windows.document = false;
  for (const auto& c : cases) EXPECT_FALSE(Update(c.id).enabled) << c.name;
}

// Unlike the scene graph, whose command opens a document when there is none, this command makes no
// call at all and leaves its flag clear.
TEST_F(WindowCommandsTest, KeyframeGraphWithoutASceneDocumentOpensNothing) {
  CKestoApp& app = StartApp();
  m_windows.document = false;
  m_windows.frames.clear();
  TakeCalls();
  Run(kKeyFrameGraphCommand);
  EXPECT_TRUE(TakeCalls().empty());
  EXPECT_FALSE(app.GetWindowFlags().keyFrameGraph);
}

TEST_F(WindowCommandsTest, PropertiesFollowTheirWindowAndOpenOneWhenNoneIsThere) {
  CKestoApp& app = StartApp();
  m_windows.document = true;
  m_windows.frames.erase(WindowKind::Properties);
  TakeCalls();
  // No properties document: unchecked, the flag cleared.
  EXPECT_EQ(Update(kPropertiesCommand).check, 0);
  EXPECT_FALSE(app.GetWindowFlags().properties);
  Run(kPropertiesCommand);
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"open properties"}));
  EXPECT_EQ(Update(kPropertiesCommand).check, 1);
  Run(kPropertiesCommand);
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"hide properties"}));
  // The operator shows the kept window again by other means: the check follows its visibility.
  m_windows.frames[WindowKind::Properties] = true;
  EXPECT_EQ(Update(kPropertiesCommand).check, 1);
  // The flag was cleared by the previous hide, yet this press hides again: the state follows the
  // frame's visibility and not the last press.
  Run(kPropertiesCommand);
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"hide properties"}));
  EXPECT_FALSE(app.GetWindowFlags().properties);
}

TEST_F(WindowCommandsTest, CanvasesShowAndHideTheCanvasFrame) {
  CKestoApp& app = StartApp();
  m_windows.document = true;
  m_windows.frames[WindowKind::Canvas] = true;
  TakeCalls();
  EXPECT_EQ(Update(kCanvasesCommand).check, 1);
  Run(kCanvasesCommand);
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"hide canvas"}));
  EXPECT_FALSE(app.GetWindowFlags().canvases);
  EXPECT_EQ(Update(kCanvasesCommand).check, 0);
  Run(kCanvasesCommand);
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"show canvas"}));
  // Without a canvas frame only the flag changes.
  m_windows.frames.erase(WindowKind::Canvas);
  // The previous press left the flag set, so this one clears it even though there is no frame to
  // hide.
  Run(kCanvasesCommand);
  EXPECT_TRUE(TakeCalls().empty());
  EXPECT_FALSE(app.GetWindowFlags().canvases);
}

// The two windows act as a pair here: toggling either one carries the other along. The pressed
// window is handled first, its partner second, and the trees are refreshed once at the end, after
// both have changed.
TEST_F(WindowCommandsTest, InAutomationsInterfaceTheTimeLineFollowsTheSceneGraph) {
  CKestoApp& app = StartApp({"-FORCESERVER"});
  ASSERT_TRUE(app.IsAutomationUI());
  m_windows.document = true;
  m_windows.frames.erase(WindowKind::SceneGraph);
  m_windows.frames.erase(WindowKind::TimeLine);
  TakeCalls();
  Run(kSceneGraphCommand);
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"new scene graph", "new time line", "refresh trees"}));
  EXPECT_TRUE(app.GetWindowFlags().timeLine);
  Run(kTimeLineCommand);
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"hide time line", "hide scene graph", "refresh trees"}));
  EXPECT_FALSE(app.GetWindowFlags().sceneGraph);
  EXPECT_FALSE(app.GetWindowFlags().timeLine);
}

TEST_F(WindowCommandsTest, OutsideAutomationTheTwoAreIndependent) {
  CKestoApp& app = StartApp();
  ASSERT_FALSE(app.IsAutomationUI());
  m_windows.document = true;
  m_windows.frames.erase(WindowKind::SceneGraph);
  m_windows.frames.erase(WindowKind::TimeLine);
  TakeCalls();
  Run(kSceneGraphCommand);
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"new scene graph"}));
  // The update also corrects the time line's flag to the absent window, so the zero holds whatever
  // flag the startup left.
  EXPECT_EQ(Update(kTimeLineCommand).check, 0);  // untouched: no time line was made
}

TEST_F(WindowCommandsTest, BrowsersNeedTheirTemplateOpenAFirstOneAndThenShowAndHide) {
  CKestoApp& app = StartApp();
  EXPECT_FALSE(Update(kBrowsersCommand).enabled) << "no browser template";
  EXPECT_FALSE(Update(kFileNewBrowserCommand).enabled);
  // Run expects the command to be handled even though its menu item is disabled. The handler has
  // to check for the template itself, because a command can arrive by a route other than the menu.
  Run(kBrowsersCommand);
  EXPECT_FALSE(app.GetWindowFlags().browser);
  EXPECT_TRUE(TakeCalls().empty());

  m_windows.templates[WindowKind::Browser] = true;
  EXPECT_TRUE(Update(kBrowsersCommand).enabled);
  Run(kBrowsersCommand);
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"new document browser"});
  EXPECT_TRUE(app.GetWindowFlags().browser);
  EXPECT_EQ(Update(kBrowsersCommand).check, 1);
  // Hiding leaves the browser document counted, which is why the press after this one shows the
  // browser instead of opening another.
  Run(kBrowsersCommand);
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"hide browser"});
  Run(kBrowsersCommand);
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"show browser"});
  // The last browser closed by the operator: the flag follows at the next update.
  m_windows.documents.erase(WindowKind::Browser);
  // The scripted frame entry is still there and visible; only the document count went away. The
  // browser check therefore goes by the count of open documents, not by the frame.
  EXPECT_EQ(Update(kBrowsersCommand).check, 0);
  Run(kFileNewBrowserCommand);
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"new document browser"});
}

TEST_F(WindowCommandsTest, TemplateUpdateClipControlAndItvOpenTheirWindows) {
  StartApp();
  // Without a scene document a template-update document opens; with one, its frame is made or shown.
  Run(kTemplateUpdateCommand);
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"new document template update"});
  // The command has just run, yet the item is disabled: its enabled state depends on whether the
  // scene takes a template update, which is false until the next step.
  EXPECT_FALSE(Update(kTemplateUpdateCommand).enabled);
  m_windows.templateFields = true;
  EXPECT_TRUE(Update(kTemplateUpdateCommand).enabled);
  m_windows.document = true;
  m_windows.frames.erase(WindowKind::TemplateUpdate);
  Run(kTemplateUpdateCommand);
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"new template update"});
  m_windows.frames[WindowKind::TemplateUpdate] = false;
  Run(kTemplateUpdateCommand);
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"show template update"});

  // The clip control panel: the open one closes, a new one opens; always enabled.
  EXPECT_TRUE(Update(kClipControlCommand).enabled);
  Run(kClipControlCommand);
  // The close is sent although no panel was open at this point, so it has to be harmless when
  // there is nothing to close. It comes first so that the new panel is not closed with the old
  // one.
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"close clip", "new document clip"}));

  // Without the interactive-TV template nothing opens and the item is disabled.
  EXPECT_FALSE(Update(kItvEventCommand).enabled);
  Run(kItvEventCommand);
  EXPECT_TRUE(TakeCalls().empty());
  m_windows.templates[WindowKind::ItvEvent] = true;
  Run(kItvEventCommand);
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"new document itv"});
}

TEST_F(WindowCommandsTest, ASecondNewPlaylistWhileOneIsOpenOnlyStopsIt) {
  CKestoApp& app = StartApp();
  int stops = 0;
  app.ToolServices().postPlaylistStop = [&] { ++stops; };
  // Returning false reports that the playlist documents did not close, which makes the second
  // press give up before it forgets the file name or opens a document.
  app.ToolServices().closePlaylistDocuments = [] { return false; };  // the open playlist stays
  Run(kFileNewPlaylistCommand);
  // The file name is forgotten before the document is made, so the new playlist does not start
  // with the previous one's name.
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"forget playlist file", "new document playlist"}));
  EXPECT_TRUE(app.GetWindowFlags().playlist);
  Run(kToolsPlaylistCommand);
  EXPECT_TRUE(TakeCalls().empty()) << "no second playlist";
  EXPECT_EQ(stops, 2) << "each press stops the playlist first";
  // Without a playlist template the flag is cleared.
  m_windows.templates.erase(WindowKind::Playlist);
  m_windows.documents.erase(WindowKind::Playlist);
  Run(kFileNewPlaylistCommand);
  // The flag was set by the first press and survived the refused one. It is cleared here because
  // no playlist can be made any more.
  EXPECT_FALSE(app.GetWindowFlags().playlist);
  EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(WindowCommandsTest, NewCanvasStartsAnEmptySceneOnTheChannelOrANewDocument) {
  CKestoApp& app = StartApp();
  const struct {
    const char* what;
    bool document, channelManager;
    std::vector<std::string> calls;
  } cases[] = {
      {"on air on a channel", true, true, {"new scene on channel", "reset find", "forget playout menus"}},
      {"a document without channels", true, false, {"clear scene", "reset find", "forget playout menus"}},
      {"no document", false, true,
       {"open canvas", "new scene graph", "new scene tree", "new time line", "activate canvas full", "reset find",
        "forget playout menus"}},
  };
  // Each case sets both conditions afresh, since the last one changes `document` by opening the
  // canvas. That change is also what lets the three view frames be made afterwards: NewFrame
  // refuses without a document, so the canvas has to come first.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m_windows.document = c.document;
    m_windows.channelManager = c.channelManager;
    if (!c.document) {
      // A first run's flags are set, the key-frame graph's is not: the new canvas brings the windows
      // of the set flags, in their order.
      m_windows.frames.clear();
    }
    TakeCalls();
    Run(kFileNewCommand);
    EXPECT_EQ(TakeCalls(), c.calls);
  }
  EXPECT_FALSE(app.GetWindowFlags().keyFrameGraph);
  // The toolbar's New Canvas clears the open scene.
  m_windows.document = true;
  Run(kNewCanvasButtonCommand);
  // A channel manager is still present from the last loop case, yet no scene is started on the
  // channel and neither the find state nor the playout menus are reset. This button takes a
  // shorter path than New.
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"clear scene"});
}

TEST_F(WindowCommandsTest, ShowBasicWindowsOnlyHidesThenShowsAndTheFlagsFollowThePreferences) {
  CKestoApp& app = StartApp();
  ASSERT_NE(app.GetPreferences(), nullptr);
  // The preferences are set before the first press because that press is what reads them into the
  // main frame's table.
  app.GetPreferences()->SetInt("TIMELINE", 1);
  app.GetPreferences()->SetInt("PROPERTIES", 0);
  ASSERT_FALSE(app.IsBasicWindowsOnly());
  Run(kBasicWindowsCommand);
  EXPECT_TRUE(app.IsBasicWindowsOnly());
  EXPECT_EQ(Update(kBasicWindowsCommand).check, 1);
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"hide non-basic keeping time line"});
  EXPECT_TRUE(app.GetWindowFlags().timeLine);
  EXPECT_FALSE(app.GetWindowFlags().properties);
  Run(kBasicWindowsCommand);
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"show non-basic keeping time line"});
}

TEST_F(WindowCommandsTest, ShowBasicWindowsOnlyKeepsTheMainFramesCopyUntilTheWindowsPageIsSaved) {
  CKestoApp& app = StartApp();
  app.GetPreferences()->SetInt("TIMELINE", 1);
  // Two presses return the mode to off, and the first of them has already taken the table with the
  // time line kept. The log is then dropped, as only later presses matter.
  Run(kBasicWindowsCommand);
  Run(kBasicWindowsCommand);
  TakeCalls();
  // A preference changed elsewhere does not reach the main frame's table ...
  app.GetPreferences()->SetInt("TIMELINE", 0);
  app.GetPreferences()->SetInt("MACROS", 1);
  Run(kBasicWindowsCommand);
  // The preference is 0 by now, but the table still holds the 1 from the first press, so the time
  // line is kept.
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"hide non-basic keeping time line"});
  Run(kBasicWindowsCommand);
  TakeCalls();
  // ... until the Windows page's save copies the flags.
  app.GetMainFrame()->CopyBasicWindowFlags();
  EXPECT_FALSE(app.GetMainFrame()->GetBasicWindowFlags().timeLine);
  EXPECT_TRUE(app.GetMainFrame()->GetBasicWindowFlags().macros);
  Run(kBasicWindowsCommand);
  // After the copy the table has the time line off, so the suffix disappears. The macros keep is
  // on but does not show in the log, hence the separate check of the flags above.
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"hide non-basic"});
}

TEST_F(WindowCommandsTest, CascadeAndTileAreDisabledInAutomationsInterface) {
  StartApp();
  EXPECT_TRUE(Update(kWindowCascadeCommand).enabled);
  EXPECT_TRUE(Update(kWindowTileCommand).enabled);
  // The interface mode comes from the start arguments, so a second app is needed. The first is
  // detached from the windows, exited and destroyed before the second starts, because both use the
  // same shell and folder.
  m_app->SetWindowKinds(nullptr);
  m_app->ExitInstance();
  m_app.reset();
  StartApp({"-FORCESERVER"});
  EXPECT_FALSE(Update(kWindowCascadeCommand).enabled);
  EXPECT_FALSE(Update(kWindowTileCommand).enabled);
}

TEST_F(WindowCommandsTest, RestoringALayoutOpensClosesAndPlacesWindowsAsItsRecordsSay) {
  CKestoApp& app = StartApp();
  m_windows.document = true;
  // The program knows the time line window only.
  app.ToolServices().layoutWindowState = [this](const LayoutWindowDescriptor& window) -> std::optional<bool> {
    auto it = m_windows.frames.find(WindowKind::TimeLine);
    if (window.name != kTimeLineRecord || it == m_windows.frames.end()) return std::nullopt;
    return it->second;
  };
  std::vector<std::string> placed;
  app.ToolServices().restoreLayoutPlacement = [&](const LayoutWindowDescriptor& window) { placed.push_back(window.name); };
  Run(kTimeLineCommand);
  ASSERT_TRUE(m_windows.IsFrameVisible(WindowKind::TimeLine));
  // Records left from startup would count as windows of the saved layout and be opened, so the
  // test begins from a layout that names none of these.
  for (const char* name : {kTimeLineRecord, kSceneGraphRecord, kSceneTreeRecord, kCanvasRecord, kKeyFrameRecord}) {
    RegDeleteTree(HKEY_CURRENT_USER, SectionPath(name));
  }
  TakeCalls();

  // A layout without "Time Line" closes the open time line.
  app.RestoreWindowLayout();
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"hide time line", "refresh trees"}));
  EXPECT_TRUE(placed.empty());
  // One with it opens the window; an open one is placed from its record.
  ASSERT_TRUE(SavePlacementRecord(kTimeLineRecord, RECT{100, 600, 700, 800}, kShowNormal));
  app.RestoreWindowLayout();
  // The time line was hidden by the previous restore, not destroyed, so it is shown rather than
  // made anew. Its placement then follows from the record.
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"show time line", "refresh trees"}));
  EXPECT_EQ(placed, std::vector<std::string>{kTimeLineRecord});
  // A record whose window was hidden at the save counts as no window.
  ASSERT_TRUE(SavePlacementRecord(kTimeLineRecord, RECT{100, 600, 700, 800}, kShowHidden));
  app.RestoreWindowLayout();
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"hide time line", "refresh trees"}));

  // A saved browser count of 2 with three browsers open keeps two.
  m_windows.templates[WindowKind::Browser] = true;
  m_windows.documents[WindowKind::Browser] = 3;
  WriteLayoutTotal("Total Browser", 2);
  // With both the record and the frame gone, the time line needs no action, and the next restore
  // logs only what concerns the browsers.
  RegDeleteTree(HKEY_CURRENT_USER, SectionPath(kTimeLineRecord));
  m_windows.frames.erase(WindowKind::TimeLine);
  app.RestoreWindowLayout();
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"keep 2 browser"});
  EXPECT_EQ(m_windows.DocumentCount(WindowKind::Browser), 2);
  EXPECT_TRUE(app.GetWindowFlags().browser);
  // None saved: every browser closes.
  WriteLayoutTotal("Total Browser", 0);
  app.RestoreWindowLayout();
  // A saved total of 0 takes the close path instead of keeping 0 documents, so the frames go too
  // and the browser flag is cleared.
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"close browser"});
  EXPECT_FALSE(app.GetWindowFlags().browser);
}

// F4: the window in front gets its place back and comes forward; F3 and F8 find theirs by name.
TEST_F(WindowCommandsTest, TheActivationKeysReachTheirLayoutWindows) {
  CKestoApp& app = StartApp();
  std::vector<std::string> calls;
  std::string front;  // the layout window in front, none when empty
  // The result points into the caller's list, so it is valid only as long as that list is. Null
  // stands for no layout window in front.
  app.ToolServices().currentLayoutWindow =
      [&](const std::vector<LayoutWindowDescriptor>& windows) -> const LayoutWindowDescriptor* {
    for (const LayoutWindowDescriptor& window : windows)
      if (window.name == front) return &window;
    return nullptr;
  };
  app.ToolServices().restoreLayoutPlacement = [&](const LayoutWindowDescriptor& w) { calls.push_back("place " + w.name); };
  app.ToolServices().activateViewFrame = [&](const LayoutWindowDescriptor& w) {
    calls.push_back("activate " + w.name);
    return true;
  };
  struct Case {
    UINT id;
    const char* front;
    std::vector<std::string> expected;
  };
  // The first key restores the place before it activates, and does nothing when no window is in
  // front. The other two go straight to their named window without placing it, whichever window is
  // in front, as the last case shows with the time line there.
  const Case cases[] = {
      {kShowCurrentPaneCommand, kTimeLineRecord, {std::string("place ") + kTimeLineRecord, std::string("activate ") + kTimeLineRecord}},
      {kShowCurrentPaneCommand, "Property Sheet", {"place Property Sheet", "activate Property Sheet"}},
      {kShowCurrentPaneCommand, "", {}},
      {kActivateSceneGraphCommand, "", {"activate Scene Graph"}},
      {kActivateSceneTreeCommand, kTimeLineRecord, {"activate Scene Tree"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.id << " " << c.front);
    front = c.front;
    calls.clear();
    // Run also demands that the command be reported as handled in the case where nothing is in
    // front and no service is called.
    Run(c.id);
    EXPECT_EQ(calls, c.expected);
  }
  front.clear();
  // The direct call reports failure in the same situation, so a caller can tell that no window was
  // brought forward.
  EXPECT_FALSE(app.ShowCurrentPane());
}

}  // namespace
}  // namespace kesto
