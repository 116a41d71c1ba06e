#pragma once
// Interactive-TV overlay shapes: the rectangles and lines a plug-in asks the canvas to draw over the
// scene, in canvas pixels (y from the bottom) or relative to the canvas (0 to 1, y upwards). The scene
// document keeps them; the canvas sets its size on each and draws them after the scene.

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

#include "platform/WinTypes.h"

class CGL;

namespace kesto {

class CITVElement {
public:
  virtual ~CITVElement() = default;
  virtual void Draw(CGL* device) = 0;
  double canvasHeight = 0.0;
  double canvasWidth = 0.0;

protected:
  // A relative point in canvas pixels: x × width and height − y × height, rounded.
  int32_t PixelX(double x) const { return int32_t(x * canvasWidth + 0.5); }
  int32_t PixelY(double y) const { return int32_t(canvasHeight - y * canvasHeight + 0.5); }
  static void SetColour(CGL* device, COLORREF colour);
};

class CITVElementRect : public CITVElement {
public:
  void Draw(CGL* device) override;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  COLORREF colour = 0;
  int32_t lineWidth = 1;
};

class CITVElementLine : public CITVElement {
public:
  void Draw(CGL* device) override;
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  COLORREF colour = 0;
  int32_t lineWidth = 1;
};

class CITVElementRectDouble : public CITVElement {
public:
  void Draw(CGL* device) override;
  double centreX = 0.0, centreY = 0.0, halfSize = 0.0;
  COLORREF colour = 0;
};

class CITVElementLineDouble : public CITVElement {
public:
  void Draw(CGL* device) override;
  double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
  COLORREF colour = 0;
  int32_t spare = 0;
};

// The document's shapes, owned. The canvas draws them on its drawing thread while the user-interface
// thread may replace them, so every use takes the list's lock.
class CITVElementList {
public:
  void AddHead(std::unique_ptr<CITVElement> element);
  void RemoveAll();
  size_t GetCount() const;
  // Sets the canvas size on every shape and draws it.
  void DrawAll(CGL* device, double width, double height);

private:
  mutable std::mutex m_lock;
  std::list<std::unique_ptr<CITVElement>> m_elements;
};

}  // namespace kesto
