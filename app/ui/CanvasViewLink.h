#pragma once
// The main frame's link to the canvas: ICanvasLink over the real CMfcglView. Window work (activating
// the canvas's frame, focus, repaint) belongs to the Qt frame that shows the canvas and comes in as
// hooks; commands the canvas routes itself (its command table) go to its window as WM_COMMAND, the
// transfer and LIVE commands are run on the view directly.

#include <functional>

#include "app/CanvasLink.h"
#include "platform/MessageHub.h"

namespace kesto {

class CMfcglView;
class DocumentLink;

struct CanvasWindowHooks {
  std::function<void()> activateFrame;
  std::function<void()> setFocus;
  std::function<void()> redrawNow;
  std::function<void()> invalidate;
};

class CanvasViewLink : public ICanvasLink {
public:
  static constexpr UINT kCommandMessage = 0x0111;  // WM_COMMAND

  CanvasViewLink(CMfcglView& view, DocumentLink& document, CanvasWindowHooks hooks = {});
  ~CanvasViewLink() override;
  CanvasViewLink(const CanvasViewLink&) = delete;
  CanvasViewLink& operator=(const CanvasViewLink&) = delete;

  IReadDocument* GetDocument() override;
  LRESULT SendCanvasMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void RunCommand(int command) override;
  // Posted commands run on the user-interface thread when the hub comes to them.
  void PostCommand(int command) override;
  void ActivateFrame() override;
  void SetFocus() override;
  void RedrawNow() override;
  void Invalidate() override;
  void DrawNow() override;
  bool IsEditingOnOutput() const override;
  void SetEditOnOutput(bool on) override;
  bool HasBoardContext() const override;
  // PlayScene plays the scene on the channel's output; StartPlayback is the canvas's own preview play
  // (1 when it started).
  int PlayScene(int mode, int endFrame) override;
  int StartPlayback() override;
  int32_t GetCurrentFrame() const override;
  void SetChannelFrame(int32_t frame) override;
  bool IsPlaying() override;
  void PumpMessages() override;
  void TakeMessageName(const std::string& name) override;
  bool ReadClockTimerFile(const std::string& path) override;
  bool ApplyClockStyle() override;

private:
  CMfcglView& m_view;
  DocumentLink& m_document;
  CanvasWindowHooks m_hooks;
  ReceiverId m_commands = 0;  // the link's own receiver for posted commands
};

}  // namespace kesto
