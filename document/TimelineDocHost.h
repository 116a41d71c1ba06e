#pragma once
// What the scene document talks to around it, declared here so the document needs none of the
// higher folders: the views that hear its hints (the canvas, timeline, key-frame graph, scene trees),
// the attached properties view, the main frame's font bar, the macro engine, the custom-property
// manager and the program itself. Every hook has the answer of a machine without that part, so a
// document without a host still edits, reads and saves scenes.

#include <cstdint>
#include <memory>
#include <string>

#include "outside/velmar2dcg/Effpar.h"
#include "platform/Archive.h"
#include "platform/WinTypes.h"
#include "scene/Primitive.h"
#include "scene/SceneServices.h"
#include "scene/SqueezeBack.h"

class CGLContext;

namespace kesto {

class CNode;
class CWindow2D;
class CSceneElements;
class CSceneGraph;
class IBoardDiscoveryHost;
class IChannelManagerHost;
class IChannelMainFrame;
class IChannelView;
class Paths;

// The kinds of view a document keeps; the document finds its canvas, scene tree and timeline by kind.
enum class TimelineViewKind { Canvas, Timeline, KeyframeGraph, SceneTree, AllScenes, Other };

// A view of the document: receives every hint the document announces (NotifyViews).
class ITimelineView {
public:
  virtual ~ITimelineView() = default;
  virtual TimelineViewKind GetViewKind() const = 0;
  // hint: low 16 bits the code, high 16 bits its argument. A view may throw; the document goes on.
  virtual void OnUpdate(ITimelineView* sender, uint32_t hint, void* object) = 0;
  // The scene tree view refreshes one record's item.
  virtual void RefreshSceneItem(CSceneElements* record) { (void)record; }
};

// What the document asks of its canvas view (the first view of kind Canvas that implements this).
class ITimelineCanvas {
public:
  virtual ~ITimelineCanvas() = default;
  // The canvas as the channels see it (none: the channels have no canvas view).
  virtual IChannelView* AsChannelView() { return nullptr; }
  // A plain command offered to the plug-ins first; true when one took it.
  virtual bool OfferCommandToPlugins(uint32_t id) {
    (void)id;
    return false;
  }
  virtual bool IsContextCurrent() const { return false; }
  // Makes the canvas's rendering context current (true) or releases it; false without a context.
  virtual bool MakeContextCurrent(bool current) {
    (void)current;
    return false;
  }
  // Releases the canvas's second rendering context when it has one.
  virtual void ReleaseSecondContext() {}
  virtual void RecordMacroCommand(uint32_t id) { (void)id; }
  virtual void ApplyToSceneNodes(CSceneElements* record) { (void)record; }
  virtual void SetChannelFrame(int32_t frame) { (void)frame; }
  // The canvas remembers a node as its own current node.
  virtual void RememberCurrentNode(CNode* node) { (void)node; }
  // Drops the undo event of a text window's key-frame drag that is still open (its keys were replaced).
  virtual void DiscardPendingWindowKeyframeUndo() {}
  // A command sent to the canvas (1543 "Transfer scene to output").
  virtual void SendCommand(uint32_t id) { (void)id; }
  virtual void SetToggling(bool on) { (void)on; }
  // After the two rendering contexts were exchanged: the canvas takes the new current one.
  virtual void AdoptContext(CGLContext* context) { (void)context; }
  // Text edits undone or redone: the template bar follows the window (its node made current unless
  // `keepSelection`), and the nodes that show the window's text are refreshed.
  virtual void AttachTemplateBar(CWindow2D* window, bool keepSelection) {
    (void)window;
    (void)keepSelection;
  }
  virtual void RefreshDependentNodes(CWindow2D* window, bool select) {
    (void)window;
    (void)select;
  }
  virtual void InvalidateView() {}

  // ---- editing the canvas does for the document (none: a canvas without these) ----
  // The canvas has the keyboard focus: Delete is its own Delete key then.
  virtual bool HasKeyboardFocus() const { return false; }
  virtual void OnDeleteKey() {}
  // The canvas pastes what the clipboard holds of its own formats; false when it took nothing.
  virtual bool PasteClipboard() { return false; }
  // Puts the window's last text edit (which its engine recorded) on the undo list as one step.
  virtual void BeginTextEditUndo(CWindow2D* window) { (void)window; }
  // Lays the window out again after its text changed; false when the canvas did not.
  virtual bool RelayoutWindow(CWindow2D* window) {
    (void)window;
    return false;
  }
  // Moves the canvas to a frame (a clicked mixer jumps to its in-frame).
  virtual void GoToFrame(int32_t frame) { (void)frame; }
  // Leaves object mode and shows the caret in the current text window.
  virtual void ShowCaretInTextWindow() {}
  // Shows (show command 5) or hides (0) the template bar.
  virtual void ShowTemplateBar(int32_t showCommand) { (void)showCommand; }
  // A command for the canvas's frame window (the transport's time-position commands); true when taken.
  virtual bool RouteToFrame(uint32_t id) {
    (void)id;
    return false;
  }
  // The canvas edits a board output through a board context of its own.
  virtual bool HasBoardContext() const { return false; }
  // Text-window geometry the selected-window operations use. The two extents of a window for a
  // parameter at the current frame, from its height (vertical) or its width; false when unknown.
  virtual bool GetWindowExtents(CNode* node, int32_t parameter, bool vertical, double& first, double& second) {
    (void)node;
    (void)parameter;
    (void)vertical;
    (void)first;
    (void)second;
    return false;
  }
  // Resizes a node's text window to a size in canvas client pixels.
  virtual void ResizeTextWindowToSize(CNode* node, int32_t width, int32_t height) {
    (void)node;
    (void)width;
    (void)height;
  }
  // Feeds a node to the align undo step being built: 1 before and 2 after the move, 3 and 4 the same
  // for a resize.
  virtual void CaptureAlignUndo(CNode* node, int32_t step) {
    (void)node;
    (void)step;
  }
  // Applies two values of a parameter to a window (its position and size rules).
  virtual void ApplyWindowParameter(CNode* node, int32_t parameter, double first, double second) {
    (void)node;
    (void)parameter;
    (void)first;
    (void)second;
  }
  // One of the four tab and ruler operations (1 to 4) on a window.
  virtual void ApplyTabOperation(CNode* node, int32_t operation) {
    (void)node;
    (void)operation;
  }
  // Deletes the background of a text window; false when the canvas did not.
  virtual bool DeleteWindowBackground(CNode* node) {
    (void)node;
    return false;
  }
};

// The properties window attached to the document; its own document hears every hint too.
class ITimelineStyleView {
public:
  virtual ~ITimelineStyleView() = default;
  // The view as a sender of hints (none when it never sends).
  virtual ITimelineView* AsView() { return nullptr; }
  virtual void UpdateStyleDocument(ITimelineView* sender, uint32_t hint, void* object) = 0;
  // The properties document lets go of the scene.
  virtual void DetachStyleSource() {}
};

// The main frame's font bar. Components: 0 the face, 1 the first edge. Gradient entries are 1 to 17.
class IFontBar {
public:
  virtual ~IFontBar() = default;
  virtual bool WindowExists() const = 0;
  virtual void SetStyleWindowWord(int32_t word) = 0;
  // The entry holding this gradient, 0 when none does.
  virtual int32_t FindGradient(const AnchorInformation& ramp, int32_t drawingCase) const = 0;
  virtual void StoreGradient(int32_t entry, const AnchorInformation& ramp, int32_t drawingCase) = 0;
  virtual void SelectGradient(int32_t component, int32_t entry) = 0;
  virtual void SetColour(int32_t component, COLORREF colour) = 0;
  virtual void SetFont(const std::string& faceName, int32_t height, bool bold, bool italic, bool underline) = 0;
  // The bar's controls are refreshed from its data.
  virtual void Refresh() = 0;
  // The bar forgets the preview pictures it keeps of fonts (an erase took the scene they showed).
  virtual void ForgetPreviewImages() {}
};

// The macro engine that runs a scene's embedded macro.
class IMacroEngine {
public:
  static constexpr uint32_t kBusy = 0xA001F20E;  // another macro is running
  virtual ~IMacroEngine() = default;
  // 0 on success, else the engine's code.
  virtual uint32_t RunMacroScript(const std::string& text) = 0;
  virtual std::string GetMacroEngineErrorText() const = 0;
};

// The custom-property manager (plug-in properties stored with a message).
class IPropertyManager {
public:
  virtual ~IPropertyManager() = default;
  virtual void Clear() = 0;
  virtual void Bind(CSceneElements* record) = 0;
  // The properties stored with a message file; throws std::exception with the error text.
  virtual void ReadMessageProperties(const std::string& path) = 0;
  // Appends the property section to the message file being written; throws std::exception with the
  // reason when it cannot (the save then fails: a message is written whole or not at all).
  virtual void WriteMessageProperties(const std::string& path) = 0;
  // The manager's own record, as one section of the memory toggle file.
  virtual void SerializeProperties(Archive& ar) = 0;
  virtual void ReattachProperties() {}
};

// A 3D character or 3D template element that the current style can be taken from.
class IStyleSourceElement {
public:
  virtual ~IStyleSourceElement() = default;
  // The font record of the element's font.
  virtual bool GetStyleFont(LOGFONTA& font) const = 0;
  // The colour of an item (1 the face, 3 the first edge); false when the element has none.
  virtual bool GetItemColour(int32_t item, COLORREF& colour) const = 0;
};

// The program around the document.
class ITimelineDocHost {
public:
  virtual ~ITimelineDocHost() = default;

  // ---- the main frame ----
  virtual bool HasMainFrame() const { return false; }
  // The canvas height the main frame keeps (0 without a main frame).
  virtual int32_t GetCanvasHeight() const { return 0; }
  virtual IFontBar* GetFontBar() { return nullptr; }
  virtual bool IsPlayoutMode() const { return false; }
  // The canvas resolution of the preferences; false when there is none.
  virtual bool GetCanvasResolution(SceneRaster* raster) const {
    (void)raster;
    return false;
  }
  // Aspect and rate of a preset raster of this size (old message files).
  virtual void PresetResolution(int32_t width, int32_t height, double& aspect, float& rate) const {
    (void)width;
    (void)height;
    (void)aspect;
    (void)rate;
  }
  // Refreshes the selection status line; its result is SetCurrentNode's.
  virtual bool UpdateSelectionStatus(CNode* node) {
    (void)node;
    return true;
  }
  virtual void UpdateFrameTitle() {}
  virtual void UpdateTimeDisplay(int32_t frame) { (void)frame; }
  virtual void ShowStatusText(const std::string& text) { (void)text; }

  // ---- the program ----
  // The program's version and build texts ("Version 1.0", "Build 0"), for the "%s (%s)" text written
  // into every message.
  virtual std::string GetVersion() const { return "Version 1.0"; }
  virtual std::string GetBuild() const { return "Build 0"; }
  virtual void ShowMessage(const std::string& text) { (void)text; }
  // A warning box above every window, with its caption.
  virtual void ShowTopMostWarning(const std::string& text, const std::string& caption) {
    (void)text;
    (void)caption;
  }
  // The main frame's find-and-replace texts; false when it has none.
  virtual bool GetFindReplaceTexts(std::string& find, std::string& replace) const {
    (void)find;
    (void)replace;
    return false;
  }
  // The properties view's current item index (-1 without a properties view).
  virtual int32_t GetStyleItemIndex() const { return -1; }
  virtual int32_t GetPreference(const std::string& name, int32_t fallback) const {
    (void)name;
    return fallback;
  }
  // Hardware model 99, no output boards.
  virtual bool IsOffline() const { return true; }
  virtual bool HasPbufferSupport() const { return true; }
  virtual void FireKestoEvent(int32_t event, int32_t channel, CSceneElements* record) {
    (void)event;
    (void)channel;
    (void)record;
  }
  virtual void Log(const std::string& category, int32_t level, const std::string& text) {
    (void)category;
    (void)level;
    (void)text;
  }
  virtual IMacroEngine* GetMacroEngine() { return nullptr; }
  // Adds a line to the macro being recorded (nothing while no macro is recorded).
  virtual void RecordMacroLine(const std::string& line) {
    if (IsMacroRecording()) kesto::RecordMacroLine("%s", line.c_str());
  }
  virtual IPropertyManager* GetPropertyManager() { return nullptr; }
  // Stored Windows paths reach the disk through these (none: paths are taken as they are).
  virtual const Paths* GetPaths() const { return nullptr; }
  // The host window device makes no context current.
  virtual void ReleaseHostContext() {}
  virtual void AddToRecentFiles(const std::string& path) { (void)path; }
  // True while an outside automation client holds the program: the document is not closed then.
  virtual bool IsHeldByAutomationClient() const { return false; }
  // Closes the document as the framework does: the changes are offered for saving first, and a refusal
  // keeps it open. It may go after the command that asked returns.
  virtual void CloseDocument() {}

  // False only while the program takes its main frame down: then a document record is neither read
  // nor written.
  virtual bool CanSerialize() const { return true; }

  // ---- the channels ----
  // The rest of what the channel manager asks of the program (none: the neutral answers).
  virtual IChannelManagerHost* GetChannelManagerHost() { return nullptr; }
  // The board families and the main frame's GPI manager, as board discovery asks for them (none: no
  // boards, no GPI manager).
  virtual IBoardDiscoveryHost* GetBoardDiscoveryHost() { return nullptr; }
  virtual std::unique_ptr<ISqueezeBackMgr> MakeSqueezeBackMgr() { return nullptr; }

  // ---- outputs, clips and audio (none: no clip server, no audio device) ----
  // Stops every port of the clip server, from the highest port down to 1; the number of ports.
  virtual int32_t StopClipServerPorts() { return 0; }
  // The plug-in clip device of the board back-ends stops on every channel.
  virtual void StopPluginClips() {}
  virtual void StopAudioDevice() {}
  // The clock and timer page lists the clocks again.
  virtual void UpdateClockTimerList() {}
  // The canvas's clock and timer dialog, when open, is told that a save of the scene begins (saving),
  // or is given the scene a message read filled.
  virtual void TellClockTimerDialog(CSceneGraph& scene, bool saving) {
    (void)scene;
    (void)saving;
  }
  // The main frame hears a channel's state (2: its output was cleared).
  virtual void PostChannelStatus(int32_t channel, int32_t state) {
    (void)channel;
    (void)state;
  }
  // The colour dialog, when shown, is hidden and reset.
  virtual void ResetColourDialog() {}
  // A channel closes (its number): the playlists release the cut effects of their lines.
  virtual void ChannelClosing(int32_t channel) { (void)channel; }
  // The main frame's loop preference ("PREVIEW_MODE"); switching it off takes the current channel out
  // of loop mode.
  virtual void SetLoopPreference(bool on) { (void)on; }
};

// Preference that lets a scene's "onRead Macro" run when the scene is read; off unless set to 1.
inline constexpr const char* kRunEmbeddedMacrosPreference = "RUN EMBEDDED MACROS";

}  // namespace kesto
