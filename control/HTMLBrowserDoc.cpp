/*
 * Connects a browser window to its title and its stored placement, and turns timeline frame
 * changes into page addresses. OnFrameChange hands the address back to its caller instead of
 * navigating itself. The document also works without a window, in which case it still keeps the
 * title.
 */
#include "control/HTMLBrowserDoc.h"

#include <cstdio>

#include "control/ITVEventView.h"
#include "elements/ITVEventPrimitive.h"
#include "platform/Profile.h"

namespace kesto {

namespace {
std::string SectionOf(int n) {
  char section[32];
  std::snprintf(section, sizeof section, "HtmlView%d", n);
  return section;
}
}  // namespace

std::string CHTMLBrowserView::OnFrameChange(int32_t frame) {
  if (frame == lastFrame) return {};
  // The frame is recorded before the lookups, so a repeat of the same frame does nothing even if
  // the panel or element was absent the first time.
  lastFrame = frame;
  CITVEventView* panel = findEventView ? findEventView() : nullptr;
  CITVEventPrimitive* element = findEventElement ? findEventElement() : nullptr;
  if (!panel || !element) return {};
  const CITVEvent* event = element->FindEventAtFrame(frame);
  if (!event) return {};
  // The copy serves both the panel and the returned address, so neither relies on the element
  // keeping the event in place.
  const CITVEvent shown = *event;
  panel->LoadEvent(shown);
  return shown.IsTransportB() ? shown.basePage : shown.linkUrl;
}

void CHTMLBrowserDoc::SetURL(const std::string& address) {
  if (m_window) m_window->Navigate(address);
  m_title = TitleFor(address);
  if (m_window) m_window->SetTitle(m_title);
}

void CHTMLBrowserDoc::SetPageTitle(const std::string& text) {
  m_title = TitleFor(text);
  if (m_window) m_window->SetTitle(m_title);
}

void CHTMLBrowserDoc::SetITV(bool itv) {
  m_itv = itv;
  m_view.itv = itv;
}

void CHTMLBrowserDoc::RestoreWindow(int n) {
  const std::string section = SectionOf(n);
  // The flag comes first because SetURL below builds the title from it.
  SetITV(GetProfileInt(section, "IsITV", 0) != 0);
  const int32_t x = GetProfileInt(section, "XPos", 100);
  const int32_t y = GetProfileInt(section, "YPos", 100);
  const int32_t width = GetProfileInt(section, "Width", 100);
  const int32_t height = GetProfileInt(section, "Height", 100);
  if (m_window) m_window->Place(x, y, width, height);
  SetURL(GetProfileString(section, "URL", ""));
}

void CHTMLBrowserDoc::SaveWindow(int n) const {
  const std::string section = SectionOf(n);
  int32_t x = 100, y = 100, width = 100, height = 100;
  if (m_window) m_window->GetPlacement(x, y, width, height);
  WriteProfileInt(section, "XPos", x);
  WriteProfileInt(section, "YPos", y);
  WriteProfileInt(section, "Width", width);
  WriteProfileInt(section, "Height", height);
  WriteProfileInt(section, "IsITV", m_itv ? 1 : 0);
  // Without a window this stores an empty address along with the default placement of 100s.
  WriteProfileString(section, "URL", m_window ? m_window->CurrentAddress() : std::string());
}

}  // namespace kesto
