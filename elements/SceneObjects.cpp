/*
 * Makes the scene's cameras, lights, loop, pause and event objects, either directly through the
 * factory's methods or through creators registered by type number. The creators take no arguments,
 * so what they build starts from constructor defaults.
 */
#include "elements/SceneObjects.h"

#include "elements/CameraPrimitive.h"
#include "elements/ITVEventPrimitive.h"
#include "elements/LightPrimitive.h"
#include "elements/LoopPrimitive.h"
#include "elements/PausePrimitive.h"
#include "scene/CameraTarget.h"
#include "scene/ElementFactory.h"

namespace kesto {

CPrimitive* CSceneObjectFactory::CreateCamera(bool perspective) {
  if (perspective) return new CPerspectiveCameraPrimitive();
  return new COrthographicCameraPrimitive();
}

CPrimitive* CSceneObjectFactory::CreateLight(int32_t index) {
  // Index 0 gives the global light and 1 to 6 a positional one; -1 or 7 gives null, which the
  // caller has to expect.
  if (index < 0 || index > 6) return nullptr;
  if (index == 0) return new CGlobalLightPrimitive();
  return new CPositionalLightPrimitive(index);
}

CPrimitive* CSceneObjectFactory::CreateLoopObject() { return new CLoopPrimitive(); }

CPrimitive* CSceneObjectFactory::CreatePauseObject() { return new CPausePrimitive(); }

// Goes through the type registry instead of naming a class, so this code does not depend on the
// events object's class.
CPrimitive* CSceneObjectFactory::CreateEventObject() { return CreateElement(TypeEvent); }

void CSceneObjectFactory::PrepareDefaultScene() { CLightPrimitive::ClearGlobalLightMark(); }

void RegisterSceneObjectElements() {
  RegisterElementCreator(TypeOrthoCamera, []() -> CPrimitive* { return new COrthographicCameraPrimitive(); });
  RegisterElementCreator(TypePerspectiveCamera, []() -> CPrimitive* { return new CPerspectiveCameraPrimitive(); });
  RegisterElementCreator(TypeGlobalLight, []() -> CPrimitive* { return new CGlobalLightPrimitive(); });
  RegisterElementCreator(TypeDirectionalLight, []() -> CPrimitive* { return new CDirectionalLightPrimitive(); });
  // Made without a light number, unlike in CreateLight, where the index goes to the constructor.
  RegisterElementCreator(TypePositionalLight, []() -> CPrimitive* { return new CPositionalLightPrimitive(); });
  RegisterElementCreator(TypeSpotLight, []() -> CPrimitive* { return new CSpotLightPrimitive(); });
  RegisterElementCreator(TypeLoop, []() -> CPrimitive* { return new CLoopPrimitive(); });
  RegisterElementCreator(TypePause, []() -> CPrimitive* { return new CPausePrimitive(); });
  RegisterElementCreator(TypeITVEvent, []() -> CPrimitive* { return new CITVEventPrimitive(); });
  RegisterElementCreator(TypeCameraTarget, []() -> CPrimitive* { return new CCameraTarget(); });
}

}  // namespace kesto
