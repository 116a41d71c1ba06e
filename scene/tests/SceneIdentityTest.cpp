/*
 * Checks how a scene's name, description, flags and priority travel between its members, its
 * stored properties and the owner or document that reacts to a change. The tests share one fixture
 * holding a scene and the record built around it. SyncSceneProperties(true) takes members to
 * properties and SyncSceneProperties(false) takes them back, so a test sets one side, syncs and
 * reads the other. Owners and channels are locals of a test, so they are detached before the test
 * body ends, while the record is still alive.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SceneGraphFakes.h"
#include "scene/Node.h"
#include "scene/SceneElements.h"
#include "scene/TemplateMatch.h"

namespace kesto::testing {
namespace {

// An owner that logs how the record went out and came back around a change.
class ReRegisteringManager : public FakeManager {
public:
  explicit ReRegisteringManager(bool output) : FakeManager(output) {}
  // The change runs between the two entries, and the name is read after it, so "add Weather"
  // proves that the new name was in place before the record went back.
  void ReRegister(CSceneElements* record, const std::function<void()>& change) override {
    log.push_back("remove");
    change();
    log.push_back("add " + record->GetSceneGraph()->GetName());
  }
  std::vector<std::string> log;
};

// The members are destroyed in reverse order, so the record goes before the services guard. The
// scene is held by a plain pointer and the fixture has no delete of its own for it.
struct IdentityScene : ::testing::Test {
  IdentityScene() {
    scene = new CSceneGraph(true, nullptr);
    record = std::make_unique<CSceneElements>(scene, SceneRaster{}, SceneRaster{});
  }
  // The result of the lookup is dropped, so a missing property comes back as the Variant that was
  // passed in, still in its initial state.
  Variant Get(const std::string& name) {
    Variant v;
    scene->GetSceneProperty(name, v);
    return v;
  }
  SceneServicesGuard services;
  CSceneGraph* scene = nullptr;
  std::unique_ptr<CSceneElements> record;
};

TEST_F(IdentityScene, StoredAndReadThroughTheSceneProperties) {
  scene->SetName("Weather");
  scene->SetDescription("Tonight");
  scene->SetPersistent(true);
  scene->SetReplaceable(true);
  scene->SetScenePriority(5);
  record->SetSwapUpdatePriority(true);
  scene->SyncSceneProperties(true);
  // Flags are stored as the integer 1, not as a boolean. The key spellings are the ones the
  // properties are stored under, so they must stay as they are.
  EXPECT_EQ(Get("_OSG Message Name"), Variant("Weather"));
  EXPECT_EQ(Get("_OSG Message Description"), Variant("Tonight"));
  EXPECT_EQ(Get("_OSG Persistant"), Variant(int32_t(1)));
  EXPECT_EQ(Get("_OSG Replacable"), Variant(int32_t(1)));
  EXPECT_EQ(Get("_OSG Scene Priority"), Variant(int32_t(5)));
  EXPECT_EQ(Get("_Swap Update Priority"), Variant(int32_t(1)));
  EXPECT_EQ(Get("_Active Transition"), Variant("Default"));

  // Read back: a flag holding 2 is off, a missing description is "Untitled".
  ASSERT_TRUE(scene->SetSceneProperty("_OSG Persistant", Variant(int32_t(2))));
  ASSERT_TRUE(scene->RemoveSceneProperty("_OSG Message Description"));
  // Turned off in the member while the property still holds 1, so the true expected at the end can
  // come only from reading back.
  record->SetSwapUpdatePriority(false);
  scene->SyncSceneProperties(false);
  EXPECT_EQ(scene->GetName(), "Weather");
  EXPECT_EQ(scene->GetDescription(), "Untitled");
  EXPECT_FALSE(scene->IsPersistent());
  EXPECT_TRUE(scene->IsReplaceable());
  EXPECT_EQ(scene->GetScenePriority(), 5);
  EXPECT_TRUE(record->GetSwapUpdatePriority());
}

TEST_F(IdentityScene, APropertySetDirectlyIsKeptWhenTheSceneIsSaved) {
  ASSERT_TRUE(scene->SetSceneProperty("_OSG Message Name", Variant("Sport")));
  ASSERT_TRUE(scene->SetSceneProperty("_OSG Scene Priority", Variant(int32_t(2))));
  // The direct writes left the scene's own values behind. Saving must take "Sport" and 2 over into
  // the scene rather than overwrite them with its older name and priority.
  scene->SyncSceneProperties(true);
  EXPECT_EQ(Get("_OSG Message Name"), Variant("Sport"));
  EXPECT_EQ(scene->GetName(), "Sport");
  EXPECT_EQ(scene->GetScenePriority(), 2);
}

TEST_F(IdentityScene, CanvasSideOwnerSortsTheRecordAnew) {
  ReRegisteringManager canvas(false), output(true);
  record->SetOwner(&canvas);
  scene->SetName("Weather");
  scene->SetName("WEATHER");  // a change of case only is none
  EXPECT_EQ(scene->GetName(), "Weather");
  scene->SetScenePriority(4);
  scene->SetScenePriority(4);  // unchanged
  scene->SetPersistent(true);
  // Three pairs for five setter calls: the first name, the priority 4 and the persistent flag each
  // re-register the record, while the name differing in case and the repeated 4 add nothing.
  EXPECT_EQ(canvas.log, (std::vector<std::string>{"remove", "add Weather", "remove", "add Weather", "remove",
                                                  "add Weather"}));
  EXPECT_EQ(scene->GetActiveTransitionName(), "Default");
  // On the output side only the member changes: the play map keeps its order.
  record->SetOwner(&output);
  scene->SetScenePriority(1);
  EXPECT_EQ(scene->GetScenePriority(), 1);
  EXPECT_TRUE(output.log.empty());
  // Both managers end with this body, but the record lives on in the fixture and must not keep a
  // pointer to one.
  record->SetOwner(nullptr);
}

TEST_F(IdentityScene, UntouchedNewScene) {
  EXPECT_TRUE(scene->IsDefaultScene());
  CNode* camera = scene->GetCameraNode();
  ASSERT_NE(camera, nullptr);
  // A single key on the camera node is enough for the scene to stop counting as untouched.
  ASSERT_TRUE(camera->SetKey(XPosition, 10, 3.0, ModeLinear, true));
  EXPECT_FALSE(scene->IsDefaultScene());
}

TEST_F(IdentityScene, RenderingModeProperty) {
  struct Case {
    const char* value;
    int32_t mode;
  } cases[] = {{"Fast", 1}, {"Normal", 0}, {"Depth (2 Pass)", 2}, {"Fast/Fix Key", 4}, {"fast", -1}, {"", -1},
               {"Default", -1}};
  // The return value tells whether the property name was recognized, not whether the value was.
  // "fast" therefore returns true yet gives mode -1, the same as "Default", because the value is
  // compared with case.
  for (const Case& c : cases) {
    EXPECT_TRUE(scene->OnPropertyChanged("Rendering Mode", c.value));
    EXPECT_EQ(scene->GetRenderingMode(), c.mode) << c.value;
  }
  EXPECT_FALSE(scene->OnPropertyChanged("Other", "Fast"));
}

TEST_F(IdentityScene, PersistenceChangeRedrawsTheRecordsSceneTreeLine) {
  FakeDocument document;
  FakeChannel channel;
  channel.document = &document;
  scene->SetChannel(&channel);
  scene->SetPersistent(true);
  scene->SetPersistent(true);  // unchanged: nothing to redraw
  scene->SetScenePriority(2);
  // One entry for three setter calls: the repeated flag and the priority change must not ask for a
  // redraw.
  EXPECT_EQ(document.refreshedLines, std::vector<CSceneElements*>{record.get()});
  scene->SetChannel(nullptr);
}

// An element whose content holds a field bearing a link (as a text window's embedded picture does).
class FieldHolder : public FakeElement {
public:
  explicit FieldHolder(std::string link) : m_link(std::move(link)) {}
  // Reports the inner element and region 2, so a match on the content can be told from a match on
  // the node's own element, which gives region -1. A failed match leaves the result untouched.
  bool FindTemplateMatch(const std::string& bracedLink, TemplateMatch* match) override {
    if (bracedLink != m_link) return false;
    match->element = &inner;
    match->regionIndex = 2;
    return true;
  }
  FakeElement inner;

private:
  std::string m_link;
};

TEST_F(IdentityScene, TemplateFieldsAreFoundByTheirBracedLink) {
  auto* first = new FieldHolder("{A1}");
  CNode* firstNode = new CNode(first, scene, true);
  scene->AddNode(firstNode, nullptr, -1, true);
  auto* named = new FieldHolder("{B2}");
  named->SetName("{B2}");  // the node's own element bears the link too, and wins
  CNode* namedNode = new CNode(named, scene, true);
  scene->AddNode(namedNode, nullptr, -1, true);
  // Its name equals the link of the first node's field, yet "A1" must still resolve to the first
  // node. An element's own name wins within its node, not over a node added earlier.
  auto* later = new FakeElement();
  later->SetName("{A1}");
  scene->AddNode(new CNode(later, scene, true), nullptr, -1, true);

  // A missing brace on either side is supplied before the search: "A1", "{A1" and "{A1}" all look
  // for "{A1}", and "B2}" looks for "{B2}".
  struct Case {
    const char* link;
    CNode* node;
    CPrimitive* element;
    int32_t regionIndex;
  } cases[] = {{"A1", firstNode, &first->inner, 2},
               {"{A1}", firstNode, &first->inner, 2},
               {"{A1", firstNode, &first->inner, 2},
               {"B2}", namedNode, named, -1}};
  for (const Case& c : cases) {
    std::unique_ptr<TemplateMatch> match = scene->FindTemplateData(c.link);
    ASSERT_NE(match, nullptr) << c.link;
    EXPECT_EQ(match->node, c.node) << c.link;
    EXPECT_EQ(match->element, c.element) << c.link;
    EXPECT_EQ(match->regionIndex, c.regionIndex) << c.link;
  }
  EXPECT_EQ(scene->FindTemplateData("C3"), nullptr);
  EXPECT_EQ(scene->FindTemplateData("a1"), nullptr) << "links compare exactly";
}

}  // namespace
}  // namespace kesto::testing
