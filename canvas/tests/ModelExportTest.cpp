// Saving the current 3D model element as a ".3do" object file from the canvas: the save dialog's
// settings, the overwrite question, the file read back as a model, and the cases that write nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "canvas/CanvasInsertHost.h"
#include "canvas/tests/AnsweringElementHost.h"
#include "canvas/tests/CanvasEditFixture.h"
#include "elements/3DObjectPrimitive.h"
#include "elements/WavefrontModel.h"

namespace kesto::canvas_testing {
namespace {

namespace fs = std::filesystem;

constexpr UINT kSaveAs = 41108;

// The save dialog answers with a path given by the test (none: Cancel) and keeps what it was shown.
class SaveDialogHost : public ICanvasInsertHost {
public:
  // Any other kind gets an empty folder, so asking for the wrong one shows up when the dialog's
  // start folder is compared.
  std::string GetAssetFolder(const std::string& kind) const override { return kind == "3D Objects" ? folder : ""; }
  bool RunSaveFileDialog(const CanvasSaveDialog& settings, std::string* path) override {
    // Recorded before the answer is looked at, so a cancelled dialog counts as shown too.
    shown.push_back(settings);
    if (!answer) return false;
    *path = *answer;
    return true;
  }
  std::string folder;
  std::optional<std::string> answer;
  std::vector<CanvasSaveDialog> shown;
};

// Binary mode keeps line ends as they are, so the comparison covers the file's exact content.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ModelExportTest : public CanvasEditFixture {
protected:
  void SetUp() override {
    CanvasEditFixture::SetUp();
    // A fatal failure in the base class only returns from its own SetUp. Without this check the
    // code below would go on with a view or graph that may not exist.
    if (HasFatalFailure()) return;
    // The process id and test name keep test processes that run at the same time out of each
    // other's folder.
    folder = fs::temp_directory_path() / ("kesto-model-export-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    canvas::SetInsertHost(&dialogs);
    canvas::SetElementHost(&questions);
    dialogs.folder = folder.string();
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the model that names it is loaded.
    std::ofstream(folder / "two.mtl") << "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n";
    // A unit square split into two groups of one triangle each, 1 2 3 and 1 3 4, with different
    // materials. A saved model must therefore read back with two triangles.
    std::ofstream(folder / "model.obj")
        << "mtllib two.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
           "g first\nusemtl red\nf 1 2 3\ng second\nusemtl blue\nf 1 3 4\n";
    EXPECT_TRUE(view->MakeCurrent());
    CPrimitive* model = Create3DObjectPrimitive((folder / "model.obj").string(), false, false);
    // Released before the assertion, so a failed load does not leave the context current.
    view->ReleaseCurrent(false);
    ASSERT_NE(model, nullptr);
    modelNode = new CNode(model, graph, true);
    modelNode->SetName("Logo");
    graph->AddNode(modelNode, nullptr, -1, true);
    Select(modelNode);
  }
  void TearDown() override {
    // Both hosts are members of this fixture, so the global pointers to them must be cleared
    // before it is destroyed.
    canvas::SetElementHost(nullptr);
    canvas::SetInsertHost(nullptr);
    CanvasEditFixture::TearDown();
    fs::remove_all(folder);
  }
  // The saved file read back as a model element: its triangle count (-1: not a model file).
  int32_t TrianglesIn(const fs::path& file) {
    std::unique_ptr<CPrimitive> read(Load3DObjectFile(file.string(), false, true));
    auto* model = dynamic_cast<C3DObjectPrimitive*>(read.get());
    // The cast gives null for a failed load as well as for another kind of element, so one test
    // covers both, along with an element that has no model data.
    if (!model || !model->GetModel()) return -1;
    EXPECT_EQ(model->GetTypeId(), TypeWavefront);
    return model->GetModel()->numtriangles;
  }

  fs::path folder;
  SaveDialogHost dialogs;
  AnsweringHost questions;
  CNode* modelNode = nullptr;
};

TEST_F(ModelExportTest, SavesTheModelAndAsksBeforeReplacingAFile) {
  dialogs.answer = (folder / "logo.3do").string();
  ASSERT_TRUE(Run(kSaveAs));
  ASSERT_EQ(dialogs.shown.size(), 1u);
  // Refers into the list of shown dialogs. Use it only before the next save, whose push_back may
  // move the entries.
  const CanvasSaveDialog& shown = dialogs.shown[0];
  EXPECT_EQ(shown.title, "Save Velmar 3DObject");
  EXPECT_EQ(shown.folder, folder.string());
  EXPECT_EQ(shown.fileName, "Logo");
  EXPECT_EQ(shown.filter, "3D Object files (*.3do)");
  EXPECT_EQ(shown.defaultExtension, "3do");
  EXPECT_TRUE(questions.asked.empty()) << "a new file is written without a question";
  EXPECT_EQ(TrianglesIn(*dialogs.answer), 2);

  struct Case {
    const char* name;
    bool yes;
    bool replaced;
  };
  const Case cases[] = {{"No keeps the file", false, false}, {"Yes replaces it", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each answer gets a file of its own, so the result of one case cannot influence the other.
    const fs::path existing = folder / (std::string(c.yes ? "yes" : "no") + ".3do");
    std::ofstream(existing) << "an older file";
    dialogs.answer = existing.string();
    questions.yes = c.yes;
    questions.asked.clear();
    ASSERT_TRUE(Run(kSaveAs));
    EXPECT_EQ(questions.asked, std::vector<std::string>{"Overwrite " + existing.string() + "?"});
    if (c.replaced) {
      EXPECT_EQ(TrianglesIn(existing), 2);
    } else {
      EXPECT_EQ(ReadAll(existing), "an older file");
    }
    EXPECT_FALSE(fs::exists(existing.string() + ".part")) << "no temporary file is left behind";
  }
  EXPECT_TRUE(host.messages.empty());
}

// Covers a target whose parent folder does not exist and a target that is itself a folder. Both
// must end in the same message.
TEST_F(ModelExportTest, AFileThatCannotBeWrittenIsReportedAndLeavesNothing) {
  struct Case {
    const char* name;
    fs::path path;
  };
  const Case cases[] = {{"missing folder", folder / "missing" / "logo.3do"},
                        {"folder in the way", folder}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.messages.clear();
    // Agrees to any overwrite question, so a refusal cannot be the reason that nothing is written.
    questions.yes = true;
    dialogs.answer = c.path.string();
    ASSERT_TRUE(Run(kSaveAs));
    EXPECT_EQ(host.messages, std::vector<std::string>{"Couldn't create the file!"});
    EXPECT_FALSE(fs::exists(c.path.string() + ".part"));
  }
  // Saving must not create the parent folder on its own.
  EXPECT_FALSE(fs::exists(folder / "missing"));
  EXPECT_TRUE(fs::is_directory(folder)) << "a folder of that name is not replaced";
}

TEST_F(ModelExportTest, NothingIsSavedWithoutAModelAMainFrameOrAChosenFile) {
  dialogs.answer = (folder / "never.3do").string();
  struct Case {
    const char* name;
    bool model;
    bool mainFrame;
    bool cancel;
    // Expected number of dialogs: the first two cases must end before the dialog opens, while
    // Cancel needs it to open once.
    size_t dialogs;
  };
  const Case cases[] = {{"another kind of element", false, true, false, 0},
                        {"no main frame", true, false, false, 0},
                        {"Cancel", true, true, true, 1}};
  CNode* square = AddSquare("Square", 0.0, 0.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.shown.clear();
    host.mainFrame = c.mainFrame;
    Select(c.model ? modelNode : square);
    // An empty answer stands for Cancel, so the path is kept here and put back after the run for
    // any case that follows.
    std::optional<std::string> answer = dialogs.answer;
    if (c.cancel) dialogs.answer.reset();
    Run(kSaveAs);
    dialogs.answer = answer;
    EXPECT_EQ(dialogs.shown.size(), c.dialogs);
    EXPECT_FALSE(fs::exists(folder / "never.3do"));
  }
  EXPECT_TRUE(host.messages.empty());
}

}  // namespace
}  // namespace kesto::canvas_testing
