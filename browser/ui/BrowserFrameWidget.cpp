#include "browser/ui/BrowserFrameWidget.h"

#include "platform/MessageHub.h"

#include <QAction>
#include <QActionGroup>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "browser/ui/IconGridWidget.h"

namespace kesto {

namespace {

int GridSlot(int kind) { return kind == kAssetMessages ? 1 : kind == kAssetPictures ? 2 : 0; }

}  // namespace

BrowserFrameWidget::BrowserFrameWidget(std::unique_ptr<CBrowserDoc> doc, QWidget* parent)
    : QWidget(parent), m_doc(std::move(doc)) {
  setObjectName("BrowserFrame");
  m_iconView = std::make_unique<CBrowserIconView>(m_doc.get());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_commands = new QToolBar("Browser Commands", this);
  m_assets = new QToolBar("Browser Assets", this);
  layout->addWidget(m_commands);
  layout->addWidget(m_assets);
  m_stack = new QStackedWidget(this);
  layout->addWidget(m_stack, 1);

  CBrowserIconList* lists[3] = {&m_fontList, &m_messageList, &m_pictureList};
  for (int i = 0; i < 3; ++i) {
    m_grids[i] = new IconGridWidget(*lists[i], m_stack);
    m_stack->addWidget(m_grids[i]);
  }
  m_fontList.SetRecordList(&m_doc->fontStyles);
  m_messageList.SetRecordList(&m_doc->messages);
  m_pictureList.SetRecordList(&m_doc->pictures);

  auto* kinds = new QActionGroup(this);
  const struct {
    const char* text;
    int kind;
  } kindActions[] = {{"Fonts", kAssetFonts}, {"Messages", kAssetMessages}, {"Pictures", kAssetPictures}};
  for (const auto& k : kindActions) {
    QAction* action = m_assets->addAction(k.text);
    action->setCheckable(true);
    action->setChecked(k.kind == m_kind);
    kinds->addAction(action);
    const int kind = k.kind;
    connect(action, &QAction::triggered, this, [this, kind] { SetAssetType(kind); });
  }
  m_commands->addAction("&Refresh database", this, [this] { m_doc->OnRefreshDatabase(); });
  const struct {
    const char* text;
    UINT command;
  } sizeActions[] = {{"Show &Large Icons", kCmdLargeIcons},
                     {"Show Me&dium Icons", kCmdMediumIcons},
                     {"Show S&mall Icons", kCmdSmallIcons}};
  for (const auto& s : sizeActions) {
    const UINT command = s.command;
    m_commands->addAction(s.text, this, [this, command] { m_iconView->OnCommand(command); });
  }

  auto* cycle = new QAction(this);
  cycle->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab));
  cycle->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(cycle, &QAction::triggered, this, [this] { CycleAssetType(); });
  addAction(cycle);

  m_doc->AddView(this);
  m_doc->SetFrame(this);
  // The lists were loaded before this window existed: their files now report to it.
  if (MessageHub* hub = GetMessageHub()) {
    m_receiver = hub->AddReceiver("Browser");
    for (UINT notice : {CMessageList::kNotice, CBitmapList::kNotice})
      hub->SetHandler(m_receiver, notice, [this](Message& m) { return OnFileNotice(m.message, m.wParam, m.lParam); });
    m_doc->messages.Rewatch(m_receiver);
    m_doc->pictures.Rewatch(m_receiver);
  }
  SetIconSize(m_sizeHint);
  SetAssetType(kAssetFonts);
}

BrowserFrameWidget::~BrowserFrameWidget() {
  if (MessageHub* hub = GetMessageHub(); hub && m_receiver) hub->RemoveReceiver(m_receiver);
  m_doc->RemoveView(this);
  m_doc->SetFrame(nullptr);
}

LRESULT BrowserFrameWidget::OnFileNotice(UINT message, WPARAM id, LPARAM action) {
  const bool pictures = message == CBitmapList::kNotice;
  const int index = pictures ? m_doc->pictures.TakeFileNotice(id, action) : m_doc->messages.TakeFileNotice(id, action);
  if (index >= 0) Grid(pictures ? kAssetPictures : kAssetMessages)->viewport()->update();
  return 0;
}

IconGridWidget* BrowserFrameWidget::Grid(int kind) const { return m_grids[GridSlot(kind)]; }

void BrowserFrameWidget::SetAssetType(int kind) {
  m_kind = kind == kAssetMessages || kind == kAssetPictures ? kind : kAssetFonts;
  m_stack->setCurrentWidget(Grid(m_kind));
  m_doc->SetAssetType(m_kind);
  Grid(m_kind)->Relayout();
}

void BrowserFrameWidget::SetIconSize(int hint) {
  const int cell = CellSizeForHint(hint);
  if (cell == 0) return;
  m_sizeHint = hint;
  for (IconGridWidget* grid : m_grids) {
    grid->List().SetCellSize(cell);
    grid->Relayout();
  }
}

void BrowserFrameWidget::ApplyLayout(const BrowserLayout& layout) {
  SetIconSize(layout.assetSize);
  SetAssetType(layout.assetType);
}

void BrowserFrameWidget::SaveLayout(int number) const {
  BrowserLayout layout;
  layout.assetType = m_kind;
  layout.viewType = 1;
  layout.assetSize = m_sizeHint;
  SaveBrowserLayout(number, layout, *m_doc);
}

void BrowserFrameWidget::CycleAssetType() {
  int next = NextBrowserKind(m_kind, m_taviskEnabled);
  // The server views are not in this window: their turn passes on to the next kind it shows.
  while (next != -1 && next != kAssetFonts && next != kAssetMessages && next != kAssetPictures)
    next = NextBrowserKind(next, m_taviskEnabled);
  if (next != -1) SetAssetType(next);
}

void BrowserFrameWidget::SendToActiveView(UINT) {}

void BrowserFrameWidget::SetWindowTitle(const std::string& title) {
  const QString text = QString::fromStdString(title);
  setWindowTitle(text);
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->setWindowTitle(text);
}

void BrowserFrameWidget::OnUpdate(CBrowserDoc*, int hint, void*) {
  switch (hint) {
    case kHintFontStylesLoaded:
      m_fontList.SetRecordList(&m_doc->fontStyles);
      m_grids[0]->Relayout();
      break;
    case kHintMessagesLoaded:
      m_messageList.SetRecordList(&m_doc->messages);
      m_grids[1]->Relayout();
      break;
    case kHintPicturesLoaded:
      m_pictureList.SetRecordList(&m_doc->pictures);
      m_grids[2]->Relayout();
      break;
    case kHintLargeIcons:
    case kHintMediumIcons:
    case kHintSmallIcons: SetIconSize(hint); break;
    case kHintClearSelection:
      for (IconGridWidget* grid : m_grids) {
        grid->List().SetSelection({});
        grid->viewport()->update();
      }
      break;
    default: break;
  }
}

QMdiSubWindow* OpenBrowserWindow(QMdiArea& area, BrowserDocHost host) {
  const int restoring = host.restoringBrowserNumber ? host.restoringBrowserNumber() : -1;
  auto doc = std::make_unique<CBrowserDoc>(std::move(host));
  if (!doc->OnNewDocument()) return nullptr;
  auto* frame = new BrowserFrameWidget(std::move(doc));
  BrowserLayout layout;
  if (restoring >= 0 && LoadBrowserLayout(restoring, layout)) frame->ApplyLayout(layout);
  QMdiSubWindow* window = area.addSubWindow(frame);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowTitle(QString::fromStdString(frame->Document().GetTitle()));
  window->resize(520, 420);
  window->show();
  return window;
}

}  // namespace kesto
