/*
 * Carries out a view frame's creation settings, titles, resizing and system commands through a
 * window it does not own, and keeps the title even when no window is attached.
 */
#include "canvas/FBFrame.h"

#include "canvas/FBView.h"
#include "playout/FrameBuffer.h"

namespace kesto {

bool CFBFrame::PreCreateWindow(FrameCreateParams& cs) {
  // A height of 0 gives 1.0 instead of a division by zero; 1920 by 1080 gives about 1.78.
  m_Aspect = cs.cy != 0 ? double(cs.cx) / double(cs.cy) : 1.0;
  cs.classStyle = kCsParentDc | kCsDblClks | kCsHRedraw | kCsVRedraw;
  cs.arrowCursor = true;
  cs.backgroundBrush = false;
  cs.iconResource = kFrameIcon;
  cs.style &= ~kAddToTitle;
  return true;
}

bool CFBFrame::Create(IFrameWindow* window) {
  if (!window) return false;
  m_pWindow = window;
  m_pWindow->DisableCloseItem();
  return true;
}

void CFBFrame::OnUpdateFrameTitle(bool) {
  std::string title = "Untitled";
  if (m_pActiveView && m_pActiveView->GetFrameBuffer()) title = m_pActiveView->GetFrameBuffer()->GetCaption();
  SetWindowText(title);
}

bool CFBFrame::OnSysCommand(UINT command) {
  // Masking the low four bits makes 0xF063 count as a close too.
  if ((command & 0xFFF0) == kScClose) return false;
  if (m_pWindow) m_pWindow->DefaultSysCommand(command);
  return true;
}

void CFBFrame::SetWindowText(const std::string& title) {
  m_title = title;
  if (m_pWindow) m_pWindow->SetTitle(title);
}

void CFBFrame::ResizeClient(int32_t width, int32_t height, bool updateNow) {
  if (!m_pWindow) return;
  m_pWindow->ResizeClient(width, height);
  if (updateNow) m_pWindow->UpdateNow();
}

void CFBFrame::DestroyWindow() {
  IFrameWindow* window = m_pWindow;
  // Cleared before the call, so a callback during destruction finds no window and a second call
  // does nothing.
  m_pWindow = nullptr;
  if (window) window->DestroyWindow();
}

}  // namespace kesto
