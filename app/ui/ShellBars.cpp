/*
 * Draws the status bar and builds the main window's toolbars from their layout tables. The status
 * bar widget holds no pane data: the model calls back when a pane or the progress changes, and the
 * widget computes the pane rectangles afresh from the model whenever it paints or places the
 * progress bar. Toolbars are created, put in default places and then rearranged from the saved
 * dock state; saving turns the bars' positions on screen back into that same form. Properties set
 * on bars and actions while building carry the ids and image numbers that later saving and image
 * changes read.
 */
#include "app/ui/ShellBars.h"

#include "app/ui/ToolbarPictures.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QEvent>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>

#include <algorithm>

namespace kesto {
namespace {

// A COLORREF keeps red in its lowest byte, so 0x0000FF becomes pure red and 0xFF0000 pure blue.
QColor Colour(COLORREF c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// A logical font as Qt draws it: the height in pixels, the weight on Qt's scale.
QFont FontOf(const LOGFONTA& logical) {
  QFont font(QString::fromLatin1(logical.lfFaceName));
  // A logical height may be negative, so its size alone counts: -11 gives 11 pixels, and -6 is
  // raised to the minimum of 8. Zero leaves Qt's default size.
  const int height = logical.lfHeight < 0 ? -logical.lfHeight : logical.lfHeight;
  if (height > 0) font.setPixelSize(std::max(height, 8));
  font.setBold(logical.lfWeight >= 700);
  return font;
}

// DT_LEFT is zero and cannot be tested as a bit, so left is what remains when neither other flag
// is set. Centre wins over right when both are.
Qt::Alignment AlignmentOf(UINT format) {
  Qt::Alignment align = Qt::AlignVCenter;
  if (format & DT_CENTER) return align | Qt::AlignHCenter;
  if (format & DT_RIGHT) return align | Qt::AlignRight;
  return align | Qt::AlignLeft;
}

// The first line of a pane's text (the rest is its prompt).
QString PaneLine(const std::string& text) {
  QString line = QString::fromStdString(text);
  const auto br = line.indexOf('\n');
  return br < 0 ? line : line.left(br);
}

}  // namespace

// The model pointer is set before SetModel, which compares against it, and the progress bar is
// made first because the callbacks SetModel installs use it.
KestoStatusBarWidget::KestoStatusBarWidget(CKestoStatusBar& model, QWidget* parent) : QStatusBar(parent), m_model(&model) {
  setObjectName("KestoStatusBar");
  m_progress = new QProgressBar(this);
  m_progress->setObjectName("101");
  m_progress->setTextVisible(false);
  m_progress->hide();
  connect(this, &QStatusBar::messageChanged, this, [this](const QString& text) {
    // Showing a message emits messageChanged again, and changing pane 0 can call the view back.
    // The flag stops the two directions from answering each other.
    if (m_syncing) return;
    m_syncing = true;
    m_model->SetPaneTextIfChanged(0, text.toStdString());
    m_syncing = false;
  });
  SetModel(model);
}

void KestoStatusBarWidget::SetModel(CKestoStatusBar& model) {
  // The old model's callbacks capture this widget, so they are removed before the widget turns to
  // another model.
  if (m_model != &model) m_model->SetView({});
  m_model = &model;
  CKestoStatusBar::View view;
  view.invalidate = [this](int index, bool) {
    // A negative index stands for the whole bar; otherwise only the one pane's rectangle is
    // repainted.
    if (index < 0) {
      update();
    } else {
      update(PaneRect(index));
    }
    // The message line follows pane 0, so that the message the bar shows and the pane agree.
    if (!m_syncing && (index == 0 || index < 0)) {
      const StatusPane* pane = m_model->GetPane(0);
      if (pane != nullptr && currentMessage().toStdString() != pane->text) {
        m_syncing = true;
        showMessage(QString::fromStdString(pane->text));
        m_syncing = false;
      }
    }
  };
  view.progress = [this](bool visible, int32_t range, int32_t position) {
    // The whole 32-bit range reaches the control.
    m_progress->setRange(0, std::max<int32_t>(range, 0));
    // The position is held inside the range: 80 in a range of 50 shows as 50. A negative range has
    // become 0 to 0, which Qt shows as a busy indicator.
    m_progress->setValue(std::clamp<int32_t>(position, 0, std::max<int32_t>(range, 0)));
    m_progressVisible = visible;
    PlaceProgress();
  };
  m_model->SetView(std::move(view));
  // The frame's message line keeps what the window showed.
  if (!currentMessage().isEmpty()) m_model->SetPaneTextIfChanged(0, currentMessage().toStdString());
  m_model->RefreshPane(-1);
}

// The model must still exist here, because its callbacks, which capture this widget, are taken out
// of it.
KestoStatusBarWidget::~KestoStatusBarWidget() { m_model->SetView({}); }

// Fixed panes take their width and stretch panes share what is left, with a gap of 2 after each.
// In a bar 400 wide without a grip, right is 398; a stretch pane followed by panes of 60 and 40
// gets 398 - 2 - 104 = 292, and the last pane ends exactly at 398.
std::vector<QRect> KestoStatusBarWidget::Layout() const {
  const int count = m_model->GetCount();
  std::vector<QRect> rects(size_t(std::max(count, 0)));
  if (count == 0) return rects;
  // Widgets others put on the bar keep their place at its right.
  int right = width() - (DrawsSizeGrip() ? 16 : 2);
  for (QObject* child : children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    // The progress bar is left out because it lies over a pane, and the size grip because its
    // space is already taken off above.
    if (widget == nullptr || widget == m_progress || !widget->isVisible() || widget->inherits("QSizeGrip")) continue;
    right = std::min(right, widget->x() - 2);
  }
  const QFontMetrics metrics(FontOf(DefaultPaneFont()));
  std::vector<int> widths(size_t(count), 0);
  int fixed = 0, stretch = 0;
  for (int i = 0; i < count; ++i) {
    const StatusPane* pane = m_model->GetPane(i);
    if (pane->style & SBPS_STRETCH) {
      ++stretch;
      continue;
    }
    // A fixed pane grows beyond its set width when its first line, plus 8 pixels of margin, needs
    // more.
    widths[size_t(i)] = std::max(pane->width, metrics.horizontalAdvance(PaneLine(pane->text)) + 8);
    fixed += widths[size_t(i)] + 2;
  }
  // When the fixed panes already fill the bar, the share stops at zero rather than turning
  // negative.
  const int share = stretch > 0 ? std::max(0, (right - 2 - fixed) / stretch) : 0;
  int x = 2;
  for (int i = 0; i < count; ++i) {
    const StatusPane* pane = m_model->GetPane(i);
    const int w = (pane->style & SBPS_STRETCH) ? share : widths[size_t(i)];
    rects[size_t(i)] = QRect(x, 2, w, std::max(0, height() - 4));
    x += w + 2;
  }
  return rects;
}

// An index outside the panes gives a null rectangle, so updating it repaints nothing.
QRect KestoStatusBarWidget::PaneRect(int index) const {
  const std::vector<QRect> rects = Layout();
  return index >= 0 && index < int(rects.size()) ? rects[size_t(index)] : QRect();
}

bool KestoStatusBarWidget::DrawsSizeGrip() const {
  QWidget* frame = window();
  // The maximized state counts only when the bar sits inside another window; a bar that is its own
  // window is treated as not maximized.
  return CKestoStatusBar::ShowsSizeGrip(frame != nullptr && frame != this && frame->isMaximized());
}

// The progress bar is not managed by a layout but laid over the position pane, so it has to be
// placed again whenever that pane may have moved.
void KestoStatusBarWidget::PlaceProgress() {
  if (!m_progressVisible) {
    m_progress->hide();
    return;
  }
  m_progress->setGeometry(PaneRect(m_model->CommandToIndex(kPositionPaneId)));
  m_progress->show();
  m_progress->raise();
}

void KestoStatusBarWidget::resizeEvent(QResizeEvent* event) {
  QStatusBar::resizeEvent(event);
  // Maximizing and restoring the frame resize the bar, so the grip is decided anew here.
  setSizeGripEnabled(DrawsSizeGrip());
  PlaceProgress();
}

// The base class's painting is not called, so Qt does not draw its own message; the text appears
// through pane 0 instead.
void KestoStatusBarWidget::paintEvent(QPaintEvent*) {
  ++m_paints;
  QPainter painter(this);
  painter.fillRect(rect(), Colour(kButtonFaceColour));
  const std::vector<QRect> rects = Layout();
  const QColor shadow = palette().color(QPalette::Dark);
  const QColor light = palette().color(QPalette::Light);
  for (int i = 0; i < int(rects.size()); ++i) {
    const StatusPane* pane = m_model->GetPane(i);
    QRect r = rects[size_t(i)];
    if (!(pane->style & SBPS_NOBORDERS)) {
      painter.setPen(shadow);
      painter.drawLine(r.topLeft(), r.topRight());
      painter.drawLine(r.topLeft(), r.bottomLeft());
      painter.setPen(Qt::white);
      painter.drawLine(r.bottomLeft(), r.bottomRight());
      painter.drawLine(r.topRight(), r.bottomRight());
    } else if (pane->style & SBPS_POPOUT) {
      painter.setPen(light);
      painter.drawLine(r.topLeft(), r.topRight());
      painter.drawLine(r.topLeft(), r.bottomLeft());
      painter.setPen(shadow);
      painter.drawLine(r.bottomLeft(), r.bottomRight());
      painter.drawLine(r.topRight(), r.bottomRight());
    }
    // Steps inside the border lines so that filling the background does not cover them.
    r.adjust(1, 1, -1, -1);
    painter.fillRect(r, Colour(m_model->DrawnBackColour(i)));
    const CStatusPaneInfo* info = m_model->GetPaneAttributes(i);
    painter.setBackgroundMode(info->transparentText ? Qt::TransparentMode : Qt::OpaqueMode);
    painter.setFont(FontOf(m_model->DrawnFont(i)));
    painter.setPen(Colour(m_model->DrawnTextColour(i)));
    QRect textRect = r.adjusted(2, 0, -2, 0);
    if (pane->icon) {
      // The status icon: a small lit lamp in front of the text.
      const int side = std::max(4, std::min(r.height() - 4, 10));
      // The lamp is centred vertically: in a rectangle 18 high the side is 10 and the lamp starts
      // 4 below the top. Very low panes still get a side of 4.
      const QRect lamp(r.left() + 2, r.top() + (r.height() - side) / 2, side, side);
      painter.save();
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setBrush(QColor(0, 192, 0));
      painter.setPen(shadow);
      painter.drawEllipse(lamp);
      painter.restore();
      textRect.setLeft(lamp.right() + 3);
    }
    painter.drawText(textRect, int(AlignmentOf(info->textFormat)), PaneLine(pane->text));
  }
}

// ---- toolbars ----

void CHTMLToolBar::AddUrl(const std::string& url) {
  // New entries go to the top and the oldest fall off the end beyond the limit. A URL that is
  // already listed is not looked for, so it takes a second place. Without a combo the call does
  // nothing.
  if (m_combo == nullptr) return;
  m_combo->insertItem(0, QString::fromStdString(url));
  while (m_combo->count() > int(kMaxBrowseUrls)) m_combo->removeItem(m_combo->count() - 1);
}

std::vector<std::string> CHTMLToolBar::Urls() const {
  std::vector<std::string> urls;
  if (m_combo == nullptr) return urls;
  for (int i = 0; i < m_combo->count(); ++i) urls.push_back(m_combo->itemText(i).toStdString());
  return urls;
}

bool EnableBarDocking(QToolBar* bar, DWORD sides) {
  if (bar == nullptr) return false;
  Qt::ToolBarAreas areas;
  if (sides & CBRS_ALIGN_TOP) areas |= Qt::TopToolBarArea;
  if (sides & CBRS_ALIGN_BOTTOM) areas |= Qt::BottomToolBarArea;
  if (sides & CBRS_ALIGN_LEFT) areas |= Qt::LeftToolBarArea;
  if (sides & CBRS_ALIGN_RIGHT) areas |= Qt::RightToolBarArea;
  // Replaces the bar's allowed areas, so a side whose flag is missing becomes closed to docking.
  bar->setAllowedAreas(areas);
  return true;
}

namespace {

// A button's picture of its bitmap's image; an image the pictures lack shows the tooltip's initials (or the
// image's number), struck through when the button's image was changed to it.
QIcon MarkIcon(QSize size, const QString& tip, int image, bool struck);

QIcon ButtonIcon(const ToolbarLayout& layout, const ToolButton& button) {
  // A layout without an image size falls back to 16 by 16 pixels, each direction on its own.
  const QSize size(layout.imageSize.cx > 0 ? layout.imageSize.cx : 16, layout.imageSize.cy > 0 ? layout.imageSize.cy : 16);
  const QPixmap picture = ToolbarPicture(layout.bitmap, button.image, size);
  if (!picture.isNull()) return QIcon(picture);
  return MarkIcon(size, QString::fromStdString(button.tooltip), button.image, false);
}

QIcon MarkIcon(QSize size, const QString& tip, int image, bool struck) {
  QPixmap pixmap(size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setPen(QColor(40, 40, 120));
  QFont font = painter.font();
  font.setPixelSize(std::max(8, size.height() - 6));
  painter.setFont(font);
  QString mark;
  for (const QString& word : tip.split(' ', Qt::SkipEmptyParts)) {
    // Takes the first character of the first two words that start with a letter or digit, so
    // "Align Left Edges" gives AL. Empty parts were skipped in the split, which makes word[0]
    // valid. A tooltip that yields no initials shows the image number.
    if (mark.size() < 2 && word[0].isLetterOrNumber()) mark += word[0].toUpper();
  }
  painter.drawText(pixmap.rect(), Qt::AlignCenter, mark.isEmpty() ? QString::number(image) : mark);
  if (struck) {
    painter.setPen(QPen(QColor(160, 20, 20), 2));
    painter.drawLine(QPoint(1, size.height() - 2), QPoint(size.width() - 2, 1));
  }
  return QIcon(pixmap);
}

Qt::ToolBarArea AreaOf(UINT dockBar) {
  switch (dockBar) {
    case AFX_IDW_DOCKBAR_BOTTOM: return Qt::BottomToolBarArea;
    case AFX_IDW_DOCKBAR_LEFT: return Qt::LeftToolBarArea;
    case AFX_IDW_DOCKBAR_RIGHT: return Qt::RightToolBarArea;
    // An id that is not one of the other three dock bars falls to the top, which DockBarOf mirrors
    // for areas.
    default: return Qt::TopToolBarArea;
  }
}

UINT DockBarOf(Qt::ToolBarArea area) {
  switch (area) {
    case Qt::BottomToolBarArea: return AFX_IDW_DOCKBAR_BOTTOM;
    case Qt::LeftToolBarArea: return AFX_IDW_DOCKBAR_LEFT;
    case Qt::RightToolBarArea: return AFX_IDW_DOCKBAR_RIGHT;
    default: return AFX_IDW_DOCKBAR_TOP;
  }
}

// The four dock bar ids are consecutive, from top through left and right to bottom, so a range
// test covers them.
bool IsDockBar(UINT id) { return id >= AFX_IDW_DOCKBAR_TOP && id <= AFX_IDW_DOCKBAR_BOTTOM; }

}  // namespace

// The window becomes the parent of the bars, so the returned set only refers to them. The callback
// supplies the action for each button, and a button for which it returns null, or the lack of a
// callback, leaves that button out.
MainToolbarSet BuildMainToolbars(QMainWindow* window, bool serverMode,
                                 const std::function<QAction*(const ToolButton&)>& action) {
  MainToolbarSet set;
  for (const ToolbarLayout& layout : MainToolbars(serverMode)) {
    QToolBar* bar = nullptr;
    CHTMLToolBar* html = nullptr;
    if (layout.id == kHtmlBrowseToolsId) {
      html = new CHTMLToolBar(QString::fromStdString(layout.title), window);
      bar = html;
    } else if (layout.fixable) {
      bar = new CFixableToolbar(QString::fromStdString(layout.title), window);
    } else {
      bar = new QToolBar(QString::fromStdString(layout.title), window);
    }
    bar->setObjectName(QString("Bar%1").arg(layout.id));
    // SaveToolbarLayout writes this property into the dock rows, so it has to match the id the bar
    // is stored under in the set.
    bar->setProperty("barId", uint(layout.id));
    if (layout.imageSize.cx > 0) bar->setIconSize(QSize(layout.imageSize.cx, layout.imageSize.cy));
    EnableBarDocking(bar, layout.docking);
    QActionGroup* group = nullptr;
    for (const ToolButton& button : layout.buttons) {
      if (button.style == TBSTYLE_SEP) {
        // In the browse bar's table the URL box is entered as a separator carrying the combo's
        // command. Its image field is then the minimum width in pixels, not a picture number.
        if (html != nullptr && button.command == kUrlComboId) {
          auto* combo = new QComboBox(bar);
          combo->setObjectName(QString::number(kUrlComboId));
          combo->setEditable(true);
          combo->setMinimumWidth(button.image);
          QFont font("MS Sans Serif");
          font.setPointSize(8);
          combo->setFont(font);
          for (const std::string& url : ReadBrowseUrls()) combo->addItem(QString::fromStdString(url));
          html->SetCombo(combo);
          bar->addWidget(combo);
        } else {
          bar->addSeparator();
        }
        continue;
      }
      QAction* a = action ? action(button) : nullptr;
      if (a == nullptr) continue;
      // An action that already has an icon keeps it; the table's picture only fills a gap.
      if (a->icon().isNull()) a->setIcon(ButtonIcon(layout, button));
      if (!button.tooltip.empty()) a->setToolTip(QString::fromStdString(button.tooltip));
      a->setProperty("image", button.image);
      // Keeps the image number the table gave, while "image" follows later changes.
      // SetToolButtonImage compares against this one to tell whether a button was changed.
      a->setProperty("tableImage", button.image);
      a->setProperty("bitmap", layout.bitmap);
      if (button.style == TBSTYLE_CHECK || button.style == TBSTYLE_CHECKGROUP) a->setCheckable(true);
      if (button.style == TBSTYLE_CHECKGROUP) {
        // The group is made at the first such button and shared by the whole bar, so only one of
        // its check-group buttons can be down, even across separators.
        if (group == nullptr) group = new QActionGroup(bar);
        group->addAction(a);
      }
      if (button.state & TBSTATE_CHECKED) a->setChecked(true);
      bar->addAction(a);
      if (button.state & TBSTATE_HIDDEN) {
        // The button's widget exists only once the action is on the bar. Hiding the widget rather
        // than the action leaves the action visible in other places that show it.
        if (QWidget* w = bar->widgetForAction(a)) w->setVisible(false);
      }
    }
    bar->setVisible(layout.visible);
    set.bars[layout.id] = bar;
  }

  // The default places: Standard, Velmar, Transform and Alignment Tools in the first top row, the Frame
  // Buffer Toolbar and the Playout Mode Button in a row of their own, the browse bar at the bottom.
  auto add = [&](UINT id, Qt::ToolBarArea area) {
    if (QToolBar* bar = set.Bar(id)) window->addToolBar(area, bar);
  };
  add(kStandardToolsId, Qt::TopToolBarArea);
  add(kVelmarToolsId, Qt::TopToolBarArea);
  add(kTransformToolsId, Qt::TopToolBarArea);
  add(kAlignmentToolsId, Qt::TopToolBarArea);
  // Ends the first top row, so the next two bars start a second one.
  window->addToolBarBreak(Qt::TopToolBarArea);
  add(kFrameBufferToolbarId, Qt::TopToolBarArea);
  add(kPlayoutModeButtonId, Qt::TopToolBarArea);
  add(kHtmlBrowseToolsId, Qt::BottomToolBarArea);

  // The saved layout, repaired first (old ids, bars that are gone).
  auto has = [&set](UINT id) { return IsDockBar(id) || set.Bar(id) != nullptr; };
  LoadBarDockState(kToolBarStateName, has, [&set](UINT id) {
    if (QToolBar* bar = set.Bar(id)) bar->update();
  });
  DockState state;
  // When no saved state can be loaded, the default places set above stand.
  if (state.Load(kToolBarStateName)) ApplyToolbarLayout(set, window, state);
  return set;
}

// Rows in a dock's list are separated by 0. With 0, 5, 7, 0, 9 the leading 0 adds no break because
// its row is empty, 5 and 7 share a row, and 9 starts the next. Ids without a bar in the set are
// passed over.
void ApplyToolbarLayout(const MainToolbarSet& set, QMainWindow* window, const DockState& state) {
  for (const BarInfo& dock : state.bars) {
    if (!IsDockBar(dock.id)) continue;
    const Qt::ToolBarArea area = AreaOf(dock.id);
    bool rowHasBars = false;
    for (uint32_t value : dock.bars) {
      if (value == 0) {
        if (rowHasBars) window->addToolBarBreak(area);
        rowHasBars = false;
        continue;
      }
      if (value > 0xFFFF) continue;  // a placeholder of a bar that floats
      QToolBar* bar = set.Bar(UINT(value));
      if (bar == nullptr) continue;
      // removeToolBar hides the bar, so its state is noted first and put back after docking.
      // isHidden reads the bar's own setting and works even before the window is shown.
      const bool shown = !bar->isHidden();
      window->removeToolBar(bar);
      window->addToolBar(area, bar);
      bar->setVisible(shown);
      rowHasBars = true;
    }
  }
  // Visibility comes last, from each bar's own record, and overrides what docking left. A bar
  // without a record keeps its state.
  for (const BarInfo& info : state.bars) {
    if (QToolBar* bar = set.Bar(info.id)) bar->setVisible(info.visible);
  }
}

void SaveToolbarLayout(const MainToolbarSet& set, QMainWindow* window) {
  DockState state;
  for (Qt::ToolBarArea area : {Qt::TopToolBarArea, Qt::LeftToolBarArea, Qt::RightToolBarArea, Qt::BottomToolBarArea}) {
    std::vector<QToolBar*> docked;
    for (const auto& [id, bar] : set.bars)
      if (window->toolBarArea(bar) == area) docked.push_back(bar);
    const bool horizontal = area == Qt::TopToolBarArea || area == Qt::BottomToolBarArea;
    // Sorts by row first and then along the row; for the left and right areas x and y change
    // roles. This gives the order in which ApplyToolbarLayout adds the bars again.
    std::sort(docked.begin(), docked.end(), [horizontal](QToolBar* a, QToolBar* b) {
      const int rowA = horizontal ? a->y() : a->x(), rowB = horizontal ? b->y() : b->x();
      if (rowA != rowB) return rowA < rowB;
      return (horizontal ? a->x() : a->y()) < (horizontal ? b->x() : b->y());
    });
    BarInfo dock;
    dock.id = DockBarOf(area);
    int row = -1;
    for (QToolBar* bar : docked) {
      const int at = horizontal ? bar->y() : bar->x();
      // A change of position across the rows starts a new row. Bars A and B at y 0 and C at y 26
      // are written as A, B, 0, C and then the closing 0.
      if (row != -1 && at != row) dock.bars.push_back(0);
      row = at;
      dock.bars.push_back(bar->property("barId").toUInt());
    }
    if (!dock.bars.empty()) dock.bars.push_back(0);
    state.bars.push_back(std::move(dock));
  }
  for (const auto& [id, bar] : set.bars) {
    BarInfo info;
    info.id = id;
    // Reads the bar's own setting, so saving while the window itself is not on screen does not
    // record its bars as hidden.
    info.visible = !bar->isHidden();
    info.floating = bar->isFloating();
    state.bars.push_back(std::move(info));
  }
  state.Save(kToolBarStateName);
}

// Returns false only for a null action; a null bar just means a size of 16 by 16. If the table
// image is 3 and 7 has no picture, the button shows a struck-through mark, and setting 3 again
// removes the strike.
bool SetToolButtonImage(QToolBar* bar, QAction* action, int image) {
  if (action == nullptr) return false;
  bool known = false;
  // The flag stays false for an action without a table image, which then never gets the strike.
  const int table = action->property("tableImage").toInt(&known);
  action->setProperty("image", image);
  const QSize size = bar != nullptr ? bar->iconSize() : QSize(16, 16);
  const QPixmap picture = ToolbarPicture(action->property("bitmap").toInt(), image, size);
  action->setIcon(!picture.isNull() ? QIcon(picture) : MarkIcon(size, action->toolTip(), image, known && image != table));
  return true;
}

}  // namespace kesto
