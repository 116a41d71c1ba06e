#pragma once
// "Copy Morvent Files" in Qt Widgets: shows the controls of a CCopyDlg and forwards the user's input to
// its handlers. The source pane's folders and selected files are dragged onto the target tree with
// QDrag; a drag is accepted only from this dialog's own panes.

#include "disk_copy/CopyDlg.h"

#include <QDialog>

class QComboBox;
class QHeaderView;
class QLineEdit;
class QMimeData;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kesto::fenwa {

class CopyStatusWidget;

class CopyDialogWidget : public QDialog, public CopyDialogWindow {
  Q_OBJECT
public:
  explicit CopyDialogWidget(CCopyDlg& dialog, QWidget* parent = nullptr);
  ~CopyDialogWidget() override;

  // Sets the controls up (target drives: the mounted volumes) and runs the dialog.
  void RunModal() override;
  void ControlsChanged() override;
  CopyStatusWindow* CreateStatusWindow() override;
  void DestroyStatusWindow() override;
  void SetWaitCursor(bool wait) override;
  // Cancel, Escape and the close box; not while a copy runs.
  void reject() override;

  // Shows the dialog's controls now (otherwise done once the current event is handled).
  void Sync();

  // A drag from the source tree (`item`) or the source list (kNoItem): begins it on the dialog and gives
  // the data it carries.
  QMimeData* BeginDrag(TreeItem item);
  // Whether data offered to the target tree comes from a drag of this dialog.
  bool AcceptsDrag(const QMimeData* data, QObject* source) const;
  // The drag ended on the target tree over `item` (a drop handler records it; the copy runs after).
  void RecordDrop(DropPlace place, TreeItem item);
  void FinishDrop();
  void ShowDropHighlight(DropPlace place, TreeItem item);

  QTreeWidget* SourceTree() const { return m_sourceTree; }
  QTreeWidget* TargetTree() const { return m_targetTree; }
  QTreeWidget* SourceList() const { return m_sourceList; }
  QTreeWidget* TargetList() const { return m_targetList; }
  QComboBox* SourceDrives() const { return m_sourceDrives; }
  QComboBox* TargetDrives() const { return m_targetDrives; }
  QLineEdit* FileNameEdit() const { return m_fileName; }
  QLineEdit* TargetPathEdit() const { return m_targetPath; }
  QPushButton* CopyButton() const { return m_copy; }
  CCopyDlg& Dialog() const { return m_dialog; }
  static QTreeWidgetItem* FindItem(QTreeWidget* tree, TreeItem item);
  static TreeItem ItemId(const QTreeWidgetItem* item);

private:
  void Build();
  void Connect();
  void SyncTree(QTreeWidget* view, const FolderTree& tree);
  void SyncList(QTreeWidget* view, const CFileListCtrl& list);
  void ClampColumn(QHeaderView* header, CFileListCtrl& list, int column, int width);

  CCopyDlg& m_dialog;
  QComboBox* m_sourceDrives = nullptr;
  QComboBox* m_targetDrives = nullptr;
  QTreeWidget* m_sourceTree = nullptr;
  QTreeWidget* m_targetTree = nullptr;
  QTreeWidget* m_sourceList = nullptr;
  QTreeWidget* m_targetList = nullptr;
  QLineEdit* m_fileName = nullptr;
  QLineEdit* m_targetPath = nullptr;
  QPushButton* m_copy = nullptr;
  QPushButton* m_cancel = nullptr;
  CopyStatusWidget* m_status = nullptr;
  QByteArray m_token;  // names this dialog in its drags
  bool m_syncing = false;
  bool m_syncQueued = false;
  bool m_clamping = false;
  int m_waitCursors = 0;
  bool m_dropPending = false;
  DropPlace m_dropPlace = DropPlace::kElsewhere;
  TreeItem m_dropItem = kNoItem;
};

}  // namespace kesto::fenwa
