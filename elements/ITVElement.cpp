/*
 * Draws flat-coloured rectangles and lines over the canvas through OpenGL immediate mode. Each
 * shape sets line width and colour, then hands its corners to one of two shared helpers; relative
 * shapes first turn their coordinates into pixels. That conversion needs the canvas size, so
 * DrawAll stores it on a shape just before drawing it.
 */
#include "elements/ITVElement.h"

#include "render_device/GL.h"

namespace kesto {

namespace {
void Quad(CGL* device, int32_t l, int32_t t, int32_t r, int32_t b) {
  device->PolygonMode(GL_BACK, GL_FILL);
  device->Begin(GL_QUADS);
  device->Vertex2i(l, t);
  device->Vertex2i(r, t);
  device->Vertex2i(r, b);
  device->Vertex2i(l, b);
  device->End();
}

void Line(CGL* device, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  device->Begin(GL_LINES);
  device->Vertex2i(x1, y1);
  device->Vertex2i(x2, y2);
  device->End();
}
}  // namespace

// The low byte is red, so 0x0000FF gives (1, 0, 0) at full opacity.
void CITVElement::SetColour(CGL* device, COLORREF colour) {
  device->Color4f(float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                  float((colour >> 16) & 0xFF) / 255.0f, 1.0f);
}

void CITVElementRect::Draw(CGL* device) {
  device->LineWidth(GLfloat(lineWidth));
  SetColour(device, colour);
  Quad(device, left, top, right, bottom);
}

void CITVElementLine::Draw(CGL* device) {
  device->LineWidth(GLfloat(lineWidth));
  SetColour(device, colour);
  Line(device, x1, y1, x2, y2);
}

void CITVElementRectDouble::Draw(CGL* device) {
  device->LineWidth(1.0f);
  SetColour(device, colour);
  // PixelY flips the axis, so the larger y is the top edge: at height 486, centre 0.5 and half
  // size 0.25, top is 122 and bottom 365.
  Quad(device, PixelX(centreX - halfSize), PixelY(centreY + halfSize), PixelX(centreX + halfSize),
       PixelY(centreY - halfSize));
}

void CITVElementLineDouble::Draw(CGL* device) {
  device->LineWidth(1.0f);
  SetColour(device, colour);
  Line(device, PixelX(x1), PixelY(y1), PixelX(x2), PixelY(y2));
}

void CITVElementList::AddHead(std::unique_ptr<CITVElement> element) {
  if (!element) return;
  std::lock_guard lock(m_lock);
  m_elements.push_front(std::move(element));
}

void CITVElementList::RemoveAll() {
  std::lock_guard lock(m_lock);
  m_elements.clear();
}

size_t CITVElementList::GetCount() const {
  std::lock_guard lock(m_lock);
  return m_elements.size();
}

void CITVElementList::DrawAll(CGL* device, double width, double height) {
  if (!device) return;
  // Held for the whole pass, so RemoveAll cannot free a shape while it is being drawn.
  std::lock_guard lock(m_lock);
  for (const auto& element : m_elements) {
    element->canvasWidth = width;
    element->canvasHeight = height;
    element->Draw(device);
  }
}

}  // namespace kesto
