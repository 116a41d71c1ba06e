#pragma once
// The time code of the transport bar in its Qt tool bar: it shows the bar's frame at the bar's rate,
// and a frame the operator enters moves the application's time.

class QToolBar;

namespace kesto {

class CTimeCode;
class CTransportCtrl;

// Adds the time code ("TimeCode") to the tool bar that shows the bar, over the buttons from 32916 on,
// and gives the buttons the images of the bar's image set; both follow the bar until either goes.
CTimeCode* AttachTransportTimeCode(QToolBar& toolbar, CTransportCtrl& bar);

}  // namespace kesto
