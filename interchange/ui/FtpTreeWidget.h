#pragma once
// A QTreeView (as a QTreeWidget) over one of the FTP tree models: it shows the model's items, hands
// expansion, clicks and keys to the model and shows the model's selection. The model decides; the
// widget never selects on its own.
#include <QTreeWidget>

namespace kesto {

class FtpTreeBase;
class CFTPTreeCtrl;
class CTreeCtrlEx;
struct FtpTreeItem;

class FtpTreeWidget : public QTreeWidget {
public:
  explicit FtpTreeWidget(QWidget* parent = nullptr);
  void SetSingle(CFTPTreeCtrl* tree);
  void SetMulti(CTreeCtrlEx* tree);
  // Shows the model again (after a fill).
  void Rebuild();

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  FtpTreeItem* ModelItem(QTreeWidgetItem* item) const;
  QTreeWidgetItem* WidgetItem(const FtpTreeItem* item) const;
  void AddItems(QTreeWidgetItem* parent, FtpTreeItem* item);
  void OnExpansion(QTreeWidgetItem* item, bool expand);
  void ShowSelection();
  int PageItems() const;

  FtpTreeBase* m_model = nullptr;
  CFTPTreeCtrl* m_single = nullptr;
  CTreeCtrlEx* m_multi = nullptr;
  bool m_rebuilding = false;
};

// The dialogs' runners: "Select Server Folder" (one folder, or a folder and files) and "Morvent  File
// Save Options".
void InstallMorventExchangeDialogs();

}  // namespace kesto
