/*
 * Builds a browser window around one CBrowserDoc and keeps its views, toolbars and document in
 * step. The document owns the record lists; seven icon grids, three icon-and-text lists and three
 * reports show them, stacked so that one is visible. Commands from menus, keys and views pass
 * through OnCommand or the views' sinks to the document, whose changes return through OnUpdate.
 * Messages from the hub reach WindowProc or handlers set in the constructor. OpenBrowserWindow
 * supplies default callbacks, creates document and frame, and places the window in the MDI area.
 */
#include "browser/ui/BrowserFrameWidget.h"

#include "browser/BrowserAssetAdding.h"

#include "browser/ui/RecordInformationDialog.h"
#include "browser/ui/RgbFontDialogWidgets.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QUrl>
#include <QActionGroup>
#include <QEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <cstring>
#include <strings.h>

#include "platform/Profile.h"
#include "browser/BrowserShell.h"
#include "browser/TaviskInfoMenu.h"
#include "browser/TaviskQuery.h"
#include "browser/ui/BrowserSearchDialog.h"
#include "browser/ui/DataSourceSelectDialog.h"
#include "browser/ui/IconGridWidget.h"
#include "browser/ui/IconTextListWidget.h"
#include "browser/ui/ReportPrint.h"
#include "browser/ui/ReportViewWidget.h"
#include "browser/ui/BrowserDragQt.h"
#include "assets_db/BrowserLock.h"
#include "assets_db/Thumbnails.h"
#include "outside/velmar2dcg/BitmapFontRecord.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"
#include "browser/BrowserRecordCommands.h"
#include "interchange/MorventFontSet.h"
#include "interchange/QuantelImport.h"
#include "browser/ui/MorventFontBrowseWidget.h"
#include "outside/mvttrans/MvtTransExport.h"
#include "outside/mvttrans/MvtTrans.h"
#include "outside/velmar2dcg/TaviskDDR.h"
#include "outside/velmar2dcg/TaviskFile.h"
#include "platform/CommandTarget.h"
#include "platform/LastError.h"
#include "platform/MessageHub.h"
#include "platform/Prompt.h"
#include "platform/WindowLayout.h"

namespace kesto {

namespace {

// This order is shared: an index here is also the index into kKindCommands, the constructor's
// array of lists and m_grids. Reordering one without the others would show one kind's records in
// another's grid.
constexpr int kKinds[7] = {kAssetFonts, kAssetMessages, kAssetPictures, kAssetTaviskStills,
                           kAssetTaviskClips, kAssetMorvent, kAssetQuantel};
constexpr UINT kKindCommands[7] = {kCmdShowFonts, kCmdShowMessages, kCmdShowPictures, kCmdShowTaviskStills,
                                   kCmdShowTaviskClips, kCmdShowMorvent, kCmdShowQuantel};

// A kind that is not in the table, such as the -1 used before the first ShowKind, falls back to
// slot 0. Grid() therefore always indexes inside m_grids, but an unknown kind silently means the
// fonts grid.
int GridSlot(int kind) {
  for (int i = 0; i < 7; ++i)
    if (kKinds[i] == kind) return i;
  return 0;
}

// The result -1 means that the command does not choose a kind; OnCommand and CommandChecked then
// go on to their own switches.
int KindOfCommand(UINT command) {
  for (int i = 0; i < 7; ++i)
    if (kKindCommands[i] == command) return kKinds[i];
  return -1;
}

UINT PresentationCommand(int presentation) {
  return presentation == 0 ? kCmdTextView : presentation == 2 ? kCmdIconTextView : kCmdIconView;
}

// Holds the frames between constructor and destructor without owning them. Being a function's
// static, it is built at first use, whatever the order in which other globals start.
std::vector<BrowserFrameWidget*>& Frames() {
  static std::vector<BrowserFrameWidget*> frames;
  return frames;
}

// Covers a fixed set of codes in English; any other code is shown by number, so 1234 becomes
// "Unknown error 1234."
std::string SystemErrorText(DWORD code) {
  switch (code) {
    case ERROR_SUCCESS: return "The operation completed successfully.";
    case ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.";
    case ERROR_ACCESS_DENIED: return "Access is denied.";
    case ERROR_INVALID_HANDLE: return "The handle is invalid.";
    case ERROR_INVALID_DATA: return "The data is invalid.";
    case ERROR_INVALID_PARAMETER: return "The parameter is incorrect.";
    case ERROR_ALREADY_EXISTS: return "Cannot create a file when that file already exists.";
    default: return "Unknown error " + std::to_string(code) + ".";
  }
}

// A placement stored in screen coordinates, for a window inside the MDI client.
void PlaceFromScreen(QWidget* window, const RECT& r) {
  // An empty or inverted rectangle is ignored and the window keeps the geometry it had.
  if (r.right <= r.left || r.bottom <= r.top) return;
  QPoint topLeft(r.left, r.top);
  // A child's geometry is relative to its parent, so the corner is converted from screen
  // coordinates. Width and height need no conversion, and a window without a parent takes the
  // stored corner as it is.
  if (QWidget* client = window->parentWidget()) topLeft = client->mapFromGlobal(topLeft);
  window->setGeometry(topLeft.x(), topLeft.y(), r.right - r.left, r.bottom - r.top);
}

}  // namespace

const std::vector<BrowserFrameWidget*>& BrowserFrameWidget::LiveFrames() { return Frames(); }

// Compares addresses and does not touch the frame, so it can be asked about a pointer kept past
// the frame's end. Null answers false.
bool BrowserFrameWidget::IsLive(const BrowserFrameWidget* frame) {
  const auto& frames = Frames();
  return frame != nullptr && std::find(frames.begin(), frames.end(), frame) != frames.end();
}

// The order matters. The document exists before the helpers that take it; the grids, rows and
// reports come before the handlers that capture them; the actions come before the first
// UpdateCommands. The layout is applied near the end, because ShowKind switches the stack, sets up
// the drop target and updates the commands, and so needs all of these in place.
BrowserFrameWidget::BrowserFrameWidget(std::unique_ptr<CBrowserDoc> doc, QWidget* parent, BrowserFrameHost host)
    : QMainWindow(parent), m_doc(std::move(doc)), m_host(std::move(host)) {
  setObjectName("BrowserFrame");
  Frames().push_back(this);
  m_iconView = std::make_unique<CBrowserIconView>(m_doc.get());
  m_fontStyles = std::make_unique<CBrowserFontStyles>(*m_doc, m_host.fontApply);
  // QMainWindow's constructor turns the widget into a top-level window; this makes it a plain
  // widget again, so that it can sit inside an MDI subwindow.
  setWindowFlags(Qt::Widget);
  auto* menuBar = new QMenuBar(this);
  // Menu 130: the file commands of the scene, then the browser's own.
  QMenu* file = menuBar->addMenu("&File");
  const struct {
    UINT command;
    const char* text;
    QKeySequence keys;
  } fileCommands[] = {{kCmdSceneSave, "&Save", QKeySequence::Save},
                      {kCmdSceneSaveAs, "Save &As...", QKeySequence::SaveAs},
                      {kCmdPrint, "&Print...", QKeySequence::Print},
                      {kCmdPrintPreview, "Print Pre&view", {}}};
  for (const auto& c : fileCommands) {
    QAction* action = file->addAction(QString::fromUtf8(c.text));
    action->setShortcut(c.keys);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Copied to a local so that the lambda holds the number itself and not a reference into the
    // array, which ends with the constructor.
    const UINT command = c.command;
    connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
    // A shortcut limited to a widget and its children is judged by the widgets its action belongs
    // to. Adding the action to the frame makes the keys work wherever the focus is inside it.
    addAction(action);
    m_actions.emplace_back(command, action);
  }
  m_menu = menuBar->addMenu("&Browser");
  setMenuBar(menuBar);
  // Both bars dock on every side and float. Their buttons show their texts, so the commands sit in a
  // row of their own under the assets rather than down the left side.
  m_commands = new QToolBar("Browser Commands", this);
  m_commands->setObjectName("Browser Commands");
  // SaveBarState writes this number for the bar and LoadBarState finds the bar by it, so it has to
  // match the command numbers tested there.
  m_commands->setProperty("barId", uint(kCmdCommandsBar));
  m_assets = new QToolBar("Browser Assets", this);
  m_assets->setObjectName("Browser Assets");
  m_assets->setProperty("barId", uint(kCmdAssetsBar));
  addToolBar(Qt::TopToolBarArea, m_assets);
  addToolBarBreak(Qt::TopToolBarArea);
  addToolBar(Qt::TopToolBarArea, m_commands);
  m_stack = new QStackedWidget(this);
  setCentralWidget(m_stack);

  // Same order as kKinds: Grid(kind) finds its grid by GridSlot, so the list at position i must
  // hold the records of kKinds[i].
  CBrowserIconList* lists[7] = {&m_fontList,  &m_messageList, &m_pictureList, &m_stillsList,
                                &m_clipsList, &m_morventList, &m_quantelList};
  for (int i = 0; i < 7; ++i) {
    m_grids[i] = new IconGridWidget(*lists[i], m_stack);
    m_grids[i]->SetDockBarsChanged([this] { return DockBarsChanged(); });
    m_stack->addWidget(m_grids[i]);
  }
  // The Tavisk grids' thumbnails come from their workers' threads to the grid's own.
  for (CBrowserTaviskIconList* list : {static_cast<CBrowserTaviskIconList*>(&m_stillsList), static_cast<CBrowserTaviskIconList*>(&m_clipsList)}) {
    IconGridWidget* grid = Grid(list == &m_stillsList ? kAssetTaviskStills : kAssetTaviskClips);
    list->SetInvalidate([grid](int index) { grid->ThumbnailChanged(index); });
    // The poster may be called on a worker's thread. A queued call with the grid as its context
    // runs in the grid's thread, and Qt drops it if the grid is destroyed first. The message
    // number is not needed, since the call goes straight to the list.
    list->SetPoster([grid, list](UINT, WPARAM image, LPARAM param) {
      QMetaObject::invokeMethod(grid, [list, image, param] { list->OnThumbnailReady(image, param); }, Qt::QueuedConnection);
    });
  }
  // The Quantel page's thumbnails come the same way, over connections of the document's source.
  {
    IconGridWidget* grid = Grid(kAssetQuantel);
    m_quantelList.SetInvalidate([grid](int index) { grid->ThumbnailChanged(index); });
    m_quantelList.SetPoster([grid, list = &m_quantelList](UINT, WPARAM image, LPARAM param) {
      QMetaObject::invokeMethod(grid, [list, image, param] { list->OnThumbnailReady(image, param); }, Qt::QueuedConnection);
    });
    // The document's own client factory is used when one is set, otherwise a plain CQuantelFTPFile
    // is made. The choice is made anew at each call, so a source changed later is picked up by the
    // next client.
    m_quantelList.SetClientFactory([doc = m_doc.get()] {
      return doc->QuantelSource().makeClient ? doc->QuantelSource().makeClient() : std::make_unique<CQuantelFTPFile>();
    });
    grid->SetMenuBuilder([this](int index, CBrowserPopupMenu& menu) {
      // Override cursors form a stack, so this call and the restore below have to stay paired.
      // Nothing between them returns early.
      QApplication::setOverrideCursor(Qt::WaitCursor);
      const bool read = m_quantelList.BuildMenu(index, menu);
      QApplication::restoreOverrideCursor();
      return read;
    });
  }
  // The Quantel grid pages through the store: Page Up, Page Down, End and Home go to the document.
  Grid(kAssetQuantel)->SetKeyFilter([this](int key) {
    // Keys outside this range return false and are left to the grid.
    if (key < kKeyPageUp || key > kKeyHome) return false;
    m_doc->QuantelPage(key);
    return true;
  });
  // Grid, rows and report of a kind share the document's single list and differ just in how they
  // show it. OnUpdate repeats these calls for all three views after a reload.
  m_fontList.SetRecordList(&m_doc->fontStyles);
  m_messageList.SetRecordList(&m_doc->messages);
  m_pictureList.SetRecordList(&m_doc->pictures);
  m_fontRows.SetRecordList(&m_doc->fontStyles);
  m_messageRows.SetRecordList(&m_doc->messages);
  m_pictureRows.SetRecordList(&m_doc->pictures);
  m_fontReport.SetRecordList(&m_doc->fontStyles);
  m_messageReport.SetRecordList(&m_doc->messages);
  m_pictureReport.SetRecordList(&m_doc->pictures);
  // Records are dragged between browsers and onto the program's other windows; each browser refuses
  // its own drags.
  static uint32_t frames = 0;
  // Serials start at 1 and identify the source browser inside a drag. The drop target compares its
  // own serial with the drag's, and ReadSourceRgbFont finds the source frame by it, so no pointer
  // to a frame travels with the drag.
  m_frameSerial = ++frames;
  m_dropTarget = std::make_shared<CBrowserBitmapAssetDropTarget>();
  m_dropTarget->ownerFrame = m_frameSerial;
  m_dropTarget->owner = [this](UINT message, WPARAM wParam, LPARAM lParam) { return OnDropNotice(message, wParam, lParam); };
  // The record commands of the font, message and picture lists, on the records each selects.
  const int recordKinds[3] = {kAssetFonts, kAssetMessages, kAssetPictures};
  CBrowserIconTextListBox* rowLists[3] = {&m_fontRows, &m_messageRows, &m_pictureRows};
  for (int i = 0; i < 3; ++i) {
    const int kind = recordKinds[i];
    CBrowserIconTextListBox* rows = rowLists[i];
    m_rows[i] = new IconTextListWidget(*rows, m_stack);
    m_stack->addWidget(m_rows[i]);
    m_rows[i]->SetCommandSink([this](UINT command) { SendToActiveView(command); });
    rows->onCommand = [this, kind, rows](UINT command) {
      std::vector<int> targets = rows->SelectedIndexes();
      if (targets.empty())
        for (int r = 0; r < rows->RecordCount(); ++r)
          if (rows->GetItemKey(r) == rows->CurrentKey() && rows->CurrentKey() != -1) targets = {r};
      RunRecordCommand(*m_doc, kind, command, targets);
    };
    CBrowserTextView* reports[3] = {&m_fontReport, &m_messageReport, &m_pictureReport};
    CBrowserTextView* report = reports[i];
    report->onCommand = nullptr;
    m_reports[i] = new ReportViewWidget(*report, m_stack);
    m_stack->addWidget(m_reports[i]);
    ReportViewWidget* reportWidget = m_reports[i];
    reportWidget->SetCommandSink([this](UINT command) { SendToActiveView(command); });
    // The report takes its extra menu lines from the rows' object, so that both views offer the
    // same lines for a record.
    reportWidget->SetMenuLines([rows](int record, CBrowserPopupMenu& menu) { rows->AddMenuItems(record, menu); });
    report->onCommand = [this, kind, report, reportWidget](UINT command) {
      RunRecordCommand(*m_doc, kind, command, report->CommandTargets(reportWidget->SelectedRows()));
    };
    // StartDrag's last argument is the presentation the drag comes from: 2 for the rows, 0 for the
    // report, 1 for the grid. The record is passed by its key and not by its position, so the
    // lookup still finds it if the list is sorted again.
    m_rows[i]->SetDragStarter([this, kind, rows, widget = m_rows[i]](int row) { StartDrag(widget, kind, rows->GetItemKey(row), 2); });
    reportWidget->SetDragStarter([this, kind, report, reportWidget](int record) {
      StartDrag(reportWidget, kind, report->GetItemKey(record), 0);
    });
    // Drag events of a scroll area arrive at its viewport, so the filter goes there. The nine
    // viewports share one target, whose accepted formats ApplyPresentation changes with the kind.
    for (QWidget* view : {Grid(kind)->viewport(), m_rows[i]->viewport(), reportWidget->viewport()})
      InstallDropTarget(view, m_dropTarget);
    Grid(kind)->SetDragStarter([this, kind, widget = Grid(kind)](int index) {
      StartDrag(widget, kind, widget->List().GetItemKey(index), 1);
    });
    CBrowserIconList& grid = Grid(kind)->List();
    grid.SetCommandHandler([this, kind, &grid](UINT command) {
      std::vector<int> targets = grid.Selection();
      if (targets.empty() && grid.CurrentIndex() >= 0) targets = {grid.CurrentIndex()};
      return RunRecordCommand(*m_doc, kind, command, targets);
    });
  }
  // This call and the next must stay after the loop above. They set the command handlers of the
  // font, message and picture views again, and the last handler set is the one that runs.
  InstallFontViews();
  InstallAssetViews();
  m_stillsList.SetRecordList(&m_doc->taviskStills);
  // A still of the store is dragged by its place in the list (the store's names are its keys).
  Grid(kAssetTaviskStills)->SetDragStarter([this, widget = Grid(kAssetTaviskStills)](int index) {
    StartDrag(widget, kAssetTaviskStills, index, 1);
  });
  m_clipsList.SetRecordList(&m_doc->taviskClips);
  InstallTaviskMenus();
  m_morventList.SetRecordList(&m_doc->morventFonts);
  InstallMorventSlots();
  m_quantelList.SetRecordList(&m_doc->quantelImages);

  // "Browser Commands" (resource 133) in its order; the menu holds the same commands.
  AddCommand(m_commands, kCmdSearchBrowser, "Searc&h Browser", "Search database", false);
  m_commands->addSeparator();
  AddCommand(m_commands, kCmdTextView, "&Text View", "Text only", true);
  AddCommand(m_commands, kCmdIconView, "&Icon View", "Icons only", true);
  AddCommand(m_commands, kCmdIconTextView, "Icon/Text &View", "Icons and text", true);
  m_commands->addSeparator();
  AddCommand(m_commands, kCmdSortAscending, "Sort from &A to Z", "Sort A-Z", true);
  AddCommand(m_commands, kCmdSortDescending, "Sort from &Z to A", "Sort Z-A", true);
  m_commands->addSeparator();
  AddCommand(m_commands, kCmdSmallIcons, "Show S&mall Icons", "Small icons", true);
  AddCommand(m_commands, kCmdMediumIcons, "Show Me&dium Icons", "Medium icons", true);
  AddCommand(m_commands, kCmdLargeIcons, "Show &Large Icons", "Large icons", true);
  m_commands->addSeparator();
  AddCommand(m_commands, kCmdSaveToDatabase, "&Save to database", "Save to database", false);
  AddCommand(m_commands, kCmdLoadFromDatabase, "Load &from database", "Load from database", false);
  m_commands->addSeparator();
  AddCommand(m_commands, kCmdSelectDatabase, "Select/create data&base", "Select/create database", false);
  AddCommand(m_commands, kCmdRefreshDatabase, "&Refresh database", "Refresh Database", false);
  m_menu->addSeparator();
  {
    // Shell files copied elsewhere come in as messages or pictures; the rule follows the clipboard.
    QAction* paste = m_menu->addAction("&Paste");
    paste->setShortcut(QKeySequence::Paste);
    paste->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(paste);
    connect(paste, &QAction::triggered, this, [this] { OnCommand(kCmdPaste); });
    m_actions.emplace_back(kCmdPaste, paste);
    // The clipboard can change while this window is idle, so Paste is judged again on each change
    // instead of when the menu opens.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { UpdateCommands(); });
    m_menu->addSeparator();
  }
  // "Browser Assets" (resource 255).
  AddCommand(m_assets, kCmdShowFonts, "Show F&ont Assets", "Kesto Fonts", true);
  AddCommand(m_assets, kCmdShowMessages, "Show Messa&ge Assets", "Kesto messages", true);
  AddCommand(m_assets, kCmdShowPictures, "Show Bitma&p Assets", "Bitmaps", true);
  AddCommand(m_assets, kCmdShowTaviskStills, "Sho&w Tavisk Stills", "Tavisk Stills", true);
  AddCommand(m_assets, kCmdShowTaviskClips, "Show Tavisk &Clips", "Tavisk Events", true);
  AddCommand(m_assets, kCmdShowMorvent, "Show Morvent Fo&nts", "Morvent fonts", true);
  AddCommand(m_assets, kCmdShowQuantel, "Show &Quantel Images", "Quantel Images", true);

  // The main window's Print buttons print the report shown here while this window is active.
  m_mainCommands = std::make_unique<CCmdTarget>();
  m_mainCommands->OnCommandRange(kCmdPrint, kCmdPrintPreview, [this](UINT id) { OnCommand(id); });
  m_mainCommands->OnUpdateRange(kCmdPrint, kCmdPrintPreview, [this](CCmdUI* cmd) { cmd->Enable(CommandEnabled(cmd->id)); });

  // Keys of every widget of the frame pass the frame first.
  qApp->installEventFilter(this);

  // From here on the document can call OnUpdate and SetWindowTitle on this frame, so the views
  // have to exist already. The destructor undoes both calls.
  m_doc->AddView(this);
  m_doc->SetFrame(this);
  // The frame's messages; the lists were loaded before this window existed: their files now report to it.
  if (MessageHub* hub = GetMessageHub()) {
    m_receiver = hub->AddReceiver("Browser");
    for (UINT message : {UINT(kMsgRestoreBrowserLayout), UINT(kMsgMessageFileState), UINT(kMsgPictureFileState),
                         UINT(kMsgFontByHotKey), UINT(kMsgFontByGuid), UINT(kMsgFontByName), CMessageList::kNotice,
                         CBitmapList::kNotice})
      hub->SetHandler(m_receiver, message, [this](Message& m) { return WindowProc(m.message, m.wParam, m.lParam); });
    // Rewatch ties the lists' file notices to this receiver, so it must follow AddReceiver and the
    // handlers that will answer them.
    m_doc->messages.Rewatch(m_receiver);
    m_doc->pictures.Rewatch(m_receiver);
    // The Morvent slots follow the application's font set.
    hub->SetHandler(m_receiver, kMsgMorventFontSetChanged, [this](Message&) {
      // The slots are refreshed before the thumbnails are requested, so that the pictures asked
      // for belong to the new set.
      if (CMorventFontSet* set = GetMorventFontSet()) m_morventList.OnFontSetChanged(*set);
      RequestMorventThumbnails();
      Grid(kAssetMorvent)->viewport()->update();
      return LRESULT(1);
    });
    // Registered under the receiver's number, which the destructor uses to unregister.
    if (CMorventFontSet* set = GetMorventFontSet()) set->RegisterMorventFontWindow(m_receiver);
    RequestMorventThumbnails();
    // A slot's thumbnail: wParam the picture, lParam the entry and the request generation.
    hub->SetHandler(m_receiver, kMsgThumbnailReady, [this](Message& m) {
      if (!m_morventList.OnThumbnailReady(m.wParam, m.lParam)) return LRESULT(0);
      // The entry sits in bits 16 to 31: an lParam of 0x00030007 repaints cell 3. A picture that
      // the list refuses returns 0 above and causes no repaint.
      Grid(kAssetMorvent)->ThumbnailChanged(int(m.lParam >> 16 & 0xFFFF));
      return LRESULT(1);
    });
    // A font file chosen for the current Morvent slot: lParam the path text.
    hub->SetHandler(m_receiver, kMsgMvtFontFileChosen, [this](Message& m) {
      CMorventFontSet* set = GetMorventFontSet();
      const auto* path = reinterpret_cast<const std::string*>(m.lParam);
      // A missing font set, a null path or a file the list does not take answers 0 and changes
      // nothing. The sender must pass the address of a std::string that lives through the call.
      if (!set || !path || !m_morventList.OnFontFileChosen(*set, *path)) return LRESULT(0);
      RequestMorventThumbnails();
      Grid(kAssetMorvent)->viewport()->update();
      return LRESULT(1);
    });
  }
  // A window the main frame restores reads its layout itself.
  const int restoring = RestoringBrowser();
  // The saved values are used only if a window is being restored and its section loads; otherwise
  // the members keep their defaults and the fonts are shown.
  BrowserLayout saved;
  if (restoring > 0 && LoadBrowserLayout(restoring, saved)) {
    m_restored = true;
    m_layoutKey = BrowserLayoutSection(restoring);
    m_presentation = saved.viewType;
    m_sizeHint = saved.assetSize;
  }
  if (m_restored) LoadBarState(m_layoutKey);
  // Run even without a saved layout, because it is what gives the seven grids their cell size. A
  // hint that has no cell size leaves them as they are.
  SetIconSize(m_sizeHint);
  // ShowKind ignores a kind equal to the current one, so the member is set to a value no kind has.
  // If the saved kind is unknown, ShowKind leaves the -1 in place and the next test falls back to
  // the fonts.
  m_kind = -1;
  ShowKind(m_restored ? saved.assetType : kAssetFonts);
  if (m_kind == -1) ShowKind(kAssetFonts);
  // Nothing in the program sets or waits on these; they exist while the frame does.
  m_taviskOnline = CreateEventA(nullptr, TRUE, FALSE, "TaviskOnline");
  m_stopTaviskOnlineCheck = CreateEventA(nullptr, TRUE, FALSE, "StopTaviskOnlineCheck");
  // A failed CreateEventA gives null, which is turned into INVALID_HANDLE_VALUE, the one value the
  // destructor takes to mean that there is nothing to close.
  if (m_taviskOnline == nullptr) m_taviskOnline = INVALID_HANDLE_VALUE;
  if (m_stopTaviskOnlineCheck == nullptr) m_stopTaviskOnlineCheck = INVALID_HANDLE_VALUE;
}

// The frame leaves the live list first, so no search by serial or address finds it half destroyed.
// The font set and the hub then let go of the receiver, and last the document forgets its view and
// frame. That must happen here in the body, while m_doc and the views are still whole.
BrowserFrameWidget::~BrowserFrameWidget() {
  auto& frames = Frames();
  frames.erase(std::remove(frames.begin(), frames.end(), this), frames.end());
  if (m_taviskOnline != INVALID_HANDLE_VALUE) CloseHandle(m_taviskOnline);
  if (m_stopTaviskOnlineCheck != INVALID_HANDLE_VALUE) CloseHandle(m_stopTaviskOnlineCheck);
  if (CMorventFontSet* set = GetMorventFontSet()) set->UnregisterMorventFontWindow(m_receiver);
  if (MessageHub* hub = GetMessageHub(); hub && m_receiver) hub->RemoveReceiver(m_receiver);
  m_doc->RemoveView(this);
  m_doc->SetFrame(nullptr);
}

// One action serves both the toolbar and the menu, so enabling or checking it changes both places.
// The frame is its parent and deletes it.
void BrowserFrameWidget::AddCommand(QToolBar* bar, UINT command, const char* text, const char* tip, bool checkable) {
  auto* action = new QAction(QString::fromUtf8(text), this);
  action->setToolTip(QString::fromUtf8(tip));
  action->setCheckable(checkable);
  connect(action, &QAction::triggered, this, [this, command, action] {
    OnCommand(command);
    // A check button shows the frame's state, not the click.
    if (action->isCheckable()) UpdateCommands();
  });
  bar->addAction(action);
  m_menu->addAction(action);
  m_actions.emplace_back(command, action);
}

// Searches the actions added so far and gives null for a command that has none.
QAction* BrowserFrameWidget::Action(UINT command) const {
  for (const auto& [id, action] : m_actions)
    if (id == command) return action;
  return nullptr;
}

IconGridWidget* BrowserFrameWidget::Grid(int kind) const { return m_grids[GridSlot(kind)]; }

// Null means that the kind has no icon-and-text rows. KindHasPresentation reads this as its rule,
// so a new case here also enables the command for that kind.
IconTextListWidget* BrowserFrameWidget::Rows(int kind) const {
  switch (kind) {
    case kAssetFonts: return m_rows[0];
    case kAssetMessages: return m_rows[1];
    case kAssetPictures: return m_rows[2];
    default: return nullptr;
  }
}

ReportViewWidget* BrowserFrameWidget::Report(int kind) const {
  switch (kind) {
    case kAssetFonts: return m_reports[0];
    case kAssetMessages: return m_reports[1];
    case kAssetPictures: return m_reports[2];
    default: return nullptr;
  }
}

bool BrowserFrameWidget::KindHasPresentation(int kind, int presentation) const {
  // Every kind has its icons; fonts, messages and pictures have their reports and icon-and-text rows.
  if (presentation == 0) return Report(kind) != nullptr;
  if (presentation == 2) return Rows(kind) != nullptr;
  return presentation == 1;
}

// ---- commands and their update rules ----

bool BrowserFrameWidget::CommandEnabled(UINT command) const {
  // Decides both how an action looks and whether it runs, since OnCommand asks here first. The
  // save and source cases test that their callback is set, and OnCommand relies on that when it
  // calls them without a test of its own. A command that is not listed is enabled.
  switch (command) {
    case kCmdSaveToDatabase: return m_kind != kAssetPictures && bool(m_host.saveToDatabase);
    case kCmdPaste: return PasteEnabled(m_kind, ClipboardFiles());
    case kCmdTextView: return KindHasPresentation(m_kind, 0);
    case kCmdIconTextView: return KindHasPresentation(m_kind, 2);
    case kCmdShowTaviskStills: return m_host.taviskBrowserEnabled && m_host.taviskBrowserEnabled();
    case kCmdShowTaviskClips: return m_host.taviskClipsEnabled && m_host.taviskClipsEnabled();
    // Read from the profile at each call, so a changed setting takes effect at the next update of
    // the commands.
    case kCmdShowQuantel: return GetProfileInt("Quantel", "EnableBrowser", 0) != 0;
    case kCmdRefreshDatabase:
      return m_kind == kAssetFonts || m_kind == kAssetMessages || m_kind == kAssetPictures ||
             m_kind == kAssetTaviskStills || m_kind == kAssetTaviskClips || m_kind == kAssetQuantel;
    case kCmdSelectDatabase: return bool(m_host.selectDataSources);
    case kCmdPrint:
    case kCmdPrintDirect:
    case kCmdPrintPreview: return ActiveReport() != nullptr;
    case kCmdLargeIcons:
    case kCmdMediumIcons:
    case kCmdSmallIcons: return m_iconView->CommandEnabled(command);
    default: return true;
  }
}

// Kind commands are settled first, by comparison with m_kind. The three presentation commands go
// through PresentationCommand, which maps a presentation to one command, so exactly one of them is
// checked.
bool BrowserFrameWidget::CommandChecked(UINT command) const {
  const int kind = KindOfCommand(command);
  if (kind != -1) return m_kind == kind;
  switch (command) {
    case kCmdSortAscending: return m_doc->ascending;
    case kCmdSortDescending: return !m_doc->ascending;
    case kCmdTextView:
    case kCmdIconView:
    case kCmdIconTextView: return PresentationCommand(m_presentation) == command;
    case kCmdLargeIcons: return m_sizeHint == kHintLargeIcons;
    case kCmdMediumIcons: return m_sizeHint == kHintMediumIcons;
    case kCmdSmallIcons: return m_sizeHint == kHintSmallIcons;
    default: return false;
  }
}

void BrowserFrameWidget::UpdateCommands() {
  for (const auto& [id, action] : m_actions) {
    action->setEnabled(CommandEnabled(id));
    // setChecked emits toggled but not triggered, and the commands hang on triggered, so updating
    // the buttons does not run them.
    if (action->isCheckable()) action->setChecked(CommandChecked(id));
  }
}

void BrowserFrameWidget::OpenMorventFontBrowse() {
  if (m_morventBrowse) {
    m_morventBrowse->raise();
    return;
  }
  // The frame keeps a single browse window. It deletes itself when closed, and the destroyed
  // signal clears the pointer, so the next request creates a new one where an open one is just
  // raised.
  m_morventBrowse = new MorventFontBrowseWidget(m_receiver, this);
  m_morventBrowse->setAttribute(Qt::WA_DeleteOnClose);
  connect(m_morventBrowse, &QObject::destroyed, this, [this] { m_morventBrowse = nullptr; });
  m_morventBrowse->show();
}

// Answers true only if the text names a slot, the slot has an entry whose sixth text is filled, a
// font set exists and the style was applied. The checks run in that order and stop at the first
// failure, so the current slot moves only after a successful apply.
bool BrowserFrameWidget::ApplyMorventHotKey(const std::string& text) {
  const int slot = CBrowserMorventIconList::SlotOfHotKey(text);
  const TaviskRecord* entry = slot >= 0 ? m_doc->morventFonts.GetAt(slot) : nullptr;
  const CMorventFontSet* set = GetMorventFontSet();
  if (!entry || entry->texts[5].empty() || !set || !m_fontStyles->ApplyMorventSlot(*set, slot)) return false;
  m_morventList.SetCurrentIndex(slot);
  Grid(kAssetMorvent)->viewport()->update();
  return true;
}

void BrowserFrameWidget::InstallMorventSlots() {
  IconGridWidget* grid = Grid(kAssetMorvent);
  grid->SetMenuBuilder([this](int index, CBrowserPopupMenu& menu) {
    // The cell under the cursor becomes current before the menu is built, because the delete and
    // load commands chosen from it act on the current slot.
    m_morventList.SetCurrentIndex(index);
    return m_morventList.BuildMenu(index, GetMorventFontSet(), menu);
  });
  grid->SetCommandSink([this, grid](UINT command) {
    switch (command) {
      case CBrowserMorventIconList::kCmdBrowseForFonts:
        OpenMorventFontBrowse();
        break;
      case CBrowserMorventIconList::kCmdDeleteMorventFont:
      // The menu's own delete and the general delete command both clear the current slot. The grid
      // is repainted only if something was cleared.
      case kCmdDeleteRecord:
        if (m_morventList.ClearEntry(m_morventList.CurrentIndex())) grid->viewport()->update();
        break;
      case kCmdCustomFontEditor:
        if (m_host.openMainFontEditor) m_host.openMainFontEditor();
        break;
      case kCmdLoadFromDatabase:
        SendToActiveView(command);
        break;
      default:
        break;
    }
  });
  // A slot's cell drags its font file's name, which a font view takes as a new style.
  grid->SetDragStarter([this, grid](int index) {
    const std::vector<std::string> names = m_morventList.DragNames(index);
    if (!names.empty()) StartNamesDrag(grid, m_frameSerial, names);
  });
}

// Returns whether the command was handled: false for a disabled or unknown one, and for printing
// the answer of PrintActiveReport. A cancelled source dialog still counts as handled.
bool BrowserFrameWidget::OnCommand(UINT command) {
  if (!CommandEnabled(command)) return false;
  const int kind = KindOfCommand(command);
  if (kind != -1) {
    ShowKind(kind);
    return true;
  }
  switch (command) {
    case kCmdSearchBrowser:
      if (m_kind == kAssetMorvent) {
        OpenMorventFontBrowse();
        break;
      }
      m_doc->ShowSearchDialog(m_kind);
      break;
    case kCmdTextView:
    case kCmdIconView:
    case kCmdIconTextView: {
      const int presentation = command == kCmdTextView ? 0 : command == kCmdIconView ? 1 : 2;
      if (KindHasPresentation(m_kind, presentation)) m_presentation = presentation;
      UpdateCommands();
      break;
    }
    case kCmdSortAscending:
    case kCmdSortDescending: {
      const bool ascending = command == kCmdSortAscending;
      // The order is stored for every kind, though only fonts, messages and pictures are sorted at
      // once. Later loads and source changes pass the stored value on, so a choice made on another
      // kind still counts.
      m_doc->ascending = ascending;
      if (m_kind == kAssetFonts) m_doc->SortFontStyles(ascending);
      if (m_kind == kAssetMessages) m_doc->SortMessages(ascending);
      if (m_kind == kAssetPictures) m_doc->SortBitmaps(ascending);
      UpdateCommands();
      break;
    }
    case kCmdLargeIcons:
    case kCmdMediumIcons:
    case kCmdSmallIcons: m_iconView->OnCommand(command); break;
    case kCmdSaveToDatabase: m_host.saveToDatabase(*m_doc, m_kind); break;
    case kCmdPaste: AddDroppedFiles(ClipboardFiles()); break;
    case kCmdLoadFromDatabase: SendToActiveView(command); break;
    case kCmdSelectDatabase: {
      // The dialog works on copies of the names. If it returns false the document's sources are
      // untouched; otherwise the two switch methods compare each name with the present one.
      std::string font = m_doc->GetFontDSN(), message = m_doc->GetMessageDSN();
      if (!m_host.selectDataSources(font, message)) break;
      SwitchFontSource(font);
      SwitchMessageSource(message);
      break;
    }
    case kCmdRefreshDatabase: m_doc->OnRefreshDatabase(); break;
    case kCmdSceneSave: m_doc->OnFileSave(); break;
    case kCmdSceneSaveAs: m_doc->OnFileSaveAs(); break;
    case kCmdPrint:
    case kCmdPrintDirect:
    case kCmdPrintPreview: return PrintActiveReport(command);
    // isHidden reports the bar's own flag, where isVisible would also be false while the whole
    // frame is not shown. The toggle therefore works on a frame that is not on screen.
    case kCmdCommandsBar: m_commands->setVisible(m_commands->isHidden()); break;
    case kCmdAssetsBar: m_assets->setVisible(m_assets->isHidden()); break;
    default: return false;
  }
  return true;
}

// Names are compared without regard to case, so choosing the present source again in other letters
// does not reload it. If the fonts are on show, the document is told the kind again after the
// switch.
void BrowserFrameWidget::SwitchFontSource(const std::string& name) {
  if (strcasecmp(name.c_str(), m_doc->GetFontDSN().c_str()) == 0) return;
  m_doc->SetFontDataSource(name, m_doc->ascending);
  if (m_kind == kAssetFonts) m_doc->SetAssetType(m_kind);
}

// Messages and pictures move together to the one name, which is why the dialog needs no third
// choice. Either kind on show makes the document take its kind again.
void BrowserFrameWidget::SwitchMessageSource(const std::string& name) {
  if (strcasecmp(name.c_str(), m_doc->GetMessageDSN().c_str()) == 0) return;
  m_doc->SetMessageDataSource(name, m_doc->ascending);
  m_doc->SetPictureDataSource(name, m_doc->ascending);
  if (m_kind == kAssetMessages || m_kind == kAssetPictures) m_doc->SetAssetType(m_kind);
}

bool BrowserFrameWidget::PrintActiveReport(UINT command) {
  ReportViewWidget* report = ActiveReport();
  if (report == nullptr) return false;
  const std::string title = m_doc->GetTitle();
  QPrinter printer;
  if (command == kCmdPrintPreview) {
    QPrintPreviewDialog preview(&printer, this);
    // The lambda refers to the local title and the report, which is sound because exec blocks
    // until the preview closes. The preview asks for a paint as often as it needs one.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [report, &title](QPrinter* target) { PrintReport(report->View(), *target, title); });
    preview.exec();
    return true;
  }
  if (command == kCmdPrint) {
    QPrintDialog dialog(&printer, this);
    // Cancelling the dialog returns true, since the command was dealt with. kCmdPrintDirect passes
    // by both dialogs and prints on the default printer settings.
    if (dialog.exec() != QDialog::Accepted) return true;
  }
  return PrintReport(report->View(), printer, title) > 0;
}

void BrowserFrameWidget::ReloadActiveView() { SendToActiveView(kCmdLoadFromDatabase); }

void BrowserFrameWidget::ShowBrowserError(const std::string& context) {
  // The last error is read before anything else here can change it. With context "Open" and
  // ERROR_ACCESS_DENIED the text reads "Browser: Open", then on a second line "  Error: Access is
  // denied."
  const std::string system = SystemErrorText(GetLastError());
  const std::string text = context.empty() ? system : "Browser: " + context + "\n  Error: " + system;
  AskUser(text, "Browser Error", MB_OK | MB_ICONWARNING);
}

// ---- kinds and presentations ----

void BrowserFrameWidget::SetAssetType(int kind) { OnCommand(kKindCommands[GridSlot(kind)]); }

// Switches to a kind and loads what it needs. An unknown kind returns without changing m_kind,
// which callers that set it to -1 beforehand use to detect failure. Kinds with icons alone set the
// presentation to 1, and it stays so: going from the font report to the Tavisk stills and back
// shows the fonts as icons.
void BrowserFrameWidget::ShowKind(int kind) {
  if (kind == m_kind) return;
  switch (kind) {
    case kAssetFonts:
    case kAssetMessages:
    case kAssetPictures: m_kind = kind; break;
    case kAssetMorvent:
      // The slots are filled before the grid comes up; ApplyPresentation below lays the grid out
      // from its list.
      m_doc->InitMorventFontSlots();
      m_kind = kind;
      m_presentation = 1;
      break;
    case kAssetTaviskStills:
    case kAssetTaviskClips:
      m_kind = kind;
      m_doc->LoadTaviskOnce(kind == kAssetTaviskStills);
      m_presentation = 1;
      break;
    case kAssetQuantel:
      m_kind = kind;
      m_doc->LoadQuantelOnce();
      m_presentation = 1;
      break;
    default: return;
  }
  ApplyPresentation();
}

// Brings the window in line with m_kind and m_presentation: search and selection are cleared, the
// drop target is set up, the matching view is raised and the document is told the kind. The search
// dialog was opened for one kind, so it does not outlive the switch.
void BrowserFrameWidget::ApplyPresentation() {
  m_doc->CloseSearchDialog();
  m_doc->ClearSelectionInViews();
  // The kind's view of the stored presentation; else its icons.
  if (!KindHasPresentation(m_kind, m_presentation)) m_presentation = 1;
  // One target serves the views of three kinds, so the formats of the previous kind are removed
  // before the present one is added. Tavisk, Morvent and Quantel add none of the three.
  for (int kind : {kDragPicture, kDragMessage, kDragFont}) m_dropTarget->RemoveFormat(kind);
  if (m_kind == kAssetFonts) m_dropTarget->AddFormat(kDragFont);
  if (m_kind == kAssetMessages) m_dropTarget->AddFormat(kDragMessage);
  if (m_kind == kAssetPictures) m_dropTarget->AddFormat(kDragPicture);
  // Pictures take dropped files through the target itself, one notice for each file. Messages use
  // the shellFiles callback instead, so it is cleared first and set again only for that kind.
  m_dropTarget->acceptFiles = m_kind == kAssetPictures;
  m_dropTarget->shellFiles = nullptr;
  if (m_kind == kAssetMessages)
    m_dropTarget->shellFiles = [this](const std::vector<std::string>& files) { AddDroppedFiles(files); };
  if (ReportViewWidget* report = ActiveReport()) {
    m_stack->setCurrentWidget(report);
  } else if (IconTextListWidget* rows = ActiveRows()) {
    m_stack->setCurrentWidget(rows);
    rows->Relayout();
  } else {
    IconGridWidget* grid = Grid(m_kind);
    m_stack->setCurrentWidget(grid);
    grid->Relayout();
  }
  m_doc->SetAssetType(m_kind);
  UpdateCommands();
}

// A hint that CellSizeForHint gives no size for is ignored. The size is set on all grids and not
// just the visible one, so switching kinds needs no further step, and the hint is kept for
// SaveLayout and the check marks.
void BrowserFrameWidget::SetIconSize(int hint) {
  const int cell = CellSizeForHint(hint);
  if (cell == 0) return;
  m_sizeHint = hint;
  for (IconGridWidget* grid : m_grids) {
    grid->List().SetCellSize(cell);
    grid->Relayout();
  }
  UpdateCommands();
}

void BrowserFrameWidget::ApplyLayout(const BrowserLayout& layout) {
  // The presentation is set before ShowKind, because ApplyPresentation reads it when it picks the
  // view. An unsupported value is replaced by the icons there.
  m_presentation = layout.viewType;
  SetIconSize(layout.assetSize);
  const int kind = layout.assetType;
  m_kind = -1;  // the kind's command is not ignored
  ShowKind(kind);
  if (m_kind == -1) ShowKind(kAssetFonts);
}

// The kind, view and size go into the numbered section through SaveBrowserLayout, and the toolbars
// under the same section name, so that a restore finds both by the one number.
void BrowserFrameWidget::SaveLayout(int number) const {
  BrowserLayout layout;
  layout.assetType = m_kind;
  layout.viewType = m_presentation;
  layout.assetSize = m_sizeHint;
  SaveBrowserLayout(number, layout, *m_doc);
  SaveBarState(BrowserLayoutSection(number));
}

// Goes through SetAssetType and so through OnCommand, which means a kind whose command is disabled
// is not shown. A result of -1 from NextBrowserKind leaves the present kind.
void BrowserFrameWidget::CycleAssetType() {
  const bool tavisk = m_host.taviskBrowserEnabled && m_host.taviskBrowserEnabled();
  const int next = NextBrowserKind(m_kind, tavisk);
  if (next != -1) SetAssetType(next);
}

void BrowserFrameWidget::SendToActiveView(UINT command) {
  // "Load from database" of the kind's view; the font, message and picture views answer it with their
  // records (applying a style, opening a message), the icon grid repaints.
  if (command != kCmdLoadFromDatabase) return;
  // The font views apply their current style.
  if (m_kind == kAssetFonts) {
    if (FontStyleRecord* current = CurrentFontStyle()) ApplyFontStyle(*current, true);
  } else if (m_kind == kAssetMorvent) {
    // The Morvent view applies its current slot.
    if (const CMorventFontSet* set = GetMorventFontSet()) (void)m_fontStyles->ApplyMorventSlot(*set, m_morventList.CurrentIndex());
  } else {
    LoadActiveRecord();
  }
  ActiveGrid()->viewport()->update();
}

void BrowserFrameWidget::SetWindowTitle(const std::string& title) {
  const QString text = QString::fromStdString(title);
  setWindowTitle(text);
  // Inside an MDI area the visible caption belongs to the subwindow, so the title is set on both.
  // Without such a parent only the frame has it.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->setWindowTitle(text);
}

void BrowserFrameWidget::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // A font added to or taken from the system: the font styles are drawn again.
  if ((event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) &&
      m_kind == kAssetFonts) {
    ActiveGrid()->Relayout();
    return;
  }
}

// The filter is installed on the application and sees the events of all its widgets, so anything
// that is not a key event for this frame or a descendant is passed on untouched. Qt sends
// ShortcutOverride before it looks for shortcuts; accepting it makes the key arrive as an ordinary
// KeyPress. The order of the tests is the priority: canvas accelerators, then Ctrl+Tab and Return,
// then Delete, then the grid's keys.
bool BrowserFrameWidget::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr || (widget != this && !isAncestorOf(widget))) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  // A key of the program's accelerator table belongs to the canvas view while there is one: the
  // override keeps the main window's shortcut from running it on the browser.
  if (m_host.canvasAccelerator && m_host.canvasAccelerator(key->keyCombination(), type == QEvent::KeyPress)) {
    event->accept();
    return true;
  }
  // Ctrl+Tab cycles the kinds (not from the Tavisk clips or the Quantel images); the main Return key
  // loads the current record, the keypad Enter keeps its normal meaning. Both come before any
  // shortcut of the windows around the frame.
  const bool cycle = key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ControlModifier) &&
                     NextBrowserKind(m_kind, m_host.taviskBrowserEnabled && m_host.taviskBrowserEnabled()) != -1;
  const bool load = key->key() == Qt::Key_Return && !(key->modifiers() & Qt::KeypadModifier);
  if (cycle || load) {
    event->accept();
    // Both event types are claimed, but the work is done on the KeyPress alone; acting on the
    // override as well would cycle or load twice for one press.
    if (type == QEvent::KeyPress) {
      if (cycle)
        CycleAssetType();
      else
        SendToActiveView(kCmdLoadFromDatabase);
    }
    return true;
  }
  if (type != QEvent::KeyPress) return false;
  // Delete goes to the view on show: the report with its selected rows, the icon-and-text rows, or
  // else the grid.
  if (key->key() == Qt::Key_Delete) {
    if (ReportViewWidget* report = ActiveReport())
      report->View().OnDeleteKey(report->SelectedRows());
    else if (IconTextListWidget* rows = ActiveRows())
      rows->List().OnDeleteKey();
    else
      ActiveGrid()->List().OnCommand(kCmdDeleteRecord);
    return true;
  }
  if (ActiveRows() != nullptr || ActiveReport() != nullptr) return false;
  // The grid's navigation keys and characters reach it while another widget of the frame has the
  // focus; the grid takes its own keys itself.
  IconGridWidget* grid = ActiveGrid();
  // Keys from the grid or its children return here, because the grid handles them itself and
  // forwarding them would move it twice.
  if (widget == grid || grid->isAncestorOf(widget)) return false;
  return grid->TakeKey(key);
}

// Called for every change of the active subwindow, so an unchanged state returns at once. An
// inactive frame reports kAssetInactive to the document, and on return the kind it still holds in
// m_kind.
void BrowserFrameWidget::SetFrameActive(bool active) {
  if (active == m_active) return;
  m_active = active;
  m_doc->SetAssetType(active ? m_kind : int(kAssetInactive));
}

// The loaded hints refresh all views of their kind, including hidden ones, so a later switch shows
// the new records without a reload. The icon size hints set the cells, and the two selection hints
// change what is marked.
void BrowserFrameWidget::OnUpdate(CBrowserDoc*, int hint, void* object) {
  switch (hint) {
    case kHintFontStylesLoaded:
      m_fontList.SetRecordList(&m_doc->fontStyles);
      Grid(kAssetFonts)->Relayout();
      m_fontRows.SetRecordList(&m_doc->fontStyles);
      if (IconTextListWidget* rows = Rows(kAssetFonts)) rows->Relayout();
      m_fontReport.SetRecordList(&m_doc->fontStyles);
      if (ReportViewWidget* report = Report(kAssetFonts)) report->Reload();
      break;
    case kHintMessagesLoaded:
      m_messageList.SetRecordList(&m_doc->messages);
      Grid(kAssetMessages)->Relayout();
      m_messageRows.SetRecordList(&m_doc->messages);
      if (IconTextListWidget* rows = Rows(kAssetMessages)) rows->Relayout();
      m_messageReport.SetRecordList(&m_doc->messages);
      if (ReportViewWidget* report = Report(kAssetMessages)) report->Reload();
      break;
    case kHintPicturesLoaded:
      m_pictureList.SetRecordList(&m_doc->pictures);
      Grid(kAssetPictures)->Relayout();
      m_pictureRows.SetRecordList(&m_doc->pictures);
      if (IconTextListWidget* rows = Rows(kAssetPictures)) rows->Relayout();
      m_pictureReport.SetRecordList(&m_doc->pictures);
      if (ReportViewWidget* report = Report(kAssetPictures)) report->Reload();
      break;
    case kHintServerListLoaded:
      // The object names the one list that was loaded; null stands for all three. Comparing
      // addresses keeps a finished Quantel load from laying out the Tavisk grids again.
      if (object == nullptr || object == &m_doc->taviskStills) {
        m_stillsList.SetRecordList(&m_doc->taviskStills);
  // A still of the store is dragged by its place in the list (the store's names are its keys).
  Grid(kAssetTaviskStills)->SetDragStarter([this, widget = Grid(kAssetTaviskStills)](int index) {
    StartDrag(widget, kAssetTaviskStills, index, 1);
  });
        Grid(kAssetTaviskStills)->Relayout();
      }
      if (object == nullptr || object == &m_doc->taviskClips) {
        m_clipsList.SetRecordList(&m_doc->taviskClips);
        Grid(kAssetTaviskClips)->Relayout();
      }
      if (object == nullptr || object == &m_doc->quantelImages) {
        m_quantelList.SetRecordList(&m_doc->quantelImages);
        Grid(kAssetQuantel)->Relayout();
      }
      break;
    case kHintLargeIcons:
    case kHintMediumIcons:
    case kHintSmallIcons: SetIconSize(hint); break;
    case kHintSelectRecord: {
      // The object is the address of a record id, read at once and not kept. The selection is
      // followed only while the fonts are the current kind.
      if (object == nullptr || m_kind != kAssetFonts) break;
      const int32_t id = *static_cast<const int32_t*>(object);
      m_fontList.ResetClickState();
      for (int i = 0; i < m_fontList.RecordCount(); ++i) {
        // Keys are searched because the id says nothing about the position in the sorted list. The
        // first match is made current and the sole selection; with no match the selection stays as
        // it was.
        if (m_fontList.GetItemKey(i) != id) continue;
        m_fontList.SetCurrentIndex(i);
        m_fontList.SetSelection({i});
        Grid(kAssetFonts)->viewport()->update();
        break;
      }
      break;
    }
    case kHintClearSelection:
      for (IconGridWidget* grid : m_grids) {
        grid->List().ResetClickState();
        grid->List().SetSelection({});
        grid->viewport()->update();
      }
      m_fontRows.ClearSelection();
      m_messageRows.ResetSelection();
      m_pictureRows.ResetSelection();
      for (IconTextListWidget* rows : m_rows)
        if (rows != nullptr) rows->viewport()->update();
      for (ReportViewWidget* report : m_reports)
        if (report != nullptr) {
          // The report's selection lives in two places, the model and the Qt widget. Clearing one
          // alone would leave rows highlighted that commands no longer use, or the reverse.
          report->View().ClearSelection();
          report->clearSelection();
        }
      break;
    default: break;
  }
}

// ---- messages ----

LRESULT BrowserFrameWidget::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Several parameters are pointers packed into integers and cast straight back. The sender has to
  // pass exactly these types and keep them alive until the call returns.
  switch (message) {
    case kMsgRestoreBrowserLayout: return OnRestore(wParam, lParam);
    case kMsgMessageFileState: return OnFileState(false, int(wParam), lParam != 0);
    case kMsgPictureFileState: return OnFileState(true, int(wParam), lParam != 0);
    case CMessageList::kNotice:
    case CBitmapList::kNotice: return OnFileNotice(message, wParam, lParam);
    case kMsgFontByHotKey:
      return OnFontByHotKey(reinterpret_cast<const char*>(wParam), reinterpret_cast<FontStyleRecord**>(lParam));
    case kMsgFontByGuid: return OnFontByGuid(reinterpret_cast<const uint8_t*>(wParam));
    case kMsgFontByName: return OnFontByName(reinterpret_cast<const char*>(wParam));
    default: return 0;
  }
}

LRESULT BrowserFrameWidget::OnFileNotice(UINT message, WPARAM id, LPARAM action) {
  const bool pictures = message == CBitmapList::kNotice;
  // TakeFileNotice gives the index of the record concerned, or a negative number if there is
  // nothing to redraw. Messages and pictures have reports and rows, so the pointers used below are
  // not null.
  const int index = pictures ? m_doc->pictures.TakeFileNotice(id, action) : m_doc->messages.TakeFileNotice(id, action);
  // The active view hears the record's new state.
  if (index < 0) return 0;
  const int kind = pictures ? kAssetPictures : kAssetMessages;
  Grid(kind)->viewport()->update();
  Report(kind)->viewport()->update();
  Rows(kind)->viewport()->update();
  return 0;
}

// Stores the reported state in the record if the index still leads to one, then repaints the view
// in use. An index without a record is passed over.
LRESULT BrowserFrameWidget::OnFileState(bool pictures, int index, bool present) {
  const int32_t state = present ? FileExists : FileMissing;
  if (pictures) {
    if (BitmapRecord* r = m_doc->pictures.GetAt(index)) r->fileState = state;
  } else {
    if (MessageRecord* r = m_doc->messages.GetAt(index)) r->fileState = state;
  }
  ActiveGrid()->viewport()->update();
  if (ReportViewWidget* report = ActiveReport()) report->viewport()->update();
  if (IconTextListWidget* rows = ActiveRows()) rows->viewport()->update();
  return 0;
}

// Rebuilds the window from its saved section in four steps: sources, icon size, kind and view,
// then place. It answers 1 even where there is no number or section and nothing is changed. The
// sources come first, so the views are laid out over the records of the right databases.
LRESULT BrowserFrameWidget::OnRestore(WPARAM wParam, LPARAM lParam) {
  const int number = RestoringBrowser();
  if (number <= 0) return 1;
  const std::string section = BrowserLayoutSection(number);
  if (!ProfileSectionExists(section)) return 1;
  m_layoutKey = section;
  m_restored = true;
  BrowserLayout layout;
  // The layout starts from the values now in use before it is handed to LoadBrowserLayout.
  layout.assetType = m_kind;
  layout.viewType = m_presentation;
  layout.assetSize = m_sizeHint;
  LoadBrowserLayout(number, layout);
  bool fontOk = false, messageOk = false, pictureOk = false;
  m_doc->OpenDataSourcesFromLayout(section, fontOk, messageOk, pictureOk);
  // Each flag tells whether that source was opened. A list is sorted only if its own source
  // opened, independently of the other two.
  if (fontOk) m_doc->SortFontStyles(m_doc->ascending);
  if (messageOk) m_doc->SortMessages(m_doc->ascending);
  if (pictureOk) m_doc->SortBitmaps(m_doc->ascending);
  m_doc->UpdateAllViews(layout.assetSize, nullptr);
  ApplyLayout(layout);
  if (const std::optional<StoredPlacement> place = LoadPlacementRecord(section)) {
    // The stored rectangle belongs to the window the user moved: the MDI subwindow if there is
    // one, otherwise the frame itself.
    PlaceFromScreen(qobject_cast<QMdiSubWindow*>(parentWidget()) ? parentWidget() : this, place->rect);
  }
  // The toolbars are restored only if either parameter is set.
  if (wParam != 0 || lParam != 0) LoadBarState(section);
  return 1;
}

namespace {

// The two tables run in parallel, and their order is also that of the sizes in DockBarsChanged.
// The saved sides carry these numbers, so changing one would make stored layouts lose that side.
constexpr UINT kDockBars[4] = {0xE81B, 0xE81C, 0xE81D, 0xE81E};  // top, left, right, bottom
constexpr Qt::ToolBarArea kDockAreas[4] = {Qt::TopToolBarArea, Qt::LeftToolBarArea, Qt::RightToolBarArea,
                                          Qt::BottomToolBarArea};

}  // namespace

// Writes the bars as one record for each side, then one for each bar. A side lists its bars' ids
// row by row with a 0 after each row: assets above commands at the top give {assets, 0, commands,
// 0}, both in one row give {assets, commands, 0}. Floating bars belong to no side's list.
void BrowserFrameWidget::SaveBarState(const std::string& name) const {
  DockState state;
  QToolBar* bars[2] = {m_commands, m_assets};
  for (int d = 0; d < 4; ++d) {
    std::vector<QToolBar*> docked;
    for (QToolBar* bar : bars)
      if (toolBarArea(bar) == kDockAreas[d] && !bar->isFloating()) docked.push_back(bar);
    const bool horizontal = d == 0 || d == 3;
    std::sort(docked.begin(), docked.end(), [horizontal](QToolBar* a, QToolBar* b) {
      // Rows run down the top and bottom sides and across the left and right ones, so the
      // coordinates swap roles. Bars at the same row position are ordered along the row.
      const int rowA = horizontal ? a->y() : a->x(), rowB = horizontal ? b->y() : b->x();
      if (rowA != rowB) return rowA < rowB;
      return (horizontal ? a->x() : a->y()) < (horizontal ? b->x() : b->y());
    });
    BarInfo dock;
    dock.id = kDockBars[d];
    int row = -1;
    for (QToolBar* bar : docked) {
      const int at = horizontal ? bar->y() : bar->x();
      // The start value -1 stands for "no bar yet", so the first bar puts no separator before
      // itself. A later bar at another position closes the row before it.
      if (row != -1 && at != row) dock.bars.push_back(0);
      row = at;
      dock.bars.push_back(bar->property("barId").toUInt());
    }
    if (!dock.bars.empty()) dock.bars.push_back(0);
    state.bars.push_back(std::move(dock));
  }
  for (QToolBar* bar : bars) {
    // The bar's own record holds its visibility and whether it floats. LoadBarState tells these
    // records from the sides' by id.
    BarInfo info;
    info.id = bar->property("barId").toUInt();
    info.visible = !bar->isHidden();
    info.floating = bar->isFloating();
    state.bars.push_back(std::move(info));
  }
  state.Save(name);
}

// Measures how far the docked bars reach in from each side and tells whether that differs from the
// last call. It also stores the new sizes, so a second call without a change answers false. Hidden
// and floating bars take no room.
bool BrowserFrameWidget::DockBarsChanged() {
  int sizes[4] = {0, 0, 0, 0};
  for (QToolBar* bar : {m_commands, m_assets}) {
    if (bar->isHidden() || bar->isFloating()) continue;
    for (int d = 0; d < 4; ++d) {
      if (toolBarArea(bar) != kDockAreas[d]) continue;
      const QRect r = bar->geometry();
      // The side's extent across its bars: from the frame's edge to the far side of its last bar.
      const int extent = d == 0 ? r.bottom() : d == 3 ? height() - r.top() : d == 1 ? r.right() : width() - r.left();
      // Several bars on a side count once, by the one that reaches furthest. In a frame 400 high,
      // a bottom bar whose top is at 370 gives 400 - 370 = 30.
      sizes[d] = std::max(sizes[d], extent);
    }
  }
  // The floating flags are stored at each call but do not affect the answer, which compares sizes
  // alone.
  m_barFloating[0] = m_commands->isFloating();
  m_barFloating[1] = m_assets->isFloating();
  bool changed = false;
  for (int d = 0; d < 4; ++d) changed = changed || sizes[d] != m_dockSizes[d];
  if (changed) std::copy(sizes, sizes + 4, m_dockSizes);
  return changed;
}

bool BrowserFrameWidget::LoadBarState(const std::string& name) {
  DockState state;
  if (!state.Load(name)) return false;
  // The constructor put a break before the commands bar. It is removed so that the saved rows
  // alone decide where breaks go; if nothing could be loaded, the default arrangement stays.
  removeToolBarBreak(m_commands);
  // Gives null for any other id, including those of the sides, so the last loop can run over all
  // records and act on the bars' own.
  const auto barOf = [this](uint32_t id) -> QToolBar* {
    return id == kCmdCommandsBar ? m_commands : id == kCmdAssetsBar ? m_assets : nullptr;
  };
  for (const BarInfo& dock : state.bars) {
    int d = 0;
    while (d < 4 && kDockBars[d] != dock.id) ++d;
    // No side has this id, so the record is a bar's own and is left for the loop at the end.
    if (d == 4) continue;
    bool rowHasBars = false;
    for (uint32_t value : dock.bars) {
      if (value == 0) {
        // A break is added only after a row that received a bar. The saved {assets, 0, commands,
        // 0} thus puts the second bar in a new row, and a 0 that follows no known bar adds
        // nothing.
        if (rowHasBars) addToolBarBreak(kDockAreas[d]);
        rowHasBars = false;
        continue;
      }
      QToolBar* bar = barOf(value);
      if (bar == nullptr) continue;
      // removeToolBar also hides the bar, so its visibility is noted first and put back after
      // docking. The saved visibility is applied afterwards in the last loop, once all bars are in
      // place.
      const bool shown = !bar->isHidden();
      removeToolBar(bar);
      addToolBar(kDockAreas[d], bar);
      bar->setVisible(shown);
      rowHasBars = true;
    }
  }
  for (const BarInfo& info : state.bars)
    if (QToolBar* bar = barOf(info.id)) bar->setVisible(info.visible);
  return true;
}

// Each presentation keeps its current style in its own way: the report by its command targets, the
// rows by record key, the grid by index. The result points into the document's list, so it should
// not be kept across a reload.
FontStyleRecord* BrowserFrameWidget::CurrentFontStyle() const {
  switch (m_presentation) {
    case 0: {
      const std::vector<int> targets = m_fontReport.CommandTargets(m_reports[0]->SelectedRows());
      return targets.empty() ? nullptr : m_doc->fontStyles.GetAt(targets.front());
    }
    case 2: return m_doc->fontStyles.GetAt(m_doc->FindFontStyleIndexById(m_fontRows.CurrentKey()));
    default: return m_doc->fontStyles.GetAt(m_fontList.CurrentIndex());
  }
}

// Connects the font views to RunFontCommand through one shared lambda. Each view passes its own
// site and selection, while the load command is sent on to SendToActiveView and applies the
// current style.
void BrowserFrameWidget::InstallFontViews() {
  m_fontCommands.applyFontStyle = [this](FontStyleRecord& record, bool toDocuments) {
    return ApplyFontStyle(record, toDocuments);
  };
  m_fontCommands.styleDocument = m_host.fontApply.styleDocument;
  m_fontCommands.applyToCanvas = m_host.applyStyleToCanvas;
  m_fontCommands.openMainFontEditor = m_host.openMainFontEditor;
  const auto run = [this](UINT command, FontMenuSite site, std::vector<int> selected) {
    FontStyleRecord* current = CurrentFontStyle();
    // The row is noted before the command runs. An import reloads the rows and leaves their key at
    // -1, after which the old row can no longer be found by key.
    const int before = m_doc->FindFontStyleIndexById(m_fontRows.CurrentKey());
    RunFontCommand(*m_doc, command, current, selected, site, m_fontCommands);
    // After an import the reloaded rows select the imported font again, and it is applied.
    if (command == kCmdImportRgbFont && site == FontMenuSite::IconTextList && m_fontRows.CurrentKey() == -1 && before >= 0) {
      // A plain click is simulated on the old row, so key and selection are set as a user's click
      // sets them, and the load command then applies that style.
      m_fontRows.OnLButtonDown(kClickPlain, before);
      SendToActiveView(kCmdLoadFromDatabase);
    }
  };
  // The icon grid: the font views' click selection, the menus and the commands.
  IconGridWidget* grid = Grid(kAssetFonts);
  grid->SetClickSelection([this](int index, int flags) {
    // The document receives the selection only if the click was taken as a selection; otherwise
    // its copy stays unchanged.
    if (m_fontList.ClickSelect(index, flags)) m_doc->selectedIndexes = m_fontList.Selection();
  });
  grid->SetMenuBuilder([this](int index, CBrowserPopupMenu& menu) {
    const int selected = int(m_fontList.Selection().size());
    BuildFontMenu(m_doc->fontStyles.GetAt(index), selected, FontMenuSite::IconList, menu);
    return true;
  });
  grid->SetCommandSink([this, run](UINT command) {
    if (command == kCmdLoadFromDatabase) return SendToActiveView(command);
    run(command, FontMenuSite::IconList, m_fontList.Selection());
  });
  m_fontList.SetCommandHandler([this, run](UINT command) {
    run(command, FontMenuSite::IconList, m_fontList.Selection());
    return true;
  });
  m_rows[0]->SetMenuBuilder([this](int row, CBrowserPopupMenu& menu) {
    BuildFontMenu(m_doc->fontStyles.GetAt(row), int(m_fontRows.SelectedIndexes().size()), FontMenuSite::IconTextList, menu);
    return true;
  });
  m_fontRows.onCommand = [this, run](UINT command) { run(command, FontMenuSite::IconTextList, m_fontRows.SelectedIndexes()); };
  m_reports[0]->SetMenuBuilder([this](const std::vector<int>& records, int hit, CBrowserPopupMenu& menu) {
    // Returning false means no menu: this report offers one only over a record and with something
    // selected.
    if (records.empty() || hit < 0) return false;
    BuildFontMenu(m_doc->fontStyles.GetAt(hit), int(records.size()), FontMenuSite::Report, menu);
    return true;
  });
  m_fontReport.onCommand = [this, run](UINT command) {
    run(command, FontMenuSite::Report, m_fontReport.CommandTargets(m_reports[0]->SelectedRows()));
  };
}

namespace {
// Index into m_rows and m_reports, where 0 belongs to the fonts. Whatever is not messages counts
// as pictures, so callers must pass one of these two kinds.
int AssetSlot(int kind) { return kind == kAssetMessages ? 1 : 2; }

// A Tavisk or Quantel entry as the canvas import takes it: its name, and the store's key.
BitmapRecord ServerEntryRecord(const TaviskRecord& entry, bool quantel) {
  // Quantel entries have their name in texts[1] and their key in texts[5]; for a Tavisk entry the
  // name is the key as well, so both fields get texts[1].
  BitmapRecord record;
  record.title = entry.texts[1];
  record.pathAndFile = quantel ? entry.texts[5] : entry.texts[1];
  return record;
}
}  // namespace

// Finds the record a command starts from, as an index into the document's list. In the report a
// load takes the first selected row, while other commands prefer the current record and fall back
// to that row. The report gives -1 when it has neither. The rows know their record by key, so the
// key is turned into an index.
int BrowserFrameWidget::CurrentAssetIndex(int kind, FontMenuSite site, bool load) const {
  const int slot = AssetSlot(kind);
  switch (site) {
    case FontMenuSite::Report: {
      const CBrowserTextView& view = m_reports[slot]->View();
      const std::vector<int> rows = m_reports[slot]->SelectedRows();
      // The widget counts rows as shown; RecordAt turns a row into the record's index in the list.
      const int first = rows.empty() ? -1 : view.RecordAt(rows.front());
      if (load) return first;
      return view.CurrentRecord() >= 0 ? view.CurrentRecord() : first;
    }
    case FontMenuSite::IconTextList: {
      const int key = kind == kAssetMessages ? m_messageRows.CurrentKey() : m_pictureRows.CurrentKey();
      return kind == kAssetMessages ? m_doc->FindMessageIndexById(key) : m_doc->FindBitmapIndexById(key);
    }
    default: return Grid(kind)->List().CurrentIndex();
  }
}

std::vector<int> BrowserFrameWidget::SelectedAssetIndexes(int kind, FontMenuSite site) const {
  const int slot = AssetSlot(kind);
  switch (site) {
    case FontMenuSite::Report: return m_reports[slot]->View().CommandTargets(m_reports[slot]->SelectedRows());
    case FontMenuSite::IconTextList: return kind == kAssetMessages ? m_messageRows.SelectedIndexes() : m_pictureRows.SelectedIndexes();
    default: return Grid(kind)->List().Selection();
  }
}

// The site tells which view the command came from, and both the current record and the selection
// are read from that view. They are taken before the command runs, because it may change the list
// they refer to.
void BrowserFrameWidget::RunAssetCommand(int kind, UINT command, FontMenuSite site) {
  const int index = CurrentAssetIndex(kind, site, command == kCmdLoadFromDatabase);
  const std::vector<int> selected = SelectedAssetIndexes(kind, site);
  if (kind == kAssetMessages)
    RunMessageCommand(*m_doc, command, m_doc->messages.GetAt(index), selected, m_assetCommands);
  else
    RunPictureCommand(*m_doc, command, m_doc->pictures.GetAt(index), selected, m_assetCommands);
  // The rows keep their place after the record was stored again.
  if (site == FontMenuSite::IconTextList && (command == kCmdUpdateRecord || command == kCmdUpdateThumbnail))
    Rows(kind)->viewport()->update();
}

void BrowserFrameWidget::LoadActiveRecord() {
  if (m_kind == kAssetTaviskStills || m_kind == kAssetQuantel) {
    // A still or image the store holds (state 1) goes onto the canvas.
    const bool quantel = m_kind == kAssetQuantel;
    const CTaviskList& list = quantel ? m_doc->quantelImages : m_doc->taviskStills;
    const TaviskRecord* entry = list.GetAt(ActiveGrid()->List().CurrentIndex());
    // Nothing is imported without a current entry or for an entry in any other state.
    if (entry == nullptr || entry->state != 1) return;
    const BitmapRecord record = ServerEntryRecord(*entry, quantel);
    if (quantel)
      ImportQuantelImage(record, m_host.canvasImport);
    else
      ImportTaviskStill(record, m_host.canvasImport);
    return;
  }
  if (m_kind != kAssetMessages && m_kind != kAssetPictures) return;
  // The stored presentation is turned into the site that the shared helpers expect: 0 report, 2
  // rows, anything else the grid.
  const FontMenuSite site = m_presentation == 0 ? FontMenuSite::Report
                            : m_presentation == 2 ? FontMenuSite::IconTextList
                                                  : FontMenuSite::IconList;
  const int index = CurrentAssetIndex(m_kind, site, true);
  const AssetFileRecord* record = m_kind == kAssetMessages ? static_cast<const AssetFileRecord*>(m_doc->messages.GetAt(index))
                                                           : m_doc->pictures.GetAt(index);
  if (record == nullptr) return;
  // The grid loads only a selected record whose file is there; the picture report too.
  if (site == FontMenuSite::IconList && !Grid(m_kind)->List().IsSelected(index)) return;
  // The grid needs the file for both kinds and the report for pictures only. The rows pass the
  // record on without this check, as does the message report.
  const bool needsFile = site == FontMenuSite::IconList || (site == FontMenuSite::Report && m_kind == kAssetPictures);
  if (needsFile && record->fileState != FileExists) return;
  RunAssetCommand(m_kind, kCmdLoadFromDatabase, site);
}

// Menus for stills and clips are built on demand, because building them asks the devices and can
// take time; hence the wait cursor. A still's menu opens for any record, a clip's only if
// BuildTaviskClipMenu returns true.
void BrowserFrameWidget::InstallTaviskMenus() {
  // What the store and the recorder keep of the cell under the cursor; asked while the menu opens.
  IconGridWidget* stills = Grid(kAssetTaviskStills);
  stills->SetMenuBuilder([this](int index, CBrowserPopupMenu& menu) {
    const TaviskRecord* record = index >= 0 ? m_doc->taviskStills.GetAt(index) : nullptr;
    if (!record) return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    BuildTaviskStillMenu(record->texts[1], menu);
    QApplication::restoreOverrideCursor();
    return true;
  });
  stills->SetCommandSink([this](UINT command) {
    if (command == kCmdLoadFromDatabase) return SendToActiveView(command);
    // In the stills grid the update command stands for an export, and it does nothing if the host
    // gave no callback.
    if (command == kCmdUpdateRecord && m_host.exportToTavisk) m_host.exportToTavisk();
  });
  Grid(kAssetTaviskClips)->SetMenuBuilder([this](int index, CBrowserPopupMenu& menu) {
    const TaviskRecord* record = index >= 0 ? m_doc->taviskClips.GetAt(index) : nullptr;
    if (!record) return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool known = BuildTaviskClipMenu(record->texts[1], menu);
    QApplication::restoreOverrideCursor();
    return known;
  });
}

// Fills the callbacks the message and picture commands use, then wires grid, rows and report of
// both kinds to RunAssetCommand. It reads m_rows and m_reports through Grid() and the slots, so
// those widgets must have been created.
void BrowserFrameWidget::InstallAssetViews() {
  m_assetCommands.openMessage = [this](int32_t number, const std::string& path) -> LRESULT {
    // The host's callback has priority. Without one the message goes to the shell's frame through
    // the hub, and with no hub or receiver the answer is 0, so nothing was opened.
    if (m_host.openMessage) return m_host.openMessage(number, path);
    IBrowserShell& shell = GetBrowserShell();
    MessageHub* hub = shell.FrameHub();
    if (hub == nullptr || shell.FrameReceiver() == 0) return 0;
    return SendOpenMessage(*hub, shell.FrameReceiver(), number, path);
  };
  m_assetCommands.storeMessage = [this](MessageRecord& record, bool saveScene) {
    StoreMessageRecord(*m_doc, m_host.messageStore, saveScene, false, record, false);
  };
  m_assetCommands.importPicture = [this](const BitmapRecord& record) { ImportRecordPicture(record, m_host.canvasImport); };
  const auto buildMenu = [this](int kind, int index, int selected, FontMenuSite site, CBrowserPopupMenu& menu) {
    if (kind == kAssetMessages)
      BuildMessageMenu(m_doc->messages.GetAt(index), selected, site, menu);
    else
      BuildPictureMenu(m_doc->pictures.GetAt(index), selected, site, menu);
  };
  for (int kind : {kAssetMessages, kAssetPictures}) {
    const int slot = AssetSlot(kind);
    IconGridWidget* grid = Grid(kind);
    CBrowserIconList& list = grid->List();
    // The lambdas capture kind by value, since it changes with the loop, but the lists by
    // reference, since these belong to the frame or its widgets and outlast the handlers' use.
    grid->SetClickSelection([this, &list](int index, int flags) {
      if (list.ClickSelect(index, flags)) m_doc->selectedIndexes = list.Selection();
    });
    // The grid's menu only over a record.
    grid->SetMenuBuilder([kind, &list, buildMenu](int index, CBrowserPopupMenu& menu) {
      if (index < 0) return false;
      buildMenu(kind, index, int(list.Selection().size()), FontMenuSite::IconList, menu);
      return true;
    });
    grid->SetCommandSink([this, kind](UINT command) {
      if (command == kCmdLoadFromDatabase) return SendToActiveView(command);
      RunAssetCommand(kind, command, FontMenuSite::IconList);
    });
    list.SetCommandHandler([this, kind](UINT command) {
      RunAssetCommand(kind, command, FontMenuSite::IconList);
      return true;
    });
    CBrowserIconTextListBox& rows = kind == kAssetMessages ? static_cast<CBrowserIconTextListBox&>(m_messageRows) : m_pictureRows;
    rows.onCommand = [this, kind](UINT command) { RunAssetCommand(kind, command, FontMenuSite::IconTextList); };
    CBrowserTextView& report = m_reports[slot]->View();
    ReportViewWidget* reportWidget = m_reports[slot];
    // The report's menu over a row; beside all rows the selection is cleared.
    reportWidget->SetMenuBuilder([kind, &report, reportWidget, buildMenu](const std::vector<int>& records, int hit,
                                                                          CBrowserPopupMenu& menu) {
      if (hit < 0) {
        report.ClearSelection();
        reportWidget->clearSelection();
        return false;
      }
      buildMenu(kind, hit, int(records.size()), FontMenuSite::Report, menu);
      return true;
    });
    report.onCommand = [this, kind](UINT command) { RunAssetCommand(kind, command, FontMenuSite::Report); };
  }
}

// Gathers the host's callbacks for the free function of the same name. That call is written with
// its full namespace, because inside the class the member would hide it. Both Paste and files
// dropped on the messages come through here.
void BrowserFrameWidget::AddDroppedFiles(const std::vector<std::string>& files) {
  DroppedFilesHost host;
  host.hasCanvas = m_host.messageStore.hasCanvas;
  host.openMessage = m_assetCommands.openMessage;
  host.saveMessage = [this](const std::string& path) { SaveMessageToBrowser(*m_doc, m_host.messageStore, path); };
  ::kesto::AddDroppedFiles(*m_doc, m_kind, files, host);
}

// Gives the paths of local files on the clipboard and leaves out other URLs. With no data or no
// URLs it is empty. The Paste rule and the Paste command both call it, so they judge by the same
// list.
std::vector<std::string> BrowserFrameWidget::ClipboardFiles() {
  std::vector<std::string> files;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (data == nullptr || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
  return files;
}

// A host callback replaces the frame's own styling entirely; the call does not go on to
// m_fontStyles afterwards.
BitmapFontRecord* BrowserFrameWidget::ApplyFontStyle(FontStyleRecord& record, bool applyToDocuments) {
  if (m_host.applyFontStyle) return m_host.applyFontStyle(record, applyToDocuments);
  return m_fontStyles->ApplyFontStyle(record, applyToDocuments);
}

// Works in two modes. With found set the caller wants the style: it is applied without the
// documents and its address is handed back. With found null the key acts as a command, so the
// style is applied to the documents and selected in the views. Morvent slots are tried only in the
// second mode, since they have no style to return.
LRESULT BrowserFrameWidget::OnFontByHotKey(const char* text, FontStyleRecord** found) {
  FontStyleRecord* style = text != nullptr ? m_doc->FindFontStyleByHotKey(text) : nullptr;
  // No style: a Morvent slot's hot key applies that slot.
  if (style == nullptr) return found == nullptr && text != nullptr && ApplyMorventHotKey(text) ? 1 : 0;
  if (found != nullptr) {
    ApplyFontStyle(*style, false);
    *found = style;
    return 1;
  }
  ApplyFontStyle(*style, true);
  m_doc->SelectRecordInViews(style->id);
  return 1;
}

LRESULT BrowserFrameWidget::OnFontByGuid(const uint8_t* guid) {
  // If the icon grid already stands on this style the answer is 1 with nothing selected or applied
  // again. The test is limited to the icon presentation, where the grid's current index is what
  // counts as current. A style GUID is compared over its 16 bytes.
  if (guid != nullptr && m_kind == kAssetFonts && m_presentation == 1) {
    const FontStyleRecord* current = m_doc->fontStyles.GetAt(m_fontList.CurrentIndex());
    if (current != nullptr && std::memcmp(current->effects.m_StyleGuid, guid, 16) == 0) return 1;
  }
  FontStyleRecord* style = m_doc->FindFontStyleByGuid(guid);
  if (style == nullptr) return 0;
  m_doc->SelectRecordInViews(style->id);
  // The style is selected in either case, but only one with an RGB font is also applied, and not
  // to the documents.
  if (style->rgbFontNumber != 0) ApplyFontStyle(*style, false);
  return 1;
}

LRESULT BrowserFrameWidget::OnFontByName(const char* name) {
  // A Morvent face goes to the Morvent slots even when a style of that name exists.
  if (name != nullptr) {
    LOGFONTA font{};
    // The structure starts as zeros and one byte is left out of the copy, so the face name stays
    // terminated: its 32 bytes hold at most 31 characters of a longer name.
    std::strncpy(font.lfFaceName, name, sizeof font.lfFaceName - 1);
    if (IsMorventFont(font)) {
      // The name counts as handled once it is known to be a Morvent face, even if no slot has it.
      // The grid is repainted only if a slot was selected.
      if (m_morventList.SelectByFaceName(GetProgramMorventFonts(), font.lfFaceName)) Grid(kAssetMorvent)->viewport()->update();
      return 1;
    }
  }
  if (name != nullptr && *name != '\0' && m_kind == kAssetFonts && m_presentation == 1) {
    const FontStyleRecord* current = m_doc->fontStyles.GetAt(m_fontList.CurrentIndex());
    // The shortcut also asks for an RGB font number: without one the style is looked up by name
    // and selected below as usual.
    if (current != nullptr && current->rgbFontNumber != 0 && current->styleName == name) return 1;
  }
  FontStyleRecord* style = name != nullptr ? m_doc->FindFontStyle(name) : nullptr;
  if (style == nullptr) return 0;
  m_doc->SelectRecordInViews(style->id);
  if (style->rgbFontNumber != 0) ApplyFontStyle(*style, false);
  return 1;
}

namespace {
int DragKindOf(int kind) {
  switch (kind) {
    case kAssetFonts: return kDragFont;
    case kAssetMessages: return kDragMessage;
    case kAssetPictures: return kDragPicture;
    case kAssetTaviskStills: return kDragTavisk;
    default: return 0;
  }
}
}  // namespace

// Prepares a drag: a lookup that finds the record again when it is dropped, the text for other
// windows and the allowed effects. The id is the record's key for fonts, messages and pictures,
// but the list index for a Tavisk still. The lookup searches by that number at each call instead
// of holding a record pointer, which a reload during the drag could make stale.
void BrowserFrameWidget::StartDrag(QWidget* source, int kind, int32_t recordId, int presentation) {
  CBrowserDoc* doc = m_doc.get();
  std::function<void*(int32_t)> lookup;
  DragAssetText text;
  switch (kind) {
    case kAssetFonts:
      lookup = [doc](int32_t id) -> void* { return doc->GetFontStyleAt(doc->FindFontStyleIndexById(id)); };
      if (const FontStyleRecord* r = doc->GetFontStyleAt(doc->FindFontStyleIndexById(recordId))) text = {r->styleName, doc->GetFontDSN()};
      break;
    case kAssetMessages:
    case kAssetPictures: {
      const bool messages = kind == kAssetMessages;
      if (messages)
        lookup = [doc](int32_t id) -> void* { return doc->GetMessageAt(doc->FindMessageIndexById(id)); };
      else
        lookup = [doc](int32_t id) -> void* { return doc->GetBitmapAt(doc->FindBitmapIndexById(id)); };
      const AssetFileRecord* r = messages ? static_cast<const AssetFileRecord*>(doc->GetMessageAt(doc->FindMessageIndexById(recordId)))
                                          : doc->GetBitmapAt(doc->FindBitmapIndexById(recordId));
      if (r == nullptr) break;
      // The icons and the report drag only a record whose file is there.
      if (presentation != 2 && r->fileState != FileExists) return;
      text = {r->title, r->pathAndFile};
      break;
    }
    case kAssetTaviskStills: {
      // Only a still the store holds (state 1) is dragged.
      const TaviskRecord* still = doc->taviskStills.GetAt(recordId);
      if (still == nullptr || still->state != 1) return;
      lookup = [doc](int32_t index) -> void* { return doc->taviskStills.GetAt(index); };
      text = {still->texts[1], "Tavisk"};
      break;
    }
    default: return;
  }
  // A view passes a negative key when no record lies under the press. Such a drag is not started.
  if (recordId < 0) return;
  StartRecordDrag(source, DragKindOf(kind), m_frameSerial, recordId, std::move(lookup), text,
                  AllowedDropEffects(kind, presentation));
}

// Loads an RGB font from the database of the browser a drag came from. The source is found by
// serial, so a browser closed in the meantime gives null, as does a database that is not open or a
// failed load. The caller owns the returned font and must call Release on it.
BitmapFontRecord* BrowserFrameWidget::ReadSourceRgbFont(uint32_t sourceFrame, int32_t number) {
  const auto& frames = Frames();
  const auto source = std::find_if(frames.begin(), frames.end(),
                                   [sourceFrame](const BrowserFrameWidget* f) { return f->FrameSerial() == sourceFrame; });
  if (source == frames.end()) return nullptr;
  CBrowserBitmapFontDatabase& database = (*source)->Document().BitmapFontDatabase();
  if (!database.IsOpen()) return nullptr;
  auto* font = new BitmapFontRecord();
  bool loaded = false;
  {
    // The lock covers the read alone; the braces end it before the result is judged or the font
    // released.
    CBrowserLock lock;
    loaded = database.LoadBitmapFontChars(*font, number);
  }
  if (loaded) return font;
  font->Release();
  return nullptr;
}

// Answers the drop target's notices; a nonzero result means the notice was handled. The pointers
// in lParam are read during the call and not kept, and what they show is copied before it is
// stored.
LRESULT BrowserFrameWidget::OnDropNotice(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kMsgPictureFileDropped && lParam != 0) {
    const std::string& path = *reinterpret_cast<const std::string*>(lParam);
    if (!AddPictureFile(*m_doc, path, false)) return 0;
    // Set for each file added and tested once when the drop ends: five pictures give five
    // additions but a single sort of the list.
    m_picturesDropped = true;
    return 1;
  }
  if (message == kMsgPictureDrop) {
    // The end of a file drop reloads the pictures once.
    if (wParam == 0 && m_picturesDropped) {
      m_picturesDropped = false;
      m_doc->SortBitmaps(m_doc->ascending);
    }
    return 1;
  }
  if (message == kMsgMorventFontDropped && lParam != 0) {
    // A Morvent font file becomes a new style of this browser.
    const std::string& path = *reinterpret_cast<const std::string*>(lParam);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The wait cursor is set around this call because the font file is read here. The answer below
    // is 0 whether or not a style came of it.
    AddMorventFontStyle(*m_doc, path, m_fontStyles->StyleDocument(), m_fontStyles->SceneDocument());
    QApplication::restoreOverrideCursor();
    return 0;
  }
  if (message != kMsgAssetDropped || lParam == 0) return 0;
  const auto& dropped = *reinterpret_cast<const BrowserDropRecord*>(lParam);
  switch (dropped.kind) {
    case kDragFont: {
      // The record belongs to the source browser, so a copy is changed and stored. Its id is
      // cleared because ids count within one database, and 0 marks the copy as a new record.
      FontStyleRecord copy = *static_cast<const FontStyleRecord*>(dropped.record);
      copy.id = 0;
      // Without an RGB font the style is complete in itself and can be stored straight away.
      if (copy.rgbFontNumber == 0) {
        m_doc->AddFontStyle(&copy, false, nullptr);
        return 1;
      }
      // An RGB font's characters come along: read from the source browser's database, stored here
      // under a number of this database.
      BitmapFontRecord* font = ReadSourceRgbFont(dropped.sourceFrame, copy.rgbFontNumber);
      if (font == nullptr) {
        AskUser("The RGB font of \"" + copy.styleName + "\" cannot be read from its data source.", "Kesto",
                MB_OK | MB_ICONWARNING);
        return 0;
      }
      // The old number is valid only in the source's database, so it is cleared and the font
      // itself is passed along. The Release below gives up the reference that ReadSourceRgbFont
      // handed over.
      copy.rgbFontNumber = 0;
      m_doc->AddFontStyle(&copy, false, font);
      font->Release();
      return 1;
    }
    case kDragMessage: {
      MessageRecord copy = *static_cast<const MessageRecord*>(dropped.record);
      copy.id = 0;
      m_doc->AddMessageRecord(&copy, false, true);
      return 1;
    }
    case kDragPicture: {
      BitmapRecord copy = *static_cast<const BitmapRecord*>(dropped.record);
      copy.id = 0;
      m_doc->AddBitmapRecord(&copy, false, true);
      return 1;
    }
    default: return 0;
  }
}

// Fills in the callbacks the caller left empty, creates document and frame, and puts them into the
// MDI area. A callback that was given is kept. The defaults must be set before the hosts are moved
// into the document and the frame. Null is returned if the document cannot start, before any frame
// exists.
QMdiSubWindow* OpenBrowserWindow(QMdiArea& area, BrowserDocHost host, BrowserFrameHost frameHost) {
  const int restoring = host.restoringBrowserNumber ? host.restoringBrowserNumber() : -1;
  // The records' information dialogs are the program's modal widgets.
  InstallRecordInformationDialogs();
  InstallRgbFontDialogs();
  // The Tavisk lists come from the still store and the recorder the engine's settings name, and their
  // kinds are offered while the engine has the still browser or the clip player switched on.
  if (!host.taviskQuery)
    host.taviskQuery = [](bool stills, CTaviskList& list, const CBrowserSearchCriteria& criteria) {
      return QueryTaviskFiles(list, criteria, stills);
    };
  // The Quantel pages are searched through the store's own search dialog, as the import does.
  if (!host.quantelSearch)
    host.quantelSearch = [](QuantelFilterParms& filter) {
      CFTPSearchDlg search;
      search.title = filter.title;
      search.author = filter.owner;
      search.category = filter.category;
      // A date of 0 means that none was chosen. It is turned into the dialog's separate flag here
      // and back into 0 after OK; on cancel the filter is left as it was.
      if (filter.date > 0) {
        search.date = std::time_t(filter.date);
        search.dateSet = true;
      }
      if (search.DoModal() != IDOK) return false;
      filter.title = search.title;
      filter.owner = search.author;
      filter.category = search.category;
      filter.date = search.dateSet ? int64_t(search.date) : 0;
      return true;
    };
  // One modeless search dialog of the document at a time.
  if (!host.openSearchDialog) {
    // The three callbacks share one QPointer. It becomes null by itself when the dialog is
    // deleted, so focusing finds nothing to raise and closing deletes null, which does nothing.
    auto dialog = std::make_shared<QPointer<BrowserSearchDialog>>();
    host.openSearchDialog = [dialog](CBrowserDoc& doc, int kind) {
      *dialog = new BrowserSearchDialog(doc, kind);
      (*dialog)->show();
      return true;
    };
    host.focusSearchDialog = [dialog] {
      if (*dialog) {
        (*dialog)->raise();
        (*dialog)->activateWindow();
      }
    };
    host.closeSearchDialog = [dialog] { delete dialog->data(); };
  }
  if (!frameHost.selectDataSources)
    frameHost.selectDataSources = [](std::string& font, std::string& message) {
      return SelectBrowserDataSources(font, message);
    };
  if (!frameHost.taviskBrowserEnabled) frameHost.taviskBrowserEnabled = [] { return CTaviskFile::EnableBrowser(); };
  if (!frameHost.taviskClipsEnabled) frameHost.taviskClipsEnabled = [] { return CTaviskFile::EnableDDR(); };
  auto doc = std::make_unique<CBrowserDoc>(std::move(host));
  if (!doc->OnNewDocument()) return nullptr;
  // The frame and its views read the section of the window being restored.
  const int before = RestoringBrowser();
  // The frame's constructor asks RestoringBrowser for its section, so the number is set just
  // around its creation. The earlier value is put back, which keeps nested or later openings from
  // reading this window's layout.
  if (restoring > 0) SetRestoringBrowser(restoring);
  auto* frame = new BrowserFrameWidget(std::move(doc), nullptr, std::move(frameHost));
  SetRestoringBrowser(before);
  QMdiSubWindow* window = area.addSubWindow(frame);
  window->setAttribute(Qt::WA_DeleteOnClose);
  // The frame is the connection's context, so the connection ends with it and the lambda is not
  // called on a destroyed frame. Activating any other subwindow, or none, makes this frame
  // inactive.
  QObject::connect(&area, &QMdiArea::subWindowActivated, frame,
                   [frame, window](QMdiSubWindow* active) { frame->SetFrameActive(active == window); });
  window->setWindowTitle(QString::fromStdString(frame->Document().GetTitle()));
  // A new browser window's place: (4, 3), 130 by 390.
  window->setGeometry(4, 3, 130, 390);
  if (restoring > 0) {
    if (const std::optional<StoredPlacement> place = LoadPlacementRecord(BrowserLayoutSection(restoring))) {
      PlaceFromScreen(window, place->rect);
      // A window stored as hidden is placed but not shown; the caller still gets it and can show
      // it later.
      if (place->showCommand == kShowHidden) return window;
    }
  }
  window->show();
  return window;
}

// Asks for the slots' pictures in the background; they return as kMsgThumbnailReady to the handler
// set in the constructor. Without a font set, hub or receiver there is nowhere to read from or to
// answer, so nothing is asked.
void BrowserFrameWidget::RequestMorventThumbnails() {
  const CMorventFontSet* set = GetMorventFontSet();
  MessageHub* hub = GetMessageHub();
  if (set == nullptr || hub == nullptr || m_receiver == 0) return;
  const ReceiverId receiver = m_receiver;
  // The callback captures the hub and the receiver's number, not the frame, so it touches none of
  // the frame's members whenever it runs. The picture's block is moved into the message, which
  // carries it to the handler.
  m_morventList.RequestThumbnails(*set, [hub, receiver](WPARAM image, LPARAM param, ParamBlock picture) {
    hub->Post(receiver, kMsgThumbnailReady, image, param, std::move(picture));
  });
}

}  // namespace kesto
