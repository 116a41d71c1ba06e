#pragma once
// What the main frame's message handlers reach of the canvas, the scene document and the output
// channels. The program adapts the canvas view, the scene document and the channel manager to these;
// tests fake them. Every accessor answers "none" (null, 0, false) when its object is missing.

#include <cstdint>
#include <string>

#include "platform/WinTypes.h"

namespace kesto {

struct BoardPlayParams;

// Kinds of output boards as the read tells them apart (external back-end boards: AJA, Tarq, DVI, Leitch).
constexpr int32_t kExternalBoardKinds = 4 | 8 | 16 | 32;

// One output channel as the read, play and transfer requests use it.
class IReadChannel {
public:
  virtual ~IReadChannel() = default;
  virtual int32_t Number() const = 0;
  virtual bool HasCanvasManager() const = 0;
  virtual bool HasOutputManager() const = 0;
  virtual int32_t BoardKind() const = 0;  // 0 = none
  bool IsExternalBoard() const { return (BoardKind() & kExternalBoardKinds) != 0; }
  virtual bool HasBoard() const = 0;
  virtual bool IsPlaying() const = 0;
  virtual void SetPlaying(bool playing) = 0;
  virtual bool IsCueing() const = 0;
  virtual bool IsHeldByView() const = 0;
  virtual bool IsBoardCueRunning() const = 0;
  // Whether the canvas-side manager is reading a Scene Tree message (its messages are added scenes).
  virtual bool IsReadingSceneTree() const = 0;
  virtual int32_t GetLastKindRead() const = 0;
  virtual void SetLastKindRead(int32_t kind) = 0;
  virtual void ClearReadInSequence() = 0;

  // The scene preparation before a read: with addAsNewScene a new scene is made unless the current
  // one can be reused (not pending, empty, not locked); else the current scene is erased (flags 20).
  // The prepared scene becomes the channel's scene. False when the channel has no canvas-side manager.
  virtual bool PrepareSceneForRead(bool addAsNewScene) = 0;
  // Kind 666: the canvas-side manager reads every listed message as an added scene.
  virtual bool ReadSceneTree(const std::string& path) = 0;
  // The scene record's file path; `replace` unless the message came as a new scene.
  virtual void SetSceneFile(const std::string& path, bool replace) = 0;
  virtual std::string GetSceneFile() const = 0;
  virtual int32_t GetSceneMessageNumber() const = 0;  // -1 without a scene record
  virtual void SetCurrentMessage(const std::string& path) = 0;
  virtual void ClearCurrentSceneName() = 0;
  virtual void ReportMissingImages() = 0;
  virtual void NotifySceneChanged() = 0;

  virtual bool HasSceneGraph() const = 0;
  virtual bool IsSceneStatic() = 0;
  virtual void ActivateDefaultTransition() = 0;
  virtual std::string CutInName() const = 0;   // "" for none
  virtual std::string CutOutName() const = 0;  // "" for none

  virtual int32_t GetCurrentFrame() const = 0;
  // Moves the channel without driving its transport.
  virtual void SetFrame(int32_t frame) = 0;
  virtual void DownloadAnimation() = 0;
  virtual bool IsLooping() const = 0;
  // Loop mode off, the loop byte cleared and the transport at frame 0.
  virtual void StopLooping() = 0;
  virtual bool BoardPlay(BoardPlayParams* params) = 0;
  virtual void TakeWithEffect(BoardPlayParams* params) = 0;
  // The Escape key's stop, as the Stop command does it.
  virtual void Stop() = 0;
};

// The scene document with its channel manager.
class IReadDocument {
public:
  virtual ~IReadDocument() = default;
  virtual int32_t GetMessageNumber() const = 0;
  // Outside 0 .. 99,999,999 the number becomes 0.
  virtual void SetMessageNumber(int32_t number) = 0;
  // The messages folder, the number as 8 digits, ".kst".
  virtual std::string BuildMessagePath(int32_t number) = 0;
  virtual bool IsNumberTypedNotRecorded() const = 0;
  virtual void ClearNumberTyped() = 0;
  virtual void SetRestartNumberEntry() = 0;
  virtual std::string GetPathName() const = 0;

  virtual void SetReading(bool reading) = 0;
  virtual void NotifyViews(uint32_t hint) = 0;
  // Opens a scene message into the current channel's canvas scene.
  virtual bool OpenIntoScene(const std::string& path) = 0;
  virtual void EraseWithFlags(int32_t flags, bool confirm) = 0;
  virtual void RefreshProperties() = 0;
  // The style's bitmap-font record before a read, and back when the read failed.
  virtual void SaveBitmapFont() = 0;
  virtual void RestoreBitmapFont() = 0;
  // After a read: the style takes back the bitmap font held aside while the old scene went.
  virtual void ReapplyPendingBitmapFont() {}
  // The views hear that the style's effect record changed (a read gave the style its bitmap font back).
  virtual void NotifyStyleEffects() {}
  virtual bool ReadEffectsFile(const std::string& path) = 0;
  virtual bool ReadDefaultEffects(const std::string& path) = 0;
  // Into the selected 2D text window; `text` gets the frame's message text.
  virtual bool ReadPoponFile(const std::string& path, std::string& text) = 0;
  virtual void GenerateObjectTextures() = 0;
  // The font of the document's style: its face name, its style's GUID and whether it links a bitmap font;
  // false when the document keeps none.
  virtual bool GetStyleFont(std::string& face, uint8_t (&guid)[16], bool& bitmapFont) const {
    (void)face, (void)guid, (void)bitmapFont;
    return false;
  }

  // The channel manager; all of these answer "none" without one.
  virtual bool HasChannelManager() const = 0;
  virtual IReadChannel* GetChannel(int32_t number) = 0;  // 0 = the current channel
  virtual int32_t GetCurrentChannelNumber() const = 0;
  virtual int32_t GetChannelCount() const = 0;
  virtual void SetActiveChannel(int32_t number) = 0;
  // Makes the channel current; true when it was switched.
  virtual bool SelectChannel(int32_t number) = 0;
  virtual void ChannelManagerOperation(WPARAM a, LPARAM b) = 0;
  virtual void UpdateBoardPanelChannel(int32_t channel) = 0;
  // After a read: the current channel's frame goes to the board the set-up uses as preview; false when
  // no such board takes it.
  virtual bool ClonePreview() { return false; }
};

// The canvas view of the active scene document.
class ICanvasLink {
public:
  virtual ~ICanvasLink() = default;
  virtual IReadDocument* GetDocument() = 0;
  // Sends the canvas window a message and answers its result.
  virtual LRESULT SendCanvasMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
  // Runs a canvas command (WM_COMMAND sent) or posts one.
  virtual void RunCommand(int command) = 0;
  virtual void PostCommand(int command) = 0;
  virtual void ActivateFrame() = 0;
  virtual void SetFocus() = 0;
  // Update now, erase and invalidate.
  virtual void RedrawNow() = 0;
  virtual void Invalidate() = 0;
  virtual void DrawNow() = 0;
  virtual bool IsEditingOnOutput() const = 0;
  virtual void SetEditOnOutput(bool on) = 0;
  virtual bool HasBoardContext() const = 0;
  virtual int PlayScene(int mode, int endFrame) = 0;
  virtual int StartPlayback() = 0;
  virtual int32_t GetCurrentFrame() const = 0;
  virtual void SetChannelFrame(int32_t frame) = 0;
  // Whether the scene graph still plays; the transfer waits while it does.
  virtual bool IsPlaying() = 0;
  // Handles the window messages waiting now.
  virtual void PumpMessages() = 0;
  // The canvas takes a message or template description name as its current message.
  virtual void TakeMessageName(const std::string& name) = 0;
  // Kind 4608 through the clock/timer page; false when it does not read.
  virtual bool ReadClockTimerFile(const std::string& path) = 0;
  // Message 1129's work; false without a page.
  virtual bool ApplyClockStyle() = 0;
};

}  // namespace kesto
