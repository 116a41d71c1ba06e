// The timeline window's widgets: tabs, ruler, scroll arrows and rows over the frame and view models.

#include "document/ui/TimelineWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTabBar>
#include <QToolButton>
#include <QToolTip>
#include <QHelpEvent>
#include <QVBoxLayout>

#include "document/TimelineDoc.h"
#include "document/TimelineFrame.h"
#include "document/ui/ModifyAnimLengthDialog.h"
#include "document/ui/ObjectStrips.h"
#include "document/ui/TimeSliderMenu.h"
#include "document/ui/TransitionTabMenu.h"
#include "scene/Node.h"

namespace kesto {

// The ruler: marks, labels and the green current-frame mark; the pointer sets the frame.
class TimelineRuler : public QWidget {
public:
  TimelineRuler(CTimelineFrame& frame, QWidget* parent) : QWidget(parent), m_frame(frame) {
    setFixedHeight(36);
    setFocusPolicy(Qt::StrongFocus);
  }

protected:
  CTimeSlider& Ruler() { return m_frame.Ruler(); }
  // The slider model counts x from the left of the row that holds the ruler. With the ruler at
  // 200, a press at 50 inside it gives 250; painting subtracts x() again.
  int32_t FrameX(QMouseEvent* e) const { return int32_t(e->position().x()) + x(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().button());
    QFont font("Arial");
    font.setPixelSize(9);
    p.setFont(font);
    p.setPen(Qt::black);
    const CTimeSlider& r = m_frame.Ruler();
    for (const RulerMark& m : r.BuildMarks()) {
      const int32_t mx = r.FrameToX(m.frame) - x();
      // Marks left of the ruler's own edge are dropped, together with their labels.
      if (mx < 0) continue;
      // Marks end at y 25 and differ in where they start: ten pixels for minutes, six for seconds,
      // four for the rest.
      const int top = m.kind == RulerMark::Minute ? 15 : m.kind == RulerMark::Second ? 19 : 21;
      p.drawLine(mx, top, mx, 25);
      if (m.labelled) p.drawText(QRect(mx - 20, 0, 44, 15), Qt::AlignHCenter | Qt::TextDontClip, QString::fromStdString(m.label));
    }
    // The current-frame mark is a triangle pointing down, with its base just under the marks and
    // its tip at y 31. It is left out when it lies before the ruler.
    const int32_t c = r.MarkX() - x();
    if (c >= 0) {
      QPainterPath path;
      path.moveTo(c, 31);
      path.lineTo(c - 5, 26);
      path.lineTo(c + 5, 26);
      path.closeSubpath();
      p.fillPath(path, QColor(0, 240, 0));
      p.drawPath(path);
    }
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) Ruler().OnLeftDown(FrameX(e));
    update();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    // Move events carry no button of their own, so the set of held buttons is tested here, unlike
    // in press and release.
    if (e->buttons() & Qt::LeftButton) Ruler().OnMouseMove(FrameX(e));
    update();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) Ruler().OnLeftUp(FrameX(e));
    update();
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right) Ruler().OnArrowKey(e->key() == Qt::Key_Right);
    else QWidget::keyPressEvent(e);
  }
  void contextMenuEvent(QContextMenuEvent* e) override {
    // The row around the ruler is updated after a command, so the arrows beside it are repainted
    // too.
    ExecTimeSliderMenu(this, Ruler(), e->globalPos(), true, [this] {
      if (parentWidget()) parentWidget()->update();
    });
  }

private:
  CTimelineFrame& m_frame;
};

// The rows: the tree of node and parameter rows with their timeboxes over a button-face background.
class TimelineRows : public QWidget {
public:
  TimelineRows(CTimelineFrame& frame, CTimelineView& view, QWidget* parent)
      : QWidget(parent), m_frame(frame), m_view(view) {
    setFocusPolicy(Qt::StrongFocus);
    // Moves now arrive without a held button as well; mouseMoveEvent leaves early unless a drag is
    // running.
    setMouseTracking(true);
  }

protected:
  // Layers go from back to front: background, row signs, boxes with their key marks, the
  // current-frame line, and the dashed drag outline on top.
  void paintEvent(QPaintEvent*) override {
    if (!m_frame.IsReady()) return;
    QPainter p(this);
    p.fillRect(rect(), palette().button());
    QFont font("Arial");
    font.setPixelSize(14);
    font.setBold(true);
    p.setFont(font);
    int32_t y = 0;
    for (const auto& row : m_view.Rows()) {
      // A row without parameters gets no sign but still takes up its height. An expanded row with
      // three parameters takes four row heights, and ToggleRowAt has to count the same way.
      if (!row.params.empty())
        p.drawText(QRect(2, y, CTimelineView::kTreeIndent - 4, CTimelineView::kRowHeight), Qt::AlignCenter,
                   row.expanded ? "-" : "+");
      y += CTimelineView::kRowHeight;
      if (row.expanded) y += CTimelineView::kRowHeight * int32_t(row.params.size());
    }
    for (CTimelineItem* box : m_view.AllBoxes()) {
      if (!box->IsVisible()) continue;
      const TimelineRect& r = box->Rect();
      const QRect area(r.x, r.y, r.width, r.height);
      if (box->IsSelected()) {
        const int32_t c = box->GetNode() ? box->GetNode()->GetUITextColor() : 0;
        // The colour holds red in its lowest byte, then green, then blue.
        p.fillRect(area, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
        p.setPen(palette().highlightedText().color());
      } else {
        p.fillRect(area, QColor(192, 192, 192));
        p.setPen(QColor(128, 128, 128));
      }
      // The text begins one box height plus two pixels in, clear of the left handle: 22 pixels for
      // a box 20 high. A box narrower than that would give a negative width, hence the limit at 0.
      p.drawText(area.adjusted(r.height + 2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                 p.fontMetrics().elidedText(QString::fromStdString(box->GetText()), Qt::ElideRight, std::max(r.width - r.height - 2, 0)));
      // Key marks are combined with what is below by exclusive or, so the name stays readable
      // under them. On the grey 192 a mark becomes (48, 48, 192).
      p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      for (const TimelineKeyMark& m : box->KeyMarks())
        p.fillRect(QRect(r.x + m.left, r.y, m.right - m.left, r.height), QColor(240, 240, 0));
      // Without this reset the next box's fill and text would be combined by exclusive or as well.
      p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    const int32_t line = m_frame.GetLineX();
    if (line >= 0) {
      p.setPen(QColor(0, 255, 0));
      p.drawLine(line, 0, line, height());
    }
    if (m_tracking) {
      p.setPen(QPen(Qt::black, 1, Qt::DashLine));
      const TimelineRect& r = m_tracking->Rect();
      // The outline is half as high as the box and centred in it: for height 20 it starts 5 down
      // and is 10 high.
      p.drawRect(r.x + m_left, r.y + r.height / 4, m_right - m_left, r.height - r.height / 2);
    }
  }
  void mousePressEvent(QMouseEvent* e) override {
    setFocus();
    const int32_t x = int32_t(e->position().x()), y = int32_t(e->position().y());
    // The column on the left belongs to the row signs; a press there does not reach the boxes.
    if (x < CTimelineView::kTreeIndent) {
      ToggleRowAt(y);
      return;
    }
    CTimelineItem* box = m_view.BoxAt(x, y);
    // This runs for either button and also with no box, so a right click has set the key selection
    // before the context menu asks for it.
    m_view.SelectKeyNearClick(box, x);
    if (!box && e->button() == Qt::RightButton) {
      // The background's right button changes the length of the whole animation.
      m_frame.ModifyAnimationLength();
      return;
    }
    if (!box || e->button() != Qt::LeftButton) return;
    // On true the box has taken the press for a key, and moves go to it until the release.
    if (box->OnLeftDown(x, y)) {
      m_keyBox = box;
      return;
    }
    // At coarse zoom a press is a plain click on the box, and no span drag begins.
    if (m_frame.IsCoarseZoom()) {
      m_view.OnTimeboxClick(box);
      return;
    }
    // Our own tracker: the handles are as wide as the box is high; left and right edges only.
    const TimelineRect& r = box->Rect();
    m_tracking = box;
    m_pressX = x;
    m_left = 0;
    m_right = r.width;
    // For a box at 100 to 180 with height 20, a press at 110 takes the left edge (1), at 170 the
    // right edge (2) and at 140 the whole box (3). The left edge is tested first, so it wins where
    // the handles of a short box overlap.
    m_mode = x - r.x < r.height ? 1 : r.Right() - x < r.height ? 2 : 3;
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    const int32_t x = int32_t(e->position().x());
    if (m_keyBox) {
      m_keyBox->OnMouseMove(x, true);
      update();
      return;
    }
    if (!m_tracking) return;
    const int32_t d = x - m_pressX, w = m_tracking->Rect().width;
    // The mode works as two bits, so 3 shifts both edges. With width 80 and a move of 10, the
    // modes give 10 to 80, 0 to 90 and 10 to 90.
    m_left = m_mode & 1 ? d : 0;
    m_right = m_mode & 2 ? w + d : w;
    // The left edge stops one pixel before the right one: with width 80 a move of 100 gives 79.
    if (m_mode == 1) m_left = std::min(d, w - 1);
    m_frame.ShowStatus(m_tracking->SpanStatusText(m_left, m_right));
    update();
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    if (m_keyBox) {
      m_keyBox->OnLeftUp();
      m_keyBox = nullptr;
    } else if (m_tracking) {
      CTimelineItem* box = m_tracking;
      // The drag is cleared before the box is told, so a repaint during the calls below no longer
      // draws the outline.
      m_tracking = nullptr;
      // A press without a move hands over 0 and the full width, the offsets set at the press.
      box->EndSpanDrag(m_left, m_right);
      m_view.OnTimeboxClick(box);
      // The rows are laid out again so that the box rectangles follow the new span.
      m_view.LayoutRows();
    }
    update();
  }
  void keyPressEvent(QKeyEvent* e) override {
    const bool shift = e->modifiers() & Qt::ShiftModifier, ctrl = e->modifiers() & Qt::ControlModifier;
    switch (e->key()) {
    case Qt::Key_Tab:
    // Qt sends Shift+Tab as Backtab, so that key counts as Tab with Shift.
    case Qt::Key_Backtab: m_view.OnKey(CTimelineView::Key::Tab, e->key() == Qt::Key_Backtab || shift, false); break;
    case Qt::Key_Left: m_view.OnKey(CTimelineView::Key::Left, shift, ctrl); break;
    case Qt::Key_Right: m_view.OnKey(CTimelineView::Key::Right, shift, ctrl); break;
    case Qt::Key_Delete: m_view.OnCommand(CTimelineView::kDelete); break;
    // Other keys go to the base class and cause no repaint.
    default: QWidget::keyPressEvent(e); return;
    }
    update();
  }
  // Qt would otherwise use Tab to move the focus, and keyPressEvent would not see it.
  bool focusNextPrevChild(bool) override { return false; }
  // One tool per timebox: the node's or the parameter's name.
  bool event(QEvent* e) override {
    // Over empty ground the tip is hidden, so the last box's name does not stay on screen.
    if (e->type() == QEvent::ToolTip) {
      auto* help = static_cast<QHelpEvent*>(e);
      CTimelineItem* box = m_view.BoxAt(help->pos().x(), help->pos().y());
      if (box) QToolTip::showText(help->globalPos(), QString::fromStdString(box->GetText()), this);
      else QToolTip::hideText();
      return true;
    }
    return QWidget::event(e);
  }
  void contextMenuEvent(QContextMenuEvent* e) override {
    CTimelineItem* box = m_view.BoxAt(e->pos().x(), e->pos().y());
    if (!box || !box->GetNode()) return;
    bool modify = false, add = true, del = true;
    QMenu menu(this);
    // These lines are added without a handler, so choosing one does nothing. The same call gets
    // the three flags that enable the commands below.
    for (const std::string& text : box->MenuTexts(&modify, &add, &del)) menu.addAction(QString::fromStdString(text));
    menu.addSeparator();
    // The handler captures the id by value and repaints the rows once the command has run.
    auto command = [&](const char* text, uint32_t id, bool enabled) {
      QAction* action = menu.addAction(text);
      action->setEnabled(enabled);
      connect(action, &QAction::triggered, this, [this, id] {
        m_view.OnCommand(id);
        update();
      });
    };
    command("&Modify Keyframe Attributes", CTimelineView::kModifyKeyframe, modify);
    command("&Delete Keyframe(s)", CTimelineView::kDeleteKeys, del);
    command("Copy Selected &Keyframe(s)", CTimelineView::kCopyKeys, true);
    command("Copy &Timeline", CTimelineView::kCopyTimeline, true);
    command("&Add &Keyframe", CTimelineView::kAddKey, add);
    std::string paste;
    // This has to run before the command is added, since it supplies the text as well as the
    // enabled state.
    const bool canPaste = m_view.OnUpdatePaste(paste);
    command(paste.c_str(), CTimelineView::kPaste, canPaste);
    command("Align to Left", CTimelineView::kAlignLeft, true);
    command("Align to Right", CTimelineView::kAlignRight, true);
    command("Make Same Width", CTimelineView::kSameWidth, true);
    menu.exec(e->globalPos());
  }

private:
  // Adds up row heights until y falls on a node row. The parameter rows of an expanded node are
  // counted but not tested, so a press beside them toggles nothing.
  void ToggleRowAt(int32_t y) {
    int32_t top = 0;
    for (const auto& row : m_view.Rows()) {
      if (y >= top && y < top + CTimelineView::kRowHeight) {
        // The return below leaves the loop at once, as the rows being walked may have changed
        // through this call.
        m_view.SetExpanded(row.box->GetNode(), !row.expanded);
        update();
        return;
      }
      top += CTimelineView::kRowHeight * (1 + (row.expanded ? int32_t(row.params.size()) : 0));
    }
  }

  CTimelineFrame& m_frame;
  CTimelineView& m_view;
  // The box that took the press for a key; it gets the moves and the release. Null outside such a
  // drag.
  CTimelineItem* m_keyBox = nullptr;
  CTimelineItem* m_tracking = nullptr;
  // m_left and m_right are pixel offsets from the left edge of the dragged box, not positions in
  // the window. m_pressX is where the drag began.
  int32_t m_pressX = 0, m_left = 0, m_right = 0, m_mode = 0;
};

TimelineWindow::TimelineWindow(CTimelineDoc* doc, Services services, float rate, QWidget* parent)
    : QWidget(parent), m_doc(doc), m_services(std::move(services)) {
  setObjectName("TimelineWindow");
  // The frame comes first because the view, the ruler and the rows are all built on it.
  m_frame = std::make_unique<CTimelineFrame>(doc, this);
  m_view = std::make_unique<CTimelineView>(doc, m_frame.get());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_tabs = new QTabBar(this);
  m_tabs->setObjectName("TimelineTabs");
  m_tabs->setToolTip("Select tab to activate transition.  Right-click for more options");
  layout->addWidget(m_tabs);
  // This row has no layout; Relayout places the two arrows and the ruler in it by hand.
  auto* rulerRow = new QWidget(this);
  rulerRow->setFixedHeight(36);
  m_left = new QToolButton(rulerRow);
  m_left->setArrowType(Qt::LeftArrow);
  m_right = new QToolButton(rulerRow);
  m_right->setArrowType(Qt::RightArrow);
  m_ruler = new TimelineRuler(*m_frame, rulerRow);
  layout->addWidget(rulerRow);
  m_rows = new TimelineRows(*m_frame, *m_view, this);
  m_rows->setObjectName("TimelineRows");
  layout->addWidget(m_rows, 1);
  auto step = [this](bool right) {
    const bool ctrl = QApplication::keyboardModifiers() & Qt::ControlModifier;
    m_frame->Bar().OnScroll(right ? CTimelineBar::Scroll::LineRight : CTimelineBar::Scroll::LineLeft, ctrl);
  };
  connect(m_left, &QToolButton::clicked, this, [step] { step(false); });
  connect(m_right, &QToolButton::clicked, this, [step] { step(true); });
  // This signal also comes for a click on the tab that is already current, and with index -1 for a
  // click beside the tabs. SyncTabs then shows what the bar has really selected.
  connect(m_tabs, &QTabBar::tabBarClicked, this, [this](int index) {
    if (m_syncing) return;
    m_frame->Bar().ClickTab(index);
    SyncTabs();
  });
  m_tabs->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_tabs, &QTabBar::customContextMenuRequested, this, [this](const QPoint& at) {
    RunTransitionTabMenu(this, m_tabs, at, m_frame->Bar(), m_doc);
    SyncTabs();
  });
  // The view is registered once the tabs, ruler and rows it affects exist.
  m_doc->AddView(m_view.get());
  setWindowTitle(QString::fromStdString(m_frame->GetTitle()));
  resize(900, 260);
  m_frame->Create(GetCurrentFrame(), rate);
  m_view->OnInitialUpdate();
  SyncTabs();
  Relayout();
}

TimelineWindow::~TimelineWindow() {
  // The document has to let go of the view before the member that owns it frees it.
  if (m_doc) m_doc->RemoveView(m_view.get());
}

void TimelineWindow::SyncTabs() {
  // The model may change its tabs while the window is still being built, or while this refills them.
  if (m_tabs == nullptr || m_frame == nullptr || m_syncing) return;
  // Taking out and adding tabs can lead back here or to the click handler; the flag makes both
  // return at once.
  m_syncing = true;
  while (m_tabs->count() > 0) m_tabs->removeTab(0);
  const auto& tabs = m_frame->Bar().Tabs();
  for (size_t i = 0; i < tabs.size(); ++i) {
    m_tabs->addTab(QString::fromStdString(tabs[i]));
    m_tabs->setTabToolTip(int(i), QString::fromStdString(m_frame->Bar().TabTooltip(int32_t(i))));
  }
  // With no tab selected in the model, the tab bar keeps the current tab it chose itself.
  if (m_frame->Bar().GetSelected() >= 0) m_tabs->setCurrentIndex(m_frame->Bar().GetSelected());
  m_syncing = false;
}

// The frame works out the bar's layout from the window's width, and the widgets are then placed by
// it. It has to run after each change of size.
void TimelineWindow::Relayout() {
  const int arrow = 16;
  m_frame->RecalcLayout(CTimelineView::kTreeIndent, width(), arrow, 0);
  const TimelineBarLayout& l = m_frame->BarLayout();
  m_ruler->setGeometry(l.rulerX, 0, l.rulerWidth, 36);
  m_left->setGeometry(l.scrollX, 10, arrow, 16);
  // The right arrow ends where the scroll area ends: with x 40 and width 100 it starts at 124. The
  // limit keeps it from going left of the row in a narrow window.
  m_right->setGeometry(std::max(l.scrollX + l.scrollWidth - arrow, 0), 10, arrow, 16);
  m_view->SetViewport(m_rows->height(), 0);
  update();
}

void TimelineWindow::OnFrameChange(int32_t frame, bool sliderOnly) {
  m_frame->OnFrameChange(sliderOnly, frame);
  // The rows are laid out after the frame model has the new frame, and then the child widgets are
  // repainted.
  m_view->LayoutRows();
  update();
  m_rows->update();
  m_ruler->update();
}

void TimelineWindow::Refresh() {
  // The bar rebuilds its list first, because SyncTabs copies the tabs from it.
  m_frame->Bar().RecreateTabList(nullptr);
  SyncTabs();
  setWindowTitle(QString::fromStdString(m_frame->GetTitle()));
  Repaint();
}

void TimelineWindow::SetCurrentFrame(int32_t frame, bool drag) {
  if (m_services.setCurrentFrame) m_services.setCurrentFrame(frame, drag);
}

int32_t TimelineWindow::GetCurrentFrame() const {
  // Without the service the window works from frame 0.
  return m_services.currentFrame ? m_services.currentFrame() : 0;
}

void TimelineWindow::ShowStatus(const std::string& text) {
  if (m_services.showStatus) m_services.showStatus(text);
}

bool TimelineWindow::IsCtrlHeld() const { return QApplication::keyboardModifiers() & Qt::ControlModifier; }

bool TimelineWindow::AskYesNo(const std::string& text, const std::string& title) {
  // Closing the box without an answer counts as no.
  return QMessageBox::question(this, QString::fromStdString(title), QString::fromStdString(text)) == QMessageBox::Yes;
}

void TimelineWindow::ModifyAnimationLength() {
  // Without a document, or when the dialog returns false, nothing is laid out or repainted.
  if (!m_doc || !RunModifyAnimLength(*m_doc, this)) return;
  m_view->LayoutRows();
  Repaint();
  RepaintCanvas();
}

bool TimelineWindow::AskPasteAttributes(AddTimelineOffset* options) {
  // Without options no dialog opens and the answer is the same as for a cancel.
  if (!options) return false;
  AddTimelineOffsetDialog dialog(*options, this);
  return dialog.exec() == QDialog::Accepted;
}

void TimelineWindow::ShowMessage(const std::string& text) {
  QMessageBox::information(this, "Kesto", QString::fromStdString(text));
}

bool TimelineWindow::AskTransitionName(const std::string& oldName, std::string& newName) {
  bool ok = false;
  QString name = QInputDialog::getText(this, "Rename Transition", "New name for selected transition:",
                                       QLineEdit::Normal, QString::fromStdString(oldName), &ok);
  // On cancel newName keeps the value the caller gave it.
  if (!ok) return false;
  // The limit counts UTF-16 units before the conversion to UTF-8, so a name with accented letters
  // can take more bytes than kMaxNameLength.
  newName = name.left(CTimelineBar::kMaxNameLength).toStdString();
  return true;
}

void TimelineWindow::RepaintCanvas() {
  if (m_services.repaintCanvas) m_services.repaintCanvas();
}

void TimelineWindow::Repaint() {
  update();
  // The checks allow calls that come before the rows and the ruler are built.
  if (m_rows) m_rows->update();
  if (m_ruler) m_ruler->update();
}

void TimelineWindow::SavePlacement() {
  if (m_services.savePlacement) m_services.savePlacement();
}

void TimelineWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Relayout();
  FollowSceneFrame();
}

void TimelineWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  FollowSceneFrame();
}

void TimelineWindow::FollowSceneFrame() {
  // Only the operator's placing of a shown, normal window is followed.
  if (m_following || !m_services.followSceneFrame || !isVisible() || isMinimized() || isMaximized()) return;
  // The service may move or resize this window, which would lead straight back here through
  // moveEvent or resizeEvent. The flag breaks that circle.
  m_following = true;
  m_services.followSceneFrame(frameGeometry());
  m_following = false;
}

void TimelineWindow::closeEvent(QCloseEvent* event) {
  // The frame model is closed first, while the window and its widgets still exist.
  m_frame->Close();
  QWidget::closeEvent(event);
}

}  // namespace kesto
