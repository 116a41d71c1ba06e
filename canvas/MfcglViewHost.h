#pragma once
// What the canvas view needs of the subsystems around it that sit above it or are not built yet: the
// macro recorder and the selection automation object, the application shell (splash screen, time
// display, main-frame preferences, message boxes, the active scene document), the tool dialogs and the
// drop target it embeds, and the waitable-timer entry points. The program installs the real services;
// without them every hook gives the answer of a machine that lacks that part.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/CommandTarget.h"
#include "platform/Dispatch.h"
#include "platform/Sync.h"
#include "platform/Timer.h"
#include "platform/WinTypes.h"
#include "outside/velmar2dcg/Effpar.h"
#include "canvas/DispatchLink.h"

namespace kesto {

class C2DRowDialog;
class C2DTabDialog;
class CFrameBuffer;
class CMfcglView;
class CNode;
class CPrimitive;
class CSceneGraph;
class CTimelineDoc;
class CWindow2D;

// The canvas's selection automation object: it turns command ids into macro lines through the names
// the canvas registers.
class ISelection {
public:
  virtual ~ISelection() = default;
  // The view the selection acts on (none: it has no view).
  virtual void SetTarget(CMfcglView* view) = 0;
  // A second registration of an id keeps the first name.
  virtual void RegisterCommandName(UINT id, const std::string& name) = 0;
  // 0 when written; the recorder's failure code when the id has no name.
  virtual uint32_t RecordCommand(int32_t id, int32_t toggle, int32_t state) = 0;
  // The selection's dispatch with an added reference (none: it has none).
  virtual IDispatch* GetDispatch() = 0;
  // The selection's own recording link.
  virtual CVirtualDispatchLink* GetLink() = 0;
  // Lets go of the selection's automation side (its dispatch) before it is deleted.
  virtual void ReleaseDispatch() {}
  // A keystroke of the object while a macro is recorded (the recorder writes it as a key line): the
  // virtual key, its repeat count and the key message's data (scan code in bits 16 to 23, extended bit 24).
  virtual void RecordKey(const std::string& object, UINT key, UINT repeat, UINT flags) {
    (void)object, (void)key, (void)repeat, (void)flags;
  }
};

// The macro subsystem and the automation objects, as the canvas uses them.
class ICanvasMacros {
public:
  virtual ~ICanvasMacros() = default;
  virtual bool GetMacrosEnabled() const { return false; }
  virtual bool IsMacroRecording() const { return false; }
  virtual void RegisterRecordingLink(CVirtualDispatchLink* link) { (void)link; }
  virtual void UnregisterRecordingLink(CVirtualDispatchLink* link) { (void)link; }
  // Enables automation on the view: its own dispatch (none without automation).
  virtual IDispatch* EnableAutomation(CMfcglView* view) {
    (void)view;
    return nullptr;
  }
  virtual std::unique_ptr<ISelection> CreateSelection() { return nullptr; }
  // Binds every canvas automation object to the view; none unbinds them.
  virtual void BindCanvasProxies(CMfcglView* view) { (void)view; }
  // Writes one macro line (it ends with CR LF); the default is the scene recorder's.
  virtual void RecordMacroLine(const std::string& line);
  // The scene's automation object echoes its key edits (flag 1) or holds them (flag 0), while the
  // canvas records one line of its own for an edit that sets keys.
  virtual void GetProxyWithFlag(CSceneGraph* scene, int32_t flag) { (void)scene, (void)flag; }
};

// Cursors of the canvas's cursor table, in index order.
enum class CanvasCursor : int32_t {
  Arrow = 0,
  Resource224,
  Resource225,
  Resource226,
  SizeNWSE,
  SizeNESW,
  SizeWE,
  SizeNS,
  SizeAll,
  Resource377,
};
inline constexpr int32_t kCanvasCursorCount = 10;
using HCURSOR = void*;

// The wait of the first open playlist: its wait event, its stop handle and its dialog's notice.
class IPlaylistWait {
public:
  virtual ~IPlaylistWait() = default;
  virtual HANDLE WaitEvent() const = 0;
  virtual HANDLE StopHandle() const = 0;
  // Posts message 2028 to the playlist's dialog.
  virtual void PostNotice() = 0;
};

// A loaded plug-in as command routing sees it: its "OnCommand" method, when it has one. The method sets
// `handled` to 1 when it took the command; its own result is not used.
class ICanvasCommandPlugin {
public:
  virtual ~ICanvasCommandPlugin() = default;
  virtual bool HasOnCommand() const = 0;
  virtual int32_t OnCommand(const std::string& name, int32_t* handled) = 0;
};

// Offers a command name to the plug-ins in list order; true when one reported it handled (exactly 1).
bool OfferCommandToAllPlugins(const std::string& name, const std::vector<ICanvasCommandPlugin*>& plugins);

// The application shell and the subsystems above the canvas.
class ICanvasViewHost {
public:
  virtual ~ICanvasViewHost() = default;

  // ---- the application ----
  // The first open scene document (none when none is open).
  virtual CTimelineDoc* GetActiveSceneDoc() { return nullptr; }
  virtual bool IsSplashUp() const { return false; }
  virtual void ShowSplashStatus(const std::string& text) { (void)text; }
  // A message box with an OK button.
  virtual void ShowMessage(const std::string& text) { (void)text; }
  virtual void RegisterTimeWindow(CMfcglView* view) { (void)view; }
  virtual void UnregisterTimeWindow(CMfcglView* view) { (void)view; }
  // The application's shared pick buffer is cleared.
  virtual void ClearPickBuffer() {}

  // ---- the main frame ----
  virtual bool HasMainFrame() const { return false; }
  virtual bool GetFullScreen2Mode() const { return true; }  // "FULLSCREEN2MODE"
  virtual int32_t GetCursorShape() const { return 1; }      // "CURSORSHAPE"
  // The main frame's preview-clone choice.
  virtual int32_t GetPreviewCloneChoice() const { return 0; }
  virtual void CheckToolbarButton(UINT command, bool checked) {
    (void)command;
    (void)checked;
  }
  // The style view's object panel is emptied.
  virtual void ClearStyleObjectPanel() {}
  // The Zirn panel releases its locked board memory and deletes its memory manager.
  virtual void ReleaseZirnPanelMemory() {}

  // ---- the text engine ----
  virtual void SetTextCursorType(int32_t type) { (void)type; }
  // A gradient of the font bar's list by its number, for a face (else an edge) pick: its anchors and
  // drawing case; false when the list has no gradient there.
  virtual bool GetFontBarGradient(bool face, int32_t number, AnchorInformation* anchors, int32_t* drawingCase) {
    (void)face, (void)number, (void)anchors, (void)drawingCase;
    return false;
  }
  // The text subsystem forgets its shared current font data.
  virtual void ClearCurrentFontData() {}

  // ---- dialogs of other subsystems ----
  // A click picked a surface of an element (1 for its first group): when the properties window's current
  // page takes surface picks it shows that surface. Whether it took it.
  virtual bool TakeSurfacePick(CPrimitive* element, int32_t surface) {
    (void)element, (void)surface;
    return false;
  }
  // The properties window's clock/timer settings dialog: the existing one, else a new one.
  virtual void* GetClockTimerDialog() { return nullptr; }
  // The input-method composition window ("IME Input"), made hidden for the view (none when it cannot be
  // made), and its edit, which the view keeps as its composition target.
  virtual void* CreateImeWindow(CMfcglView* view) {
    (void)view;
    return nullptr;
  }
  virtual void* PrepareImeEdit(void* window) { return window; }
  virtual void DestroyImeWindow(void* window) { (void)window; }
  // What the input method composed goes into the window's edit ...
  virtual void SetImeText(void* edit, const std::u16string& text) { (void)edit, (void)text; }
  // ... and is handed to the view as typed characters; `hide` hides the window afterwards.
  virtual void FeedImeText(void* window, bool hide) { (void)window, (void)hide; }
  virtual void ClearImeText(void* window) { (void)window; }
  // The default transitions dialog (575) on the channel, modal; `store` saves the chosen transitions
  // once OK has applied them. True when the operator pressed OK.
  virtual bool RunCutEffectDialog(CFrameBuffer& channel, std::function<void()> store) {
    (void)channel, (void)store;
    return false;
  }

  // ---- cursors ----
  virtual HCURSOR LoadCursor(CanvasCursor cursor) {
    return reinterpret_cast<HCURSOR>(static_cast<intptr_t>(cursor) + 1);
  }

  // ---- playlists ----
  // The first open playlist when it waits (none: no playlist waits).
  virtual IPlaylistWait* GetPlaylistWait() { return nullptr; }

  // ---- macros and automation ----
  virtual ICanvasMacros* GetMacros() { return nullptr; }

  // ---- mouse modes and input (the main frame keeps the modes) ----
  // The tool mode (0 move, 1 rotate, 2 scale, 3 centre) and the current mode (0 to 9, the cursor).
  virtual int32_t GetToolMode() const { return 0; }
  virtual int32_t GetCurrentMode() const { return 0; }
  virtual void SetCurrentMode(int32_t mode) { (void)mode; }
  // The main frame's edit tool as text windows see it (0 move).
  virtual int32_t GetEditTool() const { return GetToolMode(); }
  // The loaded plug-ins are offered a mouse message first; true when one took it.
  virtual bool IsHandledByPlugins(UINT message, UINT flags, POINT point) {
    (void)message, (void)flags, (void)point;
    return false;
  }
  // The colour tool's pick mode and the colour it takes (red in the low byte) with its transparency.
  virtual bool IsColourPickMode() const { return false; }
  virtual void ApplyPickedColour(COLORREF colour, int32_t alpha) { (void)colour, (void)alpha; }
  // The cursor of the current mode is shown.
  virtual void SetCursor(HCURSOR cursor) { (void)cursor; }
  // The canvas or its frame has the keyboard focus.
  virtual bool CanvasHasFocus() const { return true; }
  virtual void SetCanvasFocus() {}

  // ---- playback ----
  // The application's time display: the frame shown, and whether a play runs.
  virtual void UpdateTimeDisplay(CMfcglView* view, int32_t frame, bool playing) { (void)view, (void)frame, (void)playing; }
  // The canvas frame becomes the active frame and the canvas gets the focus.
  virtual void ActivateCanvasFrame() {}
  // The audio clip device stops.
  virtual void StopAudioDevice() {}
  // The document's property page is refreshed.
  virtual void RefreshPropertyPage() {}
  // The scene made current on the canvas becomes the playout page's chosen scene (none: no choice).
  virtual void SelectPlayoutScene(CSceneGraph* scene) { (void)scene; }
  // A status text in the first pane of the main frame's status bar.
  virtual void SetStatusText(const std::string& text) { (void)text; }
  // The canvas's status line (position, row and character): message 0x8001 to the main frame.
  virtual void SendStatusLine(const std::string& text) { (void)text; }
  // The main frame's Alt-key table: the character code Alt with the key (32 to 125) types; -1 none.
  virtual int32_t GetAltKeyCode(int32_t key) const {
    (void)key;
    return -1;
  }
  // The status-bar pane "LOCK" shows the row-shift lock (normal while on, disabled while off).
  virtual void ShowRowShiftLock(bool locked) { (void)locked; }
  // The main frame's overstrike mode (the Insert key).
  virtual bool IsOverstrike() const { return false; }
  virtual void SetOverstrike(bool on) { (void)on; }
  virtual bool IsPlayoutMode() const { return false; }
  // The node's playout edit level (0 to 3; 3: not changed in playout mode).
  virtual int32_t GetPlayoutLevel(const CNode* node) const {
    (void)node;
    return 0;
  }
  // After a document update: the style view shows the node in its object panel, the clock/timer dialog
  // refreshes its list when asked, the style view's message page learns the document and the node.
  // Clips: the open clip control panel shows the clip element; a clip node's timing changed (its out
  // point follows the node's span and the panel shows it again); a just loaded clip node is made ready on
  // its device, with a warning when its clip cannot be loaded.
  virtual void ShowClipInPanel(CPrimitive* clip) { (void)clip; }
  virtual void ClipTimingChanged(CNode& node) { (void)node; }
  virtual void PrepareClipNode(CNode& node) { (void)node; }
  virtual void ShowStyleObject(CTimelineDoc* document, CNode* node, bool refreshClockList) {
    (void)document, (void)node, (void)refreshClockList;
  }
  // The template bar follows the style the canvas applied (font and effect record).
  virtual void UpdateTemplateBarStyle(const LOGFONTA& font, const EFFPAR* effects) { (void)font, (void)effects; }
  // The row dialog of a text window's row, and the tab dialog of one of its row tabs, modal; true on OK
  // (the dialog's values edited).
  virtual bool RunRowDialog(C2DRowDialog& dialog) {
    (void)dialog;
    return false;
  }
  virtual bool RunTabDialog(C2DTabDialog& dialog) {
    (void)dialog;
    return false;
  }
  // The clock/timer dialog applies the style to a clock or timer window and restarts its display.
  virtual void ApplyStyleToClock(CWindow2D& window) { (void)window; }
  // The squeeze dialog shows without taking the focus.
  virtual void ShowSqueezeDialog() {}
  // The numeric entry dialog (a title, the value it opens with and its range), modal; true on OK with
  // the entry in `value`.
  virtual bool RunNumericEntry(const std::string& title, int32_t minimum, int32_t maximum, int32_t* value) {
    (void)title, (void)minimum, (void)maximum, (void)value;
    return false;
  }
  // The canvas context menu at a client point (a right-button press with code 2).
  virtual void OpenContextMenu(POINT point) { (void)point; }

  // ---- text entry and keys ----
  // The main frame's translation table: characters 33 to 125 map through it, others are unchanged.
  virtual UINT MapCharToKeyCode(UINT ch) const { return ch; }
  // The status bar's translation pane ("TRNS") shows (true) or is disabled.
  virtual void ShowTranslationPane(bool on) { (void)on; }
  // Message 1125 to the main frame: read the message number typed on the numeric keypad.
  virtual void PostReadTypedNumber() {}
  // The language of the current keyboard or input method ("ko", "ja", "zh_CN", ...; empty: unknown).
  virtual std::string GetKeyboardLanguage() const { return {}; }
  virtual bool IsNumLockOn() const { return true; }
  // The program runs as an automation server with its automation user interface.
  virtual bool IsAutomationUi() const { return false; }
  // The picture file of a character of the document's RGB bitmap font; `hasFont` false when the document
  // has none (then the character is typed as 3D text).
  virtual std::string RgbCharacterFile(CTimelineDoc* document, uint32_t code, bool* hasFont) {
    (void)document, (void)code;
    *hasFont = false;
    return {};
  }
  // The template bar: shown, and hidden with its placement saved.
  virtual bool IsTemplateBarVisible() const { return false; }
  virtual void HideTemplateBar() {}
  // The user interface is driven by an automation client (the automation interface and the automated
  // client both set).
  virtual bool IsDrivenByAutomationClient() const { return false; }
  // The automation server has an event connection to a client.
  virtual bool HasServerEventConnection() const { return false; }
  // Event `dispid` of the automation server's event interface, with its integer arguments, to every
  // connected client: the last client's result, E_NOTIMPL without one.
  virtual HRESULT FireServerEvent(int32_t dispid, const std::vector<int32_t>& args) {
    (void)dispid, (void)args;
    return E_NOTIMPL;
  }
  // The main frame's tool-bar button image (the 2D-frames button); false without a main frame.
  virtual bool SetToolbarButtonImage(UINT command, int32_t image) {
    (void)command, (void)image;
    return false;
  }

  // ---- command routing ----
  // The loaded plug-ins, in load order (none loaded: empty).
  virtual std::vector<ICanvasCommandPlugin*> GetCommandPlugins() { return {}; }
  // The application object's own routing of a command; true when it took it (or, for a query, answered).
  virtual bool RouteToApplication(UINT id, int code, CCmdUI* cmd) {
    (void)id, (void)code, (void)cmd;
    return false;
  }
  // The main frame's status line in a colour (the message-file verbs).
  virtual void ShowColouredStatus(const std::string& text, COLORREF colour) { (void)text, (void)colour; }
};

// One modeless tool dialog the canvas embeds (template bar, 2D object dialog, ...), as a model: its
// resource, its window's existence and the document and canvas it works on.
class CCanvasToolDialog {
public:
  CCanvasToolDialog(const char* name, int32_t resource) : m_name(name), m_resource(resource) {}
  // Creates the dialog's window (a child of the canvas, or without parent).
  bool Create(bool withParent);
  void DestroyWindow();
  bool HasWindow() const { return m_created; }
  bool HasParentWindow() const { return m_withParent; }
  void SetDocument(CTimelineDoc* document) { m_document = document; }
  void SetCanvas(CMfcglView* canvas) { m_canvas = canvas; }
  CTimelineDoc* GetDocumentPtr() const { return m_document; }
  CMfcglView* GetCanvas() const { return m_canvas; }
  const std::string& GetName() const { return m_name; }
  int32_t GetResource() const { return m_resource; }

private:
  std::string m_name;
  int32_t m_resource;
  bool m_created = false;
  bool m_withParent = false;
  CTimelineDoc* m_document = nullptr;
  CMfcglView* m_canvas = nullptr;
};

// The canvas's drop target: the browser's asset kinds it accepts (bitmap 1, message 2, Tavisk 4).
class CGLViewBitmapDropTarget {
public:
  void Register(const std::vector<int32_t>& kinds, CMfcglView* view);
  void Revoke();
  bool IsRegistered() const { return m_view != nullptr; }
  const std::vector<int32_t>& GetKinds() const { return m_kinds; }
  CMfcglView* GetView() const { return m_view; }

private:
  std::vector<int32_t> m_kinds;
  CMfcglView* m_view = nullptr;
};

// The three waitable-timer entry points, looked up by name ("kernel32.DLL" on the original platform);
// a null entry was not found.
struct WaitableTimerEntries {
  HANDLE (*create)(LPSECURITY_ATTRIBUTES, BOOL, const char*) = nullptr;
  BOOL (*set)(HANDLE, const int64_t*, LONG, PTIMERAPCROUTINE, void*, BOOL) = nullptr;
  BOOL (*cancel)(HANDLE) = nullptr;
  bool AllFound() const { return create && set && cancel; }
};

namespace canvas {
// The process-wide host of the canvas views (not owned; none: the neutral answers).
void SetViewHost(ICanvasViewHost* host);
ICanvasViewHost& ViewHost();
// Where the views look the waitable-timer entry points up (none: the platform's own, all present).
using WaitableTimerLookup = std::function<WaitableTimerEntries()>;
void SetWaitableTimerLookup(WaitableTimerLookup lookup);
WaitableTimerEntries LookUpWaitableTimers();
}  // namespace canvas

// Holds the scene's own key-frame echo for its life while a macro records: the edit records one line
// of its own, so the keys it sets must not be echoed a second time.
class SceneEchoHold {
public:
  explicit SceneEchoHold(CSceneGraph* scene);
  ~SceneEchoHold();
  SceneEchoHold(const SceneEchoHold&) = delete;
  SceneEchoHold& operator=(const SceneEchoHold&) = delete;

private:
  ICanvasMacros* m_macros = nullptr;
  CSceneGraph* m_scene = nullptr;
};

}  // namespace kesto
