#pragma once
// The scene object: one scene (a scene graph) as scripts, plug-ins and outside clients reach it. It
// holds its scene without owning it; the scene detaches it when it goes, so a member called later
// finds no scene and answers "Invalid Scene" or its empty result.
//
// Threads: members run on the caller's thread. Each object has its own lock, taken by every member
// while it reads the scene pointer and works on the scene, and left before an error is raised and
// before anything waits for another thread. Work that belongs to the user-interface thread (the
// effects line) is handed there.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "canvas/DispatchLink.h"
#include "platform/Dispatch.h"
#include "scene/SceneGraph.h"

namespace kesto {

class CCutEffect;
class CFrameBuffer;
class CKestoObject;
class CMfcglView;
class CNode;
class CTimelineDoc;
class IScriptingHost;

class CSceneProxy : public DispatchObject, public CVirtualDispatchLink, public ISceneAutomationObject {
public:
  // How an object is made: the scene's shared object and the channel object's Scenes register for
  // macro recording; objects made for a caller or with an owner do not.
  struct Binding {
    CSceneGraph* scene = nullptr;
    bool hasCallerContext = false;
    std::string callerPrefix;        // the name prefix of the caller's application object ("" none)
    IDispatch* owner = nullptr;      // the application object that led here (a reference is kept)
    bool registerForRecording = false;
  };
  explicit CSceneProxy(const Binding& binding);
  // The class's dynamic creation: no scene, registered for recording.
  CSceneProxy();

  // The scene now (null once detached); a snapshot for callers outside the members.
  CSceneGraph* GetScene() const;
  IDispatch* GetOwner() const { return m_owner.Get(); }
  void DetachFromScene(CSceneGraph* scene) override;
  // Key-frame recording: the nodes' key edits while a macro records, written as one block of macro
  // text when flushed (and when the recording flag goes off).
  void RecordKeyFrameChange(const std::string& nodeName, int32_t param, int32_t frame, double value,
                            int32_t mode) override;
  void FlushKeyFrameRecording() override;
  void SetRecording(bool on) override;
  // Off while the canvas records one line of its own for an edit that sets keys (a nudge, a full-screen
  // window, a pasted animation state): the key edits then echo nothing of their own.
  void SetKeyFrameEcho(bool on);
  // Set while a Play waits; the scene's going or a failure sets it.
  bool IsStopWaiting() const;

  // Live scene objects in the process.
  static int32_t LiveCount();

  // The node a node argument names: a 0-based position in priority order, a node name (any case) or a
  // node object; none for anything else.
  static CNode* NodeFromVariant(CSceneGraph* scene, const Variant& value);
  // The namespace Properties looks up: a name without "::" gets the caller's prefix, or "::" without
  // a caller context (or a context without application object).
  static std::string QualifyNamespace(const std::string& name, bool hasCallerContext, const std::string& callerPrefix);
  // The same with this object's own caller context.
  std::string QualifyForCaller(const std::string& name) const {
    return QualifyNamespace(name, m_hasCallerContext, m_callerPrefix);
  }

  // The incoming and outgoing cut transitions set for Play (each one use, handed over); cleared on
  // the user-interface thread.
  void SetEffectsLine(CCutEffect* in, CCutEffect* out);
  bool HasEffectsLine() const;
  void ClearEffectsLine();

  // The members.
  Variant GetNodeCount(const DispatchArgs& args);
  Variant GetResolution(const DispatchArgs& args);
  Variant GetBackground(const DispatchArgs& args);
  void SetFullScreen2DText(const DispatchArgs& args, const Variant& value);
  Variant GetEnableGuides(const DispatchArgs& args);
  void SetEnableGuides(const DispatchArgs& args, const Variant& value);
  Variant GetSafeTitle(const DispatchArgs& args);
  void SetSafeTitle(const DispatchArgs& args, const Variant& value);
  Variant GetBackgroundVisible(const DispatchArgs& args);
  void SetBackgroundVisible(const DispatchArgs& args, const Variant& value);
  Variant GetTwoDFrames(const DispatchArgs& args);
  void SetTwoDFrames(const DispatchArgs& args, const Variant& value);
  Variant GetActiveObject(const DispatchArgs& args);
  Variant GetCurrentFrame(const DispatchArgs& args);
  Variant GetAnimationLength(const DispatchArgs& args);
  void SetAnimationLength(const DispatchArgs& args, const Variant& value);
  Variant GetNativeResolution(const DispatchArgs& args);
  Variant GetIsAnimation(const DispatchArgs& args);
  Variant GetHasBackground(const DispatchArgs& args);
  Variant GetMessage(const DispatchArgs& args);
  Variant GetEventCount(const DispatchArgs& args);
  Variant GetFrameBuffer(const DispatchArgs& args);
  Variant GetIndex(const DispatchArgs& args);
  Variant GetName(const DispatchArgs& args);
  void SetName(const DispatchArgs& args, const Variant& value);
  Variant GetFilename(const DispatchArgs& args);
  Variant GetDescription(const DispatchArgs& args);
  void SetDescription(const DispatchArgs& args, const Variant& value);
  Variant GetSceneID(const DispatchArgs& args);
  Variant GetPersistent(const DispatchArgs& args);
  void SetPersistent(const DispatchArgs& args, const Variant& value);
  Variant GetPriority(const DispatchArgs& args);
  void SetPriority(const DispatchArgs& args, const Variant& value);
  Variant Refresh(const DispatchArgs& args);
  Variant Exists(const DispatchArgs& args);
  Variant UpdateDBLinkFields(const DispatchArgs& args);
  Variant Node(const DispatchArgs& args);
  Variant Properties(const DispatchArgs& args);
  Variant RestoreCanvas(const DispatchArgs& args);
  Variant SelectedTemplate(const DispatchArgs& args);
  Variant GetTemplate(const DispatchArgs& args);
  Variant ElementFromGUID(const DispatchArgs& args);
  Variant Copy(const DispatchArgs& args);
  Variant Paste(const DispatchArgs& args);
  Variant Nodes(const DispatchArgs& args);
  Variant Template(const DispatchArgs& args);
  Variant GetElement(const DispatchArgs& args);

  // Playout (ScenePlayout.cpp).
  Variant Play(const DispatchArgs& args);
  Variant Erase(const DispatchArgs& args);
  Variant SetEffects(const DispatchArgs& args);
  // Builds the effects line from the stored SetEffects arguments; on the user-interface thread.
  bool ApplyEffects();
  Variant ToCanvas(const DispatchArgs& args);
  Variant IsOnOutput(const DispatchArgs& args);
  Variant GetInTransfer(const DispatchArgs& args);
  Variant GetAnimating(const DispatchArgs& args);
  Variant AddFlipbook(const DispatchArgs& args);
  Variant IsPaused(const DispatchArgs& args);
  Variant ReleasePause(const DispatchArgs& args);

  // Named transitions (SceneTransitionMembers.cpp).
  Variant TransitionByName(const DispatchArgs& args);
  Variant GetActiveTransition(const DispatchArgs& args);
  Variant AddTransition(const DispatchArgs& args);
  Variant Transition(const DispatchArgs& args);
  Variant Transitions(const DispatchArgs& args);
  Variant DeleteTransition(const DispatchArgs& args);
  Variant ActivateEvent(const DispatchArgs& args);
  Variant ActivateTransitions(const DispatchArgs& args);

  // Editing (SceneEditing.cpp).
  Variant InsertObject(const DispatchArgs& args);
  Variant ImportFile(const DispatchArgs& args);
  Variant ProxyBasedPrimitive(const DispatchArgs& args);
  Variant CustomPrimitive(const DispatchArgs& args);
  Variant AddClip(const DispatchArgs& args);
  Variant ExportNodes(const DispatchArgs& args);
  Variant SetBackgroundRGBA(const DispatchArgs& args);
  Variant Select(const DispatchArgs& args);
  Variant Group(const DispatchArgs& args);
  Variant Ungroup(const DispatchArgs& args);
  Variant GroupByNames(const DispatchArgs& args);
  Variant SwapPriority(const DispatchArgs& args);
  Variant AddPause(const DispatchArgs& args);
  Variant AddLoop(const DispatchArgs& args);
  Variant AddStaticObject(const DispatchArgs& args);
  Variant GetStaticObjectCount(const DispatchArgs& args);
  Variant StaticObject(const DispatchArgs& args);
  Variant DeleteStaticObject(const DispatchArgs& args);
  Variant EditStaticObject(const DispatchArgs& args);
  Variant NodesToStream(const DispatchArgs& args);
  Variant StreamToNodes(const DispatchArgs& args);
  Variant ExportHTML(const DispatchArgs& args);
  void SetSuppressUpdates(const DispatchArgs& args, const Variant& value);

protected:
  ~CSceneProxy() override;
  const DispatchTable& Table() const override;

private:
  // The cut transitions SetEffects leaves for Play: one use of each.
  struct EffectsLine {
    CCutEffect* in = nullptr;
    CCutEffect* out = nullptr;
  };
  // Pending key-frame changes: node name (byte order), parameter, frame from the in-frame -> value
  // and interpolation.
  struct KeyFrameChanges {
    std::map<std::tuple<std::string, int32_t, int32_t>, std::pair<double, int32_t>> changes;
  };
  // The scene's channel (null without one); looked up through the channel manager.
  std::shared_ptr<CFrameBuffer> ChannelOf(CSceneGraph* scene) const;
  // The node object of a node, made after the lock is left; raises "Invalid Item Proxy" without one.
  Variant NodeObject(CNode* node);
  // The document hears of a changed name, description, persistence or priority (hint 1615) when the
  // scene is on the current channel.
  void NotifySceneTree(CSceneGraph* scene);
  void ClearEffectsLineHere();
  // After a failure inside Play, ToCanvas or ReleasePause: stop waiting, and let go of a scene whose
  // record has left its channel.
  void AfterFailure(const std::shared_ptr<CFrameBuffer>& channel, const char* member);
  static bool ImportBackgroundImage(CTimelineDoc* document, CMfcglView* view, const std::string& path, bool fit);
  // A proxy-based element of the plug-in in a new node at the caret (the canvas's custom object),
  // selected; none when the plug-in is not loaded or no node was made. `identifier` takes the element's
  // identifier text.
  static CNode* InsertProxyBasedElement(CMfcglView* view, const std::string& nodeName, const std::string& progId,
                                        const std::string& typeName, std::string* identifier = nullptr);
  // A transition object over the scene's transition of that name; Nothing without one.
  Variant TransitionObject(CSceneGraph* scene, const std::string& name);

  mutable std::recursive_mutex m_lock;
  CSceneGraph* m_scene = nullptr;  // guarded by m_lock and the scenes' automation lock
  bool m_hasCallerContext = false;
  std::string m_callerPrefix;
  DispatchPtr m_owner;
  std::unique_ptr<EffectsLine> m_effects;  // guarded by m_lock
  bool m_stopWaiting = true;               // guarded by m_lock
  Variant m_effectIn, m_effectOut;          // the last SetEffects arguments, guarded by m_lock
  // The host the object is registered with as a recording link; null when it is not.
  IScriptingHost* m_recordingHost = nullptr;
  std::unique_ptr<KeyFrameChanges> m_keyFrames;  // guarded by m_lock; made on the first change
  bool m_flushingKeyFrames = false;              // guarded by m_lock
  bool m_recordsKeyFrames = false;               // the scene's shared object
  bool m_keyFrameEcho = true;                    // guarded by m_lock
};

// The bytes a node stream holds: a one-dimensional byte array of at least 4 bytes whose stored length
// (at most 256 MiB) is exactly what its zlib data unpacks to; none for anything else.
std::optional<std::vector<uint8_t>> UnpackNodeStream(const Variant& stream);
// Background pixels of a format ("YUVA", "BGRA" or a three- or four-letter channel map) as the
// 0xAARRGGBB words a 2D image element takes (three-letter formats opaque); false when the format or
// the byte count does not fit.
bool ConvertBackgroundPixels(const std::string& format, int32_t width, int32_t height, std::vector<uint8_t>& pixels,
                             std::vector<uint32_t>& words);

// Installs the scene graph's maker of scene objects (GetProxy); the program does it at start-up.
void InstallSceneProxyMaker();

}  // namespace kesto
