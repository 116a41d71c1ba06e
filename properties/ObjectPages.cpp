/*
 * Moves values between the loop and camera pages and what they show. The pause dialog opens with
 * the ease read from the page's owner, and on OK its choice becomes page fields, edit reports and
 * a key timing call on the owner. The camera page takes its values from a camera element or falls
 * back to fixed ones.
 */
#include "properties/ObjectPages.h"

#include "properties/StyleView.h"

#include "elements/CameraPrimitive.h"
#include "scene/SceneElements.h"

namespace kesto {

namespace object_pages {

bool IsCurveEase(int32_t kind) { return kind >= 3 && kind <= 6; }

}  // namespace object_pages

bool CLoopPropPage::GetPauseEase(int32_t& kind, int32_t& length) const {
  // The key's timing is its ease length and its interpolation mode.
  int32_t easeLength = 0, mode = 0;
  if (Owner() == nullptr || !Owner()->GetPauseKeyTiming(easeLength, mode) || !object_pages::IsCurveEase(mode)) return false;
  kind = mode;
  length = easeLength;
  return true;
}

bool CLoopPropPage::TakePauseDialog(int32_t type, int32_t delay, int32_t gpi, int32_t easeKind, int32_t easeLength) {
  pauseType = type;
  if (type == 2) pauseTimeout = delay;
  if (type == 3) pauseTimeout = type3Timeout = gpi;
  // The fields are filled before the reports. Type 2 with a delay of 50 sets pauseTimeout to 50
  // and reports 22, then 23; type 1 reports 22 alone.
  Edit(22);
  if (type != 1) Edit(23);
  if (Owner() == nullptr) return false;
  if (object_pages::IsCurveEase(easeKind)) return Owner()->SetPauseKeyTiming(easeLength, easeKind);
  return Owner()->ResetPauseKeyTiming();
}

void CCameraPropPage::FillFromCamera(const CPrimitive* element) {
  const auto* camera = dynamic_cast<const CCameraPrimitive*>(element);
  // The cast gives null for a null element as well as for one that is no camera.
  if (camera == nullptr) {
    projection = 1;
    target = 0;
    lens = 45.0;
    aspect = 1.0f;
    nearClip = 0.001f;
    farClip = 100.0f;
    return;
  }
  projection = camera->GetType() == TypePerspectiveCamera ? 1 : 0;
  target = camera->GetCameraType() != 0 ? 1 : 0;
  lens = camera->GetFieldOfView();
  // A camera that follows the display's aspect shows 1.
  aspect = camera->GetAspect() > 0.0f ? camera->GetAspect() : 1.0f;
  nearClip = camera->GetNearPlane();
  farClip = camera->GetFarPlane();
}

}  // namespace kesto
