/*
 * Lets scene manager code run on the test's own thread, with no real play thread, renderer or
 * window. A test sets public fields before a call to decide the answers the manager gets, then
 * reads the counters and lists the fakes filled. FakeGraphOps and FakeMainFrame install themselves
 * through SetSceneGraphOps and SetMessageHub when built and withdraw when destroyed, so they have
 * to outlive the scene managers that use them. Posted messages wait until the test calls Pump,
 * which lets it look at the state before and after delivery.
 */
#pragma once
// Stand-ins for what a scene manager talks to: its channel (with the main frame's answers), the scene
// graph operations it runs, and a main frame on a caller-pumped message hub that records its messages.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/MessageHub.h"
#include "playout/SceneChannel.h"
#include "playout/SceneGraphOps.h"
#include "playout/SceneManager.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"

namespace kesto::testing {

class FakeNodeChannel : public INodeChannel {
public:
  bool IsPlaying() const override { return false; }
  bool IsHeldByView() const override { return false; }
  bool IsLoopMode() const override { return false; }
  bool GetOverlayFlag(bool) const override { return false; }
  void SetJumpToFrame(int32_t) override {}
  ICanvasView* GetCanvasView() const override { return nullptr; }
  INodeDocument* GetDocument() const override { return nullptr; }
  INodeScene* GetCurrentScene() const override { return nullptr; }
  bool IsCurrentChannel() const override { return true; }
  int32_t GetCurrentFrame() const override { return 0; }
  int32_t GetCurrentField() const override { return 0; }
  bool FieldsOn() const override { return false; }
  bool HasDefaultCutOut() const override { return defaultCutOut; }

  bool defaultCutOut = false;
};

// A channel with both sides, whose answers the test sets.
class FakeSceneChannel : public ISceneChannel {
public:
  // Members are initialised in declaration order, so the answer fields below already hold their
  // defaults when the two managers receive this pointer. The second argument tells the sides
  // apart: false for the canvas, true for the output.
  FakeSceneChannel() : canvas(this, false), output(this, true) {}
  ~FakeSceneChannel() override {
    // Emptying the sides in the destructor body means the scenes go while every member of the
    // channel is still alive.
    ClearSides();
  }
  void ClearSides() {
    output.ClearScene();
    canvas.ClearScene();
  }

  INodeChannel* GetNodeChannel() override { return &node; }
  bool IsPlaying() const override { return playing; }
  bool CanStartPlayback() override {
    ++prompts;
    return consent;
  }
  bool GetPromptToPlay() const override { return promptToPlay; }
  void SetPromptToPlay(bool on) override { promptToPlay = on; }
  bool GetCutOutFrameCount(int32_t* frames) const override {
    // Only -1 means that there is no cut-out, and then *frames stays untouched. Any other value is
    // passed on as a success, even -1000, so a test can hand the manager an absurd count.
    if (cutOutFrames == -1) return false;
    *frames = cutOutFrames;
    return true;
  }
  bool HasCutInTransition() const override { return cutIn; }
  void SetOutputSwapped(bool on) override { swapped = on; }
  void PostStatusText(const std::string& text) override { statusTexts.push_back(text); }
  CSceneManager* GetCanvasSide() override { return &canvas; }
  ReceiverId GetMainFrame() const override { return mainFrame; }
  bool GetOsgSendCanvas() const override { return sendCanvas; }
  bool IsReadWithTake() const override { return readWithTake; }
  void ShowError(const std::string& text) override { errors.push_back(text); }
  void NotifySceneChanged(CSceneElements*) override { ++sceneChanges; }
  bool StartPlayThread(CSceneManager& side) override {
    // No thread is created: the attempt is counted and the preset answer returned, which is false
    // by default. Tests do the play thread's work themselves by calling TakePendingScenes and
    // HandlePlayStates.
    ++starts;
    (void)side;
    return playThreadStarts;
  }

  FakeNodeChannel node;
  bool playing = false;
  bool consent = true;
  bool promptToPlay = false;
  int prompts = 0;
  int32_t cutOutFrames = -1;  // -1: no cut-out transition
  bool cutIn = false;
  bool swapped = false;
  bool sendCanvas = false;
  bool readWithTake = false;
  bool playThreadStarts = false;
  int starts = 0;
  int sceneChanges = 0;
  // 0 means no main frame; a test copies FakeMainFrame's id here to have scenes sent to it.
  ReceiverId mainFrame = 0;
  std::vector<std::string> statusTexts;
  std::vector<std::string> errors;
  // Declared last: destroyed first, while the channel's answers still stand.
  CSceneManager canvas;
  // Declared after canvas and so destroyed before it, the same order as in ClearSides.
  CSceneManager output;
};

// Graph operations with priorities, persistence and transition ends the test decides.
class FakeGraphOps : public ISceneGraphOps {
public:
  FakeGraphOps() { SetSceneGraphOps(this); }
  ~FakeGraphOps() override { SetSceneGraphOps(nullptr); }
  int32_t GetPriority(CSceneGraph& g) override {
    auto it = priority.find(&g);
    // A graph without an entry has priority 3, so tests list only the graphs that should differ.
    return it == priority.end() ? 3 : it->second;
  }
  bool IsPersistent(CSceneGraph& g) override { return persistent.count(&g) != 0; }
  bool IsTransitionDone(CSceneGraph& g, bool) override { return done.count(&g) != 0; }
  bool HasTransition(CSceneGraph& g, const std::string& name) override {
    // Names not listed here still get the base class's answer, so a test can add transitions but
    // not hide those the base reports.
    return transitions.count({&g, name}) != 0 || ISceneGraphOps::HasTransition(g, name);
  }
  bool ActivateTransition(CSceneGraph& g, const std::string& name) override {
    // Nothing is run; the request is noted in call order and reported as successful.
    activated.push_back({&g, name});
    return true;
  }
  bool ActivateTransitionList(CSceneGraph& g, const std::vector<std::string>& names) override {
    for (const std::string& n : names) activated.push_back({&g, n});
    return true;
  }
  std::vector<std::string> MatchTransitions(CSceneGraph& g, const std::string& pattern, int32_t mode) override {
    std::vector<std::string> out;
    // Only the keys matter, the mapped int is never read. Keys sort by graph and then by name, so
    // one graph's matches come out in name order: with "Bug In" and "Bug Out" listed, "out" in
    // mode 2 gives just "Bug Out".
    for (const auto& [key, _] : transitionsByGraph)
      if (key.first == &g && MatchesByMode(key.second, pattern, mode)) out.push_back(key.second);
    return out;
  }
  void EndPlayback(CSceneGraph& g) override { ended.push_back(&g); }
  bool IsReadyAtFrame(CSceneGraph& g, int32_t) override { return notReady.count(&g) == 0; }
  // Presence in the map counts, not the text: a graph mapped to an empty string still has an end
  // trigger.
  bool HasEndTrigger(CSceneGraph& g) override { return statusText.count(&g) != 0; }
  std::string GetStatusText(CSceneGraph& g) override {
    auto it = statusText.find(&g);
    return it == statusText.end() ? std::string() : it->second;
  }

  std::map<CSceneGraph*, int32_t> priority;
  std::set<CSceneGraph*> persistent;
  std::set<CSceneGraph*> done;
  std::set<std::pair<CSceneGraph*, std::string>> transitions;
  std::map<std::pair<CSceneGraph*, std::string>, int> transitionsByGraph;
  std::vector<std::pair<CSceneGraph*, std::string>> activated;
  std::vector<CSceneGraph*> ended;
  std::set<CSceneGraph*> notReady;
  std::map<CSceneGraph*, std::string> statusText;  // graphs with an end trigger and their status line
};

// The main frame: records the scene messages and keeps the scenes handed to it.
class FakeMainFrame {
public:
  // The handlers capture this, so the object must stay where it was built. All members are
  // initialised before the body registers the receiver, so the lists are ready for the first
  // message.
  FakeMainFrame() : hub(QueueMessageHub::Mode::CallerPumps) {
    SetMessageHub(&hub);
    id = hub.AddReceiver("main frame");
    for (UINT m : {UINT(kMsgReadIntoCanvas), UINT(kMsgSceneTreeRefresh), UINT(kMsgReturnToCanvas), UINT(kMsgDeleteScene)})
      hub.SetHandler(id, m, [this](Message& msg) { return Handle(msg); });
  }
  ~FakeMainFrame() {
    // Shut down first, while the hub is still installed and the lists that Handle writes to still
    // exist.
    hub.Shutdown();
    SetMessageHub(nullptr);
  }
  LRESULT Handle(Message& msg) {
    messages.push_back(msg.message);
    // Take moves the payload out of the message, so each kind is tried by type and a message
    // without one is recorded by its number alone.
    if (auto path = msg.block.Take<std::string>()) paths.push_back(*path);
    // A scene returned to the canvas is kept alive in returned. With any other message only its
    // serial is noted, and the scene is destroyed at the end of this block, so a test must not use
    // its pointer afterwards.
    if (auto scene = msg.block.Take<CSceneElements>()) {
      if (msg.message == kMsgReturnToCanvas) returned.push_back(std::move(scene));
      else deleted.push_back(scene->GetSerial());
    }
    return 1;
  }
  size_t Count(UINT message) const { return size_t(std::count(messages.begin(), messages.end(), message)); }
  void Pump() { hub.PumpMessages(); }

  QueueMessageHub hub;
  ReceiverId id = 0;
  std::vector<UINT> messages;
  std::vector<std::string> paths;
  std::vector<std::unique_ptr<CSceneElements>> returned;
  std::vector<int32_t> deleted;
};

// Returns a raw pointer that the caller must hand to a side or delete. The scene starts unmodified
// and without a file path, which matters on the canvas side, where such a scene is discarded when
// another arrives.
inline CSceneElements* NewScene(const std::string& name = "Scene") {
  auto* record = new CSceneElements(new CSceneGraph(false, nullptr), SceneRaster{}, SceneRaster{});
  record->SetName(name);
  return record;
}

}  // namespace kesto::testing
