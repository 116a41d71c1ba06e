#pragma once
// The picture interface the 2D engine knows by name: an image it keeps in text and as window or template
// background, which draws itself into a rectangle and copies itself from another.

#include <string>

#include "scene/KeyFrame.h"

namespace kesto {

class CPrimitive;

class C2DTextImage {
public:
  explicit C2DTextImage(const char* name = nullptr) : m_imageName(name ? name : "") {}
  virtual ~C2DTextImage() = default;
  virtual void DrawImage(CPrimitive* owner, const FrameValues* values, int left, int top, int right, int bottom,
                         int referenceWidth, int referenceHeight) = 0;
  virtual void SetDrawMode(int mode) = 0;
  virtual void SetImageName(const char* name) { m_imageName = name ? name : ""; }
  virtual const char* GetImageName() const { return m_imageName.c_str(); }
  virtual bool CopyImage(C2DTextImage* /*other*/) { return false; }

protected:
  std::string m_imageName;
};

}  // namespace kesto
