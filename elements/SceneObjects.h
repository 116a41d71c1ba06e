#pragma once
// The scene's own objects made by the elements: the camera, the lights and the loop object, and the
// element kinds of message files for cameras (5, 6), lights (7-10), loops (12), old pause objects (13)
// and camera targets (29).

#include "scene/SceneObjectFactory.h"

namespace kesto {

class CSceneObjectFactory : public ISceneObjectFactory {
public:
  CPrimitive* CreateCamera(bool perspective) override;
  // 0 the global light; 1-6 positional lights of that number.
  CPrimitive* CreateLight(int32_t index) override;
  CPrimitive* CreateLoopObject() override;
  CPrimitive* CreatePauseObject() override;
  // The events object of the kind registered for type 28 (none while nobody registered one).
  CPrimitive* CreateEventObject() override;
  // A new default scene makes its own global light, whatever scene came before.
  void PrepareDefaultScene() override;
};

// Registers the creators of types 5-10, 12, 13 and 29 with the element factory.
void RegisterSceneObjectElements();

}  // namespace kesto
