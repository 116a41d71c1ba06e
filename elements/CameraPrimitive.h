#pragma once
// The scene camera: an orthographic (type 5) or perspective (type 6) element on the scene's "Camera"
// node. Each frame the scene loads the view from the camera node's values (ApplyView) and hands the
// camera its values, which loads the projection (SetFrameValues).

#include <atomic>
#include <cstdint>
#include <string>

#include "scene/DrawingServices.h"
#include "scene/Primitive.h"
#include "scene/SceneObjectFactory.h"

namespace kesto {

class CCameraTarget;

class CCameraPrimitive : public CPrimitive, public ICameraView, public ICameraElement {
public:
  ~CCameraPrimitive() override = default;

  // ---- camera operations ----
  virtual void SetFieldOfView(double degrees) { m_fieldOfView = degrees; }
  virtual float GetNearPlane() const { return m_near; }
  virtual void SetNearPlane(float value) { m_near = value; }
  virtual float GetFarPlane() const { return m_far; }
  virtual void SetFarPlane(float value) { m_far = value; }
  virtual float GetAspect() const { return m_aspect.load(); }
  virtual void SetAspect(float value) { m_aspect.store(value); }
  // Loads the view of the camera node's values onto the current device (see the source for the rule).
  void ApplyView(const FrameValues& values) override;
  // Kept beside ApplyView; nothing calls it. With a target it loads an identity view only.
  virtual void ApplyTargetView(const FrameValues* values);
  // The projection without frame values: after a read, or whenever it must be rebuilt.
  virtual void ApplyProjection() = 0;
  // Exactly one of the node's X and Y rotations at that frame and field lies in 91-269 degrees.
  virtual bool IsFlipped(int32_t frame, int32_t field);

  // ---- element operations ----
  bool DrawOverride(const FrameValues*, void*, int32_t) override { return true; }
  void Serialize(Archive& ar) override;
  bool SetDefaultKeys();
  bool IsActive() override;
  bool IsFacingBackwards(const FrameValues& values) const override { return CameraFacesBackwards(values); }

  // ---- what the scene asks ----
  void SetProjection(double fieldOfView, double nearPlane, double farPlane, double aspect) override;
  void InitialUpdate() override { SetDefaultKeys(); }

  void GetSettings(int32_t* projection, int32_t* cameraType, int32_t words[2], double* fieldOfView, float* nearPlane,
                   float* farPlane) const;
  double GetFieldOfView() const { return m_fieldOfView; }
  int32_t GetProjectionKind() const { return m_projection; }
  int32_t GetCameraType() const { return m_cameraType; }
  bool HasDistanceOffset() const override { return m_distanceOffset != 0; }
  void SetDistanceOffset(bool on) { m_distanceOffset = on ? 1 : 0; }
  const std::string& GetTargetName() const { return m_targetName; }
  void SetTargetName(const std::string& name) { m_targetName = name; m_target = nullptr; }
  void SetCameraType(int32_t type) { m_cameraType = type; }
  // The first camera target of the scene named as the camera's target; none without one.
  CCameraTarget* FindTarget();
  CPrimitive* GetTargetElement() override;
  void SetPickPoint(int32_t x, int32_t y) { m_pickX = x; m_pickY = y; }

  // The aspect of the element's raster (width / height x pixel aspect, both rounded up); 1 when the
  // raster has no height, where the plain quotient would give a projection of infinities.
  double DisplayAspect() const;

protected:
  CCameraPrimitive(int32_t type, int32_t projection, double fieldOfView, bool distanceOffset);

  int32_t m_projection = 0;
  int32_t m_cameraType = 0;
  int32_t m_words[2] = {0, 0};
  double m_fieldOfView = 0.0;
  uint8_t m_distanceOffset = 0;
  float m_near = 0.01f;
  float m_far = 100.0f;
  // Set by the thread that renders the scene each frame, read by the camera's property page.
  std::atomic<float> m_aspect{-1.0f};
  int32_t m_pickX = 0;
  int32_t m_pickY = 0;
  std::string m_targetName;
  CCameraTarget* m_target = nullptr;  // found again by name, never stored
};

class COrthographicCameraPrimitive : public CCameraPrimitive {
public:
  COrthographicCameraPrimitive() : CCameraPrimitive(TypeOrthoCamera, 0, 0.0, false) {}
  void ApplyProjection() override;
  void SetFrameValues(const FrameValues* values) override;
};

class CPerspectiveCameraPrimitive : public CCameraPrimitive {
public:
  CPerspectiveCameraPrimitive() : CCameraPrimitive(TypePerspectiveCamera, 1, 45.0, true) {}
  // Below 45 degrees the view moves back by the distance offset; from 45 to below 65 it does not;
  // wider angles keep whatever the flag was.
  void SetFieldOfView(double degrees) override;
  void ApplyProjection() override;
  void SetFrameValues(const FrameValues* values) override;
};

}  // namespace kesto
