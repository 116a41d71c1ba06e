/*
 * Implements the parts of a player that do not depend on the card: the clip length lookup, and the
 * error text, which is written, read and taken under its own lock.
 */
#include "clip_bridge/MatroxKore.h"

#include "platform/Prompt.h"

namespace tolvex {

CMatroxKore::CMatroxKore() {
  kesto::GuidFromString("{9BFB8730-3268-11D4-B1C3-00A0CC60EBB2}", &m_videoFormat);
  kesto::GuidFromString("{F023F780-C2BF-11D2-A7FE-00104B2CB0BF}", &m_audioFormat);
}

CMatroxKore::~CMatroxKore() = default;

// Both bounds count: with m_lastIndex at 2, index 3 gives -1 even if the track list is longer.
int CMatroxKore::ClipDuration(int index) {
  std::lock_guard lock(GraphLock());
  if (index < 0 || index > m_lastIndex || size_t(index) >= m_videoTrack.size()) return -1;
  return int(m_videoTrack[size_t(index)].duration);
}

void CMatroxKore::SetErrorText(const std::string& text, bool show) {
  {
    std::lock_guard lock(m_errorLock);
    if (!m_errorText.empty() && m_errorText != "\r\n" && !text.empty()) {
      m_errorText += "\r\n" + text;
    } else {
      m_errorText = text;
    }
  }
  // Shown after the lock is released, so other threads can use the text meanwhile.
  if (show) kesto::AskUser("Internal Clip Player Error\r\n" + text, "Internal Clip Player", kesto::MB_OK | kesto::MB_ICONERROR);
}

std::string CMatroxKore::GetErrorText() const {
  std::lock_guard lock(m_errorLock);
  return m_errorText;
}

std::string CMatroxKore::TakeErrorText() {
  std::lock_guard lock(m_errorLock);
  std::string text;
  text.swap(m_errorText);
  return text;
}

}  // namespace tolvex
