#pragma once
// A browser window: the browser document with its icon grids of font styles, messages, pictures, Tavisk
// stills and clips, Morvent fonts and Quantel images, one shown at a time, under the toolbars "Browser
// Commands" and "Browser Assets" and the "&Browser" menu. It answers the browser's private messages:
// the layout restore (0x4AE), the record file states (0x472, 0x473, and the watchers' 0x7F5, 0x7F6) and
// the font look-ups by hot key, GUID and name (0x7ED, 0x7EF, 0x7F4).

#include <QMainWindow>
#include <functional>
#include <memory>
#include <vector>

#include "browser/BrowserAssetAdding.h"
#include "browser/BrowserAssetViews.h"
#include "browser/BrowserDoc.h"
#include "browser/BrowserIconList.h"
#include "browser/QuantelThumbnails.h"
#include "browser/BrowserIconTextList.h"
#include "browser/BrowserTextView.h"
#include "browser/BrowserDragDrop.h"
#include "browser/BrowserFontStyles.h"
#include "browser/BrowserFontViews.h"
#include "browser/BrowserLayout.h"
#include "platform/Sync.h"

class BitmapFontRecord;
class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QStackedWidget;
class QToolBar;

namespace kesto {

class CCmdTarget;
class IconTextListWidget;
class ReportViewWidget;

class IconGridWidget;

// The browser's private window messages.
enum BrowserFrameMessage : UINT {
  kMsgRestoreBrowserLayout = 0x4AE,  // wParam, lParam: non-zero to restore the toolbars too
  kMsgMessageFileState = 0x472,  // wParam the record's index, lParam non-zero when its file is there
  kMsgPictureFileState = 0x473,
  kMsgFontByHotKey = 0x7ED,  // wParam the hot-key text, lParam none or a FontStyleRecord** to fill
  kMsgFontByGuid = 0x7EF,  // wParam the address of a 16-byte style GUID
  kMsgFontByName = 0x7F4,  // wParam the style or font name
};

// The commands of the frame (menu 130 and its toolbars).
enum BrowserFrameCommand : UINT {
  kCmdSearchBrowser = 32812,
  kCmdTextView = 32806,
  kCmdIconView = 32808,
  kCmdIconTextView = 32810,
  kCmdSortAscending = 32992,
  kCmdSortDescending = 32993,
  kCmdSaveToDatabase = 32987,
  kCmdSelectDatabase = 33008,
  kCmdShowFonts = 32999,
  kCmdShowMessages = 33003,
  kCmdShowPictures = 33005,
  kCmdShowTaviskStills = 33150,
  kCmdShowTaviskClips = 33148,
  kCmdShowMorvent = 33282,
  kCmdShowQuantel = 33154,
  kCmdSceneSave = 57603,  // forwarded to the active scene document
  kCmdSceneSaveAs = 57604,
  kCmdPrint = 57607,  // the report shown, through the print dialog
  kCmdPrintDirect = 57608,  // the same on the default printer
  kCmdPrintPreview = 57609,
  kCmdPaste = 32853,  // the shell files of the clipboard into the messages or pictures shown
  kCmdCommandsBar = 0xE804,  // the toolbars shown and hidden by their control ids
  kCmdAssetsBar = 0xE805,
};

// What the program around the frame provides; every member may be left empty.
struct BrowserFrameHost {
  // The Tavisk still browser and the Tavisk clip browser are switched on.
  std::function<bool()> taviskBrowserEnabled;
  std::function<bool()> taviskClipsEnabled;
  // Readies a font style and, with the flag, copies it into the scene and properties documents; the
  // style's RGB font or none (the frame's own ApplyFontStyle when empty).
  std::function<BitmapFontRecord*(FontStyleRecord& record, bool applyToDocuments)> applyFontStyle;
  // The documents and the canvas the frame's ApplyFontStyle works on.
  FontApplyHost fontApply;
  // After a font style took the current style ("&Update"): the canvas clears its pending new-style
  // mark and applies the style to its scene.
  std::function<void(const FontStyleRecord& record)> applyStyleToCanvas;
  // "&Custom Font Editor" without a current style: the main window's font editor.
  std::function<void()> openMainFontEditor;
  // The data-source selection dialog pre-filled with the two names; true on OK with the chosen ones.
  std::function<bool(std::string& font, std::string& message)> selectDataSources;
  // "Save to database" of the kind shown.
  std::function<void(CBrowserDoc& doc, int kind)> saveToDatabase;
  // The still menu's "Update": the Tavisk export over the canvas view of the open scene document.
  std::function<void()> exportToTavisk;
  // A key of the program's accelerator table while the active scene document has a canvas view: with
  // `run` false only asks whether the key is one; with true sends it to that canvas view. True when it
  // is (was taken).
  std::function<bool(QKeyCombination keys, bool run)> canvasAccelerator;
  // The work stored as messages: the active scene, its canvas capture and texts (nothing is stored
  // while its members are empty).
  MessageStoreHost messageStore;
  // Pictures, Tavisk stills and Quantel images brought onto the canvas.
  CanvasImportHost canvasImport;
  // A message handed to the main window (0x465); the application's main frame when empty.
  std::function<LRESULT(int32_t number, const std::string& path)> openMessage;
};

class BrowserFrameWidget : public QMainWindow, public CBrowserFrameLink, public CBrowserDocView {
public:
  // Takes a document that opened its sources.
  BrowserFrameWidget(std::unique_ptr<CBrowserDoc> doc, QWidget* parent = nullptr, BrowserFrameHost host = {});
  ~BrowserFrameWidget() override;
  // Shows a font style in the browser: the style with this 16-byte GUID, or the style (or Morvent
  // font) of this name, selected in the views. True when one was found (messages 0x7EF and 0x7F4;
  // the main frame asks so when a text window's style or a read message's font becomes current).
  bool ShowFontStyleByGuid(const uint8_t* guid);
  bool ShowFontStyleByName(const char* name);

  // Every browser frame alive, in creation order.
  static const std::vector<BrowserFrameWidget*>& LiveFrames();
  static bool IsLive(const BrowserFrameWidget* frame);

  CBrowserDoc& Document() { return *m_doc; }
  IconGridWidget* Grid(int kind) const;
  IconGridWidget* ActiveGrid() const { return Grid(m_kind); }
  // The icon-and-text list of a kind (fonts, messages, pictures), none for the others.
  IconTextListWidget* Rows(int kind) const;
  // The list widget shown now: the rows, or none while the icons are shown.
  IconTextListWidget* ActiveRows() const { return m_presentation == 2 ? Rows(m_kind) : nullptr; }
  ReportViewWidget* Report(int kind) const;
  // The browser's number in the drags of this process.
  uint32_t FrameSerial() const { return m_frameSerial; }
  // A drop target's notice: a record of another browser copied into this one, dropped picture files added.
  LRESULT OnDropNotice(UINT message, WPARAM wParam, LPARAM lParam);
  // Starts the drag of a record of the kind's list from the widget of a presentation (0 report, 1 icons,
  // 2 icons and text); Tavisk stills go by their index in the still list.
  void StartDrag(QWidget* source, int kind, int32_t recordId, int presentation);
  ReportViewWidget* ActiveReport() const { return m_presentation == 0 ? Report(m_kind) : nullptr; }
  QToolBar* CommandsBar() const { return m_commands; }
  QToolBar* AssetsBar() const { return m_assets; }
  QMenu* BrowserMenu() const { return m_menu; }
  QAction* Action(UINT command) const;
  // Shows a kind (an asset command: nothing when the kind is shown already or its command is disabled).
  void SetAssetType(int kind);
  void SetIconSize(int hint);
  int IconSizeHint() const { return m_sizeHint; }
  int Presentation() const { return m_presentation; }
  // The kind, presentation and icon size of a saved layout; writes this window's layout under its number.
  void ApplyLayout(const BrowserLayout& layout);
  void SaveLayout(int number) const;
  // Ctrl+Tab: the next kind this window shows.
  void CycleAssetType();
  // A command of the frame; false when it is not the frame's or is disabled.
  bool OnCommand(UINT command);
  // The commands the main window routes to the active browser window (printing the report shown).
  CCmdTarget& MainCommands() { return *m_mainCommands; }
  // The update rules of menu 130: whether the command is enabled and checked.
  bool CommandEnabled(UINT command) const;
  bool CommandChecked(UINT command) const;
  // Applies the update rules to the actions.
  void UpdateCommands();
  // Shell files dropped on the messages or pictures shown, or pasted: every usable one is added.
  void AddDroppedFiles(const std::vector<std::string>& files);
  // The local files the clipboard holds.
  static std::vector<std::string> ClipboardFiles();
  // The frame's messages, as other windows send them.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Switches the font or the message (and picture) source to the name when it differs; the sort order
  // is the "Sort A-Z" button's.
  void SwitchFontSource(const std::string& name);
  void SwitchMessageSource(const std::string& name);
  // Sends "Load from database" to the active view.
  void ReloadActiveView();
  // Font styles applied to the work (the host's hook when it has one).
  BitmapFontRecord* ApplyFontStyle(FontStyleRecord& record, bool applyToDocuments);
  CBrowserFontStyles& FontStyles() { return *m_fontStyles; }
  // The font style the font view shown acts on: the report's first selected row, the rows' current
  // item or the grid's current record.
  FontStyleRecord* CurrentFontStyle() const;
  // The last system error in a warning box titled "Browser Error", after the context when given.
  static void ShowBrowserError(const std::string& context);
  // The frame became the active MDI child or stopped being it: the document is told the kind while it
  // is active and 100 while it is not.
  void SetFrameActive(bool active);
  // The main frame's note of whether the selected scene node is a picture with its file there.
  void SetSelectedImageExists(bool exists) { m_selectedImageExists = exists; }
  // The toolbars' docking, places and visibility under the layout's name; applied only when saved.
  void SaveBarState(const std::string& name) const;
  bool LoadBarState(const std::string& name);
  // Whether a dock side's bars changed size since the last call (the heights of the top and bottom
  // sides, the widths of the left and right ones); the toolbars' floating states are noted either way.
  bool DockBarsChanged();
  // The two events every browser frame holds while it exists.
  HANDLE TaviskOnlineEvent() const { return m_taviskOnline; }
  HANDLE StopTaviskOnlineCheckEvent() const { return m_stopTaviskOnlineCheck; }

  // CBrowserFrameLink
  int AssetType() const override { return m_kind; }
  // Where the message and picture lists' file notices go.
  ReceiverId NotifyWindow() const override { return m_receiver; }
  void SendToActiveView(UINT command) override;
  void SetWindowTitle(const std::string& title) override;
  // CBrowserDocView
  void OnUpdate(CBrowserDoc* doc, int hint, void* object) override;

protected:
  void changeEvent(QEvent* event) override;
  // The frame's keys, seen before the frame's widgets get them: accelerators go to the canvas view,
  // the grid's keys reach the grid from every widget of the frame, Delete goes to the grid's list.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // The Morvent slots that show a font but no picture get their thumbnails, posted back to this window.
  void RequestMorventThumbnails();
  void AddCommand(QToolBar* bar, UINT command, const char* text, const char* tip, bool checkable);
  void ShowKind(int kind);
  // Print, print direct and print preview of the report shown; false without one.
  bool PrintActiveReport(UINT command);
  void ApplyPresentation();
  bool KindHasPresentation(int kind, int presentation) const;
  // A watched message (0x7F5) or picture (0x7F6) file changed: its record's state, its cell repainted.
  LRESULT OnFileNotice(UINT message, WPARAM id, LPARAM action);
  LRESULT OnFileState(bool pictures, int index, bool present);
  LRESULT OnRestore(WPARAM wParam, LPARAM lParam);
  LRESULT OnFontByHotKey(const char* text, FontStyleRecord** found);
  // The RGB font of a dragged style, read from the database of the browser the drag came from; none
  // when that browser is gone or the font cannot be read. The caller releases it.
  BitmapFontRecord* ReadSourceRgbFont(uint32_t sourceFrame, int32_t number);
  // The font kind's selection, menus and commands on its grid, rows and report.
  void InstallFontViews();
  // The message and picture kinds' selection, menus and commands on their grids, rows and reports.
  void InstallAssetViews();
  void InstallTaviskMenus();
  // The record of the message or picture view shown that a command acts on: the grid's current
  // record, the rows' selected item, the report's current record (or, for "Load from database" and
  // without one, its first selected row); -1 for none.
  int CurrentAssetIndex(int kind, FontMenuSite site, bool load) const;
  std::vector<int> SelectedAssetIndexes(int kind, FontMenuSite site) const;
  void RunAssetCommand(int kind, UINT command, FontMenuSite site);
  // "Load from database" of the kind shown when it is not fonts.
  void LoadActiveRecord();

  std::unique_ptr<CBrowserDoc> m_doc;
  BrowserFrameHost m_host;
  std::unique_ptr<CBrowserFontStyles> m_fontStyles;
  FontCommandHost m_fontCommands;
  AssetCommandHost m_assetCommands;
  ReceiverId m_receiver = 0;
  CBrowserFontIconList m_fontList;
  CBrowserMessageIconList m_messageList;
  CBrowserPictureIconList m_pictureList;
  CBrowserTaviskIconList m_stillsList;
  CBrowserTaviskClipIconList m_clipsList;
  CBrowserQuantelIconList m_quantelList;
  CBrowserMorventIconList m_morventList;
  // The open "Browse For Morvent Fonts" window, at most one (it deletes itself when closed).
  class MorventFontBrowseWidget* m_morventBrowse = nullptr;
  void OpenMorventFontBrowse();
  // The Morvent slots' menu, commands and drag.
  void InstallMorventSlots();
  // A slot's hot key text ("Alt + 1" ...): that filled slot is applied; false otherwise.
  bool ApplyMorventHotKey(const std::string& text);
  std::unique_ptr<CBrowserIconView> m_iconView;
  // The icon-and-text rows of fonts, messages and pictures.
  CBrowserFontIconTextList m_fontRows;
  CBrowserMessageIconTextList m_messageRows;
  CBrowserPictureIconTextList m_pictureRows;
  IconTextListWidget* m_rows[3] = {};
  // The reports of fonts, messages and pictures.
  CBrowserFontTextView m_fontReport;
  CBrowserMessageTextView m_messageReport;
  CBrowserBitmapTextView m_pictureReport;
  ReportViewWidget* m_reports[3] = {};
  // Drops on the views: records of the active kind from other browsers, picture files of the desktop.
  std::shared_ptr<CBrowserBitmapAssetDropTarget> m_dropTarget;
  uint32_t m_frameSerial = 0;
  bool m_picturesDropped = false;
  QToolBar* m_commands = nullptr;
  QToolBar* m_assets = nullptr;
  QMenu* m_menu = nullptr;
  QStackedWidget* m_stack = nullptr;
  IconGridWidget* m_grids[7] = {};
  std::vector<std::pair<UINT, QAction*>> m_actions;
  std::unique_ptr<CCmdTarget> m_mainCommands;
  int m_kind = kAssetFonts;
  int m_presentation = 1;
  int m_sizeHint = kHintMediumIcons;
  std::string m_layoutKey;
  bool m_restored = false;
  bool m_selectedImageExists = false;
  bool m_active = false;
  int m_dockSizes[4] = {-1, -1, -1, -1};
  bool m_barFloating[2] = {};
  HANDLE m_taviskOnline = INVALID_HANDLE_VALUE;
  HANDLE m_stopTaviskOnlineCheck = INVALID_HANDLE_VALUE;
};

// Makes a browser document over `host` and, when it opens its sources, a browser window for it in the
// area, restored from the saved layout of the window being restored; none when the document refused
// (it said why).
QMdiSubWindow* OpenBrowserWindow(QMdiArea& area, BrowserDocHost host, BrowserFrameHost frameHost = {});

}  // namespace kesto
