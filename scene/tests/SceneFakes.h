/*
 * Stands in for the view, document, channel, scene, macro recorder and render hooks that the scene
 * core talks to. A test sets public fields to choose the answers, runs core code, then reads the
 * vectors and counters the calls left behind. CountedEvent and MakeChain share one count of living
 * events, and FakeElement reports its deletion together with the context state of a watched
 * FakeView. FakeScene goes further and keeps real transition membership, so what the core adds can
 * be asked for again. NodeRef keeps a node alive while a test inspects it. Recorded node pointers
 * carry no reference of their own.
 */
#pragma once
// Stand-ins for the subsystems above the scene core, recording what the core asks of them.

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/Archive.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/ObjectEffect.h"
#include "scene/PlaybackEvent.h"
#include "scene/Primitive.h"
#include "scene/SceneServices.h"

namespace kesto::testing {

// An event that counts how many of its kind are alive, so tests see chains freed exactly once.
class CountedEvent : public CPlaybackEvent {
public:
  explicit CountedEvent(int32_t tag = 0) : tag(tag) { ++Live(); }
  // Default-constructs the base instead of copying it, so a clone takes the tag but not the
  // source's next link. It has to raise the count too, or the destructor would take off more than
  // was added.
  CountedEvent(const CountedEvent& other) : CPlaybackEvent(), tag(other.tag) { ++Live(); }
  ~CountedEvent() override { --Live(); }
  int32_t GetTypeId() const override { return 6; }
  void Serialize(Archive& ar) override {
    if (ar.IsStoring()) ar << LONG(tag);
    else ar >> tag;
  }
  CPlaybackEvent* Clone() const override { return new CountedEvent(*this); }
  static int& Live() {
    // One counter serves the whole process and is not reset between tests, so an event leaked by
    // one test still shows in the next.
    static int live = 0;
    return live;
  }
  int32_t tag;
};

// A chain of n counted events tagged first, first + 1, ...
inline CPlaybackEvent* MakeChain(int n, int32_t first = 1) {
  CPlaybackEvent* head = nullptr;
  // Builds from the back so that each new event can point at the part already made. With n = 3 and
  // first = 1 the tags are created as 3, 2, 1 and read 1, 2, 3 from the head. With n = 0 the
  // result is null. The caller owns the chain.
  for (int i = n - 1; i >= 0; --i) {
    auto* e = new CountedEvent(first + i);
    e->next = head;
    head = e;
  }
  return head;
}

class FakeElement : public CPrimitive {
public:
  // Both pointers are optional and are not owned. They are used in the destructor, so the flag and
  // the view must outlive the element.
  FakeElement(int32_t type = TypeGroup, int32_t kindMask = Kind3DObject, bool* deleted = nullptr,
              ICanvasView* watch = nullptr)
      : m_deleted(deleted), m_watch(watch) {
    typeId = type;
    kind = kindMask;
  }
  // Defined below FakeView, because the body needs that class complete for its cast.
  ~FakeElement() override;
  int32_t RenderAt(const FrameValues* values, int32_t frame, int32_t field) override {
    rendered.push_back({frame, field});
    // Takes a copy, so a test can look at the values after the caller's buffer is gone. A null
    // pointer stores zeros, and hadValues tells that case from real zeros.
    lastValues = values ? *values : FrameValues{};
    hadValues = values != nullptr;
    return 1;
  }
  IImageEffect* GetImageEffect() override { return imageEffect; }
  std::vector<std::pair<int32_t, int32_t>> rendered;
  FrameValues lastValues{};
  bool hadValues = false;
  IImageEffect* imageEffect = nullptr;
  // Whether the watched view's context was current when an element was deleted.
  static bool& ContextAtDelete() {
    // Keeps the answer of the latest deletion that had a watched view. Elements without one leave
    // it alone, so an older result stays until something overwrites it.
    static bool current = false;
    return current;
  }

private:
  bool* m_deleted;
  ICanvasView* m_watch;
};

class FakeView : public ICanvasView {
public:
  bool HasContext() const override { return hasContext; }
  // Logs switching on and off in order and reports success even when hasContext is false.
  bool MakeContextCurrent(bool on) override {
    calls.push_back(on);
    current = on;
    return true;
  }
  bool hasContext = true;
  bool current = false;
  std::vector<bool> calls;
};

inline FakeElement::~FakeElement() {
  if (m_deleted) *m_deleted = true;
  // The cast is unchecked, so the watched view has to be a FakeView. It reads the state at the
  // moment of deletion, which shows whether the caller made the context current beforehand.
  if (m_watch) ContextAtDelete() = static_cast<FakeView*>(m_watch)->current;
}

class FakeDocument : public INodeDocument {
public:
  void SetModified() override { ++modified; }
  void NotifyViews(int32_t hint, CNode* node) override { hints.push_back({hint, node}); }
  void RefreshSceneLine(CSceneElements* record) override { refreshedLines.push_back(record); }
  int modified = 0;
  std::vector<std::pair<int32_t, CNode*>> hints;
  std::vector<CSceneElements*> refreshedLines;
};

class FakeChannel : public INodeChannel {
public:
  bool IsPlaying() const override { return playing; }
  bool IsHeldByView() const override { return held; }
  bool IsLoopMode() const override { return loopMode; }
  // The two passes have separate flags, so a test can turn the overlay on for one and see that the
  // other is unaffected.
  bool GetOverlayFlag(bool boardPass) const override { return boardPass ? boardOverlay : hostOverlay; }
  void SetJumpToFrame(int32_t frame) override { jumpTo = frame; }
  ICanvasView* GetCanvasView() const override { return view; }
  INodeDocument* GetDocument() const override { return document; }
  INodeScene* GetCurrentScene() const override { return currentScene; }
  bool IsCurrentChannel() const override { return current; }
  int32_t GetCurrentFrame() const override { return currentFrame; }
  int32_t GetCurrentField() const override { return currentField; }
  bool FieldsOn() const override { return fieldsOn; }
  bool playing = false, held = false, loopMode = false, boardOverlay = false, hostOverlay = false;
  bool current = true, fieldsOn = false;
  // jumpTo starts at -1, which lets a test tell "no jump requested" from a jump to frame 0.
  int32_t jumpTo = -1, currentFrame = 0, currentField = 0;
  ICanvasView* view = nullptr;
  INodeDocument* document = nullptr;
  INodeScene* currentScene = nullptr;
};

class FakeScene : public INodeScene {
public:
  std::string CopyActiveTransitionName() const override { return active; }
  std::string GetDefaultTransitionName() const override { return defaultName; }
  void RemoveFromUpdateMap(CNode* node) override { removedFromUpdate.push_back(node); }
  INodeChannel* GetChannel() const override { return channel; }
  bool HasSceneRecord() const override { return hasRecord; }
  uint32_t GetPlayState() const override { return state; }
  // Derived from the same bits GetPlayState returns, so a test sets state once and the two answers
  // cannot disagree.
  bool IsPlaying() const override { return (state & StatePlaying) != 0; }
  bool IsOutputLive() const override { return false; }
  // Creates the transition on first use. The set holds a node once, so adding it twice still takes
  // a single removal.
  void AddToTransition(const std::string& name, CNode* node) override { members[name].insert(node); }
  void RemoveFromTransition(const std::string& name, CNode* node) override { members[name].erase(node); }
  // A null name asks about the active transition. The lookup uses find, so asking about an unknown
  // name answers false without creating an entry. The const_cast is needed because the set's key
  // type is a non-const pointer.
  bool IsInTransition(const std::string* name, const CNode* node) const override {
    auto it = members.find(name ? *name : active);
    return it != members.end() && it->second.count(const_cast<CNode*>(node));
  }
  bool ActivateTransition(const std::string& name, bool refresh) override {
    activations.push_back({name, refresh});
    // Takes over the name without checking that the transition has members, and from here on a
    // null name in IsInTransition refers to it.
    active = name;
    return true;
  }
  void ResetCachedFrameMarker() override { ++markerResets; }
  bool IsScalingTimeline() const override { return scaling; }
  float GetScaleFactor() const override { return scale; }
  bool HasProxy() const override { return proxy; }
  void RecordKeyFrame(const std::string& nodeName, int32_t param, int32_t frame, double value, int32_t mode) override {
    recordedKeys.push_back({nodeName, param, frame, value, mode});
  }
  // The null test comes first because globalLight itself starts as null, and without it a null
  // element would count as the global light.
  bool IsGlobalLight(const CPrimitive* element) const override { return element && element == globalLight; }
  IElementPropertyStore* GetPropertyStore() const override { return store; }

  struct RecordedKey {
    std::string node;
    int32_t param, frame;
    double value;
    int32_t mode;
  };
  std::string active = "Default";
  std::string defaultName = "Default";
  INodeChannel* channel = nullptr;
  bool hasRecord = false, scaling = false, proxy = false;
  uint32_t state = 0;
  float scale = 1.0f;
  const CPrimitive* globalLight = nullptr;
  IElementPropertyStore* store = nullptr;
  std::map<std::string, std::set<CNode*>> members;
  std::vector<std::pair<std::string, bool>> activations;
  std::vector<CNode*> removedFromUpdate;
  std::vector<RecordedKey> recordedKeys;
  int markerResets = 0;
};

class FakeMacro : public IMacroRecorder {
public:
  bool IsMacroRecording() const override { return recording; }
  void RecordMacroLine(const std::string& line) override { lines.push_back(line); }
  bool recording = true;
  std::vector<std::string> lines;
};

class FakeRender : public IRenderHooks {
public:
  bool HasCurrentContext() const override { return hasContext; }
  bool IsPbufferDevice() const override { return pbuffer; }
  bool IsBoardDevice() const override { return board; }
  void LoadName(uint32_t name) override { names.push_back(name); }
  void PushModelview() override { ++pushes; }
  void PopModelview() override { ++pops; }
  void DeleteBoardList(int32_t list) override { boardDeleted.push_back(list); }
  void DeleteHostList(int32_t list) override { hostDeleted.push_back(list); }
  bool hasContext = true, pbuffer = false, board = false;
  std::vector<uint32_t> names;
  std::vector<int32_t> boardDeleted, hostDeleted;
  // Counted separately, so a test can check both that the matrix was pushed and that every push
  // was matched by a pop.
  int pushes = 0, pops = 0;
};

// Holds a node for a test and releases it at the end.
struct NodeRef {
  // Needs a non-null node, since the reference is taken through it straight away. A node created
  // with no references gets its first one here.
  explicit NodeRef(CNode* n) : node(n) { node->AddRef(); }
  ~NodeRef() {
    if (node) CNode::Release(node);
  }
  // A copy would release the node a second time for a single AddRef.
  NodeRef(const NodeRef&) = delete;
  CNode* operator->() const { return node; }
  CNode* get() const { return node; }
  CNode* node;
};

}  // namespace kesto::testing
