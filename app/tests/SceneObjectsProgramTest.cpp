// The scene's own objects in the running program: a new canvas scene's camera and lights, scene
// settings that travel with a saved message, and Shift+Esc breaking an endless loop.

#include <gtest/gtest.h>

#include <QKeyEvent>

#include <filesystem>

#include "app/tests/RunningProgram.h"
#include "elements/CameraPrimitive.h"
#include "elements/LightPrimitive.h"
#include "elements/LoopPrimitive.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scene/TransformEvent.h"
#include "scripting/MessagePropertyFile.h"

namespace kesto::testing {
namespace {

class SceneObjectsProgram : public RunningProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-scene-objects"); }
  CSceneGraph* Graph() { return Document().GetSceneGraph(); }
};

TEST_F(SceneObjectsProgram, NewCanvasSceneHasItsCameraGlobalLightAndLightOne) {
  CSceneGraph* graph = Graph();
  ASSERT_NE(graph, nullptr);
  CNode* camera = graph->GetCameraNode();
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->GetName(), "Camera");
  EXPECT_NE(dynamic_cast<CPerspectiveCameraPrimitive*>(camera->GetPrimitive()), nullptr);
  // Index 0 is the global light and the numbered lights start at 1. The global light can be
  // reached as a node and as an element, and both ways must give the same primitive.
  CNode* global = graph->GetLightNode(0);
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(global->GetName(), "Global Light");
  EXPECT_EQ(graph->GetGlobalLightElement(), global->GetPrimitive());
  EXPECT_NE(dynamic_cast<CGlobalLightPrimitive*>(global->GetPrimitive()), nullptr);
  CNode* first = graph->GetLightNode(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetName(), "Light 1");
  EXPECT_EQ(first->GetPrimitive()->GetTypeId(), TypePositionalLight);
  // Light 1 is present in a new scene but switched off.
  EXPECT_FALSE(first->GetPrimitive()->IsActive());
  // The scene's settings are kept: they live on its global light.
  Variant mode;
  EXPECT_TRUE(graph->GetSceneProperty("Rendering Mode", mode));
  EXPECT_TRUE(graph->SetSceneProperty("_OSG Message Name", Variant("Weather")));
}

TEST_F(SceneObjectsProgram, SavedMessageReadsBackWithItsRenamedTransitionAndSceneName) {
  CSceneGraph* graph = Graph();
  ASSERT_NE(graph, nullptr);
  ASSERT_TRUE(graph->SetSceneProperty("_OSG Message Name", Variant("Weather")));
  ASSERT_NE(graph->AddTransition("Wipe In", false), nullptr);
  // Renaming before the save means the file has to carry the new name; the old one must be gone
  // after reading.
  ASSERT_TRUE(graph->RenameTransition("Wipe In", "Slide In"));
  const std::string saved = (m_folder.Path() / "settings.kst").string();
  ASSERT_TRUE(Document().OnSaveDocument(saved));
  // Checks the property section in the file itself, so a failure here points to the writing and a
  // later one to the reading.
  ASSERT_TRUE(MessageSections::Find(saved, kPropertySectionGuid).has_value());

  // A failed open need not have raised a prompt, so the text is taken only when there is one;
  // front() on an empty list is undefined.
  ASSERT_TRUE(Document().OnOpenDocument(saved)) << (m_prompt.Asked().empty() ? "" : m_prompt.Asked().front().text);
  // The graph is fetched again because opening a document may replace it; the earlier pointer is
  // not used past this point.
  CSceneGraph* read = Graph();
  ASSERT_NE(read, nullptr);
  Variant name;
  ASSERT_TRUE(read->GetSceneProperty("_OSG Message Name", name));
  EXPECT_EQ(name.Str(), "Weather");
  EXPECT_TRUE(read->GetTransitions()->HasName("Slide In"));
  EXPECT_FALSE(read->GetTransitions()->HasName("Wipe In"));
  EXPECT_NE(read->GetCameraNode(), nullptr);
  EXPECT_NE(read->GetGlobalLightElement(), nullptr);
  // The streamed text is evaluated only when the check fails, and then the list has at least one
  // entry.
  EXPECT_TRUE(m_prompt.Asked().empty()) << m_prompt.Asked().front().text;
}

TEST_F(SceneObjectsProgram, ShiftEscapeThroughTheUserInterfaceBreaksAnEndlessLoop) {
  // The break state is shared by the whole process, so anything left armed is used up first. After
  // that, the single Arm below is all that the key events can act on.
  while (LoopBreak::HandleKey(true, true)) {}
  LoopBreak::Arm();
  QWidget* window = m_shell->GetMainWindow();
  ASSERT_NE(window, nullptr);
  QKeyEvent plain(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // sendEvent delivers synchronously and does not take ownership, so the events can live on the
  // stack and the state can be checked straight away.
  QCoreApplication::sendEvent(window, &plain);
  EXPECT_TRUE(LoopBreak::IsArmed());
  // Escape without Shift and Shift with another key each leave the loop armed; only the two
  // together break it.
  QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier);
  QCoreApplication::sendEvent(window, &other);
  EXPECT_TRUE(LoopBreak::IsArmed());
  QKeyEvent shifted(QEvent::KeyPress, Qt::Key_Escape, Qt::ShiftModifier);
  QCoreApplication::sendEvent(window, &shifted);
  EXPECT_FALSE(LoopBreak::IsArmed());
}

}  // namespace
}  // namespace kesto::testing
