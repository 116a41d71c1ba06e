#pragma once
// The scene's own objects that other subsystems build: cameras, lights and the loop, pause and event
// objects. The elements subsystem implements the factory and the light and camera sides of its classes.

#include <cstdint>
#include <string>

namespace kesto {

class CNode;
class CPrimitive;
class ITextFramePainter;

// What the scene graph asks of a light element.
class ILightElement {
public:
  virtual ~ILightElement() = default;
  virtual int32_t GetLightIndex() const = 0;  // 0 the global light, 1-6 further lights
  virtual int32_t GetLightKind() const = 0;
  virtual void SetLightOff(bool off) = 0;
  virtual void SwitchOff() = 0;
  virtual bool IsValidLight() const = 0;
  // The colour the light shows until its keys say otherwise, and its first keys.
  virtual void SetLightColour(uint32_t /*colour*/) {}
  virtual bool SetDefaultKeys() { return false; }
};

// What the scene graph asks of a camera element.
class ICameraElement {
public:
  virtual ~ICameraElement() = default;
  virtual void SetProjection(double fieldOfView, double nearPlane, double farPlane, double aspect) = 0;
  virtual void InitialUpdate() = 0;
  // The view stands back by the camera's distance offset (pictures then size themselves for it).
  virtual bool HasDistanceOffset() const { return false; }
  // The camera target element the camera aims at, found by its name; none without one.
  virtual CPrimitive* GetTargetElement() { return nullptr; }
  // The distance of the near clipping plane.
  virtual float GetNearPlane() const { return 0.01f; }
};

// The event object takes over the keys of the old loop and pause objects.
class IEventObject {
public:
  virtual ~IEventObject() = default;
  virtual void ImportControlNode(CNode* node) = 0;
};

// What the scene asks of a text window: the per-thread data its template fields keep for the play
// thread, its scroll bars and its refresh.
// Text windows tell their kind: 3 clock, 4 timer counting up, 5 timer counting down.
class ITextWindowKind {
public:
  virtual ~ITextWindowKind() = default;
  virtual int32_t GetTextWindowKind() const = 0;
};

class ITextWindowElement : public ITextWindowKind {
public:
  virtual void ClearThreadData() = 0;
  virtual void ApplyThreadData() {}
  // Records whether the window plays out, showing or hiding its scroll bars for that.
  virtual void ShowScrollBars(bool playout) { (void)playout; }
  // Shows the scroll bars where the canvas edits the window and the scroll-bar setting is on.
  virtual void UpdateScrollBars() {}
  virtual void HideScrollBars() {}
  virtual bool IsRefreshPending() const { return false; }
  virtual void Refresh() {}
  // Keeps the label and whether the window is the one the canvas edits, for the frame the canvas
  // draws around it.
  virtual void DrawFrame(ITextFramePainter& dc, const std::string& label, bool current) {
    (void)dc, (void)label, (void)current;
  }
  // Writes the label on the window's title bar.
  virtual void DrawFrameLabel(ITextFramePainter& dc, const std::string& label) { (void)dc, (void)label; }
};

// A clip element as the scene chains its clips: its device, its port, the clip that plays after it.
class ISceneClip {
public:
  virtual ~ISceneClip() = default;
  // The clip plays on the internal (Matrox) player, which the channel drives itself.
  virtual bool IsOnMatroxPlayer() const = 0;
  virtual int32_t GetClipPort() const = 0;
  virtual void SetNextSceneClip(ISceneClip* next) = 0;
  // Cues the clip on its device as the device wants it before play.
  virtual void CueOnDevice() = 0;
};

// A movie or flipbook that counts its own frames, running through the scene's pauses.
class IFreeRunningMedia {
public:
  virtual ~IFreeRunningMedia() = default;
  virtual bool IsFreeRunning() const = 0;
};

class ISceneObjectFactory {
public:
  virtual ~ISceneObjectFactory() = default;
  virtual CPrimitive* CreateCamera(bool perspective) = 0;  // caller owns the result
  virtual CPrimitive* CreateLight(int32_t index) = 0;      // index 0: the global light
  virtual CPrimitive* CreateLoopObject() = 0;
  virtual CPrimitive* CreatePauseObject() = 0;
  virtual CPrimitive* CreateEventObject() = 0;
  // A scene is about to make its default camera and lights.
  virtual void PrepareDefaultScene() {}
};
void SetSceneObjectFactory(ISceneObjectFactory* factory);  // not owned
ISceneObjectFactory* GetSceneObjectFactory();

}  // namespace kesto
