#pragma once
// One scene as the system holds it: its nodes keyed by id (ascending id is drawing priority), cameras,
// lights and control nodes, the selection, the timeline clipboard, three trigger maps, the transitions,
// the scene properties and the play-state questions answered from the scene's record.
//
// Threads: the user-interface thread edits; a channel's play thread renders under the render lock.
// Structural edits of the node map take the render lock too, and the last release of a removed node
// happens after the lock is left (on the editing thread, where a canvas context can be made current).

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Variant.h"
#include "scene/FrameCache.h"
#include "scene/SceneServices.h"
#include "scene/TemplateMatch.h"
#include "scene/TriggerMap.h"

namespace kesto {

class Archive;
class CKeyTrack;
class CNode;
class CNodeAnimation;
class CPrimitive;
class CSceneElements;
class CTransformEvent;
class CTransformEventMgr;
class IClipboardDocument;
class ITextFrameOverlay;
class IStringEntryDialog;
class IDispatch;
class CSceneGraph;

// An automation object that stands for a scene. The scene calls DetachFromScene when it goes, once,
// while the object may be in use on another thread: the object clears its scene under the lock it
// holds while it works on the scene.
class ISceneAutomationObject {
public:
  virtual ~ISceneAutomationObject() = default;
  virtual void DetachFromScene(CSceneGraph* scene) = 0;
  // A key edit of a node of the scene while a macro records (the scene's shared object collects them).
  virtual void RecordKeyFrameChange(const std::string& nodeName, int32_t param, int32_t frame, double value,
                                    int32_t mode) {
    (void)nodeName, (void)param, (void)frame, (void)value, (void)mode;
  }
  // Writes the collected key edits as script into the macro being recorded.
  virtual void FlushKeyFrameRecording() {}
};
struct PasteReport;

// The timeline clipboard: kind 0 one key, 1 several keys, 2 a track, 3 an animation, 4 a node.
struct SceneClipboardEntry {
  struct KeyRef {
    int32_t a = 0;
    void* key = nullptr;
    int32_t b = 0;
  };
  int32_t kind = 0;
  void* key = nullptr;
  int32_t value = 0;
  std::vector<KeyRef> keys;
  std::unique_ptr<CKeyTrack> track;
  std::unique_ptr<CNodeAnimation> animation;
  CNode* node = nullptr;
  ~SceneClipboardEntry();
};

// The add-transition dialog: shown with the name it must not duplicate and the special names on offer.
struct AddTransitionRequest {
  std::string existingName;  // the default transition name, for the dialog's duplicate check
  std::string name;          // in: empty; out: the chosen name ("Transition" for an empty entry)
  bool fromSelection = false;  // out: the choice "Selected" rather than "Empty"
  bool offerEffectIn = false, offerEffectOut = false, offerUpdateIn = false, offerUpdateOut = false;
};
class IAddTransitionDialog {
public:
  virtual ~IAddTransitionDialog() = default;
  virtual bool Run(AddTransitionRequest& request) = 0;  // false: cancelled
};

class CSceneGraph : public INodeScene {
public:
  CSceneGraph(bool createDefaults, INodeDocument* doc);
  ~CSceneGraph() override;
  CSceneGraph(const CSceneGraph&) = delete;
  CSceneGraph& operator=(const CSceneGraph&) = delete;

  // ---- node map ----
  int32_t AllocateNodeId(CNode* node, int32_t wanted, bool* alreadyThere);
  int32_t AddNode(CNode* node, CNode* parent, int32_t wantedId, bool joinTransitions);
  CNode* RemoveNode(CNode* node, bool withChildren, bool keepCharacters);
  bool ReorderNode(CNode* moving, CNode* target);
  void DeleteAllNodes(int32_t flags);
  void ApplyNodeList(const std::vector<CNode*>& nodes, bool remove);
  int32_t GetNextIdCounter() const { return m_nextId; }
  void SetDefaultParent(CNode* parent) { m_defaultParent = parent; }
  size_t GetNodeCount() const { return m_nodes.size(); }
  bool IsEmpty() const { return m_empty; }
  int32_t Get3DObjectCount() const { return m_3dObjects; }

  // ---- lookup (id order) ----
  CNode* GetNextNode(const CNode* after, const char* transition = nullptr) const;
  CNode* GetPrevNode(const CNode* before) const;
  CNode* GetLastNode() const;
  CNode* GetNodeById(int32_t id) const;
  bool ContainsNode(const CNode* node) const;
  // Whether a pointer kept from earlier still names one of this scene's nodes; safe for a pointer to a node
  // already freed (a walk of the scene: not for every frame).
  bool HoldsNodeAddress(const CNode* node) const;
  CNode* FindNodeByName(const char* name) const;
  int32_t CountNodesWithNamePrefix(const char* prefix) const;
  CNode* GetFirstTextWindowNode() const;
  CNode* GetNextLightNode(const CNode* after, int32_t lightKind) const;
  CNode* GetFirstNodeOfType21() const;
  int32_t GetLastOutFrame() const;
  // Counts the clips put into the scene without a clip file to name them (not stored).
  int32_t NextClipNumber() { return ++m_clipCount; }
  int32_t GetLastOutFrameFiltered(bool skipControl) const;
  bool IsNodeInEvent(std::string* name, const CNode* node) const;
  bool UpdateIsStatic();
  bool IsStaticScene() const { return m_static; }

  // ---- character nodes ----
  void AddCharacterNode(CNode* node);
  CNode* GetCharacterNode(int32_t id) const;

  // ---- cameras, lights, control nodes ----
  CNode* CreateCamera(int32_t kind);
  CNode* CreateLight(int32_t index);
  CNode* GetLightNode(int32_t index) const;
  bool CanAddLight() const { return m_lightCount < 6; }
  int32_t GetLightCount() const { return m_lightCount; }
  void CreateDefaultNodes();
  CNode* GetCameraNode() const;
  // The node of the scene camera's target element; none without one.
  CNode* GetCameraTargetNode() const;
  CPrimitive* GetCameraElement() const { return m_camera; }
  CPrimitive* GetGlobalLightElement() const { return m_globalLight; }
  // Replaces the scene camera element (the caller owns the one replaced).
  void SetCameraElement(CPrimitive* camera) { m_camera = camera; }
  // While the type of a light changes, the numbered-light count is lowered by one and raised again.
  void AdjustLightCount(int32_t delta) { m_lightCount += delta; }
  // Two-pass rendering (a depth pass, then a blend pass), switched on the render page.
  bool IsTwoPassRendering() const { return m_twoPass != 0; }
  void SetTwoPassRendering(bool on) { m_twoPass = on ? 1 : 0; }
  CNode* GetLoopsNode(bool* create);
  CNode* GetPausesNode(bool* create);
  CNode* GetEventsNode(bool* create, const std::string& transition);
  CNode* AddEventNode(const std::string& transition);
  int32_t CountEventNodes(const std::string& transition) const;
  CNode* GetNextEventNode(const CNode* after, const std::string& transition) const;

  // ---- selection ----
  bool Select(CNode* node);
  bool Deselect(CNode* node);
  void ClearSelection() { m_selection.clear(); }
  int32_t GetSelectedCount() const { return int32_t(m_selection.size()); }
  bool IsSelected(const CNode* node) const;
  bool IsAncestorSelected(const CNode* node) const;
  CNode* GetNextSelected(const CNode* after) const;
  CPrimitive* FindSelectedElementOfType(int32_t type) const;

  // ---- clipboard ----
  void CopyKeyToClipboard(void* key, int32_t value);
  void CopyKeysToClipboard(const std::vector<SceneClipboardEntry::KeyRef>& keys);
  bool CopyTrackToClipboard(const CKeyTrack* track);
  bool CopyAnimationToClipboard(const CNodeAnimation* animation);
  bool GetClipboard(SceneClipboardEntry** out) const;
  void ClearClipboard();

  // ---- scene tests and navigation ----
  virtual bool StartMediaPlayback(bool start);
  virtual int32_t GetNextKeyFrame(int32_t frame);
  virtual int32_t GetPrevKeyFrame(int32_t frame);
  virtual int32_t GetNextSelectedKeyFrame(int32_t frame);
  virtual int32_t GetPrevSelectedKeyFrame(int32_t frame);
  virtual int32_t GetNextCueFrame(int32_t frame);
  virtual int32_t GetPrevCueFrame(int32_t frame);
  virtual int32_t GetCueFrame(int32_t code);
  bool HasClockElement() const;
  int32_t GetFirstFrame() const;

  // ---- transitions ----
  CTransformEventMgr* GetTransitions() const { return m_transitions.get(); }
  CTransformEvent* GetTransformEvent(const std::string& name, bool create, bool noObject);
  bool HasTransformEvent(const std::string& name) const;
  CTransformEvent* AddTransition(const std::string& name, bool fromSelection);
  bool RenameTransition(const std::string& oldName, const std::string& newName);
  void DeleteTransition(const std::string& name, bool confirm);
  bool ActivateTransition(const std::string& name, bool refresh) override;
  bool ActivateTransitionList(const std::vector<std::string>& names);
  bool ActivateDefaultTransition(bool skipEffectIn);
  bool ActivateTransitionFromProperty();
  std::string GetActiveTransitionName() const;
  std::string CopyActiveTransitionName() const override { return GetActiveTransitionName(); }
  std::string GetDefaultTransitionName() const override;
  const std::string& GetActiveNameCopy() const { return m_activeNameCopy; }
  int32_t GetTransitionCount() const;
  bool IsNodeInTransition(const CNode* node, const std::string& name) const;
  void ResetPlayback(int32_t frame, const std::string& name);
  int32_t GetLongestTransitionEnd() const;
  CTransformEvent* RunAddTransitionDialog(IAddTransitionDialog& dialog);
  bool HotKey(uint32_t key, bool ctrl, bool alt, bool shift);
  CNode* GetLongestMember(const std::string& name, bool onlyActive) const;

  // ---- out-transitions and in-place update (SceneUpdate.cpp) ----
  // Notes the member of "Update Out" (update) or "Effect Out" that ends last, as the take-off starts.
  void ComputeOutNode(bool update);
  CNode* GetOutNode(bool update) const { return m_transitionEnds[update ? 1 : 0]; }
  bool IsOutTransitionDone(bool update);
  bool IsTransitionNodeDone(const std::string& name, CNode* node);
  // Every node ending on the active transition's last frame holds that frame (old animation records).
  bool HoldLastEndingNodes();
  // The nodes by unique name, pairing the nodes of a new copy with those of the copy it replaces.
  bool BuildUpdateMap();
  bool CopyUpdateState(CSceneGraph* oldScene);
  CNode* FindInUpdateMap(const std::string& uniqueName) const;
  size_t GetUpdateMapSize() const;

  // ---- scene properties ----
  bool GetSceneProperty(const std::string& name, Variant& out) const;
  bool SetSceneProperty(const std::string& name, const Variant& value);
  bool RemoveSceneProperty(const std::string& name);
  static int32_t RegisterSceneProperties();
  void InitSceneProperties();
  void ConvertLegacyProperties();
  static std::string RenderingModeName(int32_t mode);
  bool SetRenderingMode(int32_t mode);
  int32_t GetRenderingMode() const { return m_renderingMode; }
  bool LoadRenderingMode(int32_t* mode);
  bool IsAltBlendMode(bool recompute);
  bool IsLegacyMaskDisabled();
  void SetLegacyMaskDisabled(bool disabled);
  bool IsGroupPriorityOn() const;
  static int32_t ParseTimecodeFrames(const std::string& text, int32_t rate);
  void SetPreviewFrame(int32_t frame);
  int32_t GetPreviewFrame(bool* found, bool* usedEnd);
  void SetPreloadFrame(int32_t frame);
  int32_t GetPreloadFrame();
  void SetOnReadMacro(const std::string& text, bool skip);
  std::string GetOnReadMacro() const;
  void SetCreatorVersion(const std::string& text);
  bool GetCreatorVersionText(std::string& out) const;
  bool GetCreatorVersion(float* version, int32_t* build, int32_t* code) const;

  // ---- play state and end triggers ----
  bool IsPlaying(bool includeLeaving, bool includeEntering) const;
  bool IsPlaying() const override { return IsPlaying(false, false); }
  bool IsOutputLive() const override;
  bool IsBusy() const { return IsPlaying(false, false) && IsOutputLive(); }
  bool CanUpdate() const { return IsPlaying(false, false) && !IsOutputLive(); }
  bool IsFinished();
  bool IsStateBit0() const;
  bool IsCuedOnly() const;
  bool IsStateBit8() const;
  bool IsStateBit9Or12() const;
  bool IsStateBit10() const;
  CNodeAnimation* GetMainAnimation();
  bool HasEndTrigger();
  bool ReleaseEndTrigger(CNodeAnimation* animation);
  bool ReleaseEndTriggers();
  bool ContinueFromEndTrigger(CNodeAnimation* animation);
  bool FireEndGpi();
  void SetPausedWindowNode(CNode* node) { m_pausedWindowNode = node; }
  // The scene's own frame for a channel frame drawn (see m_pauseHeldFrames).
  int32_t HeldSceneFrame(int32_t frame);
  bool SetPauseStatus(int32_t mode, int32_t argument) override;
  void ClearStaticScene() override { m_static = false; }
  std::string GetStatusText() const;
  bool PostPauseChanged();
  bool AddTrigger(CTriggerMap& map, int32_t frame, CNode* node);
  bool FireTriggerMap1(int32_t frame) { return FireTriggerMap(0, frame); }
  bool FireTriggerMap2(int32_t frame) { return FireTriggerMap(1, frame); }
  bool FireTriggerMap3(int32_t frame) { return FireTriggerMap(2, frame); }
  CTriggerMap& InTriggers() { return m_triggers[0]; }
  CTriggerMap& MiddleTriggers() { return m_triggers[1]; }
  CTriggerMap& OutTriggers() { return m_triggers[2]; }
  int32_t GetLastOutFrameCached(bool recompute);
  void SetLastOutFrameCache(int32_t value) { m_lastOutFrame = value; }
  int32_t GetPlaybackEndFrame() override;
  bool ConvertLegacyLoopsAndPauses();
  void ClearTextWindowThreadData();

  // ---- identity and ownership (SceneIdentity.cpp) ----
  const std::string& GetName() const { return m_name; }
  // A change of letter case only is no change; a canvas-side owner sorts the record anew.
  void SetName(const std::string& name);
  const std::string& GetDescription() const { return m_description; }
  void SetDescription(const std::string& text) { m_description = text; }
  bool IsPersistent() const { return m_persistent; }
  void SetPersistent(bool on);
  bool IsReplaceable() const { return m_replaceable; }
  void SetReplaceable(bool on) { m_replaceable = on; }
  int32_t GetScenePriority() const { return m_priority; }
  void SetScenePriority(int32_t priority);
  // Storing writes the identity into the scene properties; loading reads it back from them.
  void SyncSceneProperties(bool storing);
  // An untouched new scene: only its light, global light and camera, all static, and with the full-screen
  // 2D mode the first text window ("2D Text 1"). The mode is the main frame's preference when the caller
  // knows it; without it, or without a channel, the scene may hold that window or not.
  bool IsDefaultScene(std::optional<bool> fullScreen2DMode = std::nullopt);
  // The scene's custom-property hook: only "Rendering Mode" is handled.
  bool OnPropertyChanged(const std::string& name, const std::string& value);
  // The field whose link is `link` (braces added where missing), in priority order; the node's own
  // element wins over a field inside it. None without a match.
  std::unique_ptr<TemplateMatch> FindTemplateData(const std::string& link) const;
  CSceneElements* GetRecord() const { return m_record; }
  void SetRecord(CSceneElements* record) { m_record = record; }
  INodeDocument* GetDocument() const { return m_doc; }
  void SetChannel(INodeChannel* channel) { m_channel = channel; }
  std::recursive_mutex& RenderLock() { return m_renderLock; }

  // ---- automation objects ----
  // Makes the scene's automation objects; installed by the automation (null: none are made).
  using ProxyMaker = IDispatch* (*)(CSceneGraph* scene, void* context);
  static void SetProxyMaker(ProxyMaker maker);
  // Without a context the scene's one shared object, made on first use and kept by the scene; with
  // one a new object for that caller. The caller gets a reference of its own; null without a maker.
  IDispatch* GetProxy(void* context = nullptr);
  // The echo of key edits made in the property pages: the scene's shared object writes them out.
  void FlushKeyFrameRecording();
  void SetFullScreen2DText(bool on) { m_fullScreen2DText = on; }
  bool IsFullScreen2DText() const { return m_fullScreen2DText; }
  // The objects that stand for this scene join the list when made and leave it when they go.
  void AddAutomationObject(ISceneAutomationObject* object);
  void RemoveAutomationObject(ISceneAutomationObject* object);
  // Detaches every object of the list (the scene is going); safe to call more than once.
  void DetachAutomationObjects();
  // The lock that guards every scene's list of objects and the objects' scene pointers; an object
  // takes it before its own lock.
  static std::recursive_mutex& AutomationObjectsLock();

  // ---- one frame ----
  // Drawing order: sort key to node; equal keys keep insertion (id) order.
  using RenderList = std::multimap<double, CNode*>;
  // Fills the list; the result tells which way to walk it (see Render).
  bool BuildRenderList(int32_t kindMask, RenderList& list, bool depthSort, int32_t frame, int32_t field, bool* busy,
                       const uint8_t* flags);
  // Draws one frame on the current device. True when the scene has finished or had nothing to draw.
  // flags bits 0 and 1: draw without advancing playback.
  bool Render(int32_t kindMask, int32_t frame, int32_t field, uint8_t flags);
  // Fires the triggers of the frame that went to air, and of the frames of this play drawn before it that
  // the output never reported (dropped, or taken behind the next one).
  bool ProcessTriggers(int32_t playFrame);
  // Stencil masks by mask bits: the masks, and the elements they mask, in drawing order.
  using MaskMap = std::multimap<int32_t, CNode*>;
  void CollectMaskNodes(const RenderList& list, bool masks);
  void DrawMasksFor(CNode* node, int32_t frame, int32_t field);
  const MaskMap& GetMaskMap() const { return m_maskMap; }
  const MaskMap& GetMaskedMap() const { return m_maskedMap; }
  // Passes that have finished, for threads that wait for the end of the current one.
  uint64_t GetRenderCount() const { return m_renderCount.load(); }
  CNode* GetPreviousRenderNode() const { return m_prevNode; }
  CNode* GetNextRenderNode() const { return m_nextNode; }
  void SetScaling(bool on, float factor) { m_scaling = on; m_scaleFactor = factor; }

  // ---- frame update, blending and the camera ----
  // Hands every node's values for the frame to its element; the result is the device's unlock result.
  bool UpdateFrame(int32_t kindMask, int32_t frame, int32_t field, bool apply);
  // The blend functions of the scene's rendering mode (0 as 3; -1 and unknown modes leave them).
  void ApplyBlendMode();
  void ApplyCameraAtFrame(int32_t frame, int32_t field);
  // The camera node's values at the frame, else at its in-frame (before its out-frame) or out-frame.
  FrameValuesRef GetCameraValues(int32_t frame, int32_t field, int32_t* usedFrame);
  int32_t GetCameraOutFrame() const;
  void AllocFieldCaches();
  bool GetMaskingState() const { return m_maskingState; }
  // Passes draw only text windows while set.
  void SetTextWindowsOnly(bool on) { m_textWindowsOnly = on; }
  // Waits for the end of the next render pass (the auto-reset render event); false on time-out.
  bool WaitForRenderPass(uint32_t milliseconds);
  // After a pass, with the nodes it drew: every named transition whose last-ending member has run to its
  // end tells the plug-ins once per activation.
  void NotifyFinishedTransitions(const std::vector<CNode*>& rendered);

  // ---- scene-wide element operations (SceneWideOps.cpp) ----
  // Timeline scaling flags (ScaleTimeline): what moves and what follows the new end.
  enum ScaleFlags : int32_t {
    kScaleSelection = 1,     // the selected nodes, not the members of a transition
    kScaleMove = 2,          // in- and out-frames go to their scaled places
    kScaleInFrame = 4,       // without kScaleMove: the in-frame goes to its scaled place
    kScaleExtendEnd = 8,     // without kScaleMove: out-frames end at the new end
    kScaleNotifyViews = 16,  // the document's views are told (hint 3)
    kScaleRelative = 32,     // scaled about `start`, every node snapshotted first
    kScaleFieldCaches = 64,  // the field caches are built again
    kScaleAnimation = 128,   // passed on to the animations
    kScalePauses = 256,      // with kScaleMove: the delays of the event elements' pauses
  };
  // Gives the members of the active transition (every transition with `allTransitions`), or the selected
  // nodes, a new common end by scaling their frames; children follow their parents. False, nothing
  // changed, for a new end of 0 or less, an empty selection, an old end of 0 or less, and, scaling
  // about a start, an old end at that start.
  bool ScaleTimeline(int32_t newEnd, int32_t start, int32_t flags, bool allTransitions);
  // Scales the listed nodes (none: every node) to a new length, from their own last out-frame.
  void ScaleTimeline(int32_t length, const std::vector<CNode*>* nodes, int32_t options);
  // Relative scaling of the active transition to the new end; false when start is at or after it.
  bool ScaleTimelineTo(int32_t newEnd, int32_t start, bool fieldCaches);
  // Every transition by the factor, pauses included; an own "Preview Frame" follows.
  void ScaleByFactor(float factor);
  bool BeginScaleAll();
  bool RestoreScaleAll();
  // The first node after `after` (from the start without one) whose element has the type; with
  // `ordinal` its 1-based place among the nodes of that type (0 without an answer).
  CNode* GetNextNodeOfType(const int32_t* type, CNode* after, int32_t* ordinal) const;
  // ---- text windows and free-running media, walked in node order ----
  // Every text window records whether it plays out (its scroll bars follow); playing out with thread
  // data, its template fields also take their per-thread data.
  void PrepTemplates(bool playout, bool withThreadData);
  // Every text window takes (apply) or drops its template fields' per-thread data.
  void PrepTemplatesDirect(bool apply);
  // Every text window shows its scroll bars as the canvas allows (active) or hides them.
  void ActivateTextWindows(bool active);
  // Text windows waiting for a refresh get it.
  void RefreshTextWindows();
  // The canvas's overlay of text-window frames at a frame: each window of the active transition whose
  // span holds the frame keeps its label (its node's name) and whether it is the edited one; then
  // the labels are written. Nothing is drawn while the scene plays or with the frames switched off.
  // False without a channel or a document.
  bool DrawTextWindowOutlines(ITextFrameOverlay& dc, int32_t frame);
  bool DrawTextWindowLabels(ITextFrameOverlay& dc, int32_t frame);
  // The text window after `after` (from the start without one), in node order or among the members of
  // the active transition.
  CPrimitive* GetNextTextWindow(CPrimitive* after, bool activeTransitionOnly) const;
  int32_t CountTimerWindows(bool activeOnly) const;
  int32_t CountClockWindows(bool activeOnly) const;
  bool HasActiveClockOrTimerWindows() const;
  // An active free-running movie or flipbook whose animation has not finished.
  bool HasPlayingMedia() const;
  // The n-th flipbook (from 0) in node order; null when there are fewer.
  CPrimitive* GetFlipbook(int32_t n) const;
  // ---- clips ----
  // Chains the clips not on the Matrox player by node in-frame (equal in-frames in id order), makes the
  // earliest the scene's first clip and cues the earliest clip of each device port, in port order.
  bool PrepareClipChain();
  CPrimitive* GetFirstClipElement() const { return m_firstClip; }
  // The Matrox clip with the smallest in-frame after that of `after` (any without one), `after` excluded.
  CNode* FindNextClip(CNode* after) const;
  // Warns of pauses that wait on a GPI the board also uses as a global GPI.
  void CheckGpiPauses();
  // The camera and the global light last as long as the rest of the active transition.
  void ExtendCameraAndLightToEnd(bool useMultiFxPage);
  // Asks for a new name of the transition and renames it; "Could not Rename Transition" on failure.
  bool RunRenameTransitionDialog(const std::string& name, IStringEntryDialog& dialog);

  // ---- the scene record ----
  static constexpr int32_t kSceneRecordVersion = 11;
  // Both directions of a message's scene: storing writes the saved nodes as a whole scene; loading reads
  // the version from the record unless the document's schema is 5 or less, which is the version then.
  void SerializeSceneRecord(Archive& ar, int32_t docSchema);
  void WriteSceneRecord(Archive& ar, const std::vector<CNode*>& nodes, bool whole);
  void ReadSceneRecord(Archive& ar, int32_t version);  // -1: the version is read from the record
  // Nodes a save takes, in id order: saved types only, never 2D characters or id 21, within the range.
  std::vector<CNode*> CollectSavedNodes() const;
  void SetSavedTypes(uint32_t mask) { m_savedTypes = mask; }
  uint32_t GetSavedTypes() const { return m_savedTypes; }
  // Start and end of the saved frames, -1 for an open end.
  void SetSaveFrameRange(int32_t start, int32_t end) { m_saveRange[0] = start; m_saveRange[1] = end; }
  const int32_t* GetSaveFrameRange() const { return m_saveRange; }
  bool GetKeepAlphaTest() const { return m_keepAlphaTest; }
  void SetKeepAlphaTest(bool on) { m_keepAlphaTest = on; }
  uint8_t GetCarriedFlag() const { return m_carriedFlag; }
  void SetCarriedFlag(uint8_t flag) { m_carriedFlag = flag; }
  // The 2D-object background that travels with a whole scene (owned).
  void SetBackground(CPrimitive* element);
  CPrimitive* GetBackground() const { return m_background.get(); }
  CPrimitive* TakeBackground() { return m_background.release(); }
  bool ReadOldAnimations() const { return m_oldAnimations; }
  // After a read: every group takes the nodes its entries name. Entries naming no node go; a node that
  // another group holds moves only when the user agrees (or has ticked "don't show again").
  void RepairGroups();
  // The version of the scene record this scene was read from (current for scenes made here).
  int32_t GetReadRecordVersion() const { return m_readRecordVersion; }
  // Set while a picture of the scene is captured (thumbnails, snapshots): cameras keep their view then.
  bool GetRenderFlag() const { return m_renderFlag.load(); }
  void SetRenderFlag(bool on) { m_renderFlag.store(on); }
  void EraseDescendantEntries(CNode* group, CNode* child);

  // ---- object textures and element snapshots (ObjectTextures.cpp) ----
  // While a snapshot source is set, passes draw that node alone (never a camera or a light).
  void SetSnapshotSource(CNode* node) { m_snapshotSource.store(node); }
  CNode* GetSnapshotSource() const { return m_snapshotSource.load(); }
  // The scene's object textures were made (by the last pass that made any).
  bool GetObjectTexturesMade() const { return m_objectTexturesMade.load(); }
  // Every texture layer whose source is another object of the scene gets that object's picture, drawn
  // alone through the channel; `layer` 0 handles every layer index, another value only that one. True
  // when at least one picture was made. Runs on the user-interface thread.
  bool GenerateObjectTextures(INodeDocument* doc, const void* context, int32_t layer);
  bool GenerateObjectTextures(int32_t layer) { return GenerateObjectTextures(nullptr, nullptr, layer); }
  // A new picture of the element drawn alone (the caller owns it), or null.
  CDib* CreateObjectSnapshot(CPrimitive* element);
  // The first node, in id order, with a texture layer showing the source; null when none.
  CNode* FindObjectTextureUser(CNode* source) const;
  // Hands the picture to the element's part and layer with the canvas view's context current.
  bool SetPictureInViewContext(CPrimitive* element, CDib* picture, int32_t part, int32_t layer);

  // ---- copy and paste of selected nodes (SelectedNodesRecord.cpp) ----
  // Storing writes the selection; loading merges the record into this scene and reports a refusal.
  PasteReport SerializeSelectedNodes(Archive& ar, IClipboardDocument* doc, bool notifyViews, bool withThumbnail,
                                     bool allTransitions, int32_t pasteMode);
  // One node object record: node record, element type id, element record, animation records.
  void SerializeNodeObject(Archive& ar, CNode* node, bool allTransitions);
  void SerializeThumbnail(Archive& ar, IClipboardDocument* doc);
  // Adds the node and its descendants (child-id order) to written; with an archive also writes them.
  void WriteSubtree(std::vector<CNode*>& written, CNode* node, Archive* ar, bool allTransitions);
  bool AssignSqueezeBackRegion(CNode* node, IClipboardDocument* doc);

  // ---- INodeScene ----
  void RemoveFromUpdateMap(CNode* node) override { RemoveNodeFromUpdateMap(node); }
  bool RemoveNodeFromUpdateMap(CNode* node);
  INodeChannel* GetChannel() const override { return m_channel; }
  bool HasSceneRecord() const override { return m_record != nullptr; }
  uint32_t GetPlayState() const override;
  void AddToTransition(const std::string& name, CNode* node) override;
  void RemoveFromTransition(const std::string& name, CNode* node) override;
  bool IsInTransition(const std::string* name, const CNode* node) const override;
  void ResetCachedFrameMarker() override { m_lastOutFrame = -1; }
  bool IsScalingTimeline() const override { return m_scaling; }
  float GetScaleFactor() const override { return m_scaleFactor; }
  // Scenes have a shared scene object once the automation installed its maker.
  bool HasProxy() const override;
  // Hands the key edit to the scene's shared scene object (made when missing).
  void RecordKeyFrame(const std::string& nodeName, int32_t param, int32_t frame, double value,
                      int32_t mode) override;
  bool IsGlobalLight(const CPrimitive* element) const override { return element && element == m_globalLight; }
  IElementPropertyStore* GetPropertyStore() const override;

private:
  using NodeMap = std::map<int32_t, CNode*>;

  void RemoveNodeElementSide(CNode* node, bool keepCharacters);
  void EraseNodeEverywhere(CNode* node, std::vector<CNode*>& releases);
  static void ReleaseAll(std::vector<CNode*>& nodes);
  CNode* MakeControlNode(CPrimitive* element, const char* name, bool holdLastFrame);
  bool FireTriggerMap(int index, int32_t frame);
  void ReleaseSteps(CNodeAnimation* animation);
  int32_t ActiveEnd() const;
  int32_t ChannelFrame() const;
  bool IsRemovable(const CNode* node) const;
  void ScalePauseDelays(CNode& node, double factor);
  bool IsFixedNode(const CNode* node) const;  // camera or global light
  bool GetIntProperty(const std::string& name, int32_t* out) const;
  bool GetTextProperty(const std::string& name, std::string* out) const;
  // Removes the record from its canvas-side owner, runs the change and adds it back, keeping the
  // active transition; with an output-side owner or none only the change runs.
  void ReRegisterAround(const std::function<void()>& change);
  void TakeIdentityProperty(const std::string& name, const Variant& value);

  NodeMap m_nodes;
  int32_t m_nextId = 0;
  CNode* m_defaultParent = nullptr;
  std::map<int32_t, CNode*> m_lights;
  std::unique_ptr<SceneClipboardEntry> m_clipboard;
  int32_t m_clipCount = 0;
  CNode* m_loopsNode = nullptr;
  CNode* m_pausesNode = nullptr;
  std::atomic<CNode*> m_snapshotSource{nullptr};
  std::atomic<bool> m_objectTexturesMade{false};
  NodeMap m_characters;
  CPrimitive* m_firstClip = nullptr;
  template <typename Visit>
  void ForEachTextWindow(Visit visit) const;
  int32_t CountTextWindowsOfKinds(int32_t first, int32_t last, bool activeOnly) const;
  CTriggerMap m_triggers[3];
  std::map<std::string, CNode*> m_uniqueNames;
  bool m_static = true;
  bool m_empty = true;
  int32_t m_3dObjects = 0;
  int32_t m_lastOutFrame = -1;
  mutable std::recursive_mutex m_renderLock;
  std::atomic<uint64_t> m_renderCount{0};
  std::atomic<int32_t> m_triggersFiredThrough{-1};
  CNode* m_prevNode = nullptr;
  MaskMap m_maskMap;
  MaskMap m_maskedMap;
  CNode* m_nextNode = nullptr;
  CNode* m_currentTextNode = nullptr;
  NodeMap m_selection;
  bool m_altOrder = false;
  int32_t m_renderingMode = -1;
  CPrimitive* m_camera = nullptr;
  uint8_t m_twoPass = 0;
  CPrimitive* m_globalLight = nullptr;
  INodeDocument* m_doc = nullptr;
  INodeChannel* m_channel = nullptr;
  int32_t m_lightCount = 0;
  CNode* m_eventsNode = nullptr;
  std::string m_activeNameCopy = "Default";
  std::unique_ptr<CTransformEventMgr> m_transitions;
  bool m_persistent = false, m_replaceable = false;
  int32_t m_priority = 3;
  std::string m_name = "Untitled";
  std::string m_description;
  CNode* m_transitionEnds[2] = {nullptr, nullptr};
  // Keyed by unique name, byte order; the nodes are not owned. Nodes released on any thread leave it.
  std::map<std::string, CNode*> m_updateMap;
  mutable std::mutex m_updateLock;
  CSceneElements* m_record = nullptr;
  std::string m_statusText;
  mutable std::mutex m_statusLock;
  // The crawl, roll or type-on node held at its pause: the play thread sets it as it draws.
  std::atomic<CNode*> m_pausedWindowNode{nullptr};
  // The channel frames the scene stood still for at a text window's pause, and the last frame drawn.
  std::atomic<int32_t> m_pauseHeldFrames{0};
  std::atomic<int32_t> m_pauseLastFrame{-1};
  bool m_scaling = false;
  float m_scaleFactor = 1.0f;
  uint32_t m_savedTypes = 0xFFFFFFFFu;
  int32_t m_saveRange[2] = {-1, -1};
  bool m_keepAlphaTest = false;
  uint8_t m_carriedFlag = 0;
  std::unique_ptr<CPrimitive> m_background;
  bool m_oldAnimations = false;
  // Frames a scene read may still cache: 2 million rows take some 770 MB.
  static constexpr int32_t kMaxReadFrames = 2'000'000;
  int32_t m_readFrameBudget = kMaxReadFrames;
  int32_t m_readRecordVersion = kSceneRecordVersion;
  std::atomic<bool> m_renderFlag{false};
  void ReadNodeEntry(Archive& ar, int32_t version, bool whole);
  // The names of the transitions the node's animations belong to.
  std::vector<std::string> ReadNodeAnimations(Archive& ar, CNode* node, int32_t oldInFrame);
  // Registers a read animation with its node and hands on an old element's motion path.
  void JoinReadAnimation(CNode* node, CNodeAnimation* anim);
  // Puts a node the scene took in the events of its transitions; a node refused never joins them.
  void JoinTransitionEvents(CNode* node, const std::vector<std::string>& names);
  void ReadElementOf(Archive& ar, CNode* node, CPrimitive* element);
  void FlattenGroups();
  struct PasteState;
  PasteReport ReadPastedNodes(Archive& ar, int32_t count, PasteState& state);
  CNode* ReadPastedEntry(Archive& ar, PasteState& state, int32_t* childCount);
  bool RefusesPaste(CNode* node, PasteState& state);
  void FinishPastedNode(CNode* node, CNode* parent, PasteState& state);

  // ---- frame rendering ----
  // The render event's handle, closed with the scene.
  struct RenderEvent {
    RenderEvent();
    ~RenderEvent();
    RenderEvent(const RenderEvent&) = delete;
    RenderEvent& operator=(const RenderEvent&) = delete;
    void* handle = nullptr;
  };
  bool DepthKey(CNode* node, int32_t frame, int32_t field, const double camera[16], double cameraZ, bool lastEvents,
                double* key);
  // One node of a pass: masks, text-window switches, template pass, the draw and its triggers.
  struct PassState {
    int32_t frame = 0, field = 0, playFrame = 0, renderMode = 0;
    uint8_t flags = 0;
    bool forwards = true, alt = false, armed = false, filtered = false, live = false, noTriggers = false;
  };
  void DrawListedNode(CNode* node, const PassState& pass);
  void RecordTriggers(CNode* node, int32_t v, const PassState& pass);
  std::atomic<bool> m_maskingState{false};  // the last UpdateFrame's masking state
  std::atomic<bool> m_textWindowsOnly{false};
  RenderEvent m_renderEvent;
  // Guarded by AutomationObjectsLock.
  std::vector<ISceneAutomationObject*> m_automationObjects;
  std::mutex m_sharedProxyLock;
  IDispatch* m_sharedProxy = nullptr;  // one reference
  bool m_fullScreen2DText = false;
};

}  // namespace kesto
