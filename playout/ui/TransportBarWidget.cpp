#include "playout/ui/TransportBarWidget.h"

#include <QAction>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPolygonF>
#include <QToolBar>

#include "playout/TransportCtrl.h"
#include "widgets/TimeCode.h"

namespace kesto {

namespace {

constexpr int kImageSize = 16;

// The colour of an image set: the bar's own images are black, the alternates green and red.
QColor SetColour(UINT bitmap) {
  if (bitmap == CTransportCtrl::kImageSetBitmaps[1]) return QColor(0, 160, 0);
  if (bitmap == CTransportCtrl::kImageSetBitmaps[2]) return QColor(200, 0, 0);
  return QColor(0, 0, 0);
}

// Image n of a set, in the order of the bar's buttons: begin, fast reverse, previous frame, previous
// key, stop, play, next key, next frame, fast forward, end (and the covered ones after them).
QPixmap DrawImage(UINT bitmap, int32_t position) {
  QPixmap pixmap(kImageSize, kImageSize);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  painter.setBrush(SetColour(bitmap));
  const auto left = [&](double x) { painter.drawPolygon(QPolygonF({{x + 6, 3}, {x + 6, 13}, {x, 8}})); };
  const auto right = [&](double x) { painter.drawPolygon(QPolygonF({{x, 3}, {x, 13}, {x + 6, 8}})); };
  const auto bar = [&](double x) { painter.drawRect(QRectF(x, 3, 2, 10)); };
  const auto key = [&](double x) { painter.drawPolygon(QPolygonF({{x, 8}, {x + 3, 4}, {x + 6, 8}, {x + 3, 12}})); };
  switch (position) {
    case 0: bar(3); left(6); break;
    case 1: left(2); left(8); break;
    case 2: left(4); bar(11); break;
    case 3: left(2); key(9); break;
    case 4: painter.drawRect(QRectF(4, 4, 8, 8)); break;
    case 5: right(5); break;
    case 6: key(1); right(9); break;
    case 7: bar(3); right(7); break;
    case 8: right(2); right(8); break;
    case 9: right(4); bar(11); break;
    default: painter.drawEllipse(QRectF(5, 5, 6, 6)); break;
  }
  return pixmap;
}

// Each button shows the image the bar gives it now.
void ShowImages(QToolBar& toolbar, const CTransportCtrl& bar) {
  const auto actions = toolbar.actions();
  for (const BarButton& button : bar.buttons) {
    if (button.command == 0) continue;
    UINT bitmap = 0;
    int32_t position = 0;
    if (!bar.ImageSource(button.image, &bitmap, &position)) continue;
    for (QAction* action : actions) {
      if (action->isSeparator() || action->data().toUInt() != button.command) continue;
      action->setIcon(QIcon(DrawImage(bitmap, position)));
      action->setProperty("imageIndex", button.image);
    }
  }
}

}  // namespace

CTimeCode* AttachTransportTimeCode(QToolBar& toolbar, CTransportCtrl& bar) {
  auto* timeCode = new CTimeCode(&toolbar);
  timeCode->setObjectName(QStringLiteral("TimeCode"));
  timeCode->setToolTip(QStringLiteral("Edit to change current time"));
  timeCode->setStatusTip(QStringLiteral("Current time"));
  timeCode->SetFrameRate(bar.GetFrameRate());
  timeCode->SetFrames(bar.GetTime());
  // The time code lies over the buttons from 32916 on: it takes their place, and they stay hidden.
  QAction* before = nullptr;
  for (QAction* action : toolbar.actions()) {
    if (action->isSeparator()) continue;
    const UINT command = action->data().toUInt();
    if (command >= CTransportCtrl::kFirstTimeCodeButton && command < CTransportCtrl::kFirstTimeCodeButton + 4) {
      if (!before) before = action;
      action->setVisible(false);
    }
  }
  QAction* shownCode = before ? toolbar.insertWidget(before, timeCode) : toolbar.addWidget(timeCode);
  shownCode->setObjectName(QStringLiteral("TimeCodeAction"));
  ShowImages(toolbar, bar);
  QPointer<CTimeCode> shown(timeCode);
  QPointer<QToolBar> shownBar(&toolbar);
  // The images are drawn again only when the bar changes its image set, not with every frame.
  bar.SetChangeListener([shown, shownBar, &bar, set = bar.GetPlayButtonState()]() mutable {
    if (!shown) return;
    shown->SetFrameRate(bar.GetFrameRate());
    shown->SetFrames(bar.GetTime());
    if (shownBar && set != bar.GetPlayButtonState()) {
      set = bar.GetPlayButtonState();
      ShowImages(*shownBar, bar);
    }
  });
  std::weak_ptr<const int> alive = bar.Alive();
  QObject::connect(timeCode, &CTimeCode::frameEntered, timeCode, [alive, &bar](int frames) {
    if (alive.lock()) bar.OnTimeEntered(frames);
  });
  // Whichever goes first, the other stops using it.
  QObject::connect(timeCode, &QObject::destroyed, [alive, &bar] {
    if (alive.lock()) bar.SetChangeListener({});
  });
  return timeCode;
}

}  // namespace kesto
