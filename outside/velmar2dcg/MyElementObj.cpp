#include "outside/velmar2dcg/MyElementObj.h"

#include <cmath>

#include "outside/velmar2dcg/MyDisplayData.h"

StylePtr CTextStyle::Make(const LOGFONTA& font, const EFFPAR& eff) {
  auto s = std::make_shared<CTextStyle>();
  s->m_Font = font;
  s->m_Eff = eff;
  return s;
}

CMyElementObj::CMyElementObj(Kind kind, uint32_t id, StylePtr style)
    : m_kind(kind), m_id(id), m_style(std::move(style)) {}

void CMyElementObj::Place(double x, double y, double width, double height) {
  m_x0 = x;
  m_y0 = y;
  m_width = width;
  m_height = height;
}

RECT CMyElementObj::GetRect() const {
  RECT r;
  r.left = LONG(std::lround(m_x0));
  r.top = LONG(std::lround(m_y0));
  r.right = LONG(std::lround(m_x0 + m_width));
  r.bottom = LONG(std::lround(m_y0 + m_height));
  return r;
}

bool CMyCharObj::M_bUnicodeOnly = true;

CMyCharObj::CMyCharObj(char16_t code, uint32_t id, StylePtr style, Kind kind)
    : CMyElementObj(kind, id, std::move(style)), m_code(code) {}

std::shared_ptr<CMyElementObj> CMyCharObj::WithStyle(uint32_t id, StylePtr style) const {
  return std::make_shared<CMyCharObj>(m_code, id, std::move(style), m_kind);
}

// The glyph cache renders and measures every glyph at its full square-pixel width, so nothing in the
// text needs widening back: the window's output projection alone brings text pixels to the display's
// pixel aspect. Scaling here as well would widen the text twice and cut its end at the window's edge.
double CMyCharObj::PixelAspectScale() { return 1.0; }

CLegacy2DElement::CLegacy2DElement(Kind kind, uint32_t id, StylePtr style, void* object, int width, int height,
                                   std::string name)
    : CMyElementObj(kind, id, std::move(style)),
      m_pObject(object),
      m_pictureWidth(width),
      m_pictureHeight(height),
      m_name(std::move(name)) {}

std::shared_ptr<CMyElementObj> CLegacy2DElement::WithStyle(uint32_t id, StylePtr style) const {
  auto copy = std::make_shared<CLegacy2DElement>(m_kind, id, std::move(style), m_pObject, m_pictureWidth,
                                                 m_pictureHeight, m_name);
  copy->MoveBy(m_offsetX, m_offsetY);
  return copy;
}
