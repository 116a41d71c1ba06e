/*
 * Clears the last answer, runs the prompt, then returns what its handler left in m_nAnswer.
 */
#include "disk_copy/ConfirmReplaceDlg.h"

#include "disk_copy/Fenwa.h"

namespace kesto::fenwa {

int CConfirmReplaceDlg::DoModal() {
  if (!g_statusDlg.IsActive() || !m_prompt) return kReplaceNo;
  m_nAnswer = kReplaceCancel;
  m_prompt->Run(*this);
  return m_nAnswer;
}

}  // namespace kesto::fenwa
