#pragma once
// The browser document: one browser window's connections to the asset data sources, the record lists
// its views show, the search of each asset kind and the lists of the outside servers (Tavisk stills
// and clips, Quantel images, Morvent fonts). It opens its sources when it is created, reloads lists on
// request and tells its views what changed through update hints. The font-style list and the font
// databases are used under the browser lock (assets_db/BrowserLock.h).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets_db/AssetLists.h"
#include "assets_db/BrowserDatabase.h"
#include "assets_db/BrowserSearchCriteria.h"
#include "interchange/QuantelFTPFile.h"
#include "platform/MessageHub.h"

namespace kesto {

class CBrowserDoc;
class Paths;

// The update hints the document sends its views; the hint's object is the list or record named.
enum BrowserHint : int {
  kHintFontStylesLoaded = 2024,
  kHintMessagesLoaded = 2025,
  kHintSelectRecord = 2029,  // the object points at the record's ID (an int32_t)
  kHintPicturesLoaded = 2030,
  kHintServerListLoaded = 2031,  // a Tavisk or Quantel list
  kHintClearSelection = 2033,
};

// The asset kinds of a browser frame.
enum BrowserAssetKind : int {
  kAssetFonts = 0,
  kAssetMessages = 1,
  kAssetPictures = 3,
  kAssetTaviskStills = 4,
  kAssetTaviskClips = 5,
  kAssetMorvent = 6,
  kAssetQuantel = 7,
  kAssetInactive = 100,  // passed by a frame while it is not the active one
};

// The commands the document answers or passes on.
constexpr UINT kCmdRefreshDatabase = 33216;  // "&Refresh database"
constexpr UINT kCmdLoadFromDatabase = 32988;  // "Load &from database"

// A view of the document.
class CBrowserDocView {
public:
  virtual ~CBrowserDocView() = default;
  virtual void OnUpdate(CBrowserDoc* doc, int hint, void* object) = 0;
};

// The browser frame as the document sees it.
class CBrowserFrameLink {
public:
  virtual ~CBrowserFrameLink() = default;
  virtual int AssetType() const = 0;
  // The window the lists' file notices go to.
  virtual ReceiverId NotifyWindow() const = 0;
  // Sends a command to the frame's active view.
  virtual void SendToActiveView(UINT command) = 0;
  virtual void SetWindowTitle(const std::string& title) = 0;
};

// What the program around the document provides; every member may be left empty.
struct BrowserDocHost {
  // The number of the saved browser window the main frame restores, -1 when none.
  std::function<int()> restoringBrowserNumber;
  // The font and message data-source preferences ("Browser" when not given).
  std::function<std::string()> fontPreference;
  std::function<std::string()> messagePreference;
  // Whether the application's window lock is set.
  std::function<bool()> windowLocked;
  // The Tavisk query into the stills or the clips list with the criteria; false on failure (it reports
  // its own failures).
  std::function<bool(bool stills, CTaviskList& list, const CBrowserSearchCriteria& criteria)> taviskQuery;
  // The modeless search dialog of a kind, opened on the document and that kind's criteria; false when
  // none could be made. `focus` brings an open one forward; `close` destroys it.
  std::function<bool(CBrowserDoc& doc, int kind)> openSearchDialog;
  std::function<void()> focusSearchDialog;
  std::function<void()> closeSearchDialog;
  // The modal Quantel search: edits the filter, true on OK.
  std::function<bool(QuantelFilterParms& filter)> quantelSearch;
  // Save and Save As of the active scene document; nothing when none is open.
  std::function<void()> fileSave;
  std::function<void()> fileSaveAs;
  // The wait cursor around long steps.
  std::function<void(bool on)> waitCursor;
  // A picture's thumbnail (the program's thumbnail maker when empty).
  std::function<bool(CDib* out, const std::string& path)> makeThumbnail;
  // The external font editor takes the RGB font of the source; false when it does not.
  std::function<bool(const std::string& source, int32_t fontNumber)> openInFontEditor;
  // The RGB font editor, modal, on a font of this document for the style.
  std::function<void(CBrowserDoc& doc, int32_t fontNumber, FontStyleRecord& style)> rgbFontEditor;
  // The folders whose files a record's deletion may remove (the main frame's messages and images
  // folders when empty), and how stored paths map to files here.
  std::function<std::vector<std::string>()> assetFolders;
  std::function<const Paths*()> storedPaths;
  // The main window kept above the picture dialog while it runs.
  std::function<void(bool on)> mainWindowTopMost;
  // The folder of "rgba.bmp", ending in a separator (the program's folder when empty).
  std::function<std::string()> programFolder;
  // A picture's size in pixels, possibly fractional; false when it cannot be read (the imaging
  // library's when empty).
  std::function<bool(const std::string& path, double& width, double& height)> pictureSize;
};

// The Tavisk server: no state of its own.
class CTaviskDatabase {};

// The Quantel still store, browsed one page at a time.
class CQuantelDatabase {
public:
  // Fills the list with the page at the start index; the filter may be absent. Failures are shown.
  bool QueryFiles(CTaviskList& list, const QuantelFilterParms* filter);
  // Moves the start index by direction pages, never below 0; returns it.
  int StepPage(int direction);
  int StartIndex() const { return m_start; }
  void SetStartIndex(int index) { m_start = index; }
  int PageSize() const { return m_pageSize; }
  const std::string& Name() const { return m_name; }
  // The client each query makes (the store the settings name when empty).
  std::function<std::unique_ptr<CQuantelFTPFile>()> makeClient;
  // The main window's status text.
  std::function<void(const std::string&)> status;

private:
  int m_start = -1;
  int m_pageSize = 15;
  std::string m_name;
};

class CBrowserDoc {
public:
  static constexpr int kMorventSlots = 16;

  explicit CBrowserDoc(BrowserDocHost host = {});
  ~CBrowserDoc();
  CBrowserDoc(const CBrowserDoc&) = delete;
  CBrowserDoc& operator=(const CBrowserDoc&) = delete;

  // ---- creation and data sources ----
  // Opens the three sources (from the saved layout of the window being restored, else the preferences)
  // and loads fonts, messages and pictures. False, after naming the invalid sources, when one cannot
  // be opened; then everything opened is closed again.
  bool OnNewDocument();
  // Opens the sources a saved layout section names ("FontDSN", "MessageDSN", "BitmapDSN"); each flag
  // tells whether its source opened.
  void OpenDataSourcesFromLayout(const std::string& section, bool& fontOk, bool& messageOk, bool& pictureOk);
  void SetFontDataSource(const std::string& name, bool ascending);
  void SetMessageDataSource(const std::string& name, bool ascending);
  void SetPictureDataSource(const std::string& name, bool ascending);
  const std::string& GetFontDSN() const { return m_fontDatabase.DataSourceName(); }
  const std::string& GetMessageDSN() const { return m_messageDatabase.DataSourceName(); }
  const std::string& GetBitmapDSN() const { return m_pictureDatabase.DataSourceName(); }
  // The font database when its source is exactly `name` and it is open.
  CBrowserFontDatabase* GetFontDatabaseIfOpen(const std::string& name);

  // ---- views and frame ----
  void AddView(CBrowserDocView* view);
  void RemoveView(CBrowserDocView* view);
  void UpdateAllViews(int hint, void* object);
  // A document with a frame is a browser window's: it is listed among the open documents until its
  // frame goes.
  void SetFrame(CBrowserFrameLink* frame);
  // The first browser window's document, or none; call with the browser lock held.
  static CBrowserDoc* FirstOpenDocument();
  // True when a browser window's document has the name as its font or its message source, in any case.
  static bool IsDataSourceInUse(const std::string& name);
  // The hooks through which the parts below the browser reach FirstOpenDocument().
  static void InstallOpenDocumentHooks();
  CBrowserFrameLink* GetBrowserFrame() const { return m_frame; }

  // ---- reloads, each followed by its hint ----
  void SearchFontStyles();
  void SortFontStyles(bool ascending);
  void SearchMessages();
  void SortMessages(bool ascending);
  void SearchBitmaps();
  void SortBitmaps(bool ascending);
  void RefreshTavisk(bool stills);
  void LoadTaviskOnce(bool stills);
  void LoadQuantelOnce();
  // Page Up (33), Page Down (34), End (35) and Home (36) of the Quantel view.
  void QuantelPage(int key);
  void SelectRecordInViews(int32_t id);
  void ClearSelectionInViews();
  void OnRefreshDatabase();
  void OnFileSave();
  void OnFileSaveAs();

  // ---- look-ups on the font-style list (no lock taken) ----
  FontStyleRecord* FindFontStyleByHotKey(const std::string& text) const;
  FontStyleRecord* FindFontStyle(const std::string& name) const;
  FontStyleRecord* FindFontStyleByGuid(const uint8_t* guid) const;

  // ---- record operations (user-interface thread; records point into the lists) ----
  // True only when the information dialog was confirmed.
  bool EditFontStyle(FontStyleRecord* record, bool forceInformation, bool allowExternalEditor);
  void SaveFontStyle(FontStyleRecord* record);
  void DeleteFontStyle(FontStyleRecord* record, bool reload, bool ask);
  void AddFontStyle(FontStyleRecord* record, bool showDialog, BitmapFontRecord* rgbFont);
  FontStyleRecord* GetFontStyleAt(int index) const { return fontStyles.GetAt(index); }
  int FindFontStyleIndexById(int id) const;
  bool EditMessageRecord(MessageRecord* record);
  void UpdateMessageRecord(MessageRecord* record);
  void DeleteMessageRecord(MessageRecord* record, bool reload, bool ask);
  void AddMessageRecord(MessageRecord* record, bool showDialog, bool reload);
  void AddMessageRecordAndReload(MessageRecord* record);
  void RemoveMessageRecordsForFile(const MessageRecord* sample);
  bool TakeOverMessageRecord(const std::string& pathAndFile, MessageRecord* target);
  MessageRecord* GetMessageAt(int index) const { return messages.GetAt(index); }
  int FindMessageIndexById(int id) const;
  void SetMessageFileState(int index, bool present);
  bool EditBitmapRecord(BitmapRecord* record);
  void UpdateBitmapRecord(BitmapRecord* record);
  void DeleteBitmapRecord(BitmapRecord* record, bool reload, bool ask);
  void AddBitmapRecord(BitmapRecord* record, bool showDialog, bool reload);
  BitmapRecord* GetBitmapAt(int index) const { return pictures.GetAt(index); }
  int FindBitmapIndexById(int id) const;
  void SetBitmapFileState(int index, bool present);
  // The folders a record's file may be deleted from.
  std::vector<std::string> AssetFolders() const;
  const Paths* StoredPaths() const;

  // ---- RGB bitmap fonts (every table access under the browser lock) ----
  // "&Create RGB Font": a new style with a new font whose 'A' is the placeholder picture.
  void CreateRGBFont();
  // "&Import RGB Font": the style's font refilled from a folder of pictures named by character code.
  void ImportRGBFontFolder(FontStyleRecord* style);
  // "&Add/Modify Char...": the character dialog, then SetRGBCharacter with the question.
  void AddRGBCharacter(void* parent, int fontNumber);
  // False when nothing changed (the operator declined replacing, or the table refused).
  bool SetRGBCharacter(char code, const std::string& path, int fontNumber, bool ask);
  void DeleteRGBCharacter(char code, int fontNumber);
  bool LoadBitmapFont(BitmapFontRecord* target, int fontNumber);
  // Readies an RGB style for use: its font loaded into target, named and sized by its 'A' picture.
  void PrepareRGBFontStyle(BitmapFontRecord* target, FontStyleRecord* style);
  // "%srgba.bmp" with the program folder.
  std::string PlaceholderPicture() const;

  // ---- other services ----
  // Duplicate style GUIDs get new values (stored), and styles with an RGB font take the font's "A" as
  // their large thumbnail.
  void FixFontStyleGuids();
  void InitMorventFontSlots();
  void ShowSearchDialog(int kind);
  void CloseSearchDialog();
  void SearchDialogClosed() { m_searchDialogOpen = false; }
  bool SearchDialogOpen() const { return m_searchDialogOpen; }
  void SetAssetType(int kind);
  // The title by the frame's asset kind; needs a frame.
  void SetTitle();
  const std::string& GetTitle() const { return m_title; }
  bool CanCloseFrame() const;

  // ---- members the views and dialogs use ----
  std::vector<int> selectedIndexes;
  CBrowserSearchCriteria fontCriteria, messageCriteria, pictureCriteria, taviskCriteria;
  std::unique_ptr<QuantelFilterParms> quantelFilter;
  CBrowserBitmapFontDatabase& BitmapFontDatabase() { return m_bitmapFontDatabase; }
  CBrowserFontDatabase& FontDatabase() { return m_fontDatabase; }
  CBrowserBitmapDatabase& PictureDatabase() { return m_pictureDatabase; }
  CBrowserMessageDatabase& MessageDatabase() { return m_messageDatabase; }
  CTaviskDatabase& TaviskSource() { return m_tavisk; }
  CQuantelDatabase& QuantelSource() { return m_quantel; }
  CFontStyleList fontStyles;
  CMessageList messages;
  CBitmapList pictures;
  CTaviskList taviskStills, taviskClips, quantelImages;
  CMorventList morventFonts;
  bool ascending = true;
  bool stillsPending = true, clipsPending = true, quantelPending = true;

private:
  bool OpenFontSource(const std::string& name);
  bool OpenMessageSource(const std::string& name);
  bool OpenPictureSource(const std::string& name);
  ReceiverId NotifyWindow() const { return m_frame ? m_frame->NotifyWindow() : 0; }
  bool RunQuantelQuery();
  bool MakeStyleThumbnail(FontStyleRecord& style, const std::string& path) const;
  void ReloadActiveView();
  // Stores the RGB font as a new font; the style takes its number only when that worked.
  bool StoreRgbFont(FontStyleRecord& style, BitmapFontRecord& font, const char* failure);
  // The question about a message's or picture's file, and its removal inside the asset folders.
  void AskDeleteRecordFile(const AssetFileRecord& record, const char* failureCaption);
  // The wait cursor for the life of the object, also when a step throws.
  class WaitCursor {
  public:
    explicit WaitCursor(const CBrowserDoc& doc) : m_doc(doc) { m_doc.Wait(true); }
    ~WaitCursor() { m_doc.Wait(false); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

  private:
    const CBrowserDoc& m_doc;
  };
  void Wait(bool on) const {
    if (m_host.waitCursor) m_host.waitCursor(on);
  }

  BrowserDocHost m_host;
  CBrowserBitmapFontDatabase m_bitmapFontDatabase;
  CBrowserFontDatabase m_fontDatabase;
  CBrowserBitmapDatabase m_pictureDatabase;
  CBrowserMessageDatabase m_messageDatabase;
  CTaviskDatabase m_tavisk;
  CQuantelDatabase m_quantel;
  std::vector<CBrowserDocView*> m_views;
  CBrowserFrameLink* m_frame = nullptr;
  bool m_searchDialogOpen = false;
  std::string m_title;
};

// The entry of the code gets a copy of the path (at most 259 characters) and the code.
void SetRGBKeyPicture(int code, const std::string& path, BitmapFontRecord* font);
// Entry 'A' gets the placeholder picture and the style's large thumbnail is made from it.
void AssignPlaceholderPicture(FontStyleRecord* style, BitmapFontRecord* font);

// Fills a style's typeface, edge and height texts from its font and effects; last modified := now.
void FillFontStyleDescription(FontStyleRecord* record);

// "Browser %2d": the section of a saved browser window (a blank before one-digit numbers).
std::string BrowserLayoutSection(int number);

}  // namespace kesto
