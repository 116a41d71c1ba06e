/*
 * Builds a canvas over a fake window, makes one named scene with its record, and puts that record
 * on the canvas through the memory channel. SetUp first runs the base fixture, then installs the
 * texture manager, object makers and main-frame check that the scene relies on. These are set
 * through global setters, so TearDown clears them before the base is taken down. A derived fixture
 * that overrides either method has to call this one too.
 */
#pragma once
// A 64 x 48 canvas whose memory channel shows one empty scene, with the scene and node object makers
// installed and a scratch folder of the test's own: the stage of the tests that capture and load
// pictures through element objects.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "automation/NodeProxy.h"
#include "automation/SceneProxy.h"
#include "canvas/tests/CanvasFixture.h"
#include "gl_resources/textures/TextureManager.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"

namespace kesto::canvas_testing {

constexpr int32_t kCanvasWidth = 64;
constexpr int32_t kCanvasHeight = 48;

class SceneCanvasFixture : public CanvasFixture {
protected:
  explicit SceneCanvasFixture(const char* sceneName) : m_sceneName(sceneName) {}

  void SetUp() override {
    CanvasFixture::SetUp();
    // A fatal assertion in the base only returns from the base's SetUp, so without this test the
    // steps below would run on a half-built canvas.
    if (HasFatalFailure()) return;
    window = std::make_unique<FakeViewWindow>(kCanvasWidth, kCanvasHeight);
    SetTextureManager(&pool);
    CreateCanvas();
    RepointCanvasObjects(view.get());
    InstallSceneProxyMaker();
    InstallNodeObjectMaker();
    SetMainFrameCheck([] { return true; });
    graph = new CSceneGraph(false, document.get());
    graph->SetName(m_sceneName);
    const SceneRaster raster{kCanvasWidth, kCanvasHeight, 1, 1, 0, 0, 30.0f};
    auto* record = new CSceneElements(graph, raster, raster);
    record->SetName(m_sceneName);
    graph->SetRecord(record);
    graph->SetChannel(memory->GetNodeChannel());
    record->SetFrameBuffer(memory->GetNodeChannel());
    memory->PutSceneOnCanvas(record, "", false);
    ASSERT_EQ(document->GetSceneGraph(), graph);
    // Scene name, process id and test name together keep test processes running side by side out
    // of each other's folder.
    folder = std::filesystem::temp_directory_path() /
             ("kesto-" + std::string(m_sceneName) + "-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }

  void TearDown() override {
    RemoveNodeObjectMaker();
    CSceneGraph::SetProxyMaker(nullptr);
    SetMainFrameCheck(nullptr);
    RepointCanvasObjects(nullptr);
    SetTextureManager(nullptr);
    std::error_code ignored;
    // The error_code form reports a failed removal instead of throwing, so the base TearDown still
    // runs.
    std::filesystem::remove_all(folder, ignored);
    CanvasFixture::TearDown();
  }

  CTextureManager pool;
  CSceneGraph* graph = nullptr;
  std::filesystem::path folder;

private:
  // Only the pointer is kept, so the text must outlive the fixture, as a string literal does.
  const char* m_sceneName;
};

}  // namespace kesto::canvas_testing
