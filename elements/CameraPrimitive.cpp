/*
 * Turns a camera's stored settings and its node's keyed values into the projection and model-view
 * matrices of the current GL device. The common base places the view, looks up a named target and
 * stores the settings, while the two derived cameras differ in the projection they load. A
 * perspective frame takes its field of view from the Focus value but ApplyProjection takes it from
 * the stored setting; the default Focus key is written from that setting, so the two start out
 * equal. The matrix loaders do nothing without a device, and the projection loaders leave
 * GL_MODELVIEW selected.
 */
#include "elements/CameraPrimitive.h"

#include <cmath>

#include "elements/ImageElementHost.h"
#include "platform/Archive.h"
#include "render_device/GL.h"
#include "scene/CameraTarget.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {
constexpr int32_t kCameraRecordVersion = 5;
constexpr double kDistanceOffset = 1.2;
constexpr double kWideningEpsilon = 1.19e-7;

// Goes through LONG because Serialize writes its integers as LONG, so both directions use the same
// archive type.
int32_t ReadCameraInt(Archive& ar) {
  LONG v = 0;
  ar >> v;
  return v;
}

// Truncated to whole degrees and brought into 0-359.
int32_t CameraDegrees(double angle) {
  // The remainder keeps the sign of the angle, so negatives need one more turn: -90.7 truncates to
  // -90 and gives 270, while 725.9 gives 5.
  int32_t d = int32_t(angle) % 360;
  return d < 0 ? d + 360 : d;
}
bool RotationFacesBack(int32_t degrees) { return degrees >= 91 && degrees <= 269; }
}  // namespace

CCameraPrimitive::CCameraPrimitive(int32_t type, int32_t projection, double fieldOfView, bool distanceOffset)
    : m_projection(projection), m_fieldOfView(fieldOfView), m_distanceOffset(distanceOffset ? 1 : 0) {
  typeId = type;
  kind = KindCamera;
}

// Goes through the virtual setters, so on a perspective camera the field of view also re-selects
// the distance offset. No matrix is loaded here.
void CCameraPrimitive::SetProjection(double fieldOfView, double nearPlane, double farPlane, double aspect) {
  SetFieldOfView(fieldOfView);
  SetNearPlane(float(nearPlane));
  SetFarPlane(float(farPlane));
  SetAspect(float(aspect));
}

void CCameraPrimitive::GetSettings(int32_t* projection, int32_t* cameraType, int32_t words[2], double* fieldOfView,
                                   float* nearPlane, float* farPlane) const {
  if (projection) *projection = m_projection;
  if (cameraType) *cameraType = m_cameraType;
  if (words) {
    words[0] = m_words[0];
    words[1] = m_words[1];
  }
  if (fieldOfView) *fieldOfView = m_fieldOfView;
  if (nearPlane) *nearPlane = m_near;
  if (farPlane) *farPlane = m_far;
}

double CCameraPrimitive::DisplayAspect() const {
  SceneRaster r;
  if (!ImageElementHost().GetChannelRaster(this, r)) GetVideoFormat(&r);
  // A 720 x 576 raster with pixel aspect 16/15 gives 1.25 x 1.0667, about 1.333.
  const double w = std::ceil(double(r.width)), h = std::ceil(double(r.height));
  if (h == 0.0 || r.aspectDen == 0) return 1.0;
  return w / h * double(r.aspectNum) / double(r.aspectDen);
}

bool CCameraPrimitive::IsActive() {
  int32_t index = 0, mode = 0;
  double eye[3] = {0, 0, 0};
  // A camera for which the host has no view state counts as active.
  if (!ImageElementHost().GetViewState(this, index, mode, eye)) return true;
  return mode != 4;
}

bool CCameraPrimitive::SetDefaultKeys() {
  if (!node) return false;
  const int32_t in = node->GetInFrame();
  for (int32_t p : {XPosition, YPosition, ZPosition, XRotation, YRotation, ZRotation})
    node->SetKey(p, in, 0.0, ModeDefault, true);
  // Focus is the value the perspective camera reads as its field of view each frame, so its key
  // starts from the stored setting instead of zero.
  node->SetKey(Focus, in, m_fieldOfView, ModeDefault, true);
  return true;
}

bool CCameraPrimitive::IsFlipped(int32_t frame, int32_t field) {
  if (!node) return false;
  FrameValuesRef values = node->GetFrameValues(frame, field, false);
  if (!values) return false;
  // X 180 with Y 0 is flipped; with both at 180 the two half turns cancel and it is not.
  return RotationFacesBack(CameraDegrees((*values)[XRotation])) != RotationFacesBack(CameraDegrees((*values)[YRotation]));
}

void CCameraPrimitive::ApplyView(const FrameValues& v) {
  INodeChannel* channel = GetFrameBuffer();
  if (!channel || !channel->GetCurrentScene()) return;
  auto* scene = dynamic_cast<CSceneGraph*>(GetSceneGraph());
  if (scene && scene->GetRenderFlag()) return;
  CGL* gl = GL(-1);
  if (!gl) return;
  int32_t index = 0, mode = 0;
  double eye[3] = {0, 0, 0};
  ImageElementHost().GetViewState(this, index, mode, eye);
  double z = v[ZPosition];
  // The offset is added before the zero test below, so a camera with all values at zero still
  // loads a view, moved by -1.2 along Z.
  if (m_distanceOffset && index == 0) z += kDistanceOffset;
  const bool rotation = v[XRotation] != 0.0 || v[YRotation] != 0.0 || v[ZRotation] != 0.0;
  const bool position = v[XPosition] != 0.0 || v[YPosition] != 0.0 || z != 0.0;
  // A camera at rest leaves the model-view matrix as it was; not even the identity is loaded.
  if (!rotation && !position) return;
  gl->MatrixMode(GL_MODELVIEW);
  gl->LoadIdentity();
  // Each GL call multiplies on the right, so points are first moved by the negated camera position
  // and then rotated about the camera. Swapping the two calls would swing the scene around the
  // world origin instead.
  if (rotation) gl->XYZRotatef(float(v[XRotation]), float(v[YRotation]), float(v[ZRotation]));
  if (position) gl->Translatef(float(-v[XPosition]), float(-v[YPosition]), float(-z));
  gl->LookAt(0, 0, 0, 0, 0, -1, 0, 1, 0);
}

CCameraTarget* CCameraPrimitive::FindTarget() {
  // The found target is kept until SetTargetName or a record read clears it, so the scene is not
  // searched on every call.
  if (m_target) return m_target;
  auto* scene = dynamic_cast<CSceneGraph*>(GetSceneGraph());
  if (!scene || m_targetName.empty()) return nullptr;
  for (CNode* n = scene->GetNextNode(nullptr); n; n = scene->GetNextNode(n)) {
    auto* target = dynamic_cast<CCameraTarget*>(n->GetPrimitive());
    if (target && n->GetName() == m_targetName) return m_target = target;
  }
  return nullptr;
}

CPrimitive* CCameraPrimitive::GetTargetElement() { return FindTarget(); }

void CCameraPrimitive::ApplyTargetView(const FrameValues* values) {
  if (!values) return;
  CGL* gl = GL(-1);
  if (!gl) return;
  // Without a target this follows ApplyView's rule, but never adds the distance offset.
  if (!FindTarget()) {
    const FrameValues& v = *values;
    const bool rotation = v[XRotation] != 0.0 || v[YRotation] != 0.0 || v[ZRotation] != 0.0;
    const bool position = v[XPosition] != 0.0 || v[YPosition] != 0.0 || v[ZPosition] != 0.0;
    if (!rotation && !position) return;
    gl->MatrixMode(GL_MODELVIEW);
    gl->LoadIdentity();
    if (rotation) gl->XYZRotatef(float(v[XRotation]), float(v[YRotation]), float(v[ZRotation]));
    if (position) gl->Translatef(float(-v[XPosition]), float(-v[YPosition]), float(-v[ZPosition]));
    gl->LookAt(0, 0, 0, 0, 0, -1, 0, 1, 0);
    return;
  }
  gl->MatrixMode(GL_MODELVIEW);
  gl->LoadIdentity();
}

void CCameraPrimitive::Serialize(Archive& ar) {
  CPrimitive::Serialize(ar);
  if (ar.IsStoring()) {
    // The camera type and target name are written only when one of them differs from its default.
    // Otherwise the record is version 4, and reading it restores 0 and an empty name.
    const bool full = !m_targetName.empty() || m_cameraType != 0;
    ar << LONG(full ? kCameraRecordVersion : 4) << LONG(m_projection) << LONG(m_words[0]) << LONG(m_words[1]);
    ar << m_fieldOfView << LONG(m_distanceOffset ? 1 : 0) << m_near << m_far;
    if (full) ar << LONG(m_cameraType) << m_targetName;
    return;
  }
  // A newer record reads as the newest this program knows.
  const int32_t version = ReadCameraInt(ar);
  m_projection = ReadCameraInt(ar);
  m_words[0] = ReadCameraInt(ar);
  m_words[1] = ReadCameraInt(ar);
  ar >> m_fieldOfView;
  // The version test must come first: older records have no such integer, and reading one would
  // shift every field after it. Any stored value other than 1 means no offset.
  m_distanceOffset = version >= 3 && ReadCameraInt(ar) == 1 ? 1 : 0;
  m_near = 0.01f;
  m_far = 100.0f;
  if (version >= 4) ar >> m_near >> m_far;
  m_cameraType = 0;
  m_targetName.clear();
  if (version >= 5) {
    m_cameraType = ReadCameraInt(ar);
    ar >> m_targetName;
  }
  // The pointer belonged to the previous name, so the next FindTarget must search again.
  m_target = nullptr;
  ApplyProjection();
}

// ---- orthographic ----

void COrthographicCameraPrimitive::ApplyProjection() {
  CGL* gl = GL(-1);
  if (!gl) return;
  const double a = DisplayAspect();
  gl->MatrixMode(GL_PROJECTION);
  gl->LoadIdentity();
  // The visible height is fixed at -1 to 1 and the width follows the raster: an aspect of 1.778
  // shows -1.778 to 1.778.
  gl->Ortho(-a, a, -1, 1, 0.001, 2000);
  gl->MatrixMode(GL_MODELVIEW);
}

void COrthographicCameraPrimitive::SetFrameValues(const FrameValues* values) {
  if (values) ApplyProjection();
}

// ---- perspective ----

void CPerspectiveCameraPrimitive::SetFieldOfView(double degrees) {
  m_fieldOfView = degrees;
  // The epsilon puts the limits themselves in the lower range: exactly 45 turns the offset on,
  // exactly 65 turns it off, and 80 leaves it alone.
  if (degrees < 45.0 + kWideningEpsilon) m_distanceOffset = 1;
  else if (degrees < 65.0 + kWideningEpsilon) m_distanceOffset = 0;
}

void CPerspectiveCameraPrimitive::ApplyProjection() {
  CGL* gl = GL(-1);
  if (!gl) return;
  gl->MatrixMode(GL_PROJECTION);
  gl->LoadIdentity();
  gl->Perspective(m_fieldOfView, DisplayAspect(), m_near, m_far);
  gl->MatrixMode(GL_MODELVIEW);
}

void CPerspectiveCameraPrimitive::SetFrameValues(const FrameValues* values) {
  if (!values) return;
  CGL* gl = GL(-1);
  if (!gl) return;
  SetAspect(float(DisplayAspect()));
  gl->MatrixMode(GL_PROJECTION);
  gl->LoadIdentity();
  GLint mode = GL_RENDER;
  gl->GetIntegerv(GL_RENDER_MODE, &mode);
  if (mode == GL_SELECT) {
    GLint viewport[4] = {0, 0, 0, 0};
    gl->GetIntegerv(GL_VIEWPORT, viewport);
    // GL counts rows from the bottom, so the pick row is flipped: row 100 in a viewport 720 high
    // becomes 620. The pick matrix must be multiplied in before the perspective, so that it
    // narrows the finished projection to 2 x 2 pixels.
    gl->PickMatrix(m_pickX, viewport[3] - m_pickY, 2, 2, viewport);
  }
  gl->Perspective((*values)[Focus], m_aspect.load(), m_near, m_far);
  gl->MatrixMode(GL_MODELVIEW);
}

}  // namespace kesto
