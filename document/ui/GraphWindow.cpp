/*
 * Puts the keyframe graph into a Qt window, with a value ruler and scroll bar on its left and the
 * time slider, step arrows and transition tabs below. Qt events become calls on CGraphFrame and
 * CGraphView, which call back through the host methods to repaint, to change caption or cursor, or
 * to reach the program through optional service callbacks. The drawing surface is made at the
 * first show: the canvas's own X11 window where there is one, otherwise an offscreen buffer whose
 * image the canvas paints. On destruction the canvas must go before the view, and the view before
 * the surface.
 */
#include "document/ui/GraphWindow.h"

#include <QColorDialog>
#include <QContextMenuEvent>
#include <QCursor>
#include <QHelpEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "document/TimelineDoc.h"
#include "document/ui/TimeSliderMenu.h"
#include "document/ui/TransitionTabMenu.h"
#include "gl_resources/contexts/GLSurface.h"

namespace kesto {

namespace {

// Returns null without an application object or on a platform other than X11, so it serves both as
// the display handle and as the test for one.
void* X11Display() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? static_cast<void*>(x11->display()) : nullptr;
}

// Shared by both rulers and MeasureText(), so that measured widths agree with what is painted.
QFont RulerFont() {
  QFont font("Arial");
  font.setPixelSize(9);
  return font;
}

constexpr int kTabsHeight = 22;
constexpr int kRulerHeight = 36;

// Calls itself for submenus. The view is captured by reference, so it has to outlive the menu; the
// canvas runs the menu to its end before returning.
void AddMenuItems(QMenu& menu, const std::vector<GraphMenuItem>& items, CGraphView& view, QWidget* owner) {
  for (const GraphMenuItem& item : items) {
    if (item.separator) {
      menu.addSeparator();
      continue;
    }
    if (!item.submenu.empty()) {
      QMenu* sub = menu.addMenu(QString::fromStdString(item.text));
      AddMenuItems(*sub, item.submenu, view, owner);
      continue;
    }
    QAction* action = menu.addAction(QString::fromStdString(item.text));
    // An item is checkable only while it is checked, so unchecked ones show no empty box. The tick
    // that Qt toggles on a click does not matter, as the menu is built anew from the model each
    // time.
    action->setCheckable(item.checked);
    action->setChecked(item.checked);
    action->setEnabled(item.enabled);
    // Items without a positive id stay in the menu but do nothing when chosen.
    if (item.id > 0) {
      const auto id = uint32_t(item.id);
      QObject::connect(action, &QAction::triggered, owner, [&view, id, owner] {
        view.OnCommand(id);
        owner->update();
      });
    }
  }
}

}  // namespace

// The graph itself: the view's drawing surface and its pointer and keys.
class GraphCanvas : public QWidget {
public:
  // In native mode the view's surface draws straight into this widget's window. The attributes
  // give the widget a window of its own and keep Qt from painting a background over the graph.
  GraphCanvas(GraphWindow& window, bool native) : QWidget(&window), m_window(window), m_native(native) {
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves would arrive only while a button is down, and the view could not
    // follow the hovering pointer.
    setMouseTracking(true);
    if (native) {
      setAttribute(Qt::WA_NativeWindow);
      setAttribute(Qt::WA_PaintOnScreen);
      setAttribute(Qt::WA_NoSystemBackground);
      setAttribute(Qt::WA_OpaquePaintEvent);
    }
  }
  // A null engine goes with WA_PaintOnScreen: it tells Qt that the widget is drawn by other means.
  // Otherwise the ordinary engine is needed for the QPainter in paintEvent().
  QPaintEngine* paintEngine() const override { return m_native ? nullptr : QWidget::paintEngine(); }
  // Used by CreateSurface() to fall back to ordinary painting when the canvas gets no window id.
  void SetNative(bool native) {
    m_native = native;
    if (!native) setAttribute(Qt::WA_PaintOnScreen, false);
  }

protected:
  CGraphView& View() { return m_window.View(); }
  bool event(QEvent* e) override {
    // The view sees the message before the event is handled, and the event goes on its normal way
    // whatever the view does with it.
    if (const uint32_t message = WindowMessageOf(*e)) View().PreTranslateMessage(message);
    if (e->type() == QEvent::ToolTip) {
      // The one tool has no text of its own: nothing shows unless it gets some.
      const GraphTooltip& tip = View().Tooltip();
      if (tip.text.empty()) {
        e->ignore();
        return true;
      }
      const QPoint at = static_cast<QHelpEvent*>(e)->globalPos();
      const QString text = QString::fromStdString(tip.text);
      // The text and position are copied because the tip appears after this event is gone. The
      // timer is bound to the canvas, so it lapses if the canvas is deleted, and the pointer must
      // still be over the canvas when it fires.
      QTimer::singleShot(GraphTooltip::kAutomaticDelayMs, this, [this, at, text] {
        if (underMouse()) QToolTip::showText(at, text, this);
      });
      return true;
    }
    return QWidget::event(e);
  }
  // The message numbers the tooltip is given for the pointer and key events.
  static uint32_t WindowMessageOf(const QEvent& e) {
    switch (e.type()) {
    case QEvent::MouseMove: return 0x0200;
    // Buttons other than the right one are reported as the left. Zero, returned for other events,
    // makes the caller skip the view.
    case QEvent::MouseButtonPress:
      return static_cast<const QMouseEvent&>(e).button() == Qt::RightButton ? 0x0204 : 0x0201;
    case QEvent::MouseButtonRelease:
      return static_cast<const QMouseEvent&>(e).button() == Qt::RightButton ? 0x0205 : 0x0202;
    case QEvent::MouseButtonDblClick: return 0x0203;
    case QEvent::KeyPress: return 0x0100;
    case QEvent::KeyRelease: return 0x0101;
    default: return 0;
    }
  }
  void paintEvent(QPaintEvent*) override {
    // The view draws first, and the offscreen path then paints the image this produced. In native
    // mode the surface shows the result itself. Before a surface exists there is no image, and
    // just the grey is seen.
    View().OnDraw();
    emit m_window.presented();
    if (m_native) return;
    QPainter p(this);
    p.fillRect(rect(), QColor(0x3C, 0x3C, 0x3C));
    const QImage image = m_window.GraphImage();
    if (!image.isNull()) p.drawImage(QPoint(0, 0), image);
  }
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    View().OnSize(width(), height());
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    View().BeginEdit(int32_t(e->position().x()), int32_t(e->position().y()), false);
    update();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    // Moves without the left button are passed on as well, with false, so the view can react to
    // hovering. Only a real drag asks for a repaint.
    View().DragEdit(int32_t(e->position().x()), int32_t(e->position().y()), (e->buttons() & Qt::LeftButton) != 0);
    if (e->buttons() & Qt::LeftButton) update();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
    View().EndEdit();
    // Drops the cursor the view may have set through SetCursor() during the drag.
    unsetCursor();
    update();
  }
  void contextMenuEvent(QContextMenuEvent* e) override {
    // The view is asked first and the canvas repainted even if no menu results, since the call
    // itself may change what is shown.
    const GraphMenu model = View().OnContextMenu(e->pos().x(), e->pos().y());
    update();
    if (model.IsEmpty()) return;
    QMenu menu(this);
    AddMenuItems(menu, model.items, View(), this);
    menu.exec(e->globalPos());
  }
  void keyPressEvent(QKeyEvent* e) override {
    int vk = 0;
    switch (e->key()) {
    case Qt::Key_PageUp: vk = CGraphView::kKeyPageUp; break;
    case Qt::Key_PageDown: vk = CGraphView::kKeyPageDown; break;
    case Qt::Key_Left: vk = CGraphView::kKeyLeft; break;
    case Qt::Key_Right: vk = CGraphView::kKeyRight; break;
    case Qt::Key_End: vk = CGraphView::kKeyEnd; break;
    case Qt::Key_Home: vk = CGraphView::kKeyHome; break;
    default: break;
    }
    const bool ctrl = e->modifiers() & Qt::ControlModifier, alt = e->modifiers() & Qt::AltModifier;
    // Keys that have no code here, or that the view declines, go to the base class, which lets the
    // parent have them.
    if (vk == 0 || !View().OnKeyDown(vk, ctrl, alt)) return QWidget::keyPressEvent(e);
    update();
  }
  void focusInEvent(QFocusEvent* e) override {
    QWidget::focusInEvent(e);
    View().OnSetFocus();
  }
  void focusOutEvent(QFocusEvent* e) override {
    QWidget::focusOutEvent(e);
    View().OnKillFocus();
  }

private:
  GraphWindow& m_window;
  bool m_native;
};

// The value ruler: labels and ticks from the axis model, on the button face.
class AxisRuler : public QWidget {
public:
  AxisRuler(CGraphFrame& frame, QWidget* parent) : QWidget(parent), m_frame(frame) {}

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().button());
    p.setFont(RulerFont());
    p.setPen(Qt::black);
    const CVerticalAxisGrid& grid = m_frame.Axis().Grid();
    // The tick takes an eighth of the width, at least one pixel. At a width of 40 it is 5 pixels
    // long, and the text ends at 40 - 5 - 5 = 30.
    const int tick = std::max(1, width() / 8);
    for (const AxisLabel& label : grid.Labels()) {
      if (label.y < 0) continue;
      const int right = width() - 5 - tick;
      // The box is 12 pixels high and centred on the tick: a label at y 50 is placed in 44 to 56.
      // Longer numbers run out of the box instead of being cut.
      p.drawText(QRect(0, label.y - 6, right, 12), Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip,
                 QString::fromStdString(label.text));
      p.fillRect(QRect(width() - tick, label.y, tick, 1), Qt::black);
    }
  }

private:
  CGraphFrame& m_frame;
};

// The time slider under the graph: marks, labels and the current-frame mark; the pointer sets the frame.
class GraphRuler : public QWidget {
public:
  GraphRuler(CGraphFrame& frame, GraphWindow& window) : QWidget(&window), m_frame(frame), m_window(window) {
    setFocusPolicy(Qt::StrongFocus);
  }

protected:
  CTimeSlider& Slider() { return m_frame.Slider(); }
  // The slider model counts x from the window's left edge, while this widget starts to the right
  // of the step arrow. With an offset of 16, a click at 10 becomes 26. Painting subtracts the same
  // offset.
  int32_t FrameX(QMouseEvent* e) const { return int32_t(e->position().x()) + x(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().button());
    p.setFont(RulerFont());
    p.setPen(Qt::black);
    const CTimeSlider& r = m_frame.Slider();
    for (const RulerMark& m : r.BuildMarks()) {
      const int32_t mx = r.FrameToX(m.frame) - x();
      if (mx < 0) continue;
      // Larger units get longer marks: minutes start at 15, seconds at 19 and the rest at 21, and
      // they share the lower end at 25.
      const int top = m.kind == RulerMark::Minute ? 15 : m.kind == RulerMark::Second ? 19 : 21;
      p.drawLine(mx, top, mx, 25);
      if (m.labelled)
        p.drawText(QRect(mx - 20, 0, 44, 15), Qt::AlignHCenter | Qt::TextDontClip, QString::fromStdString(m.label));
    }
    const int32_t c = r.MarkX() - x();
    if (c >= 0) {
      QPainterPath path;
      // A triangle with its tip at y 31, pointing down below the marks; its base of 10 pixels is
      // centred on the current frame.
      path.moveTo(c, 31);
      path.lineTo(c - 5, 26);
      path.lineTo(c + 5, 26);
      path.closeSubpath();
      p.fillPath(path, QColor(0, 240, 0));
      p.drawPath(path);
    }
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) Slider().OnLeftDown(FrameX(e));
    m_window.update();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (e->buttons() & Qt::LeftButton) Slider().OnMouseMove(FrameX(e));
    m_window.update();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) Slider().OnLeftUp(FrameX(e));
    // The release repaints the canvas and both rulers, so the graph shows the frame finally
    // chosen.
    m_window.Repaint();
  }
  void contextMenuEvent(QContextMenuEvent* e) override {
    ExecTimeSliderMenu(this, Slider(), e->globalPos(), false, [this] { m_window.Repaint(); });
  }

private:
  CGraphFrame& m_frame;
  GraphWindow& m_window;
};

// Both conditions are needed: the platform must be xcb, and it must hand out a display for the
// surface to use.
bool GraphWindow::PlatformHasNativeWindows() {
  return QGuiApplication::platformName() == QLatin1String("xcb") && X11Display() != nullptr;
}

GraphWindow::GraphWindow(CTimelineDoc* doc, Services services, float rate, QWidget* parent, Surface surface)
    : QWidget(parent), m_doc(doc), m_services(std::move(services)) {
  setWindowTitle("Keyframe Graph");
  resize(640, 360);
  // A surface kind other than Automatic rules out the native window. This is still a wish;
  // CreateSurface() may withdraw it.
  m_wantsWindow = surface == Surface::Automatic && PlatformHasNativeWindows();
  // The frame and the view receive this window as their host before the child widgets exist. Host
  // methods reached that early must therefore test their widget pointers, as LayoutChanged() and
  // Repaint() do.
  m_frame = std::make_unique<CGraphFrame>(doc, this);
  m_view = std::make_unique<CGraphView>(doc, this);
  // Without a document, or with an untitled one, the caption is built from "Scene".
  m_frame->Create(0, doc && !doc->GetTitle().empty() ? doc->GetTitle() : std::string("Scene"));
  m_canvas = new GraphCanvas(*this, m_wantsWindow);
  m_axis = new AxisRuler(*m_frame, this);
  m_scroll = new QScrollBar(Qt::Vertical, this);
  m_scroll->setRange(-100, 100);
  m_scroll->setValue(0);
  m_tabs = new QTabBar(this);
  m_tabs->setShape(QTabBar::RoundedSouth);
  m_ruler = new GraphRuler(*m_frame, *this);
  m_left = new QToolButton(this);
  m_left->setObjectName("GraphStepLeft");
  m_left->setArrowType(Qt::LeftArrow);
  m_right = new QToolButton(this);
  m_right->setObjectName("GraphStepRight");
  m_right->setArrowType(Qt::RightArrow);
  auto step = [this](bool right) {
    // The clicked signal carries no modifiers, so the state of Ctrl is read at the moment of the
    // click.
    const bool ctrl = QGuiApplication::keyboardModifiers() & Qt::ControlModifier;
    m_frame->Bar().OnScroll(right ? CTimelineBar::Scroll::LineRight : CTimelineBar::Scroll::LineLeft, ctrl);
    Repaint();
  };
  connect(m_left, &QToolButton::clicked, this, [step] { step(false); });
  connect(m_right, &QToolButton::clicked, this, [step] { step(true); });
  setWindowTitle(QString::fromStdString(m_frame->GetCaption()));

  // The bar serves as a pair of step buttons, so its actions matter and not its value. Dragging
  // the thumb leaves the code at -1 and scrolls nothing.
  connect(m_scroll, &QAbstractSlider::actionTriggered, this, [this](int action) {
    int code = -1;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: code = CGraphView::kLineUp; break;
    case QAbstractSlider::SliderSingleStepAdd: code = CGraphView::kLineDown; break;
    case QAbstractSlider::SliderPageStepSub: code = CGraphView::kPageUp; break;
    case QAbstractSlider::SliderPageStepAdd: code = CGraphView::kPageDown; break;
    default: break;
    }
    // The signal comes before the bar has taken over its new value. Resetting the value at once
    // would be overwritten, so it is queued until the action is finished.
    if (code >= 0) m_view->OnAxisScroll(code);
    // The bar stays in the middle, so both arrows always scroll.
    QMetaObject::invokeMethod(this, [this] { m_scroll->setValue(0); }, Qt::QueuedConnection);
  });
  connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
    // SyncTabs() empties and refills the tabs, which emits this signal too, and -1 arrives when
    // the last tab goes. Neither is a choice by the user.
    if (m_syncing || index < 0) return;
    m_frame->Bar().ClickTab(index);
    m_view->SetDirty();
    Repaint();
  });
  // The same tab menu as the timeline's: the bar on this frame is the same model.
  m_tabs->setToolTip("Select tab to activate transition.  Right-click for more options");
  m_tabs->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_tabs, &QTabBar::customContextMenuRequested, this, [this](const QPoint& at) {
    RunTransitionTabMenu(this, m_tabs, at, m_frame->Bar(), m_doc);
    // The menu may have changed the transitions, so the tabs are copied again from the bar before
    // the graph is redrawn.
    SyncTabs();
    m_view->SetDirty();
    Repaint();
  });

  // The frame takes the view in first, then the document starts to notify it, and the initial
  // update follows once both links exist.
  m_frame->OnCreateClient(m_view.get(), width(), height(), rate);
  if (doc) doc->AddView(m_view.get());
  m_view->OnInitialUpdate(rate);
  SyncTabs();
  Relayout();
}

GraphWindow::~GraphWindow() {
  // The graph's widget goes first: its focus and paint events reach the view.
  delete m_canvas;
  // Cleared so that host calls made while the view shuts down find no canvas and skip it.
  m_canvas = nullptr;
  // The document must forget the view before it is deleted. OnDestroy() then runs while the
  // surface still exists, and the surface goes last.
  if (m_doc) m_doc->RemoveView(m_view.get());
  m_view->OnDestroy();
  m_view.reset();
  m_surface.reset();
}

void GraphWindow::CreateSurface() {
  // Later shows come back here and find the surface in place.
  if (m_surface || !m_canvas) return;
  if (m_wantsWindow) {
    // Asking for the id makes Qt create the native window if there is none yet. An id of 0 leads
    // to the offscreen buffer, and the canvas has to leave native mode or nothing would paint it.
    const WId id = m_canvas->winId();
    if (id != 0) {
      m_surface = std::make_unique<CXWindowSurface>(X11Display(), static_cast<unsigned long>(id));
    } else {
      m_wantsWindow = false;
      m_canvas->SetNative(false);
    }
  }
  if (!m_surface) {
    // The buffer is made large enough at once, by taking the larger value per side. A 1280 x 1440
    // screen gives 1920 x 1440, and no side exceeds 8192.
    QSize capacity(1920, 1080);
    if (const QScreen* s = screen()) capacity = capacity.expandedTo(s->size());
    capacity = capacity.boundedTo(QSize(8192, 8192));
    auto pbuffer = std::make_unique<CPbufferSurface>(capacity.width(), capacity.height());
    // A second, non-owning pointer for GraphImage(). It stays null when the canvas's window is
    // used, and m_surface owns the object.
    m_pbuffer = pbuffer.get();
    m_surface = std::move(pbuffer);
  }
  // The surface gets its size before the view is tied to it. The view is then told the size again,
  // because earlier resize events came when it had no surface.
  m_surface->Resize(m_canvas->width(), m_canvas->height());
  m_view->OnCreate(m_surface.get());
  m_view->OnSize(m_canvas->width(), m_canvas->height());
  m_view->SetDirty();
  m_view->UpdateProjection();
}

void GraphWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  CreateSurface();
}

// Before the surface exists the answer is merely the intention, which the fallback can still
// overturn.
bool GraphWindow::UsesWindowSurface() const { return m_surface ? m_surface->IsWindowSurface() : m_wantsWindow; }

QImage GraphWindow::GraphImage() const {
  if (!m_pbuffer) return {};
  const SurfaceImage image = m_pbuffer->LatestImage();
  if (image.IsEmpty()) return {};
  // This QImage only wraps the local buffer with four bytes per pixel. The copy is needed because
  // the buffer is freed on return.
  QImage view(image.rgba.data(), image.width, image.height, image.width * 4, QImage::Format_RGBA8888);
  return view.copy();
}

QRect GraphWindow::GraphRect() const { return m_canvas ? m_canvas->geometry() : QRect(); }

void GraphWindow::Relayout() {
  // Setting geometries can lead back here through the host's LayoutChanged(), and the flag ends
  // such a round at once.
  if (m_layingOut || !m_canvas) return;
  m_layingOut = true;
  const int bottom = kTabsHeight + kRulerHeight;
  // The column is at least twice as wide as the value grid. With a grid of 30 and an axis of 50 it
  // becomes 60, which leaves 30 for the scroll bar; the bar never gets less than 12.
  const int axisWidth = std::max(m_frame->Axis().GetWidth(), 2 * m_frame->Axis().Grid().ClientWidth());
  const int gridWidth = m_frame->Axis().Grid().ClientWidth();
  // Tabs and ruler take 22 + 36 = 58 pixels, so a window 360 high leaves 302 for the graph. The
  // minimum of 1 avoids an empty canvas.
  const int graphHeight = std::max(1, height() - bottom);
  m_axis->setGeometry(0, 0, gridWidth, graphHeight);
  m_scroll->setGeometry(gridWidth, 0, std::max(axisWidth - gridWidth, 12), graphHeight);
  // The axis model takes its height from here, not from the widget, so its labels match the
  // canvas.
  m_frame->Axis().Grid().Rect().height = graphHeight;
  // QRect counts right() as the last pixel inside, hence the 1. A bar from 30 with a width of 30
  // ends at 59, and the canvas starts at 60.
  const int left = m_scroll->geometry().right() + 1;
  m_canvas->setGeometry(left, 0, std::max(1, width() - left), graphHeight);
  const int arrow = 16;
  // Centred in the ruler's height: (36 - 16) / 2 = 10 pixels below the graph.
  m_left->setGeometry(0, graphHeight + (kRulerHeight - arrow) / 2, arrow, arrow);
  m_right->setGeometry(std::max(arrow, width() - arrow), graphHeight + (kRulerHeight - arrow) / 2, arrow, arrow);
  m_ruler->setGeometry(arrow, graphHeight, std::max(1, width() - 2 * arrow), kRulerHeight);
  m_tabs->setGeometry(std::max(0, gridWidth - 5), graphHeight + kRulerHeight, std::max(0, width() - gridWidth), kTabsHeight);
  m_layingOut = false;
}

void GraphWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The frame recalculates first, because Relayout() reads the axis widths from it.
  m_frame->RecalcLayout(width(), std::max(1, height() - kTabsHeight - kRulerHeight));
  Relayout();
}

void GraphWindow::SyncTabs() {
  if (m_tabs == nullptr || m_frame == nullptr || m_syncing) return;
  // Keeps the tab signal from being taken for a click, which would select a transition while the
  // list is half built.
  m_syncing = true;
  while (m_tabs->count() > 0) m_tabs->removeTab(0);
  const std::vector<std::string>& tabs = m_frame->Bar().Tabs();
  for (size_t i = 0; i < tabs.size(); ++i) {
    m_tabs->addTab(QString::fromStdString(tabs[i]));
    m_tabs->setTabToolTip(int(i), QString::fromStdString(m_frame->Bar().TabTooltip(int32_t(i))));
  }
  // Without a selection in the bar, Qt's own choice of current tab is left alone.
  if (m_frame->Bar().GetSelected() >= 0) m_tabs->setCurrentIndex(m_frame->Bar().GetSelected());
  m_syncing = false;
}

void GraphWindow::TransitionsChanged() {
  // Rebuilds the bar's own list; copying it into the visible tabs is left to SyncTabs(), which
  // Refresh() runs right after the same call.
  if (m_frame != nullptr) m_frame->Bar().RecreateTabList(nullptr);
}

void GraphWindow::Refresh() {
  m_frame->Bar().RecreateTabList(nullptr);
  SyncTabs();
  m_view->SetDirty();
  Repaint();
}

void GraphWindow::OnFrameChange(int32_t frame) {
  m_frame->OnFrameChange(0, frame);
  Repaint();
}

// ---- IGraphViewHost ----

void GraphWindow::ShowStatus(const std::string& text) {
  // The services are optional callbacks, so one that was not supplied makes the request do
  // nothing.
  if (m_services.showStatus) m_services.showStatus(text);
}

void GraphWindow::SetCaption(const std::string& caption) {
  m_frame->SetCaption(caption);
  setWindowTitle(QString::fromStdString(caption));
}

void GraphWindow::Repaint() {
  // This schedules the painting and returns; the view draws later, in the canvas's paintEvent().
  if (m_canvas) m_canvas->update();
  RepaintBars();
}

void GraphWindow::RepaintBars() {
  if (m_ruler) m_ruler->update();
  if (m_axis) m_axis->update();
}

void GraphWindow::SetCursor(GraphCursor cursor) {
  if (!m_canvas) return;
  if (cursor == GraphCursor::Arrow) {
    // For the arrow the canvas gives up its own cursor and shows the inherited one, so no picture
    // is drawn for it.
    m_canvas->unsetCursor();
    return;
  }
  m_canvas->setCursor(GraphCursorPicture(cursor));
}

// The three cursors of the graph, 32 x 32 with the hot spot in the middle: a key is a diamond with
// arrows to all four sides, a curve a stretch of curve with an up-and-down arrow, a handle a tangent
// line ending in a small square.
QCursor GraphCursorPicture(GraphCursor cursor) {
  QPixmap picture(32, 32);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing, false);
  // Shapes are drawn twice, first 3 pixels wide in white and then 1 pixel in black, which leaves a
  // white rim that stands out on dark and light ground.
  const QPen outline(Qt::white, 3), ink(Qt::black, 1);
  auto arrow = [&](QPointF from, QPointF to) {
    // The unit vector along the arrow; the two ends must differ or the length is zero. From
    // (16,11) to (16,2) it is (0,-1) and the normal is (1,0), so the head has its corners at
    // (16,2), (19,6) and (13,6).
    const QPointF d = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
    const QPointF n(-d.y(), d.x());
    const QPolygonF head({to, to - 4 * d + 3 * n, to - 4 * d - 3 * n});
    for (const QPen& pen : {outline, ink}) {
      p.setPen(pen);
      p.drawLine(from, to);
      p.setBrush(pen.color());
      p.drawPolygon(head);
    }
  };
  switch (cursor) {
  case GraphCursor::Key: {
    const QPolygonF diamond({{16, 11}, {21, 16}, {16, 21}, {11, 16}});
    arrow({16, 11}, {16, 2});
    arrow({16, 21}, {16, 30});
    arrow({11, 16}, {2, 16});
    arrow({21, 16}, {30, 16});
    p.setPen(ink);
    // The brush has to be set again, because the arrows leave their own colour in it.
    p.setBrush(QColor(240, 240, 0));
    p.drawPolygon(diamond);
    break;
  }
  case GraphCursor::Curve: {
    QPainterPath curve({2, 24});
    curve.cubicTo(10, 4, 22, 28, 30, 8);
    for (const QPen& pen : {outline, ink}) {
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      p.drawPath(curve);
    }
    arrow({16, 16}, {16, 3});
    arrow({16, 16}, {16, 29});
    break;
  }
  case GraphCursor::Handle: {
    for (const QPen& pen : {outline, ink}) {
      p.setPen(pen);
      p.drawLine(QPointF(4, 28), QPointF(16, 16));
    }
    // Continues the line from (4,28) in the same direction, so both halves form one straight
    // tangent. The square comes last and covers the joint at (16,16).
    arrow({16, 16}, {28, 4});
    p.setPen(ink);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(13, 13, 6, 6));
    break;
  }
  case GraphCursor::Arrow: break;
  }
  // Painting must be finished before the pixmap is handed to the cursor.
  p.end();
  return QCursor(picture, 16, 16);
}

bool GraphWindow::ChooseColour(COLORREF& colour) {
  // Red sits in the lowest byte and blue in the third: 0x00FF8040 is red 0x40, green 0x80, blue
  // 0xFF. A cancelled dialog gives an invalid colour, and the caller's value stays unchanged.
  const QColor initial(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
  const QColor chosen = QColorDialog::getColor(initial, this, "Color");
  if (!chosen.isValid()) return false;
  colour = COLORREF(chosen.red()) | (COLORREF(chosen.green()) << 8) | (COLORREF(chosen.blue()) << 16);
  return true;
}

void GraphWindow::SendFrameCommand(uint32_t id) {
  if (m_services.frameCommand) m_services.frameCommand(id);
}

void GraphWindow::SendFrameChangeToFrame(int32_t frame) { m_frame->OnFrameChange(0, frame); }

// ---- IGraphFrameHost ----

void GraphWindow::SetCurrentFrame(int32_t frame, bool drag) {
  if (m_services.setCurrentFrame) m_services.setCurrentFrame(frame, drag);
}

// Without the service the frame is taken to be 0.
int32_t GraphWindow::GetCurrentFrame() const { return m_services.currentFrame ? m_services.currentFrame() : 0; }

void GraphWindow::ShowMessage(const std::string& text) {
  QMessageBox::information(this, "Kesto", QString::fromStdString(text));
}

bool GraphWindow::AskTransitionName(const std::string& oldName, std::string& newName) {
  bool ok = false;
  const QString text = QInputDialog::getText(this, "Rename Transition", "New name for selected transition:",
                                             QLineEdit::Normal, QString::fromStdString(oldName), &ok);
  if (!ok) return false;
  // The limit counts QString's UTF-16 units, so the UTF-8 result can have more bytes than that. On
  // cancel newName is not touched.
  newName = text.left(CTimelineBar::kMaxNameLength).toStdString();
  return true;
}

void GraphWindow::RepaintCanvas() {
  if (m_services.repaintCanvas) m_services.repaintCanvas();
}

int32_t GraphWindow::MeasureText(const std::string& text) const {
  return QFontMetrics(RulerFont()).horizontalAdvance(QString::fromStdString(text));
}

void GraphWindow::LayoutChanged() {
  // Calls that come while the constructor is still at work are dropped, and its final Relayout()
  // makes up for them.
  if (m_axis) Relayout();
}

void GraphWindow::RepaintRuler() {
  // The ruler meant here is the value axis; the time slider is repainted through RepaintBars().
  if (m_axis) m_axis->update();
}

}  // namespace kesto
