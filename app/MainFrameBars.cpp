// The main frame's status panes and its warnings: the pane setters every subsystem reaches through the
// frame, the channel state pane of the idle update, and message 1182.

#include "app/MainFrame.h"

namespace kesto {

void CMainFrame::SetStatusPaneText(int pane, const std::string& text, int colour, bool flag) {
  m_statusPanes.SetStatusPaneText(pane, text, colour, flag);
}

void CMainFrame::UpdateChannelStatusPane(bool flag) {
  (void)flag;
  std::string text;
  COLORREF colour = kMenuTextColour;
  const bool visible = !statusBarVisible || statusBarVisible();
  if (channelStatusText && !channelStatusText(text, colour)) return;  // the frame is minimised
  // The current channel's output falling behind stands over its state until a take or an erase.
  const std::string error = GetStreamErrorText(-1);
  if (!error.empty()) {
    text = error;
    colour = RGB(255, 0, 0);
  }
  m_statusPanes.UpdateChannelStatusPane(text, colour, visible, false);
}

LRESULT CMainFrame::OnWarningMessage(WPARAM wParam, const std::string* text) {
  return RunWarningMessage(wParam, text, GetActiveDocument() != nullptr && GetCanvasView() != nullptr, m_skipWarnings,
                           runWarningBox);
}

}  // namespace kesto
