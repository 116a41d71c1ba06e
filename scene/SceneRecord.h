#pragma once
// What the scene record needs of the texture pool: the embedded images that travel with a scene, and
// the bookkeeping around a read. Installed by the texture subsystem.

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

class ISceneImagePool {
public:
  virtual ~ISceneImagePool() = default;
  virtual void SerializeEmbeddedImages(Archive& ar, bool selectedOnly) = 0;
  virtual void ClearMissingImages() {}
  virtual void PurgeUnusedImages() {}
};
// Without a pool, a scene carries an empty image record: one int32 count of 0.
void SetSceneImagePool(ISceneImagePool* pool);  // not owned
ISceneImagePool* GetSceneImagePool();

}  // namespace kesto
