// The scene object's named transitions: adding (a name that exists gives Nothing, a flag that is no
// Boolean fails), Transition's create only for the Boolean True, the list in name order, deleting
// (never the active one) and activating a list with a missing name in it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "automation/AutomationErrors.h"
#include "automation/SceneProxy.h"
#include "automation/TransitionObjects.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"
#include "scene/TransformEvent.h"

namespace kesto {
namespace {

class GroupElement : public CPrimitive {
public:
  GroupElement() {
    typeId = TypeGroup;
    kind = Kind3DObject;
  }
};

// Transition objects of a test: each names its transition.
class TestTransitionObject : public DispatchObject {
public:
  explicit TestTransitionObject(CTransformEvent* transition) : transition(transition) {}
  CTransformEvent* transition;

protected:
  const DispatchTable& Table() const override {
    static const DispatchTable table = MemberList<TestTransitionObject>().Build();
    return table;
  }
};

std::string NameOf(const Variant& value) {
  auto* object = dynamic_cast<TestTransitionObject*>(value.DispatchValue());
  return object && object->transition ? object->transition->GetName() : std::string("(nothing)");
}

struct SceneObjectTransitions : ::testing::Test {
  void SetUp() override {
    scene = std::make_unique<CSceneGraph>(false, nullptr);
    for (const char* name : {"Left", "Right"}) {
      auto* node = new CNode(new GroupElement(), scene.get(), true);
      node->SetName(name);
      scene->AddNode(node, nullptr, -1, false);
    }
    scene->GetTransformEvent("Default", true, false);
    scene->ActivateTransition("Default", false);
    CSceneProxy::Binding binding;
    binding.scene = scene.get();
    object = DispatchPtr::Attach(new CSceneProxy(binding));
    SetTransitionObjectMaker([](CSceneProxy*, CTransformEventMgr*, CTransformEvent* transition) -> IDispatch* {
      return new TestTransitionObject(transition);
    });
  }
  void TearDown() override { SetTransitionObjectMaker(nullptr); }

  Variant Call(const char* name, std::vector<Variant> args = {}, WORD flags = DISPATCH_METHOD) {
    Variant result;
    ExcepInfo error;
    last = InvokeByName(object.Get(), name, flags, std::move(args), &result, &error);
    lastError = error.description;
    return result;
  }

  std::unique_ptr<CSceneGraph> scene;
  DispatchPtr object;
  HRESULT last = S_OK;
  std::string lastError;
};

TEST_F(SceneObjectTransitions, AddTransitionMakesANewNameOnlyAndTransitionCreatesOnlyForTheBooleanTrue) {
  // A name the scene has already gives Nothing and changes nothing.
  EXPECT_EQ(Call("AddTransition", {Variant("Default"), Variant::Missing()}).DispatchValue(), nullptr);
  EXPECT_EQ(scene->GetTransitionCount(), 1);
  // An empty transition, and one from the nodes' values: every node then has an animation in it.
  EXPECT_EQ(NameOf(Call("AddTransition", {Variant("Empty"), Variant::Missing()})), "Empty");
  EXPECT_EQ(NameOf(Call("AddTransition", {Variant("Copied"), Variant::Bool(true)})), "Copied");
  for (CNode* node = scene->GetNextNode(nullptr); node; node = scene->GetNextNode(node)) {
    EXPECT_NE(node->FindTransition("Copied"), nullptr) << node->GetName();
    EXPECT_EQ(node->FindTransition("Empty"), nullptr) << node->GetName();
  }
  // A flag that is no Boolean is the conversion's error, and no transition is made.
  Call("AddTransition", {Variant("Bad"), Variant("not a flag")});
  EXPECT_EQ(last, DISP_E_EXCEPTION);
  EXPECT_FALSE(scene->HasTransformEvent("Bad"));

  struct Case {
    const char* name;
    Variant create;
    bool made;
  };
  const Case cases[] = {
      {"ByTrue", Variant::Bool(true), true},
      {"ByOne", Variant(int32_t(1)), false},
      {"ByFalse", Variant::Bool(false), false},
      {"ByNothing", Variant::Missing(), false},
  };
  for (const Case& c : cases) {
    const Variant got = Call("Transition", {Variant(c.name), c.create});
    EXPECT_EQ(scene->HasTransformEvent(c.name), c.made) << c.name;
    EXPECT_EQ(got.DispatchValue() != nullptr, c.made) << c.name;
  }
  // An existing name is found without create.
  EXPECT_EQ(NameOf(Call("Transition", {Variant("Empty"), Variant::Missing()})), "Empty");
  EXPECT_EQ(NameOf(Call("TransitionByName", {Variant("Copied")})), "Copied");
  EXPECT_EQ(Call("TransitionByName", {Variant("Missing")}).DispatchValue(), nullptr);
}

TEST_F(SceneObjectTransitions, TransitionsListInNameOrderAndDeleteKeepsTheActiveOne) {
  for (const char* name : {"Zulu", "Alpha", "Mike"}) Call("AddTransition", {Variant(name), Variant::Bool(false)});
  scene->ActivateTransition("Mike", false);
  Variant list = Call("Transitions");
  ASSERT_NE(list.ArrayValue(), nullptr);
  std::vector<std::string> names;
  for (size_t i = 0; i < list.ArrayValue()->TotalElements(); ++i) {
    Variant item;
    ASSERT_EQ(list.ArrayValue()->GetAt(i, item), S_OK);
    names.push_back(NameOf(item));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Default", "Mike", "Zulu"}));
  EXPECT_EQ(NameOf(Call("ActiveTransition", {}, DISPATCH_PROPERTYGET)), "Mike");

  Call("DeleteTransition", {Variant("Mike")});
  EXPECT_TRUE(scene->HasTransformEvent("Mike")) << "the active transition was deleted";
  Call("DeleteTransition", {Variant("Alpha")});
  EXPECT_FALSE(scene->HasTransformEvent("Alpha"));
  Call("DeleteTransition", {Variant("")});
  EXPECT_EQ(scene->GetTransitionCount(), 3);

  // Without the transition objects' maker the members answer Nothing, but the list keeps its count.
  SetTransitionObjectMaker(nullptr);
  list = Call("Transitions");
  ASSERT_NE(list.ArrayValue(), nullptr);
  EXPECT_EQ(list.ArrayValue()->TotalElements(), 3u);
  EXPECT_EQ(Call("ActiveTransition", {}, DISPATCH_PROPERTYGET).DispatchValue(), nullptr);
}

TEST_F(SceneObjectTransitions, ActivateTransitionsSkipsAMissingNameAndCountsTheOthers) {
  for (const char* name : {"A", "B"}) Call("AddTransition", {Variant(name), Variant::Bool(false)});
  scene->ActivateTransition("Default", false);
  const Variant list = Variant::Array(SafeArray::FromStrings({"A", "M", "B"}));
  EXPECT_EQ(Call("ActivateTransitions", {list}).I4(), 2);
  EXPECT_EQ(scene->GetActiveTransitionName(), "B");
  // One text, a missing name alone, and a value that is no text.
  EXPECT_EQ(Call("ActivateTransitions", {Variant("A")}).I4(), 1);
  EXPECT_EQ(scene->GetActiveTransitionName(), "A");
  EXPECT_EQ(Call("ActivateTransitions", {Variant("M")}).I4(), 0);
  EXPECT_EQ(Call("ActivateTransitions", {Variant(int32_t(3))}).I4(), 0);
  EXPECT_EQ(scene->GetActiveTransitionName(), "A");
  // ActivateEvent answers the activation; without a scene it raises "Invalid Scene".
  EXPECT_NE(Call("ActivateEvent", {Variant("B")}).BoolValue(), VARIANT_FALSE);
  EXPECT_EQ(Call("ActivateEvent", {Variant("M")}).BoolValue(), VARIANT_FALSE);
  scene->DetachAutomationObjects();
  Call("ActivateEvent", {Variant("A")});
  EXPECT_EQ(last, DISP_E_EXCEPTION);
  EXPECT_EQ(lastError, "Invalid Scene");
  EXPECT_EQ(Call("ActivateTransitions", {list}).I4(), 0);
}

}  // namespace
}  // namespace kesto
