#pragma once
// The "Message Status" bar's window: a dockable bar with the three-column list of the channels'
// preview and output messages, its height fitted to the rows. Installs the program's status poster
// while it lives, so channel threads reach it on the user-interface thread.

#include <QDockWidget>

#include "document/MsgStatusDlgBar.h"

class QTreeWidget;

namespace kesto {

class MsgStatusBarWidget : public QDockWidget, public IMsgStatusHost {
  Q_OBJECT
public:
  // The manager comes with the first refresh when none is given; channels() gives the program's
  // current manager for the refreshes the main frame asks for.
  explicit MsgStatusBarWidget(std::function<CFrameBufferMgr*()> channels, QWidget* parent = nullptr);
  ~MsgStatusBarWidget() override;

  CMsgStatusDlgBar& Bar() { return m_bar; }
  QTreeWidget* List() const { return m_list; }
  void RowsChanged() override;
  // Refresh with the program's current manager.
  void RefreshFromProgram();

private:
  void FitHeight();

  std::function<CFrameBufferMgr*()> m_channels;
  CMsgStatusDlgBar m_bar;
  QTreeWidget* m_list;
};

}  // namespace kesto
