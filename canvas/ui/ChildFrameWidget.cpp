/*
 * Gives a CFBFrame its window: an MDI sub-window around an inner main window that holds the view
 * and the toolbars. Closing, dragging by the border or caption and maximizing by double click are
 * first put to the frame's OnSysCommand, and a false answer stops them before Qt acts. BarsChanged
 * builds the toolbars from the frame's control bars once and afterwards brings their state up to
 * date. Toolbar buttons go through OnCommand to the frame, then out as a signal if the frame does
 * not take them. DestroyWindow clears m_frame ahead of the deferred deletion, so handlers test it
 * before use.
 */
#include "canvas/ui/ChildFrameWidget.h"

#include "canvas/ui/MessageNumberWidget.h"
#include "platform/WindowLayout.h"
#include "playout/ui/TransportBarWidget.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QToolBar>
#include <QToolButton>

namespace kesto {

namespace {

// The view-angle bar: a left press gets the bar's own handling first (its button takes the press),
// then the bar and all its children are drawn again at once.
class ViewAnglePress : public QObject {
public:
  // The bar is the parent, so the filter is deleted together with the bar it points to.
  explicit ViewAnglePress(QToolBar* bar) : QObject(bar), m_bar(bar) {}
  void Watch(QWidget* widget) {
    widget->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonPress) return false;
    auto* press = static_cast<QMouseEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // Other buttons and objects that are not widgets go on to their normal handling.
    if (press->button() != Qt::LeftButton || widget == nullptr) return false;
    // The widget handles the press itself (the virtual call reaches its own event handling).
    static_cast<QObject*>(widget)->event(event);
    // repaint draws before it returns, where update would wait for the event loop.
    m_bar->repaint();
    for (QWidget* child : m_bar->findChildren<QWidget*>())
      if (child->isVisible()) child->repaint();
    // The press was already delivered above; letting it through would make the widget handle it
    // twice.
    return true;
  }

private:
  QToolBar* m_bar;
};

QString ButtonText(UINT command) {
  switch (command) {
    case CChildFrame::kCmdGoToBeginning: return QStringLiteral("|<");
    case CChildFrame::kCmdFastReverse: return QStringLiteral("<<");
    case CChildFrame::kCmdPreviousFrame: return QStringLiteral("<|");
    case CChildFrame::kCmdNextFrame: return QStringLiteral("|>");
    case CChildFrame::kCmdFastForward: return QStringLiteral(">>");
    case CChildFrame::kCmdGoToEnd: return QStringLiteral(">|");
    case CChildFrame::kCmdResetScroll: return QStringLiteral("R");
    case CChildFrame::kCmdFrontView: return QStringLiteral("F");
    case CChildFrame::kCmdTopView: return QStringLiteral("T");
    case CChildFrame::kCmdPerspectiveView: return QStringLiteral("P");
    case CChildFrame::kCmdLeftView: return QStringLiteral("L");
    case CChildFrame::kCmdFourViews: return QStringLiteral("4");
    // A command without a symbol of its own still gets a readable button: its number.
    default: return QString::number(command);
  }
}

}  // namespace

ChildFrameWidget::ChildFrameWidget(CFBFrame* frame, QWidget* parent) : QMdiSubWindow(parent), m_frame(frame) {
  m_inner = new QMainWindow;
  // QMainWindow makes itself a top-level window by default; plain widget flags let it sit inside
  // the sub-window.
  m_inner->setWindowFlags(Qt::Widget);
  setWidget(m_inner);
  BuildSystemMenu();
}

ChildFrameWidget::~ChildFrameWidget() {
  // Detaches only if the frame still points to this window, so a frame that has since got another
  // keeps it. After DestroyWindow m_frame is null and nothing is done.
  if (m_frame && m_frame->GetWindow() == this) m_frame->DetachWindow();
}

void ChildFrameWidget::BuildSystemMenu() {
  auto* menu = new QMenu(this);
  struct Item {
    const char* text;
    UINT command;
  };
  // The Restore code is the one DefaultSysCommand answers with showNormal, so the two must stay
  // equal.
  const Item items[] = {{"&Restore", 0xF120}, {"&Minimize", CFBFrame::kScMinimize},
                        {"Ma&ximize", CFBFrame::kScMaximize}, {"&Close", CFBFrame::kScClose}};
  for (const Item& item : items) {
    QAction* action = menu->addAction(QString::fromLatin1(item.text));
    // Lets DisableCloseItem find the Close entry by its command instead of its text.
    action->setData(item.command);
    // The command is captured by value because the item table is gone when the action fires;
    // m_frame is read only then, so it may have become null.
    connect(action, &QAction::triggered, this, [this, command = item.command] {
      if (m_frame) m_frame->OnSysCommand(command);
    });
  }
  setSystemMenu(menu);
}

// The two differ when the view sits inside another widget, such as one with scroll bars. That
// outer widget fills the window, while ResizeClient goes on measuring the view itself.
void ChildFrameWidget::SetViewWidget(QWidget* view, QWidget* shown) {
  m_view = view;
  m_inner->setCentralWidget(shown != nullptr ? shown : view);
}

QToolBar* ChildFrameWidget::BarWidget(UINT barId) const {
  auto it = m_bars.find(barId);
  return it == m_bars.end() ? nullptr : it->second;
}

void ChildFrameWidget::SetTitle(const std::string& title) { setWindowTitle(QString::fromStdString(title)); }

void ChildFrameWidget::ResizeClient(int32_t width, int32_t height) {
  if (!m_view) {
    // Without a view there is no client to measure, so the size is taken for the whole window.
    resize(width, height);
    return;
  }
  // The frame grows or shrinks by what the client lacks or has too much.
  const QSize client = m_view->size();
  // A 400x300 view in a 420x360 window, asked for 640x480, makes the window 660x540: the 20 and 60
  // pixels around the view are kept.
  resize(this->width() + width - client.width(), this->height() + height - client.height());
  m_view->resize(width, height);
}

void ChildFrameWidget::UpdateNow() { repaint(); }

void ChildFrameWidget::DestroyWindow() {
  if (m_destroying) return;
  // Makes repeated calls harmless and lets closeEvent through without asking the frame. Clearing
  // m_frame next also keeps the destructor from detaching it.
  m_destroying = true;
  m_frame = nullptr;
  hide();
  deleteLater();  // the caller may still be inside the view this window owns
}

void ChildFrameWidget::DisableCloseItem() {
  // Closing is offered in two places, the title bar button and the system menu, and both have to
  // go.
  setWindowFlag(Qt::WindowCloseButtonHint, false);
  for (QAction* action : systemMenu()->actions()) {
    if (action->data().toUInt() == CFBFrame::kScClose) action->setEnabled(false);
  }
}

// Carries a command out without asking the frame. The low four bits are dropped before the
// comparison, so 0xF122 restores just as 0xF120 does.
void ChildFrameWidget::DefaultSysCommand(UINT command) {
  // Moving and sizing by the mouse go on in the sub-window's own handling.
  switch (command & 0xFFF0) {
    case CFBFrame::kScMinimize: showMinimized(); break;
    case CFBFrame::kScMaximize: showMaximized(); break;
    case 0xF120: showNormal(); break;
    default: break;
  }
}

void ChildFrameWidget::RecalcLayout() {
  // Applies a pending layout at once, so that sizes read afterwards are the new ones.
  if (QLayout* layout = m_inner->layout()) layout->activate();
}

void ChildFrameWidget::closeEvent(QCloseEvent* event) {
  // With the window already being destroyed, or without a frame, there is nobody to ask and the
  // close goes ahead.
  if (m_destroying || !m_frame) {
    QMdiSubWindow::closeEvent(event);
    return;
  }
  if (!m_frame->OnSysCommand(CFBFrame::kScClose)) {
    event->ignore();
    return;
  }
  QMdiSubWindow::closeEvent(event);
}

// For points outside the client only: one inside would count as sizing too, so callers test that
// first. With a client at x 4, y 30 and 400 wide, (100, 10) is on the caption and means moving,
// while (2, 10) is on the border and means sizing.
UINT ChildFrameWidget::NonClientCommand(QPoint at) const {
  const QRect client = widget() ? widget()->geometry() : rect();
  const bool onCaption = at.y() < client.top() && at.x() >= client.left() && at.x() < client.right();
  return onCaption ? CFBFrame::kScMove : CFBFrame::kScSize;
}

void ChildFrameWidget::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const bool nonClient = !widget() || !widget()->geometry().contains(at);
  if (nonClient && m_frame && event->button() == Qt::LeftButton && !m_frame->OnSysCommand(NonClientCommand(at))) {
    // The base class never sees the refused press, so it starts no drag. The flag keeps the moves
    // and the release that follow from it as well.
    m_refusedDrag = true;
    event->accept();
    return;
  }
  QMdiSubWindow::mousePressEvent(event);
}

void ChildFrameWidget::mouseMoveEvent(QMouseEvent* event) {
  if (m_refusedDrag && (event->buttons() & Qt::LeftButton)) {
    event->accept();
    return;
  }
  // A move without the left button ends the refusal even if the release never arrived here.
  m_refusedDrag = false;
  QMdiSubWindow::mouseMoveEvent(event);
}

void ChildFrameWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (m_refusedDrag && event->button() == Qt::LeftButton) {
    m_refusedDrag = false;
    event->accept();
    return;
  }
  QMdiSubWindow::mouseReleaseEvent(event);
}

void ChildFrameWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const bool onCaption = widget() && !widget()->geometry().contains(at) && NonClientCommand(at) == CFBFrame::kScMove;
  // A double click on the caption maximizes: refused on a locked canvas.
  if (onCaption && m_frame && isMaximized() == false && !m_frame->OnSysCommand(CFBFrame::kScMaximize)) {
    event->accept();
    return;
  }
  QMdiSubWindow::mouseDoubleClickEvent(event);
}

void ChildFrameWidget::resizeEvent(QResizeEvent* event) {
  QMdiSubWindow::resizeEvent(event);
  // The frame gets the size of the whole sub-window, borders and caption included, not that of the
  // client.
  if (CChildFrame* frame = ChildFrame()) frame->OnSize(0, width(), height());
}

void ChildFrameWidget::OnCommand(UINT id) {
  CChildFrame* frame = ChildFrame();
  if (frame && frame->OnCommand(id)) return;
  emit commandTriggered(id);
}

QToolBar* ChildFrameWidget::MakeBar(const CControlBar& bar) {
  auto* toolbar = new QToolBar(m_inner);
  toolbar->setObjectName(QStringLiteral("bar%1").arg(bar.GetId()));
  toolbar->setMovable(false);
  QActionGroup* group = nullptr;
  for (const BarButton& button : bar.buttons) {
    if (bar.GetId() == CMessageNumber::kBarId) {
      // The number widget gets a function instead of a pointer, so it looks the bar up at each use
      // and gets null once the frame is gone.
      auto* number = new MessageNumberWidget(
          [this]() -> CMessageNumber* { return ChildFrame() ? ChildFrame()->GetMessageNumberBar() : nullptr; }, toolbar);
      number->SetRelayout([this] {
        if (CChildFrame* frame = ChildFrame()) frame->OnSize(0, width(), height());
      });
      toolbar->addWidget(number);
      continue;
    }
    if (button.command == 0) {
      toolbar->addSeparator();
      continue;
    }
    QAction* action = toolbar->addAction(ButtonText(button.command));
    // This is the key by which SyncBar finds the action again for its button.
    action->setData(button.command);
    action->setCheckable(button.check);
    action->setVisible(!button.hidden);
    if (ChildFrame()) action->setStatusTip(QString::fromStdString(ChildFrame()->GetMessageString(button.command)));
    if (button.checkGroup) {
      // One group per toolbar, made at the first button that needs it. An action group is
      // exclusive by default, so checking one button releases the others.
      if (!group) group = new QActionGroup(toolbar);
      action->setCheckable(true);
      action->setChecked(button.pressed);
      group->addAction(action);
    }
    // triggered comes from the operator's click and not from setChecked, so SyncBar can set the
    // check marks without running commands.
    connect(action, &QAction::triggered, this, [this, id = button.command] { OnCommand(id); });
  }
  if (bar.GetId() == CTransportCtrl::kBarId && ChildFrame() && ChildFrame()->GetTransportBar() == &bar) {
    AttachTransportTimeCode(*toolbar, *ChildFrame()->GetTransportBar());
  }
  // Must come after the buttons are made: only children that exist now are watched.
  if (bar.GetId() == CViewAngleCtrl::kBarId) {
    auto* press = new ViewAnglePress(toolbar);
    press->Watch(toolbar);
    for (QWidget* child : toolbar->findChildren<QWidget*>()) press->Watch(child);
  }
  if (bar.GetId() == CReadEffectsDlg::kBarId) {
    m_effects = new QComboBox(toolbar);
    toolbar->addWidget(m_effects);
    QAction* take = toolbar->addAction(QStringLiteral("Take"));
    take->setData(CChildFrame::kCmdTake);
    take->setStatusTip(QStringLiteral("Press to play this effect to air"));
    // Also fires when SyncBar refills the list, so Select hears of index changes the operator did
    // not make.
    connect(m_effects, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
      if (CChildFrame* frame = ChildFrame(); frame && frame->GetEffectsBar()) frame->GetEffectsBar()->Select(index);
    });
    connect(take, &QAction::triggered, this, [this] { OnCommand(CChildFrame::kCmdTake); });
  }
  return toolbar;
}

// Copies the control bar's state onto its toolbar. It creates no buttons, so it can run after
// every change.
void ChildFrameWidget::SyncBar(QToolBar* toolbar, const CControlBar& bar) {
  toolbar->setVisible(bar.IsVisible());
  toolbar->setIconSize(QSize(bar.buttonSize.cx, bar.buttonSize.cy));
  if (!bar.text.empty()) toolbar->setWindowTitle(QString::fromStdString(bar.text));
  const auto actions = toolbar->actions();
  for (const BarButton& button : bar.buttons) {
    for (QAction* action : actions) {
      // Separators carry no data, which reads as 0, so command 0 must not be matched.
      if (action->data().toUInt() != button.command || button.command == 0) continue;
      action->setEnabled(!button.indeterminate);
      // Only buttons of a check group follow the bar's pressed state; a plain check button keeps
      // what Qt toggled.
      if (button.checkGroup) action->setChecked(button.pressed);
    }
  }
  if (bar.GetId() == CMessageNumber::kBarId) {
    if (auto* number = toolbar->findChild<MessageNumberWidget*>(QStringLiteral("messageNumber"))) {
      // The bar is as high as its number's font needs.
      number->setFixedSize(std::max(0, int(bar.buttonSize.cx)), std::max(int(bar.buttonSize.cy), number->sizeHint().height()));
      number->update();
    }
  }
  if (auto* effects = dynamic_cast<const CReadEffectsDlg*>(&bar); effects && m_effects) {
    QStringList names;
    for (const std::string& name : effects->Effects()) names << QString::fromStdString(name);
    QStringList shown;
    for (int i = 0; i < m_effects->count(); ++i) shown << m_effects->itemText(i);
    // Refilling resets the selection and emits currentIndexChanged, so an unchanged list is left
    // alone and the operator's choice stays.
    if (names != shown) {
      m_effects->clear();
      m_effects->addItems(names);
    }
  }
}

// Only the visibility is restored; the saved floating flag is not applied. A name that does not
// load changes nothing.
void ChildFrameWidget::LoadBarState(const std::string& name) {
  CChildFrame* frame = ChildFrame();
  DockState state;
  if (!frame || !state.Load(name)) return;
  for (CControlBar* bar : {static_cast<CControlBar*>(frame->GetTransportBar()),
                           static_cast<CControlBar*>(frame->GetMessageNumberBar()),
                           static_cast<CControlBar*>(frame->GetViewAngleBar()),
                           static_cast<CControlBar*>(frame->GetEffectsBar())}) {
    // A bar missing from the frame or from the saved state is passed over and keeps its
    // visibility.
    if (const BarInfo* info = bar ? state.Find(bar->GetId()) : nullptr) bar->Show(info->visible);
  }
  RecalcLayout();
  BarsChanged();
}

void ChildFrameWidget::SaveBarState(const std::string& name) const {
  CChildFrame* frame = ChildFrame();
  if (!frame) return;
  DockState state;
  for (const CControlBar* bar : {static_cast<CControlBar*>(frame->GetTransportBar()),
                                 static_cast<CControlBar*>(frame->GetMessageNumberBar()),
                                 static_cast<CControlBar*>(frame->GetViewAngleBar()),
                                 static_cast<CControlBar*>(frame->GetEffectsBar())}) {
    // A bar the frame does not have gets no entry, so a later load finds nothing for it.
    if (!bar) continue;
    BarInfo info;
    info.id = bar->GetId();
    info.visible = bar->IsVisible();
    info.floating = !bar->IsDocked();
    state.bars.push_back(std::move(info));
  }
  state.Save(name);
}

void ChildFrameWidget::BarsChanged() {
  CChildFrame* frame = ChildFrame();
  if (!frame) return;
  CControlBar* bars[] = {frame->GetTransportBar(), frame->GetMessageNumberBar(), frame->GetViewAngleBar(),
                         frame->GetEffectsBar()};
  // An empty map marks the first build; later calls skip to the synchronizing below and leave the
  // placement as it is.
  if (m_bars.empty()) {
    // Docked bars go to the bottom, one toolbar row per dock row; floating ones stay at the top.
    int32_t row = -1;
    for (CControlBar* bar : bars) {
      if (!bar) continue;
      QToolBar* toolbar = MakeBar(*bar);
      m_bars[bar->GetId()] = toolbar;
      if (!bar->IsDocked()) {
        m_inner->addToolBar(Qt::TopToolBarArea, toolbar);
        continue;
      }
      // Compares with the docked bar before only: rows 0, 0, 1 give one break, before the third
      // bar. The starting -1 keeps a break from coming before the first.
      if (row >= 0 && bar->GetRow() != row) m_inner->addToolBarBreak(Qt::BottomToolBarArea);
      row = bar->GetRow();
      m_inner->addToolBar(Qt::BottomToolBarArea, toolbar);
      // The frame lays the number bar out from the widths the other bars really take.
      if (bar != frame->GetMessageNumberBar()) bar->width = toolbar->sizeHint().width();
    }
  }
  // Runs after a build too, since MakeBar sets neither the bar's visibility nor its icon size.
  for (CControlBar* bar : bars) {
    if (bar) SyncBar(m_bars[bar->GetId()], *bar);
  }
}

}  // namespace kesto
