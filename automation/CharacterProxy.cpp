/*
 * Builds the script object for one character of a text window and carries out its edits. Both
 * makers at the end measure a laid-out glyph, fetch its bitmap from the font cache and store the
 * results in the object, so reading the code, rectangle, descent or image never touches the text
 * again. Scale, Move and the mask members instead go through LiveElement, which proves that the
 * element is still in its window's text. Edits that change something then ask the window's engine
 * to redraw.
 */
#include "automation/CharacterProxy.h"

#include <cmath>
#include <string>
#include <vector>

#include "automation/CanvasProxy.h"
#include "automation/ImageProxy.h"
#include "automation/ValueObjects.h"
#include "outside/velmar2dcg/CALFontCache.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "outside/velmar2dcg/MyElementOL.h"
#include "platform/TextCodec.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

Variant NoObject() { return Variant::Dispatch(nullptr); }

// The region of the window's text that holds the element as a live entry, with its row.
CLegacyRowBased* RegionOf(CWindow2D& window, const CMyElementObj* element, const CLegacyRow** row) {
  CMyElementOL& elements = window.Engine().DLObject().Elements();
  for (int r = 0; r < elements.GetNumberOfTextRegions(); ++r) {
    CLegacyRowBased* region = elements.GetTextRegionPtr(r);
    if (region == nullptr) continue;
    if (const CLegacyRow* found = region->RowOfElement(element)) {
      if (row) *row = found;
      return region;
    }
  }
  return nullptr;
}

// How far a character reaches below its row's baseline; 0 without a row.
int32_t DescentOf(const CMyElementObj& element, const CLegacyRow* row) {
  if (row == nullptr) return 0;
  // With Y0 10 and height 30 the bottom is 40; a row at 8 with its baseline at 24 puts the
  // baseline at 32, so the descent is 40 - 32 - 2 = 6. A character that ends less than 2 below the
  // baseline can give a negative result.
  const double bottom = element.GetY0() + element.GetHeight();
  return int32_t(std::lround(bottom - (row->m_dY + row->m_dBaseline) - 2));
}

// The glyph of a character from the window's font cache, as an image object; null when the glyph has no
// bitmap (a space, a style the cache cannot render).
CImageProxy* GlyphImage(CWindow2D& window, const CMyCharObj& glyph) {
  CanvasContext context;
  // The glyph has to be put in the cache first, since the lookup below only finds what is cached.
  if (!window.GlyphTextures().CacheGlyph(glyph)) return nullptr;
  CCacheChar key = window.GlyphTextures().KeyFor(glyph);
  CCALFontCache& cache = window.Engine().DLObject().Elements().FontCache();
  if (!cache.GetCachedChar(key) || key.m_Page == 0) return nullptr;
  std::vector<uint8_t> rgba = cache.GetCacheCharDIB(key);
  const int32_t width = key.m_PageCellWidth, height = key.m_PageCellHeight;
  // Four bytes per pixel: a 16 x 20 cell must give 1280 bytes. A buffer of another size is
  // refused, so the image object never gets dimensions that disagree with its pixels.
  if (width <= 0 || height <= 0 || rgba.size() != size_t(width) * size_t(height) * 4) return nullptr;
  return CImageProxy::ForPixels(std::move(rgba), width, height, "RGBA");
}

RECT RectOf(const CMyElementObj& element) {
  const double x = element.GetX0(), y = element.GetY0();
  // Each edge is rounded by itself, not the width: x 10.4 with width 5.3 gives left 10 and right
  // 16. Characters that share an edge therefore still share it after rounding.
  return RECT{LONG(std::lround(x)), LONG(std::lround(y)), LONG(std::lround(x + element.GetWidth())),
              LONG(std::lround(y + element.GetHeight()))};
}

}  // namespace

// The image's reference is taken over without AddRef and given back in the destructor. A null
// element leaves the weak pointer empty, so LiveElement then always answers null.
CCharacterProxy::CCharacterProxy(CWindow2D* window, CImageProxy* image, int32_t code, const RECT& rect,
                                 int32_t descent, const std::shared_ptr<CMyElementObj>& element)
    : CElementProxy(kCharacter2DKind, window, nullptr),
      m_image(image),
      m_rect(rect),
      m_code(code),
      m_descent(descent),
      m_element(element) {}

CCharacterProxy::~CCharacterProxy() {
  if (m_image) m_image->Release();
}

// A successful lock of the weak pointer is not enough, because something else may keep a removed
// element alive; it must also be found in a region of the window. The returned shared pointer
// keeps the element alive while the caller edits it.
std::shared_ptr<CMyElementObj> CCharacterProxy::LiveElement(CWindow2D** windowOut) const {
  std::shared_ptr<CMyElementObj> element = m_element.lock();
  if (!element || !m_mark || !m_mark->IsLive()) return nullptr;
  CWindow2D* window = nullptr;
  {
    // The target is read and cast under the mark's lock.
    std::lock_guard lock(m_mark->Lock());
    window = dynamic_cast<CWindow2D*>(static_cast<CPrimitive*>(m_mark->TargetLocked()));
  }
  if (window == nullptr || RegionOf(*window, element.get(), nullptr) == nullptr) return nullptr;
  if (windowOut) *windowOut = window;
  return element;
}

Variant CCharacterProxy::GetOwnImage(const DispatchArgs&) {
  if (m_image == nullptr) return NoObject();
  // The returned Variant takes over one reference, so one is added here to keep the object's own.
  m_image->AddRef();
  return Variant::AttachDispatch(m_image);
}

Variant CCharacterProxy::GetImage(const DispatchArgs& args) { return GetOwnImage(args); }
Variant CCharacterProxy::GetRGBAImage(const DispatchArgs& args) { return GetOwnImage(args); }
Variant CCharacterProxy::GetAsciiValue(const DispatchArgs&) { return Variant(m_code); }
Variant CCharacterProxy::GetDescent(const DispatchArgs&) { return Variant(m_descent); }

// Gives the rectangle measured when the object was made; a later Move or Scale does not change it.
Variant CCharacterProxy::GetRect(const DispatchArgs&) {
  return Variant::AttachDispatch(new CRectProxy(m_rect.left, m_rect.top, m_rect.right, m_rect.bottom));
}

Variant CCharacterProxy::GetName(const DispatchArgs&) {
  // The low 16 bits of the code become one UTF-16 unit: code 65 gives "A", code 233 a text of two
  // UTF-8 bytes.
  return Variant(Utf16ToUtf8(std::u16string(1, char16_t(m_code & 0xFFFF))));
}

Variant CCharacterProxy::Scale(const DispatchArgs& args) {
  CWindow2D* window = nullptr;
  std::shared_ptr<CMyElementObj> element = LiveElement(&window);
  if (!element) return Variant::Bool(false);
  // The element takes the new size from its place; the next layout of its region sizes it anew.
  element->Place(element->GetX0(), element->GetY0(), args.I4(0), args.I4(1));
  window->Engine().m_bRedrawRequest = true;
  window->Engine().PostDrawData();
  return Variant::Bool(true);
}

Variant CCharacterProxy::Move(const DispatchArgs& args) {
  CWindow2D* window = nullptr;
  std::shared_ptr<CMyElementObj> element = LiveElement(&window);
  if (!element) return Variant::Bool(false);
  const CVelmar2dCGWnd& engine = window->Engine();
  // A scale of 0 counts as 1, which avoids a division by zero below.
  const double sx = engine.m_dPixelScaleX != 0 ? engine.m_dPixelScaleX : 1.0;
  const double sy = engine.m_dPixelScaleY != 0 ? engine.m_dPixelScaleY : 1.0;
  // std::lround rounds half away from zero.
  long dx = std::lround(args.I4(0) / sx), dy = std::lround(args.I4(1) / sy);
  // Unless the fourth argument is 1 the first two are a target position, turned here into a
  // distance. For a target of 20 and X0 12.4 the distance is 20 - 12 = 8, so the element lands on
  // 20.4 and keeps its fraction.
  if (args.I4(3) != 1) {
    dx -= std::lround(element->GetX0());
    dy -= std::lround(element->GetY0());
  }
  // False here means there was nothing to move, not that the element is gone; no redraw is
  // requested.
  if (dx == 0 && dy == 0) return Variant::Bool(false);
  element->Place(element->GetX0() + double(dx), element->GetY0() + double(dy), element->GetWidth(),
                 element->GetHeight());
  window->Engine().m_bRedrawRequest = true;
  window->Engine().PostDrawData();
  return Variant::Bool(true);
}

Variant CCharacterProxy::SetMaskOptions(const DispatchArgs& args) {
  CWindow2D* window = nullptr;
  std::shared_ptr<CMyElementObj> element = LiveElement(&window);
  if (!element) return Variant::Bool(false);
  // A redraw is requested only when the mask really changes; setting the same state again still
  // answers True.
  if (args.Bool(0) != element->m_bMasked) {
    element->m_bMasked = !element->m_bMasked;
    window->Engine().m_bRedrawRequest = true;
    window->Engine().PostDrawData();
  }
  return Variant::Bool(true);
}

Variant CCharacterProxy::GetMaskOptions(const DispatchArgs& args) {
  std::shared_ptr<CMyElementObj> element = LiveElement();
  if (!element) return Variant::Bool(false);
  // The caller's variable is written only for a masked element and otherwise keeps its old value,
  // so the caller has to clear it first. The returned True says that the element is live, not that
  // it is masked.
  if (element->m_bMasked && args[0].IsByRef()) (void)args[0].AssignThroughRef(Variant(int32_t(1)));
  return Variant::Bool(true);
}

const DispatchTable& CCharacterProxy::Table() const {
  // Built once, at the first call, and shared by all character objects.
  static const DispatchTable table = [] {
    using C = CCharacterProxy;
    MemberList<C> list;
    AddCommonMembers(list);
    return list.ReadOnly("AsciiValue", VT_I4, &C::GetAsciiValue)
        .ReadOnly("Descent", VT_I4, &C::GetDescent)
        .Method("Scale", {VT_I4, VT_I4}, VT_BOOL, &C::Scale)
        .Build();
  }();
  return table;
}

// ---- making character objects ----

IDispatch* MakeCharacterObject(CWindow2D* window, const std::shared_ptr<CMyElementObj>& element) {
  if (window == nullptr || !element || GetBoundCanvasView() == nullptr) return nullptr;
  auto* glyph = dynamic_cast<CMyCharObj*>(element.get());
  if (glyph == nullptr || window->IsElementDeleted(*element)) return nullptr;
  const CLegacyRow* row = nullptr;
  if (RegionOf(*window, element.get(), &row) == nullptr) return nullptr;
  const RECT rect = RectOf(*element);
  const int32_t descent = DescentOf(*element, row);
  // The image is made last because it comes with a reference: the earlier returns then have
  // nothing to release.
  CImageProxy* image = GlyphImage(*window, *glyph);
  if (image == nullptr) return nullptr;
  return new CCharacterProxy(window, image, int32_t(glyph->GetCode()), rect, descent, element);
}

IDispatch* MakeCharacterInStyle(const LOGFONTA& font, const EFFPAR& eff, int32_t code) {
  if (GetBoundCanvasView() == nullptr) return nullptr;
  // The scratch window lives for this call only; the object keeps copies of what it measured.
  CWindow2D scratch(CWindow2D::kText);
  scratch.SetName("2D Text Temp");
  CLegacyRowBased* text = scratch.Engine().DLObject().Elements().GetTextRegionPtr(0);
  if (text == nullptr) return nullptr;
  // The style is set before the text so that the character is created in it, and the layout is
  // brought up to date before anything is measured.
  text->SetCurrentStyle(CTextStyle::Make(font, eff));
  text->SetText(std::u16string(1, char16_t(code & 0xFFFF)), 1);
  text->UpdateIfNeeded();
  CMyCharObj* glyph = text->GetCharacter(0);
  if (glyph == nullptr) return nullptr;
  const RECT rect = RectOf(*glyph);
  const int32_t descent = DescentOf(*glyph, text->GetRow(0));
  CImageProxy* image = GlyphImage(scratch, *glyph);
  if (image == nullptr) return nullptr;
  // Neither window nor element is passed, as both end with this call. Scale, Move and the mask
  // members of such an object therefore answer False.
  return new CCharacterProxy(nullptr, image, int32_t(glyph->GetCode()), rect, descent, nullptr);
}

}  // namespace kesto
