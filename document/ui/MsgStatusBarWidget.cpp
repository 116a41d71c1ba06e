// The message status bar's window.

#include "document/ui/MsgStatusBarWidget.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPointer>
#include <QTreeWidget>

namespace kesto {

namespace {

// The bar that hears the channels: touched only on the user-interface thread.
QPointer<MsgStatusBarWidget> g_bar;

}  // namespace

MsgStatusBarWidget::MsgStatusBarWidget(std::function<CFrameBufferMgr*()> channels, QWidget* parent)
    : QDockWidget(QString(CMsgStatusDlgBar::kTitle), parent), m_channels(std::move(channels)), m_bar(this),
      m_list(new QTreeWidget(this)) {
  setObjectName("MessageStatusBar");
  setAllowedAreas(Qt::AllDockWidgetAreas);
  m_list->setRootIsDecorated(false);
  m_list->setColumnCount(3);
  QStringList headings;
  for (const std::string& heading : CMsgStatusDlgBar::Headings()) headings << QString::fromStdString(heading);
  m_list->setHeaderLabels(headings);
  const QFontMetrics metrics(m_list->font());
  const auto samples = CMsgStatusDlgBar::ColumnSamples();
  m_list->setColumnWidth(0, metrics.horizontalAdvance(QString::fromStdString(samples[0])));
  m_list->setColumnWidth(1, metrics.horizontalAdvance(QString::fromStdString(samples[1])));
  m_list->header()->setStretchLastSection(true);
  setWidget(m_list);
  m_bar.OnInitDialog();
  g_bar = this;
  // Any thread: the status travels to the user-interface thread, where the bar looks the channel up.
  SetMessageStatusPoster([](int32_t channel, int32_t code) {
    QMetaObject::invokeMethod(qApp, [channel, code] {
      if (g_bar) g_bar->Bar().OnChannelStatus(channel, code);
    }, Qt::QueuedConnection);
  });
  SetMessageStatusRefresher([] {
    QMetaObject::invokeMethod(qApp, [] {
      if (g_bar) g_bar->RefreshFromProgram();
    }, Qt::QueuedConnection);
  });
}

MsgStatusBarWidget::~MsgStatusBarWidget() {
  if (g_bar == this) {
    SetMessageStatusPoster(nullptr);
    SetMessageStatusRefresher(nullptr);
    g_bar = nullptr;
  }
}

void MsgStatusBarWidget::RefreshFromProgram() { m_bar.Refresh(m_channels ? m_channels() : nullptr); }

void MsgStatusBarWidget::RowsChanged() {
  m_list->clear();
  for (const MsgStatusRow& row : m_bar.Rows()) {
    auto* item = new QTreeWidgetItem(m_list);
    item->setText(0, QString::fromStdString(row.label));
    item->setText(1, QString::fromStdString(row.preview));
    item->setText(2, QString::fromStdString(row.output));
  }
  FitHeight();
}

void MsgStatusBarWidget::FitHeight() {
  // The list shows all its rows at its present width; the bar follows the list.
  const int rows = m_list->topLevelItemCount();
  const int rowHeight = rows > 0 ? m_list->sizeHintForRow(0) : QFontMetrics(m_list->font()).height();
  const int height = m_list->header()->sizeHint().height() + rows * rowHeight + 2 * m_list->frameWidth();
  m_list->setFixedHeight(height);
  adjustSize();
}

}  // namespace kesto
