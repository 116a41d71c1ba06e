/*
 * Implements the text window as a scene element around its engine window: construction by kind,
 * registration of its GUIDs, scroll bars, mouse resizing and the editing frame with its title bar.
 * CreateEngineWindow sets up the rectangles, pixel factors and bars that the later methods rely
 * on. m_PixelFactor converts raster pixels to canvas pixels; m_rcFrame drives the title bar and
 * hit testing, so BuildFrameRegions has to follow a change to it. Questions about channel, scene
 * and canvas go through a process-wide host, and ShouldShowFrame gathers the answers that decide
 * whether frame and bars appear. Drawn blocks are kept in two maps, chosen by device.
 */
#include "text2d/Window2D.h"

#include "text2d/2DTextMgr.h"
#include "text2d/GlyphTextures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "render_device/GL.h"
#include "scene/DefaultProjection.h"
#include "scene/ElementFactory.h"
#include "scene/Node.h"
#include "scene/SceneServices.h"
#include "scene/TemplateMatch.h"
#include "scene/TextFrameOverlay.h"

namespace kesto {

const std::string CWindow2D::kAnimationRateProperty = "_Animation Rate";
const std::string CWindow2D::kFontNamesProperty = "_2D Font Names";
const std::string CWindow2D::kDsnsProperty = "_2D DSNs";
const std::string CWindow2D::kPauseDataProperty = "_Pause Data";
const std::string CWindow2D::kKeyboardLayoutProperty = "KeyboardLayout";
const std::string CWindow2D::kTemplateLockProperty = "Window2D Template Lock";

std::atomic<bool> CWindow2D::M_bAllFramesOn{true};
std::atomic<bool> CWindow2D::M_bScrollBarsOn{true};

namespace {
ITextWindowHost g_nullHost;
// The pointer starts at the null host and SetHost swaps null for it, so Host() can dereference
// without a check. The installed host is not owned and has to outlive its use here.
std::atomic<ITextWindowHost*> g_host{&g_nullHost};
}  // namespace

void CWindow2D::SetHost(ITextWindowHost* host) { g_host.store(host ? host : &g_nullHost); }
ITextWindowHost& CWindow2D::Host() { return *g_host.load(); }

// ---- construction ---------------------------------------------------------------------------------

void CWindow2D::Init() {
  typeId = TypeWindow2D;
  kind = KindTextWindow;
  m_Font = m_Engine.m_DefaultFont;
  m_Eff = m_Engine.m_DefaultEff;
  // The engine keeps a plain pointer back to this window, so it must not be used once the window
  // is gone.
  m_Engine.m_pTextWindow = this;
  m_Glyphs.SetMediaHost(&m_MediaHost);
  m_pHostBlocks = std::make_unique<CTextBlockMap>();
  m_pBoardBlocks = std::make_unique<CTextBlockMap>();
  m_pOwnTextManager = std::make_unique<C2DTextMgr>(this);
  m_pTextManager = m_pOwnTextManager.get();
  m_nCrawlDirection = Host().KeyboardLTR() ? 1 : 0;
  m_nRollDirection = 1;
  // The display's pixel aspect from the raster the window draws on.
  SceneRaster raster;
  // This aspect is a static shared by the windows, not a member, so the latest constructed window
  // sets it for all. A raster with a zero numerator or denominator leaves the earlier value, which
  // also avoids a division by zero.
  if (GetVideoFormat(&raster) && raster.aspectNum > 0 && raster.aspectDen > 0)
    CMyDisplayData::M_dPixelAspect = double(raster.aspectNum) / raster.aspectDen;
}

CWindow2D::CWindow2D() {
  Init();
  m_nKind = kText;
  m_Engine.m_nWindowKind = m_nKind;
  m_rcWindow = RECT{0, 0, 200, 100};
  m_nWidth = 200;
  m_nHeight = 100;
  Host().MvtYOffsetReset(0);
}

CWindow2D::CWindow2D(int windowKind) {
  Init();
  m_nKind = windowKind;
  m_Engine.m_nWindowKind = windowKind;
  // Only a roll starts with a vertical range and only a crawl with a horizontal one.
  // CreateEngineWindow gives these ranges to the bars, and UpdateScrollRanges later replaces them
  // with ranges from the text's extent.
  m_nVScrollRange = windowKind == kRoll ? kMaxScrollRange : 0;
  m_nHScrollRange = windowKind == kCrawl ? kMaxScrollRange : 0;
  SceneRaster raster;
  // Rasters wider than 800 pixels get a 500 by 250 window instead of 200 by 100. Without a video
  // format the small size applies.
  const bool wide = GetVideoFormat(&raster) && raster.width > 800;
  m_nWidth = wide ? 500 : 200;
  m_nHeight = wide ? 250 : 100;
  m_rcWindow = RECT{0, 0, m_nWidth, m_nHeight};
  m_Font.lfUnderline = 1;
  lighting = false;
  depthTest = true;
  depthWrite = false;
  cullFace = GL_BACK;
}

CWindow2D::~CWindow2D() {
  // The segments hold glyphs and objects of the text; they go first.
  m_pTextManager = nullptr;
  // m_pTextManager only points at this object, so it is set to null before the object goes.
  m_pOwnTextManager.reset();
  m_pVScroll.reset();
  m_pHScroll.reset();
  // With null this unregisters the GUIDs. It has to run while the engine's regions still hold
  // their elements and rows, because the GUIDs are read from them.
  RegisterName(nullptr);
  m_Frame.Clear();
  m_Engine.m_bVisible = false;
  m_pHostBlocks.reset();
  m_pBoardBlocks.reset();
  m_pFrameValues.reset();
  ClearTextEffects();
  ReleaseGlyphPages();
}

// The cache's page textures are made by the devices that draw the window; the cache cannot give them
// back itself, so the last window that holds it does, through the context current here (the channel
// or canvas deleting the scene makes one current).
void CWindow2D::ReleaseGlyphPages() {
  CMyElementOL& elements = m_Engine.DLObject().Elements();
  // While another window shares the font cache, its pages are still in use and stay. Texture
  // deletion also needs a current GL context, so without one the method returns before a loader is
  // made.
  if (!elements.HoldsFontCacheAlone()) return;
  CGL* device = GL(-1);
  if (!device || !device->GetCurrentContext()) return;
  CDeviceTexLoader loader(device);
  elements.FontCache().ReleaseTextures(loader);
}

const char* CWindow2D::TypeNameOf(int windowKind) {
  switch (windowKind) {
    case kCrawl: return "Crawl Window";
    case kRoll: return "Roll Window";
    case kClock: return "Clock Window";
    case kTimerUp:
    case kTimerDown: return "Timer Window";
    case kTypeOn: return "TypeOn Window";
    case kSpline: return "Spline Window";
    default: return "Text Window";
  }
}

std::string CWindow2D::GetTypeName() const { return TypeNameOf(m_nKind); }

// Works in two directions. With a map it enters this window under the GUID of its embedded
// objects, rows and fields; with null it removes the matching containers from the property manager
// and clears the GUIDs of rows and fields.
void CWindow2D::RegisterName(std::map<std::string, CPrimitive*>* names) {
  // The embedded objects and the fields are reached through the window by their GUID texts.
  IElementPropertyStore* manager = names ? nullptr : GetPropertyManager(true);
  CMyElementOL& ol = m_Engine.DLObject().Elements();
  for (int i = 0; i < ol.GetNumberOfTextRegions(); ++i) {
    CLegacyRowBased& region = *ol.GetTextRegionPtr(i);
    for (const Paragraph& p : region.Paragraphs())
      for (const CLegacyRowEntry& entry : p.entries) {
        // Erased entries can remain in a paragraph, so IsLive compares them with the list's erase
        // generation. Only live images can stand for an embedded object with a GUID of its own.
        if (!entry.m_Element || !entry.IsLive(ol.m_wEraseGeneration) || !entry.m_Element->IsImage()) continue;
        CPrimitive* object = FindElementPrimitive(*entry.m_Element);
        const std::string guid = object ? object->GetName(false) : std::string();
        if (guid.empty()) continue;
        if (names)
          (*names)[guid] = this;
        else if (manager)
          manager->RemoveContainer(guid);
      }
    // The rows keep their containers under their own GUIDs too.
    for (int n = 0; n < int(region.Paragraphs().size()); ++n) {
      // The loop goes by index because GetParagraph gives a pointer through which the GUID can be
      // cleared, which the const loop above could not do.
      Paragraph* p = region.GetParagraph(n);
      if (!p || p->propertyGUID.empty()) continue;
      if (names)
        (*names)[p->propertyGUID] = this;
      else if (manager)
        manager->RemoveContainer(std::exchange(p->propertyGUID, std::string()));
    }
    if (i == 0) continue;  // the free text is no field
    // GUID bytes that are all zero count as no GUID, so such a field is neither entered nor
    // removed. The memset below brings a field back to this state, and a second unregistration
    // then skips it.
    const std::string guid = std::all_of(std::begin(region.m_PropertyGUID), std::end(region.m_PropertyGUID),
                                         [](BYTE b) { return b == 0; })
                                 ? std::string()
                                 : region.PropertyGUID();
    if (guid.empty()) continue;
    if (names) {
      (*names)[guid] = this;
      continue;
    }
    if (manager) manager->RemoveContainer(guid);
    std::memset(region.m_PropertyGUID, 0, sizeof region.m_PropertyGUID);
  }
  CPrimitive::RegisterName(names);
}

// Searches region by region, the field itself before the images inside it, and stops at the first
// hit. A field fills the match with window, region, index and anchor; an image resets it and sets
// only the element. Without a hit the match is left untouched.
bool CWindow2D::FindTemplateMatch(const std::string& bracedLink, TemplateMatch* match) {
  CMyElementOL& ol = m_Engine.DLObject().Elements();
  for (int i = 0; i < ol.GetNumberOfTextRegions(); ++i) {
    CLegacyRowBased& region = *ol.GetTextRegionPtr(i);
    // A field (every region after the free text) is reached through its anchor element.
    if (i > 0 && region.PropertyGUID() == bracedLink) {
      *match = TemplateMatch{nullptr, this, &region, i, RegionAnchor(region)};
      return true;
    }
    for (const Paragraph& p : region.Paragraphs())
      for (const CLegacyRowEntry& entry : p.entries) {
        if (!entry.m_Element || !entry.IsLive(ol.m_wEraseGeneration) || !entry.m_Element->IsImage()) continue;
        CPrimitive* object = FindElementPrimitive(*entry.m_Element);
        if (!object || object->GetName(false) != bracedLink) continue;
        *match = TemplateMatch{};
        match->element = object;
        return true;
      }
  }
  return false;
}

void CWindow2D::OnNotDrawn() {
  HideScrollBars();
  ClearTextBlocks(GL(-1));
}

bool CWindow2D::SetStringAttribute(int32_t id, const char* value) {
  if (id != kFontNameAttribute || !value) return false;
  // Clearing the array and copying at most LF_FACESIZE - 1 characters keeps a terminating zero, so
  // a longer name is cut. The engine gets the font at once, otherwise it would keep its former
  // one.
  std::memset(m_Font.lfFaceName, 0, LF_FACESIZE);
  std::strncpy(m_Font.lfFaceName, value, LF_FACESIZE - 1);
  m_Engine.DLObject().SetFont(m_Font);
  return true;
}

bool CWindow2D::GetStringAttribute(int32_t id, std::string& out) const {
  if (id != kFontNameAttribute) return false;
  // The length is bounded by the array, so a face name that fills it without a terminator is still
  // read within its limits.
  out.assign(m_Font.lfFaceName, strnlen(m_Font.lfFaceName, LF_FACESIZE));
  return true;
}

bool CWindow2D::GetTextValue(int32_t id, int32_t, std::string* out) {
  return out && GetStringAttribute(id, *out);
}

void CWindow2D::RowJustifyOneShot(int rows) {
  if (rows <= 0) return;
  m_Engine.DLObject().Layout();
}

bool CWindow2D::SetBKG(void* templateBackground) { return m_Engine.SetBKG(templateBackground); }

bool CWindow2D::SetBackground(CBackground* background, int bkgKind) {
  m_Engine.m_pBkgObject = background;
  // Without a background object the mode is forced to none, whatever kind the caller passes, so
  // the mode does not announce an object that is missing.
  m_Engine.m_nBkgMode = background ? bkgKind : CVelmar2dCGWnd::bkgNone;
  return true;
}

bool CWindow2D::IsNotDisplayable() {
  // Nothing to show: no region holds a live element.
  CMyElementOL& ol = m_Engine.DLObject().Elements();
  for (int i = 0; i < ol.GetNumberOfTextRegions(); ++i)
    if (!ol.GetTextRegionPtr(i)->IsEmpty()) return false;
  return true;
}

void CWindow2D::ClearTextBlocks(CGL* device) {
  // The map and the device used to clear it belong together, since display list numbers mean
  // something only to the GL context that made them. m_bPrepared falls with the blocks it
  // describes.
  BlockMap(device).Clear(device, true, true);
  m_bPrepared = false;
}

CTextBlockMap& CWindow2D::BlockMap(CGL* device) {
  // The device that GL(1) returns has its own map; a null device and the others use the host map.
  return device && device == GL(1) ? *m_pBoardBlocks : *m_pHostBlocks;
}

void CWindow2D::ClearTextEffects() { m_Effects.clear(); }

// The lookups for fields start at region 1, as region 0 is the free text. Here the first region
// with the name wins, and an unknown name gives null.
CLegacyRowBased* CWindow2D::GetLegacyRowBased(const std::string& regionName) {
  CMyElementOL& ol = m_Engine.DLObject().Elements();
  for (int i = 1; i < ol.GetNumberOfTextRegions(); ++i)
    if (ol.GetTextRegionPtr(i)->m_Name == regionName) return ol.GetTextRegionPtr(i);
  return nullptr;
}

CLegacyRowBased* CWindow2D::GetLegacyRowBasedByNumber(int number) {
  CMyElementOL& ol = m_Engine.DLObject().Elements();
  // The number compared is the region's own m_nNumber, which need not equal its index.
  // GetTemplateFieldNumber, by contrast, returns the index.
  for (int i = 1; i < ol.GetNumberOfTextRegions(); ++i)
    if (ol.GetTextRegionPtr(i)->m_nNumber == number) return ol.GetTextRegionPtr(i);
  return nullptr;
}

int CWindow2D::GetTemplateFieldNumber(const CLegacyRowBased* templ) {
  CMyElementOL& ol = m_Engine.DLObject().Elements();
  for (int i = 1; i < ol.GetNumberOfTextRegions(); ++i)
    if (ol.GetTextRegionPtr(i) == templ) return i;
  return -1;
}

// ---- the engine window ----------------------------------------------------------------------------

void CWindow2D::UpdatePixelFactors() {
  SceneRaster raster;
  int cw = 0, ch = 0;
  if (!GetVideoFormat(&raster) || raster.width <= 0 || raster.height <= 0) return;
  if (!Host().ChannelViewClientSize(*this, cw, ch) || cw <= 0 || ch <= 0) return;
  const double aspect = raster.aspectDen > 0 && raster.aspectNum > 0 ? double(raster.aspectNum) / raster.aspectDen : 1.0;
  // The factor is canvas pixels per raster pixel, with the raster's width first stretched by its
  // pixel aspect. A 1920 by 1080 raster with square pixels in a 960 by 540 client area gives 0.5
  // for both axes. If raster or client size is unknown, the early returns above keep the previous
  // factors, so they are not overwritten with zero and later divisions stay defined.
  m_PixelFactor[0] = double(cw) / (raster.width * aspect);
  m_PixelFactor[1] = double(ch) / raster.height;
}

bool CWindow2D::CreateEngineWindow(void* view, int width, int height) {
  if (CGL* device = GL(-1); device && device->GetCurrentContext()) {
    GLint vp[4] = {0, 0, 0, 0};
    device->GetIntegerv(GL_VIEWPORT, vp);
    std::copy(vp, vp + 4, m_Viewport);
  }
  m_pCanvasView = view;
  m_Engine.m_pParentView = view;
  // An engine window that already exists is kept, so the method can be called again; only a failed
  // creation ends it with false. The view pointers have been replaced by then in either case.
  if (!m_Engine.IsCreated() && !m_Engine.Create(view, width, height)) return false;
  if (m_bFresh) {
    UpdatePixelFactors();
    // A fresh window's size arrives in canvas pixels and is turned into raster pixels: a width of
    // 250 at factor 0.5 becomes 500. The factors have to be updated first, or the division uses
    // old ones.
    width = int(std::lround(width / m_PixelFactor[0]));
    height = int(std::lround(height / m_PixelFactor[1]));
    char layout[16];
    std::snprintf(layout, sizeof layout, "0x%x", Host().KeyboardLayout());
    const Variant value{std::string(layout)};
    SetProperty(kKeyboardLayoutProperty, &value, kInternalProperties);
  }
  m_rcWindow = RECT{0, 0, width, height};
  m_rcText = RECT{0, 0, width, height};
  m_nWidth = width;
  m_nHeight = height;
  // Places the text at the lower end of the viewport: a viewport 600 high and a window 100 high
  // give a top of 500. With no viewport height known, the top stays 0.
  if (m_Viewport[3] > 0) m_rcText.top = m_Viewport[3] - height;
  // The strip for a horizontal bar is taken off for each kind of window, not just for crawls. Code
  // that rebuilds the text rectangle must subtract it too.
  m_rcText.bottom = m_rcText.top + height - kScrollBarSize;
  m_Engine.m_rcTextArea = m_rcText;
  m_Engine.Resize(m_rcText.right - m_rcText.left, m_rcText.bottom - m_rcText.top);
  m_Engine.m_rcTextArea = m_rcText;
  if (m_bFresh) m_Engine.SetDIOWndRect(RECT{0, 0, m_rcText.right - m_rcText.left, height - kScrollBarSize});

  if (m_nKind == kRoll && !m_pVScroll) {
    const double fx = m_Engine.m_dPixelScaleX, fy = m_Engine.m_dPixelScaleY;
    const RECT r{int((m_rcText.right - kScrollBarSize) * fx), int(m_rcText.top * fy), int(m_rcText.right * fx),
                 int(m_rcText.bottom * fy)};
    // The callback captures this window by plain pointer, so the bar must not outlive it; the
    // destructor resets both bars early. The same holds for the horizontal bar below.
    m_pVScroll = std::make_unique<CGDIScroll>(CGDIScroll::vertical, CGDIScroll::kVerticalId, r,
                                              [this](int code, int pos) { VerticalScroll(code, pos); });
    m_pVScroll->SetScrollRange(0, m_nVScrollRange);
  }
  if (m_nKind == kCrawl && !m_pHScroll) {
    const RECT r{m_rcText.left, m_rcText.bottom, m_rcText.right, m_rcText.bottom + kScrollBarSize};
    m_pHScroll = std::make_unique<CGDIScroll>(CGDIScroll::horizontal, CGDIScroll::kHorizontalId, r,
                                              [this](int code, int pos) { HorizontalScroll(code, pos); });
    // Crawl direction 1 scrolls over 0 to the range, the other direction over its mirror image, so
    // a range of 1000 becomes -1000 to 0. HorizontalScroll and UpdateScrollRanges use the same
    // convention.
    m_pHScroll->SetScrollRange(m_nCrawlDirection == 1 ? 0 : -m_nHScrollRange, m_nCrawlDirection == 1 ? m_nHScrollRange : 0);
  }
  UpdateScrollBarVisibility();
  if (m_bFresh) {
    m_rcFrame = m_rcWindow;
  } else {
    m_rcFrame = RECT{m_rcText.left, m_rcText.top, m_rcText.right, m_rcText.bottom + kScrollBarSize};
    UpdatePixelFactors();
  }
  // The title bar is derived from m_rcFrame, so this has to wait until one of the branches above
  // has set it.
  BuildFrameRegions();
  MeasureUnitsPerPixel(GL(-1));
  return true;
}

void CWindow2D::ActivateWindow(bool on) {
  // The active state is set first because the visibility test below reads it through
  // ShouldShowFrame.
  SetActive(on, true);
  UpdateScrollBarVisibility();
}

// ---- frame and bars -------------------------------------------------------------------------------

bool CWindow2D::ShouldShowFrame() {
  ITextWindowHost& host = Host();
  if (!host.IsOnCurrentChannel(*this) || !host.IsOnStillCanvasScene(*this)) return false;
  if (!IsActive() || !m_bFrameShown) return false;
  if (!M_bAllFramesOn.load() || host.SceneSuppressesFrames(*this)) return false;
  // While a pbuffer is current, the frame shows only in preview mode, and not if view mode is on
  // as well.
  if (host.IsPbufferCurrent() && !(host.IsPreviewMode() && !host.IsViewMode())) return false;
  if (host.MainFrameShowsFrames() || !host.HasSceneDocument()) return true;
  return host.IsNodeSelected(*this);
}

// The remembered state is the caller's and becomes 0 or 1 here. A starting value other than these
// lets the first call through whichever way it goes.
void CWindow2D::SetBarShown(CGDIScroll* bar, int& state, bool show) {
  if (!bar) return;
  const int wanted = show ? 1 : 0;
  if (state == wanted) return;  // ShowScrollBar only on a change
  bar->ShowScrollBar(show);
  state = wanted;
}

void CWindow2D::UpdateScrollBarVisibility() {
  const bool show = M_bScrollBarsOn.load() && ShouldShowFrame();
  SetBarShown(m_pVScroll.get(), m_nVBarShown, show);
  SetBarShown(m_pHScroll.get(), m_nHBarShown, show);
}

void CWindow2D::HideScrollBars() {
  SetBarShown(m_pVScroll.get(), m_nVBarShown, false);
  SetBarShown(m_pHScroll.get(), m_nHBarShown, false);
}

void CWindow2D::Refresh() {
  CMyElementOL& regions = m_Engine.DLObject().Elements();
  // Brings the regions up to date before the canvas is invalidated, so that the repaint finds a
  // current layout.
  for (int r = 0; r < regions.GetNumberOfTextRegions(); ++r)
    if (CLegacyRowBased* region = regions.GetTextRegionPtr(r)) region->UpdateIfNeeded();
  Host().InvalidateCanvas();
}

void CWindow2D::SetPlaying(bool playing) {
  m_bPlaying = playing;
  const bool pbuffer = Host().IsPbufferCurrent();
  // The bars belong to the canvas, so a change of playing state made while a pbuffer is current
  // leaves them alone.
  if (!pbuffer) {
    if (playing)
      HideScrollBars();
    else
      UpdateScrollBarVisibility();
  }
  if (GetNode()) Host().ResetNodePause(*this);
  m_nLastPauseFrame = -1;
  // Runs on starting as well as on stopping, so blocks built for one state are not drawn in the
  // other.
  ClearTextBlocks(GL(-1));
}

void CWindow2D::ToggleFrame() {
  m_bFrameShown = !m_bFrameShown;
  // The flag flips even during playback, but the bars wait: SetPlaying(false) evaluates it through
  // UpdateScrollBarVisibility.
  if (m_bPlaying || (!m_pVScroll && !m_pHScroll)) return;
  if (m_bFrameShown)
    UpdateScrollBarVisibility();
  else
    HideScrollBars();
}

void CWindow2D::PlaceScrollBars() {
  // The vertical bar covers the right edge inside the text rectangle, while the horizontal one
  // sits below it in the strip kept free there.
  if (m_pVScroll)
    m_pVScroll->MoveWindow(RECT{m_rcText.right - kScrollBarSize, m_rcText.top, m_rcText.right, m_rcText.bottom});
  if (m_pHScroll)
    m_pHScroll->MoveWindow(RECT{m_rcText.left, m_rcText.bottom, m_rcText.right, m_rcText.bottom + kScrollBarSize});
}

void CWindow2D::UpdateScrollRanges() {
  CVelmar2dCGWnd& e = m_Engine;
  if (m_pHScroll) {
    const int max = int(e.m_dExtentX * kMaxScrollRange);
    m_nHScrollRange = max;
    int delta = e.m_nPendingHDelta;
    if (m_nCrawlDirection == 1) {
      m_pHScroll->SetScrollRange(0, max);
    } else {
      m_pHScroll->SetScrollRange(-max, 0);
      // The reversed range runs from -max to 0, so the pending step changes sign too: position
      // -200 with a step of 50 goes to -250.
      delta = -delta;
    }
    int lo = 0, hi = 0;
    m_pHScroll->GetScrollRange(lo, hi);
    m_pHScroll->SetScrollPos(std::clamp(m_pHScroll->GetScrollPos() + delta, lo, hi));
    // The position is read back from the bar after clamping, so bar and engine agree. Clearing the
    // pending step keeps the next call from applying it twice.
    e.m_nHScrollPos = m_pHScroll->GetScrollPos();
    e.m_nPendingHDelta = 0;
  }
  if (m_pVScroll) {
    const int max = int(e.m_dExtentY * kMaxScrollRange);
    m_nVScrollRange = max;
    int delta = e.m_nPendingVDelta;
    if (m_nRollDirection == 1) {
      m_pVScroll->SetScrollRange(0, max);
    } else {
      m_pVScroll->SetScrollRange(-max, 0);
      delta = -delta;
    }
    int lo = 0, hi = 0;
    m_pVScroll->GetScrollRange(lo, hi);
    m_pVScroll->SetScrollPos(std::clamp(m_pVScroll->GetScrollPos() + delta, lo, hi));
    e.m_nVScrollPos = m_pVScroll->GetScrollPos();
    e.m_nPendingVDelta = 0;
  }
  e.m_nScrollChanges = 0;
  PlaceScrollBars();
}

int CWindow2D::VerticalScroll(int code, int position) {
  const int line = m_Engine.LineHeight();
  const int page = std::max(1, m_rcText.bottom - m_rcText.top);
  const int p = m_Engine.m_nPageStep;
  const int range = m_nVScrollRange;
  const int current = m_pVScroll ? m_pVScroll->GetScrollPos() : m_Engine.m_nVScrollPos;
  int pos = 0;
  bool moveBar = true;
  switch (code) {
    case 0: pos = std::max(0, position - line); break;
    case 1: pos = std::min(range, position + line); break;
    // With a page step the result snaps to its multiples by integer division. For a step of 100
    // and position 250, this case gives 100 and the next one 300; without a step, the height of
    // the text rectangle is the page.
    case 2: pos = std::max(0, p > 0 ? p * ((position - p) / p) : position - page); break;
    case 3: pos = std::min(range, p > 0 ? p * ((position + p) / p) : position + page); break;
    case 4:
    case 5: pos = std::clamp(position, 0, std::max(0, range)); break;
    case 6:
    case 7:
    // These codes keep the bar's current position and ignore the one passed in.
    case 8: pos = current; moveBar = false; break;
    // The position is taken as given, without clamping to the range, so the caller answers for its
    // bounds.
    case 100: pos = position; break;
    default: pos = 0; moveBar = false; break;
  }
  if (moveBar && m_pVScroll) m_pVScroll->SetScrollPos(pos);
  m_Engine.m_nVScrollPos = pos;
  Host().InvalidateCanvas();
  return pos;
}

int CWindow2D::HorizontalScroll(int code, int position) {
  const int line = m_Engine.CharWidth();
  const int page = std::max(1, m_rcText.right - m_rcText.left);
  // Clamping to these limits covers both directions. With a range of 1000 and a direction other
  // than 1, position -20 plus a line of 30 would be 10 and is held at 0.
  const int lo = m_nCrawlDirection == 1 ? 0 : -m_nHScrollRange;
  const int hi = m_nCrawlDirection == 1 ? m_nHScrollRange : 0;
  const int current = m_pHScroll ? m_pHScroll->GetScrollPos() : m_Engine.m_nHScrollPos;
  int pos = position;
  bool moveBar = true;
  switch (code) {
    case 0: pos = std::clamp(position - line, lo, hi); break;
    case 1: pos = std::clamp(position + line, lo, hi); break;
    case 2: pos = std::clamp(position - page, lo, hi); break;
    case 3: pos = std::clamp(position + page, lo, hi); break;
    case 4:
    case 5: pos = std::clamp(position, lo, hi); break;
    case 6:
    case 7:
    case 8: pos = current; moveBar = false; break;
    case 100: pos = position; break;
    default: pos = position; moveBar = false; break;
  }
  if (moveBar && m_pHScroll) m_pHScroll->SetScrollPos(pos);
  m_Engine.m_nHScrollPos = pos;
  Host().InvalidateCanvas();
  return pos;
}

void CWindow2D::BuildFrameRegions() {
  // The caption height is asked for on each call, and the title bar is placed directly above the
  // frame, outside its rectangle.
  const int caption = Host().CaptionHeight();
  m_rcTitleBar = RECT{m_rcFrame.left, m_rcFrame.top - caption, m_rcFrame.right, m_rcFrame.top};
  m_Frame.Build(m_rcFrame, m_rcTitleBar);
}

int CWindow2D::HitTestHandle(int x, int y) {
  // Handles exist only while the window is being edited; otherwise a click there counts as no
  // handle.
  if (!m_Engine.m_bEdited || !m_Engine.IsCreated()) return CEditFrame::hNone;
  return m_Frame.HitTestHandle(x, y, m_bScaled);
}

bool CWindow2D::HitTestFrame(POINT point) const { return CEditFrame::HitTestFrame(point, m_rcFrame, m_rcTitleBar); }

void CWindow2D::ResizeByMouse(int dx, int dy) {
  // The mouse moves in canvas pixels, the window rectangle is in raster pixels: a drag of 10 at
  // factor 0.5 resizes by 20. Both factors must be non-zero.
  const int sdx = int(std::lround(dx / m_PixelFactor[0]));
  const int sdy = int(std::lround(dy / m_PixelFactor[1]));
  const RECT before = m_rcWindow;
  const RECT after = m_Frame.ResizeRect(before, sdx, sdy);
  const bool sizeChanged = (after.right - after.left) != (before.right - before.left) ||
                           (after.bottom - after.top) != (before.bottom - before.top);
  // The node moves, and the frame follows, in canvas pixels.
  const double fx = m_PixelFactor[0], fy = m_PixelFactor[1];
  const auto canvas = [](double d, double f) { return int(std::lround(d * f)); };
  Host().KeyWindowPosition(*this, (after.left - before.left) * fx, (after.top - before.top) * fy, sizeChanged);
  // The window rectangle returns to origin 0, so a moved left or top edge survives only in the
  // node position keyed above and in m_rcFrame below.
  m_rcWindow = RECT{0, 0, after.right - after.left, after.bottom - after.top};
  m_nWidth = m_rcWindow.right;
  m_nHeight = m_rcWindow.bottom;
  // The four values are computed before the assignment, so each still reads the old left and top.
  // Pulling the left edge in by 20 raster pixels at factor 0.5 moves the frame's left by 10 and
  // leaves its right where it was.
  m_rcFrame = RECT{m_rcFrame.left + canvas(after.left - before.left, fx), m_rcFrame.top + canvas(after.top - before.top, fy),
                   m_rcFrame.left + canvas(after.right - before.left, fx),
                   m_rcFrame.top + canvas(after.bottom - before.top, fy)};
  m_rcText.right = m_rcText.left + m_nWidth;
  m_rcText.bottom = m_rcText.top + m_nHeight - kScrollBarSize;
  BuildFrameRegions();
  if (m_nKind == kCrawl || m_nKind == kRoll) UpdateScrollRanges();
  m_Engine.Resize(m_nWidth, std::max(0, m_nHeight - kScrollBarSize));
  Host().InvalidateCanvas();
}

// Works from m_nWidth and m_nHeight, which must already hold the new size. Unlike ResizeByMouse it
// neither moves m_rcFrame nor resizes the engine window.
void CWindow2D::UpdateAfterResize() {
  m_rcText.right = m_rcText.left + m_nWidth;
  m_rcText.bottom = m_rcText.top + m_nHeight - kScrollBarSize;
  BuildFrameRegions();
  if (m_nKind == kCrawl || m_nKind == kRoll) UpdateScrollRanges();
  Host().InvalidateCanvas();
}

void CWindow2D::SetTitle(const std::string& text, bool edited) {
  ITextWindowHost& host = Host();
  // While a pbuffer is current outside preview mode, the call changes nothing, neither the title
  // nor the edited flag.
  if (host.IsPbufferCurrent() && !host.IsPreviewMode()) return;
  if (text != m_sTitle) m_sTitle = text;
  m_Engine.m_bEdited = edited;
}

void CWindow2D::DrawFrame(ITextFramePainter&, const std::string& label, bool current) {
  // Label and current flag are stored even if nothing is drawn below. DrawFrameLabel picks its
  // colour by that flag, so this method has to run first in a pass.
  m_sTitle = label;
  m_bCurrentFrame = current;
  // The canvas's overlay pass runs with the canvas's context current, over its finished picture. A window
  // placed in perspective draws its frame inside its own drawing, under its transform.
  if (m_b3DTransform && !m_bScaleHeld) return;
  CGL* device = GL(-1);
  if (device && device->GetCurrentContext()) DrawEditFrame(device);
}

void CWindow2D::DrawFrameLabel(ITextFramePainter& dc, const std::string& label) {
  // The label goes where the frame is: on a frame that shows, drawn in canvas pixels.
  if ((m_b3DTransform && !m_bScaleHeld) || !ShouldShowFrame()) return;
  const RECT& tb = m_rcTitleBar;
  if (tb.right - tb.left <= 4 || tb.bottom <= tb.top) return;
  constexpr uint32_t kCurrentLabel = 0xFFFFFF, kOtherLabel = 0xC8C8C8;
  dc.DrawText(RECT{tb.left + 3, tb.top, tb.right - 2, tb.bottom}, label, m_bCurrentFrame ? kCurrentLabel : kOtherLabel);
}

void CWindow2D::DrawEditFrame(CGL* device) {
  if (!device) return;
  ITextWindowHost& host = Host();
  // Lighting goes off before the early returns and before the attributes are pushed, so it is
  // still off when the method ends.
  device->Disable(GL_LIGHTING, nullptr);
  if (host.IsPbufferCurrent() && !host.IsPreviewMode()) return;
  if (!ShouldShowFrame()) {
    HideScrollBars();
    return;
  }
  // Everything the frame changes comes back at the end.
  device->PushAttrib(GL_ENABLE_BIT | GL_POLYGON_BIT | GL_LINE_BIT | GL_CURRENT_BIT | GL_DEPTH_BUFFER_BIT |
                     GL_COLOR_BUFFER_BIT);
  // Names matter only in GL's selection mode, where they tell which part was hit. LoadName is not
  // allowed between Begin and End, which is why each pickable part below opens its own pair.
  if (GetNode()) device->LoadName(GLuint(GetNode()->GetId() + 3000));
  device->MatrixMode(GL_PROJECTION);
  device->PushMatrix();
  device->MatrixMode(GL_MODELVIEW);
  device->PushMatrix();
  if (!m_b3DTransform || m_bScaleHeld) {
    // Canvas pixels, y down, over the view's client area.
    int cw = m_Viewport[2], ch = m_Viewport[3];
    // The viewport size set above remains as the fallback if the host cannot supply a client size.
    host.ChannelViewClientSize(*this, cw, ch);
    device->MatrixMode(GL_PROJECTION);
    device->LoadIdentity();
    // The pick box has to be multiplied in before the projection, so it stands between
    // LoadIdentity and Ortho. After Ortho it would restrict the wrong space.
    ApplyPickBox(device);
    // Bottom is the height and top is 0, which makes y run downwards. An empty size is replaced by
    // 1 because glOrtho rejects equal limits.
    device->Ortho(0, cw > 0 ? cw : 1, ch > 0 ? ch : 1, 0, -1, 1);
    device->MatrixMode(GL_MODELVIEW);
    device->LoadIdentity();
  } else {
    device->Scalef(float(m_Engine.m_dPixelScaleX), float(m_Engine.m_dPixelScaleY), 1.f);
    device->Translatef(float(m_rcFrame.left), float(m_rcFrame.top), 0.f);
  }
  // Flipping y reverses the winding of polygons, so with culling on the filled quads could vanish.
  device->Disable(GL_CULL_FACE, nullptr);
  m_Engine.m_rcFrame = m_rcFrame;
  BuildFrameRegions();
  if (m_bScaled && !m_bScaleHeld)
    HideScrollBars();
  else
    UpdateScrollBarVisibility();

  const RECT& f = m_rcFrame;
  const float l = float(f.left), t = float(f.top), r = float(f.right), b = float(f.bottom);
  // The corner arms are a tenth of the window's size in canvas pixels: a width of 500 at factor
  // 0.5 gives arms of 25.
  const float armX = float(0.1 * m_nWidth * m_PixelFactor[0]), armY = float(0.1 * m_nHeight * m_PixelFactor[1]);
  device->PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  device->LineWidth(1.f);
  device->Color4f(0.f, 0.f, 1.f, 1.f);
  // Eight segments, corners as line strips and the edges between them as lines, each under its name.
  const float segments[8][3][2] = {
      {{l, b - armY}, {l, b}, {l + armX, b}}, {{l + armX, b}, {r - armX, b}, {r - armX, b}},
      {{r - armX, b}, {r, b}, {r, b - armY}}, {{r, b - armY}, {r, t + armY}, {r, t + armY}},
      {{r, t + armY}, {r, t}, {r - armX, t}}, {{r - armX, t}, {l + armX, t}, {l + armX, t}},
      {{l + armX, t}, {l, t}, {l, t + armY}}, {{l, t + armY}, {l, b - armY}, {l, b - armY}}};
  for (int i = 0; i < 8; ++i) {
    device->LoadName(GLuint(300 + i));
    const bool strip = i % 2 == 0;
    device->Begin(strip ? GL_LINE_STRIP : GL_LINES);
    // Even segments are corners and use all three points; odd ones are edges and use two, their
    // third point being mere filler.
    for (int k = 0; k < (strip ? 3 : 2); ++k) device->Vertex2f(segments[i][k][0], segments[i][k][1]);
    device->End();
  }
  // The inside, invisible but pickable.
  device->LoadName(309);
  // The invisible inside must not write depth, or it could hide what is drawn behind it
  // afterwards.
  device->DepthMask(GL_FALSE);
  device->Enable(GL_BLEND, nullptr);
  device->PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  device->Color4f(0.f, 0.f, 1.f, 0.f);
  device->Begin(GL_QUADS);
  device->Vertex2f(l, t);
  device->Vertex2f(l, b);
  device->Vertex2f(r, b);
  device->Vertex2f(r, t);
  device->End();
  // The title bar, outlined under the node's name and filled one pixel inside under 308.
  const RECT& tb = m_rcTitleBar;
  if (GetNode()) device->LoadName(GLuint(GetNode()->GetId() + 3000));
  device->PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  device->Color4f(0.f, 0.f, 1.f, 1.f);
  device->Begin(GL_QUADS);
  device->Vertex2f(float(tb.left), float(tb.top));
  device->Vertex2f(float(tb.left), float(tb.bottom));
  device->Vertex2f(float(tb.right), float(tb.bottom));
  device->Vertex2f(float(tb.right), float(tb.top));
  device->End();
  device->LoadName(308);
  device->PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  const bool edited = m_Engine.m_bEdited;
  // The order of the tests sets the priority: a scaled window being edited takes the first colour
  // even if its scale is held too, and a window not being edited is grey in each case.
  if (edited && m_bScaled)
    device->Color4f(0.8f, 0.3f, 0.1f, 1.f);
  else if (edited && m_bScaleHeld)
    device->Color4f(0.6f, 0.6f, 0.1f, 1.f);
  else if (edited)
    device->Color4f(0.1f, 0.3f, 0.8f, 1.f);
  else
    device->Color4f(0.5f, 0.5f, 0.5f, 1.f);
  device->Begin(GL_QUADS);
  device->Vertex2f(float(tb.left + 1), float(tb.top + 1));
  device->Vertex2f(float(tb.left + 1), float(tb.bottom - 1));
  device->Vertex2f(float(tb.right - 1), float(tb.bottom - 1));
  device->Vertex2f(float(tb.right - 1), float(tb.top + 1));
  device->End();
  device->DepthMask(GL_TRUE);
  const bool rowKind = m_nKind == kText || m_nKind == kCrawl || m_nKind == kRoll || m_nKind == kTypeOn;
  // Rows are marked only for the kinds that lay text out in rows. With animated elements the marks
  // stay away unless the text effects dialog is in front.
  if (rowKind && host.RowMarksEnabled(*this) && (!m_bAnimatedElements || host.IsTextEffectsDialogForeground()))
    DrawRowMarks(device);
  if (edited) {
    std::copy(m_ClipBox, m_ClipBox + 4, m_Engine.m_ClipBox);
    // The caret and the selection are in the window's text pixels: placed and scaled as the text is.
    if (!m_b3DTransform || m_bScaleHeld) {
      device->Translatef(float(m_rcFrame.left), float(m_rcFrame.top), 0.f);
      device->Scalef(float(m_PixelFactor[0]), float(m_PixelFactor[1]), 1.f);
      // Transforms apply to a point in reverse order of the calls: scroll offset first, then
      // scale, then frame position. Text x 100 with offset 60, factor 0.5 and frame left 20 lands
      // at (100 - 60) * 0.5 + 20 = 40.
      device->Translatef(float(-m_ScrollOffset[0]), float(-m_ScrollOffset[1]), 0.f);
    }
    m_Engine.VlmPaintGL();
  }
  // Both stacks were pushed once and must be popped once, each under its own matrix mode. The mode
  // is not among the pushed attributes, so it stays at modelview.
  device->MatrixMode(GL_PROJECTION);
  device->PopMatrix();
  device->MatrixMode(GL_MODELVIEW);
  device->PopMatrix();
  device->PopAttrib();
  device->Color4f(1.f, 1.f, 1.f, 1.f);
}

void CWindow2D::DrawRowMarks(CGL* device) {
  CLegacyRowBased& region = m_Engine.DLObject().Active();
  // Rows are read straight from the region below, so a pending layout has to be carried out first.
  region.UpdateIfNeeded();
  const float left = float(m_rcFrame.left), right = float(m_rcFrame.right);
  device->PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  device->Enable(GL_LINE_STIPPLE, nullptr);
  device->LineStipple(1, 0x0F0F);
  device->Color4f(0.f, 0.f, 1.f, 1.f);
  device->Begin(GL_LINES);
  const double fy = m_PixelFactor[1];
  for (const CLegacyRow& row : region.Rows()) {
    // The mark lies on the baseline. A row at 100 with a baseline of 30 is marked 130 raster
    // pixels down, which at factor 0.5 is 65 canvas pixels below the frame's top.
    const float y = float(m_rcFrame.top + (row.m_dY + row.m_dBaseline) * fy);
    device->Vertex2f(left, y);
    device->Vertex2f(right, y);
  }
  device->End();
  device->Disable(GL_LINE_STIPPLE, nullptr);
  // The edited row's handle: a triangle at the row's left end pointing into the text.
  const int selected = m_Engine.m_nSelectedRow;
  // The selection is checked against the current row count, because the update above may have left
  // fewer rows than when it was made.
  if (!m_Engine.m_bEdited || selected < 0 || selected >= region.RowCount()) return;
  const CLegacyRow& row = region.Rows()[size_t(selected)];
  const float w = float(10 * m_Engine.m_dPixelScaleX), h = float(5 * m_Engine.m_dPixelScaleY);
  const float y = float(m_rcFrame.top + (row.m_dY + row.m_dBaseline) * fy);
  device->Begin(GL_TRIANGLES);
  device->Vertex2f(left - w, y - h);
  device->Vertex2f(left, y);
  device->Vertex2f(left - w, y + h);
  device->End();
}

// ---- factory --------------------------------------------------------------------------------------

bool RegisterTextWindowElement() {
  // The factory makes the window with the default constructor, so it starts as a plain text window
  // of 200 by 100.
  return RegisterElementCreator(TypeWindow2D, []() -> CPrimitive* { return new CWindow2D(); });
}

}  // namespace kesto
