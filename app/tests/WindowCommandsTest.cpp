// The application's window toggles over a scripted set of windows: which frames are shown, hidden or
// made, and how the open flags and menu states follow the windows.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/KestoApp.h"
#include "app/tests/TestSupport.h"
#include "platform/Prompt.h"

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
  void ShowFrames(WindowKind kind, bool show) override {
    calls.push_back(std::string(show ? "show " : "hide ") + Name(kind));
    frames[kind] = show;
  }
  bool NewFrame(WindowKind kind) override {
    calls.push_back(std::string("new ") + Name(kind));
    if (!document || makeable.count(kind) == 0) return false;
    frames[kind] = true;
    return true;
  }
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

  static const char* Name(WindowKind kind) {
    switch (kind) {
      case WindowKind::Canvas: return "canvas";
      case WindowKind::SceneGraph: return "scene graph";
      case WindowKind::TimeLine: return "time line";
      case WindowKind::SceneTree: return "scene tree";
      case WindowKind::KeyFrameGraph: return "key frame";
      case WindowKind::Properties: return "properties";
    }
    return "?";
  }

  bool document = false;
  std::map<WindowKind, bool> frames;
  std::map<WindowKind, bool> makeable{{WindowKind::SceneGraph, true}, {WindowKind::TimeLine, true},
                                      {WindowKind::SceneTree, true}, {WindowKind::KeyFrameGraph, true}};
  std::vector<std::string> calls;
};

class WindowCommandsTest : public ::testing::Test {
protected:
  void SetUp() override { SetPrompt(&m_prompt); }
  void TearDown() override {
    if (m_app) m_app->SetWindowKinds(nullptr);
    SetPrompt(nullptr);
  }

  CKestoApp& StartApp(std::vector<std::string> args = {}) {
    m_app = std::make_unique<CKestoApp>(&m_shell, std::move(args), (m_folder.Path() / "bin" / "kesto").string());
    EXPECT_TRUE(m_app->InitInstance());
    m_app->SetWindowKinds(&m_windows);
    return *m_app;
  }
  CCmdUI Update(UINT id) {
    CCmdUI cmd(id);
    EXPECT_TRUE(m_app->GetMainFrame()->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &cmd)) << id;
    return cmd;
  }
  void Run(UINT id) { EXPECT_TRUE(m_app->GetMainFrame()->OnCmdMsg(id, CN_COMMAND, nullptr)) << id; }
  std::vector<std::string> TakeCalls() { return std::exchange(m_windows.calls, {}); }

  testing::ConfigFolder m_folder;
  testing::FakeShell m_shell;
  testing::FakeLogLibrary m_library;
  testing::ScopedLogLibrary m_installed{&m_library};
  ScriptedPrompt m_prompt;
  ScriptedWindows m_windows;
  std::unique_ptr<CKestoApp> m_app;
};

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
    m_windows.frames.erase(c.kind);
    TakeCalls();
    // A set flag without a window (a first run's flags) is cleared by the update.
    EXPECT_TRUE(Update(c.id).enabled);
    EXPECT_EQ(Update(c.id).check, 0);
    Run(c.id);
    std::vector<std::string> calls = TakeCalls();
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
    EXPECT_FALSE(app.GetWindowFlags().*c.flag);
    Run(c.id);
    EXPECT_EQ(TakeCalls()[0], std::string("new ") + c.name);
    EXPECT_TRUE(app.GetWindowFlags().*c.flag);
  }
  // Without a scene document the four are disabled.
  m_windows.document = false;
  for (const auto& c : cases) EXPECT_FALSE(Update(c.id).enabled) << c.name;
}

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
  Run(kCanvasesCommand);
  EXPECT_TRUE(TakeCalls().empty());
  EXPECT_FALSE(app.GetWindowFlags().canvases);
}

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
  EXPECT_EQ(Update(kTimeLineCommand).check, 0);  // untouched: no time line was made
}

}  // namespace
}  // namespace kesto
