#pragma once
// The path editor control: the operator draws the path of a spline window as a sequence of shapes,
// arcs (circles, ellipses and spirals round a centre) and nodes (points with a direction and two handle
// lengths). The control shows the shapes over the raster, selects and drags them, and answers the
// spline editor through a dispatch object: 1 shape count, 2 shape by index, 3 add an arc, 4 add a node.
// Each shape is an automation object of its own whose members ("Kind", "XCenter", ...) are called by
// name.

#include <QWidget>

#include <vector>

#include "platform/Dispatch.h"

namespace kesto {

struct PathEditorShape {
  enum Kind { kArc = 4, kNode = 5 };
  int32_t kind = kArc;
  float xCenter = 0, yCenter = 0;
  float radius = 0, aspect = 1, spiral = 0, start = 0, end = 0;  // arcs; angles in degrees
  float headExtent = 0, tailExtent = 0, rotation = 0;            // nodes
  bool operator==(const PathEditorShape&) const = default;
};

// The shapes of the control, without Qt: what the dispatch members and the mouse change.
class CPathEditorModel {
public:
  void AddArc(float xCenter, float yCenter, float radius, float aspect, float spiral, float start, float end);
  void AddNode(float xCenter, float yCenter, float headExtent, float tailExtent, float rotation);
  size_t Count() const { return m_shapes.size(); }
  const PathEditorShape& At(size_t i) const { return m_shapes[i]; }
  PathEditorShape& At(size_t i) { return m_shapes[i]; }
  const std::vector<PathEditorShape>& Shapes() const { return m_shapes; }
  bool Remove(size_t i);
  // Moves a shape to another place in the order; false when either index is out of range.
  bool Move(size_t from, size_t to);
  void Reverse();
  void Clear() { m_shapes.clear(); }
  // The index of the shape whose outline or centre lies nearest to a point, within `tolerance`; -1 none.
  int HitTest(float x, float y, float tolerance) const;
  // Points along a shape's outline (an arc sampled every degree; a node's handle line).
  static std::vector<std::pair<float, float>> Outline(const PathEditorShape& shape);

private:
  std::vector<PathEditorShape> m_shapes;
};

class CPathEditorControl : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* kClassId = "{0F8832C1-F5F8-4AD3-9EF1-E071547BD1BA}";

  explicit CPathEditorControl(QWidget* parent = nullptr, int rasterWidth = 720, int rasterHeight = 486);
  ~CPathEditorControl() override;

  CPathEditorModel& Model() { return m_model; }
  // The control's dispatch; the caller takes a reference of its own.
  IDispatch* Dispatch() const { return m_dispatch; }
  int Selected() const { return m_selected; }
  void Select(int index);
  // Raster point of a widget point and back.
  QPointF ToRaster(const QPointF& point) const;
  QPointF ToWidget(float x, float y) const;
  void ShapesChanged();

signals:
  void selectionChanged(int index);
  void shapesChanged();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  QSize sizeHint() const override { return {360, 243}; }

private:
  double Scale() const;
  CPathEditorModel m_model;
  IDispatch* m_dispatch = nullptr;  // the control's own reference
  int m_selected = -1;
  int m_rasterWidth, m_rasterHeight;
  bool m_dragging = false;
  QPointF m_dragOffset;
};

}  // namespace kesto
