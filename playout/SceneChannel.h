#pragma once
// What a scene manager needs of the channel that owns it and, through the channel, of the main frame,
// the scene document and the play thread. The output channel implements it; every answer has a neutral
// default so a channel without a document, view or main frame still moves scenes.

#include <cstdint>
#include <string>

#include "platform/MessageHub.h"

namespace kesto {

class CSceneElements;
class CSceneManager;
class INodeChannel;

class ISceneChannel {
public:
  virtual ~ISceneChannel() = default;

  // The channel as scene records and graphs see it (bound with CSceneElements::SetFrameBuffer).
  virtual INodeChannel* GetNodeChannel() = 0;
  virtual int32_t GetChannelNumber() const { return 0; }

  // ---- play flags ----
  virtual bool IsPlaying() const { return false; }
  virtual bool IsPreviewPlaying() const { return false; }
  virtual void SetOutputSwapped(bool swapped) { (void)swapped; }
  virtual void ClearStreamError() {}
  // The operator agrees to start a play while the channel plays (asked only with prompt-to-play set).
  virtual bool GetPromptToPlay() const { return false; }
  virtual void SetPromptToPlay(bool on) { (void)on; }
  virtual bool CanStartPlayback() { return true; }

  // ---- cut transitions ----
  // A take with effect runs on the channel.
  virtual bool IsTakeWithEffect() const { return false; }
  virtual bool HasCutInTransition() const { return false; }
  // The channel's cut-out transition and its frame count; false when it has none or no parameters.
  virtual bool GetCutOutFrameCount(int32_t* frames) const {
    (void)frames;
    return false;
  }

  // ---- scenes ----
  virtual void NotifySceneChanged(CSceneElements* scene) { (void)scene; }
  virtual void PostStatusText(const std::string& text) { (void)text; }
  virtual CSceneElements* CreateNewScene() { return nullptr; }
  // The channel's canvas side, which takes scenes back when no main frame does.
  virtual CSceneManager* GetCanvasSide() { return nullptr; }
  // Resets the view region of the channel's four viewports to no scene.
  virtual void ResetViewRegions() {}

  // ---- the canvas view's rendering context ----
  virtual bool HasCanvasContext() const { return false; }
  // A rendering context is current on the calling thread.
  virtual bool IsAnyContextCurrent() const { return false; }
  virtual bool MakeCanvasContextCurrent(bool current) {
    (void)current;
    return false;
  }
  virtual int32_t GetCanvasFrame() const { return 0; }

  // ---- the scene document ----
  virtual void ClearUndo(bool all) { (void)all; }
  virtual void SetUpdatesBatched(bool batched) { (void)batched; }
  virtual void NotifyViews(int32_t hint) { (void)hint; }
  virtual void SetDocumentPathName(const std::string& name) { (void)name; }
  virtual void SelectInSceneTree(CSceneElements* scene) { (void)scene; }

  // ---- the main frame ----
  virtual ReceiverId GetMainFrame() const { return 0; }
  // Preference "OSG SEND CANVAS": scenes leaving output go back to the canvas instead of being deleted.
  virtual bool GetOsgSendCanvas() const { return false; }
  // The main frame reads a message and takes it to air in one go.
  virtual bool IsReadWithTake() const { return false; }
  // The main frame runs a take with effect.
  virtual bool IsMainFrameTakeWithEffect() const { return false; }
  // Shows an error to the operator without blocking the calling thread.
  virtual void ShowError(const std::string& text) { (void)text; }

  // ---- the play thread of an output side ----
  virtual bool StartPlayThread(CSceneManager& side) {
    (void)side;
    return false;
  }
  virtual void StopPlayThread(CSceneManager& side) { (void)side; }
};

}  // namespace kesto
