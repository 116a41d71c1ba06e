/*
 * Draws a playout page as two fixed colour buttons and five groups of buttons that are rebuilt on
 * every reload. Clicks go to the page, and the page's reload listener runs ShowPage, which places
 * everything by the rectangles the page worked out. Play-state messages take another way in: the
 * widget registers a receiver with the message hub, names it to CTimelineDoc and passes what
 * arrives to the page. The static host at the end gives the page its way back to the program, for
 * hiding scene windows and taking the keyboard focus.
 */
#include "properties/ui/PlayoutPropWidget.h"

#include <QPointer>
#include <QGroupBox>

#include "platform/MessageHub.h"

#include "document/TimelineDoc.h"
#include "properties/PlayoutPropPg.h"
#include "properties/ui/StyleViewWidget.h"
#include "widgets/DynamicButton.h"

namespace kesto {
namespace {

// Right and bottom lie just outside the rectangle, so the size is a plain difference: left 10 and
// right 85 give a width of 75.
QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

void ShowColours(CColorButton* button, const CPlayoutPropPg::ColourButton& state) {
  button->setText(QString::fromStdString(state.caption));
  button->setEnabled(state.enabled);
  button->SetColors(state.text, state.face, state.text, state.face);
  button->update();
}

}  // namespace

PlayoutPropWidget::PlayoutPropWidget(CPlayoutPropPg& page, QWidget* parent) : QWidget(parent), m_page(page) {
  transferButton = new CColorButton("Transfer", this);
  transferButton->setGeometry(7, 7, 75, 25);
  playButton = new CColorButton("Play", this);
  playButton->setGeometry(92, 7, 75, 25);
  for (size_t i = 0; i < groupBoxes.size(); ++i) groupBoxes[i] = new QGroupBox(this);
  connect(transferButton, &QPushButton::clicked, this, [this] { m_page.OnTransfer(); });
  connect(playButton, &QPushButton::clicked, this, [this] { m_page.OnPlay(); });
  // Set before ShowPage runs below, which returns at once while this pointer is empty.
  m_pageAlive = m_page.Liveness();
  m_page.SetReloadListener([this] { ShowPage(); });
  // The page's window hears the play-state messages 1617 and 1618.
  if (MessageHub* hub = GetMessageHub()) {
    m_receiver = hub->AddReceiver("Playout");
    for (UINT message : {CPlayoutPropPg::kPlayButtonMessage, CPlayoutPropPg::kRecolourMessage})
      hub->SetHandler(m_receiver, message, [this](Message& m) -> LRESULT {
        // The receiver belongs to the widget and can outlive the page, so a late message is
        // answered with 0.
        if (m_pageAlive.expired()) return 0;
        return m_page.OnPageMessage(m.message, m.wParam, m.lParam) ? 1 : 0;
      });
    CTimelineDoc::SetPropertyPageReceiver(m_receiver);
  }
  ShowPage();
}

PlayoutPropWidget::~PlayoutPropWidget() {
  // A newer widget may have registered its own receiver meanwhile; only this widget's own entry is
  // cleared.
  if (CTimelineDoc::GetPropertyPageReceiver() == m_receiver) CTimelineDoc::SetPropertyPageReceiver(0);
  // The handlers capture this and must not stay in the hub after the widget.
  if (MessageHub* hub = GetMessageHub(); hub && m_receiver) hub->RemoveReceiver(m_receiver);
  if (!m_pageAlive.expired()) m_page.SetReloadListener({});
}

void PlayoutPropWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!m_pageAlive.expired()) m_page.OnSetActive();
}

void PlayoutPropWidget::ShowPage() {
  if (m_pageAlive.expired()) return;
  ShowColours(transferButton, m_page.transfer);
  ShowColours(playButton, m_page.play);
  for (size_t g = 0; g < groupBoxes.size(); ++g) {
    const CDynamicButtonArray& group = m_page.groups[g];
    // deleteLater leaves the old buttons alive until control is back in the event loop, so a
    // reload that starts inside a button's own event does not free that button under it.
    for (CDynamicButton* button : buttons[g]) button->deleteLater();
    buttons[g].clear();
    groupBoxes[g]->setTitle(QString::fromStdString(group.caption));
    groupBoxes[g]->setGeometry(ToQRect(group.group));
    groupBoxes[g]->setVisible(group.groupVisible);
    for (size_t i = 0; i < group.buttons.size(); ++i) {
      const DynamicButtonData& data = group.buttons[i];
      auto* button = new CDynamicButton(data.Scene, data.Kind, this, ToQRect(data.Rect), data.Label,
                                        QString::fromStdString(DynamicButtonData::Caption(data.Label)),
                                        DynamicButtonData::FontHeight(data.Label), data.Id);
      button->IsCurrent = data.IsCurrent;
      button->SetColors(data.text, data.face, data.text, data.face);
      button->SetForcedPressed(data.IsCurrent);
      // Group boxes and buttons are children of the same widget, so the button is lifted above its
      // box.
      button->raise();
      // The click keeps positions, not a reference to data, because the page's entries may be
      // replaced before the queued call runs. Qt drops that call if the widget is destroyed first.
      const int index = int(g), item = int(i);
      // The click may rebuild the buttons: it runs once the press has finished.
      connect(button, &QPushButton::clicked, this,
              [this, index, item] { QMetaObject::invokeMethod(this, [this, index, item] { m_page.OnButton(index, item); }, Qt::QueuedConnection); });
      buttons[g].push_back(button);
    }
  }
  const QRect client = ToQRect(m_page.pageClient);
  // The height only grows: after a layout of 300, one of 200 leaves the minimum at 300.
  if (minimumHeight() < client.height()) setMinimumHeight(client.height());
}

namespace {

class ProgramPlayoutHost : public IPlayoutPageHost {
public:
  void HideSceneWindows(bool hide) override {
    if (hideSceneWindows) hideSceneWindows(hide);
  }
  // After a scene click the page keeps the keyboard (the scene's keys go to it, not the canvas).
  void TakeFocus() override {
    if (widget) widget->setFocus(Qt::OtherFocusReason);
  }
  std::function<void(bool)> hideSceneWindows;
  QPointer<QWidget> widget;
};

ProgramPlayoutHost& PlayoutHost() {
  static ProgramPlayoutHost host;
  return host;
}

}  // namespace

void InstallPlayoutPage(bool on, std::function<void(bool hide)> hideSceneWindows) {
  // This happens for removal too, so a call with the default argument also clears the old
  // callback.
  PlayoutHost().hideSceneWindows = std::move(hideSceneWindows);
  if (!on) {
    SetStylePageMaker(StylePage::Playout, {});
    SetStylePageWidgetMaker(StylePage::Playout, {});
    return;
  }
  SetStylePageMaker(StylePage::Playout, [](StylePage, CStyleView& view) -> std::unique_ptr<IStylePage> {
    auto page = std::make_unique<CPlayoutPropPg>(&view, &PlayoutHost());
    page->SetDocumentSource([] { return CTimelineDoc::GetActiveSceneDoc(); });
    return page;
  });
  SetStylePageWidgetMaker(StylePage::Playout, [](IStylePage& page) -> QWidget* {
    auto* playout = dynamic_cast<CPlayoutPropPg*>(&page);
    if (!playout) return nullptr;
    if (!playout->WindowExists()) playout->CreateWindow();
    auto* widget = new PlayoutPropWidget(*playout);
    // The focus goes to the widget made last; the QPointer turns null when that widget is
    // destroyed.
    PlayoutHost().widget = widget;
    return widget;
  });
}

}  // namespace kesto
