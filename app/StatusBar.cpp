/*
 * Keeps the panes in two vectors with a common index, the pane in one and its look in the other,
 * and reports repaints to a view. Many setters return early when nothing changed; a change goes
 * through RefreshPane, which also brings the progress state into being once there are panes. The
 * main frame's part finds panes by id and works through these setters. Its Setup has to come
 * first, because SetIndicators builds the panes and drops earlier looks.
 */
#include "app/StatusBar.h"

#include <cstring>

namespace kesto {

LOGFONTA MakePaneFont(const std::string& face, LONG height, LONG weight) {
  LOGFONTA font;
  font.lfHeight = height;
  font.lfWeight = weight;
  // A face name longer than LF_FACESIZE - 1 bytes is cut.
  std::strncpy(font.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  return font;
}

LOGFONTA DefaultPaneFont() {
  LOGFONTA font = MakePaneFont("MS Sans Serif", -8, 400);
  font.lfPitchAndFamily = 36;
  return font;
}

bool CKestoStatusBar::SetIndicators(const std::vector<UINT>& ids, const std::function<std::string(UINT)>& textOf) {
  m_panes.clear();
  m_info.clear();
  for (UINT id : ids) {
    StatusPane pane;
    pane.id = id;
    // The message line (separator 0) stretches without borders, as the base sets it.
    pane.style = id == 0 ? (SBPS_NOBORDERS | SBPS_STRETCH) : SBPS_NORMAL;
    pane.text = id != 0 && textOf ? textOf(id) : std::string();
    // A starting width of 7 per byte of text: "CAP" gives 21.
    pane.width = int(pane.text.size()) * 7;
    m_panes.push_back(std::move(pane));
    // One look per pane keeps both vectors the same length; Valid checks only m_panes.
    m_info.emplace_back();
  }
  // Has to follow the loop: RefreshPane creates the progress state only when panes exist.
  RefreshPane(-1);
  return true;
}

// An unknown id gives -1, which the setters ignore, so callers may pass the result straight on.
int CKestoStatusBar::CommandToIndex(UINT id) const {
  for (size_t i = 0; i < m_panes.size(); ++i)
    if (m_panes[i].id == id) return int(i);
  return -1;
}

const StatusPane* CKestoStatusBar::GetPane(int index) const { return Valid(index) ? &m_panes[size_t(index)] : nullptr; }

void CKestoStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width) {
  if (!Valid(index)) return;
  StatusPane& pane = m_panes[size_t(index)];
  if (pane.id == id && pane.style == style && pane.width == width) return;
  pane.id = id;
  pane.style = style;
  pane.width = width;
  RefreshPane(index);
}

void CKestoStatusBar::SetPaneStyle(int index, UINT style) {
  if (Valid(index)) SetPaneInfo(index, m_panes[size_t(index)].id, style, m_panes[size_t(index)].width);
}

void CKestoStatusBar::SetPaneWidth(int index, int width) {
  if (!Valid(index)) return;
  m_panes[size_t(index)].width = width;
  RefreshPane(index);
}

// The pointer lasts until the next SetIndicators, and writing through it repaints nothing.
CStatusPaneInfo* CKestoStatusBar::GetPaneAttributes(int index) { return Valid(index) ? &m_info[size_t(index)] : nullptr; }

void CKestoStatusBar::SetPaneTextColor(int index, COLORREF colour) {
  if (!Valid(index) || m_info[size_t(index)].textColour == colour) return;
  m_info[size_t(index)].textColour = colour;
  RefreshPane(index);
}

void CKestoStatusBar::SetPaneBackColor(int index, COLORREF colour) {
  if (!Valid(index) || m_info[size_t(index)].backColour == colour) return;
  m_info[size_t(index)].backColour = colour;
  // Going back to the button face colour also ends the custom background, so DrawnBackColour
  // returns the default again.
  m_info[size_t(index)].customBackground = colour != kButtonFaceColour;
  RefreshPane(index);
}

void CKestoStatusBar::SetPaneFont(int index, const std::string& face, LONG height, LONG weight) {
  SetPaneLogFont(index, MakePaneFont(face, height, weight));
}

void CKestoStatusBar::SetPaneLogFont(int index, const LOGFONTA& font) {
  if (!Valid(index)) return;
  CStatusPaneInfo& info = m_info[size_t(index)];
  // Compares the whole structure, so a font that differs only in weight counts as a change.
  if (info.font && std::memcmp(info.font.get(), &font, sizeof(LOGFONTA)) == 0) return;
  info.font = std::make_unique<LOGFONTA>(font);
  RefreshPane(index);
}

void CKestoStatusBar::SetPaneFontObject(int index, std::unique_ptr<LOGFONTA> font) {
  if (!Valid(index)) return;
  // Takes ownership without comparing; null means the default font again.
  m_info[size_t(index)].font = std::move(font);
  RefreshPane(index);
}

void CKestoStatusBar::ResetPaneFont(int index) {
  if (!Valid(index) || !m_info[size_t(index)].font) return;
  m_info[size_t(index)].font.reset();
  RefreshPane(index);
}

void CKestoStatusBar::SetPaneTextFormat(int index, UINT format) {
  if (!Valid(index) || m_info[size_t(index)].textFormat == format) return;
  m_info[size_t(index)].textFormat = format;
  RefreshPane(index);
}

bool CKestoStatusBar::SetPaneText(int index, const std::string& text, bool update) {
  if (!Valid(index)) return false;
  m_panes[size_t(index)].text = text;
  if (update) RefreshPane(index);
  return true;
}

bool CKestoStatusBar::SetPaneTextIfChanged(int index, const std::string& text, bool update) {
  if (!Valid(index)) return false;
  // Compares with the stored text, not the painted one: text stored with `update` false is not
  // repainted by a second call with the same text.
  if (m_panes[size_t(index)].text == text) return true;
  return SetPaneText(index, text, update);
}

void CKestoStatusBar::SetPaneIcon(int index, bool shown) {
  if (!Valid(index) || m_panes[size_t(index)].icon == shown) return;
  m_panes[size_t(index)].icon = shown;
  RefreshPane(index, true);
}

void CKestoStatusBar::RefreshPane(int index, bool erase) {
  ++m_refreshes;
  if (m_view.invalidate) m_view.invalidate(index, erase);
  if (m_panes.empty()) return;
  if (!m_progressExists) {
    m_progressExists = true;
    // Creation starts hidden, so a SetProgressShown(true) made earlier is lost; range and position
    // are kept.
    m_progressShown = false;
  }
  TellProgress();
}

bool CKestoStatusBar::SetProgressRange(int32_t maximum) {
  // Stored even when false is returned, so the range is there once the progress exists.
  m_progressRange = maximum;
  if (!m_progressExists) return false;
  TellProgress();
  return true;
}

void CKestoStatusBar::SetProgressPos(int32_t position) {
  m_progressPos = position;
  if (m_progressExists) TellProgress();
}

void CKestoStatusBar::HideProgress() {
  m_progressShown = false;
  m_progressPos = 0;
  if (m_progressExists) TellProgress();
}

// SetProgressShown changes only the flag; the view learns of it at the next call here.
void CKestoStatusBar::TellProgress() {
  if (m_view.progress) m_view.progress(m_progressShown, m_progressRange, m_progressPos);
}

COLORREF CKestoStatusBar::DrawnTextColour(int index) const {
  if (!Valid(index)) return kMenuTextColour;
  // Grey covers the pane's own colour without replacing it, so enabling brings it back.
  if (m_panes[size_t(index)].style & SBPS_DISABLED) return kDisabledPaneColour;
  return m_info[size_t(index)].textColour;
}

COLORREF CKestoStatusBar::DrawnBackColour(int index) const {
  if (!Valid(index) || !m_info[size_t(index)].customBackground) return kButtonFaceColour;
  return m_info[size_t(index)].backColour;
}

LOGFONTA CKestoStatusBar::DrawnFont(int index) const {
  if (!Valid(index) || !m_info[size_t(index)].font) return DefaultPaneFont();
  return *m_info[size_t(index)].font;
}

// ---- the main frame's panes ----

const std::vector<UINT>& MainStatusPanes::Indicators() {
  // The order sets the pane indices that SetStatusPaneText takes, so a new id in the middle shifts
  // those after it.
  static const std::vector<UINT> ids = {0,     kChannelStatusPaneId, kMacroPaneId, kPositionPaneId, kZeltrinPaneId, kTransitionPaneId,
                                        kColourPaneId, kLockPaneId,  59137,        59138,           kOverstrikePaneId};
  return ids;
}

std::string MainStatusPanes::InitialText(UINT id) {
  switch (id) {
    case kMacroPaneId: return " ";
    case kPositionPaneId: return "X:       Y:      Z: \nCurrent position in object space    ";
    case kZeltrinPaneId: return "Zlt-#";
    case kTransitionPaneId: return "TRNS";
    case kColourPaneId: return "COL";
    case kLockPaneId: return "LOCK";
    case 59137: return "CAP";
    case 59138: return "NUM";
    case kOverstrikePaneId: return "OVR";
    default: return {};
  }
}

void MainStatusPanes::Setup(bool insertMode) {
  // Must come first, as it replaces the panes and their looks; the widths set below override those
  // it took from the initial texts.
  m_bar.SetIndicators(Indicators(), &InitialText);
  const int channel = m_bar.CommandToIndex(kChannelStatusPaneId);
  m_bar.SetPaneInfo(channel, kChannelStatusPaneId, SBPS_STRETCH, 0);
  const int macro = m_bar.CommandToIndex(kMacroPaneId);
  m_bar.SetPaneInfo(macro, kMacroPaneId, SBPS_NORMAL, 15);
  m_bar.SetPaneTextFormat(macro, DT_CENTER);
  m_bar.SetPaneFont(macro, "Arial", 14, 700);
  m_bar.SetPaneText(macro, "M");
  const int position = m_bar.CommandToIndex(kPositionPaneId);
  m_bar.SetPaneInfo(position, kPositionPaneId, SBPS_STRETCH, 0);
  m_bar.SetPaneTextFormat(position, DT_NOPREFIX);
  Enable(kZeltrinPaneId, false);
  Enable(kTransitionPaneId, false);
  Enable(kColourPaneId, false);
  ShowInsertMode(insertMode);
}

void MainStatusPanes::Enable(UINT id, bool on) {
  const int index = m_bar.CommandToIndex(id);
  const StatusPane* pane = m_bar.GetPane(index);
  if (pane == nullptr) return;
  // Only the disabled bit changes: a stretching pane, 0x08000000, becomes 0x0C000000 and keeps
  // stretching.
  const UINT style = on ? (pane->style & ~SBPS_DISABLED) : (pane->style | SBPS_DISABLED);
  m_bar.SetPaneStyle(index, style);
}

void MainStatusPanes::ShowZeltrin(bool open, int port) {
  Enable(kZeltrinPaneId, open);
  // Closing leaves the last port's text in place, greyed.
  if (open) m_bar.SetPaneTextIfChanged(m_bar.CommandToIndex(kZeltrinPaneId), "Zlt-" + std::to_string(port));
}

void MainStatusPanes::SetStatusPaneText(int pane, const std::string& text, int colour, bool flag) {
  if (m_bar.GetPane(pane) == nullptr) return;
  if (colour == -1) {
    m_bar.ResetPaneFont(pane);
    m_bar.SetPaneBackColor(pane, kButtonFaceColour);
  } else {
    m_bar.SetPaneFont(pane, "MS Sans Serif", -12, 700);
    m_bar.SetPaneBackColor(pane, COLORREF(colour));
    // Logged on each call with a colour, even when the text is unchanged.
    if (m_log) m_log(text);
  }
  // `flag` holds back only the text's repaint; font and background changes above repaint
  // regardless.
  m_bar.SetPaneTextIfChanged(pane, text, flag);
}

void MainStatusPanes::UpdateChannelStatusPane(const std::string& text, COLORREF colour, bool barVisible, bool minimised) {
  // An update that arrives now is dropped, not kept, so it has to be sent again once the bar
  // shows.
  if (!barVisible || minimised) return;
  const int index = m_bar.CommandToIndex(kChannelStatusPaneId);
  m_bar.SetPaneTextColor(index, colour);
  m_bar.SetPaneTextIfChanged(index, text);
}

}  // namespace kesto
