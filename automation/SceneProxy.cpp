/*
 * Gives scripts an object that stands for one scene: they read and set its properties, look up its
 * nodes and templates, and change canvas settings through it. The scene is borrowed, not owned:
 * the object enters itself in the scene's list, and DetachFromScene clears m_scene when the scene
 * lets go, so members that need the scene test it under m_lock first. Many then leave the lock
 * before they raise an error or build a result object. Where both locks are needed, the scene's
 * AutomationObjectsLock is taken before m_lock. Cut effects held for the next Play are given back
 * on the user-interface thread whenever it can be reached.
 */
#include "automation/SceneProxy.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <tuple>
#include <vector>

#include "automation/AutomationErrors.h"
#include "automation/AutomationShell.h"
#include "automation/BackgroundProxy.h"
#include "automation/AutomationHost.h"
#include "automation/AutomationMessages.h"
#include "automation/CanvasProxy.h"
#include "automation/FrameBufferProxy.h"
#include "automation/ElementProxy.h"
#include "automation/ObjectMakers.h"
#include "automation/RowBasedElementProxy.h"
#include "automation/ScriptingHost.h"
#include "automation/ValueObjects.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "effects/CutEffect.h"
#include "platform/CommandTarget.h"
#include "platform/Paths.h"
#include "playout/ChannelRaster.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "scene/Node.h"
#include "scene/SceneElements.h"
#include "scene/TemplateMatch.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

// Atomic because scene objects may come and go on different threads. It feeds LiveCount and the
// two life-cycle log lines, and no decision in this file rests on it.
std::atomic<int32_t> g_liveSceneObjects{0};
// One value for the whole process, not one per scene: a script that sets EnableGuides through one
// scene object reads the same value back through another.
bool g_guides = false;      // the canvas draws no guides of its own: the flag is the scene objects'
bool g_twoDFrames = false;  // the frames of 2D text windows shown

// The first three go to the bound canvas view through CanvasCommand; the DB-link command goes to
// the main frame's RunCommand instead.
constexpr UINT kCmdTwoDFrames = 33230;
constexpr UINT kCmdCopy = 57634;
constexpr UINT kCmdPaste = 32853;
constexpr UINT kCmdUpdateDBLinkFields = 33515;
// Tells the document's views what kind of change NotifySceneTree is reporting.
constexpr int32_t kSceneSettingsHint = 1615;

// An object variant holding null, which a script sees as Nothing. Look-ups such as GetTemplate
// answer with it so that a script can test the result instead of trapping an error.
Variant NoObject() { return Variant::Dispatch(nullptr); }

// Being noreturn, it lets callers go on to use a node or count they have just tested without a
// dead return. The members here call it after their lock block has closed.
[[noreturn]] void InvalidItem(const char* text) { RaiseAutomationError(kAutoErrInvalidItem, text); }

IAutomationFrame* Frame() { return AutomationMainFrame(); }

CMfcglView* Canvas() { return GetBoundCanvasView(); }

// Null when no canvas view is bound, so callers test the result before using it.
CTimelineDoc* ActiveDocument() {
  CMfcglView* view = Canvas();
  return view ? view->GetDocument() : nullptr;
}

// Calls the view's drawing directly instead of waiting for a paint message, so the picture has
// been drawn by the time the script's next statement runs.
void DrawCanvasNow() {
  if (CMfcglView* view = Canvas()) view->OnDraw(nullptr);
}

// Without a bound canvas the command is dropped silently, which is why Copy and Paste raise no
// error in that case.
void CanvasCommand(UINT id) {
  if (CMfcglView* view = Canvas()) view->OnCmdMsg(id, CN_COMMAND, nullptr);
}

// Falls back when the property is absent or is not a string. A stored empty string counts as a
// value and is returned as it is.
std::string TextProperty(const CSceneGraph& scene, const char* name, const std::string& fallback) {
  Variant value;
  if (!scene.GetSceneProperty(name, value)) return fallback;
  return value.Type() == VT_BSTR ? value.Str() : fallback;
}

// Falls back only when the property is absent or empty. A stored 0 is a real answer: with 0 stored
// and a fallback of 1, the result is 0.
int32_t IntProperty(const CSceneGraph& scene, const char* name, int32_t fallback) {
  Variant value;
  if (!scene.GetSceneProperty(name, value) || value.Type() == VT_EMPTY) return fallback;
  return int32_t(value.IntValue());
}

// The factory that CSceneGraph calls for its automation objects. A null context asks for the
// scene's shared object, the kind that registers for macro recording; any other context makes an
// object for one caller, which carries that caller's namespace prefix and does not record.
IDispatch* MakeSceneObject(CSceneGraph* scene, void* context) {
  CSceneProxy::Binding binding;
  binding.scene = scene;
  if (context == nullptr) {
    binding.registerForRecording = true;  // the scene's shared object records its key-frame changes
  } else {
    // The cast from void* is unchecked, so whoever passes a context must pass a SceneObjectCaller.
    const auto* caller = static_cast<const SceneObjectCaller*>(context);
    binding.hasCallerContext = true;
    binding.callerPrefix = caller->applicationPrefix;
  }
  return new CSceneProxy(binding);
}

}  // namespace

// Call this before scenes are asked for their automation objects, since it is what gives
// CSceneGraph the maker above.
void InstallSceneProxyMaker() { CSceneGraph::SetProxyMaker(&MakeSceneObject); }

// ---- life ----

CSceneProxy::CSceneProxy() : CSceneProxy(Binding{nullptr, false, {}, nullptr, true}) {}

// Links the object to up to three partners: the owner by a counted reference, the scene by its
// list of objects, and the scripting host by a recording link. The destructor undoes the last two
// explicitly, while the owner's reference goes with m_owner.
CSceneProxy::CSceneProxy(const Binding& binding)
    : m_scene(binding.scene), m_hasCallerContext(binding.hasCallerContext), m_callerPrefix(binding.callerPrefix) {
  if (binding.owner != nullptr) {
    // This added reference is the one m_owner holds from here on; Attach takes it over rather than
    // adding its own.
    binding.owner->AddRef();
    m_owner = DispatchPtr::Attach(binding.owner);
  }
  // m_scene is a plain pointer. Being in the scene's list is what brings the DetachFromScene call,
  // without which the pointer would dangle once the scene is deleted.
  if (m_scene != nullptr) m_scene->AddAutomationObject(this);
  if (binding.registerForRecording) {
    IScriptingHost& host = GetScriptingHost();
    // The host is remembered only when registration answers 0, so the destructor never unregisters
    // a link that was refused.
    if (host.RegisterRecordingLink(this) == 0) m_recordingHost = &host;
  }
  // RecordKeyFrameChange drops edits on objects where this is false, so the per-caller objects
  // from MakeSceneObject add nothing to a macro's key frames. It follows what was asked for, not
  // whether the registration above succeeded.
  m_recordsKeyFrames = binding.registerForRecording;
  // The value comes from the increment itself, so two objects created at the same moment log two
  // different counts.
  const int32_t count = ++g_liveSceneObjects;
  AutomationLog("Plugin", 1, "SceneProxy %p created; count at %d\n", static_cast<void*>(this), count);
}

// The order matters. The effects line goes first, while m_scene is still set, because
// ClearEffectsLineHere needs the scene to find the channel whose GL context it activates. Only
// then does the object leave the scene's list and, last, the scripting host.
CSceneProxy::~CSceneProxy() {
  // The transitions belong to the user-interface thread, where the channel's contexts can be current.
  if (HasEffectsLine()) {
    bool ran = false;
    RunOnUserInterface(
        kMsgSceneEffects,
        [this] {
          ClearEffectsLineHere();
          return LRESULT(0);
        },
        &ran);
    // The flag stays false when the work could not be run on the user-interface thread. The
    // effects are then released on this thread, as no one else holds the line once this object is
    // gone.
    if (!ran) ClearEffectsLineHere();
  }
  {
    // The list's lock first: while it is held the scene cannot be detaching this object.
    std::lock_guard links(CSceneGraph::AutomationObjectsLock());
    CSceneGraph* scene = nullptr;
    {
      // Taking the pointer out under m_lock means that any other member sees either the scene or
      // null. RemoveAutomationObject is then called with m_lock free but the list's lock still
      // held.
      std::lock_guard lock(m_lock);
      std::swap(scene, m_scene);
    }
    // Null here means that the scene detached this object earlier, or that there never was one, so
    // there is no list entry to remove.
    if (scene != nullptr) scene->RemoveAutomationObject(this);
  }
  if (m_recordingHost != nullptr) m_recordingHost->UnregisterRecordingLink(this);
  const int32_t count = --g_liveSceneObjects;
  AutomationLog("Plugin", 1, "SceneProxy %p destroyed; count at %d\n", static_cast<void*>(this), count);
}

int32_t CSceneProxy::LiveCount() { return g_liveSceneObjects.load(); }

// The lock covers the read alone. The pointer is borrowed, so the caller must have its own reason
// to know that the scene outlives its use.
CSceneGraph* CSceneProxy::GetScene() const {
  std::lock_guard lock(m_lock);
  return m_scene;
}

// The scene's side of the link, called when it lets go of this object. A call that names some
// other scene leaves the binding alone, but m_stopWaiting is set either way, so a Play waiting on
// another thread stops: at its next poll if m_scene is now null, otherwise after a few more.
void CSceneProxy::DetachFromScene(CSceneGraph* scene) {
  AutomationLog("Plugin", 1, "SceneProxy %p detached from %p\n", static_cast<void*>(this), static_cast<void*>(scene));
  std::lock_guard lock(m_lock);
  if (m_scene == scene) m_scene = nullptr;
  m_stopWaiting = true;
}

bool CSceneProxy::IsStopWaiting() const {
  std::lock_guard lock(m_lock);
  return m_stopWaiting;
}

// ---- the effects line ----

void CSceneProxy::SetEffectsLine(CCutEffect* in, CCutEffect* out) {
  // Done before m_lock is taken. The clearing may wait for the user-interface thread, and the work
  // there takes m_lock itself, so holding it here could leave both threads waiting for each other.
  ClearEffectsLine();
  std::lock_guard lock(m_lock);
  m_effects = std::make_unique<EffectsLine>();
  // Either pointer may be null. The line takes over one use of each effect given, which
  // ClearEffectsLineHere pays back with ReleaseUser.
  m_effects->in = in;
  m_effects->out = out;
}

bool CSceneProxy::HasEffectsLine() const {
  std::lock_guard lock(m_lock);
  return m_effects != nullptr;
}

void CSceneProxy::ClearEffectsLine() {
  // With no line set there is nothing to give back, and the trip to the user-interface thread is
  // saved.
  if (!HasEffectsLine()) return;
  bool ran = false;
  RunOnUserInterface(
      kMsgSceneEffects,
      [this] {
        ClearEffectsLineHere();
        return LRESULT(0);
      },
      &ran);
  // The same fallback as in the destructor: if the user-interface thread did not run the work, the
  // uses are given back here rather than kept.
  if (!ran) ClearEffectsLineHere();
}

// Does the actual release, on whatever thread it is called from. ClearEffectsLine and the
// destructor bring it to the user-interface thread, and ApplyEffects calls it directly before it
// builds a new line.
void CSceneProxy::ClearEffectsLineHere() {
  std::unique_ptr<EffectsLine> line;
  CSceneGraph* scene = nullptr;
  {
    std::lock_guard lock(m_lock);
    // Moving the line out under the lock makes the release happen once: a second call, even from
    // another thread, finds null and returns. It also lets the slower work below run without
    // m_lock.
    line = std::move(m_effects);
    scene = m_scene;
  }
  if (!line) return;
  AutomationLog("Effects", 1, "Scene.ClearEffects pline=%p EffIn=%s EffOut=%s", static_cast<void*>(line.get()),
                line->in ? "set" : "None", line->out ? "set" : "None");
  std::shared_ptr<CFrameBuffer> channel = scene ? ChannelOf(scene) : nullptr;
  // The channel's GL context is made active around the releases. The result is kept so that the
  // context is switched off again only if it was switched on here; with no channel the uses are
  // still given back, just without the switch.
  const bool active = channel && channel->SetGLContextActive(true, false);
  if (line->in) line->in->ReleaseUser();
  if (line->out) line->out->ReleaseUser();
  if (active) channel->SetGLContextActive(false, false);
}

// ---- helpers ----

std::shared_ptr<CFrameBuffer> CSceneProxy::ChannelOf(CSceneGraph* scene) const {
  // Any missing link gives null: no scene, no channel on the scene, or no manager. Callers can
  // therefore pass m_scene straight in without testing it, as GetFrameBuffer does.
  if (scene == nullptr || scene->GetChannel() == nullptr) return nullptr;
  CFrameBufferMgr* manager = GetAutomationServices().ChannelManager();
  if (manager == nullptr) return nullptr;
  // Fetched by number from the manager rather than used through the scene's own pointer, so the
  // caller gets a shared_ptr that keeps the channel alive after m_lock is released.
  std::shared_ptr<CFrameBuffer> channel = manager->GetChannel(scene->GetChannel()->GetChannelNumber());
  // The record may have left that channel meanwhile.
  if (channel && scene->GetRecord() && !channel->HoldsScene(scene->GetRecord())) return nullptr;
  return channel;
}

// A null node and a failed MakeNodeObject end in the same script error, so callers that want a
// more precise message test the node first. The new object's reference passes to the returned
// variant.
Variant CSceneProxy::NodeObject(CNode* node) {
  IDispatch* object = node ? MakeNodeObject(node, this) : nullptr;
  if (object == nullptr) InvalidItem("Invalid Item Proxy");
  return Variant::AttachDispatch(object);
}

// Tells the views only when the scene sits on the manager's current channel: with channel 2
// current, renaming a scene on channel 3 notifies nobody. The scene must not be null. The setters
// call this with m_lock held, so a view that reacts during the call runs inside that lock.
void CSceneProxy::NotifySceneTree(CSceneGraph* scene) {
  CTimelineDoc* document = ActiveDocument();
  CFrameBufferMgr* manager = GetAutomationServices().ChannelManager();
  if (document == nullptr || manager == nullptr || scene->GetChannel() == nullptr) return;
  if (scene->GetChannel()->GetChannelNumber() != manager->GetCurrentChannelNumber()) return;
  document->NotifyViews(nullptr, kSceneSettingsHint, nullptr);
}

// Makes a property namespace name absolute. With the caller prefix "Demo::", "Colors" becomes
// "Demo::Colors"; without a caller or with an empty prefix it becomes "::Colors". A name that
// already contains "::" is left alone, so "::Colors" bypasses the prefix. The prefix is joined as
// it stands, with no separator added.
std::string CSceneProxy::QualifyNamespace(const std::string& name, bool hasCallerContext,
                                          const std::string& callerPrefix) {
  if (name.find("::") != std::string::npos) return name;
  if (hasCallerContext && !callerPrefix.empty()) return callerPrefix + name;
  return "::" + name;
}

// Accepts a zero-based position, a node name or a node object, by value or by reference. Other
// types, including floating-point numbers, give null rather than an error. It takes no lock, so
// the caller must keep the scene from going away, as Node does by holding m_lock.
CNode* CSceneProxy::NodeFromVariant(CSceneGraph* scene, const Variant& given) {
  if (scene == nullptr) return nullptr;
  const Variant& value = FollowReferences(given);
  switch (value.Type()) {
    case VT_I2:
    case VT_I4: {
      int64_t position = value.IntValue();
      if (position < 0) return nullptr;
      for (CNode* node = scene->GetNextNode(nullptr); node; node = scene->GetNextNode(node)) {
        // Compares first, then counts down. For position 2 the tests see 2, 1 and 0, so the third
        // node is returned; a position past the end runs out of nodes and gives null.
        if (position-- == 0) return node;
      }
      return nullptr;
    }
    case VT_BSTR: return scene->FindNodeByName(value.Str().c_str());
    case VT_DISPATCH: return NodeOfNodeObject(value.DispatchValue(), scene);
    default: return nullptr;
  }
}

// ---- identity and look-up ----

Variant CSceneProxy::GetNodeCount(const DispatchArgs&) {
  // Since 0 is a valid count, -1 stands for "no scene". It carries the result of the test out of
  // the lock block, so the error is raised with the lock released.
  int32_t count = -1;
  {
    std::lock_guard lock(m_lock);
    if (m_scene) count = int32_t(m_scene->GetNodeCount());
  }
  if (count < 0) InvalidItem("Invalid Scene");
  return Variant(count);
}

Variant CSceneProxy::GetEventCount(const DispatchArgs&) {
  // The same -1 marker as in GetNodeCount, which means that a negative answer from
  // GetTransitionCount would also be reported as an invalid scene.
  int32_t count = -1;
  {
    std::lock_guard lock(m_lock);
    if (m_scene) count = m_scene->GetTransitionCount();
  }
  if (count < 0) InvalidItem("Invalid Scene");
  return Variant(count);
}

Variant CSceneProxy::GetActiveObject(const DispatchArgs&) {
  CNode* node = nullptr;
  // Remembers the test made under the lock. Reading m_scene again afterwards could give another
  // answer if the scene detached in between, and the script would get the wrong error.
  bool scene = false;
  {
    std::lock_guard lock(m_lock);
    scene = m_scene != nullptr;
    CTimelineDoc* document = ActiveDocument();
    if (scene && document && m_scene->GetRecord()) node = document->GetCurrentNode(m_scene->GetRecord());
    // The document's current node is accepted only if it belongs to this scene. Otherwise a script
    // could be handed, and then edit, a node of some other scene.
    if (node && !m_scene->ContainsNode(node)) node = nullptr;
  }
  if (!scene) InvalidItem("Invalid Scene");
  if (!node) InvalidItem("Invalid Item");
  return NodeObject(node);
}

// The table also names this as the default member, so a script can put a node's name in brackets
// right after the scene object. An unknown name raises an error; Exists is the way to ask without
// one.
Variant CSceneProxy::GetElement(const DispatchArgs& args) {
  CNode* node = nullptr;
  bool scene = false;
  {
    std::lock_guard lock(m_lock);
    scene = m_scene != nullptr;
    if (scene) node = m_scene->FindNodeByName(args.Str(0).c_str());
  }
  if (!scene) InvalidItem("Invalid Scene");
  if (!node) InvalidItem("Invalid Item");
  return NodeObject(node);
}

Variant CSceneProxy::Node(const DispatchArgs& args) {
  CNode* node = nullptr;
  bool scene = false;
  {
    std::lock_guard lock(m_lock);
    scene = m_scene != nullptr;
    const int32_t index = args.I4(0);
    // The range is checked before the walk: with three nodes, 0 to 2 are valid and 3 ends in
    // "Invalid Node Index". The index is wrapped in a Variant only to reuse the counting in
    // NodeFromVariant.
    if (scene && index >= 0 && size_t(index) < m_scene->GetNodeCount()) node = NodeFromVariant(m_scene, Variant(index));
  }
  if (!scene) InvalidItem("Invalid Scene");
  if (!node) InvalidItem("Invalid Node Index");
  return NodeObject(node);
}

// Gathers the node pointers under the lock and makes their script objects after it is released.
// Without a scene the result is an empty array, not an error.
Variant CSceneProxy::Nodes(const DispatchArgs&) {
  std::vector<CNode*> nodes;
  {
    std::lock_guard lock(m_lock);
    if (m_scene) {
      for (CNode* node = m_scene->GetNextNode(nullptr); node; node = m_scene->GetNextNode(node)) nodes.push_back(node);
    }
  }
  std::vector<Variant> items;
  items.reserve(nodes.size());
  for (CNode* node : nodes) items.push_back(Variant::AttachDispatch(MakeNodeObject(node, this)));
  return VariantArray(items);
}

Variant CSceneProxy::Exists(const DispatchArgs& args) {
  std::lock_guard lock(m_lock);
  return Variant::Bool(m_scene != nullptr && m_scene->FindNodeByName(args.Str(0).c_str()) != nullptr);
}

// Searches in two passes, first by the scene's exact lookup and then by a more lenient match on
// template fields. A failure gives Nothing and a log line, never the "Invalid Item" error that
// GetElement raises.
Variant CSceneProxy::ElementFromGUID(const DispatchArgs& args) {
  const std::string& guid = args.Str(0);
  CSceneGraph* scene = nullptr;
  std::string sceneName;
  {
    std::lock_guard lock(m_lock);
    scene = m_scene;
    // Copied now because the log line at the end runs after the lock is released. The record's
    // name is preferred, and the scene's own name stands in when the record is absent or unnamed.
    if (scene != nullptr)
      sceneName = scene->GetRecord() && !scene->GetRecord()->GetName().empty() ? scene->GetRecord()->GetName()
                                                                                 : scene->GetName();
  }
  if (scene == nullptr || guid.empty()) {
    AutomationLog("Plugin", 3, "ElementFromGUID %s failed on proxy %p, SG = %p", guid.empty() ? "null" : guid.c_str(),
                  static_cast<void*>(this), static_cast<void*>(scene));
    return NoObject();
  }
  // The scene's own lookup: a template field of a text window, an element inside a text window, a 3D
  // template or a flipbook, or a node's element, by its braced GUID text.
  if (std::unique_ptr<TemplateMatch> match = scene->FindTemplateData(guid)) {
    auto* window = dynamic_cast<CWindow2D*>(match->element);
    // Both conditions are needed for a field object: a matched region, and an element that really
    // is a 2D text window. A match that fails either one is treated below as a plain element.
    if (match->region != nullptr && window != nullptr) {
      CNode* node = window->GetNode();
      IDispatch* nodeObject = node ? node->GetProxy(nullptr) : nullptr;
      IDispatch* field = MakeRowBasedElementObject(window, match->regionIndex, AsNodeProxy(nodeObject));
      // Gives back the reference obtained for the node object, and only after the maker has been
      // handed the node proxy. Releasing it earlier could destroy the node object while it is
      // still in use.
      if (nodeObject) nodeObject->Release();
      // If no field object could be made, control falls through to the lenient search below
      // instead of giving up.
      if (field != nullptr) {
        AutomationLog("Plugin", 1, "ElementFromGUID %s succeeded, template #%d", guid.c_str(),
                      int(match->region->m_Settings.m_TemplateId));
        return Variant::AttachDispatch(field);
      }
    } else if (match->element != nullptr) {
      CNode* found = match->node;
      IDispatch* nodeObject = found ? MakeNodeObject(found, this) : nullptr;
      IDispatch* object = CreateElementProxy(-1, match->element, AsNodeProxy(nodeObject));
      if (nodeObject) nodeObject->Release();
      AutomationLog("Plugin", object ? 1 : 3, "ElementFromGUID %s %s, node %s", guid.c_str(),
                    object ? "succeeded" : "failed", found ? found->GetName().c_str() : "not avail");
      if (object) return Variant::AttachDispatch(object);
      // Here a match without an object ends the search, unlike the field case above: the lenient
      // search looks for template fields only.
      return NoObject();
    }
  }
  // A field's GUID written in another letter case or without its braces.
  int32_t templateId = 0;
  if (IDispatch* field = FindTemplateByGuid(scene, guid, &templateId)) {
    AutomationLog("Plugin", 1, "ElementFromGUID %s succeeded, template #%d", guid.c_str(), int(templateId));
    return Variant::AttachDispatch(field);
  }
  AutomationLog("Plugin", 3, "ElementFromGUID %s failed, Scene = %s", guid.c_str(), sceneName.c_str());
  return NoObject();
}

Variant CSceneProxy::SelectedTemplate(const DispatchArgs& args) {
  CSceneGraph* scene = nullptr;
  {
    std::lock_guard lock(m_lock);
    scene = m_scene;
  }
  if (scene == nullptr) return NoObject();
  IDispatch* field = FindSelectedTemplate(scene, GetBoundCanvasView(), args.I4(0));
  return field ? Variant::AttachDispatch(field) : NoObject();
}

// An unknown name gives Nothing, where GetElement raises an error for an unknown node.
Variant CSceneProxy::GetTemplate(const DispatchArgs& args) {
  CSceneGraph* scene = nullptr;
  {
    std::lock_guard lock(m_lock);
    scene = m_scene;
  }
  if (scene == nullptr) return NoObject();
  IDispatch* field = FindTemplateByName(scene, args.Str(0));
  return field ? Variant::AttachDispatch(field) : NoObject();
}

// Chooses the look-up by the argument's type. No argument or an empty string asks SelectedTemplate
// with -1, Template(2) asks it with 2, and Template("2") goes to GetTemplate as a name. So a
// number is never taken as a template's name, and any other type gives Nothing.
Variant CSceneProxy::Template(const DispatchArgs& args) {
  const Variant& key = FollowReferences(args[0]);
  if (IsMissingArgument(key) || (key.Type() == VT_BSTR && key.Str().empty())) {
    return SelectedTemplate(DispatchArgs({Variant(int32_t(-1))}));
  }
  if (key.Type() == VT_I2 || key.Type() == VT_I4) return SelectedTemplate(DispatchArgs({Variant(int32_t(key.IntValue()))}));
  if (key.Type() == VT_BSTR) return GetTemplate(DispatchArgs({key}));
  return NoObject();
}

Variant CSceneProxy::GetName(const DispatchArgs&) {
  std::lock_guard lock(m_lock);
  if (m_scene == nullptr) return Variant(std::string());
  // The stored scene property wins over the scene's own name, which is used only when the property
  // is absent or not text.
  return Variant(TextProperty(*m_scene, "_OSG Message Name", m_scene->GetName()));
}

void CSceneProxy::SetName(const DispatchArgs&, const Variant& value) {
  std::lock_guard lock(m_lock);
  if (m_scene == nullptr) return;
  // Both places are written because GetName reads the property first: with SetName alone, a script
  // would go on reading the old name.
  m_scene->SetSceneProperty("_OSG Message Name", Variant(value.Str()));
  m_scene->SetName(value.Str());
  NotifySceneTree(m_scene);
}

Variant CSceneProxy::GetDescription(const DispatchArgs&) {
  std::lock_guard lock(m_lock);
  if (m_scene == nullptr) return Variant(std::string());
  return Variant(TextProperty(*m_scene, "_OSG Message Description", m_scene->GetDescription()));
}

void CSceneProxy::SetDescription(const DispatchArgs&, const Variant& value) {
  std::lock_guard lock(m_lock);
  if (m_scene == nullptr) return;
  // Written twice for the same reason as the name: GetDescription prefers the property to the
  // scene's own field.
  m_scene->SetSceneProperty("_OSG Message Description", Variant(value.Str()));
  m_scene->SetDescription(value.Str());
  NotifySceneTree(m_scene);
}

Variant CSceneProxy::GetPersistent(const DispatchArgs&) {
  std::lock_guard lock(m_lock);
  // The key's spelling has to match the one in SetPersistent exactly, or the stored value would
  // not be found and the scene's own flag would be read instead.
  return Variant::Bool(m_scene != nullptr && IntProperty(*m_scene, "_OSG Persistant", m_scene->IsPersistent()) != 0);
}

void CSceneProxy::SetPersistent(const DispatchArgs&, const Variant& value) {
  std::lock_guard lock(m_lock);
  if (m_scene == nullptr) return;
  const bool on = value.BoolValue() != VARIANT_FALSE;
  m_scene->SetPersistent(on);
  // Stored as 1 or 0, in line with the integer read and the test against 0 in GetPersistent.
  m_scene->SetSceneProperty("_OSG Persistant", Variant(int32_t(on ? 1 : 0)));
  NotifySceneTree(m_scene);
}

Variant CSceneProxy::GetPriority(const DispatchArgs&) {
  std::lock_guard lock(m_lock);
  // Without a scene the priority reads as 1 and no error is raised.
  return Variant(m_scene != nullptr ? IntProperty(*m_scene, "_OSG Scene Priority", m_scene->GetScenePriority()) : 1);
}

void CSceneProxy::SetPriority(const DispatchArgs&, const Variant& value) {
  std::lock_guard lock(m_lock);
  if (m_scene == nullptr) return;
  m_scene->SetScenePriority(value.I4());
  m_scene->SetSceneProperty("_OSG Scene Priority", Variant(value.I4()));
  NotifySceneTree(m_scene);
}

Variant CSceneProxy::GetFilename(const DispatchArgs&) {
  std::lock_guard lock(m_lock);
  CSceneElements* record = m_scene ? m_scene->GetRecord() : nullptr;
  // What scripts read as Filename is the record's message number as text, empty when the scene has
  // no record.
  return Variant(record ? record->GetMessageNumber() : std::string());
}

// Takes the number from the record's file path, so a scene without a record or a path answers -1.
Variant CSceneProxy::GetMessage(const DispatchArgs&) {
  std::lock_guard lock(m_lock);
  CSceneElements* record = m_scene ? m_scene->GetRecord() : nullptr;
  const std::string path = record ? record->GetFilePath(true) : std::string();
  if (path.empty()) return Variant(int32_t(-1));
  return Variant(int32_t(GetFileNameNumber(path)));
}

Variant CSceneProxy::GetIndex(const DispatchArgs&) {
  std::lock_guard lock(m_lock);
  CSceneElements* record = m_scene ? m_scene->GetRecord() : nullptr;
  return Variant(record ? record->GetSerial() : int32_t(-1));
}

// The same serial that GetIndex returns, but as text; without a record it is the string "-1".
Variant CSceneProxy::GetSceneID(const DispatchArgs&) {
  std::lock_guard lock(m_lock);
  CSceneElements* record = m_scene ? m_scene->GetRecord() : nullptr;
  return Variant(std::to_string(record ? record->GetSerial() : -1));
}

Variant CSceneProxy::GetFrameBuffer(const DispatchArgs&) {
  std::shared_ptr<CFrameBuffer> channel;
  {
    std::lock_guard lock(m_lock);
    channel = ChannelOf(m_scene);
  }
  if (!channel) return NoObject();
  // The new object shares ownership of the channel, so it stays usable after this scene detaches
  // or leaves that channel. It is given this object's owner, which may be null.
  return Variant::AttachDispatch(new CFrameBufferProxy(channel, m_owner.Get()));
}

Variant CSceneProxy::GetCurrentFrame(const DispatchArgs&) {
  std::lock_guard lock(m_lock);
  std::shared_ptr<CFrameBuffer> channel = ChannelOf(m_scene);
  // 0 means either the first frame or that no channel holds the scene; this member does not tell
  // the two apart.
  return Variant(channel ? channel->GetCurrentFrame() : int32_t(0));
}

Variant CSceneProxy::GetAnimationLength(const DispatchArgs&) {
  std::lock_guard lock(m_lock);
  if (m_scene == nullptr) return Variant(int32_t(0));
  try {
    // Frames count from 0, so the length is the last frame plus one: a scene whose last out frame
    // is 59 is 60 frames long.
    return Variant(m_scene->GetLastOutFrameFiltered(false) + 1);
  } catch (const std::exception&) {
    AutomationLog("Plugin", 7, "Caught exception in AnimationLength() in CSceneInterface");
    return Variant(int32_t(0));
  }
}

void CSceneProxy::SetAnimationLength(const DispatchArgs&, const Variant& value) {
  std::lock_guard lock(m_lock);
  if (m_scene) m_scene->ScaleTimeline(value.I4(), 0, 18, false);
}

Variant CSceneProxy::GetIsAnimation(const DispatchArgs&) {
  std::lock_guard lock(m_lock);
  return Variant::Bool(m_scene != nullptr && !m_scene->UpdateIsStatic());
}

Variant CSceneProxy::GetHasBackground(const DispatchArgs&) {
  std::lock_guard lock(m_lock);
  return Variant::Bool(m_scene != nullptr && m_scene->GetRecord() != nullptr && m_scene->GetBackground() != nullptr);
}

// Describes the canvas as the main frame has it, not this scene; NativeResolution answers for the
// scene's channel. Without preferences the rate and pixel aspect take the fixed values below, and
// without a frame the size is 0 by 0.
Variant CSceneProxy::GetResolution(const DispatchArgs&) {
  IAutomationFrame* frame = Frame();
  const bool preferences = frame != nullptr && frame->HasPreferences();
  const SIZE size = frame ? frame->GetCanvasSize() : SIZE{0, 0};
  const double rate = preferences ? frame->GetFramesPerSecond() : 29.97;
  const double aspect = preferences ? frame->GetPixelAspect() : 1.0;
  return Variant::AttachDispatch(new CResolutionProxy(size.cx, size.cy, rate, aspect));
}

Variant CSceneProxy::GetNativeResolution(const DispatchArgs&) {
  // Value-initialised because it is passed on unchanged when no channel holds the scene.
  SceneRaster raster{};
  {
    std::lock_guard lock(m_lock);
    std::shared_ptr<CFrameBuffer> channel = ChannelOf(m_scene);
    if (channel) raster = channel->GetSceneRaster(m_scene ? m_scene->GetRecord() : nullptr);
  }
  return Variant::AttachDispatch(new CResolutionProxy(raster));
}

// Tries three sources in turn: the raster of the scene's channel, then the main frame's
// preferences, then the built-in default. The canvas is changed only after the lock has been
// released.
Variant CSceneProxy::RestoreCanvas(const DispatchArgs&) {
  SceneRaster raster{};
  bool have = false;
  {
    std::lock_guard lock(m_lock);
    if (std::shared_ptr<CFrameBuffer> channel = ChannelOf(m_scene)) {
      raster = channel->GetRaster();
      have = true;
    }
  }
  if (!have) {
    IAutomationFrame* frame = Frame();
    if (frame && frame->HasPreferences()) {
      const SIZE size = frame->GetCanvasSize();
      raster.width = size.cx;
      raster.height = size.cy;
      // A raster keeps the pixel aspect as a fraction while the preferences give a decimal, so it
      // is converted here and turned back into a decimal before SetCanvasFormat.
      std::tie(raster.aspectNum, raster.aspectDen) = PixelAspectFraction(frame->GetPixelAspect());
      raster.frameRate = frame->GetFramesPerSecond();
      // A size with a zero or negative side does not count as found. The default then replaces the
      // whole raster, including the aspect and rate just read.
      have = size.cx > 0 && size.cy > 0;
    }
  }
  if (!have) raster = DefaultSceneRaster();
  // Guards the division: 10 over 11 gives about 0.909, and a zero denominator is read as square
  // pixels.
  const double aspect = raster.aspectDen != 0 ? double(raster.aspectNum) / double(raster.aspectDen) : 1.0;
  SetCanvasFormat(raster.width, raster.height, aspect, raster.frameRate);
  return {};
}

Variant CSceneProxy::Properties(const DispatchArgs& args) {
  std::string qualified;
  CSceneGraph* scene = nullptr;
  {
    std::lock_guard lock(m_lock);
    scene = m_scene;
    // The prefix makes a short name from one caller's script land in that caller's own namespace,
    // so two callers using the same short name do not share values.
    qualified = QualifyNamespace(args.Str(0), m_hasCallerContext, m_callerPrefix);
  }
  if (scene == nullptr) return NoObject();
  return Variant::AttachDispatch(GetAutomationServices().SceneNamespace(*scene, qualified));
}

// ---- canvas settings ----

Variant CSceneProxy::GetEnableGuides(const DispatchArgs&) { return Variant::Bool(Canvas() == nullptr || g_guides); }

// The flag is stored even when no canvas is bound, though GetEnableGuides answers True in that
// state whatever is stored.
void CSceneProxy::SetEnableGuides(const DispatchArgs&, const Variant& value) {
  g_guides = value.BoolValue() != VARIANT_FALSE;
  DrawCanvasNow();
}

Variant CSceneProxy::GetSafeTitle(const DispatchArgs&) {
  IAutomationFrame* frame = Frame();
  // The setting lives in the main frame's preferences, so it applies to the program and not to one
  // scene. It reads False when there is no frame or no preferences.
  return Variant::Bool(frame != nullptr && frame->HasPreferences() && frame->GetPreferenceInt("DISPLAYSAFETITLE") != 0);
}

void CSceneProxy::SetSafeTitle(const DispatchArgs&, const Variant& value) {
  IAutomationFrame* frame = Frame();
  // Without preferences there is nowhere to keep the value, so it is dropped, and only the redraw
  // below still happens.
  if (frame != nullptr && frame->HasPreferences()) {
    frame->SetPreferenceInt("DISPLAYSAFETITLE", value.BoolValue() != VARIANT_FALSE ? 1 : 0);
  }
  DrawCanvasNow();
}

// The background object joins with its own element objects; until then the background reads visible.
Variant CSceneProxy::GetBackgroundVisible(const DispatchArgs&) { return Variant::Bool(true); }
void CSceneProxy::SetBackgroundVisible(const DispatchArgs&, const Variant&) {}

Variant CSceneProxy::GetTwoDFrames(const DispatchArgs&) { return Variant::Bool(g_twoDFrames); }

void CSceneProxy::SetTwoDFrames(const DispatchArgs&, const Variant& value) {
  const bool on = value.BoolValue() != VARIANT_FALSE;
  // The command carries no on or off value, so it is sent only when the flag really changes.
  // Setting True twice sends it once; sending it again could put the canvas out of step with the
  // flag.
  if (on == g_twoDFrames) return;
  g_twoDFrames = on;
  CanvasCommand(kCmdTwoDFrames);
  DrawCanvasNow();
}

void CSceneProxy::SetFullScreen2DText(const DispatchArgs&, const Variant& value) {
  std::lock_guard lock(m_lock);
  if (m_scene) m_scene->SetFullScreen2DText(value.BoolValue() != VARIANT_FALSE);
}

// A new background object of the active scene; it does not depend on this scene.
Variant CSceneProxy::GetBackground(const DispatchArgs&) { return Variant::AttachDispatch(new CBackgroundProxy(nullptr)); }

Variant CSceneProxy::Refresh(const DispatchArgs&) {
  DrawCanvasNow();
  return {};
}

Variant CSceneProxy::AddFlipbook(const DispatchArgs& args) {
  CMfcglView* view = Canvas();
  return Variant::Bool(view != nullptr && view->AddFlipbook(args.Str(0), args.Str(1), args.Str(2), nullptr));
}

// Copy and Paste act on whatever the bound canvas is working with, not on m_scene, so the result
// does not depend on which scene object the script calls.
Variant CSceneProxy::Copy(const DispatchArgs&) {
  CanvasCommand(kCmdCopy);
  return {};
}

Variant CSceneProxy::Paste(const DispatchArgs&) {
  CanvasCommand(kCmdPaste);
  return {};
}

Variant CSceneProxy::UpdateDBLinkFields(const DispatchArgs&) {
  if (IAutomationFrame* frame = Frame()) frame->RunCommand(kCmdUpdateDBLinkFields);
  return {};
}

// ---- the member table ----

namespace {

// Ties the names scripts use to argument types, result types and methods; a name can differ from
// its method, as Element does from GetElement. The trailing numbers count the entries in order,
// the Default line included, so inserting or moving one shifts the numbers of those after it,
// while adding at the end leaves them as they are.
DispatchTable MakeSceneTable() {
  using S = CSceneProxy;
  const Variant no = Variant::Bool(false);
  return MemberList<S>()
      .ReadOnly("NodeCount", VT_I4, &S::GetNodeCount)                                   // 1
      .ReadOnly("Resolution", VT_DISPATCH, &S::GetResolution)                           // 2
      .ReadOnly("Background", VT_DISPATCH, &S::GetBackground)                           // 3
      .WriteOnly("FullScreen2DText", VT_BOOL, &S::SetFullScreen2DText)                  // 4
      .Property("EnableGuides", VT_BOOL, &S::GetEnableGuides, &S::SetEnableGuides)      // 5
      .Property("SafeTitle", VT_BOOL, &S::GetSafeTitle, &S::SetSafeTitle)               // 6
      .Property("BackgroundVisible", VT_BOOL, &S::GetBackgroundVisible, &S::SetBackgroundVisible)  // 7
      .Property("TwoDFrames", VT_BOOL, &S::GetTwoDFrames, &S::SetTwoDFrames)            // 8
      .ReadOnly("ActiveObject", VT_DISPATCH, &S::GetActiveObject)                       // 9
      .ReadOnly("StaticObjectCount", VT_I4, &S::GetStaticObjectCount)                   // 10
      .ReadOnly("CurrentFrame", VT_I4, &S::GetCurrentFrame)                             // 11
      .Property("AnimationLength", VT_I4, &S::GetAnimationLength, &S::SetAnimationLength)  // 12
      .ReadOnly("NativeResolution", VT_DISPATCH, &S::GetNativeResolution)               // 13
      .ReadOnly("IsAnimation", VT_BOOL, &S::GetIsAnimation)                             // 14
      .ReadOnly("HasBackground", VT_BOOL, &S::GetHasBackground)                         // 15
      .ReadOnly("Message", VT_I4, &S::GetMessage)                                       // 16
      .ReadOnly("EventCount", VT_I4, &S::GetEventCount)                                 // 17
      .ReadOnly("FrameBuffer", VT_DISPATCH, &S::GetFrameBuffer)                         // 18
      .ReadOnly("Index", VT_I4, &S::GetIndex)                                           // 19
      .Property("Name", VT_BSTR, &S::GetName, &S::SetName)                              // 20
      .ReadOnly("Filename", VT_BSTR, &S::GetFilename)                                   // 21
      .Property("Description", VT_BSTR, &S::GetDescription, &S::SetDescription)        // 22
      .ReadOnly("SceneID", VT_BSTR, &S::GetSceneID)                                     // 23
      .Property("Persistent", VT_BOOL, &S::GetPersistent, &S::SetPersistent)            // 24
      .Property("Priority", VT_I4, &S::GetPriority, &S::SetPriority)                    // 25
      .ReadOnly("ActiveTransition", VT_DISPATCH, &S::GetActiveTransition)               // 26
      .Method("Select", {VT_VARIANT, VT_VARIANT}, VT_EMPTY, &S::Select)                 // 27
      .Method("InsertObject", {VT_I4}, VT_EMPTY, &S::InsertObject)                      // 28
      .Method("Play", {VT_I2, VT_I2}, VT_EMPTY, &S::Play)                               // 29
      .Method("Erase", {VT_I2}, VT_EMPTY, &S::Erase)                                    // 30
      .Method("ImportFile", {VT_I4, VT_BSTR}, VT_EMPTY, &S::ImportFile)                 // 31
      .Method("Refresh", {}, VT_EMPTY, &S::Refresh)                                     // 32
      .Method("Exists", {VT_BSTR}, VT_BOOL, &S::Exists)                                 // 33
      .Method("SwapPriority", {VT_BSTR, VT_BSTR}, VT_BOOL, &S::SwapPriority)            // 34
      .Method("UpdateDBLinkFields", {}, VT_EMPTY, &S::UpdateDBLinkFields)               // 35
      .Method("CustomPrimitive", {VT_BSTR}, VT_BSTR, &S::CustomPrimitive)              // 36
      .Method("IsOnOutput", {}, VT_BOOL, &S::IsOnOutput)                                // 37
      .Method("TransitionByName", {VT_BSTR}, VT_DISPATCH, &S::TransitionByName)         // 38
      .Method("ActivateEvent", {VT_BSTR}, VT_BOOL, &S::ActivateEvent)                   // 39
      .Method("Node", {VT_I4}, VT_DISPATCH, &S::Node)                                   // 40
      .Method("ExportHTML", {VT_VARIANT}, VT_EMPTY, &S::ExportHTML)                    // 41
      .Method("Properties", {VT_BSTR}, VT_DISPATCH, &S::Properties)                     // 42
      .Method("RestoreCanvas", {}, VT_EMPTY, &S::RestoreCanvas)                         // 43
      .Method("AddStaticObject", {VT_BSTR}, VT_I4, &S::AddStaticObject)                // 44
      .Method("EditStaticObject", {VT_I4, VT_I4}, VT_EMPTY, &S::EditStaticObject)       // 45
      .Method("DeleteStaticObject", {VT_I4}, VT_I4, &S::DeleteStaticObject)            // 46
      .Method("StaticObject", {VT_I4, VT_BOOL}, VT_DISPATCH, &S::StaticObject)         // 47
      .Method("SelectedTemplate", {VT_I4}, VT_DISPATCH, &S::SelectedTemplate)           // 48
      .Method("GetTemplate", {VT_BSTR}, VT_DISPATCH, &S::GetTemplate)                   // 49
      .Method("ProxyBasedPrimitive", {VT_BSTR, VT_BSTR, VT_BSTR}, VT_EMPTY, &S::ProxyBasedPrimitive)  // 50
      .Method("NodesToStream", {}, VT_VARIANT, &S::NodesToStream)                      // 51
      .Method("StreamToNodes", {VT_VARIANT}, VT_EMPTY, &S::StreamToNodes)              // 52
      .Method("Group", {VT_BSTR}, VT_EMPTY, &S::Group)                                 // 53
      .Method("AddFlipbook", {VT_BSTR, VT_BSTR, VT_BSTR}, VT_BOOL, &S::AddFlipbook)      // 54
      .Method("AddClip", {VT_BSTR, VT_BSTR}, VT_BOOL, &S::AddClip)                    // 55
      .Method("ElementFromGUID", {VT_BSTR}, VT_DISPATCH, &S::ElementFromGUID)           // 56
      .Method("AddPause", {VT_I4, VT_I4, VT_VARIANT}, VT_BOOL, &S::AddPause)            // 57
      .Method("Copy", {}, VT_EMPTY, &S::Copy)                                           // 58
      .Method("Paste", {}, VT_EMPTY, &S::Paste)                                         // 59
      .Method("SetBackgroundRGBA", {VT_I4, VT_I4, VT_BSTR, VT_VARIANT, VT_VARIANT}, VT_EMPTY, &S::SetBackgroundRGBA)  // 60
      .Method("AddTransition", {VT_BSTR, VT_VARIANT}, VT_DISPATCH, &S::AddTransition)   // 61
      .Method("Transition", {VT_BSTR, VT_VARIANT}, VT_DISPATCH, &S::Transition)         // 62
      .Method("Transitions", {}, VT_VARIANT, &S::Transitions)                           // 63
      .Method("DeleteTransition", {VT_BSTR}, VT_EMPTY, &S::DeleteTransition)            // 64
      .Method("Nodes", {}, VT_VARIANT, &S::Nodes)                                       // 65
      .Method("Template", {VT_VARIANT}, VT_DISPATCH, &S::Template)                      // 66
      .Method("ToCanvas", {}, VT_EMPTY, &S::ToCanvas)                                   // 67
      .Method("IsPaused", {}, VT_BOOL, &S::IsPaused)                                    // 68
      .Method("ReleasePause", {}, VT_EMPTY, &S::ReleasePause)                           // 69
      .Method("AddLoop", {VT_I4, VT_I4, VT_I4}, VT_BOOL, &S::AddLoop)                   // 70
      .ReadOnly("Animating", VT_BOOL, &S::GetAnimating)                                 // 71
      .ReadOnlyWithArgument("Element", {VT_BSTR}, VT_DISPATCH, &S::GetElement)          // 72
      .Default("Element")                                                               // 73
      .ReadOnly("InTransfer", VT_BOOL, &S::GetInTransfer)                               // 74
      .Method("SetEffects", {VT_VARIANT, VT_VARIANT}, VT_BOOL, &S::SetEffects)          // 75
      .Method("ActivateTransitions", {VT_VARIANT}, VT_I4, &S::ActivateTransitions)      // 76
      .Method("ExportNodes", {VT_BSTR, VT_VARIANT}, VT_BOOL, &S::ExportNodes)          // 77
      .Method("Ungroup", {VT_VARIANT, VT_BOOL}, VT_EMPTY, &S::Ungroup)                  // 78
      .Method("GroupByNames", {VT_BSTR, VT_VARIANT}, VT_I4, &S::GroupByNames)           // 79
      .WriteOnly("SuppressUpdates", VT_BOOL, &S::SetSuppressUpdates)                   // 80
      .Build();
}

}  // namespace

const DispatchTable& CSceneProxy::Table() const {
  // Built on the first call and then shared by the scene objects. C++ guarantees that a local
  // static is initialised once even when two threads arrive together, and the returned reference
  // stays valid until the program ends.
  static const DispatchTable table = MakeSceneTable();
  return table;
}

}  // namespace kesto
