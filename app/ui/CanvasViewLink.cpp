#include "app/ui/CanvasViewLink.h"
#include "app/ui/ProgramEventsPage.h"

#include "app/ui/SceneLinks.h"
#include "canvas/MfcglView.h"
#include "playout/FrameBuffer.h"
#include "scene/SceneGraph.h"

namespace kesto {

CanvasViewLink::CanvasViewLink(CMfcglView& view, DocumentLink& document, CanvasWindowHooks hooks)
    : m_view(view), m_document(document), m_hooks(std::move(hooks)) {
  MessageHub* hub = GetMessageHub();
  if (hub == nullptr) return;
  m_commands = hub->AddReceiver("Canvas commands");
  hub->SetHandler(m_commands, kCommandMessage, [this](Message& m) {
    RunCommand(int(m.wParam));
    return LRESULT(0);
  });
}

CanvasViewLink::~CanvasViewLink() {
  // A command still queued finds no receiver and is dropped.
  if (MessageHub* hub = GetMessageHub(); hub != nullptr && m_commands != 0) hub->RemoveReceiver(m_commands);
}

IReadDocument* CanvasViewLink::GetDocument() { return &m_document; }

LRESULT CanvasViewLink::SendCanvasMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  MessageHub* hub = GetMessageHub();
  if (hub == nullptr || m_view.Receiver() == 0) return 0;
  return hub->Send(m_view.Receiver(), message, wParam, lParam);
}

void CanvasViewLink::RunCommand(int command) {
  // The view's own routing first (the plug-ins, its table, its document); what it does not take goes to
  // its window.
  Message message{WM_COMMAND, WPARAM(command), 0, {}};
  CurrentMessageScope scope(&message);
  if (m_view.OnCmdMsg(UINT(command), CN_COMMAND, nullptr)) return;
  SendCanvasMessage(kCommandMessage, WPARAM(command), 0);
}

void CanvasViewLink::PostCommand(int command) {
  if (MessageHub* hub = GetMessageHub(); hub != nullptr && m_commands != 0) {
    hub->Post(m_commands, kCommandMessage, WPARAM(command), 0);
  }
}

void CanvasViewLink::ActivateFrame() {
  if (m_hooks.activateFrame) m_hooks.activateFrame();
}

void CanvasViewLink::SetFocus() {
  if (m_hooks.setFocus) m_hooks.setFocus();
}

void CanvasViewLink::RedrawNow() {
  if (m_hooks.redrawNow) {
    m_hooks.redrawNow();
  } else {
    m_view.Invalidate();
  }
}

void CanvasViewLink::Invalidate() {
  if (m_hooks.invalidate) {
    m_hooks.invalidate();
  } else {
    m_view.Invalidate();
  }
}

void CanvasViewLink::DrawNow() { RedrawNow(); }

bool CanvasViewLink::IsEditingOnOutput() const { return m_view.IsEditingOnOutput(); }

void CanvasViewLink::SetEditOnOutput(bool on) { m_view.SetEditingOnOutput(on); }

bool CanvasViewLink::HasBoardContext() const { return m_view.GetBoardContext() != nullptr; }

// Both plays put the canvas scene on air and run it on the current channel's output play thread, which
// sets its text windows playing (crawls and rolls move, clocks run) and stops them at the end. Automation
// and the play command do not ask the operator first.
int CanvasViewLink::PlayScene(int mode, int endFrame) {
  (void)mode;
  (void)endFrame;  // the scene plays to its own end
  // The main frame's channel plays go through the channel's output scenes, which advance every kind of
  // element (the memory channel's cue play does not move crawls and rolls).
  CFrameBuffer* channel = m_view.GetFrameBufferMgr() != nullptr ? m_view.GetCurrentFrameBuffer() : nullptr;
  if (channel == nullptr) return 0;
  // StartPlayback answers false once the output side has taken the scene.
  return channel->StartPlayback(false) ? 0 : 1;
}

int CanvasViewLink::StartPlayback() { return m_view.StartPlayback() ? 1 : 0; }

int32_t CanvasViewLink::GetCurrentFrame() const { return m_view.GetCurrentFrame(); }

void CanvasViewLink::SetChannelFrame(int32_t frame) { m_view.SetChannelFrame(frame); }

bool CanvasViewLink::IsPlaying() {
  CSceneGraph* graph = m_view.GetActiveSceneGraph();
  return graph != nullptr && graph->IsPlaying(false, true);
}

void CanvasViewLink::PumpMessages() {
  if (MessageHub* hub = GetMessageHub()) hub->PumpMessages();
}

void CanvasViewLink::TakeMessageName(const std::string& name) {
  if (CFrameBuffer* channel = m_view.GetCurrentFrameBuffer()) channel->SetSceneBaseName(name);
}

// Through the shared clock and timer page.
bool CanvasViewLink::ReadClockTimerFile(const std::string& path) { return ReadClockTimerFileWithPage(path); }

bool CanvasViewLink::ApplyClockStyle() { return ApplyProgramClockStyle(); }

}  // namespace kesto
