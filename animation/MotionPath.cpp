#include "animation/MotionPath.h"

#include <algorithm>
#include <cmath>

#include "render_device/GL.h"
#include "scene/Node.h"

namespace kesto {

CMotionPath::CMotionPath(CNode* node, float duration)
    : m_duration(duration), m_madeDuration(duration), m_node(node), m_manager(std::make_unique<CPathObjectManager>()) {
  m_manager->CreateObject();
}

CMotionPath::~CMotionPath() = default;

int32_t CMotionPath::Compile(const CFxData& description) {
  return m_manager ? m_manager->Compile(description, m_step) : kCompileBadWord;
}

int32_t CMotionPath::LoadFromArray(const uint8_t* bytes, size_t length) {
  auto object = std::make_unique<CPathObject>(m_manager.get());
  const int32_t status = object->LoadFromArray(bytes, length, m_step);
  m_manager->SetCurrent(std::move(object));
  return status;
}

int CMotionPath::PointCount() const {
  const CPathObject* path = m_manager ? m_manager->CurrentPath() : nullptr;
  return path ? path->PointCount() : 0;
}

void CMotionPath::Setup(float frameRate, bool fieldTiming, const RECT& rect) {
  // The text finishes six frames before the element ends.
  if (m_node) m_duration = float(m_node->GetOutFrame() - 6 - m_node->GetInFrame());
  // Without a node each frame starts again from the duration the path was made with, so field timing
  // doubles it once rather than on every frame.
  else m_duration = m_madeDuration;
  if (frameRate != 0.0f) m_speed = m_duration / frameRate;
  if (fieldTiming) {
    m_speed *= 0.5f;
    m_duration *= 2.0f;
  }
  m_rect = rect;
  m_manager->Update(m_speed, m_step, m_duration, m_rect);
}

int CMotionPath::IndexAt(float time, float speed, float step, const RECT& charRect) {
  const float halfWidth = float(charRect.right - charRect.left) * 0.5f;
  if (step == 0.0f) return -1;
  const float index = std::trunc((time * speed - (float(charRect.left) + halfWidth)) / step);
  // Beyond the int range (or not a number) the character is off the path.
  if (!(index > -2147483648.0f) || !(index < 2147483647.0f)) return index > 0 ? INT32_MAX : -1;
  return int(index);
}

float CMotionPath::TransparencyAt(int index) const {
  const int count = PointCount();
  double t = 1.0;
  if (index < m_fadeIn) {
    t = m_fadeIn < 1 ? 1.0 : double(index) / m_fadeIn;
  } else if (m_fadeOut >= 1 && index >= count - m_fadeOut) {
    // Falls from 1 at the fade's first point to 0 at the last point of the path.
    t = double(count - 1 - index) / m_fadeOut;
  }
  return float(std::clamp(t, 0.0, 1.0));
}

bool CMotionPath::PlaceCharacter(CGL* device, float time, const RECT& charRect) {
  if (!device) return false;
  const float halfWidth = float(charRect.right - charRect.left) * 0.5f;
  const int index = IndexAt(time, m_speed, m_step, charRect);
  if (index < 0) return false;
  device->Color4f(1, 1, 1, TransparencyAt(index));
  float x = 0, y = 0, z = 0, heading = 0, w5 = 0, w6 = 0, w7 = 0;
  int32_t plane = 0;
  if (!GetPoint(index, &x, &y, &z, &heading, &w5, &w6, &w7, &plane)) return false;
  device->PushMatrix();
  device->Translatef(x, y, z);
  if (plane == 0) device->Rotatef(heading + 180.0f, 0, 0, 1);
  device->Translatef(-(float(charRect.left) + halfWidth), -m_baselineOffset, 0);
  return true;
}

bool CMotionPath::GetPoint(int index, float* x, float* y, float* z, float* heading, float* w5, float* w6, float* w7,
                           int32_t* plane) {
  if (!m_manager) return false;
  if (!m_manager->CurrentPath()) m_manager->CreateObject();
  const CPathObject* path = m_manager->CurrentPath();
  if (!path || index < 0 || index >= path->PointCount()) return false;
  if (plane) *plane = path->Plane();
  if (path->Plane() != 0) return true;
  const CurvePoint& p = path->Points()[size_t(index)];
  if (x) *x = p.x;
  if (y) *y = p.y;
  if (z) *z = p.z;
  if (heading) *heading = p.heading;
  if (w5) *w5 = p.w5;
  if (w6) *w6 = p.w6;
  if (w7) *w7 = p.w7;
  return true;
}

void CMotionPath::DrawPath(CGL* device) {
  if (!device) return;
  // On the board device the point size and line width go through the board's own GL library, which
  // the board device has loaded.
  GLfloat saved[4] = {1, 1, 1, 1};
  device->GetFloatv(GL_CURRENT_COLOR, saved);
  device->Color4f(1, 1, 1, 1);
  device->PointSize(kLineWidth);
  device->LineWidth(kLineWidth);
  device->Disable(GL_TEXTURE_2D, nullptr);
  device->Enable(GL_LINE_SMOOTH, nullptr);
  const int stride = m_step > 0.0f ? std::max(1, int(1.0f / m_step)) : 1;
  device->Begin(GL_LINE_STRIP);
  float x = 0, y = 0, z = 0;
  for (int index = 0; GetPoint(index, &x, &y, &z, nullptr, nullptr, nullptr, nullptr, nullptr); index += stride)
    device->Vertex3f(x, y, z);
  device->End();
  device->Disable(GL_LINE_SMOOTH, nullptr);
  device->Enable(GL_TEXTURE_2D, nullptr);
  device->Color4fv(saved);
}

}  // namespace kesto
