/*
 * Adds to the basic fakes what a complete scene needs: lights, a camera, a factory that makes
 * them, a property store, an event sink, GPI pins, a fuller channel and a scene manager.
 * SceneServicesGuard installs the factory, properties and events process-wide, and the scene
 * reaches them from there, while the channel is handed to a scene by the test. The guard must be
 * in place before a scene with default nodes is built. After that a test steers the answers
 * through public fields and reads back what was recorded.
 */
#pragma once
// Stand-ins for the subsystems a whole scene talks to: its lights and camera, the property bag of its
// global light, the application's event sink, GPI hardware, a channel side and its scene manager.

#include <map>
#include <string>
#include <vector>

#include "scene/GpiManager.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scene/SceneObjectFactory.h"
#include "SceneFakes.h"

namespace kesto::testing {

class FakeLight : public FakeElement, public ILightElement {
public:
  // Index 0 makes the global light, which cannot be removed. Any other index makes a removable
  // positional light, and GetLightKind follows the same split with 0 and 2.
  explicit FakeLight(int32_t index) : FakeElement(index == 0 ? TypeGlobalLight : TypePositionalLight, KindLight), index(index) {
    removable = index != 0;
  }
  int32_t GetLightIndex() const override { return index; }
  int32_t GetLightKind() const override { return index == 0 ? 0 : 2; }
  void SetLightOff(bool off) override { lightOff = off; }
  void SwitchOff() override { ++switchedOff; }
  bool IsValidLight() const override { return true; }
  int32_t index;
  // Starts as off, so a test can see that the scene really called SetLightOff(false).
  bool lightOff = true;
  int switchedOff = 0;
};

class FakeCamera : public FakeElement, public ICameraElement {
public:
  FakeCamera() : FakeElement(TypePerspectiveCamera, KindCamera) { removable = false; }
  // Keeps the four arguments of the latest call in order. An empty vector means no projection has
  // been set.
  void SetProjection(double f, double n, double fa, double a) override { projection = {f, n, fa, a}; }
  void InitialUpdate() override { ++updates; }
  std::vector<double> projection;
  int updates = 0;
};

class FakeFactory : public ISceneObjectFactory {
public:
  // Hands out a new object on every call and keeps no pointer to it, so the caller takes over
  // ownership.
  CPrimitive* CreateCamera(bool) override { return new FakeCamera(); }
  CPrimitive* CreateLight(int32_t index) override { return new FakeLight(index); }
  CPrimitive* CreateLoopObject() override { return new FakeElement(TypeLoop, KindControl); }
  CPrimitive* CreatePauseObject() override { return new FakeElement(TypePause, KindControl); }
  CPrimitive* CreateEventObject() override { return new FakeElement(TypeEvent, KindControl); }
};

class FakeProperties : public IElementProperties {
public:
  bool GetProperty(CPrimitive* e, const std::string& name, Variant& out) override {
    // Properties are kept per element and name. When nothing was stored the answer is false and
    // out keeps its old value.
    auto it = values.find({e, name});
    if (it == values.end()) return false;
    out = it->second;
    return true;
  }
  bool SetProperty(CPrimitive* e, const std::string& name, const Variant& value) override {
    values[{e, name}] = value;
    return true;
  }
  bool RemoveProperty(CPrimitive* e, const std::string& name) override { return values.erase({e, name}) > 0; }
  bool RegisterProperty(const std::string& name, int32_t kind, const Variant& initial, const std::string& list,
                        int32_t type) override {
    // Only logs the registration. The initial value does not go into values, so GetProperty still
    // answers false until SetProperty has run.
    registered.push_back({name, kind, initial, list, type});
    return true;
  }
  struct Registration {
    std::string name;
    int32_t kind;
    Variant initial;
    std::string values;
    int32_t type;
  };
  std::map<std::pair<CPrimitive*, std::string>, Variant> values;
  std::vector<Registration> registered;
};

class FakeEvents : public IApplicationEvents {
public:
  void FireKestoEventEx(int32_t event, const Variant& arg) override { fired.push_back({event, arg.I4()}); }
  void FireKestoTransition(int32_t channel, int32_t serial, const std::string& name, int32_t kind) override {
    // Joined into one string so a test can compare a whole call at once: channel 3, serial 7, name
    // "Intro" and kind 1 give "3 7 Intro 1".
    transitions.push_back(std::to_string(channel) + " " + std::to_string(serial) + " " + name + " " +
                          std::to_string(kind));
  }
  std::vector<std::string> transitions;
  // Drops the arguments and keeps the firing order, for tests that care about which events came
  // and not for whom.
  std::vector<int32_t> Numbers() const {
    std::vector<int32_t> out;
    for (auto& f : fired) out.push_back(f.first);
    return out;
  }
  std::vector<std::pair<int32_t, int32_t>> fired;
};

class FakeGpi : public IGpiManager {
public:
  bool AddTransitionGPI(int32_t pin, int32_t ch, int32_t serial, const std::string& name) override {
    added.push_back({pin, ch, serial, name});
    return true;
  }
  bool RemoveTransitionGPI(int32_t pin, int32_t ch, int32_t serial, const std::string& name) override {
    removed.push_back({pin, ch, serial, name});
    return true;
  }
  // A pin exists only if the test put it into pins, and count is asked first because indexing
  // would create it. The returned pointer is really a Pin in disguise: it may be passed back to
  // this fake but not used as a CGpiPin. Map entries do not move, so the handle stays valid while
  // others are added.
  CGpiPin* FindGPI(int32_t number) override { return pins.count(number) ? reinterpret_cast<CGpiPin*>(&pins[number]) : nullptr; }
  int FireGPIOutput(int number, int mode) override {
    outputs.push_back({number, mode});
    return 1;
  }
  bool IsPauseReleased(CGpiPin* pin) override { return pin && reinterpret_cast<Pin*>(pin)->released; }
  // Counts the trigger whatever state the pin is in, and fails for a null pin alone.
  bool TriggerPauseGPI(CGpiPin* pin) override {
    if (pin) ++reinterpret_cast<Pin*>(pin)->triggered;
    return pin != nullptr;
  }
  bool SignalPauseEvent(CGpiPin* pin) override {
    auto* p = reinterpret_cast<Pin*>(pin);
    // A pin without an event refuses the signal and leaves its counter alone, so a test can follow
    // the caller's path for a failed signal.
    if (!p || !p->hasEvent) return false;
    ++p->signalled;
    return true;
  }
  struct Pin {
    bool released = false, hasEvent = false;
    int triggered = 0, signalled = 0;
  };
  struct Link {
    int32_t pin, channel, serial;
    std::string name;
  };
  std::map<int32_t, Pin> pins;
  std::vector<Link> added, removed;
  std::vector<std::pair<int, int>> outputs;
};

class FakeSceneChannel : public FakeChannel {
public:
  int32_t GetChannelNumber() const override { return number; }
  double GetFrameRate() const override { return rate; }
  int32_t GetPreloadPreference() const override { return preload; }
  int32_t GetFieldMode() const override { return fieldMode; }
  bool IsContinueRequested() const override { return continueRequested; }
  IGpiManager* GetGpiManager() const override { return gpi; }
  void StartPendingClip(INodeScene*) override { ++pendingClipStarts; }
  void SetStatusText(const std::string& text) override { statusTexts.push_back(text); }
  bool TakesWithEffects() const override { return withEffects; }
  bool HasDefaultCutOut() const override { return defaultCutOut; }
  bool RenderStill(CSceneElements*) override { return stillResult; }
  int32_t number = 1, preload = -1, fieldMode = 0;
  double rate = 30.0;
  bool continueRequested = false, withEffects = false, defaultCutOut = false, stillResult = false;
  IGpiManager* gpi = nullptr;
  int pendingClipStarts = 0;
  std::vector<std::string> statusTexts;
};

class FakeManager : public ISceneManager {
public:
  explicit FakeManager(bool output) : output(output) {}
  bool IsOutputSide() const override { return output; }
  CSceneElements* GetCurrentScene() const override { return current; }
  void SetCurrentScene(CSceneElements* r) override { current = r; }
  bool output;
  CSceneElements* current = nullptr;
};

// Installs the process-wide fakes for one test and removes them again.
struct SceneServicesGuard {
  // The fakes are members and therefore already built when their addresses are handed out here.
  // Declare the guard before the scene, so that the scene is destroyed while the services still
  // exist.
  SceneServicesGuard() {
    SetSceneObjectFactory(&factory);
    SetElementProperties(&properties);
    SetApplicationEvents(&events);
  }
  ~SceneServicesGuard() {
    // Runs before the members are destroyed, so the global pointers are cleared while their
    // targets still live. They are set to null and not to an earlier value, so a nested guard
    // would strip the outer one of its services.
    SetSceneObjectFactory(nullptr);
    SetElementProperties(nullptr);
    SetApplicationEvents(nullptr);
  }
  FakeFactory factory;
  FakeProperties properties;
  FakeEvents events;
};

}  // namespace kesto::testing
