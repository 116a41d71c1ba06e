#pragma once
// What the scene core needs of the subsystems above it (channels, documents, canvas, render devices,
// macros, the application). Those subsystems implement these interfaces; the scene core never includes
// their headers. Every hook may be absent: a missing one answers the neutral result.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/MessageHub.h"
#include "platform/Variant.h"

class CDib;

namespace kesto {

class CNode;
class CPrimitive;
class CSceneElements;
class IGpiManager;
class INodeScene;
class ISqueezeBackMgr;
struct FrameValues;
struct SceneRaster;

// Application preferences and modes the scene core reads.
namespace SceneSettings {
// "DEFAULTANIMLENGTH": 151 until the preferences are read; values outside 0..999999 are ignored.
int32_t DefaultAnimLength();
void SetDefaultAnimLength(int32_t frames);
// "DEFAULT_INTERPOLATION": 0 (linear) until the preferences are read.
int32_t DefaultInterpolation();
void SetDefaultInterpolation(int32_t mode);
// Playout mode: nodes refuse keys unless their edit level is 0.
bool IsPlayoutMode();
void SetPlayoutMode(bool on);
// "KEY RELEASES GPI PAUSE": off until the preferences are read.
bool KeyReleasesGpiPause();
void SetKeyReleasesGpiPause(bool on);
// "Default Rendering Mode": -1 (Default) until the preferences are read; a stored 3 reads as 0.
int32_t DefaultRenderingMode();
void SetDefaultRenderingMode(int32_t mode);
// The application's version and build texts, joined into "_VersionAndBuild" of new scenes.
std::string VersionText();
std::string BuildText();
void SetVersionAndBuild(const std::string& version, const std::string& build);
}  // namespace SceneSettings

// Application events raised for plug-ins and automation (event number, argument).
class IApplicationEvents {
public:
  virtual ~IApplicationEvents() = default;
  virtual void FireKestoEventEx(int32_t event, const Variant& argument) = 0;
  // An event that carries its number only, with the scene record it concerns (to the document).
  virtual void FireKestoEvent(int32_t event, CSceneElements* record) { (void)event, (void)record; }
  // A named transition of a scene has run to its end (kind 2); plug-ins only.
  virtual void FireKestoTransition(int32_t channel, int32_t serial, const std::string& name, int32_t kind) {
    (void)channel, (void)serial, (void)name, (void)kind;
  }
};
void SetApplicationEvents(IApplicationEvents* events);  // not owned
void FireKestoEventEx(int32_t event, const Variant& argument);
void FireKestoSceneEvent(int32_t event, CSceneElements* record);
void FireTransitionNotice(int32_t channel, int32_t serial, const std::string& name, int32_t kind);

// A one-line text entry: shown with the text and its prompt; false on Cancel.
class IStringEntryDialog {
public:
  virtual ~IStringEntryDialog() = default;
  virtual bool Run(const std::string& prompt, size_t maxLength, std::string& text) = 0;
};

// The board's global GPI table and the clocks' check of their own GPI actions, installed by the program.
class IGlobalGpiTable {
public:
  virtual ~IGlobalGpiTable() = default;
  virtual bool HasGlobalGpiTable() const = 0;
  // The message file a global GPI stands for, 0 when the GPI is no global GPI.
  virtual int32_t GetGlobalGPI(int32_t gpi) const = 0;
  virtual void CheckClockGlobalGpiUse(CPrimitive& clock) = 0;
};
void SetGlobalGpiTable(IGlobalGpiTable* table);  // not owned
IGlobalGpiTable* GetGlobalGpiTable();

// Scene log lines (category, text); dropped when no sink is set.
class ISceneLog {
public:
  virtual ~ISceneLog() = default;
  virtual void Log(const std::string& category, const std::string& text) = 0;
};
void SetSceneLog(ISceneLog* log);  // not owned
void SceneLog(const char* category, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Timed render lines: while log timing is on, a render pass carries a started timer of its own as the
// calling thread's log timer, so each of its "Scene" lines tells the time since the one before.
class IScenePassTimer {
public:
  virtual ~IScenePassTimer() = default;  // puts the thread's previous log timer back
};
class ISceneLogTiming {
public:
  virtual ~ISceneLogTiming() = default;
  // The pass's timer, installed; null while log timing is off.
  virtual std::unique_ptr<IScenePassTimer> StartPass() = 0;
};
void SetSceneLogTiming(ISceneLogTiming* timing);  // not owned
std::unique_ptr<IScenePassTimer> StartScenePassTimer();

// Named values of an element in the internal property namespace, and the custom-property registry.
class IElementProperties {
public:
  virtual ~IElementProperties() = default;
  virtual bool GetProperty(CPrimitive* element, const std::string& name, Variant& out) = 0;
  virtual bool SetProperty(CPrimitive* element, const std::string& name, const Variant& value) = 0;
  virtual bool RemoveProperty(CPrimitive* element, const std::string& name) = 0;
  // Registers a property for one element type; kind 1 integer, 2 text, 3 list, 7 byte array.
  virtual bool RegisterProperty(const std::string& name, int32_t kind, const Variant& initial,
                                const std::string& values, int32_t elementType) = 0;
};
void SetElementProperties(IElementProperties* properties);  // not owned
IElementProperties* GetElementProperties();

// An element's named values: through the property system when one is installed, else kept here.
class CElementPropertyValues {
public:
  bool Get(CPrimitive* element, const std::string& name, Variant& out) const;
  void Set(CPrimitive* element, const std::string& name, const Variant& value);

private:
  std::vector<std::pair<std::string, Variant>> m_values;
};

// Macro recording: the lines an edit echoes while the macro shot box records.
class IMacroRecorder {
public:
  virtual ~IMacroRecorder() = default;
  virtual bool IsMacroRecording() const = 0;
  virtual void RecordMacroLine(const std::string& line) = 0;  // line ends with CR LF
};
void SetMacroRecorder(IMacroRecorder* recorder);  // not owned
bool IsMacroRecording();
void RecordMacroLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The calling thread's render device, as far as nodes use it.
class IRenderHooks {
public:
  virtual ~IRenderHooks() = default;
  virtual bool HasCurrentContext() const = 0;  // GL(-1)->GetCurrentContext() != null
  virtual bool IsPbufferDevice() const = 0;    // GL(-1) == GL(4)
  virtual bool IsBoardDevice() const = 0;      // GL(-1) == GL(1)
  virtual void LoadName(uint32_t name) = 0;
  virtual void PushModelview() = 0;
  virtual void PopModelview() = 0;
  virtual void DeleteBoardList(int32_t list) = 0;  // GL(1)->DeleteLists(list, 1)
  virtual void DeleteHostList(int32_t list) = 0;   // GL(2)->DeleteLists(list, 1)
};
void SetRenderHooks(IRenderHooks* hooks);  // not owned
IRenderHooks* GetRenderHooks();

// A canvas view's rendering context.
class ICanvasView {
public:
  virtual ~ICanvasView() = default;
  virtual bool HasContext() const = 0;
  virtual bool MakeContextCurrent(bool current) = 0;
};

// The scene document owning a channel.
class INodeDocument {
public:
  virtual ~INodeDocument() = default;
  virtual void SetModified() = 0;
  virtual void NotifyViews(int32_t hint, CNode* node) = 0;
  virtual bool IsLoading() const { return false; }
  // The scene the document's views show.
  virtual INodeScene* GetCurrentScene() const { return nullptr; }
  // The message properties page that hears of play changes (0: none).
  virtual ReceiverId GetPropertyPage() const { return 0; }
  virtual ISqueezeBackMgr* GetSqueezeBackMgr() const { return nullptr; }
  // Redraws a scene record's line in the document's scene tree.
  virtual void RefreshSceneLine(CSceneElements* record) { (void)record; }
};

// A cut transition shared by its users; the last release deletes it.
class ICutEffect {
public:
  virtual ~ICutEffect() = default;
  virtual void AddUser() = 0;
  virtual void ReleaseUser() = 0;
};

// One output channel, as nodes and elements see it.
class INodeChannel {
public:
  virtual ~INodeChannel() = default;
  virtual bool IsPlaying() const = 0;
  virtual bool IsHeldByView() const = 0;
  virtual bool IsLoopMode() const = 0;
  virtual bool GetOverlayFlag(bool boardPass) const = 0;
  virtual void SetJumpToFrame(int32_t frame) = 0;
  virtual ICanvasView* GetCanvasView() const = 0;
  virtual INodeDocument* GetDocument() const = 0;
  virtual INodeScene* GetCurrentScene() const = 0;  // the channel's current canvas scene
  virtual bool IsCurrentChannel() const = 0;
  virtual int32_t GetCurrentFrame() const = 0;
  virtual int32_t GetCurrentField() const = 0;
  virtual bool FieldsOn() const = 0;
  // The channel's answer to a video option code (27: bit 512 of its output settings); false by default.
  virtual bool GetVideoOption(int32_t code) const {
    (void)code;
    return false;
  }

  // ---- what scenes and their records use of the channel (neutral answers by default) ----
  virtual int32_t GetChannelNumber() const { return 0; }
  // The squeezeback manager of the channel's document (the squeeze slots its scenes take).
  virtual ISqueezeBackMgr* GetSqueezeBackMgr() const {
    INodeDocument* doc = GetDocument();
    return doc ? doc->GetSqueezeBackMgr() : nullptr;
  }
  // The channel's board kind (1 a window channel, 2 to 32 output boards); 0 when it has none.
  virtual int32_t GetBoardKind() const { return 0; }
  virtual int32_t GetDisplayFrame() const { return GetCurrentFrame(); }
  virtual double GetFrameRate() const { return 30.0; }
  virtual int32_t GetPreloadPreference() const { return -1; }
  virtual int32_t GetFieldMode() const { return 0; }  // the value last given to SetFieldMode
  virtual bool IsContinueRequested() const { return false; }
  // The channel's output keeps the top stencil bit for itself, leaving one mask level fewer.
  virtual bool KeepsTopStencilBit() const { return false; }
  virtual IGpiManager* GetGpiManager() const { return nullptr; }  // of the channel's main frame
  virtual void StartPendingClip(INodeScene* /*scene*/) {}
  // The scene's media elements (movies, clips) go to a frame; -1 stops them where they are.
  virtual void SetMediaFrame(INodeScene* /*scene*/, int32_t /*frame*/) {}
  virtual void SetStatusText(const std::string& /*text*/) {}
  virtual void ForgetElement(CPrimitive* /*element*/) {}
  // The scene's elements go (the scene is cleared): the channel drops the one it holds of them.
  virtual void ForgetSceneElement(INodeScene* /*scene*/) {}
  virtual bool IsChannelPlaying() const { return IsPlaying(); }
  virtual bool TakesWithEffects() const { return false; }
  virtual bool HasDefaultCutOut() const { return false; }
  // Hands over the channel's next cut-out / cut-in (the caller becomes a user); null when none.
  virtual ICutEffect* TakeNextCutOut() { return nullptr; }
  virtual ICutEffect* TakeNextCutIn() { return nullptr; }
  // A reset request: a still of the record (mode 64) and its scene prepared for the channel's frame.
  virtual bool RenderStill(CSceneElements* /*record*/) { return false; }
  // The record's scene drawn once on the channel's off-screen device; true when it has ended.
  virtual bool RenderRecordStill(CSceneElements* /*record*/) { return false; }
  // The scene's text windows are told that they play (crawls then scroll by their animation).
  virtual void SetTextWindowsFlag(INodeScene* /*scene*/, bool /*on*/) {}
  virtual CSceneElements* GetOnAirScene() const { return nullptr; }
  virtual void SetOnAirScene(CSceneElements* /*record*/) {}
  // The raster the channel gives an element of the scene: the scene record's, else the channel's
  // current scene's, else the canvas resolution. False for a link that keeps no raster.
  virtual bool GetSceneRaster(const INodeScene* /*scene*/, SceneRaster& /*out*/) const { return false; }
  // Hands a raster to the channel's current scene; false without one.
  virtual bool SetCurrentSceneRaster(const SceneRaster& /*raster*/) { return false; }

  // ---- object textures: the scene drawn with only its snapshot source listed ----
  // Frame-buffer objects are available and the canvas view has its frame-buffer resources.
  virtual bool UsesFrameBufferObjects() const { return false; }
  // The source drawn alone off-screen, its picture handed to the target's part (from 1) and layer; false
  // when nothing was drawn or the target refused the picture.
  virtual bool SnapshotToLayerWithFBO(CNode* /*source*/, CNode* /*target*/, int32_t /*part*/, int32_t /*layer*/) {
    return false;
  }
  virtual bool SnapshotToLayerWithPBuffer(CNode* /*source*/, CNode* /*target*/, int32_t /*part*/, int32_t /*layer*/) {
    return false;
  }
  // A new picture of the source drawn alone (the caller owns it), or null.
  virtual CDib* SnapshotWithFBO(CNode* /*source*/, int32_t /*kind*/) { return nullptr; }
  virtual CDib* SnapshotWithPBuffer(CNode* /*source*/, int32_t /*kind*/, int32_t /*flag*/) { return nullptr; }
  // The calling thread is the user-interface thread.
  virtual bool OnUserInterfaceThread() const { return true; }
  // The canvas window is drawn again (background erased).
  virtual void InvalidateCanvas() {}
  // The view whose context object textures are drawn in (the channel's canvas view).
  virtual ICanvasView* GetObjectTextureView() const { return GetCanvasView(); }
};

// The property containers of elements (the property manager of a scene, a document or the application).
class IElementPropertyStore {
public:
  virtual ~IElementPropertyStore() = default;
  // Registers a container for the element and returns its new GUID text.
  virtual std::string CreateElementContainer(CPrimitive* element) = 0;
  virtual void RemoveContainer(const std::string& guid) = 0;
  virtual bool GetIntProperty(const std::string& guid, const std::string& ns, const std::string& name,
                              int32_t type, int32_t& out) = 0;
  virtual bool SetIntProperty(const std::string& guid, const std::string& ns, const std::string& name,
                              int32_t type, int32_t value) = 0;
};

// Play-state bits of a scene record.
enum ScenePlayState : uint32_t {
  StateIdle = 0x1, StateCued = 0x2, StatePlaying = 0x4, StateStopped = 0x8, StateBoardPlay = 0x10,
  StateEffectOut = 0x20, StateUpdateIn = 0x40, StateUpdateOut = 0x80, StateCutOut = 0x100,
  StateCutInCue = 0x200, StateOwnCutOut = 0x400, StateOwnCutIn = 0x800, StateCutIn = 0x1000,
  StateActivateDefault = 0x2000,
};

// The scene a node belongs to. The scene graph implements it.
class INodeScene {
public:
  virtual ~INodeScene() = default;
  virtual std::string CopyActiveTransitionName() const = 0;
  virtual std::string GetDefaultTransitionName() const = 0;
  virtual void RemoveFromUpdateMap(CNode* node) = 0;
  virtual INodeChannel* GetChannel() const = 0;
  virtual bool HasSceneRecord() const = 0;
  virtual uint32_t GetPlayState() const = 0;  // the record's state word
  virtual bool IsPlaying() const = 0;          // both options off
  virtual bool IsOutputLive() const = 0;
  // The scene's transition of that name, made when missing, lists the node.
  virtual void AddToTransition(const std::string& name, CNode* node) = 0;
  virtual void RemoveFromTransition(const std::string& name, CNode* node) = 0;
  virtual bool IsInTransition(const std::string* name, const CNode* node) const = 0;
  virtual bool ActivateTransition(const std::string& name, bool refresh) = 0;
  virtual void ResetCachedFrameMarker() = 0;
  virtual bool IsScalingTimeline() const = 0;
  virtual float GetScaleFactor() const = 0;
  // The scene's automation object; key edits are handed to its key recorder while macros record.
  virtual bool HasProxy() const = 0;
  virtual void RecordKeyFrame(const std::string& nodeName, int32_t param, int32_t frame, double value,
                              int32_t mode) = 0;
  virtual bool IsGlobalLight(const CPrimitive* element) const = 0;
  virtual IElementPropertyStore* GetPropertyStore() const = 0;
  // The last frame playback may run to (-1: none), and the pause status line of an end trigger.
  virtual int32_t GetPlaybackEndFrame() { return -1; }
  virtual bool SetPauseStatus(int32_t /*mode*/, int32_t /*argument*/) { return false; }
  // A node read an animation that moves: the scene can no longer be drawn once and kept.
  virtual void ClearStaticScene() {}
};

// Application-wide answers used when a node or element has no scene.
class IApplicationHooks {
public:
  virtual ~IApplicationHooks() = default;
  // Default transition of the scene shown by the active document's canvas; empty when none.
  virtual std::string ActiveCanvasDefaultTransition() const = 0;
  virtual ICanvasView* ActiveDocumentCanvasView() const = 0;
  virtual IElementPropertyStore* GetPropertyStore() const = 0;
  // The effects page of the properties view shows an image effect (only when that page exists).
  virtual void ShowImageEffect(void* effect) = 0;
};
void SetApplicationHooks(IApplicationHooks* hooks);  // not owned
IApplicationHooks* GetApplicationHooks();

}  // namespace kesto
