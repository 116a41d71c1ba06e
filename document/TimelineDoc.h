#pragma once
// The scene (message) document: the one document through which every scene is edited, read and saved.
// It owns the output-channel manager and the undo list and keeps the document-wide editing state (the
// current style, the graph parameters, the background bookkeeping); it holds no scene of its own: the
// active scene is the current channel's canvas scene record. Every edit is announced to the views
// through NotifyViews by hint codes.
//
// Threads: everything here runs on the user-interface thread. NotifyViews drops calls from any other
// thread; the batch flag is atomic so workers may read it.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "document/MessageArchive.h"
#include "document/MessageFiles.h"
#include "document/RecordHost.h"
#include "document/TimelineDocHost.h"
#include "document/ToggleFile.h"
#include "document/UndoList.h"
#include "outside/velmar2dcg/Effpar.h"
#include "platform/WinTypes.h"
#include "playout/ChannelHooks.h"
#include "playout/FrameBufferMgrHooks.h"
#include "scene/SceneServices.h"

class CGLContext;
class BitmapFontRecord;

namespace kesto {

class CBackground;
class C2DObjectPrimitive;
class CCustomPrimitive;
class CCustomPrimitiveArray;
class CITVElementList;
class CFrameBuffer;
class CFrameBufferMgr;
class CNode;
class CNodeList;
class CPrimitive;
class CSceneElements;
class CSceneGraph;
class CSceneManager;
class CWindow2D;
struct CCmdUI;

// Hint codes of NotifyViews (the low 16 bits of a hint).
enum TimelineHint : uint32_t {
  kHintRefreshAll = 0,
  kHintSelectNode = 1,
  kHintGraphParam = 2,
  kHintTiming = 3,
  kHintNodeAdded = 4,
  kHintNodeDeleted = 5,
  kHintCurrentFrame = 6,
  kHintCamera = 7,
  kHintLight = 8,
  kHintStyleFont = 9,
  kHintAttributes = 10,
  kHintNodeParam = 11,
  kHintStyleEffects = 12,
  kHintContent = 13,
  kHintSurface = 14,
  kHintSurface2 = 15,
  kHintFullPageAttribute = 16,
  kHintBatchBegin = 17,
  kHintBatchEnd = 18,
  kHintTracksReplaced = 19,
  kHintTrackDeleted = 20,
  kHintTransitions = 22,
  kHintSceneRecord = 23,
  kHintSceneTreeChanged = 1615,
};

// Document states: what the document is doing with an archive.
enum DocumentState : int32_t {
  kDocIdle = 0,
  kDocNew = 1,
  kDocReading = 2,
  kDocRead = 3,
  kDocWriting = 4,
  kDocWritten = 5,
};

// Commands the document handles itself.
enum TimelineDocCommand : uint32_t {
  kCmdGlobalKeyframeToggle = 1390,
  kCmdTransferToOutput = 1543,
  kCmdTransferOffline = 33127,
  kCmdNextScene = 41138,
  kCmdPreviousScene = 41139,
  kCmdToggleSceneSide = 41140,
  kCmdRecord = 32784,
  kCmdAltRecord = 33083,
  kCmdRecordWithOptions = 33199,
  kCmdAltRecordWithOptions = 41056,
  kCmdSaveKeyframeFile = 32981,
  kCmdLoadKeyframeFile = 32982,
  kCmdFileSaveAs = 57604,
  kCmdFileSave = 57603,
  kCmdFileClose = 57602,
  kCmdNextMessageNumber = 33498,
};

// Flags of RecordMessage.
inline constexpr int32_t kRecordFlagOptions = 0x08;
inline constexpr int32_t kRecordFlagDocumentPath = 0x10;

// A grouping of nodes that replaces the document's own rules, which the grouping undo events step
// through otherwise.
class IDocumentGrouping {
public:
  virtual ~IDocumentGrouping() = default;
  // Dissolves a group (its children go to the top level and the group leaves the scene), or takes a
  // node without children out of its group (a group left empty is removed).
  virtual bool UngroupNode(CNode* node, bool removeEmpty) = 0;
  // Puts the members under the group, inserting the group into the scene when it is not there.
  virtual bool AddNodesToGroup(CNode* group, const CNodeList& members, CSceneGraph* scene) = 0;
  // Moves the node under the group; refused when the group is the node or one of its descendants.
  virtual bool MoveNodeToGroup(CNode* group, CNode* node, CSceneGraph* scene) = 0;
};

// A frame window showing the document, as CanCloseFrame sees it.
class ITimelineFrame {
public:
  virtual ~ITimelineFrame() = default;
  virtual bool IsSceneFrame() const = 0;
  // The class library's own answer (save-modified prompt and the like).
  virtual bool CanCloseByDefault() { return true; }
};

inline constexpr const char* kSceneAlreadyOpenText = "File open failed!\nA scene is already open.";
inline constexpr const char* kToggleSectionGuid = "{8EED37CC-ECFF-4160-BA1B-EDD312DB33D2}";

class CTimelineDoc : public IChannelDocument, public INodeDocument, public IUndoListHost,
                     public document::MessageDocument {
public:
  static constexpr int32_t kDocumentVersion = 17;

  explicit CTimelineDoc(ITimelineDocHost* host = nullptr);
  ~CTimelineDoc() override;
  CTimelineDoc(const CTimelineDoc&) = delete;
  CTimelineDoc& operator=(const CTimelineDoc&) = delete;

  // ---- process-wide state ----
  static int32_t GetLiveCount();
  // Recorded at start-up; NotifyViews runs only on this thread (unset: the thread that made the first
  // document).
  static void SetUIThreadId(std::thread::id id);
  static std::thread::id GetUIThreadId();
  static bool IsUIThread();
  // The open scene document (the first one made that still lives), or none.
  static CTimelineDoc* GetActiveSceneDoc();

  // ---- life cycle ----
  bool OnNewDocument();
  bool OnOpenDocument(const std::string& path);
  bool OnSaveDocument(const std::string& path);
  void OnCloseDocument();
  bool CanCloseFrame(ITimelineFrame* frame);
  // Command routing: a plain command (code 0) is offered to the plug-ins first; then the document's
  // own commands. True when handled.
  bool OnCmdMsg(uint32_t id, int32_t code);

  // ---- views ----
  // The view list is the user-interface thread's, read by play threads only through InspectCanvasView.
  void AddView(ITimelineView* view);
  void RemoveView(ITimelineView* view);
  bool HasView(ITimelineView* view) const;
  // Runs `inspect` on the canvas view, the list held so the view cannot go meanwhile (a play thread
  // asking for the canvas's frame); false without a canvas view.
  bool InspectCanvasView(const std::function<void(ITimelineView& view)>& inspect) const;
  void UpdateAllViews(ITimelineView* sender, uint32_t hint, void* object);
  void SetStyleView(ITimelineStyleView* view) { m_styleView = view; }
  ITimelineStyleView* GetStyleView() const { return m_styleView; }
  ITimelineCanvas* GetCanvas() const;
  ITimelineView* GetCanvasView() const;
  ITimelineView* FindSceneTreeView() const;
  // The first view of the kind, or none.
  ITimelineView* FindViewOfClass(TimelineViewKind kind) const;
  ITimelineView* FindCanvasView() const { return FindViewOfClass(TimelineViewKind::Canvas); }
  ITimelineView* FindTimelineView() const;
  void RefreshSceneTreeItem(CSceneElements* record);

  // ---- notification ----
  void NotifyViews(ITimelineView* sender, uint32_t hint, void* object);
  void NotifyViewsPacked(ITimelineView* sender, void* object, uint32_t code, uint32_t argument);
  // Opening returns the previous batch state; closing returns 0.
  int32_t SetUpdatesBatched(bool batched, bool notify);
  bool IsBatched() const { return m_batch.load() == 1; }

  // ---- modified state ----
  void SetModifiedFlag(bool modified);
  bool IsModified() const { return m_modified; }
  void SetSceneModified(bool modified, CSceneElements* record);

  // ---- accessors (none when the manager, the channel or its scene is missing) ----
  CFrameBufferMgr* GetChannelManager() const { return m_channels.get(); }
  CUndoList* GetUndoList() const { return m_undo.get(); }
  ISqueezeBackMgr* GetSqueezeBackMgr() const override { return m_squeezeBack.get(); }
  ITimelineDocHost& Host() const { return *m_host; }
  CFrameBuffer* GetCurrentChannel() const;
  CSceneGraph* GetSceneGraph() const;
  CSceneElements* GetActiveScene() const;
  CNode* GetCurrentNode(CSceneElements* record = nullptr) const;
  CPrimitive* GetActiveObject() const;
  C2DObjectPrimitive* GetActive2DObject() const;
  C2DObjectPrimitive* GetHeld2DObject() const { return m_held2D; }
  // The scene's custom elements, which message files carry.
  CCustomPrimitiveArray& GetCustomObjects() { return *m_customObjects; }
  // The interactive-TV overlay shapes the canvas draws over the scene.
  CITVElementList& GetITVElementList() { return *m_itvElements; }
  static COLORREF GetCurveColor(CNode* node, int32_t parameter);

  // ---- selection (TimelineDocSelection.cpp); a record of none means the active scene ----
  // Ctrl toggles the node in the selection, Shift selects the id range from the current node; either
  // key counts only while the primary mouse button or an arrow key is down, unless it was given.
  bool SelectNode(CNode* node, bool exclusive, bool ctrl, bool shift, CSceneElements* record);
  void SelectNodes(const std::vector<CNode*>& nodes, CSceneElements* record);
  bool IsNodeSelected(CNode* node, CSceneElements* record) const;
  bool AddToSelection(CNode* node, CSceneElements* record);
  void RemoveFromSelection(CNode* node, CSceneElements* record);
  bool ClearSelection(CSceneElements* record);
  CNode* NextSceneNode(CNode* after, CSceneElements* record) const;
  CNode* PrevSceneNode(CNode* before) const;
  void SetSelectionParameter(int32_t parameter, int32_t frame, double value, ITimelineView* view);
  bool SetNodeParameter(CNode* node, int32_t parameter, int32_t frame, double value, ITimelineView* view);
  // Codes 0 to 36 only: every selected node's element gets the flag code and value.
  void ApplyToSelectedElements(int32_t code, bool on);
  bool SetCurrentNode(CNode* node, CSceneElements* record);
  void SelectGraphParam(int32_t parameter);
  const std::vector<uint32_t>& GetGraphParams() const { return m_graphParams; }

  // ---- current style ----
  void SyncStyleFromCurrentNode(CSceneElements* record);
  void UpdateFontBar(bool sync);
  LOGFONTA& GetStyleFont() { return m_styleFont; }
  EFFPAR& GetStyleEffects() { return m_styleEffects; }
  int32_t GetStyleWindowWord() const { return m_styleWindowWord; }

  // ---- background of the active scene ----
  void SetBackground(CBackground* background, bool noUndo);
  void SetBackground2DObject(C2DObjectPrimitive* element, bool noUndo);
  void SetHeld2DObject(C2DObjectPrimitive* element);
  int32_t GetBackgroundKind() const { return m_backgroundKind; }
  int32_t GetPreviousBackgroundKind() const { return m_previousBackgroundKind; }
  // The kinds as they are after an undo or redo of a background change.
  void SetBackgroundKinds(int32_t previous, int32_t kind);

  // ---- grouping (the grouping undo events go through these); a graph of none is the active one ----
  // An installed grouping replaces the document's own rules (tests step the events through one).
  void SetGrouping(IDocumentGrouping* grouping) { m_grouping = grouping; }
  IDocumentGrouping* GetGrouping() const { return m_grouping; }
  bool UngroupNode(CNode* node, bool removeEmpty);
  bool AddNodesToGroup(CNode* group, const CNodeList& members, CSceneGraph* scene);
  bool MoveNodeToGroup(CNode* group, CNode* node, CSceneGraph* scene);
  void OnGroup();
  CNode* GroupSelected(CSceneGraph* graph);
  CNode* GroupNodes(const std::string& name, const CNodeList& nodes, int32_t inFrame, int32_t outFrame,
                    CSceneGraph* graph);
  void OnUngroup();
  // The enable rules of Group (something selected, one parent for all) and Ungroup (exactly one node
  // selected, no 3D template, whose parent is none or no 3D template, with a parent or children).
  bool CanGroup() const;
  bool CanUngroup() const;

  // ---- deletion and the clipboard ----
  // With selectedText a text window with selected text loses only that text. Returns the nodes deleted.
  int32_t DeleteSelectedNodes(bool selectedText);
  void OnEditDelete();
  void OnDeleteObjects();
  void OnEditCopy();
  void OnEditCut();
  void CopySelection();
  bool CopySelectionToClipboard();
  // `allTransitions`: every transition of each node, not only its active one (node object files).
  bool WriteSelectedNodes(Archive& ar, bool toClipboard, bool allTransitions = false);
  bool PasteFromClipboard();
  bool ReadNodes(Archive& ar, bool fromClipboard, bool asFile);
  void PasteSelection(bool inPlace, bool text);
  void OnUpdateDeletable(CCmdUI* cmd);
  void OnUpdatePaste(CCmdUI* cmd);
  // The current node is a text window and the clipboard holds text (the Unicode paste commands).
  bool CanPasteUnicodeText() const;
  // The format the node clipboard data goes under.
  static UINT NodeClipboardFormat();

  // ---- embedded macro ----
  // Event 0 (a message was read) runs the scene's "onRead Macro" when the preference allows it.
  bool RunEmbeddedMacro(int32_t eventCode, CSceneElements* record);

  // ---- scene list of a channel ----
  void OnNextScene();
  void OnPreviousScene();
  void OnToggleSceneSide();
  void ActivateSceneRecord(CSceneElements* record, bool setSide);
  void ToggleGlobalKeyframes() { m_globalKeyframes = !m_globalKeyframes; }
  bool IsGlobalKeyframes() const { return m_globalKeyframes; }
  // Which page's colour the font bar's palette edits: 1 effects style, 2 lights, 3 surface, 4 message,
  // 5 playout (0 none).
  int32_t GetColourTargetPage() const { return m_colourTargetPage; }
  void SetColourTargetPage(int32_t page) { m_colourTargetPage = page; }
  // The component the face and edge page shows: 0 the face, 1 to 6 the edges.
  int32_t GetStyleComponent() const { return m_styleComponent; }
  void SetStyleComponent(int32_t row) { m_styleComponent = row; }

  // The channel whose scene managers hold the record (none when no channel does).
  CFrameBuffer* ChannelOf(const CSceneElements* record) const;
  // Erases the current channel (the erase flags of the erase command: 28 removes the scene record).
  bool EraseChannel(int32_t flags);
  // The erase of macros and remote commands: nothing while the scene is busy.
  bool EraseWithFlags(int32_t flags);
  // What the erase command does with the erase dialog's choice, which the document remembers
  // (scopes 0 this window, 1 all windows, 2 scene; the others change nothing here).
  void EraseByChoice(int32_t scope, int32_t flags);
  // The full scene erase of macros, with its echo.
  void EraseScene();
  // "Delete Templates/Leave Text" on the current text window: its template fields become plain text as
  // one text edit on the undo list; the views refresh and the command is echoed. False without a
  // current text window.
  bool LeaveTemplateText();
  // Erases the whole scene; asks first when erases are confirmed, unless noQuestion. False for No.
  bool ClearScene(bool noQuestion);
  // Shows (5) or hides (0) the canvas's template bar.
  void ShowTemplateBar(int32_t showCommand);
  // Stops clip playback: of every output (none), or of one board channel.
  void StopClips(CFrameBuffer* channel);
  // Commands 33271 and 41147: erase all outputs, erase the current output.
  void EraseAllOutputs();
  void EraseActiveOutput();
  // Command 41133: the next frame buffer of the board, echoed when the current channel takes it.
  void OnNextFrameBuffer();
  // The time-position commands (32976, 32977, 32910, 32908), routed to the canvas's frame.
  void OnTimePosition(uint32_t id);
  // Board animations of every channel's current scene: 1 start, 2 free board memory, 3 delete.
  void ForEachSceneBoardAnimation(int32_t operation);

  // ---- the current frame and the canvas context ----
  // The document's and the current scene's current frame; the scene's channel leaves loop mode.
  void SetCurrentFrame(int32_t frame);
  // On: the canvas's context becomes current; off: the host window device releases its context.
  bool MakeCanvasContextCurrent(bool on);
  int32_t QueryChannelManager(int32_t a, int32_t b) const;

  // ---- object counters of the current scene record (kinds 0 to 7; kind 5 counts with kind 4) ----
  int16_t NextObjectCounter(int32_t kind);
  int16_t GetObjectCounter(int32_t kind) const;
  bool SetObjectCounter(int32_t kind, int32_t value);

  // The record (none: the current one) takes the background object; with updateKinds both background
  // kinds become the object's kind.
  bool SetSceneBackgroundObject(CPrimitive* background, bool updateKinds, CSceneElements* record);

  // ---- the bitmap font of the current style ----
  void RelinkStyleBitmapFont(BitmapFontRecord* font);
  void ReleaseHeldBitmapFont(BitmapFontRecord* except);
  void RestoreHeldBitmapFont();
  BitmapFontRecord* GetHeldBitmapFont() const { return m_bitmapFont; }
  // A channel closed a scene: the style's bitmap font is held aside just after a read, else relinked;
  // the clocks are refreshed and the views hear hint 17.
  void OnChannelSceneClosed(CSceneElements* record);

  // ---- the selected text windows (the canvas's window operations) ----
  void SetKeyOnSelectedWindows(int32_t parameter, int32_t frame, double value, ITimelineView* sender);
  void AlignSelectedWindowsVertically(int32_t parameter, int32_t frame, double from, double to);
  void AlignSelectedWindowsHorizontally(int32_t parameter, int32_t frame, double from, double to);
  void SetSelectedWindowsParameter(int32_t parameter, double first, double second);
  // One of the canvas's tab and ruler operations (1 to 4) on every selected window; the window count.
  int32_t ForSelectedWindows(int32_t operation);
  bool HasSeveralWindowsAtFrame() const;
  // ---- aligning and sizing the selected text windows (the canvas's align commands) ----
  // At least two selected text windows are present at the current frame.
  bool HasTwoSelectedTextWindows() const { return HasSeveralWindowsAtFrame(); }
  // The key (0 x, 1 y) of every selected text window takes the value at the frame; the views hear it.
  void AlignSelectedToValue(int32_t parameter, int32_t frame, double value);
  // Every selected text window moves so that its top (bottom, right) edge, as the canvas measures it at
  // the frame, meets the reference edge.
  void AlignSelectedTop(int32_t frame, double top);
  void AlignSelectedBottom(int32_t frame, double bottom);
  void AlignSelectedRight(int32_t frame, double right);
  // Every selected text window takes that size in canvas client pixels, through the canvas.
  void ResizeSelectedTextWindows(int32_t width, int32_t height);
  // The canvas's CaptureAlignUndo with the step for every selected text window; how many there were.
  int32_t ForEachSelectedTextWindow(ITimelineCanvas* canvas, int32_t step);
  void SetTabSpacingOfAllWindows(int32_t spacing);
  // The element animation of the current text window, or of every shown text window, is dropped.
  void RemoveElementAnimation();
  void RemoveElementAnimationOfAllWindows();
  // The window's element nodes leave the scene and it stops animating its elements.
  void DropElementAnimation(CWindow2D& window);
  void ShowCaretInCanvas();

  // ---- custom objects (the automation layer's) ----
  void AddCustomObject(std::unique_ptr<CCustomPrimitive> object);
  CCustomPrimitive* GetCustomObject(int32_t index) const;
  CCustomPrimitive* FindCustomObject(int32_t identifier) const;
  void RemoveCustomObject(int32_t identifier);
  void ClearCustomObjects();
  int32_t CountCustomObjects() const;
  void RefreshCustomObjects();
  // Asks every custom object to update itself (the canvas does after its raster changed): each goes to
  // the update hook. None installed: nothing happens.
  using CustomObjectUpdateHook = void (*)(CCustomPrimitive* object);
  static void SetCustomObjectUpdateHook(CustomObjectUpdateHook hook);
  void UpdateCustomObjects();

  // ---- key frames and the undo list (TimelineDocKeys.cpp) ----
  // Keys every accepted parameter without a key at the frame to its value there (-1: current frame).
  void AddKeysAtFrame(CNode* node, int32_t frame);
  // Key frames at the current frame for every node or the selected ones: one undo event for all.
  void KeyFrameObjects(bool selectedOnly);
  // Reverses the key frames of the selected nodes in time: one undo event for all.
  void ReverseSelectedKeyFrames();
  void ClearUndo(bool withContext) override;
  void ResetUndoForScene(int32_t clearMask, CSceneGraph* graph);

  // ---- channel commands (TimelineDocChannels.cpp); channels are numbered from 1 ----
  // Makes the channel current; the old one keeps its off-screen contexts while it plays or preloads.
  void SetActiveChannel(int32_t number, int32_t notify);
  int32_t GetCurrentChannelNumber() const;
  void ActivateChannelScene(int32_t number);
  bool CloseChannelScene(int32_t flags, int32_t option, CSceneElements* record);
  // The next channel, channel 1 after the highest.
  void OnNextChannel();
  // Swaps the current channel's output with one of its board's other channels (1 to 4). The chooser
  // runs with two or more candidates and returns the chosen channel number, or a negative number.
  using SwapChooser = std::function<int32_t(const std::vector<int32_t>& candidates)>;
  bool OnSwapOutputs(const SwapChooser& choose);
  // Copies the current scene to the next channel and comes back.
  bool OnCopyToNextChannel();
  // Whether the swap, the copy to the next channel and the channel buttons are available.
  bool CanSwapOutputs() const;
  bool CanCopyToNextChannel() const;

  // ---- memory toggle ----
  bool WriteToFile(CToggleFile& file, bool withProperties);
  bool ReadFromFile(CToggleFile& file, bool withProperties);
  void ToggleScene(CGLContext*& current, CGLContext*& alternate);
  CToggleFile* GetToggleFile() const { return m_toggleFile.get(); }

  // ---- message files and the archive ----
  // Reads a message file (stored Windows form or a plain path) into a scene record (none: the active one).
  bool OpenIntoScene(const std::string& path, CSceneElements* record);
  void Serialize(Archive& ar);
  void SerializeScene(Archive& ar);
  bool SerializeBackground(Archive& ar);
  void SetPathName(const std::string& path, bool addToRecent);
  void SetPathNameForScene(const std::string& path, bool addToRecent, CSceneElements* record);
  const std::string& GetPathName() const { return m_pathName; }
  const std::string& GetTitle() const { return m_title; }
  void SetTitle(const std::string& title) override { m_title = title; }
  const std::string& GetMessagePath() const { return m_messagePath; }
  void SetMessagePath(const std::string& path) { m_messagePath = path; }
  const std::string& GetSaveTargetPath() const { return m_saveTarget; }
  // The document is being saved: set from the start of its save to the end, nested saves counted.
  bool IsBeingSaved() const { return m_savesUnderWay.load() > 0; }
  // Some scene document is being saved.
  static bool IsAnySceneDocBeingSaved();
  // Marks a document as being saved for as long as it lives.
  class SavingMark {
  public:
    explicit SavingMark(CTimelineDoc& document);
    ~SavingMark();
    SavingMark(const SavingMark&) = delete;
    SavingMark& operator=(const SavingMark&) = delete;

  private:
    CTimelineDoc& m_document;
  };
  void SetArchiveSceneOverride(CSceneElements* record) { m_archiveOverride = record; }
  const DocumentRecord& GetDocumentRecord() const { return m_record; }

  // ---- record (TimelineDocRecord.cpp) ----
  void SetRecordHost(IRecordHost* host) { m_recordHost = host ? host : &m_noRecordHost; }
  IRecordHost& RecordHost() const { return *m_recordHost; }
  // False when the message could not be saved; GetLastSaveError() then says why.
  bool RecordMessage(int32_t flags);
  // Why the last save failed (empty after one that succeeded).
  const std::string& GetLastSaveError() const { return m_lastSaveError; }
  bool RecordWithOptions(bool atDocumentPath);
  bool RecordTemplateData();
  bool RecordTextSelection(int32_t scope);
  std::string GetCurrentMessagePath() const;
  // Saves the scene to the record's path for the asset browser (unless skipSave; with confirm through the
  // overwrite check, `*confirmed` 1 after the save) and renders its thumbnail; 1, or 0 when nothing was
  // saved.
  int32_t SaveMessageForBrowser(BrowserMessageRecord& record, bool confirm, int32_t* confirmed, bool skipSave);
  // The browser's store of the current message: the scene saved to its message path unless already
  // saved ("Cannot save Kesto file" when that fails), then `capture` draws the thumbnail. False when
  // the save failed.
  bool SaveAndCaptureThumbnail(bool alreadySaved, const std::function<void()>& capture);
  // The record commands 32784, 33083, 33199 and 41056; false for any other command.
  bool OnRecordCommand(uint32_t id);
  const std::string& GetRecordTarget() const { return m_recordTarget; }
  void SetRecordTarget(const std::string& path) { m_recordTarget = path; }
  // The message file of a number in an asset folder ("EFFECTS", ".kyf").
  std::string FormatAssetPath(int32_t number, const std::string& assetType, const std::string& extension) const;

  // ---- key-frame, effect and default-effects files (TimelineDocFiles.cpp) ----
  // Storing: the selected nodes' key frames; loading: onto the selection, swapped in only when whole.
  void SerializeSelectedObjects(Archive& ar);
  bool SaveKeyframeFile(const std::string& path);
  bool LoadKeyframeFile(const std::string& path);
  void SerializeEffects(Archive& ar);
  // False when the file could not be written or read (the error was reported).
  bool SerializeEffectFile(const std::string& path, bool load);
  bool SaveDefaultEffects(const std::string& path);
  // Commands 32981 and 32982 through the file dialogs; the folder chosen last is remembered.
  void OnSaveKeyframeFile();
  void OnLoadKeyframeFile();
  static std::string GetKeyframeFolder();
  // Command 57604: a message file, an effect file or an animation export.
  void OnFileSaveAs();
  // Command 57603 (Ctrl+S): over the document's own file, checked first; "Save As" for an untitled one.
  void OnFileSave();
  // Command 57602 ("Close"): the program asks to keep the changes and takes the document down; nothing
  // while an automation client holds the program.
  void OnFileClose();
  // The checked save of a message file: "Saved ... in ..." on the status line, or the reason it failed.
  bool WriteMessageFile(const std::string& path, bool skipCheck);
  // The file the last save wrote, and whether a save runs now (any document of the process).
  static std::string GetLastSavedFile();
  static bool IsSavingMessageFile();
  // Command 33498: the next run of free numbers from the current one ("READNEXTRANGE" long), shown on
  // the message-number bar as the search steps.
  void OnNextMessageNumber();
  // The message (".kst", type 1) and effect (".efx", type 11) files of "Save As" and of the save-animation
  // command, written over the export range set: 1 written, 0 failed, -1 when the choice is an animation
  // export instead.
  int SaveDocumentFile(const SaveAsChoice& choice);
  bool LoadDefaultEffects(const std::string& path);

  // ---- fields other parts read and write ----
  int32_t GetDocumentState() const { return m_state; }
  void SetDocumentState(int32_t state) { m_state = state; }
  bool IsJustLoaded() const { return m_justLoaded; }
  void ClearJustLoaded() { m_justLoaded = false; }
  const std::string& GetVersionText() const { return m_versionText; }
  int32_t GetPreloadFrame() const { return m_preloadFrame; }
  bool IsStructuralEdit() const { return m_structuralEdit; }
  void SetStructuralEdit(bool on) { m_structuralEdit = on; }
  bool IsSelectedObjects() const { return m_selectedObjects; }
  void SetSelectedObjects(bool on) { m_selectedObjects = on; }
  int32_t GetRestartNumberEntry() const { return m_restartNumberEntry; }
  void SetRestartNumberEntry(int32_t on) { m_restartNumberEntry = on; }
  int32_t GetMessageNumber() const { return m_messageNumber; }
  void SetMessageNumberValue(int32_t number) { m_messageNumber = number; }
  // The current number, mirrored into the active scene record; outside 0 .. 99,999,999 it becomes 0.
  void SetMessageNumber(int32_t number);
  // Keeps a UTF-16 path (".kst" added when asked and its extension is shorter than 2 characters). True
  // when the path has no Windows-1252 form: then `out` is left as it was. A path longer than the
  // 260-unit field is refused the same way and changes nothing.
  bool SetWidePathName(const std::u16string& wide, std::string& out, bool addExtension);
  const std::u16string& GetWidePathName() const { return m_widePath; }
  bool IsWidePathOnly() const { return m_widePathOnly; }
  int32_t GetCurrentFrame() const { return m_currentFrame; }
  void SetCurrentFrameValue(int32_t frame) { m_currentFrame = frame; }
  int32_t GetExportRangeStart() const { return m_exportStart; }
  int32_t GetExportRangeEnd() const { return m_exportEnd; }
  void SetExportRange(int32_t start, int32_t endPlusOne) {
    m_exportStart = start;
    m_exportEnd = endPlusOne;
  }
  int32_t GetLastEraseFlags() const { return m_lastEraseFlags; }
  int32_t GetLastEraseScope() const { return m_lastEraseScope; }
  void SetLastErase(int32_t flags, int32_t scope) {
    m_lastEraseFlags = flags;
    m_lastEraseScope = scope;
  }
  bool GetNumberEcho() const { return m_numberEcho; }
  void SetNumberEcho(bool on) { m_numberEcho = on; }
  // The message GUID text scripts set and read.
  const std::string& GetMessageGuid() const { return m_messageGuid; }
  void SetMessageGuid(const std::string& guid) { m_messageGuid = guid; }
  // The cached copy of the message serialized into memory, as scripts take it out and put it back;
  // none until one was made.
  const std::vector<uint8_t>* GetMessageCopy() const { return m_messageCopy.get(); }
  void SetMessageCopy(std::unique_ptr<std::vector<uint8_t>> copy) { m_messageCopy = std::move(copy); }

  // ---- IChannelDocument ----
  void NotifyViews(int32_t hint, void* object) override;
  CSceneGraph* CreateSceneGraph() override;
  // All channels are treated alike.
  bool IsStandardDefinition() const override { return false; }
  void SceneClosing(CSceneElements* scene) override { OnChannelSceneClosed(scene); }
  void SceneClosed(int32_t flags, CSceneGraph* graph) override { ResetUndoForScene(flags, graph); }
  // A channel closes with the canvas's context current: the program lets go of what it set up on it.
  void ChannelClosing(CFrameBuffer* channel) override;
  // Selects the scene's item in each open scene tree and runs the tree's selection handling; with no
  // tree open the document makes the scene its active one as that handling would.
  void SelectSceneInTree(CSceneElements* scene) override;
  // The channels name the document after the scene they show; such names stay off the recent files.
  void SetPathName(const std::string& name) override { SetPathName(name, false); }
  void SetModified(bool modified) override { SetModifiedFlag(modified); }
  // ---- INodeDocument ----
  void SetModified() override { SetModifiedFlag(true); }
  void NotifyViews(int32_t hint, CNode* node) override;
  bool IsLoading() const override { return m_state == kDocReading; }
  INodeScene* GetCurrentScene() const override;
  void RefreshSceneLine(CSceneElements* record) override { NotifyViews(nullptr, kHintSceneTreeChanged, record); }
  // The playout page hears the play-state messages of every document's scenes (0: no page shown).
  ReceiverId GetPropertyPage() const override;
  static void SetPropertyPageReceiver(ReceiverId receiver);
  static ReceiverId GetPropertyPageReceiver();
  // The "Video Mixer Control" panel (0: none open): selecting an SD mixer element sends it message 1191
  // with the element in lParam, and the panel shows that element's settings.
  static constexpr UINT kMsgShowMixerElement = 1191;
  static void SetMixerPanelReceiver(ReceiverId receiver);
  static ReceiverId GetMixerPanelReceiver();
  // ---- IUndoListHost ----
  void MarkModified(const CUndoEvent& event) override;
  bool PrepareContext() override;
  void RestoreContext() override;
  // Each undo and redo step goes to the program's log (category "Main", level 3) while it logs.
  void Log(const std::string& line) override { m_host->Log("Main", 3, line); }
  // ---- document::MessageDocument ----
  void SetActiveSceneMessageNumber(int32_t number) override;
  bool WriteToFile(const std::filesystem::path& file) override;

private:
  class ChannelHost;
  class ArchiveHost;

  void RunHintHandling(uint32_t& hint, void*& object, CSceneElements*& scene);
  void HandleNodeDeleted(CNode* node);
  bool MakeCanvasCurrentIfNeeded();
  void ReleaseCanvasIf(bool made);
  CSceneManager* ShownSide(CFrameBuffer& channel) const;
  void StepScene(bool next, uint32_t command);
  void ReleaseBitmapFont();
  std::string ResolvePath(const std::string& path) const;
  // The save itself; without the temporary file only for callers that write to one of their own.
  bool SaveDocument(const std::string& path, bool throughTemporary);
  void AfterSceneRead(CSceneElements* record, CFrameBuffer* channel, const DocumentRecord& read, bool own);
  void ApplyArchiveRead(Archive& ar, CSceneElements* record, CFrameBuffer* channel);
  void CheckMessageEnd(Archive& ar);
  void WriteArchive(Archive& ar, CSceneElements* record);
  void SetBackgroundOn(CSceneGraph* graph, CPrimitive* object, int32_t kind, bool noUndo, const std::string& name);
  CSceneGraph* GraphOf(CSceneElements* record) const;
  bool OwnUngroupNode(CNode* node, bool whole);
  bool OwnAddNodesToGroup(CNode* group, const CNodeList& members, CSceneGraph* graph);
  bool OwnMoveNodeToGroup(CNode* group, CNode* node, CSceneGraph* graph);
  void RecordMacro(const std::string& line);
  void RecordCommand(uint32_t id);
  void EraseUnderLock(int32_t flags);
  // Text of the current text window on the clipboard; false when the window has no selected text.
  bool CopyWindowText(CWindow2D& window);
  void AlignSelectedWindows(int32_t parameter, int32_t frame, double from, double to, bool vertical);
  void AlignSelectedEdge(int32_t parameter, int32_t frame, double edge, bool farEdge);
  CWindow2D* CurrentTextWindow() const;
  bool PasteFromClipboardOrCanvas();
  // After an edit of a window's text: the canvas records it for undo and lays the window out again.
  void TextEdited(CWindow2D& window, int32_t undoIndexBefore);

  ITimelineDocHost m_noHost;
  ITimelineDocHost* m_host;
  std::unique_ptr<ChannelHost> m_channelHost;

  int32_t m_version = kDocumentVersion;
  int32_t m_preloadFrame = -1;
  bool m_globalKeyframes = false;
  int32_t m_colourTargetPage = 0;
  int32_t m_styleComponent = 0;
  bool m_structuralEdit = false;
  std::unique_ptr<CUndoList> m_undo;
  ITimelineStyleView* m_styleView = nullptr;
  std::vector<uint32_t> m_graphParams;
  LOGFONTA m_styleFont{};
  EFFPAR m_styleEffects;
  int32_t m_styleWindowWord = 0;
  int32_t m_restartNumberEntry = 1;
  std::string m_messagePath;
  int32_t m_exportStart = -1;
  int32_t m_exportEnd = -1;
  bool m_justLoaded = false;
  int32_t m_state = kDocIdle;
  std::string m_versionText;
  bool m_selectedObjects = false;
  int32_t m_lastEraseFlags = 0x14;
  int32_t m_lastEraseScope = 2;
  C2DObjectPrimitive* m_held2D = nullptr;  // owned
  int32_t m_previousBackgroundKind = 0;
  int32_t m_backgroundKind = 0;
  int32_t m_messageNumber = 0;
  int32_t m_currentFrame = 0;
  bool m_numberEcho = false;
  std::string m_messageGuid;
  std::unique_ptr<std::vector<uint8_t>> m_messageCopy;
  BitmapFontRecord* m_bitmapFont = nullptr;
  std::unique_ptr<CFrameBufferMgr> m_channels;
  std::unique_ptr<ISqueezeBackMgr> m_squeezeBack;
  std::unique_ptr<CToggleFile> m_toggleFile;
  std::unique_ptr<CCustomPrimitiveArray> m_customObjects;
  std::unique_ptr<CITVElementList> m_itvElements;
  std::string m_saveTarget;
  std::string m_lastSaveError;
  std::atomic<int32_t> m_savesUnderWay{0};
  std::u16string m_widePath;
  bool m_widePathOnly = false;
  std::atomic<int32_t> m_batch{0};
  CSceneElements* m_archiveOverride = nullptr;
  IDocumentGrouping* m_grouping = nullptr;  // not owned

  IRecordHost m_noRecordHost;
  IRecordHost* m_recordHost = &m_noRecordHost;
  std::string m_recordTarget;
  bool m_modified = false;
  std::string m_pathName;
  std::string m_title = "Untitled";
  std::vector<ITimelineView*> m_views;
  mutable std::recursive_mutex m_viewLock;
  DocumentRecord m_record;
  bool m_archiveOwn = false;  // the archive being serialised belongs to this document
  // The message file being opened, whose every byte after the document record must be a whole section.
  std::string m_wholeMessageFile;
  // The current node of each scene graph the document has edited (checked against the graph on use).
  std::map<const CSceneGraph*, CNode*> m_currentNodes;
};

}  // namespace kesto
