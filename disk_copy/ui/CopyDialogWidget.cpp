/*
 * Shows a CCopyDlg as a Qt dialog: the CCopyDlg holds the state and makes the decisions, and the
 * widgets mirror it. User actions go to the dialog's handlers, and Sync then copies the drives,
 * trees, lists, fields and button states back into the controls, with m_syncing set so that the
 * signals this raises are not taken for user input. A drag runs from BeginDrag through
 * ShowDropHighlight and RecordDrop to FinishDrop, which reports the release to the dialog.
 * RunModal fills the dialog, installs the message prompts that are missing and removes them again
 * when the dialog closes.
 */
#include "disk_copy/ui/CopyDialogWidget.h"

#include "disk_copy/Fenwa.h"
#include "disk_copy/ui/CopyStatusWidget.h"
#include "disk_copy/ui/ReplaceDialog.h"
#include "platform/Prompt.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStorageInfo>
#include <QStyle>
#include <QTreeWidget>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace kesto::fenwa {

namespace {

// BeginDrag writes this format and AcceptsDrag requires it, so drags of plain text or files are
// turned away.
constexpr const char* kDragFormat = "application/x-kesto-fenwa-drag";

// The table is indexed by the dialog's icon numbers, so its order must follow them and
// kIconUpOneLevel must not pass its last index, 6. A number outside the range gives an empty icon.
QIcon DialogIconImage(int icon) {
  static const QStyle::StandardPixmap kPixmaps[] = {
      QStyle::SP_DriveHDIcon, QStyle::SP_DriveFDIcon, QStyle::SP_DriveCDIcon,       QStyle::SP_DirClosedIcon,
      QStyle::SP_DirOpenIcon, QStyle::SP_FileIcon,    QStyle::SP_FileDialogToParent};
  if (icon < 0 || icon > kIconUpOneLevel) return {};
  return QApplication::style()->standardIcon(kPixmaps[icon]);
}

// The drag image: one page, white as the background it is drawn on.
QPixmap OnePagePixmap() {
  QPixmap page(16, 16);
  page.fill(Qt::transparent);
  QPainter painter(&page);
  painter.setPen(Qt::black);
  painter.setBrush(Qt::white);
  painter.drawRect(3, 1, 10, 13);
  // The lines fall at y 4, 6, 8 and 10, inside the page outline that starts at (3, 1).
  for (int y = 4; y <= 11; y += 2) painter.drawLine(5, y, 11, y);
  return page;
}

// Message boxes for the dialog's questions while no other prompt is installed. A yes/no question here
// is the drop question, whose default is No.
class CopyDialogMessagePrompt : public Prompt {
public:
  explicit CopyDialogMessagePrompt(QWidget* parent) : m_parent(parent) {}
  // The type packs two choices: the bits under 0xF0 pick the icon and those under 0x0F the
  // buttons. MB_ICONQUESTION with MB_YESNO is 0x24, which splits into 0x20 and 4. Any button set
  // other than yes/no is shown with a single OK button and answers IDOK.
  int Ask(const std::string& text, const std::string& caption, unsigned type) override {
    QMessageBox box(m_parent);
    box.setWindowTitle(QString::fromStdString(caption));
    box.setText(QString::fromStdString(text));
    switch (type & 0xF0) {
      case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
      case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
      case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
      case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
      default: break;
    }
    if ((type & 0x0F) == MB_YESNO) {
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(QMessageBox::No);
      // Whatever closes the box without Yes counts as No.
      return box.exec() == QMessageBox::Yes ? IDYES : IDNO;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return IDOK;
  }

private:
  QWidget* m_parent;
};

// The source tree and list: a drag starts the dialog's drag and ends in FinishDrop.
class SourcePaneView : public QTreeWidget {
public:
  SourcePaneView(CopyDialogWidget* owner, bool isTree) : m_owner(owner), m_isTree(isTree) {
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    // DragOnly mode leaves the view without drag events, and the tree needs them to highlight
    // folders.
    if (isTree) viewport()->setAcceptDrops(true);
  }

protected:
  // The tree highlights the folder under a drag of this dialog but takes no drop: released here, the
  // drag ends as released anywhere else.
  void dragEnterEvent(QDragEnterEvent* event) override {
    // Qt sends move events to a widget only after it has accepted the enter event, so the tree
    // accepts here although it refuses the drop later.
    if (!m_isTree || !m_owner->AcceptsDrag(event->mimeData(), event->source())) return event->ignore();
    event->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    if (m_isTree && m_owner->AcceptsDrag(event->mimeData(), event->source()))
      m_owner->ShowDropHighlight(DropPlace::kSourceTree,
                                 CopyDialogWidget::ItemId(itemAt(event->position().toPoint())));
    // Refusing each move keeps Qt from delivering a drop here. No drop is recorded then, and
    // FinishDrop finds the folder from the cursor position.
    event->ignore();
  }
  void dropEvent(QDropEvent* event) override { event->ignore(); }

  // The tree drags its current folder. The list passes kNoItem, which BeginDrag takes as a drag of
  // the selected list rows. With nothing to drag, the method returns before the dialog hears of a
  // drag.
  void startDrag(Qt::DropActions) override {
    TreeItem item = kNoItem;
    if (m_isTree) {
      if (!currentItem()) return;
      item = CopyDialogWidget::ItemId(currentItem());
    } else if (selectedItems().isEmpty()) {
      return;
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(m_owner->BeginDrag(item));
    drag->setPixmap(OnePagePixmap());
    drag->setHotSpot(QPoint(0, 0));
    // This call returns when the button is released or the drag is cancelled. FinishDrop must
    // follow in either case, or the dialog would go on believing that it is dragging.
    drag->exec(Qt::CopyAction);
    m_owner->FinishDrop();
  }

private:
  CopyDialogWidget* m_owner;
  bool m_isTree;
};

// The target tree takes drops from this dialog only and drop-highlights the folder under the cursor.
class TargetTreeView : public QTreeWidget {
public:
  explicit TargetTreeView(CopyDialogWidget* owner) : m_owner(owner) {
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
  }

protected:
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (!m_owner->AcceptsDrag(event->mimeData(), event->source())) return event->ignore();
    event->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    if (!m_owner->AcceptsDrag(event->mimeData(), event->source())) return event->ignore();
    m_owner->ShowDropHighlight(DropPlace::kTargetTree, CopyDialogWidget::ItemId(itemAt(event->position().toPoint())));
    event->acceptProposedAction();
  }
  // The drop is merely noted here, and FinishDrop passes it on. A release over the empty part of
  // the tree is recorded as kTargetTree with kNoItem.
  void dropEvent(QDropEvent* event) override {
    if (!m_owner->AcceptsDrag(event->mimeData(), event->source())) return event->ignore();
    m_owner->RecordDrop(DropPlace::kTargetTree, CopyDialogWidget::ItemId(itemAt(event->position().toPoint())));
    event->acceptProposedAction();
    // The copy runs once the drag has ended (for a drag of this process, right after QDrag::exec).
    QMetaObject::invokeMethod(m_owner, [owner = m_owner] { owner->FinishDrop(); }, Qt::QueuedConnection);
  }

private:
  CopyDialogWidget* m_owner;
};

// Sets up the columns and headers that both file lists share. The source list allows several
// selected rows, the target list one.
QTreeWidget* MakeFileList(QTreeWidget* list, bool multiple) {
  list->setRootIsDecorated(false);
  list->setColumnCount(CFileListCtrl::kColumns);
  QStringList headers;
  for (const char* header : CFileListCtrl::kHeaders) headers << header;
  list->setHeaderLabels(headers);
  list->setSelectionMode(multiple ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  list->setAllColumnsShowFocus(true);
  QHeaderView* header = list->header();
  // A stretched last column would take a width of its own instead of the one CFileListCtrl holds.
  header->setStretchLastSection(false);
  header->setSectionsClickable(true);
  header->setMinimumSectionSize(CFileListCtrl::kMinWidth);
  header->setMaximumSectionSize(CFileListCtrl::kMaxWidth);
  // Column 0 keeps its left alignment; SyncList aligns the cells in the same way.
  for (int column = 1; column < CFileListCtrl::kColumns; ++column)
    list->headerItem()->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
  return list;
}

// The cast is not checked at run time, so the dialog's parent window must really be a QWidget. A
// parent that is not null also owns the new widget, by Qt's rules.
CopyDialogWindow* MakeCopyDialogWidget(CCopyDlg& dialog) {
  return new CopyDialogWidget(dialog, static_cast<QWidget*>(dialog.ParentWindow()));
}

// The library's dialogs are these widgets once this library is linked in.
const bool g_copyDialogWidgetInstalled = (SetCopyDialogWindowFactory(&MakeCopyDialogWidget), true);

}  // namespace

// The token is a new UUID for this widget, which lets AcceptsDrag tell its own drags from those of
// another copy dialog, even one in another process.
CopyDialogWidget::CopyDialogWidget(CCopyDlg& dialog, QWidget* parent)
    : QDialog(parent), m_dialog(dialog), m_token(QUuid::createUuid().toByteArray()) {
  (void)g_copyDialogWidgetInstalled;
  m_dialog.m_pWindow = this;
  Build();
  Connect();
}

// The dialog's pointer is cleared only while it still names this widget, so a window that has
// taken its place stays connected. Wait cursors still set are taken back, because Qt keeps them
// for the whole application and they would outlive the dialog.
CopyDialogWidget::~CopyDialogWidget() {
  if (m_dialog.m_pWindow == this) m_dialog.m_pWindow = nullptr;
  while (m_waitCursors > 0) SetWaitCursor(false);
}

// Creates the controls without parents; adding them to the layouts gives them one. They show no
// state until the first Sync.
void CopyDialogWidget::Build() {
  setWindowTitle("Copy Morvent Files");
  QPalette blue = palette();
  for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
    blue.setColor(role, QColor(0, 0, 255));
  setPalette(blue);

  m_sourceDrives = new QComboBox;
  m_targetDrives = new QComboBox;
  m_sourceTree = new SourcePaneView(this, true);
  m_sourceList = MakeFileList(new SourcePaneView(this, false), true);
  m_targetTree = new TargetTreeView(this);
  m_targetList = MakeFileList(new QTreeWidget, false);
  for (QTreeWidget* tree : {m_sourceTree, m_targetTree}) tree->setHeaderHidden(true);
  // Both lists start with the source list's column widths. Connect has not run yet, so these
  // resizes do not reach ClampColumn.
  for (QTreeWidget* list : {m_sourceList, m_targetList})
    for (int column = 0; column < CFileListCtrl::kColumns; ++column)
      list->header()->resizeSection(column, m_dialog.m_sourceList.ColumnWidth(column));
  m_fileName = new QLineEdit;
  m_targetPath = new QLineEdit;
  m_targetPath->setReadOnly(true);
  m_copy = new QPushButton("&Copy");
  m_cancel = new QPushButton("Cancel");
  m_copy->setDefault(true);

  // Builds one side of the dialog: drive box on top, tree and list next to each other, text field
  // below. Grid column 2 takes the spare width, so the field, which spans columns 1 and 2, grows
  // with the window while the drive box does not.
  auto pane = [](const char* title, QComboBox* drives, QTreeWidget* tree, QTreeWidget* list, const char* fieldText,
                 QLineEdit* field) {
    auto* box = new QGroupBox(title);
    auto* grid = new QGridLayout(box);
    auto* driveLabel = new QLabel("&Select Drive:");
    driveLabel->setBuddy(drives);
    grid->addWidget(driveLabel, 0, 0);
    grid->addWidget(drives, 0, 1);
    auto* views = new QHBoxLayout;
    views->setSpacing(0);
    views->addWidget(tree);
    views->addWidget(list);
    grid->addLayout(views, 1, 0, 1, 3);
    auto* fieldLabel = new QLabel(fieldText);
    fieldLabel->setBuddy(field);
    grid->addWidget(fieldLabel, 2, 0);
    grid->addWidget(field, 2, 1, 1, 2);
    grid->setColumnStretch(2, 1);
    return box;
  };
  auto* layout = new QGridLayout(this);
  layout->addWidget(pane("Source List (Morvent Disk)", m_sourceDrives, m_sourceTree, m_sourceList, "&File Name:",
                         m_fileName),
                    0, 0);
  layout->addWidget(pane("Target List (Kesto Drive)", m_targetDrives, m_targetTree, m_targetList, "&Target Path:",
                         m_targetPath),
                    0, 1);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(m_cancel);
  buttons->addWidget(m_copy);
  buttons->addStretch();
  layout->addLayout(buttons, 0, 2);
  auto* hint = new QLabel("Press F5 to REFRESH");
  layout->addWidget(hint, 1, 0, 1, 2, Qt::AlignHCenter);
  // The order crosses between the panes: both drive boxes, then the source views, then the target
  // views. Each call starts from the widget the previous one placed. The chain must come after the
  // layouts, since setTabOrder needs both widgets in the same window.
  setTabOrder(m_sourceDrives, m_targetDrives);
  setTabOrder(m_targetDrives, m_sourceTree);
  setTabOrder(m_sourceTree, m_sourceList);
  setTabOrder(m_sourceList, m_targetTree);
  setTabOrder(m_targetTree, m_targetList);
  setTabOrder(m_targetList, m_fileName);
  setTabOrder(m_fileName, m_targetPath);
  setTabOrder(m_targetPath, m_copy);
  setTabOrder(m_copy, m_cancel);
  resize(900, 380);
}

// Joins the controls to the dialog's handlers. Handlers for signals that Sync itself can raise
// check m_syncing first; without that, a refresh would feed its own changes back to the dialog as
// user actions.
void CopyDialogWidget::Connect() {
  connect(m_sourceDrives, &QComboBox::activated, this, [this](int index) {
    if (m_syncing) return;
    // The dialog gets its dropdown step and its selection step together, in this order, once the
    // user has picked a drive.
    m_dialog.OnDropdownSourceDrive();
    m_dialog.OnSelchangeSourceDrive(index);
    Sync();
  });
  connect(m_targetDrives, &QComboBox::activated, this, [this](int index) {
    if (m_syncing) return;
    m_dialog.OnDropdownTargetDrive();
    m_dialog.OnSelchangeTargetDrive(index);
    Sync();
  });
  // Makes the slot for one tree and one direction. The view and the flag are captured by value
  // because the slot outlives this call. It does not call Sync, which would delete the very item
  // whose signal is being handled.
  auto expansion = [this](QTreeWidget* view, bool expand) {
    return [this, view, expand](QTreeWidgetItem* item) {
      if (m_syncing) return;
      if (view == m_sourceTree) m_dialog.ExpandSourceItem(ItemId(item), expand);
      else m_dialog.ExpandTargetItem(ItemId(item), expand);
    };
  };
  connect(m_sourceTree, &QTreeWidget::itemExpanded, this, expansion(m_sourceTree, true));
  connect(m_sourceTree, &QTreeWidget::itemCollapsed, this, expansion(m_sourceTree, false));
  connect(m_targetTree, &QTreeWidget::itemExpanded, this, expansion(m_targetTree, true));
  connect(m_targetTree, &QTreeWidget::itemCollapsed, this, expansion(m_targetTree, false));
  connect(m_sourceTree, &QTreeWidget::itemSelectionChanged, this, [this] {
    // A selection change can arrive with no current item, and then there is no folder to report.
    if (m_syncing || !m_sourceTree->currentItem()) return;
    m_dialog.OnClickSourceTree();
    m_dialog.SelectSourceItem(ItemId(m_sourceTree->currentItem()));
  });
  connect(m_targetTree, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (m_syncing || !m_targetTree->currentItem()) return;
    m_dialog.SelectTargetItem(ItemId(m_targetTree->currentItem()));
  });
  connect(m_sourceList, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (m_syncing) return;
    // The dialog receives the whole selection as row numbers: with the first and third rows
    // selected it gets 0 and 2. This works because SyncList adds rows in the order of Rows() and
    // the view does not sort them itself.
    std::vector<size_t> selected;
    for (int row = 0; row < m_sourceList->topLevelItemCount(); ++row)
      if (m_sourceList->topLevelItem(row)->isSelected()) selected.push_back(size_t(row));
    m_dialog.m_sourceList.SelectOnly(selected);
    m_dialog.OnItemchangedSourceList();
  });
  for (const auto& side : {std::tuple{m_sourceList, &m_dialog.m_sourceList, kSourceListId},
                           std::tuple{m_targetList, &m_dialog.m_targetList, kTargetListId}}) {
    // Named copies, not structured bindings: the lambdas below capture them.
    auto* list = std::get<1>(side);
    const auto id = std::get<2>(side);
    QHeaderView* header = std::get<0>(side)->header();
    connect(header, &QHeaderView::sectionClicked, this, [this, id](int column) { m_dialog.OnColumnClick(id, column); });
    connect(header, &QHeaderView::sectionResized, this,
            [this, header, list](int column, int, int width) { ClampColumn(header, *list, column, width); });
  }
  // textEdited reports typing but not setText, so this slot needs no m_syncing check.
  connect(m_fileName, &QLineEdit::textEdited, this,
          [this](const QString& text) { m_dialog.m_fileNameEdit.text = text.toStdString(); });
  connect(m_copy, &QPushButton::clicked, this, [this] {
    m_dialog.OnOK();
    Sync();
  });
  // reject is virtual, so the click runs this class's version with its m_bCancelEnabled check.
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* refresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
  connect(refresh, &QShortcut::activated, this, [this] {
    m_dialog.OnF5();
    Sync();
  });
}

// Applies the dialog's column limits while a border is being dragged. If OnTrack answers 300 for a
// width of 500, resizeSection sets 300 and raises sectionResized again; m_clamping makes that
// nested call return at once.
void CopyDialogWidget::ClampColumn(QHeaderView* header, CFileListCtrl& list, int column, int width) {
  if (m_clamping) return;
  const int applied = list.OnTrack(column, width);
  if (applied != width) {
    m_clamping = true;
    header->resizeSection(column, applied);
    m_clamping = false;
  }
  // Repaint the list at once, so that a border dragged past its bound leaves nothing behind.
  header->viewport()->update();
  // The header's parent is the tree view; this inner name hides the CFileListCtrl parameter.
  if (QWidget* list = header->parentWidget()) list->update();
}

// The dialog must be initialised and synced before exec, so that it opens with its contents in
// place.
void CopyDialogWidget::RunModal() {
  std::vector<std::string> drives;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
    if (volume.isValid() && volume.isReady()) drives.push_back(volume.rootPath().toStdString());
  // unique drops only neighbouring duplicates, so the sort has to come first: "/", "/data", "/"
  // becomes "/", "/data".
  std::sort(drives.begin(), drives.end());
  drives.erase(std::unique(drives.begin(), drives.end()), drives.end());
  m_dialog.OnInitDialog(drives);
  Sync();
  // A prompt that is already installed is kept. The one made here lives only until this method
  // returns, so it has to be uninstalled after exec or the global pointer would dangle. The same
  // holds for the replace prompt below.
  std::unique_ptr<CopyDialogMessagePrompt> prompt;
  if (!GetPrompt()) {
    prompt = std::make_unique<CopyDialogMessagePrompt>(this);
    SetPrompt(prompt.get());
  }
  // The copy engine's replace question, over this dialog while it runs.
  ReplaceDialogPrompt replace(this);
  ReplacePrompt* previousReplace = g_replaceDlg.Prompt();
  if (!previousReplace) g_replaceDlg.SetPrompt(&replace);
  exec();
  if (!previousReplace) g_replaceDlg.SetPrompt(nullptr);
  if (prompt) SetPrompt(nullptr);
}

// Merges a burst of changes into one refresh: three calls in a single handler queue one Sync,
// which runs when control is back in the event loop. Calls made during a Sync are dropped. With
// this widget as context, Qt discards the queued call if the widget is destroyed first.
void CopyDialogWidget::ControlsChanged() {
  if (m_syncQueued || m_syncing) return;
  m_syncQueued = true;
  QMetaObject::invokeMethod(this, [this] { Sync(); }, Qt::QueuedConnection);
}

// Replaces a status window that is still open. The new one is not modal and show returns at once,
// so the caller can carry on while it is visible. The returned pointer is good until
// DestroyStatusWindow.
CopyStatusWindow* CopyDialogWidget::CreateStatusWindow() {
  DestroyStatusWindow();
  m_status = new CopyStatusWidget(this);
  m_status->setModal(false);
  m_status->show();
  m_status->raise();
  m_status->activateWindow();
  return m_status;
}

void CopyDialogWidget::DestroyStatusWindow() {
  if (!m_status) return;
  m_status->hide();
  // Deletion waits for the event loop, so a handler of the status window that is still running can
  // finish. The pointer is cleared right away, which makes a second call do nothing.
  m_status->deleteLater();
  m_status = nullptr;
}

// Qt stacks override cursors, so each set needs its own restore. After two calls with true and one
// with false the count is 1 and the wait cursor stays. A false without a matching true is ignored,
// which protects cursors set elsewhere.
void CopyDialogWidget::SetWaitCursor(bool wait) {
  if (wait) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++m_waitCursors;
  } else if (m_waitCursors > 0) {
    QApplication::restoreOverrideCursor();
    --m_waitCursors;
  }
}

// Escape and the window's close button come here as well as Cancel, so while m_bCancelEnabled is
// false none of them closes the dialog.
void CopyDialogWidget::reject() {
  if (m_dialog.m_bCancelEnabled) QDialog::reject();
}

TreeItem CopyDialogWidget::ItemId(const QTreeWidgetItem* item) {
  return item ? item->data(0, Qt::UserRole).toInt() : kNoItem;
}

// Searches the tree item by item, and gives null for kNoItem or an id the view does not show.
QTreeWidgetItem* CopyDialogWidget::FindItem(QTreeWidget* tree, TreeItem item) {
  if (item == kNoItem) return nullptr;
  for (QTreeWidgetItemIterator it(tree); *it; ++it)
    if (ItemId(*it) == item) return *it;
  return nullptr;
}

// Rebuilds the view from the model, so item pointers taken earlier are invalid afterwards. It
// changes the selection and expansion, and therefore belongs inside Sync, where m_syncing silences
// the resulting signals.
void CopyDialogWidget::SyncTree(QTreeWidget* view, const FolderTree& tree) {
  const int scrolled = view->verticalScrollBar()->value();
  view->clear();
  // A std::function is used because the lambda calls itself for the children.
  std::function<void(TreeItem, QTreeWidgetItem*)> add = [&](TreeItem item, QTreeWidgetItem* parent) {
    auto* shown = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(view);
    shown->setText(0, QString::fromStdString(tree.Text(item)));
    shown->setData(0, Qt::UserRole, item);
    shown->setIcon(0, DialogIconImage(item == tree.Selected() ? tree.SelectedImage(item) : tree.Image(item)));
    for (TreeItem child : tree.Children(item)) add(child, shown);
    shown->setExpanded(tree.IsExpanded(item));
  };
  // kNoItem stands for the level above the top folders, so its children are the top items.
  for (TreeItem top : tree.Children(kNoItem)) add(top, nullptr);
  if (QTreeWidgetItem* selected = FindItem(view, tree.Selected())) view->setCurrentItem(selected);
  if (QTreeWidgetItem* highlight = FindItem(view, tree.DropHighlight()))
    highlight->setBackground(0, view->palette().brush(QPalette::Highlight).color().lighter(150));
  // The scroll position goes back last, because clear resets it and setCurrentItem may scroll to
  // the selected folder.
  view->verticalScrollBar()->setValue(scrolled);
  view->setEnabled(tree.m_bEnabled);
}

// Row order must match list.Rows(), since the selection handler reports positions. Selecting a row
// raises itemSelectionChanged at once. Without m_syncing, restoring rows 0 and 2 would first tell
// the dialog that row 0 alone is selected, in the middle of this loop.
void CopyDialogWidget::SyncList(QTreeWidget* view, const CFileListCtrl& list) {
  view->clear();
  for (const ListRow& row : list.Rows()) {
    auto* shown = new QTreeWidgetItem(view);
    for (int column = 0; column < CFileListCtrl::kColumns; ++column) {
      shown->setText(column, QString::fromStdString(row.texts[size_t(column)]));
      if (column > 0) shown->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    }
    shown->setIcon(0, DialogIconImage(row.image));
    shown->setSelected(row.selected);
  }
  view->setEnabled(list.m_bEnabled);
}

// Copies the dialog's state to the controls, never the other way. The queued flag is cleared first
// so that later changes can queue a new refresh.
void CopyDialogWidget::Sync() {
  m_syncQueued = false;
  m_syncing = true;
  auto syncCombo = [](QComboBox* view, const DriveCombo& combo) {
    QStringList items;
    for (const std::string& item : combo.items) items << QString::fromStdString(item);
    QStringList shown;
    for (int i = 0; i < view->count(); ++i) shown << view->itemText(i);
    // The items are replaced only if their texts differ; the selection and enabled state are set
    // in either case.
    if (shown != items) {
      view->clear();
      view->addItems(items);
    }
    view->setCurrentIndex(combo.selection);
    view->setEnabled(combo.enabled);
  };
  syncCombo(m_sourceDrives, m_dialog.m_sourceDrives);
  syncCombo(m_targetDrives, m_dialog.m_targetDrives);
  SyncTree(m_sourceTree, m_dialog.m_sourceTree);
  SyncTree(m_targetTree, m_dialog.m_targetTree);
  SyncList(m_sourceList, m_dialog.m_sourceList);
  SyncList(m_targetList, m_dialog.m_targetList);
  for (auto [view, edit] : {std::pair{m_fileName, &m_dialog.m_fileNameEdit}, {m_targetPath, &m_dialog.m_targetPathEdit}}) {
    const QString text = QString::fromStdString(edit->text);
    // An equal text is left alone, because setText would move the cursor away from where the user
    // is typing.
    if (view->text() != text) {
      view->setText(text);
      view->setCursorPosition(int(text.size()));
    }
    view->setEnabled(edit->enabled);
  }
  m_copy->setEnabled(m_dialog.m_bCopyEnabled);
  m_cancel->setEnabled(m_dialog.m_bCancelEnabled);
  m_syncing = false;
}

// Tells the dialog which kind of drag begins and forgets any earlier recorded drop. The data holds
// the token, a newline and the item number. The caller takes ownership of it and hands it to
// QDrag.
QMimeData* CopyDialogWidget::BeginDrag(TreeItem item) {
  if (item != kNoItem) m_dialog.OnBegindragSourceTree(item);
  else m_dialog.OnBegindragSourceList();
  m_dropPending = false;
  auto* data = new QMimeData;
  data->setData(kDragFormat, m_token + "\n" + QByteArray::number(item));
  return data;
}

// The drag must carry the private format, the dialog must be dragging, and a known source must be
// one of the two source views. The source is null for a drag from another process, so the token
// has the last word. A UUID contains no newline, so the first part of the split is the complete
// token.
bool CopyDialogWidget::AcceptsDrag(const QMimeData* data, QObject* source) const {
  if (!data || !data->hasFormat(kDragFormat) || !m_dialog.IsDragging()) return false;
  if (source && source != m_sourceTree && source != m_sourceList) return false;
  return data->data(kDragFormat).split('\n').value(0) == m_token;
}

void CopyDialogWidget::RecordDrop(DropPlace place, TreeItem item) {
  m_dropPending = true;
  m_dropPlace = place;
  m_dropItem = item;
}

// Ends the drag by telling the dialog where it was released. It can be called twice for one drop,
// from startDrag and from the call the target tree queues, so it does nothing once the dialog is
// no longer dragging.
void CopyDialogWidget::FinishDrop() {
  if (!m_dialog.IsDragging()) {
    m_dropPending = false;
    return;
  }
  DropPlace place = DropPlace::kElsewhere;
  TreeItem item = kNoItem;
  if (m_dropPending) {
    place = m_dropPlace;
    item = m_dropItem;
  } else {
    // Without a recorded drop the cursor decides: over the source tree it is a release on that
    // folder, anywhere else it stays kElsewhere with no item.
    const QPoint at = m_sourceTree->viewport()->mapFromGlobal(QCursor::pos());
    if (m_sourceTree->viewport()->rect().contains(at)) {
      place = DropPlace::kSourceTree;
      item = ItemId(m_sourceTree->itemAt(at));
    }
  }
  // Cleared before the dialog is called, so this drop cannot be used again.
  m_dropPending = false;
  m_dialog.OnLButtonUp(place, item);
  Sync();
}

// The dialog updates its highlight first, and the view then follows it. Every item is repainted,
// which removes the previous highlight by setting an empty brush. Only backgrounds change; a full
// Sync would rebuild the trees in the middle of the drag.
void CopyDialogWidget::ShowDropHighlight(DropPlace place, TreeItem item) {
  m_dialog.OnDragOver(place, item);
  QTreeWidget* view = place == DropPlace::kSourceTree ? m_sourceTree : m_targetTree;
  const FolderTree& tree = place == DropPlace::kSourceTree ? m_dialog.m_sourceTree : m_dialog.m_targetTree;
  for (QTreeWidgetItemIterator it(view); *it; ++it)
    (*it)->setBackground(0, ItemId(*it) == tree.DropHighlight()
                                ? view->palette().brush(QPalette::Highlight).color().lighter(150)
                                : QBrush());
}

}  // namespace kesto::fenwa
