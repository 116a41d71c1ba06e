// The scene a caller lends the property manager for one call: let go on every path, so that a later
// save or load never walks a scene that has gone.

#include <gtest/gtest.h>

#include "automation/CustomProperties.h"
#include "platform/Archive.h"
#include "scripting/PropertyManager.h"

namespace kesto {
namespace {

class CountingScene : public IPropertyScene {
public:
  void ForEachElement(const std::function<void(CPrimitive*, CMyMapStringToOb*)>&) override { ++walks; }
  int walks = 0;
};

TEST(PropertyManagerScene, TheLentSceneIsLetGoEvenWhenThereIsNothingToApply) {
  CPropertyManager manager;
  CountingScene lent;
  manager.SetSceneRecord(&lent);
  manager.ApplyToScene();  // no containers: nothing applied
  EXPECT_EQ(lent.walks, 0);
  MemoryStream stream;
  {
    Archive ar(stream, Archive::store);
    manager.SerializeContainers(ar, true);
    ar.Flush();
  }
  EXPECT_EQ(lent.walks, 0) << "the save walked the scene of an earlier call";

  // With a container the scene is walked once, then let go as well.
  manager.CreateContainerForType(-1);
  manager.SetSceneRecord(&lent);
  manager.ApplyToScene();
  EXPECT_EQ(lent.walks, 1);
  manager.ApplyToScene();
  EXPECT_EQ(lent.walks, 1);
}

}  // namespace
}  // namespace kesto
