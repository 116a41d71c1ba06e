/*
 * Holds an ordered list of arcs and nodes, paints it over a scaled raster and lets the mouse or an
 * automation client change it. Shapes are stored in raster units; mouse points are converted on
 * the way in and outlines on the way out, both through Scale. Painting and hit testing share
 * Outline, so what can be picked follows what is drawn. Code that changes the model through
 * Model() must call ShapesChanged afterwards, since the model itself neither signals nor repaints.
 */
#include "widgets/PathEditorControl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace kesto {
namespace {

constexpr double kPi = 3.14159265358979323846;

// One shape as an automation object: a copy taken when the spline editor asked for it.
class ShapeObject : public DispatchObject {
public:
  explicit ShapeObject(const PathEditorShape& shape) : m_shape(shape) {}

  Variant Kind(const DispatchArgs&) { return Variant(m_shape.kind); }
  Variant XCenter(const DispatchArgs&) { return Variant::Single(m_shape.xCenter); }
  Variant YCenter(const DispatchArgs&) { return Variant::Single(m_shape.yCenter); }
  Variant Radius(const DispatchArgs&) { return Variant::Single(m_shape.radius); }
  Variant Aspect(const DispatchArgs&) { return Variant::Single(m_shape.aspect); }
  Variant Spiral(const DispatchArgs&) { return Variant::Single(m_shape.spiral); }
  Variant Start(const DispatchArgs&) { return Variant::Single(m_shape.start); }
  Variant End(const DispatchArgs&) { return Variant::Single(m_shape.end); }
  Variant HeadExtent(const DispatchArgs&) { return Variant::Single(m_shape.headExtent); }
  Variant TailExtent(const DispatchArgs&) { return Variant::Single(m_shape.tailExtent); }
  Variant Rotation(const DispatchArgs&) { return Variant::Single(m_shape.rotation); }

protected:
  const DispatchTable& Table() const override {
    // Built on first use and shared by all shape objects; the member pointers are applied to
    // whichever object is called.
    static const DispatchTable table = MemberList<ShapeObject>()
                                           .Method("Kind", {}, VT_I4, &ShapeObject::Kind)
                                           .Method("XCenter", {}, VT_R4, &ShapeObject::XCenter)
                                           .Method("YCenter", {}, VT_R4, &ShapeObject::YCenter)
                                           .Method("Radius", {}, VT_R4, &ShapeObject::Radius)
                                           .Method("Aspect", {}, VT_R4, &ShapeObject::Aspect)
                                           .Method("Spiral", {}, VT_R4, &ShapeObject::Spiral)
                                           .Method("Start", {}, VT_R4, &ShapeObject::Start)
                                           .Method("End", {}, VT_R4, &ShapeObject::End)
                                           .Method("HeadExtent", {}, VT_R4, &ShapeObject::HeadExtent)
                                           .Method("TailExtent", {}, VT_R4, &ShapeObject::TailExtent)
                                           .Method("Rotation", {}, VT_R4, &ShapeObject::Rotation)
                                           .Build();
    return table;
  }
  std::string Source() const override { return "PathEditor"; }

private:
  PathEditorShape m_shape;
};

}  // namespace

// The control's automation side: ids 1 to 4 in this order.
class PathEditorDispatch : public DispatchObject {
public:
  explicit PathEditorDispatch(CPathEditorControl* control) : m_control(control) {}
  // Called by the control's destructor, because a client may still hold a reference to this object
  // after the control has gone.
  void Detach() { m_control = nullptr; }

  Variant GetShapeCount(const DispatchArgs&) { return Variant(int32_t(Control().Model().Count())); }
  // The index counts from 0, and one out of range gives a null object instead of an error. The
  // returned object is a snapshot: later edits of the shape do not show in it, and the client
  // cannot change the model through it.
  Variant GetShape(const DispatchArgs& args) {
    const int32_t index = args.I4(0);
    CPathEditorModel& model = Control().Model();
    if (index < 0 || size_t(index) >= model.Count()) return Variant::AttachDispatch(nullptr);
    return Variant::AttachDispatch(new ShapeObject(model.At(size_t(index))));
  }
  Variant AddArc(const DispatchArgs& a) {
    Control().Model().AddArc(a.R4(0), a.R4(1), a.R4(2), a.R4(3), a.R4(4), a.R4(5), a.R4(6));
    Control().ShapesChanged();
    return Variant::Bool(true);
  }
  Variant AddNode(const DispatchArgs& a) {
    Control().Model().AddNode(a.R4(0), a.R4(1), a.R4(2), a.R4(3), a.R4(4));
    Control().ShapesChanged();
    return Variant::Bool(true);
  }

protected:
  const DispatchTable& Table() const override {
    // A new member belongs after the last one, so that the ids in use stay the same.
    static const DispatchTable table =
        MemberList<PathEditorDispatch>()
            .Method("GetShapeCount", {}, VT_I4, &PathEditorDispatch::GetShapeCount)
            .Method("GetShape", {VT_I4}, VT_DISPATCH, &PathEditorDispatch::GetShape)
            .Method("AddArc", {VT_R4, VT_R4, VT_R4, VT_R4, VT_R4, VT_R4, VT_R4}, VT_BOOL, &PathEditorDispatch::AddArc)
            .Method("AddNode", {VT_R4, VT_R4, VT_R4, VT_R4, VT_R4}, VT_BOOL, &PathEditorDispatch::AddNode)
            .Build();
    return table;
  }
  std::string Source() const override { return "PathEditor"; }

private:
  // The members reach the control only through here, so a call after Detach raises a dispatch
  // error instead of using a destroyed widget.
  CPathEditorControl& Control() {
    if (!m_control) ThrowDispatchException(0, "The path editor control is gone");
    return *m_control;
  }
  CPathEditorControl* m_control;
};

// ---- model -------------------------------------------------------------------------------------------

void CPathEditorModel::AddArc(float xCenter, float yCenter, float radius, float aspect, float spiral, float start,
                              float end) {
  PathEditorShape s;
  s.kind = PathEditorShape::kArc;
  s.xCenter = xCenter;
  s.yCenter = yCenter;
  s.radius = radius;
  s.aspect = aspect;
  s.spiral = spiral;
  s.start = start;
  s.end = end;
  m_shapes.push_back(s);
}

void CPathEditorModel::AddNode(float xCenter, float yCenter, float headExtent, float tailExtent, float rotation) {
  PathEditorShape s;
  s.kind = PathEditorShape::kNode;
  s.xCenter = xCenter;
  s.yCenter = yCenter;
  // The struct's default of 1 is meant for arcs; a node carries 0, which clients read back through
  // Aspect and which counts when shapes are compared.
  s.aspect = 0;
  s.headExtent = headExtent;
  s.tailExtent = tailExtent;
  s.rotation = rotation;
  m_shapes.push_back(s);
}

bool CPathEditorModel::Remove(size_t i) {
  if (i >= m_shapes.size()) return false;
  m_shapes.erase(m_shapes.begin() + std::ptrdiff_t(i));
  return true;
}

bool CPathEditorModel::Move(size_t from, size_t to) {
  if (from >= m_shapes.size() || to >= m_shapes.size()) return false;
  // A copy, because the erase below would leave a reference pointing at another shape.
  const PathEditorShape s = m_shapes[from];
  m_shapes.erase(m_shapes.begin() + std::ptrdiff_t(from));
  // The shape is already out of the list, so `to` is its final index: moving 0 to 2 in A B C D
  // gives B C D, then B C A D. With `to` as the last index this inserts at the end.
  m_shapes.insert(m_shapes.begin() + std::ptrdiff_t(to), s);
  return true;
}

void CPathEditorModel::Reverse() { std::reverse(m_shapes.begin(), m_shapes.end()); }

std::vector<std::pair<float, float>> CPathEditorModel::Outline(const PathEditorShape& s) {
  std::vector<std::pair<float, float>> points;
  if (s.kind == PathEditorShape::kArc) {
    const double span = double(s.end) - s.start;
    // About one step per degree: 0 to 90 gives 90 steps and 91 points. The lower limit keeps the
    // division by steps valid when start equals end; the upper one bounds the points at 100 turns,
    // beyond which the steps grow coarser.
    const int steps = std::clamp(int(std::ceil(std::fabs(span))), 1, 36000);
    for (int i = 0; i <= steps; ++i) {
      const double u = double(i) / steps;
      const double angle = (s.start + u * span) * kPi / 180.0;
      // The spiral is the radius gained over the whole arc, not per turn: radius 100 and spiral 50
      // give 125 halfway. The aspect stretches only the vertical part. As y grows downwards on the
      // widget, rising angles run clockwise.
      const double r = s.radius + u * s.spiral;
      points.push_back({float(s.xCenter + r * std::cos(angle)), float(s.yCenter + s.aspect * r * std::sin(angle))});
    }
  } else {
    // Tail, centre and head lie on one line. A node at (100, 50) with tail 10, head 30 and
    // rotation 0 gives (90, 50), (100, 50) and (130, 50).
    const double a = s.rotation * kPi / 180.0;
    points.push_back({float(s.xCenter - s.tailExtent * std::cos(a)), float(s.yCenter - s.tailExtent * std::sin(a))});
    points.push_back({s.xCenter, s.yCenter});
    points.push_back({float(s.xCenter + s.headExtent * std::cos(a)), float(s.yCenter + s.headExtent * std::sin(a))});
  }
  return points;
}

int CPathEditorModel::HitTest(float x, float y, float tolerance) const {
  int best = -1;
  double bestDistance = tolerance;
  for (size_t i = 0; i < m_shapes.size(); ++i) {
    std::vector<std::pair<float, float>> points = Outline(m_shapes[i]);
    // An arc's outline does not contain its centre, so it is added to make the painted dot
    // pickable. Distances are taken to the points alone, not to the lines between them.
    points.push_back({m_shapes[i].xCenter, m_shapes[i].yCenter});
    for (const auto& [px, py] : points) {
      const double d = std::hypot(double(px) - x, double(py) - y);
      // A tie goes to the later shape, which is also the one painted on top.
      if (d <= bestDistance) {
        bestDistance = d;
        best = int(i);
      }
    }
  }
  return best;
}

// ---- control -------------------------------------------------------------------------------------------

CPathEditorControl::CPathEditorControl(QWidget* parent, int rasterWidth, int rasterHeight)
    : QWidget(parent), m_rasterWidth(std::max(1, rasterWidth)), m_rasterHeight(std::max(1, rasterHeight)) {
  m_dispatch = new PathEditorDispatch(this);
  setMouseTracking(false);
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(240, 160);
}

CPathEditorControl::~CPathEditorControl() {
  // Detach must come before Release: if clients hold references, the object lives on and must no
  // longer point here.
  static_cast<PathEditorDispatch*>(m_dispatch)->Detach();
  m_dispatch->Release();
}

void CPathEditorControl::Select(int index) {
  // Any index out of range means no selection. The signal goes out even when the selection stays
  // the same.
  m_selected = index >= 0 && size_t(index) < m_model.Count() ? index : -1;
  emit selectionChanged(m_selected);
  update();
}

void CPathEditorControl::ShapesChanged() {
  // The list may have shrunk; an index past its end would make the mouse handlers read outside the
  // model.
  if (m_selected >= int(m_model.Count())) m_selected = -1;
  emit shapesChanged();
  update();
}

double CPathEditorControl::Scale() const {
  // The smaller ratio keeps the whole raster visible and undistorted. A 720 by 486 raster in an
  // 800 by 486 widget gets scale 1, and the spare 80 pixels stay at the right because the raster
  // starts at the top left.
  return std::min(double(width()) / m_rasterWidth, double(height()) / m_rasterHeight);
}

QPointF CPathEditorControl::ToRaster(const QPointF& p) const {
  const double s = Scale();
  // A widget without width or height has scale 0, so the origin is returned instead of dividing by
  // it.
  return s > 0 ? QPointF(p.x() / s, p.y() / s) : QPointF();
}

QPointF CPathEditorControl::ToWidget(float x, float y) const {
  const double s = Scale();
  return QPointF(x * s, y * s);
}

void CPathEditorControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(), QColor(32, 32, 32));
  const double s = Scale();
  painter.setPen(QPen(QColor(90, 90, 90), 1));
  painter.drawRect(QRectF(0, 0, m_rasterWidth * s, m_rasterHeight * s));
  for (size_t i = 0; i < m_model.Count(); ++i) {
    const PathEditorShape& shape = m_model.At(i);
    const bool selected = int(i) == m_selected;
    const QColor colour = selected ? QColor(255, 220, 0) : QColor(255, 255, 255);
    const std::vector<std::pair<float, float>> points = CPathEditorModel::Outline(shape);
    QPainterPath outline;
    for (size_t k = 0; k < points.size(); ++k) {
      const QPointF p = ToWidget(points[k].first, points[k].second);
      if (k == 0)
        outline.moveTo(p);
      else
        outline.lineTo(p);
    }
    painter.setPen(QPen(colour, selected ? 2 : 1));
    painter.drawPath(outline);
    const QPointF centre = ToWidget(shape.xCenter, shape.yCenter);
    painter.setBrush(colour);
    painter.drawEllipse(centre, 3, 3);
    // Without this reset the next shape's path would be filled with the dot's colour.
    painter.setBrush(Qt::NoBrush);
    // The order number beside the centre.
    painter.drawText(centre + QPointF(5, -5), QString::number(i + 1));
  }
}

void CPathEditorControl::mousePressEvent(QMouseEvent* event) {
  const QPointF p = ToRaster(event->position());
  const double s = Scale();
  // The reach is 6 widget pixels at any zoom: at scale 0.5 it becomes 12 raster units. A press
  // that hits nothing clears the selection.
  Select(m_model.HitTest(float(p.x()), float(p.y()), float(s > 0 ? 6.0 / s : 6.0)));
  m_dragging = m_selected >= 0 && event->button() == Qt::LeftButton;
  if (m_dragging) {
    const PathEditorShape& shape = m_model.At(size_t(m_selected));
    // Remembers where the shape was gripped, so it does not jump to the pointer. A centre at (100,
    // 100) pressed at (110, 100) gives (-10, 0), which each move adds back.
    m_dragOffset = QPointF(shape.xCenter - p.x(), shape.yCenter - p.y());
  }
}

void CPathEditorControl::mouseMoveEvent(QMouseEvent* event) {
  // The selection is tested again because ShapesChanged can clear it during a drag.
  if (!m_dragging || m_selected < 0) return;
  const QPointF p = ToRaster(event->position()) + m_dragOffset;
  PathEditorShape& shape = m_model.At(size_t(m_selected));
  shape.xCenter = float(p.x());
  shape.yCenter = float(p.y());
  // Sent for every move, so listeners hear of the change throughout the drag and not just at its
  // end.
  ShapesChanged();
}

void CPathEditorControl::mouseReleaseEvent(QMouseEvent*) { m_dragging = false; }

// The wheel sizes the selected arc or turns the selected node.
void CPathEditorControl::wheelEvent(QWheelEvent* event) {
  if (m_selected < 0) return;
  // One wheel notch is 120 units; finer devices send less and give fractions. A notch adds 5
  // raster units to an arc's radius, which stops at 0, or 15 degrees to a node's rotation, which
  // is not wrapped at 360.
  const float notches = float(event->angleDelta().y()) / 120.0f;
  PathEditorShape& shape = m_model.At(size_t(m_selected));
  if (shape.kind == PathEditorShape::kArc)
    shape.radius = std::max(0.0f, shape.radius + notches * 5.0f);
  else
    shape.rotation += notches * 15.0f;
  ShapesChanged();
  event->accept();
}

}  // namespace kesto
