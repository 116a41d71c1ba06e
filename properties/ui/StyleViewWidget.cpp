/*
 * Puts the sheet's pages into a tab widget inside a scroll area and keeps both in step with the
 * view model. User input goes to the model first; Refresh then copies the model's tab states, size
 * and scroll position back to the screen. While that copying runs, m_syncing keeps the tab and
 * scroll bar signals from reaching the model as if the user had caused them. BuildTabs needs the
 * model to have its sheet already; without one it returns and leaves the tabs as they are.
 */
#include "properties/ui/StyleViewWidget.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <array>
#include <mutex>

#include "properties/StyleView.h"

namespace kesto {
namespace {

std::mutex g_makersLock;
std::array<StylePageWidgetMaker, kStylePageCount> g_makers;

QWidget* MakePlaceholder(IStylePage& page) {
  const StylePageInfo& info = GetStylePageInfo(page.Kind());
  auto* widget = new QWidget;
  auto* layout = new QVBoxLayout(widget);
  auto* label = new QLabel(QString::fromUtf8(info.caption));
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  layout->addWidget(label);
  layout->addStretch();
  return widget;
}

QWidget* MakePageWidget(IStylePage& page) {
  StylePageWidgetMaker maker;
  {
    // The maker is copied out under the lock and called after it is released, so a maker may
    // itself call SetStylePageWidgetMaker without deadlock.
    std::lock_guard guard(g_makersLock);
    maker = g_makers[size_t(page.Kind())];
  }
  QWidget* widget = maker ? maker(page) : nullptr;
  // A maker that returns null gets the placeholder too, so each page has a widget and tab indices
  // keep matching page indices.
  if (widget == nullptr) widget = MakePlaceholder(page);
  widget->setObjectName(QString::fromUtf8(GetStylePageInfo(page.Kind()).className));
  return widget;
}

}  // namespace

void SetStylePageWidgetMaker(StylePage page, StylePageWidgetMaker maker) {
  std::lock_guard guard(g_makersLock);
  g_makers[size_t(page)] = std::move(maker);
}

StyleViewWidget::StyleViewWidget(CStyleView& view, QWidget* parent) : QScrollArea(parent), m_view(view) {
  setObjectName("PropertiesView");
  // Refresh sizes the tab widget from the model; a resizable scroll area would override that size.
  setWidgetResizable(false);
  m_tabs = new QTabWidget;
  m_tabs->setObjectName("PropertiesSheet");
  m_tabs->setWindowTitle(kSheetCaption);
  setWidget(m_tabs);
  m_tabs->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_tabs->tabBar(), &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { ShowGoToMenu(m_tabs->tabBar()->mapToGlobal(at)); });
  connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) { OnTabChanged(index); });
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    if (!m_syncing) m_view.OnScroll(ScrollBar::Vertical, SB_THUMBTRACK, value);
  });
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    if (!m_syncing) m_view.OnScroll(ScrollBar::Horizontal, SB_THUMBTRACK, value);
  });
  for (bool shift : {false, true}) {
    auto* shortcut = new QShortcut(QKeySequence(shift ? Qt::CTRL | Qt::SHIFT | Qt::Key_F6 : Qt::CTRL | Qt::Key_F6), this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, shift] { SwitchWindow(shift); });
  }
}

void StyleViewWidget::BuildTabs() {
  CStylePropSheet* sheet = m_view.GetSheet();
  if (sheet == nullptr) return;
  m_syncing = true;
  while (m_tabs->count() > 0) {
    QWidget* page = m_tabs->widget(0);
    // removeTab only detaches the page widget, so it is fetched before and deleted after.
    m_tabs->removeTab(0);
    delete page;
  }
  for (int i = 0; i < sheet->GetPageCount(); ++i) {
    IStylePage* page = sheet->GetPage(i);
    m_tabs->addTab(MakePageWidget(*page), QString::fromStdString(sheet->TabCtrl().GetItemText(i)));
  }
  m_syncing = false;
  Refresh();
}

void StyleViewWidget::Refresh() {
  CStylePropSheet* sheet = m_view.GetSheet();
  if (sheet == nullptr) return;
  m_syncing = true;
  // Enabled states go before the active tab, because Qt moves to another tab when the current one
  // is disabled.
  for (int i = 0; i < m_tabs->count() && i < sheet->GetPageCount(); ++i) m_tabs->setTabEnabled(i, sheet->IsTabEnabled(i));
  if (sheet->GetActiveIndex() >= 0) m_tabs->setCurrentIndex(sheet->GetActiveIndex());
  const RECT rect = m_view.GetSheetRect();
  // The tabs never get narrower than the model's tab control: a 300 wide sheet with a 420 wide tab
  // control gives 420. The height is at least 1.
  m_tabs->resize(std::max<int>(rect.right - rect.left, m_view.GetTabCtrlSize().cx),
                 std::max<int>(rect.bottom - rect.top, 1));
  const ScrollState& scroll = m_view.GetScroll();
  // Set after the resize, since a scroll bar clamps its value to a range that follows the widget's
  // size.
  horizontalScrollBar()->setValue(scroll.position[0]);
  verticalScrollBar()->setValue(scroll.position[1]);
  m_syncing = false;
}

void StyleViewWidget::OnTabChanged(int index) {
  if (m_syncing) return;
  CStylePropSheet* sheet = m_view.GetSheet();
  if (sheet == nullptr) return;
  // The model decides which page becomes active; if it stays on the old one, Refresh moves the tab
  // widget back to it.
  sheet->TabCtrl().SelectTab(index);
  Refresh();
}

void StyleViewWidget::ShowGoToMenu(const QPoint& at) {
  CStylePropSheet* sheet = m_view.GetSheet();
  if (sheet == nullptr) return;
  QMenu menu(this);
  for (const GoToMenuItem& item : sheet->BuildGoToMenu()) {
    QAction* action = menu.addAction(QString::fromStdString(item.text));
    // Items without a command are shown disabled and carry no data, which the check after exec
    // relies on.
    if (item.command == 0) {
      action->setEnabled(false);
      continue;
    }
    action->setEnabled(!item.grayed);
    action->setData(item.command);
  }
  QAction* chosen = menu.exec(at);
  // A dismissed menu gives a null action.
  if (chosen == nullptr || !chosen->data().isValid()) return;
  sheet->OnGoToCommand(chosen->data().toUInt());
  Refresh();
}

void StyleViewWidget::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  // The viewport is measured, not the widget, because visible scroll bars take part of the
  // widget's area.
  const QSize size = viewport()->size();
  m_view.OnSize(size.width(), size.height());
  Refresh();
}

void StyleViewWidget::wheelEvent(QWheelEvent* event) {
  // The base class is not called, so the wheel scrolls by what the model makes of the delta and
  // not by Qt's own step as well.
  m_view.OnMouseWheel(event->angleDelta().y());
  Refresh();
  event->accept();
}

// Ctrl+F6 and Ctrl+Shift+F6 go to the next or previous MDI window before the pages see the key.
void StyleViewWidget::SwitchWindow(bool shift) {
  if (m_view.GetSheet() == nullptr) return;
  // The sheet turns the key into an action before any window is looked up; other actions than the
  // two below switch nothing.
  const SheetKeyAction action = m_view.GetSheet()->PreTranslateKeyDown(VK_F6, true, shift);
  QMdiSubWindow* frame = nullptr;
  // Takes the nearest MDI frame among the ancestors; outside an MDI area there is nothing to
  // switch.
  for (QWidget* up = parentWidget(); up != nullptr && frame == nullptr; up = up->parentWidget())
    frame = qobject_cast<QMdiSubWindow*>(up);
  QMdiArea* area = frame != nullptr ? frame->mdiArea() : nullptr;
  if (area == nullptr) return;
  if (action == SheetKeyAction::NextWindow) area->activateNextSubWindow();
  if (action == SheetKeyAction::PreviousWindow) area->activatePreviousSubWindow();
}

}  // namespace kesto
