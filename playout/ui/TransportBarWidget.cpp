#include "playout/ui/TransportBarWidget.h"

#include <QPointer>
#include <QToolBar>

#include "playout/TransportCtrl.h"
#include "widgets/TimeCode.h"

namespace kesto {

CTimeCode* AttachTransportTimeCode(QToolBar& toolbar, CTransportCtrl& bar) {
  auto* timeCode = new CTimeCode(&toolbar);
  timeCode->setObjectName(QStringLiteral("TimeCode"));
  timeCode->setToolTip(QStringLiteral("Edit to change current time"));
  timeCode->setStatusTip(QStringLiteral("Current time"));
  timeCode->SetFrameRate(bar.GetFrameRate());
  timeCode->SetFrames(bar.GetTime());
  toolbar.addWidget(timeCode);
  QPointer<CTimeCode> shown(timeCode);
  bar.SetChangeListener([shown, &bar] {
    if (!shown) return;
    shown->SetFrameRate(bar.GetFrameRate());
    shown->SetFrames(bar.GetTime());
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
