/*
 * Keeps the texts, progress and animation state of the status window and forwards changes to the
 * attached CopyStatusWindow. With no window attached the setters do nothing, so callers need not
 * test for one. OnStop does not end a copy itself: it raises g_bCancel, which CopyFile checks
 * before each block.
 */
#include "disk_copy/CopyStatusDlg.h"

#include "disk_copy/Fenwa.h"

namespace kesto::fenwa {

void CCopyStatusDlg::Create(CopyStatusWindow* window) {
  m_window = window;
  m_bActive = window != nullptr;
  m_strSource.clear();
  m_strTarget.clear();
  m_progressPos = 0;
  if (m_window) {
    m_window->ShowTexts(m_strSource, m_strTarget);
    m_window->ShowProgress(m_progressMax, m_progressPos);
  }
  PlayAnimation();
}

void CCopyStatusDlg::DestroyWindow() {
  m_window = nullptr;
  m_bActive = false;
  m_bAnimating = false;
}

void CCopyStatusDlg::OnStop() {
  // CopyFile asks IsActive before it sends texts or progress, so these updates end here although
  // the window is still attached.
  m_bActive = false;
  g_bCancel = true;
  StopAnimation();
}

void CCopyStatusDlg::SetTexts(const std::string& source, const std::string& target) {
  if (!m_window) return;
  m_strSource = source;
  m_strTarget = target;
  m_window->ShowTexts(source, target);
}

void CCopyStatusDlg::SetProgressRange(int maximum) {
  if (!m_window) return;
  m_progressMax = maximum;
  m_window->ShowProgress(m_progressMax, m_progressPos);
}

void CCopyStatusDlg::SetProgressPos(int position) {
  if (!m_window) return;
  m_progressPos = position;
  m_window->ShowProgress(m_progressMax, m_progressPos);
}

void CCopyStatusDlg::StopAnimation() {
  if (!m_window) return;
  m_bAnimating = false;
  m_window->ShowAnimation(false);
}

void CCopyStatusDlg::PlayAnimation() {
  if (!m_window) return;
  m_bAnimating = true;
  m_window->ShowAnimation(true);
}

void CCopyStatusDlg::PumpMessages() {
  if (m_window) m_window->PumpMessages();
}

}  // namespace kesto::fenwa
