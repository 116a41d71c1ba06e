// The main frame's small accessors: the style view, the canvas message number, the asset browser's
// frame with its font keys and style selections, the playlist's run state, the places of two toolbar
// buttons, a registry test and the selection status.

#include <cmath>
#include <cstdio>

#include "app/MainFrame.h"
#include "app/PanePlacement.h"
#include "scene/DrawingServices.h"

namespace kesto {

std::string MacroQuoted(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\r' || c == '\n') continue;
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  return out;
}

void CMainFrame::SetTrue3DOrdering(int value) {
  SetPref("TRUE 3D ORDERING", value);
  SceneDrawSettings::SetTrue3DOrdering(value != 0);
}

int CMainFrame::GetCanvasMessageNumber() const {
  if (!m_access.canvasMessageNumber) return 0;
  return m_access.canvasMessageNumber().value_or(0);
}

int CMainFrame::SetCanvasMessageNumber(int number) {
  IReadDocument* document = GetActiveDocument();
  if (document == nullptr) return 0;
  document->SetMessageNumber(number);
  return 1;
}

BrowserHandle CMainFrame::GetBrowserFrame() {
  if (m_browserFrame == 0) m_browserFrame = FindBrowserFrame();
  if (m_browserFrame == 0) return 0;
  if (!m_browser.isLive || !m_browser.isLive(m_browserFrame)) {
    // The frame went away: the next call answers with the one found now.
    m_browserFrame = FindBrowserFrame();
    return 0;
  }
  return m_browserFrame;
}

LRESULT CMainFrame::ApplyFontKey(const std::string& keyName, void* row) {
  const BrowserHandle frame = m_browserFrame;
  if (frame == 0) return 0;
  if (row != nullptr) {
    return m_browser.applyFontKeyToRow ? m_browser.applyFontKeyToRow(frame, keyName, row) : 0;
  }
  const LRESULT result =
      m_browser.send ? m_browser.send(frame, kBrowserFontKeyMessage, 0, LPARAM(keyName.c_str())) : 0;
  if (m_messages.recordMacroLine) m_messages.recordMacroLine("Kesto.FontKey \"" + MacroQuoted(keyName) + "\"\r\n");
  return result;
}

LRESULT CMainFrame::SelectBrowserStyle(const uint32_t (&fourWords)[4]) {
  if (m_messageLoading.load() != 0) return 0;
  const BrowserHandle frame = GetBrowserFrame();
  if (frame == 0 || !m_browser.send) return 0;
  return m_browser.send(frame, kBrowserSelectStyleMessage, 0, LPARAM(&fourWords[0]));
}

LRESULT CMainFrame::SelectBrowserFace(const std::string& faceName) {
  if (m_messageLoading.load() != 0) return 0;
  const BrowserHandle frame = GetBrowserFrame();
  if (frame == 0 || !m_browser.send) return 0;
  return m_browser.send(frame, kBrowserSelectFaceMessage, 0, LPARAM(faceName.c_str()));
}

bool CMainFrame::IsPlaylistRunning() const {
  // The dialog exists and its play thread has not ended.
  return m_access.playlistDialogExists && m_access.playlistDialogExists() && m_access.playlistThreadRunning &&
         m_access.playlistThreadRunning();
}

bool CMainFrame::GetEraseButtonPosition(POINT& point) const {
  const auto place = m_access.toolbarButton ? m_access.toolbarButton(32773) : std::nullopt;
  if (!place) return false;
  point = POINT{place->bar.left + place->button.left, place->bar.top + place->button.top};
  return true;
}

bool CMainFrame::GetBackgroundButtonPosition(POINT& point) const {
  const auto place = m_access.toolbarButton ? m_access.toolbarButton(32899) : std::nullopt;
  if (!place) return false;
  point = POINT{place->bar.left + place->button.left, place->bar.bottom};
  return true;
}

bool CMainFrame::RegistrySectionExists(const std::string& name) { return kesto::RegistrySectionExists(name); }

void CMainFrame::UpdateSelectionStatus(const SelectionNode* node) {
  // The browser's selected-image flag follows the selection; a stale frame is found again and left alone.
  if (m_browserFrame == 0) m_browserFrame = FindBrowserFrame();
  if (m_browserFrame != 0) {
    if (m_browser.isLive && m_browser.isLive(m_browserFrame)) {
      if (m_browser.setSelectedImageExists) m_browser.setSelectedImageExists(m_browserFrame, node != nullptr && node->imageFileExists);
    } else {
      m_browserFrame = FindBrowserFrame();
    }
  }
  if (node == nullptr) return;
  SetStatusText(SelectionStatusText(node->kindName, node->name, node->hasParent, node->point));
}

}  // namespace kesto
