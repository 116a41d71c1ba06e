#pragma once
// The spinning preview of a 3D model file: a small OpenGL window that turns the model slowly about Y,
// then X, then Z. The graphics file dialog shows it beside the file list. The window context is made on
// one of the shared drawing surfaces and shares its display lists with the canvas's context; the model
// element built from the file belongs to the preview. Qt-free: the widget (document/ui) gives the
// surface, runs the 50 ms timer and paints the presented frame.
//
// Threads: user-interface thread only; the context is current only while painting and while the model
// is made or destroyed.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Wgl.h"

namespace kesto {

class CPrimitive;
class ICanvasSurface;

class C3DOpenGL {
public:
  static constexpr int32_t kPreviewSize = 125;
  static constexpr uint32_t kTimerId = 1;
  static constexpr int32_t kTimerPeriodMs = 50;
  static constexpr float kAngleStep = 5.0f;
  static constexpr float kAngleWrap = 1080.0f;
  static constexpr const char* kChooseFailedText = "ChoosePixelFormat Failed";
  static constexpr const char* kSetFailedText = "SetPixelFormat Failed";
  enum class Axis { Y, X, Z };

  explicit C3DOpenGL(std::string modelPath);
  ~C3DOpenGL();
  C3DOpenGL(const C3DOpenGL&) = delete;
  C3DOpenGL& operator=(const C3DOpenGL&) = delete;

  // The window's creation on its surface; `share` the canvas's context (none: nothing shared). A
  // failed pixel format is reported through `showMessage`; the window then draws nothing. -1 then.
  int OnCreate(ICanvasSurface* surface, HGLRC share, const std::function<void(const std::string&)>& showMessage);
  // Timer 1: the owner repaints the window (without erasing).
  void OnTimer(const std::function<void()>& invalidate) const;
  // Draws one frame when a model with geometry is there; false when nothing was drawn.
  bool OnPaint();
  void OnDestroy();

  const std::string& GetModelPath() const { return m_path; }
  bool HasModel() const { return m_model != nullptr; }
  bool HasContext() const { return m_context != nullptr; }

  // The angle all previews share, in degrees, and the axis it turns about.
  static float GetAngle();
  static void SetAngle(float angle);
  // One paint's step: +5, back to 0 at 1080.
  static float AdvanceAngle();
  static Axis AxisFor(float angle) { return angle <= 360.0f ? Axis::Y : angle <= 720.0f ? Axis::X : Axis::Z; }

private:
  bool MakeCurrent();
  void ReleaseCurrent();

  std::string m_path;
  ICanvasSurface* m_surface = nullptr;
  HDC m_dc = nullptr;
  HGLRC m_context = nullptr;
  std::unique_ptr<CPrimitive> m_model;
  HDC m_savedDc = nullptr;
  HGLRC m_savedContext = nullptr;
};

}  // namespace kesto
