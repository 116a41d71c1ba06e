#pragma once
// What the scene record needs of the texture pool: the embedded images that travel with a scene, and
// the bookkeeping around a read. Installed by the texture subsystem.

#include <cstdint>
#include <string>

namespace kesto {

class Archive;

// The question of the group repair when a node is claimed by a second group: Yes moves it. The check
// box "&Don't show again" sets *dontShowAgain; from then on conflicts move the node without asking.
class IGroupRepairPrompt {
public:
  virtual ~IGroupRepairPrompt() = default;
  virtual bool AskMove(const std::string& text, bool* dontShowAgain) = 0;
};
// Without one, the question goes to the application's prompt (MB_YESNO) without the check box.
void SetGroupRepairPrompt(IGroupRepairPrompt* prompt);  // not owned
// The process-wide don't-show-again flag (false at start-up).
bool GetGroupRepairDontShowAgain();
void SetGroupRepairDontShowAgain(bool on);

class CSceneGraph;

// The texture pool's side of a scene record. Writing collects the pictures of the scene's elements (with
// selectedOnly: of the selected nodes and their subtrees, without the background); a null scene has
// none. Reading puts the pictures into the pool before any element asks for them.
class ISceneImagePool {
public:
  virtual ~ISceneImagePool() = default;
  virtual void SerializeEmbeddedImages(Archive& ar, CSceneGraph* scene, bool selectedOnly) = 0;
  virtual void ClearMissingImages() {}
  virtual void PurgeUnusedImages() {}
};
// Without a pool, a scene carries the empty image record (version and a count of 0) and a record that
// holds pictures cannot be read.
void SetSceneImagePool(ISceneImagePool* pool);  // not owned
ISceneImagePool* GetSceneImagePool();

// What a scene read does around the nodes, on the subsystems above: the clock/timer renderer of the
// current output channel waits while nodes are read, cameras set up their view on the current device,
// and the user hears when the scene needs live video that the channel cannot give.
class ISceneReadHooks {
public:
  virtual ~ISceneReadHooks() = default;
  // Holds the renderer (and drops its board animation) when it is free; true when this call took it.
  virtual bool HoldClockRenderer() { return false; }
  // Refreshes the clock page's list and gives the hold back.
  virtual void ReleaseClockRenderer() {}
  // A camera element was read: reset the modelview and apply the scene camera's view at frame 0.
  virtual void SetUpCamera(CSceneGraph& /*scene*/) {}
  // After a message's scene was read ("This Frame Buffer does not support Video Input." ...).
  virtual void CheckVideoInput(CSceneGraph& /*scene*/) {}
  // A whole scene's properties are written (storing) or were read: the clock page's own bindings travel
  // with them.
  virtual void SceneProperties(CSceneGraph& /*scene*/, bool /*storing*/) {}
};
void SetSceneReadHooks(ISceneReadHooks* hooks);  // not owned

// The embedded images of a scene (selectedOnly: those of the selected nodes, for copy and paste).
void SerializeSceneImages(Archive& ar, CSceneGraph* scene, bool selectedOnly);
// The same without the scene: reads as above, but writes no pictures, having none to collect.
void SerializeSceneImages(Archive& ar, bool selectedOnly);

// The empty image record is its version, then a count of 0.
inline constexpr int32_t kEmbeddedImagesVersion = 2;

// Scene records of the current version are written by builds whose groups list only their direct
// children; older ones may list every descendant and are flattened after a read. Flattening only drops
// entries a group cannot rightly hold (a node has one parent), so a sound old file is left as it was.
inline constexpr int32_t kDirectChildrenRecordVersion = 11;

}  // namespace kesto
